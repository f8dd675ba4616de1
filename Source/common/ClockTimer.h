#pragma once

#include "common/Clock.h"

namespace olvex
{

/** A repeating timer on the application clock, used like juce::Timer: startTimer (re)starts it,
    timerCallback runs on the message thread every interval until stopTimer. Because it runs on
    olvex::Clock, tests cross its waits on the manual clock instead of sleeping.

    Message thread only. Destroying the timer stops it. */
class ClockTimer
{
public:
    ClockTimer() = default;
    virtual ~ClockTimer();

    virtual void timerCallback() = 0;

    /** Starts the timer, or restarts it: the next call comes intervalMs from now. */
    void startTimer (int intervalMs);
    void stopTimer() noexcept;

    bool isTimerRunning() const noexcept { return pending != nullptr; }
    int getTimerInterval() const noexcept { return isTimerRunning() ? interval : 0; }

private:
    void schedule();
    void fire();

    std::unique_ptr<ScheduledCall> pending;
    int interval = 0;

    JUCE_DECLARE_NON_COPYABLE (ClockTimer)
};

} // namespace olvex
