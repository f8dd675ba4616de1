/*
 * Builds a round click button from the embedded next icon, its black turned teal.
 */
#include "ui/OlvexNextButton.h"

#include <BinaryData.h>

OlvexNextButton::OlvexNextButton()
    : OlvexRoundClickButton (BinaryData::NextButton_svg, BinaryData::NextButton_svgSize, juce::Colours::black, juce::Colour (0xff23bcba))
{
}

OlvexNextButton::~OlvexNextButton() = default;
