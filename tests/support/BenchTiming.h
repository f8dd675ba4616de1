#pragma once

#include <chrono>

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
} // namespace olvex::test
