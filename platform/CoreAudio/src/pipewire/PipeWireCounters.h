// What PipeWire's data thread did in this process, for casim::pipeWireStats.
#pragma once

#include <atomic>
#include <cstdint>

namespace casim::detail::pw
{

struct Counters
{
    std::atomic<uint64_t> cycles { 0 }, busyNanoseconds { 0 };
};
inline Counters counters;

} // namespace casim::detail::pw
