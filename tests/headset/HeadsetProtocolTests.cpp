/*
 * Checks the decoders for headset replies against payloads built by hand, with no device involved.
 * Each payload is a 64-byte block whose first word names the reply; the decoders look at that word
 * before they take the rest as a status block or an information block. The status test follows
 * bytes into named meter fields and then into numbered slots. The other tests cover firmware
 * words, information records and the serial's way from raw bytes to text.
 */
#include "headset/HeadsetHidProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace olvex::headset;

namespace
{
std::vector<std::uint8_t> statusPayload()
{
    std::vector<std::uint8_t> p (64, 0);
    writeWord (p.data(), replyStatus);
    return p;
}
} // namespace

TEST (HeadsetProtocol, StatusBlockFillsEverySlotOfTheMeterRecord)
{
    auto p = statusPayload();
    // Level bytes count half decibels downwards: v stands for -v / 2 dB. Some fields keep the
    // decibels (10 gives -5), others become an amplitude, so 40 is -20 dB and 10^(-20 / 20) = 0.1.
    p[4] = 0;   // 0 dB
    p[5] = 3;   // raw
    for (int i = 0; i < 4; ++i)
    {
        p[(size_t) (6 + i)] = (std::uint8_t) (10 * (i + 1));  // -5, -10, -15, -20 dB
        p[(size_t) (10 + i)] = 40;                             // -20 dB: 0.1
    }
    for (int i = 0; i < 14; ++i)
    {
        // The second spectrum comes first in the payload: bytes 14 to 27 fill it, and bytes 28 to
        // 41 fill the first one.
        p[(size_t) (14 + i)] = 120;                            // -60 dB: 0.001
        p[(size_t) (28 + i)] = 0;
    }
    p[42] = 2;
    p[43] = 4;
    p[44] = 40;
    p[45] = 7;
    p[46] = 0x0A;
    // 0xE4 is 0x80 + 100: the top bit says charging and the low seven bits hold the battery level.
    p[47] = 0xE4;

    const auto status = decodeStatus (p.data());
    ASSERT_TRUE (status.has_value());
    const auto& m = status->meters;
    EXPECT_FLOAT_EQ (m.micLevel, 1.0f);
    EXPECT_EQ (m.noiseSuppressionActive, 3);
    EXPECT_EQ (m.dynamicsDb, (std::array<float, 4> { -5.0f, -10.0f, -15.0f, -20.0f }));
    EXPECT_NEAR (m.levels[3], 0.1f, 1e-6f);
    EXPECT_NEAR (m.secondSpectrum[13], 0.001f, 1e-7f);
    EXPECT_FLOAT_EQ (m.firstSpectrum[0], 1.0f);
    EXPECT_EQ (m.cableDb, (std::array<float, 2> { -1.0f, -2.0f }));
    EXPECT_NEAR (m.cableLevel, 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ (m.subwooferAmount, 7.0f);
    EXPECT_EQ (status->changeMask, 0x0A);
    EXPECT_EQ (m.batteryLevel, 100);
    EXPECT_TRUE (m.charging);

    // Slots by index, as pages read them.
    EXPECT_FLOAT_EQ (m.slot (0), 1.0f);
    EXPECT_FLOAT_EQ (m.slot (5), -20.0f);
    // Slots don't follow the payload's order throughout. Slots 0, 5 and 41 match bytes 4, 9 and
    // 45, but byte 16 holds a spectrum's 0.001, not the 0.1 expected in slot 12.
    EXPECT_NEAR (m.slot (12), 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ (m.slot (41), 7.0f);

    p[47] = 0x32;
    EXPECT_EQ (decodeStatus (p.data())->meters.batteryLevel, 50);
    EXPECT_FALSE (decodeStatus (p.data())->meters.charging);

    writeWord (p.data(), 0x02000000);
    EXPECT_FALSE (decodeStatus (p.data()).has_value()) << "another reply leaves the record as it was";
}

TEST (HeadsetProtocol, FirmwareWordsAndInformationBlocks)
{
    EXPECT_EQ (firmwareText (0x11010005), "1.1.1 BUILD 5");
    // The low part of the word is the build in binary: 0x2D reads as 45.
    EXPECT_EQ (firmwareText (0x1203002D), "1.2.3 BUILD 45");

    std::vector<std::uint8_t> p (64, 0);
    writeWord (p.data(), replyAppInfo);
    writeWord (p.data() + 4, 0x11010000);
    writeWord (p.data() + 8, 9);
    const char serial[] = "HS0001234567890"; // 15 characters: only 13 are used
    std::copy (serial, serial + 15, p.begin() + 12);

    const auto own = ownAppInfoFromReply (p.data());
    ASSERT_TRUE (own.has_value());
    EXPECT_EQ (own->profileVersion, 9u);

    const auto linked = linkedHeadsetInfoFromReply (p.data());
    EXPECT_EQ (linked.firmwareVersion, 0x11010000u);
    EXPECT_EQ (headsetSerial (linked), "HS00012345678");
    EXPECT_EQ (describeHeadsetAppInfo (linked), "sn=HS00012345678 fw=1.1.1 b0");

    // With another reply word one decoder returns nothing, while the other, which has no optional
    // to return, gives a default record.
    writeWord (p.data(), 0x80000002);
    EXPECT_FALSE (ownAppInfoFromReply (p.data()).has_value());
    EXPECT_EQ (linkedHeadsetInfoFromReply (p.data()), app_info_headset_dongle_t {});
}

TEST (HeadsetProtocol, CachedSerialIsLatin1AndSafeAsKeyPathAndLogText)
{
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        juce::String expected;
    };
    const Case cases[] = {
        { { 'A', 'B', '1', 0, 'X' }, "AB1" },                            // ends at the first zero
        { { 'M', 0xFC, 'L', 'L', 0xC9 }, juce::CharPointer_UTF8 ("M\xc3\xbcLL\xc3\x89") }, // Latin-1 letters
        { { '.', '.', '/', 'e', 't', 'c' }, ".._etc" },                  // no path separator
        { { 'A', '\\', 'B', ':', 'C' }, "A_B_C" },
        { { 'A', '\n', 'B', 0x1B, ' ', 0x7F }, "A_B___" },               // no line break, escape or space
        { { 'A', 0xA0, 0xD7, 0x85, 'B' }, "A___B" },                     // no-break space, sign, C1 control
    };
    for (const auto& c : cases)
    {
        app_info_headset_dongle_t info;
        // The cases are shorter than the serial field, so each expected text relies on the rest of
        // a new record's field being zero.
        std::copy (c.bytes.begin(), c.bytes.end(), info.serialNumber);
        EXPECT_EQ (headsetSerial (info), c.expected) << c.expected;
    }
}
