#pragma once

#include <JuceHeader.h>

#include "common/Clock.h"

#include <atomic>
#include <memory>
#include <vector>

/** The heartbeat of one mixer page: about 24 times a second every registered listener runs
    mixerCentralTimingTick() on the message thread, in registration order. The worker thread only
    paces: it posts one coalescing update, books a 41 ms call on the application clock and waits
    until that call (on the message thread) wakes it. A busy message thread therefore delays and
    merges ticks instead of queueing them.

    Listeners are added and removed on the message thread; the owner holds the timing by shared
    pointer and starts the thread after registering. */
class MixerCentralTiming : public juce::Thread,
                           private juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void mixerCentralTimingTick() = 0;
    };

    static constexpr int tickIntervalMs = 41;

    MixerCentralTiming();
    /** Wakes the worker and joins it; a pending tick is dropped. */
    ~MixerCentralTiming() override;

    /** Appends; a listener added twice is called twice. */
    void addListener (Listener* listener);
    /** Erases the first entry equal to the pointer. A listener removed during a tick is not
        called for the rest of it. */
    void removeListener (Listener* listener);

    void run() override;

    /** Wake-ups booked since construction: a tick's interval counts from its booking. */
    int getTicksBooked() const noexcept { return ticksBooked.load(); }

private:
    friend struct MixerCentralTimingTestAccess;

    void handleAsyncUpdate() override;

    std::vector<Listener*> listeners;
    std::unique_ptr<olvex::ScheduledCall> pacing; // the worker's booked wake-up
    std::atomic<int> ticksBooked { 0 };

    JUCE_DECLARE_NON_COPYABLE (MixerCentralTiming)
};
