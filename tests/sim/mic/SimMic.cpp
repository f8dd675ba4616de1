/*
 * Simulates a microphone that speaks 512-byte bulk messages: respond() takes each outgoing
 * message, dispatches on the top byte of its first word and returns the replies to deliver,
 * possibly none. Words with top byte 0x80 go to the firmware receiver, which compares every chunk
 * with the expected image as it arrives. Tests set up values and faults through the setters and
 * read counters back through the getters, all under one lock. respond() holds that lock while
 * firmwareCommand() and statusReply() run, so those two must not take it again or call the locking
 * accessors.
 */
#include "sim/mic/SimMic.h"

#include "BinaryData.h"
#include "usb/DevicePath.h"

#include <bit>
#include <cstring>

namespace olvex::sim
{
namespace
{
constexpr uint32_t opcode (uint32_t word) { return word & 0xFF000000u; }
constexpr uint32_t address (uint32_t word) { return word & 0x00FFFFFFu; }
constexpr size_t chunkPayload = 504;

/** The key's value, or zero when the map has none. */
template <typename Map>
typename Map::mapped_type valueOrZero (const Map& map, typename Map::key_type key)
{
    // Uses find() because operator[] would insert an entry and cannot be called on a const map.
    const auto it = map.find (key);
    return it == map.end() ? typename Map::mapped_type {} : it->second;
}

void setMembership (std::set<uint32_t>& set, uint32_t a, bool member)
{
    if (member)
        set.insert (a);
    else
        set.erase (a);
}
} // namespace

// The base class is initialised before the options member, so the product id and serial are read
// from o before it is moved from. A custom firmware image is held by pointer only, so its buffer
// must outlive this object.
SimMic::SimMic (Options o)
    : SimUsbDevice ({ usb::makerVendorId, o.productId, 0x0200, o.serial, false, 4 }),
      options (std::move (o))
{
}

std::string SimMic::devicePath() const
{
    const auto id = options.productId == micProductId ? UsbDeviceId::Mic : UsbDeviceId::MicCompliance;
    return usb::makeDevicePath (id, options.serial, usb::makerVendorId, options.productId, 0x0200);
}

const uint8_t* SimMic::firmwareImage() { return reinterpret_cast<const uint8_t*> (BinaryData::MicFirmware_bin); }
size_t SimMic::firmwareImageSize() { return (size_t) BinaryData::MicFirmware_binSize; }

// Must choose by the same null test as expectedImageSize(), or one image would be compared using
// the other's length.
const uint8_t* SimMic::expectedImage() const { return options.firmware == nullptr ? firmwareImage() : options.firmware; }
size_t SimMic::expectedImageSize() const { return options.firmware == nullptr ? firmwareImageSize() : options.firmwareBytes; }

// ---- memory ----
void SimMic::setDeviceValue (uint32_t a, uint32_t v) { std::lock_guard<std::mutex> g (stateLock); memory[a] = v; }
// Takes no lock itself because setDeviceValue() does, and the mutex is not recursive;
// deviceFloat() relies on deviceValue() in the same way.
void SimMic::setDeviceFloat (uint32_t a, float v) { setDeviceValue (a, std::bit_cast<uint32_t> (v)); }
float SimMic::deviceFloat (uint32_t a) const { return std::bit_cast<float> (deviceValue (a)); }

uint32_t SimMic::deviceValue (uint32_t a) const { std::lock_guard<std::mutex> g (stateLock); return valueOrZero (memory, a); }
int SimMic::setCount (uint32_t a) const { std::lock_guard<std::mutex> g (stateLock); return valueOrZero (sets, a); }
int SimMic::getCount (uint32_t a) const { std::lock_guard<std::mutex> g (stateLock); return valueOrZero (gets, a); }

std::vector<uint32_t> SimMic::setOrder() const { std::lock_guard<std::mutex> g (stateLock); return setSequence; }

void SimMic::clearCounts()
{
    // Resets the counters of gets, sets and status requests only; memory, the snapshot count and
    // pending faults stay.
    std::lock_guard<std::mutex> g (stateLock);
    sets.clear();
    gets.clear();
    setSequence.clear();
    statusCounts.clear();
}

// ---- status ----
void SimMic::setMeters (const std::array<float, 10>& v) { std::lock_guard<std::mutex> g (stateLock); meters = v; }
void SimMic::setInputSpectrum (const std::array<float, 14>& v) { std::lock_guard<std::mutex> g (stateLock); inputSpectrum = v; }
void SimMic::setNoiseSpectrum (const std::array<float, 14>& v) { std::lock_guard<std::mutex> g (stateLock); noiseSpectrum = v; }
void SimMic::setStatusReplyBytes (int bytes) { std::lock_guard<std::mutex> g (stateLock); statusBytes = bytes; }
int SimMic::noiseSnapshots() const { std::lock_guard<std::mutex> g (stateLock); return snapshots; }

int SimMic::statusRequests (unsigned sub) const { std::lock_guard<std::mutex> g (stateLock); return valueOrZero (statusCounts, sub); }

// ---- misbehaviour ----
void SimMic::staleRepliesFor (uint32_t a, int n) { std::lock_guard<std::mutex> g (stateLock); stale[a] = n; }

void SimMic::delayReplyFor (uint32_t a, int ms) { std::lock_guard<std::mutex> g (stateLock); delays[a] = ms; }

void SimMic::valueDoesNotStick (uint32_t a, bool s) { std::lock_guard<std::mutex> g (stateLock); setMembership (stuck, a, s); }

void SimMic::emptyReads (int n)
{
    std::lock_guard<std::mutex> g (stateLock);
    // Zero means every read from now on is empty, a positive n covers that many reads, and a
    // negative n switches the fault off.
    emptyReadsForever = n == 0;
    emptyReadsLeft = n;
}

void SimMic::failAllWrites (bool f) { std::lock_guard<std::mutex> g (stateLock); writesFail = f; }
bool SimMic::writesFailing() const { std::lock_guard<std::mutex> g (stateLock); return writesFail; }

void SimMic::failSetsFor (uint32_t a, bool f) { std::lock_guard<std::mutex> g (stateLock); setMembership (failingSets, a, f); }

void SimMic::rejectChunk (int i) { std::lock_guard<std::mutex> g (stateLock); rejectIndex = i; }
void SimMic::unplugAtChunk (int i) { std::lock_guard<std::mutex> g (stateLock); unplugIndex = i; }
void SimMic::rejectEndMarker (bool r) { std::lock_guard<std::mutex> g (stateLock); rejectEnd = r; }
void SimMic::emptyAckOfChunk (int i) { std::lock_guard<std::mutex> g (stateLock); emptyAckIndex = i; }

void SimMic::garbleAckOfChunk (int i, int n)
{
    std::lock_guard<std::mutex> g (stateLock);
    garbleIndex = i;
    garbleWords = n;
}

// ---- firmware observation ----
int SimMic::chunksReceived() const { std::lock_guard<std::mutex> g (stateLock); return chunks; }
int SimMic::chunkErrors() const { std::lock_guard<std::mutex> g (stateLock); return badChunks; }
bool SimMic::endMarkerReceived() const { std::lock_guard<std::mutex> g (stateLock); return endMarker; }
bool SimMic::finalWordReceived() const { std::lock_guard<std::mutex> g (stateLock); return finalWord; }
std::vector<uint8_t> SimMic::receivedImage() const { std::lock_guard<std::mutex> g (stateLock); return received; }

bool SimMic::imageReceivedIntact() const
{
    std::lock_guard<std::mutex> g (stateLock);
    // The size is compared before memcmp so that it never reads past the expected image. A single
    // bad chunk rules the image out, even if the right data was sent afterwards.
    return badChunks == 0 && endMarker && finalWord && received.size() == expectedImageSize()
        && std::memcmp (received.data(), expectedImage(), received.size()) == 0;
}

// ---- protocol ----
void SimMic::putFloat (Bytes& reply, size_t offset, float value)
{
    const auto bits = std::bit_cast<uint32_t> (value);
    for (size_t i = 0; i < 4; ++i)
        reply[offset + i] = (uint8_t) (bits >> (8 * i));
}

Bytes SimMic::statusReply (unsigned sub) const
{
    Bytes reply = words ({ 0xA5000000u | sub }, 512);
    // Entry i is the byte offset of meters[i], so meters[1] lands at bytes 68 to 71; the order is
    // not ascending.
    static constexpr size_t meterOffsets[] = { 4, 68, 36, 40, 44, 48, 28, 16, 24, 32 };
    if (sub == 0)
        for (size_t i = 0; i < meters.size(); ++i)
            putFloat (reply, meterOffsets[i], meters[i]);
    else if (sub == 6 || sub == 4)
        for (size_t i = 0; i < 14; ++i)
            putFloat (reply, 4 + 4 * i, sub == 6 ? inputSpectrum[i] : noiseSpectrum[i]);
    // Applied last, so the values are written into the full 512 bytes before a configured length
    // cuts the reply short.
    if (statusBytes > 0)
        reply.resize ((size_t) statusBytes);
    return reply;
}

std::vector<SimReply> SimMic::firmwareCommand (uint32_t word, const Bytes& out)
{
    if (word == 0x80FFFFFFu)
    {
        finalWord = true;
        return {};
    }
    if (word == 0x80FFFFFEu)
    {
        endMarker = true;
        return { SimReply::bytes (words ({ rejectEnd ? 0x80FFFFF1u : 0x80FFFFF0u })) };
    }

    const int index = (int) (word & 0x00FFFFFFu);
    // Checked before anything is counted, so the chunk at which the device vanishes does not show
    // up in chunksReceived().
    if (index == unplugIndex)
        return { SimReply::vanish() };

    ++chunks;
    const size_t offset = (size_t) index * chunkPayload;
    // Zero for a chunk that starts at or past the end of the image, which makes it bad. For a
    // 1000-byte image, chunk 0 holds 504 bytes, chunk 1 holds 496 and chunk 2 none.
    const size_t imageBytes = offset < expectedImageSize() ? std::min (chunkPayload, expectedImageSize() - offset) : 0;
    bool good = out.size() == 512 && (uint32_t) index == nextChunk && imageBytes > 0;
    // Covers the 504 data bytes and the four after them, and everything beyond the image must be
    // 0xFF. In the 1000-byte case, chunk 1 must end in 12 such bytes.
    for (size_t i = 0; good && i < 508; ++i)
    {
        const uint8_t expected = i < imageBytes ? expectedImage()[offset + i] : 0xFF;
        good = out[4 + i] == expected;
    }
    if (good)
        received.insert (received.end(), out.begin() + 4, out.begin() + 4 + (long) imageBytes);
    else
        ++badChunks;
    // Follows the index just received, so a gap costs one error instead of spoiling all later
    // chunks: 0, 1, 3, 4 counts only chunk 3 as bad.
    nextChunk = (uint32_t) index + 1;

    // If several faults name the same chunk, the empty acknowledgement wins over the garbled one,
    // and that over the rejection. None of them affects whether the data was stored.
    if (index == emptyAckIndex)
        return { SimReply::bytes ({}) };
    if (index == garbleIndex)
    {
        // These words replace the acknowledgement, spaced 30 ms apart from 0 ms on; a count of
        // zero means no reply at all.
        std::vector<SimReply> replies;
        for (int i = 0; i < garbleWords; ++i)
            replies.push_back (SimReply::bytes (words ({ 0x12345678u }), 30 * i));
        return replies;
    }
    return { SimReply::bytes (words ({ index == rejectIndex ? 0x80FFFFF1u : 0x80FFFFF0u })) };
}

std::vector<SimReply> SimMic::respond (const Bytes& out)
{
    std::lock_guard<std::mutex> g (stateLock);
    // Comes before any decoding, so a failed write changes no counter, no memory and no firmware
    // state.
    if (writesFail)
        return { SimReply::fail (usb::usbErrorIo) };

    const auto word = wordAt (out, 0);
    if (opcode (word) == 0x80000000u)
        return firmwareCommand (word, out);

    switch (opcode (word))
    {
        case 0xA0000000u: // reset
            return {};

        case 0xA1000000u:
        {
            Bytes reply = words ({ options.infoHeader, options.firmwareVersion }, 512);
            if (options.useInfoSerial)
                std::memcpy (reply.data() + 8, options.infoSerial.data(), 20);
            else
                std::memcpy (reply.data() + 8, options.serial.data(), std::min<size_t> (20, options.serial.size()));
            const auto update = words ({ options.updateRequest });
            std::copy (update.begin(), update.end(), reply.begin() + 28);
            // Shortening comes last because the fields are written at fixed offsets; a length of
            // 28, for instance, would drop the update request word.
            reply.resize ((size_t) options.infoReplyBytes);
            return { SimReply::bytes (reply) };
        }

        case 0xA3000000u:
        {
            const auto a = address (word);
            ++gets[a];
            // An empty read is still counted in gets, but it returns before the delay and stale
            // entries are looked up, so those wait for the next read that gets a value.
            if (emptyReadsForever || emptyReadsLeft > 0)
            {
                if (emptyReadsLeft > 0)
                    --emptyReadsLeft;
                return { SimReply::bytes ({}) };
            }
            int delay = 0;
            if (auto d = delays.find (a); d != delays.end())
            {
                delay = d->second;
                // Delays and stale replies work once: the entry is removed by the read that uses
                // it.
                delays.erase (d);
            }
            auto reply = SimReply::bytes (words ({ 0xA4000000u | a, valueOrZero (memory, a) }), delay);
            std::vector<SimReply> replies;
            if (auto s = stale.find (a); s != stale.end())
            {
                // Stale replies carry neighbouring addresses, so a reader has to match on the
                // address. With a = 0x10 and two of them, 0xA4000011 and 0xA4000012 arrive before
                // the real 0xA4000010. The mask keeps the sum from spilling into the opcode byte.
                for (int i = 0; i < s->second; ++i)
                    replies.push_back (SimReply::bytes (words ({ 0xA4000000u | ((a + 1 + (uint32_t) i) & 0xFFFFFFu), 0xDEADBEEFu })));
                stale.erase (s);
            }
            replies.push_back (reply);
            return replies;
        }

        case 0xA4000000u:
        {
            const auto a = address (word);
            // A failing set leaves no trace in sets or setSequence, unlike a value that does not
            // stick, which is counted below but not stored.
            if (failingSets.count (a) != 0)
                return { SimReply::fail (usb::usbErrorIo) };
            ++sets[a];
            setSequence.push_back (a);
            // Sets are not answered, so a host learns whether the value was taken only by reading
            // it back.
            if (out.size() >= 8 && stuck.count (a) == 0)
                memory[a] = wordAt (out, 4);
            return {};
        }

        case 0xA5000000u:
        {
            const unsigned sub = word & 0xFFu;
            ++statusCounts[sub];
            return { SimReply::bytes (statusReply (sub)) };
        }

        case 0x0A000000u:
            ++snapshots;
            return {};

        default:
            return {};
    }
}

} // namespace olvex::sim
