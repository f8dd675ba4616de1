#pragma once

#include <JuceHeader.h>
#include <functional>

namespace olvex::test
{

/** Runs the JUCE message loop on the calling (message) thread until cond() holds or timeoutMs of
    real time pass. Returns whether cond() held. For code that posts work to the message thread. */
bool runMessageLoopUntil (std::function<bool()> cond, int timeoutMs = 5000);

/** Runs the message loop for ms of real time, dispatching whatever arrives. */
void pumpMessageLoop (int ms);

} // namespace olvex::test
