/*
 * Checks the Mach clock calls on a host where a test can set the timebase or put a manual counter
 * in place of the running one. The first case reads the running clock and sets the timebase back
 * to 1/1 at its end; the second keeps the manual clock in an inner scope, whose end must bring
 * back both counter and timebase.
 */
#include <mach/host_time_control.h>
#include <mach/mach_time.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{

TEST (HostTime, RealClockIsMonotonicAndTheTimeBaseConvertsTicksToNanoseconds)
{
    mach_timebase_info_data_t base {};
    ASSERT_EQ (mach_timebase_info (&base), KERN_SUCCESS);
    EXPECT_EQ (base.numer, 1u);
    EXPECT_EQ (base.denom, 1u);
    EXPECT_NE (mach_timebase_info (nullptr), KERN_SUCCESS);

    const uint64_t a = mach_absolute_time();
    uint64_t b = a;
    // Two reads can fall within one tick, so it retries up to 1000 times until the value changes.
    for (int i = 0; i < 1000 && b == a; ++i) b = mach_absolute_time();
    EXPECT_GT (b, a);

    // With ticks of 125/3 ns (as on some Macs) the counter runs 24 times slower than nanoseconds.
    OlvexHostTimeSetTimebase (125, 3);
    ASSERT_EQ (mach_timebase_info (&base), KERN_SUCCESS);
    EXPECT_EQ (base.numer, 125u);
    EXPECT_EQ (base.denom, 3u);
    timespec ts;
    clock_gettime (CLOCK_MONOTONIC, &ts);
    const uint64_t ns = (uint64_t) ts.tv_sec * 1000000000ull + (uint64_t) ts.tv_nsec;
    const uint64_t ticks = mach_absolute_time();
    // One second is 1000000000 ns, or 24000000 ticks. The tolerance of 1e6 ticks, about 42 ms,
    // covers the time between the two reads.
    EXPECT_NEAR ((double) ticks, (double) ns * 3 / 125, 1e6);
    OlvexHostTimeSetTimebase (1, 1);
}

TEST (HostTime, ManualClockMovesOnlyWhenAdvancedFromAnyThread)
{
    {
        OlvexManualHostTime clock (5000, 125, 3);
        EXPECT_EQ (mach_absolute_time(), 5000u);
        EXPECT_EQ (mach_absolute_time(), 5000u);
        clock.advance (24);
        EXPECT_EQ (clock.now(), 5024u);
        std::thread other ([] { OlvexHostTimeAdvance (6); });
        other.join();
        EXPECT_EQ (mach_absolute_time(), 5030u);
        mach_timebase_info_data_t base {};
        mach_timebase_info (&base);
        EXPECT_EQ (base.numer, 125u);
    }
    EXPECT_GT (mach_absolute_time(), 1000000u); // back on the system clock
    mach_timebase_info_data_t base {};
    mach_timebase_info (&base);
    EXPECT_EQ (base.denom, 1u);
}

} // namespace
