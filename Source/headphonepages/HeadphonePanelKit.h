#pragma once

#include "micpages/PanelKit.h"

#include <JuceHeader.h>
#include <memory>

class CustomLookAndFeel;

/** What the headphone EQ side panels share: the palette, captions and the rounded frame. */
namespace olvex::headphonepages
{
namespace colours = olvex::micpages::colours;

/** The look and feel's bold font at that height; the default look and feel's when null. */
juce::Font boldFont (CustomLookAndFeel* lookAndFeel, float height);

/** A centred grey caption in the bold font, with the look and feel set. */
std::unique_ptr<juce::Label> makeCentredCaption (const juce::String& name, const juce::String& text,
                                                 CustomLookAndFeel* lookAndFeel, float height);

/** The link icon, our white drawing recoloured: a closed link (29.53 x 9.93) when linked, a
    broken one (29.53 x 22.33) when not. */
std::unique_ptr<juce::Drawable> linkIcon (bool linked, juce::Colour colour);

/** The side panels' frame: a rounded pad (corner 6) outlined in the frame colour. */
void paintPanelFrame (juce::Graphics& g, juce::Rectangle<int> bounds);
} // namespace olvex::headphonepages
