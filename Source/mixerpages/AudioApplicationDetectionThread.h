#pragma once
// Hands the application list a new list of the applications producing audio whenever it changes:
// polls once a second on the message thread, and after a delivery waits until the list wakes it.
#include "common/ClockTimer.h"
#include "common/IAppDeviceAssignments.h"

#include <JuceHeader.h>

#include <memory>
#include <vector>

class AudioApplicationDetectionThread : public olvex::ClockTimer, public juce::Thread, public juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void setNewAudioAppList (std::vector<juce::String>) {}
    };

    /** The service defaults to the Mix Screen family's per-application assignments. */
    explicit AudioApplicationDetectionThread (Listener* listener, std::unique_ptr<IAppDeviceAssignments> service = nullptr);
    /** Wakes the thread and joins it; no delivery follows. */
    ~AudioApplicationDetectionThread() override;

    /** The listener's wake-up after it handled a delivered list (the framework's notify). */
    void wakeUp() { wake.signal(); }

    void timerCallback() override;
    void run() override;
    void handleAsyncUpdate() override;

    static constexpr int pollIntervalMs = 1000;

private:
    friend struct AudioApplicationDetectionTestAccess;
    std::vector<juce::String> lastList;
    Listener* const listener;
    std::unique_ptr<IAppDeviceAssignments> assignmentService;
    juce::WaitableEvent wake;
    juce::WeakReference<AudioApplicationDetectionThread> selfReference;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioApplicationDetectionThread)
    JUCE_DECLARE_NON_COPYABLE (AudioApplicationDetectionThread)
};
