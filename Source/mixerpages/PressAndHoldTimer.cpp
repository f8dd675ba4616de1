/*
 * The first tick stops the timer before the listener hears of it, so the listener may start it
 * again.
 */
#include "mixerpages/PressAndHoldTimer.h"

PressAndHoldTimer::PressAndHoldTimer (Listener* l, int holdTime) : listener (l), holdTimeMs (holdTime) {}

void PressAndHoldTimer::timerCallback()
{
    stopTimer();
    if (listener != nullptr)
        listener->pressAndHoldTimerExpired (this);
}
