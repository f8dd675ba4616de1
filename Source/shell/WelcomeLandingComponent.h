#pragma once

#include <JuceHeader.h>

class CustomLookAndFeel;

/** The page shown while no device is connected: the welcome artwork above a title and a request
    to connect a device. The artwork is decoded and resampled once per visible period and size,
    and freed when the page is hidden. */
class WelcomeLandingComponent : public juce::Component
{
public:
    explicit WelcomeLandingComponent (CustomLookAndFeel* lookAndFeel);
    ~WelcomeLandingComponent() override;

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

    /** The artwork as resampled for the last paint, in physical pixels; empty before. */
    const juce::Image& getCachedArtwork() const { return cachedArtwork; }

    /** Width and height from a PNG's header (big-endian at byte 16), without decoding it; zero
        when the data is too short to hold them. */
    static juce::Point<int> readPngSize (const void* data, size_t size);

private:
    CustomLookAndFeel* const lookAndFeel;
    juce::Image cachedArtwork;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WelcomeLandingComponent)
};
