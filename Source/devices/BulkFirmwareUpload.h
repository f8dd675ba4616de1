#pragma once

#include <JuceHeader.h>

/** What a firmware upload over the Mic and Studio bulk words needs of its device: one transfer
    out and one in through the device's transport, and a word when a chunk was accepted. */
class IBulkFirmwareTarget
{
public:
    virtual ~IBulkFirmwareTarget() = default;

    /** True when all `length` bytes went out. */
    virtual bool writeWords (juce::uint32* words, int length) = 0;

    /** Bytes received, 0 when nothing came (a time-out included). */
    virtual int readWords (juce::uint32* words, int length) = 0;

    /** A chunk or the end marker was accepted (the progress stamp). */
    virtual void chunkAccepted() {}

    /** Between the accepted or rejected end marker and the final word. */
    virtual void beforeFinalWord() {}
};

namespace olvex::devices
{
/** Sends `image` in 504-byte chunks (word 0x80000000 | index, then the data, 0xFF padding to 512
    bytes), each waiting for its acknowledgement (0x80FFFFF0 accepted, 0x80FFFFF1 rejected, other
    words ignored for 100 ms), then the end marker and the final word. True when the end marker
    was accepted and the final word written. The first rejected, unacknowledged or unwritten
    chunk ends it with false; nothing is retried. `transferBuffer` is the device's 512 bytes. */
bool uploadFirmwareImage (const void* image, size_t size, juce::uint32* transferBuffer, IBulkFirmwareTarget& target);
} // namespace olvex::devices
