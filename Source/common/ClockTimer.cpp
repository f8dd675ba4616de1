#include "common/ClockTimer.h"

namespace olvex
{

ClockTimer::~ClockTimer()
{
    stopTimer();
}

void ClockTimer::startTimer (int intervalMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    interval = juce::jmax (1, intervalMs);
    schedule();
}

void ClockTimer::stopTimer() noexcept
{
    if (auto call = std::move (pending))
        call->cancel();
}

void ClockTimer::schedule()
{
    stopTimer();
    pending = Clock::get().callAfter (interval, [this] { fire(); });
}

void ClockTimer::fire()
{
    // The next call is booked before the callback, so a callback that stops or restarts the
    // timer has the last word, as with juce::Timer.
    auto running = std::move (pending);
    pending = Clock::get().callAfter (interval, [this] { fire(); });
    timerCallback();
}

} // namespace olvex
