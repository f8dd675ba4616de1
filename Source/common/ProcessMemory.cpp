/*
 * Caps glibc's malloc arenas at the core count, or one if that is unknown.
 */
#include "common/ProcessMemory.h"

#include <algorithm>
#include <thread>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace olvex
{
void shareAllocatorArenas()
{
#if defined(__GLIBC__)
    mallopt (M_ARENA_MAX, (int) std::max (1u, std::thread::hardware_concurrency()));
#endif
}
} // namespace olvex
