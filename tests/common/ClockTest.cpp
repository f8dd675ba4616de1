/*
 * Exercises the real clock and a hand-driven one behind Clock::get(). Constructing a ManualClock
 * makes it the current clock until it is destroyed, so time then moves by advance() and long
 * delays cost no real time. Delayed calls are held through the handles callAfter returns, and
 * resetting a handle drops its call.
 */
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <thread>

using olvex::Clock;
using olvex::test::ManualClock;

TEST (SystemClock, CallAfterRunsOnMessageThreadAndCancelStopsIt)
{
    bool ran = false, onMessageThread = false, cancelledRan = false;
    auto call = Clock::get().callAfter (5, [&] {
        ran = true;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });
    auto cancelled = Clock::get().callAfter (5, [&] { cancelledRan = true; });
    cancelled->cancel();

    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return ran; }));
    EXPECT_TRUE (onMessageThread);
    // Both calls had the same 5 ms delay, so 20 ms more gives the cancelled one time to show up if
    // cancelling had failed.
    olvex::test::pumpMessageLoop (20);
    EXPECT_FALSE (cancelledRan);
}

TEST (ManualClock, InstallsItselfOnlyWhileAlive)
{
    {
        ManualClock clock;
        EXPECT_EQ (&Clock::get(), &clock);
        const auto t0 = clock.nowMs();
        const auto wall0 = clock.now();
        clock.advance (90'000);
        EXPECT_EQ (clock.nowMs() - t0, 90'000);
        EXPECT_EQ ((clock.now() - wall0).inMilliseconds(), 90'000);
    }
    EXPECT_NE (dynamic_cast<olvex::SystemClock*> (&Clock::get()), nullptr);
}

TEST (ManualClock, AdvanceRunsDueCallsInTimeOrderIncludingOnesScheduledOnTheWay)
{
    ManualClock clock;
    std::vector<juce::String> log;
    std::unique_ptr<olvex::ScheduledCall> chained;

    auto late = clock.callAfter (15'000, [&] { log.push_back ("15s@" + juce::String (clock.nowMs())); });
    auto early = clock.callAfter (2'500, [&] {
        log.push_back ("2.5s@" + juce::String (clock.nowMs()));
        // Scheduled at t0 + 2500, so due at t0 + 3500: after the first advance ends at t0 + 3000,
        // within the second.
        chained = clock.callAfter (1'000, [&] { log.push_back ("chained@" + juce::String (clock.nowMs())); });
    });
    auto dropped = clock.callAfter (100, [&] { log.push_back ("dropped"); });
    dropped.reset();

    const auto t0 = clock.nowMs();
    clock.advance (3'000);
    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (log[0], "2.5s@" + juce::String (t0 + 2'500));

    clock.advance (20'000);
    ASSERT_EQ (log.size(), 3u);
    EXPECT_EQ (log[1], "chained@" + juce::String (t0 + 3'500));
    EXPECT_EQ (log[2], "15s@" + juce::String (t0 + 15'000));
    EXPECT_EQ (clock.pendingCalls(), 0);
}

TEST (ManualClock, WaitForIsReleasedByAdvanceOrByItsEvent)
{
    ManualClock clock;
    juce::WaitableEvent wake;
    std::atomic<int> result { -1 };

    std::thread sleeper ([&] { result = clock.waitFor (wake, 60'000) ? 1 : 0; });
    // The thread must be waiting before time moves, or its 60 s would count from a later start and
    // the join would hang.
    ASSERT_TRUE (clock.awaitWaitingThreads (1));
    clock.advance (59'999);
    juce::Thread::sleep (20);
    EXPECT_EQ (result.load(), -1) << "must not return before its time";
    clock.advance (1);
    sleeper.join();
    EXPECT_EQ (result.load(), 0);

    std::thread woken ([&] { result = clock.waitFor (wake, 60'000) ? 1 : 0; });
    // No need to await the thread here: a signalled event stays set until a wait consumes it.
    wake.signal();
    woken.join();
    EXPECT_EQ (result.load(), 1);
}
