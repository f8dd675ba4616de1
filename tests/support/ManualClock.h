#pragma once

#include "common/Clock.h"

#include <atomic>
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
    mutable std::mutex lock;
    std::vector<std::shared_ptr<Entry>> entries;
    juce::int64 nextOrder = 0;
    std::unique_ptr<DispatchTime> dispatchTime; // the main dispatch queue's view of this clock
};

} // namespace olvex::test
