// The routing underrun check on the manual clock: one check 2 s after creation, two reads 500 ms
// apart, a re-attempt on the message thread only when the count grew, and a prompt stop.
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include "systemaudio/RoutingUnderrunCheckThread.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace olvex::test;

namespace
{
struct Route : RoutingUnderrunCheckThread::Listener
{
    explicit Route (ManualClock& c) : clock (c) {}

    void reAtttemptRouting (const juce::String& routeId) override
    {
        reattempts.push_back ({ routeId, clock.nowMs(), juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }
    int getRoutedDeviceOverruns (const juce::String&) override
    {
        const int read = ++reads;
        if (read == 2 && holdSecondRead)
            secondReadMayReturn.wait (5000);
        return read == 1 ? 3 : 3 + growth;
    }

    struct Reattempt
    {
        juce::String routeId;
        juce::int64 atMs;
        bool onMessageThread;
    };
    ManualClock& clock;
    int growth = 0;
    bool holdSecondRead = false;
    juce::WaitableEvent secondReadMayReturn;
    std::atomic<int> reads { 0 };
    std::vector<Reattempt> reattempts;
};

class UnderrunCheck : public ::testing::Test
{
protected:
    /** The first tick starts the checker's thread, which reads once and waits 500 ms on the clock. */
    void untilFirstRead (RoutingUnderrunCheckThread&)
    {
        clock.advance (1999);
        EXPECT_EQ (route.reads.load(), 0) << "nothing before 2 s";
        clock.advance (1);
        ASSERT_TRUE (clock.awaitWaitingThreads (1)) << "waited for the checker's 500 ms wait";
        EXPECT_EQ (route.reads.load(), 1);
    }

    ManualClock clock;
    Route route { clock };
    const juce::int64 created = clock.nowMs();
};

TEST_F (UnderrunCheck, AGrowingCountGivesOneReattemptOnTheMessageThreadTwoAndAHalfSecondsAfterCreation)
{
    route.growth = 1;
    RoutingUnderrunCheckThread checker ("Line In", route);
    untilFirstRead (checker);
    clock.advance (500);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! route.reattempts.empty(); })) << "waited for the re-attempt";
    EXPECT_EQ (route.reads.load(), 2);
    EXPECT_EQ (route.reattempts[0].routeId, "Line In");
    EXPECT_EQ (route.reattempts[0].atMs - created, 2500);
    EXPECT_TRUE (route.reattempts[0].onMessageThread);

    // Parked: later ticks start nothing and read nothing.
    clock.advance (6000);
    pumpMessageLoop (20);
    EXPECT_EQ (route.reads.load(), 2);
    EXPECT_EQ (route.reattempts.size(), 1u);
}

TEST_F (UnderrunCheck, ACountThatStaysGivesNoReattempt)
{
    RoutingUnderrunCheckThread checker ("Line In", route);
    untilFirstRead (checker);
    clock.advance (500);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return route.reads.load() == 2; })) << "waited for the second read";
    pumpMessageLoop (50);
    EXPECT_TRUE (route.reattempts.empty());
}

TEST_F (UnderrunCheck, DestructionDuringTheWaitReturnsAtOnceWithoutASecondRead)
{
    route.growth = 1;
    {
        RoutingUnderrunCheckThread checker ("Line In", route);
        untilFirstRead (checker);
    } // the clock stands still: only waking the wait lets this return
    EXPECT_EQ (route.reads.load(), 1);
    pumpMessageLoop (20);
    EXPECT_TRUE (route.reattempts.empty());

    RoutingUnderrunCheckThread never ("Line In", route); // destroyed before its first tick
}
TEST_F (UnderrunCheck, AStopRequestReturnsWhileTheThreadReadsAndDropsTheReattemptThatReadFinds)
{
    route.growth = 1;
    route.holdSecondRead = true;
    RoutingUnderrunCheckThread checker ("Line In", route);
    untilFirstRead (checker);
    clock.advance (500);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return route.reads.load() == 2; })) << "waited for the second read to begin";
    checker.requestStop(); // the thread is held in its read: a join would not return here
    EXPECT_FALSE (checker.hasEnded());
    route.secondReadMayReturn.signal();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return checker.hasEnded(); })) << "waited for the thread to end by itself";
    pumpMessageLoop (20);
    EXPECT_TRUE (route.reattempts.empty()) << "the growth it read comes after the stop";
}
} // namespace
