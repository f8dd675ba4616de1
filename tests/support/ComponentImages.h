#pragma once

#include <JuceHeader.h>

namespace olvex::test
{

/** Paints a component (and its children) into an ARGB image, headless: the component is sized
    to w x h and never put on screen. */
juce::Image renderComponent (juce::Component& component, int w, int h, float scale = 1.0f);

/** Writes the image as "<name>.png" into the build's snapshots folder (or $OLVEX_SNAPSHOT_DIR)
    and returns the file, so a person can look at what a page shows. */
juce::File saveSnapshot (const juce::Image& image, const juce::String& name);

} // namespace olvex::test
