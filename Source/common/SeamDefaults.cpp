#include "common/SeamDefaults.h"

namespace olvex::seams
{
namespace
{
// Marks are never destroyed before the process ends (function-local statics), so the list holds
// only live ones; it only grows, by pushing at the head.
std::atomic<DefaultMark*> firstMark { nullptr };
} // namespace

DefaultMark::DefaultMark (const char* f) noexcept : function (f)
{
    next = firstMark.load (std::memory_order_relaxed);
    while (! firstMark.compare_exchange_weak (next, this, std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

std::vector<std::string> DefaultMark::reachedSinceClear()
{
    std::vector<std::string> names;
    for (auto* mark = firstMark.load (std::memory_order_acquire); mark != nullptr; mark = mark->next)
        if (mark->reached.load (std::memory_order_relaxed))
            names.emplace_back (mark->function);
    return names;
}

void DefaultMark::clearAll() noexcept
{
    for (auto* mark = firstMark.load (std::memory_order_acquire); mark != nullptr; mark = mark->next)
        mark->reached.store (false, std::memory_order_relaxed);
}

} // namespace olvex::seams
