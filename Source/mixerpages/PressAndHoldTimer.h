#pragma once

#include "common/ClockTimer.h"

/** A one-shot timer that tells its listener once a hardware button has been held for the hold
    time. The owner starts it with the hold time when the button goes down and stops it when the
    button comes up early. Runs on the application clock; message thread only. */
class PressAndHoldTimer : public olvex::ClockTimer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The listener tells its timers apart by the pointer. */
        virtual void pressAndHoldTimerExpired (PressAndHoldTimer* timer) = 0;
    };

    PressAndHoldTimer (Listener* listener, int holdTimeMs);

    int getHoldTimeMs() const noexcept { return holdTimeMs; }

    void timerCallback() override;

private:
    Listener* const listener;
    const int holdTimeMs;
};
