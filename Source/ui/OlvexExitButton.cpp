/*
 * Builds a round click button from the embedded exit icon, its black turned red.
 */
#include "ui/OlvexExitButton.h"

#include <BinaryData.h>

OlvexExitButton::OlvexExitButton()
    : OlvexRoundClickButton (BinaryData::ExitButton_svg, BinaryData::ExitButton_svgSize, juce::Colours::black, juce::Colour (0xffef383e))
{
}

OlvexExitButton::~OlvexExitButton() = default;
