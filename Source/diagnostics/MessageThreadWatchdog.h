#pragma once

#include <JuceHeader.h>
#include <atomic>
#include <functional>

/** Measures how long the message thread has not run and reports stalls.

    A 500 ms timer on the message thread stamps a heartbeat and feeds the crash reporter's own
    app-hang tracking. The watch thread wakes every second: a heartbeat 20 s old is a stall.
    In normal times the stall is only logged (the reporter's tracking reports it); after a
    system sleep or wake, and while a firmware update runs, the reporter's tracking is paused,
    the limit is 30 s and the watchdog sends its own event (at most three per process, never
    while a debugger is attached). All times come from the application clock. */
class MessageThreadWatchdog : public juce::Thread, public juce::Timer
{
public:
    /** The one instance, created on first use. */
    static MessageThreadWatchdog& getInstance();

    /** The application uses getInstance(); tests make their own. */
    MessageThreadWatchdog();
    ~MessageThreadWatchdog() override;

    /** Heartbeat tick (message thread, every 500 ms while running). */
    void timerCallback() override;

    /** The watch loop: wakes every 1000 ms and runs watchStep. */
    void run() override;

    /** One wake-up of the watch loop, at the clock's current time. */
    void watchStep();

    /** Stamps a fresh heartbeat and starts the timer and the thread. */
    void startWatching();

    /** Stops the timer and the thread, waiting at most 2000 ms for the thread. */
    void stopWatching();

    /** A system sleep or wake: fresh heartbeat, power grace on. */
    void noteSystemPowerEvent();

    /** Replaces the firmware-busy probe (message thread). */
    void setFirmwareBusyProbe (std::function<bool()> probe);

    static constexpr juce::uint32 stallMs = 20000;
    static constexpr juce::uint32 extendedLimitMs = 30000;
    static constexpr juce::uint32 sleepGapMs = 5000;
    static constexpr juce::uint32 powerGraceMs = 60000;
    static constexpr int busyHoldTicks = 120;
    static constexpr int maxOwnReports = 3;

    /** Whether a debugger traces this process (no own event is sent then). */
    static bool isBeingDebugged();

private:
    static juce::uint32 nowMs();
    void report (juce::uint32 limit, juce::uint32 stall, bool extended);

    std::atomic<juce::uint32> heartbeat { 0 };
    std::function<bool()> firmwareBusyProbe;
    std::atomic<int> busyTicks { 0 };
    std::atomic<juce::uint32> powerEventTime { 0 };
    std::atomic<bool> inPowerGrace { false };

    // Watch thread only.
    juce::uint32 stallStart = 0;
    juce::uint32 previous = 0;
    bool stalled = false;
    bool reported = false;
    int hangReports = 0;

    juce::WaitableEvent wake;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadWatchdog)
};
