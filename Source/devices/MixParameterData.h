#pragma once

#include "devices/MixParameterInterface.h"
#include "devices/PriorityRecursiveMutex.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

/** One row of the Mix table. */
struct mixParameterData
{
    unsigned address = 0;  // device address; its low 24 bits travel in the command word
    unsigned value = 0;    // last value read from or written to the device
    bool flag = false;     // kept as given to addParameter; not read by the device
    bool pending = false;  // the value must still be written to the device
};

/** The Mix and Mix Screen's few settable values, keyed by OlvexMixParameters, under one
    recursive mutex of their own (not the device's I/O mutex, so pages read and write rows while
    the poll thread talks to the device).

    Every access holds the mutex for its whole length and no reference to a row leaves it. Rows
    exist only once addParameter made them: an access to a key or address without a row reads
    0 and writes nothing (a row made by a lookup would carry address 0, which is the screen
    brightness, and its value would be written there). */
class MixParameterData
{
public:
    /** Device address -> the device's current value (0 when it could not be read). */
    using ValueReader = std::function<unsigned (unsigned address)>;

    /** A row the poll loop is about to write. */
    struct PendingWrite
    {
        OlvexMixParameters key;
        unsigned address;
        unsigned value;
    };

    explicit MixParameterData (ValueReader reader = {});

    MixParameterData (const MixParameterData&) = delete;
    MixParameterData& operator= (const MixParameterData&) = delete;

    /** Resets the key's row, stores the address, clears pending and, with a reader, loads the
        value from the device. The reader runs under the table mutex, so it must not wait for a
        thread that needs this table. */
    void addParameter (OlvexMixParameters key, unsigned address, bool flag);

    /** Drops every row. */
    void clear();

    size_t size() const;

    /** A copy of the key's row; a key without a row reads as a new one (every field zero). */
    mixParameterData read (OlvexMixParameters key) const;

    /** Stores the value in the key's row; marks it pending when asked. False when no row. */
    bool store (OlvexMixParameters key, unsigned value, bool markPending);

    /** The key of the first row (in ascending key order) carrying the address. */
    std::optional<OlvexMixParameters> keyOfAddress (unsigned address) const;

    /** Every pending row in ascending key order, with the pending marks cleared. */
    std::vector<PendingWrite> takePendingWrites();

    /** Marks the rows of writes[from ...] pending again (after a failed write). */
    void markPendingFrom (const std::vector<PendingWrite>& writes, size_t from);

private:
    mutable PriorityRecursiveMutex mutex;
    std::map<OlvexMixParameters, mixParameterData> rows;
    ValueReader valueReader;
};
