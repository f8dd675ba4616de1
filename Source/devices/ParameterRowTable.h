#pragma once

#include "devices/CommonParameterRows.h"
#include "devices/MicUsbProtocol.h"
#include "devices/PriorityRecursiveMutex.h"

#include <functional>
#include <map>
#include <mutex>
#include <vector>

/** One row of a Mic or Studio parameter table. Every field is zero in a new row. */
struct ParameterData
{
    unsigned address = 0;   // 0: created by a lookup only; never written to the device
    unsigned value = 0;     // float rows hold the IEEE-754 bits
    bool isFloat = false;
    bool pollBack = false;  // read back after every write pass
    bool pending = false;   // a new value waits to be written
    unsigned lastSent = 0;  // value of the last confirmed write
    bool sentOnce = false;  // lastSent holds a confirmed value
};

/** The Studio's row has the same form. */
struct ParameterDataStudio : ParameterData
{
};

/** The form shared by the Mic's and the Studio's parameter tables: index -> row under one
    recursive mutex, and an optional reader that loads a row's value as the row is added.

    operator[] returns a reference that outlives its own lock (rows are never erased except by
    initializeParameters), so a caller that reads or changes several fields holds getLock()
    around the whole access. */
template <typename Row>
class ParameterRowTable
{
public:
    /** Device address -> value word, or olvex::mic::noValue when the device has none. */
    using Reader = std::function<unsigned (unsigned address)>;

    explicit ParameterRowTable (Reader reader) : valueReader (std::move (reader)) {}
    virtual ~ParameterRowTable() = default;

    ParameterRowTable (const ParameterRowTable&) = delete;
    ParameterRowTable& operator= (const ParameterRowTable&) = delete;

    /** Drops every row, then adds the device's rows in its own order. */
    virtual void initializeParameters() = 0;

    void addParameter (unsigned index, unsigned address, bool pollBack, bool isFloat)
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        auto& row = rows[index];
        row = Row {};
        row.address = address;
        row.pollBack = pollBack;
        row.isFloat = isFloat;
        // The reader runs under the mutex: it must not wait for a thread that needs this table.
        if (valueReader)
            if (const auto v = valueReader (address); v != olvex::mic::noValue)
                row.value = v;
    }

    /** A copy of the row; an index without a row reads as a new one (every field zero) and
        adds nothing. */
    Row read (unsigned index) const
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        const auto it = rows.find (index);
        return it == rows.end() ? Row {} : it->second;
    }

    /** Calls fn (Row&) on the row, which is added first (every field zero) when the index has
        none. Returns what fn returns. */
    template <typename Fn>
    decltype (auto) update (unsigned index, Fn&& fn)
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        return fn (rows[index]);
    }

    /** Calls fn (Row&) on the row when the index has one; false when it has none. */
    template <typename Fn>
    bool updateIfPresent (unsigned index, Fn&& fn)
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        const auto it = rows.find (index);
        if (it == rows.end())
            return false;
        fn (it->second);
        return true;
    }

    Row& operator[] (unsigned index)
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        return rows[index];
    }

    size_t size() const
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        return rows.size();
    }

    /** True when a row of this index exists (without creating one). */
    bool contains (unsigned index) const
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        return rows.count (index) != 0;
    }

    /** The row's address, or 0 when the index has no row; creates nothing. */
    unsigned addressOf (unsigned index) const
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        const auto it = rows.find (index);
        return it == rows.end() ? 0u : it->second.address;
    }

    /** A copy of every row, in index order. */
    std::vector<std::pair<unsigned, Row>> snapshot() const
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        return { rows.begin(), rows.end() };
    }

    PriorityRecursiveMutex& getLock() const { return mutex; }

    /** Visits every row in index order with the mutex held. */
    template <typename Fn>
    void forEachRow (Fn&& fn)
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        for (auto& [index, row] : rows)
            fn (index, row);
    }

protected:
    void clearRows()
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        rows.clear();
    }

    /** Every row from index 15 on, which the Mic and the Studio share: the processing blocks,
        the four EQ banks and the lighting rows. The Studio reads both headphone sides of a band
        together; the Mic's order does not matter (it has no reader). */
    void addSharedRows (bool headphoneSidesTogether)
    {
        using namespace olvex::devices;
        for (const auto& r : processingRowsBeforeEq)
            addParameter (r.index, r.address, r.pollBack, r.isFloat);

        for (unsigned b = 0; b < voiceEqBands; ++b)
            addEqBand (voiceEqSet0FirstIndex + 5 * b, voiceEqSet0Base, b);
        for (unsigned b = 0; b < voiceEqBands; ++b)
            addEqBand (voiceEqSet1FirstIndex + 5 * b, voiceEqSet1Base, b);

        addParameter (headphoneEqSelectorRow.index, headphoneEqSelectorRow.address, false, false);

        for (unsigned b = 0; b < headphoneEqBands; ++b)
        {
            addEqBand (headphoneSide0FirstIndex + 5 * b, headphoneSide0Base, b);
            if (headphoneSidesTogether)
                addEqBand (headphoneSide1FirstIndex + 5 * b, headphoneSide1Base, b);
        }
        if (! headphoneSidesTogether)
            for (unsigned b = 0; b < headphoneEqBands; ++b)
                addEqBand (headphoneSide1FirstIndex + 5 * b, headphoneSide1Base, b);

        for (const auto& r : processingRowsAfterEq)
            addParameter (r.index, r.address, r.pollBack, r.isFloat);
    }

    /** The five rows of one EQ band, fields k = 0..4 at item nibbles 6, 2, 3, 4, 5 (enable, type,
        gain, frequency, Q); the last three are floats. */
    void addEqBand (unsigned firstIndex, unsigned bankBase, unsigned band)
    {
        static constexpr unsigned items[] = { 6, 2, 3, 4, 5 };
        for (unsigned k = 0; k < 5; ++k)
            addParameter (firstIndex + k, bankBase + items[k] * 0x100u + band * 0x1000u, false, k >= 2);
    }

private:
    mutable PriorityRecursiveMutex mutex;
    std::map<unsigned, Row> rows;
    Reader valueReader;
};
