/*
 * Builds a round click button from the embedded question mark icon, its black turned grey.
 */
#include "ui/OlvexQuestionmarkButton.h"

#include <BinaryData.h>

OlvexQuestionmarkButton::OlvexQuestionmarkButton()
    : OlvexRoundClickButton (BinaryData::QuestionmarkButton_svg, BinaryData::QuestionmarkButton_svgSize, juce::Colours::black, juce::Colour (0xffa5a2a9))
{
}

OlvexQuestionmarkButton::~OlvexQuestionmarkButton() = default;
