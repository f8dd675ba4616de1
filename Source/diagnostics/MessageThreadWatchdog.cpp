/*
 * Detects stalls by comparing a heartbeat written on the message thread with the clock read on a
 * watch thread. The two sides share only atomics, while watchStep keeps the progress of a stall in
 * plain members: first seen, reported once, then recovered when a fresh heartbeat shows. Sleep
 * gaps and power events reset the heartbeat, so time in which nothing could run does not count.
 */
#include "diagnostics/MessageThreadWatchdog.h"
#include "common/Clock.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"

#include <sentry.h>

MessageThreadWatchdog& MessageThreadWatchdog::getInstance()
{
    static MessageThreadWatchdog instance;
    return instance;
}

MessageThreadWatchdog::MessageThreadWatchdog() : juce::Thread ("MessageThreadWatchdog"), previous (nowMs()) {}

MessageThreadWatchdog::~MessageThreadWatchdog()
{
    stopWatching();
}

juce::uint32 MessageThreadWatchdog::nowMs()
{
    return olvex::Clock::get().millisecondCounter();
}

void MessageThreadWatchdog::timerCallback()
{
    heartbeat = nowMs();

    // Each tick with the probe true refills the count, so busy mode lasts another 120 ticks of 500
    // ms, about 60 s, after the last one.
    if (firmwareBusyProbe && firmwareBusyProbe())
        busyTicks = busyHoldTicks;
    else if (busyTicks > 0)
        --busyTicks;

    if (inPowerGrace || busyTicks > 0)
        sentry_app_hang_pause();
    else
        sentry_app_hang_heartbeat();
}

void MessageThreadWatchdog::startWatching()
{
    // Stamped before the thread starts, or a heartbeat left from an earlier run would look like a
    // stall.
    heartbeat = nowMs();
    startTimer (500);
    previous = nowMs();
    startThread (juce::Thread::Priority::normal);
}

void MessageThreadWatchdog::stopWatching()
{
    stopTimer();
    signalThreadShouldExit();
    // Ends the 1000 ms wait early, so the thread sees the exit request at once.
    wake.signal();
    stopThread (2000);
}

void MessageThreadWatchdog::noteSystemPowerEvent()
{
    const auto now = nowMs();
    heartbeat = now;
    powerEventTime = now;
    inPowerGrace = true;
}

void MessageThreadWatchdog::setFirmwareBusyProbe (std::function<bool()> probe)
{
    firmwareBusyProbe = std::move (probe);
}

void MessageThreadWatchdog::run()
{
    previous = nowMs();

    while (! threadShouldExit())
    {
        olvex::Clock::get().waitFor (wake, 1000);
        if (threadShouldExit())
            break;
        watchStep();
    }
}

void MessageThreadWatchdog::watchStep()
{
    const auto now = nowMs();

    // Wake-ups come about 1000 ms apart, so a gap above 5000 ms is taken as sleep.
    if (now - previous > sleepGapMs)
    {
        // The machine slept: nothing ran, so nothing stalled.
        heartbeat = now;
        stalled = false;
        powerEventTime = now;
        inPowerGrace = true;
        previous = now;
        return;
    }

    const juce::uint32 beat = heartbeat;
    // Measured by the heartbeat, not the clock: grace ends only once the message thread has run 60
    // s after the event.
    if (inPowerGrace && beat - powerEventTime.load() >= powerGraceMs)
        inPowerGrace = false;

    const bool extended = inPowerGrace || busyTicks > 0;
    const juce::uint32 limit = extended ? extendedLimitMs : stallMs;
    const juce::uint32 stall = now - beat;

    bool checkLimit = false;
    if (! stalled && stall >= stallMs)
    {
        stalled = true;
        reported = false;
        stallStart = beat;
        checkLimit = true;
    }
    else if (! stalled)
    {
        previous = now;
        return;
    }
    else if (! reported)
    {
        checkLimit = true;
    }

    // In extended mode a 21 s stall is marked but not reported; later wake-ups check again until
    // it reaches 30 s.
    if (checkLimit && stall >= limit)
    {
        report (limit, stall, extended);
        previous = now;
        return;
    }

    previous = now;
    if (stall < stallMs)
    {
        stalled = false;
        OlvexLog::milestone ("app", "message thread recovered after ~" + juce::String ((now - stallStart) / 1000) + " s stall");
    }
}

void MessageThreadWatchdog::report (juce::uint32 limit, juce::uint32 stall, bool extended)
{
    reported = true;
    const auto message = "App hang: message thread unresponsive for " + juce::String (limit / 1000) + "+ s";

    if (! extended)
    {
        OlvexLog::write ("report", message + " (reported by Sentry app-hang tracking)");
        return;
    }

    if (hangReports++ >= maxOwnReports)
        return;

    if (isBeingDebugged())
        return;

    CrashReporting::captureDeviceEvent (2, message, { "app-hang" }, "app", {}, juce::String (stall / 1000),
                                        "hang.stalled_s", {});
}

bool MessageThreadWatchdog::isBeingDebugged()
{
    return juce::Process::isRunningUnderDebugger();
}
