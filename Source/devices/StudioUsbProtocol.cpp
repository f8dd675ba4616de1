/*
 * Decodes the Studio's USB replies into plain values without doing any transfers or keeping state.
 * Callers pass the raw reply or header word; the encoder and link decoders return nothing for
 * input they do not accept.
 */
#include "devices/StudioUsbProtocol.h"

namespace olvex::studio
{
namespace
{
MicSpectrum spectrumAt (const uint8_t* reply, int offset)
{
    MicSpectrum spectrum {};
    for (size_t i = 0; i < spectrum.size(); ++i)
        spectrum[i] = mic::readFloat (reply + offset + 4 * (int) i);
    return spectrum;
}

bool isLinkWord (uint32_t header) { return (header & linkOpcodeMask) == (linkPassthrough & linkOpcodeMask); }
} // namespace

StatusRecords statusFromReply (const uint8_t* reply)
{
    // The meters sit where the Mic's meter reply has them.
    return { mic::metersFromStatus (reply), spectrumAt (reply, inputSpectrumOffset), spectrumAt (reply, noiseSpectrumOffset) };
}

std::optional<EncoderReport> decodeEncoderReport (const uint8_t* reply, int received)
{
    // The length is tested first, so a short reply is rejected before a byte is read. Byte 4 is
    // signed: 0xFE means two steps back.
    if (received != encoderReportBytes || (mic::readWord (reply) >> 24) != encoderReportHeaderByte)
        return std::nullopt;
    return EncoderReport { (int) (int8_t) reply[4], (reply[8] & 1) != 0 };
}

std::optional<int> primaryLinkPayloadLength (uint32_t header)
{
    if (! isLinkWord (header) || header == linkSilent)
        return std::nullopt;
    const int length = (int) (header & 0xFFFF);
    if (length > maxLinkPayloadBytes)
        return std::nullopt;
    // 0xAC000000 gives 508 and 0xAC000010 gives 16; 0xAC0001FD (509) was rejected above.
    return length == 0 ? maxLinkPayloadBytes : length;
}

std::optional<int> companionLinkPayloadLength (uint32_t header)
{
    if (! isLinkWord (header) || header == linkSilent)
        return std::nullopt;
    const int length = (int) (header & 0xFFFF);
    // Unlike on the primary side, 0 carries no payload here.
    if (length == 0 || length > maxLinkPayloadBytes)
        return std::nullopt;
    return length;
}
} // namespace olvex::studio
