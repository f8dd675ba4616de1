#pragma once

#include "devices/MixUsbProtocol.h"
#include "devices/PriorityRecursiveMutex.h"

#include <atomic>

namespace olvex::mix
{
/** One transport's side of a Mix upload: the bulk pipes of a device in its normal mode, or the
    HID reports of a device in flash mode. */
class IUploadTransport
{
public:
    virtual ~IUploadTransport() = default;

    /** Held for each exchange (filling a packet, sending it, reading its answers), so nothing
        else talks to the device or closes it in the middle of one. */
    virtual PriorityRecursiveMutex& exchangeLock() = 0;

    /** The 1024-byte packet buffer (guarded by the exchange lock). */
    virtual uint8_t* packet() = 0;

    /** Sends the packet as it stands; dataChunk tells a data chunk from the end and final
        packets. False when a write failed. */
    virtual bool sendPacket (bool dataChunk) = 0;

    /** Reads one answer; false when none came (nothing received within the transfer time-out). */
    virtual bool readAnswer (uint32_t& word) = 0;

    /** The device accepted a data chunk or the end of the image. */
    virtual void packetAccepted() {}
};

/** Sends the image in 1016-byte chunks (the rest of each 1024-byte packet 0xFF), each answered
    by the device, then the end packet and, once that was accepted, the final packet. True only
    when the final packet followed an accepted end and went out.

    A failed write or a missing answer ends it at once; a rejected packet, or 800 answers without
    an acceptance, end it too, with the final packet sent only when the end had already gone.
    Nothing is retried. progress (may be null) rises with each accepted chunk and reaches 1 only
    once the final packet went out, so a caller never shows completion before the device took
    the whole image. The image's total length must be known. */
bool uploadImage (juce::InputStream& image, UploadScheme scheme, IUploadTransport& transport,
                  std::atomic<double>* progress = nullptr);
} // namespace olvex::mix
