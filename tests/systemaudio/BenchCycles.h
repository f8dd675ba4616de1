// What the system-audio benchmarks share: the IO thread's CPU time per cycle of the simulated audio
// server, and settling its notifications and the main queue.
#pragma once

#include <CoreAudioSim/Simulation.h>
#include <dispatch/dispatch_testing.h>

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace olvex::test::bench
{

inline double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec / 1e9;
}

inline void settle()
{
    for (int round = 0; round < 8; ++round)
    {
        casim::waitForNotifications();
        if (olvex::dispatch::drainMainQueue() == 0)
            return;
    }
}

/** CPU seconds of this (the IO) thread per server cycle of `frames` at `rate`: the least over runs
    of 500 cycles, as the machine is shared and other work only ever adds (cache misses, a
    preempted cycle). */
inline double perCycle (int cycles, uint32_t frames, double rate)
{
    constexpr int kRun = 500;
    casim::advanceFrames ((uint64_t) frames * 50, rate); // warm up
    double least = 1.0;
    for (int done = 0; done < cycles; done += kRun)
    {
        const double before = threadCpuSeconds();
        casim::advanceFrames ((uint64_t) frames * kRun, rate);
        least = std::min (least, (threadCpuSeconds() - before) / kRun);
    }
    return least;
}

} // namespace olvex::test::bench
