/*
 * Streams a firmware image as a strict exchange over one buffer, which carries outgoing chunks and
 * incoming acknowledgements in turn. The outer loop sends and the inner one waits for the answer.
 * When the image is used up, the same pass sends the end marker instead of data.
 */
#include "devices/BulkFirmwareUpload.h"

#include "common/Clock.h"
#include "devices/MicUsbProtocol.h"

#include <cstring>

namespace olvex::devices
{
bool uploadFirmwareImage (const void* image, size_t size, juce::uint32* transferBuffer, IBulkFirmwareTarget& target)
{
    using namespace olvex::mic;
    juce::MemoryInputStream stream (image, size, false);
    auto* bytes = reinterpret_cast<uint8_t*> (transferBuffer);

    juce::uint32 chunk = 0;
    for (;;)
    {
        // The last acknowledgement overwrote word 0 and a final chunk may be short, so stale bytes
        // must go.
        std::memset (bytes, 0xFF, transferBufferBytes);
        const int got = stream.read (bytes + firmwarePayloadOffset, firmwarePayloadBytes);

        // A 1008-byte image fills chunks 0 and 1, and the third read returns 0; an empty image
        // sends the marker at once.
        const bool endSent = got <= 0;
        transferBuffer[0] = endSent ? firmwareEndMarker : (firmwareChunk | chunk);
        if (! target.writeWords (transferBuffer, endSent ? 4 : firmwareChunkBytes))
            return false;
        if (! endSent)
            ++chunk;

        bool accepted = false;
        const auto noted = Clock::get().nowMs();
        for (;;)
        {
            // A short acknowledgement would leave part of an older word in place.
            if (target.readWords (transferBuffer, 4) < 4)
                return false;
            if (transferBuffer[0] == firmwareAccepted)
            {
                accepted = true;
                target.chunkAccepted();
                break;
            }
            if (transferBuffer[0] == firmwareRejected || Clock::get().nowMs() - noted >= firmwareAckDeadlineMs)
                break;
        }

        // A rejected or timed-out marker still gets the final word, yet the result is false.
        if (endSent)
        {
            target.beforeFinalWord();
            transferBuffer[0] = firmwareFinalWord;
            const bool finalWritten = target.writeWords (transferBuffer, 4);
            return accepted && finalWritten;
        }
        if (! accepted)
            return false;
    }
}
} // namespace olvex::devices
