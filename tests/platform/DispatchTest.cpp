/*
 * Checks the dispatch calls for the main queue against the JUCE message thread, which here is the
 * thread running the tests. Queued blocks run in one of two ways: the message loop is pumped until
 * a condition holds, or drainMainQueue runs them on the spot. Timer tests replace real time with a
 * ManualClock that moves only through advance, so fire counts are exact. Blocks capture test
 * locals by reference, so the work has to be finished or cancelled before a test returns.
 */
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include <dispatch/dispatch.h>
#include <dispatch/dispatch_testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

bool onMessageThread() { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }

TEST (Dispatch, BlocksFromWorkerThreadsRunOnTheMessageThreadInTheOrderEachWorkerQueuedThem)
{
    std::mutex lock;
    std::vector<int> seen;
    std::atomic<int> offThread { 0 };
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back ([&, w] {
            // Each value carries its worker and its position: worker 2's block 7 stores 2007,
            // which splits back into 2007 / 1000 = 2 and 2007 % 1000 = 7. With i below 50 the two
            // parts cannot mix.
            for (int i = 0; i < 50; ++i)
                dispatch_async (dispatch_get_main_queue(), [&, w, i] {
                    if (! onMessageThread()) ++offThread;
                    std::lock_guard<std::mutex> g (lock);
                    seen.push_back (w * 1000 + i);
                });
        });
    // Joining before the loop runs is fine because dispatch_async does not wait for its block.
    // From here on all 4 * 50 = 200 blocks have been queued.
    for (auto& t : workers) t.join();

    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] {
        std::lock_guard<std::mutex> g (lock);
        return seen.size() == 200;
    }));
    EXPECT_EQ (offThread.load(), 0);
    for (int w = 0; w < 4; ++w)
    {
        // Starting at -1 lets position 0 pass the strict comparison, which would also catch a
        // block run twice. Only the order within one worker is checked, since the workers may
        // interleave freely.
        int last = -1;
        for (int v : seen)
            if (v / 1000 == w)
            {
                EXPECT_GT (v % 1000, last);
                last = v % 1000;
            }
    }
    EXPECT_EQ (olvex::dispatch::pendingMainQueueBlocks(), 0);
}

