#pragma once

#include "sim/usb/SimUsbDevice.h"

#include <mutex>
#include <vector>

namespace olvex::sim
{
/** A Mic with its legacy HID firmware (product id 0x0001, release 0x0100, over HID): HID class SET_REPORT and
    GET_REPORT requests on interface 3, 64-byte reports. It answers the information request with
    its firmware word and every image chunk (0x80000000 + n, 56 data bytes) and the end of image
    with 0x80FFFFF0, or 0x80FFFFF1 for the chunk it is told to refuse; it keeps the image it
    received and whether the finish word came. A Mic in firmware-flash mode (release 0x0101, on
    its bulk personality) speaks the same requests: construct it with flashMode. Thread-safe. */
class SimLegacyMic : public SimUsbDevice
{
public:
    explicit SimLegacyMic (std::string serial, uint32_t firmwareWord = 0x10000042u, bool flashMode = false);

    /** Refuses this chunk (-1: none; chunksExpected(): the end of image). */
    void refuseChunk (int index);
    /** Sends no answer at all from this chunk on (-1: always answers). */
    void silenceFromChunk (int index);

    std::vector<uint8_t> receivedImage() const;
    int chunksReceived() const;
    int chunkErrors() const; // chunks out of sequence
    bool endOfImageReceived() const;
    bool finishReceived() const;

    static constexpr uint8_t interfaceNumber = 3;

protected:
    int control (uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, Bytes& data) override;

private:
    mutable std::mutex stateLock;
    const uint32_t firmware;
    std::vector<uint8_t> image;
    std::vector<uint32_t> pendingReplies;
    int chunks = 0, errors = 0, refuseIndex = -1, silentFrom = -1;
    bool endSeen = false, finishSeen = false;
};
} // namespace olvex::sim
