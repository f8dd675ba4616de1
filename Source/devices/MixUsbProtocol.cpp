/*
 * Turns Mix replies into values and supplies the built-in firmware image. The information packets
 * are copied one at a time into an InfoBlock, whose accessors and deviceSerial then read fixed
 * offsets. All of those lie in packet 0, so it has to be stored before any of them means
 * something.
 */
#include "devices/MixUsbProtocol.h"

#include "BinaryData.h"
#include "usb/DevicePath.h"

#include <cstring>

namespace olvex::mix
{
namespace
{
// Where each packet's payload (after its 4-byte header) lands in the block, and how long it is.
constexpr int payloadOffset[infoPackets] = { 0, 56, 112 };
// The lengths add up to the block's 156 bytes, so no copy runs past its end.
constexpr int payloadBytes[infoPackets] = { 56, 56, 44 };

constexpr int serialBytes = 20;
constexpr int updateRequiredOffset = 24;
constexpr int splashVersionOffset = 26;
} // namespace

uint32_t InfoBlock::firmwareVersion() const
{
    return readWord (bytes.data());
}

bool InfoBlock::firmwareUpdateRequired() const
{
    return bytes[updateRequiredOffset] == 1;
}

uint16_t InfoBlock::splashAnimationVersion() const
{
    // Low byte first: bytes 0x34, 0x12 give 0x1234.
    return (uint16_t) (bytes[splashVersionOffset] | (bytes[splashVersionOffset + 1] << 8));
}

void storeInfoPacket (InfoBlock& block, int n, const uint8_t* packet)
{
    if (n < 0 || n >= infoPackets)
        return;
    std::memcpy (block.bytes.data() + payloadOffset[n], packet + 4, (size_t) payloadBytes[n]);
}

juce::String deviceSerial (const InfoBlock& block)
{
    std::string text;
    for (int i = 0; i < serialBytes; ++i)
    {
        const auto byte = block.serialField()[i];
        if (byte == 0)
            break;
        if (byte >= 128)
            return {};
        text.push_back ((char) byte);
    }
    // Control characters, path separators and the device-path delimiter never reach a key.
    return usb::isUsableSerial (text) ? juce::String (text) : juce::String();
}

bool decodeInputReply (const uint8_t* reply, int received, InputReport& report)
{
    // Twelve bytes are the header, the encoder word and the button word. A shorter or foreign
    // reply leaves report unchanged.
    if (received < 12 || readWord (reply) != inputReplyHeader)
        return false;
    report.encoderWord = readWord (reply + 4);
    report.buttonWord = readWord (reply + 8);
    return true;
}

const void* firmwareImage()
{
    return BinaryData::MixFirmware_bin;
}

size_t firmwareImageSize()
{
    return (size_t) BinaryData::MixFirmware_binSize;
}
} // namespace olvex::mix
