/*
 * Keeps the JPEG data of a knob ring's states, either read at once from a checksummed file or
 * assigned state by state, and hands it out as views that own nothing. The file's records and the
 * memory layout follow the same state order, the one indexOf defines. Loading checks the whole
 * file through a mapping before it copies anything, then splits the records into a common head and
 * their own rests. Lookups, saving and the size count read through at(), which pairs head and rest
 * again and prefers an assigned copy. A view points into the cache's memory, so loading again, or
 * assigning its state anew, ends it.
 */
#include "screen/KnobImageCache.h"

#include "common/XmlFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The bytes of a regular file, mapped read-only; empty for anything else (a FIFO, a device, a
    folder), which is never waited on. */
class MappedCacheFile
{
public:
    explicit MappedCacheFile (const juce::File& file)
    {
        // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a
        // terminal from becoming the process's controlling one.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return;
        // The type and size are asked of the open descriptor, not of the path, so they belong to
        // the very file that gets mapped.
        struct stat info {};
        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size > 0
            && info.st_size <= KnobImageCache::maxFileBytes)
        {
            // The mapping outlives the descriptor, which is closed on every path below.
            auto* mapped = ::mmap (nullptr, (size_t) info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED)
            {
                bytes = static_cast<const juce::uint8*> (mapped);
                size = (size_t) info.st_size;
            }
        }
        ::close (fd);
    }

    ~MappedCacheFile()
    {
        if (bytes != nullptr)
            ::munmap (const_cast<juce::uint8*> (bytes), size);
    }

    const juce::uint8* bytes = nullptr;
    size_t size = 0;

    JUCE_DECLARE_NON_COPYABLE (MappedCacheFile)
};

bool isJpeg (const juce::uint8* b, size_t n)
{
    // Looks only at the start and end markers and decodes nothing; four bytes are the least that
    // hold both without overlap.
    return n >= 4 && b[0] == 0xff && b[1] == 0xd8 && b[n - 2] == 0xff && b[n - 1] == 0xd9;
}
} // namespace

int KnobImageCache::tableOf (MuteModes mode)
{
    // Table 0 is the unmuted one, so a mode's table is its position plus one: MuteToAudience,
    // second in the array, gets 2.
    for (size_t i = 0; i < muteModes.size(); ++i)
        if (muteModes[i] == mode)
            return (int) i + 1;
    return -1;
}

KnobImageCache::Jpeg KnobImageCache::find (bool muted, MuteModes mode, int volume, int meter) const
{
    const auto table = muted ? tableOf (mode) : 0;
    if (table < 0)
        return {};
    const auto v = juce::jlimit (0, levels - 1, volume);
    // Volume 0 needs its own case because its meter range 0..v - 1 would be empty. Volume 120 with
    // meter 120 becomes state [100][99].
    const auto m = v == 0 ? 0 : juce::jlimit (0, v - 1, meter);
    return at (indexOf ({ table, v, m }));
}

bool KnobImageCache::Jpeg::writeTo (juce::OutputStream& out) const
{
    bool ok = true;
    // After a refused part, ok stays false and later parts are not written. An empty view writes
    // nothing and returns true.
    forEachPart ([&] (const void* data, size_t n) { ok = ok && out.write (data, n); });
    return ok;
}

juce::MemoryBlock KnobImageCache::Jpeg::toMemoryBlock() const
{
    juce::MemoryOutputStream out (getDataSize());
    writeTo (out);
    return out.getMemoryBlock();
}

KnobImageCache::Jpeg KnobImageCache::at (size_t index) const noexcept
{
    // An assigned copy hides the loaded data of the same state.
    if (! copies.empty() && copies[index] != nullptr)
        return { copies[index].get(), sizes[index] };
    // A stored state keeps at least a byte of its own: no rest, no data.
    if (! offsets.empty() && offsets[index + 1] > offsets[index])
        return { head.data(), head.size(), records + offsets[index], offsets[index + 1] - offsets[index] };
    return {};
}

