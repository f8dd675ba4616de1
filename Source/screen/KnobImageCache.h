#pragma once

#include "mixer/MixerTypes.h"

#include <JuceHeader.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** The JPEG data of every state a knob ring can show, for one theme: six tables (unmuted, then
    mute modes 42..46) indexed [volume][meter], filled at [0][0] and at [v][m] for v = 1..100,
    m < v. The cache file holds every table's states but volume 0, in that order, each record a
    little-endian 32-bit length and that many bytes of JPEG data: 30300 records, then the
    checksum of all of them (64 bits, little-endian), written with the cache so that damage
    anywhere, a JPEG's bytes included, is found and the cache built again.

    A loaded cache keeps once the bytes every record of its file begins with (the start of the JPEG
    headers, as far as every state's agree: 182 bytes in a theme's file), the
    rest of its records in one block and, for each state in index order, where its rest starts
    (4 bytes a state); a built state holds a copy of its own, made when it is assigned.

    Made on the message thread; while a build fills its states from encoder threads, only the
    builder touches it. */
class KnobImageCache
{
public:
    static constexpr int levels = 101;
    static constexpr int tableCount = 6;
    static constexpr int recordsPerTable = 5050;
    static constexpr int recordCount = tableCount * recordsPerTable;
    static constexpr float jpegQuality = 0.75f;
    static constexpr size_t checksumBytes = 8;
    /** A larger file is no cache this program wrote; it is not even looked at. */
    static constexpr juce::int64 maxFileBytes = 1024 * 1024 * 1024;

    /** The file's checksum, fed the bytes in file order. */
    struct Checksum
    {
        juce::uint64 value = 0xcbf29ce484222325ull;
        juce::uint64 add (const void* data, size_t bytes) noexcept;
    };
    static constexpr std::array<MuteModes, 5> muteModes { MuteModes::MuteToAll, MuteModes::MuteToAudience, MuteModes::MuteToSelf,
                                                          MuteModes::MuteToChat, MuteModes::MuteToVodTracks };

    /** A state of the ring: table 0 unmuted, 1..5 the mute modes in ascending order. */
    struct State
    {
        int table = 0;
        int volume = 0;
        int meter = 0;
    };

    /** A view of one state's JPEG data, valid while its cache holds it. Empty for no data. A
        loaded state's bytes are a head shared by every state of its cache, then its own rest. */
    class Jpeg
    {
    public:
        Jpeg() = default;
        Jpeg (const void* data, size_t n) noexcept : Jpeg (nullptr, 0, data, n) {}
        Jpeg (const void* headData, size_t headSize, const void* restData, size_t restSize) noexcept
            : head (headSize > 0 ? headData : nullptr), headBytes (headSize), rest (restSize > 0 ? restData : nullptr), restBytes (restSize)
        {
        }
        size_t getDataSize() const noexcept { return headBytes + restBytes; }
        bool isEmpty() const noexcept { return getDataSize() == 0; }

        /** Calls fn (data, size) for each part of the bytes, in order. */
        template <typename Fn>
        void forEachPart (Fn&& fn) const
        {
            if (headBytes > 0)
                fn (head, headBytes);
            if (restBytes > 0)
                fn (rest, restBytes);
        }

        /** Appends the bytes to `out`; false when it could not take them. */
        bool writeTo (juce::OutputStream& out) const;
        juce::MemoryBlock toMemoryBlock() const;

    private:
        const void* head = nullptr;
        size_t headBytes = 0;
        const void* rest = nullptr;
        size_t restBytes = 0;
    };

    /** Holds nothing until loaded or assigned. */
    KnobImageCache() = default;

    /** The data of a state; levels are brought into 0..100 with the meter below the volume (0 at
        volume 0). Empty for a mute mode without a table and for a state not filled (a loaded
        cache's volume 0, which the file does not hold). */
    Jpeg find (bool muted, MuteModes mode, int volume, int meter) const;

    /** Gives a state a copy of exactly these bytes. Encoder threads may assign distinct states at
        once. */
    void assign (const State& s, const void* data, size_t n);

    /** The table of a mode, -1 for a mode without one. */
    static int tableOf (MuteModes mode);

    /** The states stored in the file, in file order. */
    static void forEachStoredState (const std::function<void (const State&)>& fn);

    /** Reads every stored state from the file in place of what the cache held. False (the cache
        then holds nothing) unless the file is a regular file of exactly the records, each a JPEG,
        and their checksum. */
    bool load (const juce::File& file);

    /** Writes the file under a temporary name and renames it over the target; false on failure
        or when `cancelled` turned true, leaving the target as it was. */
    bool save (const juce::File& file, const std::function<bool()>& cancelled = {}) const;

    /** Bytes of JPEG data the states have. */
    size_t dataSize() const;

    /** Bytes the cache holds for them: its blocks, copies and bookkeeping. */
    size_t heldSize() const;

    /** Encodes an image at the cache's quality. */
    static void encode (const juce::Image& image, juce::MemoryOutputStream& out);

private:
    static constexpr int statesPerTable = recordsPerTable + 1; // volume 0 first
    static constexpr size_t stateCount = (size_t) tableCount * statesPerTable;

    /** The place of a filled state: each table's volume 0, then its rows of meters below each volume. */
    static size_t indexOf (const State& s) noexcept
    {
        const auto inTable = s.volume == 0 ? 0 : s.volume * (s.volume - 1) / 2 + s.meter + 1;
        return (size_t) (s.table * statesPerTable + inTable);
    }

    /** A state's data by its place: its own copy when assigned, else the loaded block's. */
    Jpeg at (size_t index) const noexcept;

    // A loaded file: the head its records share, the rest of each record's JPEG data, and where
    // each state's rest starts (one more entry for the end). 32 bits suffice: a file is at most
    // maxFileBytes.
    std::vector<juce::uint8> head;
    juce::HeapBlock<juce::uint8> records;
    size_t recordsBytes = 0;
    std::vector<juce::uint32> offsets;
    // Assigned states: a copy each and its size, for every state once the first is assigned.
    std::vector<std::unique_ptr<juce::uint8[]>> copies;
    std::vector<juce::uint32> sizes;
    std::once_flag copiesMade;

    JUCE_DECLARE_NON_COPYABLE (KnobImageCache)
};
