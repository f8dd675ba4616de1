// For tests: running the main queue without waiting on real time.
#pragma once

#include <dispatch/dispatch.h>

namespace olvex::dispatch
{

/** Runs the main queue's waiting blocks on the calling (message) thread, including blocks that
    those blocks queue, until none is left. Returns how many ran. */
int drainMainQueue();

/** Number of blocks queued on the main queue and not yet run. */
int pendingMainQueueBlocks();

} // namespace olvex::dispatch
