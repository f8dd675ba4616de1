/*
 * Answers a host that talks purely through control requests. A SET_REPORT is interpreted at once
 * and may queue a reply word; each later GET_REPORT takes the oldest queued word, so the host has
 * to poll for its answers. Chunk data is collected in arrival order, and the arrival count serves
 * both to check the sequence and to choose which answer to refuse or withhold.
 */
#include "SimLegacyMic.h"

namespace olvex::sim
{
namespace
{
uint32_t legacyWordAt (const Bytes& b, size_t at)
{
    // Little-endian: bytes 05 00 00 80 read as 0x80000005. A buffer too short for the word reads
    // as 0.
    return b.size() < at + 4 ? 0u : (uint32_t) b[at] | ((uint32_t) b[at + 1] << 8) | ((uint32_t) b[at + 2] << 16) | ((uint32_t) b[at + 3] << 24);
}

void putLegacyWord (Bytes& b, size_t at, uint32_t w)
{
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = (uint8_t) (w >> (8 * i));
}
} // namespace

SimLegacyMic::SimLegacyMic (std::string serial, uint32_t firmwareWord, bool flashMode)
    : SimUsbDevice (Identity { .productId = 0x0001,
                               .bcdDevice = uint16_t (flashMode ? 0x0101 : 0x0100),
                               .serial = std::move (serial),
                               .hid = ! flashMode }),
      firmware (firmwareWord)
{
}

void SimLegacyMic::refuseChunk (int index) { std::lock_guard<std::mutex> g (stateLock); refuseIndex = index; }
void SimLegacyMic::silenceFromChunk (int index) { std::lock_guard<std::mutex> g (stateLock); silentFrom = index; }
std::vector<uint8_t> SimLegacyMic::receivedImage() const { std::lock_guard<std::mutex> g (stateLock); return image; }
int SimLegacyMic::chunksReceived() const { std::lock_guard<std::mutex> g (stateLock); return chunks; }
int SimLegacyMic::chunkErrors() const { std::lock_guard<std::mutex> g (stateLock); return errors; }
bool SimLegacyMic::endOfImageReceived() const { std::lock_guard<std::mutex> g (stateLock); return endSeen; }
bool SimLegacyMic::finishReceived() const { std::lock_guard<std::mutex> g (stateLock); return finishSeen; }

int SimLegacyMic::control (uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, Bytes& data)
{
    // Guarantees the 64 bytes that the fixed offsets below depend on, since putLegacyWord does no
    // bounds check.
    if (index != interfaceNumber || data.size() != 64)
        return usb::usbErrorPipe;
    std::lock_guard<std::mutex> g (stateLock);

    if (requestType == 0xA1 && request == 0x01 && value == 0x0100) // GET_REPORT
    {
        std::fill (data.begin(), data.end(), 0);
        if (pendingReplies.empty())
            return 64; // a report without news
        const auto reply = pendingReplies.front();
        pendingReplies.erase (pendingReplies.begin());
        putLegacyWord (data, 0, reply);
        // Only the information reply carries a second word, and it is filled in when the reply is
        // fetched, not when it is queued.
        if (reply == 0xA2000000u)
            putLegacyWord (data, 4, firmware);
        return 64;
    }
    if (requestType != 0x21 || request != 0x09 || value != 0x0200) // SET_REPORT
        return usb::usbErrorPipe;

    const auto word = legacyWordAt (data, 0);
    const auto answer = [&] (int chunkIndex) {
        // The end of image passes through here as well, so silence from chunk n covers it too,
        // while the information request is still answered.
        if (silentFrom >= 0 && chunkIndex >= silentFrom)
            return;
        pendingReplies.push_back (chunkIndex == refuseIndex ? 0x80FFFFF1u : 0x80FFFFF0u);
    };
    if (word == 0xA1000000u)
        pendingReplies.push_back (0xA2000000u);
    else if (word == 0x80FFFFFEu)
    {
        endSeen = true;
        // After N chunks this is index N, one past the last chunk, which is how the end of image
        // can be refused by number.
        answer (chunks);
    }
    else if (word == 0x80FFFFFFu)
        finishSeen = true;
    else if ((word & 0xFF000000u) == 0x80000000u)
    {
        if ((int) (word & 0x00FFFFFFu) != chunks)
            ++errors;
        // Kept even when out of sequence, and with any fill in the last chunk; the report's final
        // four bytes are left out.
        image.insert (image.end(), data.begin() + 4, data.begin() + 60);
        // Must come before the increment so that the first chunk is answered as index 0.
        answer (chunks);
        ++chunks;
    }
    return 64;
}
} // namespace olvex::sim