TEST (Dispatch, DrainRunsQueuedBlocksAndTheBlocksTheyQueue)
{
    std::vector<std::string> order;
    dispatch_async (dispatch_get_main_queue(), [&] {
        order.push_back ("a");
        dispatch_async (dispatch_get_main_queue(), [&] { order.push_back ("c"); });
    });
    int context = 0;
    // The function form takes a plain function pointer, so the lambda captures nothing and reaches
    // the int through the context pointer.
    dispatch_async_f (dispatch_get_main_queue(), &context, [] (void* c) { *static_cast<int*> (c) = 7; });
    dispatch_async (dispatch_get_main_queue(), [&] { order.push_back ("b"); });

    // The count is 4 because "a" queues one more block while the drain is running. That block goes
    // behind "b", which was already waiting, hence a, b, c.
    EXPECT_EQ (olvex::dispatch::drainMainQueue(), 4);
    EXPECT_EQ (order, (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ (context, 7);
    olvex::test::pumpMessageLoop (20); // the loop's own wake-ups now find the queue empty
    EXPECT_EQ (order.size(), 3u);
}

TEST (Dispatch, SyncFromAWorkerWaitsForTheMessageThreadAndFromTheMainThreadRunsAtOnce)
{
    std::atomic<bool> ranOnMain { false };
    std::atomic<bool> returned { false };
    // dispatch_sync blocks its caller until the message thread has run the block, so it needs a
    // second thread while this one pumps the loop. Joining the worker before pumping would
    // deadlock.
    std::thread worker ([&] {
        int result = 0;
        dispatch_sync (dispatch_get_main_queue(), [&] {
            dispatch_assert_queue (dispatch_get_main_queue());
            ranOnMain = onMessageThread();
            result = 42;
        });
        EXPECT_EQ (result, 42); // the block has finished before dispatch_sync returns
        dispatch_assert_queue_not (dispatch_get_main_queue());
        returned = true;
    });
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE (ranOnMain);

    bool inline_ = false;
    // Nothing pumps the loop between this call and the check, so the block has to run inside the
    // call itself.
    dispatch_sync (dispatch_get_main_queue(), [&] { inline_ = true; });
    EXPECT_TRUE (inline_);
}

TEST (Dispatch, OnceRunsOneTimeAcrossThreads)
{
    // The predicate must have static storage and start at zero for dispatch_once to work.
    static dispatch_once_t predicate = 0;
    std::atomic<int> runs { 0 };
    std::atomic<int> sawDone { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back ([&] {
            dispatch_once (&predicate, [&] {
                // The pause keeps the block running while the other threads arrive. As the
                // increment comes after it, a thread let through too early would read 0 and leave
                // sawDone below 8.
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                ++runs;
            });
            if (runs.load() == 1) ++sawDone; // nobody returns before the block has finished
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ (runs.load(), 1);
    EXPECT_EQ (sawDone.load(), 8);
}

TEST (Dispatch, RepeatingMainQueueTimerFollowsTheManualClock)
{
    olvex::test::ManualClock clock;
    int fires = 0;
    bool cancelled = false;
    dispatch_source_t timer = dispatch_source_create (DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
    ASSERT_NE (timer, nullptr);
    dispatch_source_set_timer (timer, dispatch_time (DISPATCH_TIME_NOW, 0), 30 * NSEC_PER_SEC, 0);
    dispatch_source_set_event_handler (timer, [&] {
        EXPECT_TRUE (onMessageThread());
        ++fires;
    });
    dispatch_source_set_cancel_handler (timer, [&] { cancelled = true; });

    clock.advance (60000);
    EXPECT_EQ (fires, 0); // created suspended

    dispatch_resume (timer);
    // Advancing by 0 runs what is already due without moving time. The 60 seconds spent suspended
    // yield one fire, not one for each missed interval, and the next comes 30000 ms later.
    clock.advance (0);
    EXPECT_EQ (fires, 1); // first fire at once
    clock.advance (29999);
    EXPECT_EQ (fires, 1);
    clock.advance (1);
    EXPECT_EQ (fires, 2);
    clock.advance (60000);
    EXPECT_EQ (fires, 4);

    dispatch_suspend (timer);
    // Three intervals of 30 seconds pass while suspended, yet resuming adds a single fire, taking
    // the count from 4 to 5.
    clock.advance (90000);
    EXPECT_EQ (fires, 4);
    dispatch_resume (timer);
    clock.advance (0);
    EXPECT_EQ (fires, 5);

    dispatch_source_cancel (timer);
    EXPECT_EQ (dispatch_source_testcancel (timer), 1);
    clock.advance (120000);
    EXPECT_EQ (fires, 5);
    // Cancellation is visible at once through testcancel, but the cancel handler is delivered
    // through the main queue, so drain before looking at its flag.
    olvex::dispatch::drainMainQueue();
    EXPECT_TRUE (cancelled);
    dispatch_release (timer);
    EXPECT_EQ (clock.pendingCalls(), 0);
}

TEST (Dispatch, TimerCancelledFromItsOwnHandlerStops)
{
    olvex::test::ManualClock clock;
    int fires = 0;
    dispatch_source_t timer = dispatch_source_create (DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
    dispatch_source_set_timer (timer, dispatch_time (DISPATCH_TIME_NOW, 10 * (int64_t) NSEC_PER_MSEC), 10 * NSEC_PER_MSEC, 0);
    dispatch_source_set_event_handler (timer, [&] {
        if (++fires == 2) dispatch_source_cancel (timer);
    });
    dispatch_resume (timer);
    dispatch_release (timer); // a resumed source keeps itself alive until cancelled
    // The fires come at 10 and 20 ms, and the second one cancels. Without that, 1000 ms would have
    // room for 100.
    clock.advance (1000);
    EXPECT_EQ (fires, 2);
}

TEST (Dispatch, AfterQueuesTheBlockOnceTheTimeHasCome)
{
    olvex::test::ManualClock clock;
    bool ran = false;
    dispatch_after (dispatch_time (DISPATCH_TIME_NOW, 100 * (int64_t) NSEC_PER_MSEC), dispatch_get_main_queue(), [&] { ran = true; });
    clock.advance (99);
    // Reaching the due time only queues the block. Draining here makes the check meaningful,
    // because otherwise ran would be false even if the block had been queued too early.
    olvex::dispatch::drainMainQueue();
    EXPECT_FALSE (ran);
    clock.advance (1);
    olvex::dispatch::drainMainQueue();
    EXPECT_TRUE (ran);
}

} // namespace
