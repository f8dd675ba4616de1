/*
 * Supplies the process-wide time source: the installed clock when there is one, otherwise a system
 * clock built on first use. Delayed calls on the system clock are juce::Timer objects that stop
 * themselves on the first tick. The caller holds the only handle, so it must keep it until the
 * call has run.
 */
#include "Clock.h"

#include <atomic>

namespace olvex
{

namespace
{
    std::atomic<Clock*> installedClock { nullptr };

    // A one-shot timer; the callback runs on the message thread and the handle owns the timer,
    // so dropping the handle cancels it.
    class TimerCall final : public ScheduledCall, private juce::Timer
    {
    public:
        TimerCall (int ms, std::function<void()> f) : fn (std::move (f)) { startTimer (juce::jmax (1, ms)); }
        ~TimerCall() override { stopTimer(); }
        void cancel() override { stopTimer(); fn = nullptr; }

    private:
        void timerCallback() override
        {
            stopTimer();
            // Moving the function into a local empties fn before the call and keeps the function
            // alive even if it destroys this handle.
            if (auto f = std::exchange (fn, nullptr))
                f();
        }

        std::function<void()> fn;
    };
}

Clock& Clock::get()
{
    static SystemClock systemClock;
    if (auto* c = installedClock.load())
        return *c;
    return systemClock;
}

void Clock::install (Clock* clock) { installedClock.store (clock); }

juce::int64 SystemClock::nowMs() const
{
    return (juce::int64) juce::Time::getMillisecondCounterHiRes();
}

juce::Time SystemClock::now() const { return juce::Time::getCurrentTime(); }

bool SystemClock::waitFor (juce::WaitableEvent& wake, int ms) { return wake.wait (ms); }

std::unique_ptr<ScheduledCall> SystemClock::callAfter (int ms, std::function<void()> fn)
{
    return std::make_unique<TimerCall> (ms, std::move (fn));
}

} // namespace olvex
