#pragma once

#include "devices/PriorityRecursiveMutex.h"
#include "headset/HeadsetParameterInterface.h"

#include <functional>
#include <map>
#include <mutex>

/** One headset parameter as a device object keeps it. Every field is zero in a new record. */
struct ParameterDataHeadset
{
    unsigned address = 0;        // 24-bit device address; 0: no device parameter, never sent
    unsigned value = 0;          // float parameters hold the IEEE-754 bits
    bool extraFlag = false;      // set for ids 242 and 244 only; nothing reads it
    bool pendingWrite = false;   // a page's value waits for the device's thread
    bool isFloat = false;
    bool changedOnDevice = false; // the headset flagged the address as changed: read it again
};

/** Adds records by id, of either id kind. */
class IHeadsetParameterDataAddParameterInterface
{
public:
    virtual ~IHeadsetParameterDataAddParameterInterface() = default;
    virtual void addParameter (HeadsetAudioParameters id, unsigned address, bool extraFlag, bool isFloat) = 0;
    virtual void addParameter (HeadsetSystemParameters id, unsigned address, bool extraFlag, bool isFloat) = 0;
    virtual void addParameter (unsigned id, unsigned address, bool extraFlag, bool isFloat) = 0;
};

/** The local copy of every headset parameter: id -> record under one recursive mutex, the
    headset's table of 252 ids (249 audio, 3 system) and an optional reader that loads each value
    from the device.

    Every access holds the mutex for its own length and no reference to a record leaves it: read
    copies a record, update changes one in place, forEachRecord visits them in id order. A
    function given to them runs with the mutex held, so it must not do USB I/O or wait for a
    thread that needs the store. The reader runs without the mutex. */
class HeadsetParameterData : public IHeadsetParameterDataAddParameterInterface
{
public:
    /** Device address -> value, or kNoValue (32600) when nothing could be read. */
    using ValueReader = std::function<unsigned (unsigned address)>;

    /** With deferInitialRead the reader is never asked while records are added, and
        initializeParameters ends with afterInitialize (the dongle's bulk read). */
    HeadsetParameterData (ValueReader valueReader, bool deferInitialRead, std::function<void()> afterInitialize);
    ~HeadsetParameterData() override;

    HeadsetParameterData (const HeadsetParameterData&) = delete;
    HeadsetParameterData& operator= (const HeadsetParameterData&) = delete;

    /** Resets the record of the id to the address and flags, then loads its value through the
        reader unless reads are deferred (kNoValue leaves it at 0). */
    void addParameter (HeadsetAudioParameters id, unsigned address, bool extraFlag, bool isFloat) final;
    void addParameter (HeadsetSystemParameters id, unsigned address, bool extraFlag, bool isFloat) final;
    void addParameter (unsigned id, unsigned address, bool extraFlag, bool isFloat) final;

    /** Drops every record and adds the headset's table, then loads the values (each through the
        reader, or all at once through afterInitialize). A record a page set meanwhile keeps the
        page's value. */
    void initializeParameters();

    /** A copy of the record; an id without one reads as a new record and adds nothing. */
    ParameterDataHeadset read (unsigned id) const;

    /** Calls fn (ParameterDataHeadset&) on the record, added first (all zero) when missing. */
    template <typename Fn>
    decltype (auto) update (unsigned id, Fn&& fn)
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        return fn (records[id]);
    }

    /** Calls fn on the first record (in id order) that has the address; false when none has. */
    template <typename Fn>
    bool updateFirstWithAddress (unsigned address, Fn&& fn)
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        for (auto& [id, record] : records)
            if (record.address == address)
            {
                fn (record);
                return true;
            }
        return false;
    }

    /** Visits every record in id order: fn (unsigned id, ParameterDataHeadset&). */
    template <typename Fn>
    void forEachRecord (Fn&& fn)
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        for (auto& [id, record] : records)
            fn (id, record);
    }

    template <typename Fn>
    void forEachRecord (Fn&& fn) const
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        for (const auto& [id, record] : records)
            fn (id, static_cast<const ParameterDataHeadset&> (record));
    }

    size_t size() const;

    /** Store id of a system parameter for the system accessors. */
    static constexpr unsigned systemIdOffset = 1000;

private:
    void loadValue (unsigned id, unsigned address);

    mutable PriorityRecursiveMutex mutex;
    std::map<unsigned, ParameterDataHeadset> records;
    ValueReader valueReader;
    const bool deferInitialRead;
    std::function<void()> afterInitialize;
};
