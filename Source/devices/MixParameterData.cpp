/*
 * Holds the settable rows and remembers which values still have to reach the device. A store can
 * mark its row; takePendingWrites hands the marked rows out as copies, so they can be written
 * after the mutex is released, and markPendingFrom takes back those that failed.
 */
#include "devices/MixParameterData.h"

#include <mutex>

MixParameterData::MixParameterData (ValueReader reader) : valueReader (std::move (reader))
{
}

void MixParameterData::addParameter (OlvexMixParameters key, unsigned address, bool flag)
{
    std::lock_guard<PriorityRecursiveMutex> g (mutex);
    auto& row = rows[key];
    row = mixParameterData {};
    row.address = address;
    row.flag = flag;
    if (valueReader)
        row.value = valueReader (address);
}

void MixParameterData::clear()
{
    std::lock_guard<PriorityRecursiveMutex> g (mutex);
    rows.clear();
}

size_t MixParameterData::size() const
{
    std::lock_guard<PriorityRecursiveMutex> g (mutex);
    return rows.size();
}

mixParameterData MixParameterData::read (OlvexMixParameters key) const
{
    std::lock_guard<PriorityRecursiveMutex> g (mutex);
    const auto it = rows.find (key);
    return it == rows.end() ? mixParameterData {} : it->second;
}

bool MixParameterData::store (OlvexMixParameters key, unsigned value, bool markPending)
{
    std::lock_guard<PriorityRecursiveMutex> g (mutex);
    const auto it = rows.find (key);
    if (it == rows.end())
        return false;
    it->second.value = value;
    // A mark already set survives a store that asks for none, so an unsent change is not lost.
    it->second.pending = it->second.pending || markPending;
    return true;
}

std::optional<OlvexMixParameters> MixParameterData::keyOfAddress (unsigned address) const
{
    std::lock_guard<PriorityRecursiveMutex> g (mutex);
    for (const auto& [key, row] : rows)
        if (row.address == address)
            return key;
    return std::nullopt;
}

std::vector<MixParameterData::PendingWrite> MixParameterData::takePendingWrites()
{
    std::vector<PendingWrite> writes;
    std::lock_guard<PriorityRecursiveMutex> g (mutex);
    for (auto& [key, row] : rows)
    {
        if (! row.pending)
            continue;
        writes.push_back ({ key, row.address, row.value });
        // The mark goes before the write has happened: a marking store made meanwhile sets it
        // again, and a failed write needs markPendingFrom.
        row.pending = false;
    }
    return writes;
}

void MixParameterData::markPendingFrom (const std::vector<PendingWrite>& writes, size_t from)
{
    std::lock_guard<PriorityRecursiveMutex> g (mutex);
    // Only the mark returns, not the old value: if writing 5 failed and 7 was stored since, 7 goes
    // out next.
    for (size_t i = from; i < writes.size(); ++i)
        if (const auto it = rows.find (writes[i].key); it != rows.end())
            it->second.pending = true;
}
