#pragma once

#include "devices/MicParameterInterface.h"

#include <JuceHeader.h>

#include <array>
#include <bit>
#include <cstdint>

/** The application-information block of a Mic (28 bytes, little-endian on the wire). */
struct app_info_olvex_mic
{
    uint32_t version = 0;        // bits 28-31 major, 24-27 minor, 16-23 patch, 0-15 build
    uint8_t serial[20] = {};     // ASCII, NUL-terminated when shorter than 20 bytes
    uint32_t updateRequest = 0;  // low byte 1: the device asks to be flashed
};
static_assert (sizeof (app_info_olvex_mic) == 28);

/** Command words and reply layouts of the Mic and Studio bulk protocol: 32-bit little-endian
    words, the opcode in the top byte, a parameter address or sub-code in the low 24 bits. */
namespace olvex::mic
{
constexpr uint32_t cmdReset = 0xA0000000;
constexpr uint32_t cmdInfoGet = 0xA1000000;
constexpr uint32_t infoReplyHeader = 0xA2000000;
constexpr uint32_t cmdGetParameter = 0xA3000000;   // | address; reply: cmdSetParameter | address, value
constexpr uint32_t cmdSetParameter = 0xA4000000;   // | address, value; no reply
constexpr uint32_t cmdStatusGet = 0xA5000000;      // | sub-code
constexpr uint32_t cmdSaveNoiseSpectrum = 0x0A000000;
constexpr uint32_t firmwareChunk = 0x80000000;     // | chunk index
constexpr uint32_t firmwareEndMarker = 0x80FFFFFE;
constexpr uint32_t firmwareFinalWord = 0x80FFFFFF;
constexpr uint32_t firmwareAccepted = 0x80FFFFF0;
constexpr uint32_t firmwareRejected = 0x80FFFFF1;

constexpr uint32_t addressMask = 0x00FFFFFF;

constexpr unsigned statusMeters = 0;
constexpr unsigned statusInputSpectrum = 6;
constexpr unsigned statusNoiseSpectrum = 4;

/** In-band failure values of a parameter get: no matching reply, and nothing received. Both
    mean "not read", so a device value that really is one of them cannot be loaded. */
constexpr unsigned noValue = 32600;
constexpr unsigned nothingReceived = 36000;

constexpr int transferBufferBytes = 512;
constexpr int transferBufferWords = transferBufferBytes / 4;
constexpr int replyBytes = 8;
constexpr int infoReplyBytes = 4 + (int) sizeof (app_info_olvex_mic); // the header, then the block
constexpr int pipeTimeoutMs = 1000;
constexpr int getParameterReads = 4;
constexpr int setParameterAttempts = 10;

constexpr int firmwareChunkBytes = 512;
constexpr int firmwarePayloadOffset = 4;
constexpr int firmwarePayloadBytes = 504;
constexpr int firmwareAckDeadlineMs = 100;
/** Each transfer of an upload waits at most this long (the device writes flash between
    chunks); a device that stops answering fails the upload instead of holding it for ever. */
constexpr int firmwareTransferTimeoutMs = 5000;

/** Byte offset in the status reply of meter value 0 to 9. */
constexpr std::array<int, 10> meterOffsets { 4, 68, 36, 40, 44, 48, 28, 16, 24, 32 };
constexpr int spectrumOffset = 4;

inline bool isNotRead (unsigned value) { return value == noValue || value == nothingReceived; }

/** "major.minor.patch BUILD build" in decimal. */
juce::String firmwareText (uint32_t version);

inline int firmwareBuild (uint32_t version) { return (int) (version & 0xFFFF); }

/** The app-info serial: ASCII (1-127) up to the first NUL or over all 20 bytes. False, with an
    empty text, when a byte of 128 or more comes before any NUL. */
bool appInfoSerial (const app_info_olvex_mic& info, juce::String& serial);

/** Reads the little-endian block from bytes 4-31 of an info reply. */
app_info_olvex_mic appInfoFromReply (const uint8_t* replyBytes);

/** Meter and spectra from a status reply buffer (512 bytes). */
MicMeterRecord metersFromStatus (const uint8_t* reply);
MicSpectrum spectrumFromStatus (const uint8_t* reply);

inline uint32_t readWord (const uint8_t* bytes)
{
    return (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16) | ((uint32_t) bytes[3] << 24);
}

inline void writeWord (uint8_t* bytes, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = (uint8_t) (word >> (8 * i));
}

inline float readFloat (const uint8_t* bytes) { return std::bit_cast<float> (readWord (bytes)); }
} // namespace olvex::mic
