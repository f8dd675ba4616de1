#pragma once

#include "common/ClockTimer.h"
#include "headset/HeadsetParameterInterface.h"
#include "micpages/HeadsetOutputEndpoints.h"
#include "micpages/MicSetupUI.h"

#include <JuceHeader.h>
#include <memory>
#include <vector>

/** The "MIC SETUP" tab of the headset microphone page: microphone gain (id 251) and mic monitor
    (id 242). While the headset's level-link flag (id 248) is set, moving the monitor also sets
    the system output volume of the headset's audio endpoints (monitor -35..+6 dB is volume
    0..1), and a volume change of the chosen endpoint that reaches the tab moves the monitor.

    While shown it watches the headset's endpoints (output devices whose name holds "OLVEX
    Headset", or "OLVEX Headset Wireless" behind the dongle) through a system-audio facade of its
    own, and re-attaches every 2000 ms when they changed. Message thread only, except setVolume,
    which may be called from any thread and only posts. */
class HeadsetMicSetupTab : public juce::Component, private olvex::ClockTimer, public IVolumeControl
{
public:
    HeadsetMicSetupTab (std::shared_ptr<HeadsetParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel);
    ~HeadsetMicSetupTab() override;

    MicSetupUI& getPanel() { return panel; }

    void resized() override;
    void visibilityChanged() override;
    void timerCallback() override;

    /** Attaches the headset's endpoints: nothing when attached already, without a facade or
        without a headset. */
    void attachHeadsetDevice();

    // IVolumeControl: the chosen endpoint's volume, as the system reports it
    float getVolume() override { return 0.0f; }
    void setVolume (float volume) override;
    bool getMute() override { return false; }
    void setMute (bool) override {}

    /** Monitor level (dB) on the volume scale, and back. */
    static double monitorToVolume (double db);
    static double volumeToMonitor (double volume);

    static constexpr int pollIntervalMs = 2000;

    const juce::StringArray& getAttachedEndpointNames() const { return endpoints.getNames(); }
    const juce::String& getChosenEndpointName() const { return endpoints.getChosenName(); }
    double getOsVolume() const { return osVolume; }
    double getNormalisedMonitor() const { return normalisedMonitor; }
    bool isPolling() const { return isTimerRunning(); }

private:
    void readOsVolume();
    void monitorMoved();
    void osVolumeChanged (float volume);

    std::shared_ptr<HeadsetParameterInterface>& device;
    MicSetupUI panel;
    HeadsetOutputEndpoints endpoints;
    double normalisedMonitor = 0.0;
    double osVolume = 0.0;
    bool busy = false;

    /** Posted volume changes reach the tab through this; the destructor clears it. */
    struct Anchor
    {
        HeadsetMicSetupTab* tab;
    };
    std::shared_ptr<Anchor> anchor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetMicSetupTab)
};
