/*
 * Feeds hand-built words and 512-byte replies to the microphone's decoding functions and compares
 * the decoded values, with no device or bus involved. The replies are filled with writeWord at
 * fixed byte offsets, so these tests pin the wire layout as well as the arithmetic.
 */
#include "devices/MicUsbProtocol.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

using namespace olvex::mic;

TEST (MicProtocol, FirmwareTextFromTheVersionWord)
{
    EXPECT_EQ (firmwareText (0), "0.0.0 BUILD 0");
    // Top nibble 1, next nibble 2, then byte 0x34 = 52; the low 16 bits hold the build, 199 =
    // 0xC7.
    EXPECT_EQ (firmwareText (0x12340000u | 199), "1.2.52 BUILD 199");
    EXPECT_EQ (firmwareText (0xFFFFFFFFu), "15.15.255 BUILD 65535");
    EXPECT_EQ (firmwareBuild (0x123400C7u), 199);
}

TEST (MicProtocol, AppInfoSerialRules)
{
    // The length is explicit because strlen would stop at the NUL inside "AB\0\x80".
    struct Case { const char* bytes; size_t length; bool valid; const char* serial; };
    const Case cases[] = {
        { "ABC123", 6, true, "ABC123" },
        { "", 0, true, "" },
        { "ABCDEFGHIJKLMNOPQRST", 20, true, "ABCDEFGHIJKLMNOPQRST" },   // all 20 used, no NUL
        { "AB\x80" "CD", 5, false, "" },                                 // high byte before the NUL
        { "AB\0\x80", 4, true, "AB" },                                   // high byte after the NUL
    };
    for (const auto& c : cases)
    {
        app_info_olvex_mic info;
        std::memcpy (info.serial, c.bytes, c.length);
        // Starting from old text proves that a rejected serial also empties the output.
        juce::String serial = "stale";
        EXPECT_EQ (appInfoSerial (info, serial), c.valid) << c.serial;
        EXPECT_EQ (serial, juce::String (c.serial));
    }
}

TEST (MicProtocol, MetersAndSpectraComeFromTheirReplyOffsets)
{
    uint8_t reply[512] = {};
    // Entry i is the byte offset of meter i, so meters[1] is read from byte 68 and must be 1.0.
    const int offsets[] = { 4, 68, 36, 40, 44, 48, 28, 16, 24, 32 };
    for (int i = 0; i < 10; ++i)
        writeWord (reply + offsets[i], std::bit_cast<uint32_t> (float (i + 1) * 0.5f));

    const auto meters = metersFromStatus (reply);
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (meters[(size_t) i], float (i + 1) * 0.5f) << i;

    for (int i = 0; i < 14; ++i)
        writeWord (reply + 4 + 4 * i, std::bit_cast<uint32_t> (-float (i)));
    const auto spectrum = spectrumFromStatus (reply);
    for (int i = 0; i < 14; ++i)
        EXPECT_FLOAT_EQ (spectrum[(size_t) i], -float (i));
}

TEST (MicProtocol, InfoBlockIsReadLittleEndianFromByteFour)
{
    uint8_t reply[512] = {};
    writeWord (reply, infoReplyHeader);
    // The serial's 20 bytes at 8 end where the update word starts, at 28.
    writeWord (reply + 4, 0x110200C7u);
    std::memcpy (reply + 8, "SER", 3);
    writeWord (reply + 28, 0x00000101u);

    const auto info = appInfoFromReply (reply);
    EXPECT_EQ (info.version, 0x110200C7u);
    EXPECT_EQ (info.serial[0], 'S');
    EXPECT_EQ (info.updateRequest & 0xFF, 1u);
}
