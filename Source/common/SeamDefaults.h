#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace olvex::seams
{

/** One do-nothing default of a seam between floors (a member an interface implements as
    "nothing" until a higher floor hands down the real one). The running program is meant to
    install the real one for every seam it uses, so each default marks itself when it runs, and a
    test of the whole program lists the seams it still left to their defaults. After its first run
    a mark costs one relaxed store and never locks. */
class DefaultMark
{
public:
    explicit DefaultMark (const char* function) noexcept;

    void reach() noexcept { reached.store (true, std::memory_order_relaxed); }

    /** The functions of every default that ran since the last clear, in no particular order. */
    static std::vector<std::string> reachedSinceClear();
    static void clearAll() noexcept;

private:
    const char* function;
    std::atomic<bool> reached { false };
    DefaultMark* next = nullptr;
};

} // namespace olvex::seams

/** The first statement of a seam's do-nothing default. */
#define OLVEX_SEAM_DEFAULT()                                                         \
    do                                                                               \
    {                                                                                \
        static ::olvex::seams::DefaultMark olvexSeamDefaultMark (__PRETTY_FUNCTION__); \
        olvexSeamDefaultMark.reach();                                                \
    } while (false)
