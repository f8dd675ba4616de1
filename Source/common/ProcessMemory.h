#pragma once

namespace olvex
{
/** Lets the program's threads share the allocator's arenas, one a core at most. The program runs
    about fifty threads, most of them asleep between short polls (a meter poll per level display,
    device workers, timing threads); with the C library's default each thread's first allocation
    makes an arena of its own (up to eight a core), whose pages stay resident for the thread's
    life. Call at the start of the process, before its threads; harmless when called again. */
void shareAllocatorArenas();
} // namespace olvex
