// For tests: a host-time counter that moves only when advanced, and a chosen time base.
#pragma once

#include <mach/mach_time.h>

#ifdef __cplusplus
extern "C" {
#endif

/** From now on mach_absolute_time returns `startTicks` until advanced. */
void OlvexHostTimeUseManualClock (uint64_t startTicks);
void OlvexHostTimeAdvance (uint64_t ticks);
/** Back to the system's monotonic clock. */
void OlvexHostTimeUseRealClock (void);
/** The ratio mach_timebase_info reports (1/1 at start); real ticks follow it as well. */
void OlvexHostTimeSetTimebase (uint32_t numer, uint32_t denom);

#ifdef __cplusplus
}

/** Manual host time for the life of the object; the real clock and a 1/1 time base return after. */
class OlvexManualHostTime
{
public:
    explicit OlvexManualHostTime (uint64_t startTicks = 1000000000ull, uint32_t numer = 1, uint32_t denom = 1)
    {
        OlvexHostTimeSetTimebase (numer, denom);
        OlvexHostTimeUseManualClock (startTicks);
    }
    ~OlvexManualHostTime()
    {
        OlvexHostTimeUseRealClock();
        OlvexHostTimeSetTimebase (1, 1);
    }
    OlvexManualHostTime (const OlvexManualHostTime&) = delete;
    OlvexManualHostTime& operator= (const OlvexManualHostTime&) = delete;

    void advance (uint64_t ticks) { OlvexHostTimeAdvance (ticks); }
    uint64_t now() const { return mach_absolute_time(); }
};
#endif
