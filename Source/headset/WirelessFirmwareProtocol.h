#pragma once

#include <JuceHeader.h>

#include <cstdint>

/** The wireless firmware transfer over the headset's and dongle's HID reports: 56 image bytes a
    report, the device acknowledging every 4096 bytes and once more after the end-of-file word.
    Constants and the two built-in images only; the transfer itself is
    WirelessFirmwareUpdateThread's. */
namespace olvex::wireless_firmware
{
constexpr std::uint32_t chunkWord = 0xF8000000;    // | chunk index
constexpr std::uint32_t endOfFileWord = 0xF8FFFFFE;
constexpr std::uint32_t finalWord = 0xF8FFFFFF;
constexpr std::uint32_t acknowledgedWord = 0xF8FFFFF0;
constexpr std::uint32_t refusedWord = 0xF8FFFFF1;

constexpr int dataOffset = 4;       // image bytes follow the word
constexpr int bytesPerChunk = 56;
constexpr int filledBytes = 60;     // word and data; bytes after them stay as they were
constexpr std::uint8_t fillByte = 0xFF;
constexpr int bytesPerAcknowledgement = 4096;
constexpr int acknowledgementWaitMs = 100;

/** A family's constants. */
struct Family
{
    const char* threadName;
    const char* logPrefix;   // "dongle sn="
    const char* progressKey; // the shared progress map's key, also the batch dialog's kind
    std::size_t imageSize;
    const void* (*image)();
};

extern const Family dongle;
extern const Family headset;
} // namespace olvex::wireless_firmware
