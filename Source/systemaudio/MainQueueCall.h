#pragma once

// A synchronous hop to the main queue that the calling thread can give up. A worker that waits for
// the message thread while the message thread stops that worker would otherwise wait forever: here
// the stop request (juce::Thread::signalThreadShouldExit) ends the wait, and a block that has not
// started by then never runs.

#include <functional>

namespace olvex::systemaudio
{

/** Runs block on the main queue and waits for it. On the message thread it runs at once. Returns
    false, without running it, when the calling juce::Thread is asked to exit before the block has
    started; a block that has started is always waited for (it is running on the message thread, so
    it ends). Everything the block writes must be owned by the block or outlive an abandoned call. */
bool runOnMainQueueAndWait (std::function<void()> block);

} // namespace olvex::systemaudio
