#pragma once

#include "devices/MicUsbProtocol.h"

#include <JuceHeader.h>

#include <array>
#include <cstdint>

/** Command words, packet layouts and decoders of the Mix and Mix Screen bulk protocol, and of
    the uploads that the flash-mode HID personality shares: 32-bit little-endian words, the
    opcode in the top byte, a device address, chunk index or argument in the low 24 bits. */
namespace olvex::mix
{
constexpr uint32_t cmdReset = 0x00000000;
constexpr uint32_t cmdInfoGet = 0x01000000;
constexpr uint32_t infoPacketHeader = 0x02000000;  // + packet number 0..2
constexpr uint32_t cmdGetParameter = 0x03000000;   // | address
constexpr uint32_t cmdSetParameter = 0x04000000;   // | address, value; also the header of a get's reply
constexpr uint32_t cmdInputPoll = 0x05000000;
constexpr uint32_t inputReplyHeader = 0x06000000;
constexpr uint32_t cmdHeartbeat = 0xF1000000;      // alone: heartbeat; before chunks: image start
constexpr uint32_t imageChunkWord = 0x50000000;    // | chunk index
constexpr uint32_t imageTrailerWord = 0x50FFFFFF;  // length, x, y follow
constexpr uint32_t uploadPrefixWord = 0xA7000000;  // bulk uploads: a copy sent before each data chunk

constexpr uint32_t addressMask = 0x00FFFFFF;

constexpr int commandBufferBytes = 1024;
constexpr int commandBufferWords = commandBufferBytes / 4;
constexpr int replyBytes = 64;
constexpr int replyWords = replyBytes / 4;

constexpr int pipeTimeoutMs = 500;
/** A firmware answer may take as long as the device needs to program its flash, but not for
    ever: a device that stopped answering must not hold the upload (and its caller) for good. */
constexpr int firmwareTransferTimeoutMs = 10000;

constexpr int knobCount = 4;
constexpr int buttonCount = 11;
constexpr int screenWidth = 800;
constexpr int screenHeight = 480;

// ---- information block ------------------------------------------------------------------------

constexpr int infoPackets = 3;
constexpr int infoBlockBytes = 156;

/** The 156 bytes kept from the three information packets (their headers stripped). */
struct InfoBlock
{
    std::array<uint8_t, infoBlockBytes> bytes {};

    /** Bits 28-31 major, 24-27 minor, 16-23 patch, 0-15 build. */
    uint32_t firmwareVersion() const;
    /** Byte 24 of packet 0: the device asks to be flashed now. */
    bool firmwareUpdateRequired() const;
    uint16_t splashAnimationVersion() const;
    /** Bytes 4-23 of packet 0 (zero-padded ASCII). */
    const uint8_t* serialField() const { return bytes.data() + 4; }
};

/** Copies the payload of packet n (0..2) of a 64-byte reply into the block. */
void storeInfoPacket (InfoBlock& block, int n, const uint8_t* packet);

/** The serial the device reports: the field up to its first zero byte. Empty when the field is
    empty, holds a byte of 128 or more before the first zero, or would not be a safe serial (the
    serial becomes a registry key, part of file names and of log lines). */
juce::String deviceSerial (const InfoBlock& block);

// ---- input poll ------------------------------------------------------------------------------

/** The knob and button part of an input reply. */
struct InputReport
{
    uint32_t encoderWord = 0;  // one signed byte per knob, knob 0 in the low byte
    uint32_t buttonWord = 0;   // bit n = button n (0..10), higher bits ignored

    int8_t encoder (int knob) const { return (int8_t) (uint8_t) (encoderWord >> (8 * knob)); }
    bool button (int n) const { return ((buttonWord >> n) & 1u) != 0; }
};

/** Decodes an input reply; false when it is empty or carries another header. */
bool decodeInputReply (const uint8_t* reply, int received, InputReport& report);

// ---- screen images ---------------------------------------------------------------------------

constexpr int imageChunkPayload = commandBufferBytes - 4;

/** Chunks an image of this many bytes takes. */
constexpr size_t imageChunkCount (size_t length) { return (length + imageChunkPayload - 1) / imageChunkPayload; }

// ---- uploads (firmware and boot animation) ---------------------------------------------------

enum class UploadScheme : uint8_t
{
    firmware = 0x80,
    animation = 0x81
};

constexpr int uploadPacketBytes = commandBufferBytes;
constexpr int uploadPayloadOffset = 4;
constexpr int uploadPayloadBytes = 1016;
constexpr int uploadAnswerAttempts = 800;

constexpr uint32_t schemeWord (UploadScheme s, uint32_t low) { return ((uint32_t) s << 24) | (low & addressMask); }
constexpr uint32_t uploadChunkWord (UploadScheme s, uint32_t n) { return schemeWord (s, n); }
constexpr uint32_t uploadEndWord (UploadScheme s) { return schemeWord (s, 0xFFFFFE); }
constexpr uint32_t uploadFinalWord (UploadScheme s) { return schemeWord (s, 0xFFFFFF); }
constexpr uint32_t uploadAcceptedWord (UploadScheme s) { return schemeWord (s, 0xFFFFF0); }
constexpr uint32_t uploadRejectedWord (UploadScheme s) { return schemeWord (s, 0xFFFFF1); }

/** The built-in firmware image, one for both models and both transports. */
const void* firmwareImage();
size_t firmwareImageSize();

// Words on the wire are read and written as the Mic's are.
using olvex::mic::readWord;
using olvex::mic::writeWord;
} // namespace olvex::mix
