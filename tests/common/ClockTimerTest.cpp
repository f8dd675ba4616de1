/*
 * Runs a ClockTimer on a ManualClock, so its callbacks fall at exact times that can be compared.
 * The timer subclass records the clock's time at each callback and can stop itself from inside
 * one. Pending calls on the clock show whether a stopped or destroyed timer left anything
 * scheduled.
 */
#include "common/ClockTimer.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

namespace
{
struct CountingTimer : olvex::ClockTimer
{
    void timerCallback() override
    {
        times.push_back (olvex::Clock::get().nowMs());
        // Zero means the timer keeps running until stopped from outside.
        if (stopAfter > 0 && (int) times.size() == stopAfter)
            stopTimer();
    }
    std::vector<juce::int64> times;
    int stopAfter = 0;
};
} // namespace

TEST (ClockTimer, RepeatsRestartsAndStopsOnTheManualClock)
{
    olvex::test::ManualClock clock;
    const auto t0 = clock.nowMs();
    CountingTimer timer;

    timer.startTimer (1000);
    clock.advance (1500);
    // Restarting at t0 + 1500 drops the call due at t0 + 2000, so the next ones come at t0 + 2500
    // and t0 + 3500.
    timer.startTimer (1000);   // restart: the next call counts from now
    clock.advance (2600);
    EXPECT_EQ (timer.times, (std::vector<juce::int64> { t0 + 1000, t0 + 2500, t0 + 3500 }));
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 1000);

    timer.stopTimer();
    clock.advance (5000);
    EXPECT_EQ (timer.times.size(), 3u);
    EXPECT_FALSE (timer.isTimerRunning());
    EXPECT_EQ (clock.pendingCalls(), 0);
}

TEST (ClockTimer, CallbackThatStopsTheTimerHasTheLastWordAndDestructionCancels)
{
    olvex::test::ManualClock clock;
    CountingTimer stopping;
    stopping.stopAfter = 2;
    stopping.startTimer (100);
    clock.advance (1000);
    EXPECT_EQ (stopping.times.size(), 2u);

    {
        CountingTimer shortLived;
        shortLived.startTimer (100);
    }
    EXPECT_EQ (clock.pendingCalls(), 0);
    clock.advance (1000);   // nothing left to run into a destroyed timer
}
