#pragma once

#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>

#include <array>
#include <cstdint>
#include <optional>

/** The linked headset's information as the dongle caches it: reply bytes 4-27 as they stand. */
struct app_info_headset_dongle_t
{
    std::uint32_t firmwareVersion = 0; // 0: no headset behind the dongle
    std::uint32_t profileVersion = 0;
    std::uint8_t serialNumber[16] {};  // text; at most 13 characters used, Latin-1 above 0x7F

    bool operator== (const app_info_headset_dongle_t&) const = default;
};
static_assert (sizeof (app_info_headset_dongle_t) == 24);

/** Command words, reply words and record layouts of the headset's HID protocol, spoken to the
    headset on its cable and, through the dongle, over the air. Every exchange is one report of
    report id 0x14 and a 64-byte payload; words are 32-bit little-endian, the command byte on top
    and a 24-bit parameter address below. Pure: no threads, no locks, no transport. */
namespace olvex::headset
{
constexpr std::uint8_t reportId = 0x14;
constexpr int payloadBytes = 64;

constexpr std::uint32_t cmdAppInfo = 0x01000000;          // the addressed device's own information
constexpr std::uint32_t cmdLinkedHeadsetInfo = 0x01000001; // dongle: the headset behind it
constexpr std::uint32_t cmdLinkProbe = 0x01000002;         // dongle
constexpr std::uint32_t replyAppInfo = 0x02000000;
constexpr std::uint32_t cmdGet = 0x03000000;               // | address
constexpr std::uint32_t cmdSet = 0x04000000;               // | address, value; also the get's reply
constexpr std::uint32_t cmdBulkGet = 0x05000000;           // | address, four words
constexpr std::uint32_t bulkPair = 0x06000000;             // | address, value: bulk get reply, bulk set
constexpr std::uint32_t cmdStatus = 0x07000000;
constexpr std::uint32_t replyStatus = 0x08000000;
constexpr std::uint32_t cmdNoiseSnapshot = 0x09000000;
constexpr std::uint32_t cmdDebugAudioStart = 0x2200FFFF;
constexpr std::uint32_t cmdDebugAudioChunk = 0x22000000;   // | word offset
constexpr std::uint32_t replyDebugAudioChunk = 0x23000000; // | word offset, 56 data bytes

constexpr std::uint32_t probeLinked = 0x80000000;
constexpr std::uint32_t errUnreachable = 0x80000002;       // the dongle cannot reach the headset
constexpr std::uint32_t errBusy = 0x80000003;              // send again
constexpr std::uint32_t probeBluetoothMode = 0x80000004;

constexpr std::uint32_t addressMask = 0x00FFFFFF;

/** Firmware word of the headset image built into the application: 1.1.1 build 0. */
constexpr std::uint32_t builtInHeadsetFirmware = 0x11010000;

/** The store's "nothing read" value. */
constexpr unsigned kNoValue = 32600;

constexpr int bulkPairs = 4;
constexpr int busyResends = 3;         // after the first send, for sets and bulk transfers
constexpr int getResends = 3;          // bound on a single get's resends while busy or unreachable
constexpr int unreachableRetryMs = 10;

constexpr int debugAudioBytes = 4096;
constexpr int debugAudioChunkBytes = 56;
constexpr int debugAudioChunkWords = debugAudioChunkBytes / 4;
constexpr int debugAudioChunks = 74;

/** Addresses named by bits 0-3 of the status change mask. */
constexpr std::array<std::uint32_t, 4> changeMaskAddresses { 0x000, 0x300, 0x600, 0x109 };

/** The microphone mute and monitor level the hearing test silences, and the level it sets. */
constexpr std::uint32_t micMuteAddress = 0x000;
constexpr std::uint32_t micMonitorAddress = 0x300;
constexpr std::uint32_t mutedMonitorLevel = 0xC2C80000; // -100.0f

inline std::uint32_t readWord (const std::uint8_t* bytes)
{
    return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8) | ((std::uint32_t) bytes[2] << 16)
           | ((std::uint32_t) bytes[3] << 24);
}

inline void writeWord (std::uint8_t* bytes, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = (std::uint8_t) (word >> (8 * i));
}

/** Word i of a payload (64 bytes). */
inline std::uint32_t payloadWord (const std::uint8_t* payload, int index) { return readWord (payload + 4 * index); }

/** "major.minor.patch BUILD build" of a firmware word, in decimal. */
juce::String firmwareText (std::uint32_t firmwareVersion);

/** The headset's own information block (reply to cmdAppInfo on its cable). */
struct OwnAppInfo
{
    std::uint32_t firmwareVersion = 0;
    std::uint32_t profileVersion = 0;
};

/** Reads the own information block from an app-info reply; nothing unless word 0 is the reply. */
std::optional<OwnAppInfo> ownAppInfoFromReply (const std::uint8_t* payload);

/** Bytes 4-27 of an app-info reply; zero unless word 0 is the reply. */
app_info_headset_dongle_t linkedHeadsetInfoFromReply (const std::uint8_t* payload);

/** The cached headset serial, made safe to become a key, a path or log text: at most 13
    characters up to the first zero byte, bytes of 0x80 and above taken as Latin-1; printable
    ASCII other than ':', '/' and '\' stays (the rule of USB serials), as do the Latin-1 letters
    (0xC0-0xFF but the two signs); everything else becomes '_'. */
juce::String headsetSerial (const app_info_headset_dongle_t& info);

/** "sn=<serial> fw=<major>.<minor>.<patch> b<build>" for the log. */
juce::String describeHeadsetAppInfo (const app_info_headset_dongle_t& info);

/** A level byte in -0.5 dB steps, in dB and as a linear gain. */
inline float levelDb (std::uint8_t byte) { return (float) byte * -0.5f; }
float levelLinear (std::uint8_t byte);

/** A decoded status block. The change mask names the addresses the headset changed itself. */
struct StatusBlock
{
    MeterRecord meters;            // every slot, the cable-only ones included
    std::uint8_t subwooferByte = 0;
    std::uint8_t changeMask = 0;
};

/** Decodes a status reply; nothing unless word 0 is replyStatus. */
std::optional<StatusBlock> decodeStatus (const std::uint8_t* payload);

/** Word offset of debug-audio chunk k (0, 14, 28, ... 1022). */
constexpr std::uint32_t debugAudioChunkOffset (int chunk) { return (std::uint32_t) (chunk * debugAudioChunkWords); }
} // namespace olvex::headset
