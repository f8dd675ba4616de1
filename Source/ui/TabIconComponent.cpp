/*
 * Stacks an icon above a caption strip, optionally framed in red, and forwards each press to
 * onClick.
 */
#include "ui/TabIconComponent.h"

TabIconComponent::TabIconComponent() = default;
TabIconComponent::~TabIconComponent() = default;

void TabIconComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // Height of the caption strip, at most 12. With h = 60 the icon gets 60 - 12 - 10 = 38 pixels
    // and the caption starts at y = 49; the jmax calls keep tiny sizes from going negative.
    const auto s = juce::jmin (h, 12);

    if (highlighted)
    {
        g.setColour (juce::Colour (0xffff0000));
        g.drawRect (0, 0, w, h, 1);
    }

    if (icon != nullptr)
        icon->drawWithin (g, juce::Rectangle<int> (5, 5, juce::jmax (w - 10, 0), juce::jmax (h - s - 10, 0)).toFloat(),
                          juce::RectanglePlacement::centred, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (10.0f);
    g.drawText (labelText, juce::Rectangle<int> (1, h - s + 1, juce::jmax (w - 2, 0), juce::jmax (s - 2, 0)),
                juce::Justification::centredBottom, true);
}

void TabIconComponent::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}
