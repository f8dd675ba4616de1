#pragma once

#include "MacAudioDeviceDiscovery.h"
#include "common/ClockTimer.h"

#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <vector>

/** Waits on a thread of its own until every named device is among the playback or recording
    devices, for at most 16 passes 1 s apart, then after a final wait tells its listener on the
    message thread which names it found and which are missing. Reports at most once; none after
    destruction. Its timer and waits run on the application clock. Made and destroyed on the
    message thread. */
class DeviceAvailabilityChecker : public juce::Thread, public juce::AsyncUpdater, public olvex::ClockTimer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void deviceAvailabilityCheckComplete (std::vector<juce::String> found, std::vector<juce::String> missing) = 0;
    };

    /** startDelayMs 0: the thread starts at once; otherwise after that delay. The last argument has
        no effect. */
    DeviceAvailabilityChecker (Listener* listener, std::vector<juce::String> expected, int startDelayMs, int finalWaitMs, int);
    /** Wakes the thread's waits and joins it: no report follows. */
    ~DeviceAvailabilityChecker() override;

    void run() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    static constexpr int kPasses = 16;
    static constexpr int kPassIntervalMs = 1000;

private:
    friend struct DeviceAvailabilityCheckerTestAccess;
    std::atomic<int> passesLeft { kPasses - 1 }; // read by tests

    const int finalWaitMs;
    Listener* listener;
    std::vector<juce::String> missing;
    std::vector<juce::String> found;
    std::unique_ptr<MacAudioDeviceDiscovery> discovery = std::make_unique<MacAudioDeviceDiscovery>();
    juce::WaitableEvent wake;
};
