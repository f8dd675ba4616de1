/*
 * Keeps one process-wide host clock with two sources, CLOCK_MONOTONIC and a counter moved by hand,
 * and picks one at each call. The manual flag chooses the source. The packed time base scales only
 * real time, while manual ticks are returned as they are.
 */
#include <mach/host_time_control.h>

#include <atomic>
#include <time.h>

namespace
{
std::atomic<bool> manual { false };
std::atomic<uint64_t> manualTicks { 0 };
// Packed numer (high half) and denom (low half), so readers see a consistent pair without a lock.
std::atomic<uint64_t> timebase { (1ull << 32) | 1ull };

uint64_t realNanoseconds()
{
    timespec ts;
    clock_gettime (CLOCK_MONOTONIC, &ts);
    return (uint64_t) ts.tv_sec * 1000000000ull + (uint64_t) ts.tv_nsec;
}
} // namespace

extern "C" {

uint64_t mach_absolute_time (void)
{
    if (manual.load (std::memory_order_acquire)) return manualTicks.load (std::memory_order_acquire);
    const uint64_t tb = timebase.load (std::memory_order_relaxed);
    // With numer 125 and denom 3, 1000 ns become 1000 * 3 / 125 = 24 ticks. The product can pass
    // 64 bits, hence the 128-bit step.
    const auto numer = (unsigned __int128) (tb >> 32);
    const auto denom = (unsigned __int128) (tb & 0xFFFFFFFFull);
    return (uint64_t) ((unsigned __int128) realNanoseconds() * denom / numer);
}

kern_return_t mach_timebase_info (mach_timebase_info_t info)
{
    if (info == nullptr) return KERN_INVALID_ARGUMENT;
    const uint64_t tb = timebase.load (std::memory_order_relaxed);
    info->numer = (uint32_t) (tb >> 32);
    info->denom = (uint32_t) tb;
    return KERN_SUCCESS;
}

void OlvexHostTimeUseManualClock (uint64_t startTicks)
{
    // Stored before the flag, so a reader that sees manual mode also sees this start value.
    manualTicks.store (startTicks, std::memory_order_release);
    manual.store (true, std::memory_order_release);
}

void OlvexHostTimeAdvance (uint64_t ticks) { manualTicks.fetch_add (ticks, std::memory_order_acq_rel); }

void OlvexHostTimeUseRealClock (void) { manual.store (false, std::memory_order_release); }

void OlvexHostTimeSetTimebase (uint32_t numer, uint32_t denom)
{
    // Zero is refused because mach_absolute_time divides by numer.
    if (numer == 0 || denom == 0) return;
    timebase.store ((uint64_t) numer << 32 | denom, std::memory_order_relaxed);
}

} // extern "C"
