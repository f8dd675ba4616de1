/*
 * Simulated time is one atomic count of milliseconds that moves only in advance(), which takes due
 * calls off a list one by one and runs them on the message thread or posts them there. The
 * dispatch queue's timers join the same list. Threads in waitFor() poll the count, and a
 * per-thread mark records a release by deadline until the thread waits again or ends.
 * stepClockUntil() holds back its next step while such marks are open, for up to a second.
 */
#include "ManualClock.h"

#include "MessageLoop.h"

#include <dispatch/dispatch_testing.h>

namespace olvex::test
{

namespace
{
// Threads a deadline released from waitFor() that have not come back to it yet. Kept apart from
// any clock: a thread may end after the clock that released it.
std::mutex releasedLock;
int releasedCount = 0;
// Marks from an older epoch no longer count: with two threads released and then forgotten, the
// count goes to 0, and their late settle() leaves it there instead of taking it to -2.
int releasedEpoch = 0; // forgetReleasedThreads() starts a new one

struct ReleasedMark
{
    bool owed = false;
    int epoch = 0;

    void set()
    {
        std::lock_guard<std::mutex> g (releasedLock);
        owed = true;
        epoch = releasedEpoch;
        ++releasedCount;
    }

    void settle()
    {
        if (! owed)
            return;
        std::lock_guard<std::mutex> g (releasedLock);
        owed = false;
        if (epoch == releasedEpoch)
            --releasedCount;
    }

    // A thread that ends without waiting again counts as caught up.
    ~ReleasedMark() { settle(); }
};

thread_local ReleasedMark releasedMark;

void forgetReleased()
{
    std::lock_guard<std::mutex> g (releasedLock);
    ++releasedEpoch;
    releasedCount = 0;
}
} // namespace

class ManualClock::Handle final : public ScheduledCall
{
public:
    explicit Handle (std::shared_ptr<Entry> e) : entry (std::move (e)) {}
    ~Handle() override { cancel(); }
    // Only sets a flag shared with the clock: the entry leaves the list at the next takeNextDue(),
    // and a call already posted by advance() still sees it.
    void cancel() override { entry->cancelled = true; }

private:
    std::shared_ptr<Entry> entry;
};

struct ManualClock::DispatchTime final : dispatch::TimeSource
{
    explicit DispatchTime (ManualClock& c) : clock (c) {}

    uint64_t currentMs() override { return (uint64_t) clock.nowMs(); }
    double calendarSeconds() override { return (double) clock.now().toMilliseconds() / 1000.0; }

    std::unique_ptr<PendingCall> runAfter (int ms, std::function<void()> fn) override
    {
        // The clock's handle cancels the call when it is destroyed, and so does this one.
        struct Pending final : PendingCall
        {
            std::unique_ptr<ScheduledCall> call;
        };
        auto pending = std::make_unique<Pending>();
        pending->call = clock.callAfter (ms, std::move (fn));
        return pending;
    }

