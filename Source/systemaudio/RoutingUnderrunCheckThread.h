#pragma once

#include "common/ClockTimer.h"

#include <JuceHeader.h>

/** One check of a freshly made route: 2 s after it was made the checker reads the route's count of
    render-sample underruns twice, 500 ms apart, and when it grew asks the page, on the message
    thread, to make the route again. Then it waits until it is destroyed. Its timer and its wait run
    on the application clock. Made and destroyed on the message thread. */
class RoutingUnderrunCheckThread : public juce::Thread, public juce::AsyncUpdater, public olvex::ClockTimer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Message thread. */
        virtual void reAtttemptRouting (const juce::String& routeId) = 0;
        /** The checker's thread: answered without the message thread. */
        virtual int getRoutedDeviceOverruns (const juce::String& routeId) = 0;
    };

    /** routeId: the routed input device's display name, the listener's key. Starts the 2 s timer. */
    RoutingUnderrunCheckThread (const juce::String& routeId, Listener& listener);
    /** Stops the timer, wakes the thread's waits and joins it: without waiting once hasEnded(). */
    ~RoutingUnderrunCheckThread() override;

    /** Stops the timer, wakes the thread's waits and drops a re-attempt not yet made, without
        waiting for the thread: its owner destroys it once hasEnded(). Message thread. */
    void requestStop();
    /** True when the thread is not running: never started, or returned. */
    bool hasEnded() const { return ! isThreadRunning(); }

    void run() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

private:
    static constexpr int kStartDelayMs = 2000;
    static constexpr int kReadIntervalMs = 500;

    const juce::String routeId;
    Listener& listener;
    juce::WaitableEvent wake;
};
