#pragma once

#include "support/ManualClock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace juce
{
inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "[" << a.joinIntoString (", ") << "]"; }
} // namespace juce

namespace olvex::test
{
/** Runs fn on a thread of its own and advances the clock in steps until it returns, so a call
    that waits on olvex::Clock is crossed without sleeping through its time-out. Returns the
    clock time that passed. */
template <typename Fn>
juce::int64 crossOnClock (ManualClock& clock, Fn&& fn, int stepMs = 5)
{
    const auto start = clock.nowMs();
    std::atomic<bool> done { false };
    std::thread worker ([&] {
        fn();
        done = true;
    });
    while (! done.load())
    {
        clock.advance (stepMs);
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
    worker.join();
    return clock.nowMs() - start;
}
} // namespace olvex::test
