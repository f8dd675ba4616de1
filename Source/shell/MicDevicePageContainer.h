#pragma once

#include <JuceHeader.h>
#include "shell/IProfileSelectionUpdateListener.h"

/** A Mic's or a Studio's device page container as the main component drives it: it shows the
    audio page or the lighting page of one serial at a time, ticks the audio page while that is
    shown, and applies the profiles chosen for its device kind. The main component adds it to its
    page area and tells it which page to show, when its device has left and when the system
    slept and woke. Message thread; the defaults do nothing. */
class MicDevicePageContainer : public juce::Component, public IProfileSelectionUpdateListener
{
public:
    /** The container's two page ids, as the bar's page buttons carry them. */
    struct PageIds
    {
        const char* audio;
        const char* lighting;
    };
    static constexpr PageIds micPageIds { "micAudioComponent", "lighting" };
    static constexpr PageIds studioPageIds { "StudioAudioComponent", "StudioLighting" };

    virtual void showAudioPage (const juce::String& serial) { juce::ignoreUnused (serial); }
    virtual void showLightingPage (const juce::String& serial) { juce::ignoreUnused (serial); }

    /** The serial shown last (empty: none). */
    virtual juce::String getShownSerial() const { return {}; }
    /** Whether the device slot holds a device. */
    virtual bool hasDevice() const { return false; }

    /** The shown device has left: the slot empties and no serial is shown. */
    virtual void dropDevice() {}
    /** Stops the audio page's tick. */
    virtual void stopTick() {}
    /** After the system woke: routes the test recording of the shown device again and restarts
        the tick, whichever page is shown (only while the slot holds a device). */
    virtual void resume() {}
};

/** The Mic's and the Studio's containers (either may be null). */
struct MicDevicePageContainers
{
    std::unique_ptr<MicDevicePageContainer> mic, studio;
};
