/*
 * Turns host time into periodic zero time stamps, counted from one anchor taken at construction.
 * InitializeClientState must give a state its period before GetZeroTimeStamp can advance it; until
 * then the answer stays sample 0 at the anchor. The position lives in the caller's state, not in
 * the clock.
 */
#include "ZeroTimeStampClock.h"

#include <mach/mach_time.h>
#include <os/log.h>

#include <cmath>

namespace olvex::mixscreen
{

ZeroTimeStampClock::ZeroTimeStampClock() : anchorHosttime_ (mach_absolute_time())
{
    os_log (OS_LOG_DEFAULT, "ZeroTimeStampClock CTOR set anchorHosttime_ to %lli", (long long) anchorHosttime_);
}

void ZeroTimeStampClock::InitializeClientState (Float64 sampleRate, UInt32 periodFrames, ClientState& state) const
{
    mach_timebase_info_data_t base { 1, 1 };
    mach_timebase_info (&base);
    // A tick lasts numer / denom nanoseconds: 125 / 3 gives 24000000 ticks per second, so 480
    // frames at 48000 Hz last 240000 ticks.
    const Float64 ticksPerSecond = base.numer != 0 ? 1.0e9 * base.denom / base.numer : 1.0e9;
    state.periodFrames.store (periodFrames);
    state.hostTicksPerPeriod.store (sampleRate > 0.0 ? periodFrames * ticksPerSecond / sampleRate : 0.0);
    state.periodIndex.store (ClientState::kNotStarted);
}

void ZeroTimeStampClock::GetZeroTimeStamp (Float64& outSampleTime, UInt64& outHostTime, ClientState& state) const
{
    const UInt64 now = mach_absolute_time();
    const Float64 ticksPerPeriod = state.hostTicksPerPeriod.load (std::memory_order_relaxed);
    const UInt32 periodFrames = state.periodFrames.load (std::memory_order_relaxed);
    UInt64 index = state.periodIndex.load (std::memory_order_relaxed);
    if (! (ticksPerPeriod > 0.0))
    {
        outSampleTime = 0.0;
        outHostTime = anchorHosttime_;
        return;
    }
    // A first call joins the period under way: 250 ticks after the anchor, at 100 per period,
    // gives index 2. The comparison keeps the unsigned subtraction from wrapping.
    if (index == ClientState::kNotStarted)
        index = now > anchorHosttime_ ? (UInt64) std::floor ((Float64) (now - anchorHosttime_) / ticksPerPeriod) : 0;

    // A thread that fell behind catches up one period per call, so no period is skipped.
    const UInt64 nextHostTime = anchorHosttime_ + (UInt64) ((Float64) (index + 1) * ticksPerPeriod);
    if (now >= nextHostTime)
        ++index;

    // Both results are computed from the index, not added up, so rounding does not accumulate.
    outSampleTime = (Float64) index * periodFrames;
    outHostTime = anchorHosttime_ + (UInt64) ((Float64) index * ticksPerPeriod);
    state.periodIndex.store (index, std::memory_order_relaxed);
}

} // namespace olvex::mixscreen
