/*
 * Counts the calls reported through casim_rt_check_hit while the check is on and the calling
 * thread is inside an IO cycle; one atomic total gathers the hits of all threads until it is
 * cleared.
 */
#include "RealTimeCheck.h"

#include <CoreAudioSim/Simulation.h>

#include <atomic>

extern "C" {
__thread int casim_io_cycle_depth = 0;
volatile int casim_rt_check_enabled = 0;
}

namespace
{
std::atomic<uint64_t> violations { 0 };
}

extern "C" void casim_rt_check_hit (void)
{
    if (casim_rt_check_enabled != 0 && casim_io_cycle_depth > 0)
        violations.fetch_add (1, std::memory_order_relaxed);
}

namespace casim
{

void setRealTimeCheck (bool enabled)
{
    casim_rt_check_enabled = enabled ? 1 : 0;
}

bool realTimeCheckAvailable()
{
    // The address is tested first, since calling a weak function that was not linked would crash.
    return casim_rt_check_hooks_present != nullptr && casim_rt_check_hooks_present() != 0;
}

bool realTimeCheckStandsAside()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

uint64_t realTimeViolations()
{
    return violations.load();
}

void clearRealTimeViolations()
{
    violations.store (0);
}

} // namespace casim
