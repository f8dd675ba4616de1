/*
 * Builds a round click button from the embedded previous icon, its black turned teal.
 */
#include "ui/OlvexPrevButton.h"

#include <BinaryData.h>

OlvexPrevButton::OlvexPrevButton()
    : OlvexRoundClickButton (BinaryData::PrevButton_svg, BinaryData::PrevButton_svgSize, juce::Colours::black, juce::Colour (0xff23bcba))
{
}

OlvexPrevButton::~OlvexPrevButton() = default;
