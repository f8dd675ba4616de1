/*
 * Hands the button's address to openWebAddress on a click and does nothing while that address is
 * empty.
 */
#include "ui/OlvexYoutubeButton.h"

#include "ui/WebAddress.h"

#include <BinaryData.h>

OlvexYoutubeButton::OlvexYoutubeButton()
    : OlvexRoundIconButton (BinaryData::YoutubeButton_svg, BinaryData::YoutubeButton_svgSize, juce::Colours::white,
                            juce::Colour (0xff23bcba))
{
}

OlvexYoutubeButton::~OlvexYoutubeButton() = default;

void OlvexYoutubeButton::clicked()
{
    // Passing true keeps the URL's GET parameters in the text.
    const auto address = url.toString (true);
    if (address.isNotEmpty())
        openWebAddress (address);
}
