#pragma once

#include "common/SeamDefaults.h"

#include <JuceHeader.h>
#include "shell/IProfileSelectionUpdateListener.h"

#include <vector>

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

    virtual void showAudioPage (const juce::String& serial) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (serial); }
    virtual void showLightingPage (const juce::String& serial) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (serial); }

    /** The serial shown last (empty: none). */
    virtual juce::String getShownSerial() const { OLVEX_SEAM_DEFAULT(); return {}; }
    /** Whether the device slot holds a device. */
    virtual bool hasDevice() const { OLVEX_SEAM_DEFAULT(); return false; }

    /** The shown device has left: the slot empties and no serial is shown. */
    virtual void dropDevice() { OLVEX_SEAM_DEFAULT(); }
    /** Stops the audio page's tick. */
    virtual void stopTick() { OLVEX_SEAM_DEFAULT(); }
    /** The system is about to sleep (called before the registry tears the devices down): stops
        the tick and keeps the shown serial for the wake, also when the sleep takes its device. */
    virtual void suspend() { OLVEX_SEAM_DEFAULT(); }
    /** After the system woke: takes the device of the serial shown before the sleep from the
        registry again (the sleep may have replaced it), routes its test recording again and
        restarts the tick, whichever page is shown. A device not listed yet is waited for. */
    virtual void resume() { OLVEX_SEAM_DEFAULT(); }
    /** The family's connected serials changed: a container waiting since the wake for its
        device resumes once that device is listed. */
    virtual void devicesListed (const std::vector<juce::String>& serials) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (serials); }
};

/** The Mic's and the Studio's containers (either may be null). */
struct MicDevicePageContainers
{
    std::unique_ptr<MicDevicePageContainer> mic, studio;
};
