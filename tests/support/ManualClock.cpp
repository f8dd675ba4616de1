#include "ManualClock.h"

#include <dispatch/dispatch_testing.h>

namespace olvex::test
{

class ManualClock::Handle final : public ScheduledCall
{
public:
    explicit Handle (std::shared_ptr<Entry> e) : entry (std::move (e)) {}
    ~Handle() override { cancel(); }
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
    dispatch::setTimeSource (nullptr);
    Clock::install (nullptr);
}

juce::Time ManualClock::now() const
{
    return start + juce::RelativeTime::milliseconds (current.load() - origin);
}

bool ManualClock::waitFor (juce::WaitableEvent& wake, int ms)
{
    const auto deadline = current.load() + ms;
    ++waiting;
    bool woken = false;
    // Real time only slices the wait, so the event and the test's advance() are both noticed.
    while (! woken && current.load() < deadline)
        woken = wake.wait (1);
    --waiting;
    return woken;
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

} // namespace olvex::test
