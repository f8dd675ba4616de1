#include "common/ProcessMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
 #include <malloc.h>

namespace
{
/** The arenas the allocator has made, as its own report lists them. */
int arenaCount()
{
    char* text = nullptr;
    size_t size = 0;
    auto* report = open_memstream (&text, &size);
    if (report == nullptr)
        return -1;
    malloc_info (0, report);
    std::fclose (report);
    const std::string xml (text, size);
    std::free (text);
    int n = 0;
    for (auto at = xml.find ("<heap nr="); at != std::string::npos; at = xml.find ("<heap nr=", at + 1))
        ++n;
    return n;
}
} // namespace

TEST (ProcessMemory, ManyAllocatingThreadsShareAnArenaACoreAtMost)
{
    olvex::shareAllocatorArenas();
    const auto cores = (int) std::max (1u, std::thread::hardware_concurrency());
    // Threads the test's own start made may hold arenas already: none is added past the limit.
    const auto before = arenaCount();
    // Every thread allocates while all are alive, so none can take over another's arena.
    const int threads = 3 * cores + 2;
    std::atomic<int> allocated { 0 };
    std::atomic<bool> release { false };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back ([&] {
            auto block = std::make_unique<char[]> (1000);
            block[0] = 1;
            ++allocated;
            while (! release)
                std::this_thread::yield();
        });
    while (allocated < threads)
        std::this_thread::yield();
    const auto arenas = arenaCount();
    release = true;
    for (auto& t : pool)
        t.join();
    // Under a sanitizer the C library's allocator is not the one in use: it reports one arena.
    EXPECT_GE (arenas, 1);
    EXPECT_LE (arenas, std::max (cores, before)) << threads << " threads on " << cores << " cores, " << before << " arenas before";
}
#endif
