/*
 * Plays the receiving end of a firmware transfer. Each report's data is appended to one buffer,
 * and a running byte count decides when a reply falls due; the configured faults are then picked
 * by that reply's number. The image is judged only on request, from the whole buffer. One lock
 * guards all of the state, and the caller's report function runs while it is held, so that
 * function must not call back into this object.
 */
#include "sim/headset/SimWirelessFirmware.h"

#include "common/FirmwareImageTrailer.h"

namespace olvex::sim
{
namespace
{
constexpr uint32_t chunkWord = 0xF8000000u, endOfFileWord = 0xF8FFFFFEu, finalWord = 0xF8FFFFFFu;
constexpr uint32_t acknowledged = 0xF8FFFFF0u, refused = 0xF8FFFFF1u;
constexpr int bytesPerChunk = 56, bytesPerAcknowledgement = 4096, strayEveryMs = 30;
} // namespace

bool SimWirelessFirmware::isTransferReport (const Bytes& payload)
{
    return (wordAt (payload, 0) >> 24) == 0xF8u;
}

std::vector<SimReply> SimWirelessFirmware::receive (const Bytes& payload, const std::function<Bytes (std::initializer_list<uint32_t>)>& report)
{
    std::lock_guard<std::mutex> g (lock);
    const auto word = wordAt (payload, 0);
    bool due = false;
    // Both end words share the chunks' top byte, so they are tested first; otherwise they would be
    // stored as chunks.
    if (word == finalWord)
    {
        final = true;
        return {};
    }
    if (word == endOfFileWord)
    {
        eof = true;
        due = true;
    }
    else
    {
        // Compared with the number of arrivals, not the previous index, so one lost chunk makes
        // the later ones count too: 0, 1, 3, 4 gives two errors.
        if ((word & 0x00FFFFFFu) != (uint32_t) chunkCount)
            ++orderErrors;
        ++chunkCount;
        received.insert (received.end(), payload.begin() + 4, payload.begin() + 4 + bytesPerChunk);
        sinceAck += bytesPerChunk;
        if (sinceAck >= bytesPerAcknowledgement)
        {
            // Carries the overshoot over: 74 chunks make 4144 bytes and leave 48, so the next
            // acknowledgement is due 73 chunks later.
            sinceAck -= bytesPerAcknowledgement;
            due = true;
        }
    }
    if (! due)
        return {};

    // The number is used up even when the reply is withheld.
    const int index = ackCount++;
    if (index == silentIndex)
        return {};
    std::vector<SimReply> replies;
    if (index == strayIndex)
    {
        for (int i = 0; i < strayCount; ++i)
            replies.push_back (SimReply::bytes (report ({ chunkWord | 0x00ABCDEFu }), (i + 1) * strayEveryMs));
        return replies;
    }
    replies.push_back (SimReply::bytes (report ({ index == refuseIndex ? refused : acknowledged })));
    return replies;
}

void SimWirelessFirmware::refuseAcknowledgement (int index) { std::lock_guard<std::mutex> g (lock); refuseIndex = index; }
void SimWirelessFirmware::silenceAcknowledgement (int index) { std::lock_guard<std::mutex> g (lock); silentIndex = index; }
void SimWirelessFirmware::strayWordsBeforeAcknowledgement (int index, int count)
{
    std::lock_guard<std::mutex> g (lock);
    strayIndex = index;
    strayCount = count;
}

int SimWirelessFirmware::chunks() const { std::lock_guard<std::mutex> g (lock); return chunkCount; }
int SimWirelessFirmware::acknowledgements() const { std::lock_guard<std::mutex> g (lock); return ackCount; }
bool SimWirelessFirmware::endOfFileSeen() const { std::lock_guard<std::mutex> g (lock); return eof; }
bool SimWirelessFirmware::finalSeen() const { std::lock_guard<std::mutex> g (lock); return final; }
int SimWirelessFirmware::chunkOrderErrors() const { std::lock_guard<std::mutex> g (lock); return orderErrors; }

std::optional<Bytes> SimWirelessFirmware::intactImage() const
{
    std::lock_guard<std::mutex> g (lock);
    if (! eof || orderErrors != 0)
        return std::nullopt;
    // The last chunk is filled up with 0xFF; the length whose end holds the digest is the image's.
    for (size_t fill = 0; fill < (size_t) bytesPerChunk && fill < received.size(); ++fill)
    {
        // Tries the longest length first: a 100-byte image arrives as 112 bytes and matches at
        // fill 12.
        const size_t length = received.size() - fill;
        if (fill > 0 && received[length] != 0xFF)
            break;
        if (firmware_image::trailerMatches (received.data(), length))
            return Bytes (received.begin(), received.begin() + (std::ptrdiff_t) length);
    }
    return std::nullopt;
}

} // namespace olvex::sim
