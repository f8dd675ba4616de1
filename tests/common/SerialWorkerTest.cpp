/*
 * Checks that the worker runs posted jobs one by one on its own thread, and that destroying it
 * discards waiting jobs without blocking on a long one.
 */
#include "common/SerialWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using olvex::SerialWorker;

TEST (SerialWorker, RunsJobsInOrderOffTheCallingThread)
{
    // Declared outside the worker's scope, because jobs refer to these until it is gone.
    std::mutex lock;
    std::vector<int> order;
    std::atomic<bool> offCaller { true };
    juce::WaitableEvent done;
    const auto caller = juce::Thread::getCurrentThreadId();
    {
        SerialWorker worker ("worker test");
        for (int i = 0; i < 5; ++i)
            worker.post ([&, i] {
                if (juce::Thread::getCurrentThreadId() == caller) offCaller = false;
                const std::lock_guard<std::mutex> l (lock);
                order.push_back (i);
            });
        // Posted last, so its signal means the five before it have finished.
        worker.post ([&] { done.signal(); });
        ASSERT_TRUE (done.wait (5000));
    }
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_TRUE (offCaller);
}

TEST (SerialWorker, DestructionDropsQueuedJobsAndLeavesAnOverlongOneToFinishAlone)
{
    // Shared ownership, since the first job outlives the worker.
    auto release = std::make_shared<juce::WaitableEvent>();
    auto started = std::make_shared<juce::WaitableEvent>();
    auto finished = std::make_shared<juce::WaitableEvent>();
    auto queuedRan = std::make_shared<std::atomic<bool>> (false);
    {
        SerialWorker worker ("worker test", 50);
        worker.post ([release, started, finished] {
            started->signal();
            release->wait (5000);
            finished->signal();
        });
        worker.post ([queuedRan] { *queuedRan = true; });
        // Without this wait, destruction could drop the first job before it starts.
        ASSERT_TRUE (started->wait (5000));
        EXPECT_TRUE (worker.isBusy());
    }   // returns after about 50 ms with the first job still in progress
    // A zero wait only polls.
    EXPECT_FALSE (finished->wait (0));
    release->signal();
    EXPECT_TRUE (finished->wait (5000));
    EXPECT_FALSE (queuedRan->load());
}
