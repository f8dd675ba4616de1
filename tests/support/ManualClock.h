#pragma once

#include "common/Clock.h"

#include <atomic>
#include <functional>
#include <set>
#include <mutex>
#include <vector>

namespace olvex::test
{

/** A clock that moves only when the test advances it. While alive it is the process clock
    (olvex::Clock::get()) and the time of the main dispatch queue's timers; the system clock
    returns when it is destroyed.

    advance() moves time forward in order of the pending calls: each call due within the step
    runs at its own time, on the message thread (directly when advance() is called there), and
    calls it schedules that fall within the step run too. Threads blocked in waitFor() wake as
    soon as their deadline has passed. */
class ManualClock final : public Clock
{
public:
    explicit ManualClock (juce::Time start = juce::Time (2026, 0, 1, 12, 0));
    ~ManualClock() override;

    void advance (int ms);

    /** Number of callAfter calls not yet run or cancelled. */
    int pendingCalls() const;

    /** Number of threads blocked in waitFor() right now. Advance only once a thread is waiting,
        or its deadline counts from wherever the clock stood when it got there. */
    int waitingThreads() const { return waiting.load(); }

    /** Blocks (real time, up to timeoutMs) until at least n threads are in waitFor(). */
    bool awaitWaitingThreads (int n, int timeoutMs = 5000) const;

    /** Whether every thread the clock has released from waitFor() (its deadline passed) has done
        what it was released for: it waits in waitFor() again, or has ended, and no thread still
        waits on a deadline that has passed. A step of the clock taken before that outruns the
        threads it drives, and their time limits expire under them on a loaded machine. */
    bool threadsCaughtUp() const;

    /** Stops counting the threads released so far (one that went on to block elsewhere), so that
        threadsCaughtUp() looks only at threads released from now on. */
    void forgetReleasedThreads();

    juce::int64 nowMs() const override { return current.load(); }
    juce::Time now() const override;
    bool waitFor (juce::WaitableEvent& wake, int ms) override;
    std::unique_ptr<ScheduledCall> callAfter (int ms, std::function<void()> fn) override;

private:
    struct Entry
    {
        juce::int64 due;
        juce::int64 order;
        std::function<void()> fn;
        std::atomic<bool> cancelled { false };
    };
    class Handle;

    struct DispatchTime;

    std::shared_ptr<Entry> takeNextDue (juce::int64 limit);

    const juce::Time start;
    const juce::int64 origin = 1'000'000;
    std::atomic<juce::int64> current { origin };
    std::atomic<int> waiting { 0 };
    std::multiset<juce::int64> waitingDeadlines; // guarded by lock
    mutable std::mutex lock;
    std::vector<std::shared_ptr<Entry>> entries;
    juce::int64 nextOrder = 0;
    std::unique_ptr<DispatchTime> dispatchTime; // the main dispatch queue's view of this clock
};

/** Steps the clock by stepMs, pumping the message loop between steps, until done (at most
    timeoutMs of real time). A step waits until the threads the last one released have caught up
    (ManualClock::threadsCaughtUp), so on a loaded machine simulated time does not outrun the
    devices and expire their limits under them; a thread that went on to block on something other
    than the clock is let go after a second. The default step is the devices' 35 ms tick. */
bool stepClockUntil (ManualClock& clock, std::function<bool()> done, int stepMs = 35, int timeoutMs = 20000);

} // namespace olvex::test
