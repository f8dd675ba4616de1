/*
 * Draws a caption centred in a box fitted to its text.
 */
#include "micpages/EQGuideContainer.h"

void EQGuideContainer::draw (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                             juce::Font font, float height)
{
    const auto textWidth = juce::TextLayoutCompat::getStringBounds (font, text).getWidth();
    g.setFont (font);
    // The sides are clamped separately: in a 100 wide area a 60 wide text gets 14 to 86, a 200
    // wide one 6 to 94.
    const auto left = juce::jmax (area.getX() + 6.0f, area.getCentreX() - (textWidth + 12.0f) / 2.0f);
    const auto right = juce::jmin (area.getRight() - 6.0f, area.getCentreX() + (textWidth + 12.0f) / 2.0f);
    const juce::Rectangle<float> box (left, area.getY(), juce::jmax (0.0f, right - left), height);
    g.setColour (juce::Colour (0xffa5a2a9));
    g.drawText (text, box, juce::Justification::centred, false);
}
