/*
 * Draws the lighting page's titles, picks its regular font and lays out the top of a section. The
 * layout cuts strips off one shrinking rectangle and returns the rest, so the caller can go on
 * cutting from there.
 */
#include "micpages/LightingKit.h"

#include "micpages/PanelKit.h"

namespace olvex::micpages::lighting
{
void drawTitle (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, const juce::String& text, juce::Rectangle<int> area,
                juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (boldFont (lookAndFeel, 20.0f));
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

juce::Font regularFont (juce::LookAndFeel& lookAndFeel, float height)
{
    // Another class of look and feel, or one whose regularFont is null, falls through to the
    // framework's font.
    if (auto* ours = dynamic_cast<CustomLookAndFeel*> (&lookAndFeel); ours != nullptr && ours->regularFont != nullptr)
        return ours->regularFont->withHeight (height);
    return juce::Font (juce::FontOptions (height));
}

juce::Rectangle<int> layTitleAndOptions (juce::Component& section, juce::Rectangle<int>& title,
                                         juce::Component& options, int optionsHeight)
{
    auto area = section.getLocalBounds().withTrimmedLeft (10).withTrimmedTop (10);
    // The area has no right margin, so this cap supplies it: in a 400 px section the area is 390
    // wide, the title 380.
    title = atMost (takeTop (area, 20), section.getWidth() - 20);
    options.setBounds (atMost (takeTop (area, optionsHeight), 300));
    takeTop (area, 10);
    return area;
}
} // namespace olvex::micpages::lighting
