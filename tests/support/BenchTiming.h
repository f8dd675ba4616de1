#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace olvex::test
{
/** Mean wall time of one call over that many calls, after one warming call. For benchmarks. */
template <typename Fn>
double microsecondsPerCall (int repetitions, Fn&& fn)
{
    fn(); // warm
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repetitions; ++i)
        fn();
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / repetitions;
}

/** The calling thread's CPU time in seconds. */
inline double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec / 1e9;
}

/** A steady wall clock in seconds. */
inline double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** Median, 95th percentile and largest of durations in seconds, in milliseconds. */
inline std::array<double, 3> medianP95MaxMs (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return { v[v.size() / 2] * 1e3, v[v.size() * 95 / 100] * 1e3, v.back() * 1e3 };
}
/** The process's resident set (VmRSS), in bytes; -1 when it cannot be read. */
inline long long residentBytes()
{
    std::ifstream status ("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:")
        {
            long long kb = 0;
            status >> kb;
            return kb * 1024;
        }
    return -1;
}

} // namespace olvex::test
