#pragma once

#include "sim/usb/SimUsbDevice.h"

#include <mutex>
#include <optional>

namespace olvex::sim
{

/** The receiving side of the wireless firmware transfer, as the dongle and the headset on its
    cable speak it: chunk reports (0xF8000000 + index, 56 bytes), the end-of-file report and
    the final report. It acknowledges (0xF8FFFFF0) after the chunk during which its count of
    received bytes reaches each multiple of 4096, and once after the end-of-file word.

    The image is reassembled and checked by its trailing digest (the images end in the digest
    of the rest), so no copy of it is needed; the fill bytes of the last chunk are found that way.

    Acknowledgements are numbered from 0 in the order they fall due; any of them can be refused,
    left unanswered, or preceded by unrelated transfer words that arrive every 30 ms on the clock.
    Thread-safe. */
class SimWirelessFirmware
{
public:
    /** Whether the report is a firmware transfer report (its word's top byte is 0xF8). */
    static bool isTransferReport (const Bytes& payload);

    /** Takes one transfer report's payload; returns the replies (none, or an acknowledgement). */
    std::vector<SimReply> receive (const Bytes& payload, const std::function<Bytes (std::initializer_list<uint32_t>)>& report);

    // ---- misbehaviour, by acknowledgement number ----
    void refuseAcknowledgement (int index);
    void silenceAcknowledgement (int index);
    /** Before that acknowledgement: words the app must skip, one every 30 ms, instead of the answer. */
    void strayWordsBeforeAcknowledgement (int index, int count);

    // ---- observation ----
    int chunks() const;
    int acknowledgements() const;        // acknowledgements that fell due
    bool endOfFileSeen() const;
    bool finalSeen() const;
    int chunkOrderErrors() const;        // chunks out of sequence
    /** The reassembled image, when the end-of-file word came and some length of what arrived ends
        in the digest of what precedes it. */
    std::optional<Bytes> intactImage() const;

private:
    mutable std::mutex lock;
    Bytes received;
    int chunkCount = 0, orderErrors = 0, ackCount = 0, sinceAck = 0;
    bool eof = false, final = false;
    int refuseIndex = -1, silentIndex = -1, strayIndex = -1, strayCount = 0;
};

} // namespace olvex::sim
