/*
 * Sends an image packet by packet and waits for the device's verdict after each one. Each pass of
 * the loop in uploadImage fills the packet buffer, sends it and asks awaitAnswer. The pass that
 * reads no more image bytes becomes the end packet, and its acceptance leads to the final packet
 * and the only successful return.
 */
#include "devices/MixUpload.h"

#include <cstring>
#include <mutex>

namespace olvex::mix
{
namespace
{
enum class Answer
{
    accepted,
    refused,  // rejected, or no acceptance within the allowed answers
    nothing   // a read delivered nothing
};

Answer awaitAnswer (UploadScheme scheme, IUploadTransport& transport)
{
    // A word that is neither verdict uses up one attempt, so 799 unrelated answers followed by an
    // acceptance still succeed.
    for (int attempt = 0; attempt < uploadAnswerAttempts; ++attempt)
    {
        uint32_t word = 0;
        if (! transport.readAnswer (word))
            return Answer::nothing;
        if (word == uploadAcceptedWord (scheme))
            return Answer::accepted;
        if (word == uploadRejectedWord (scheme))
            return Answer::refused;
    }
    return Answer::refused;
}

bool sendFinalPacket (UploadScheme scheme, IUploadTransport& transport)
{
    writeWord (transport.packet(), uploadFinalWord (scheme));
    return transport.sendPacket (false);
}
} // namespace

bool uploadImage (juce::InputStream& image, UploadScheme scheme, IUploadTransport& transport, std::atomic<double>* progress)
{
    const auto total = image.getTotalLength();
    if (total < 0)
        return false;

    // Every data chunk and the end packet count one step; completion is the final packet.
    const double steps = (double) ((total + uploadPayloadBytes - 1) / uploadPayloadBytes + 1);
    // An image of 2000 bytes makes 2 chunks and 3 steps, so progress goes 1/3, 2/3 and then 1.0
    // after the final packet.
    int acceptedSteps = 0;

    uint32_t chunk = 0;
    for (;;)
    {
        // Taken anew for each packet and held through its answers, so other users of the device
        // get a turn only between exchanges.
        std::lock_guard<PriorityRecursiveMutex> g (transport.exchangeLock());
        auto* packet = transport.packet();
        std::memset (packet, 0xFF, (size_t) uploadPacketBytes);
        const int got = image.read (packet + uploadPayloadOffset, uploadPayloadBytes);

        const bool end = got <= 0;
        writeWord (packet, end ? uploadEndWord (scheme) : uploadChunkWord (scheme, chunk));
        if (! transport.sendPacket (! end))
            return false;
        if (! end)
            ++chunk;

        switch (awaitAnswer (scheme, transport))
        {
            case Answer::nothing:
                return false;

            case Answer::refused:
                if (end)
                    sendFinalPacket (scheme, transport); // closes the upload; its result does not matter
                return false;

            case Answer::accepted:
                transport.packetAccepted();
                if (! end)
                {
                    if (progress != nullptr)
                        progress->store (++acceptedSteps / steps);
                    // Leaves the switch, not the loop: the next packet follows.
                    break;
                }
                if (! sendFinalPacket (scheme, transport))
                    return false;
                if (progress != nullptr)
                    progress->store (1.0);
                return true;
        }
    }
}
} // namespace olvex::mix
