#pragma once

#include <JuceHeader.h>

#include <vector>

namespace olvex::test
{

/** Paints a component (and its children) into an ARGB image, headless: the component is sized
    to w x h and never put on screen. */
juce::Image renderComponent (juce::Component& component, int w, int h, float scale = 1.0f);

/** Writes the image as "<name>.png" into the build's snapshots folder (or $OLVEX_SNAPSHOT_DIR)
    and returns the file, so a person can look at what a page shows. */
juce::File saveSnapshot (const juce::Image& image, const juce::String& name);

/** Collects what a component (or any child of it) asks to repaint: set it as the component's
    cached image, which the component then owns. */
struct RepaintLog : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return areas.push_back ({ -1, -1, -1, -1 }), true; }
    bool invalidate (const juce::Rectangle<int>& area) override { return areas.push_back (area), true; }
    void releaseResources() override {}
};

} // namespace olvex::test
