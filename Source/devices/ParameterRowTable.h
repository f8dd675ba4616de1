#pragma once

#include "devices/CommonParameterRows.h"
#include "devices/MicUsbProtocol.h"
#include "devices/PriorityRecursiveMutex.h"
#include "parameters/ParameterAddress.h"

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

    Every access holds the mutex for its whole length and no reference to a row leaves it: read
    copies a row, update and updateIfPresent change one in place, forEachRow visits them all. A
    function given to them runs with the mutex held, so it must not wait for another thread that
    needs the table. */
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

    /** Visits every row in index order with the mutex held: fn (unsigned index, Row&). */
    template <typename Fn>
    void forEachRow (Fn&& fn)
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        for (auto& [index, row] : rows)
            fn (index, row);
    }

    /** The same, for reading: fn (unsigned index, const Row&). */
    template <typename Fn>
    void forEachRow (Fn&& fn) const
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        for (const auto& [index, row] : rows)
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
        constexpr auto voice = micAndStudioBlocks.voiceEq, headphone = micAndStudioBlocks.headphoneEq;

        for (const auto& r : processingRowsBeforeEq)
            addParameter (r.index, r.address, r.pollBack, r.isFloat);

        for (unsigned b = 0; b < voiceEqBands; ++b)
            addEqBand (voiceEqSet0FirstIndex + 5 * b, voice, 0, b);
        for (unsigned b = 0; b < voiceEqBands; ++b)
            addEqBand (voiceEqSet1FirstIndex + 5 * b, voice, 1, b);

        addParameter (headphoneEqSelectorRow.index, headphoneEqSelectorRow.address, false, false);

        for (unsigned b = 0; b < headphoneEqBands; ++b)
        {
            addEqBand (headphoneSide0FirstIndex + 5 * b, headphone, 0, b);
            if (headphoneSidesTogether)
                addEqBand (headphoneSide1FirstIndex + 5 * b, headphone, 1, b);
        }
        if (! headphoneSidesTogether)
            for (unsigned b = 0; b < headphoneEqBands; ++b)
                addEqBand (headphoneSide1FirstIndex + 5 * b, headphone, 1, b);

        for (const auto& r : processingRowsAfterEq)
            addParameter (r.index, r.address, r.pollBack, r.isFloat);
    }

    /** The five rows of one EQ band of a set or side, by the EQ address rule: enable first,
        then type, gain, frequency and Q. */
    void addEqBand (unsigned firstIndex, std::uint32_t block, int setOrSide, unsigned band)
    {
        static constexpr int fieldsInRowOrder[] = { EqAddressRule::enable, EqAddressRule::type, EqAddressRule::gain,
                                                    EqAddressRule::frequency, EqAddressRule::q };
        for (unsigned k = 0; k < 5; ++k)
        {
            const auto field = fieldsInRowOrder[k];
            addParameter (firstIndex + k, EqAddressRule::address (block, field, (int) band, setOrSide), false,
                          EqAddressRule::isFloatField (field));
        }
    }

private:
    mutable PriorityRecursiveMutex mutex;
    std::map<unsigned, Row> rows;
    Reader valueReader;
};