void KnobImageCache::assign (const State& s, const void* data, size_t n)
{
    const auto index = indexOf (s);
    jassert (index < stateCount && n <= std::numeric_limits<juce::uint32>::max());
    // Made once for every state, so that threads assigning distinct states never resize them.
    std::call_once (copiesMade, [this] {
        copies.resize (stateCount);
        sizes.resize (stateCount);
    });
    // Threads may do this at once for distinct states, since each touches only its own elements of
    // vectors that no longer change size.
    copies[index].reset (n > 0 ? new juce::uint8[n] : nullptr);
    if (n > 0)
        std::memcpy (copies[index].get(), data, n);
    sizes[index] = (juce::uint32) n;
}

void KnobImageCache::forEachStoredState (const std::function<void (const State&)>& fn)
{
    // This order must match indexOf, because load numbers the records by counting. In table 0,
    // states [1][0], [2][0] and [2][1] have the places 1, 2 and 3.
    for (int t = 0; t < tableCount; ++t)
        for (int v = 1; v < levels; ++v)
            for (int m = 0; m < v; ++m)
                fn ({ t, v, m });
}

juce::uint64 KnobImageCache::Checksum::add (const void* data, size_t bytes) noexcept
{
    // 64-bit FNV-1a: finds damage, guards against no one.
    const auto* b = static_cast<const juce::uint8*> (data);
    // Works byte by byte and carries its value between calls, so save may feed the data in pieces
    // and load in one run with the same result.
    for (size_t i = 0; i < bytes; ++i)
        value = (value ^ b[i]) * 0x100000001b3ull;
    return value;
}

bool KnobImageCache::load (const juce::File& file)
{
    // None of what the cache held stays.
    for (auto& copy : copies)
        copy.reset();
    // The copies and sizes keep their length: copiesMade lets assign size them only once, so after
    // clearing them here a later assign would index empty vectors.
    std::fill (sizes.begin(), sizes.end(), 0u);
    offsets = {};
    head = {};
    records.free();
    recordsBytes = 0;

    // Lives only until load returns, so whatever the cache keeps is copied out of it.
    const MappedCacheFile mapped (file);
    if (mapped.bytes == nullptr || mapped.size < checksumBytes)
        return false;

    // The checksum of everything before it comes last: any byte changed, and the file is built again.
    const auto recordBytes = mapped.size - checksumBytes;
    Checksum sum;
    if (sum.add (mapped.bytes, recordBytes) != juce::ByteOrder::littleEndianInt64 (mapped.bytes + recordBytes))
        return false;

    // Walks the records in state order (each table's volume 0, not in the file, gets none): false
    // at the first that is not a JPEG wholly inside them, or when bytes remain after the last.
    const auto forEachRecord = [&] (auto&& fn) {
        size_t at = 0;
        for (size_t i = 0; i < stateCount; ++i)
        {
            if (i % statesPerTable == 0)
            {
                fn (i, nullptr, 0);
                continue;
            }
            // The position never passes recordBytes, so this subtraction cannot wrap; the length
            // check below subtracts for the same reason instead of adding.
            if (recordBytes - at < 4)
                return false;
            // A length is checked against what remains before anything is read.
            const auto length = (size_t) (juce::uint32) juce::ByteOrder::littleEndianInt (mapped.bytes + at);
            at += 4;
            if (length == 0 || length > recordBytes - at || ! isJpeg (mapped.bytes + at, length))
                return false;
            fn (i, mapped.bytes + at, length);
            at += length;
        }
        return at == recordBytes;
    };

    // The bytes every record begins with are held once; each record keeps at least one of its own.
    const juce::uint8* first = nullptr;
    size_t shared = 0, dataBytes = 0, stored = 0;
    const bool wellFormed = forEachRecord ([&] (size_t, const juce::uint8* data, size_t length) {
        if (data == nullptr)
            return;
        if (first == nullptr)
        {
            first = data;
            // One byte less than the record, so that its rest is never empty; at() tells a stored
            // state from an unfilled one by that.
            shared = length - 1;
        }
        shared = std::min (shared, length - 1);
        size_t same = 0;
        // The common start can only shrink, so comparing each record with the first one is enough
        // to find what all of them share.
        while (same < shared && data[same] == first[same])
            ++same;
        shared = same;
        dataBytes += length;
        ++stored;
    });
    if (! wellFormed)
        return false;

    // Every record gives up the shared bytes once. Two records of 700 and 650 bytes sharing 182
    // would leave 518 + 468 = 986.
    recordsBytes = dataBytes - shared * stored;
    records.malloc (juce::jmax ((size_t) 1, recordsBytes));
    head.assign (first, first + shared);
    std::vector<juce::uint32> starts (stateCount + 1);
    size_t filled = 0;
    // The second walk repeats one that has already succeeded over the same mapping, so its result
    // is not looked at.
    forEachRecord ([&] (size_t i, const juce::uint8* data, size_t length) {
        // A volume 0 state gets the same start as the state after it, which at() reads as no data.
        // With rests of 518 and 468 bytes first, the starts begin 0, 0, 518, 986.
        starts[i] = (juce::uint32) filled;
        if (data == nullptr)
            return;
        std::memcpy (records + filled, data + shared, length - shared);
        filled += length - shared;
    });
    starts[stateCount] = (juce::uint32) filled;
    offsets = std::move (starts);
    return true;
}