    ManualClock& clock;
};

ManualClock::ManualClock (juce::Time startTime) : start (startTime), dispatchTime (std::make_unique<DispatchTime> (*this))
{
    Clock::install (this);
    dispatch::setTimeSource (dispatchTime.get());
}

ManualClock::~ManualClock()
{
    // The count is shared by the whole process, so threads this clock released must not hold up
    // the next one.
    forgetReleased();
    dispatch::setTimeSource (nullptr);
    Clock::install (nullptr);
}

juce::Time ManualClock::now() const
{
    return start + juce::RelativeTime::milliseconds (current.load() - origin);
}

bool ManualClock::waitFor (juce::WaitableEvent& wake, int ms)
{
    releasedMark.settle(); // back to waiting: what the last deadline released it for is done
    // With the clock at 1'000'000 and ms 35 the deadline is 1'000'035; a limit of 0 or less
    // returns false without looking at wake.
    const auto deadline = current.load() + ms;
    std::multiset<juce::int64>::iterator registered;
    {
        std::lock_guard<std::mutex> g (lock);
        registered = waitingDeadlines.insert (deadline);
    }
    ++waiting;
    bool woken = false;
    // Real time only slices the wait, so the event and the test's advance() are both noticed.
    while (! woken && current.load() < deadline)
        woken = wake.wait (1);
    // Marked before the deadline is erased: threadsCaughtUp() looks at the deadlines first and the
    // count second, so this thread shows in at least one of them.
    if (! woken)
        releasedMark.set();
    {
        std::lock_guard<std::mutex> g (lock);
        waitingDeadlines.erase (registered);
    }
    --waiting;
    return woken;
}

bool ManualClock::threadsCaughtUp() const
{
    {
        std::lock_guard<std::mutex> g (lock);
        if (! waitingDeadlines.empty() && *waitingDeadlines.begin() <= current.load())
            return false;
    }
    std::lock_guard<std::mutex> g (releasedLock);
    return releasedCount == 0;
}

void ManualClock::forgetReleasedThreads()
{
    forgetReleased();
}

bool ManualClock::awaitWaitingThreads (int n, int timeoutMs) const
{
    const auto limit = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (waiting.load() < n)
    {
        if (juce::Time::getMillisecondCounterHiRes() > limit)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

std::unique_ptr<ScheduledCall> ManualClock::callAfter (int ms, std::function<void()> fn)
{
    auto entry = std::make_shared<Entry>();
    entry->fn = std::move (fn);
    {
        std::lock_guard<std::mutex> g (lock);
        entry->due = current.load() + juce::jmax (0, ms);
        entry->order = nextOrder++;
        entries.push_back (entry);
    }
    return std::make_unique<Handle> (entry);
}

std::shared_ptr<ManualClock::Entry> ManualClock::takeNextDue (juce::int64 limit)
{
    std::lock_guard<std::mutex> g (lock);
    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (auto& e) { return e->cancelled.load(); }),
                   entries.end());
    // Earliest due first, and for equal times the one scheduled first: (1'000'010, 3) goes before
    // (1'000'010, 5).
    auto best = entries.end();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if ((*it)->due <= limit && (best == entries.end() || std::tie ((*it)->due, (*it)->order) < std::tie ((*best)->due, (*best)->order)))
            best = it;
    if (best == entries.end())
        return nullptr;
    auto e = *best;
    entries.erase (best);
    return e;
}

void ManualClock::advance (int ms)
{
    const auto target = current.load() + juce::jmax (0, ms);
    auto* mm = juce::MessageManager::getInstance();

    // With the clock at 1'000'000 and calls due 10 and 20 ms later, advance (35) sets it to
    // 1'000'010, 1'000'020 and at last 1'000'035. The lock is free while a call runs, so the call
    // may schedule or cancel others.
    while (auto e = takeNextDue (target))
    {
        current = juce::jmax (current.load(), e->due);
        if (mm->isThisTheMessageThread())
        {
            if (! e->cancelled)
                e->fn();
        }
        else
        {
            // Posted, not awaited: the lambda keeps the entry alive, and the flag is read again
            // when it runs.
            juce::MessageManager::callAsync ([e] { if (! e->cancelled) e->fn(); });
        }
    }
    current = target;
}

int ManualClock::pendingCalls() const
{
    std::lock_guard<std::mutex> g (lock);
    return (int) std::count_if (entries.begin(), entries.end(), [] (auto& e) { return ! e->cancelled.load(); });
}

bool stepClockUntil (ManualClock& clock, std::function<bool()> done, int stepMs, int timeoutMs)
{
    constexpr double patienceMs = 1000.0;
    auto lastStep = juce::Time::getMillisecondCounterHiRes();
    // done() is first asked after a pump and perhaps a step, so the clock can move even when it
    // holds from the start.
    return runMessageLoopUntil ([&] {
        pumpMessageLoop (10);
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (! clock.threadsCaughtUp())
        {
            if (now - lastStep < patienceMs)
                return done();
            clock.forgetReleasedThreads();
        }
        clock.advance (stepMs);
        lastStep = now;
        return done();
    },
                                timeoutMs);
}

} // namespace olvex::test
