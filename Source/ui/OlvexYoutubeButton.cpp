#include "ui/OlvexYoutubeButton.h"

#include <BinaryData.h>

OlvexYoutubeButton::OlvexYoutubeButton()
    : OlvexRoundIconButton (BinaryData::YoutubeButton_svg, BinaryData::YoutubeButton_svgSize, juce::Colours::white,
                            juce::Colour (0xff23bcba))
{
}

OlvexYoutubeButton::~OlvexYoutubeButton() = default;

void OlvexYoutubeButton::clicked()
{
    if (url.toString (true).isNotEmpty() && openLink)
        openLink (url);
}