bool KnobImageCache::save (const juce::File& file, const std::function<bool()>& cancelled) const
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    olvex::xml::AtomicWriter out (file);
    bool ok = true;
    int written = 0;
    Checksum sum;
    forEachStoredState ([&] (const State& s) {
        // Asks about cancelling at every 256th record, 118 times in a full save. Once ok is false
        // the remaining states are passed over, as the walk itself cannot be stopped.
        if (! ok || ((++written & 255) == 0 && cancelled != nullptr && cancelled()))
        {
            ok = false;
            return;
        }
        const auto data = at (indexOf (s));
        // A state without data is written with length 0, which load refuses, so every stored state
        // must be filled before saving.
        const auto size = (juce::uint32) data.getDataSize();
        const juce::uint8 length[4] { (juce::uint8) size, (juce::uint8) (size >> 8), (juce::uint8) (size >> 16), (juce::uint8) (size >> 24) };
        sum.add (length, sizeof (length));
        data.forEachPart ([&] (const void* bytes, size_t n) { sum.add (bytes, n); });
        ok = out.append (length, sizeof (length));
        data.forEachPart ([&] (const void* bytes, size_t n) { ok = ok && out.append (bytes, n); });
    });
    const auto total = juce::ByteOrder::swapIfBigEndian ((juce::uint64) sum.value);
    // The commit comes last and only after every append succeeded, so a failed or cancelled save
    // never reaches it.
    return ok && out.append (&total, sizeof (total)) && out.commit();
}

size_t KnobImageCache::dataSize() const
{
    size_t n = 0;
    // Counts the shared head again for each loaded state, so the sum can exceed heldSize(), which
    // counts the head once.
    for (size_t i = 0; i < stateCount; ++i)
        n += at (i).getDataSize();
    return n;
}

size_t KnobImageCache::heldSize() const
{
    size_t n = head.size() + recordsBytes + offsets.size() * sizeof (juce::uint32) + sizes.size() * sizeof (juce::uint32)
             + copies.size() * sizeof (copies[0]);
    // Loaded rests are already in recordsBytes; this adds only the assigned copies.
    for (size_t i = 0; i < copies.size(); ++i)
        n += copies[i] != nullptr ? sizes[i] : 0;
    return n;
}

void KnobImageCache::encode (const juce::Image& image, juce::MemoryOutputStream& out)
{
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (jpegQuality);
    // Drops what the stream held, so one stream can serve for image after image.
    out.reset();
    jpeg.writeImageToStream (image, out);
}
