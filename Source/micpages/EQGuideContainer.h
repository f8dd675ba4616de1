#pragma once

#include <JuceHeader.h>

/** The caption box over the guide-lane selector of both EQ pages. */
class EQGuideContainer
{
public:
    /** Draws text in font, 0xffa5a2a9, in a box `height` high at the top of area, centred on it
        and as wide as the text plus 12, kept at least 6 px inside area's sides. */
    static void draw (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, juce::Font font,
                      float height);
};
