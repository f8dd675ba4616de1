#pragma once

#include <atomic>

/** Process-wide state of the hearing assessment that lower floors read: the profiles skip
    writing profile files while a test runs, because the test changes the device's settings
    for its own purpose. The hearing assessment sets the flags; any thread may read them. */
namespace olvex::hearingTest
{
inline std::atomic<bool> testActive { false };     // a hearing test is running
inline std::atomic<bool> dialogActive { false };   // the hearing assessment window is open
} // namespace olvex::hearingTest
