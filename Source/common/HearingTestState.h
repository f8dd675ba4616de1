#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>

/** Process-wide state of the hearing assessment that lower floors read: the profiles skip
    writing profile files while a test runs, because the test changes the device's settings
    for its own purpose. The hearing assessment sets the flags; any thread may read them. */
namespace olvex::hearingTest
{
inline std::atomic<bool> testActive { false };     // a hearing test is running
inline std::atomic<bool> dialogActive { false };   // the hearing assessment window is open

/** Installed by a page before it starts a test; the save flow calls it once with the saved
    file's name and then empties it. Message thread only. */
inline std::function<void (const juce::String& fileName)> onProfileSaved;
} // namespace olvex::hearingTest
