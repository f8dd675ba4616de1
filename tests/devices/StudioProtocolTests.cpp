/*
 * Checks the byte formats of the Studio's USB exchange without a device: status and encoder
 * replies, link headers, application lists and the firmware upload. Replies are built by hand,
 * given to the decoders and compared with exact values, also just past the limits. Application
 * lists are encoded and decoded again, and also written out byte by byte to show what the decoder
 * refuses. The upload runs against a target in memory that keeps a copy of each packet, so their
 * content and order and the place of the pause can be checked afterwards.
 */
#include "devices/BulkFirmwareUpload.h"
#include "devices/StudioAppListRecords.h"
#include "devices/StudioUsbProtocol.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

using namespace olvex;
using namespace olvex::studio;

namespace
{
using Bytes = std::vector<uint8_t>;

// Stores the lowest byte first whatever the host's byte order: 0.5f is 0x3F000000 and becomes 00
// 00 00 3F.
void putFloat (Bytes& b, size_t offset, float v)
{
    const auto bits = std::bit_cast<uint32_t> (v);
    for (size_t i = 0; i < 4; ++i)
        b[offset + i] = (uint8_t) (bits >> (8 * i));
}

Bytes word3 (uint32_t a, uint32_t b, uint32_t c)
{
    Bytes out (12);
    mic::writeWord (out.data(), a);
    mic::writeWord (out.data() + 4, b);
    mic::writeWord (out.data() + 8, c);
    return out;
}

// The buffer is filled with 0xEE and not with zeros, so an end byte the encoder did not write
// would show. The encoder returns the number of bytes it used, and the rest is cut off.
Bytes encoded (const std::vector<SessionAssignment>& list)
{
    Bytes payload (maxAppListPayloadBytes, 0xEE);
    payload.resize ((size_t) encodeAppList (list, payload.data()));
    return payload;
}

std::vector<SessionAssignment> decoded (const Bytes& payload, int* refused = nullptr)
{
    const auto d = decodeAppList (payload.data(), (int) payload.size());
    if (refused != nullptr)
        *refused = d.refused;
    return d.records;
}
} // namespace

TEST (StudioProtocol, OneStatusReplyCarriesMetersAndBothSpectra)
{
    Bytes reply (512, 0);
    // Entry i is the byte offset of meter i, and the order is not ascending: meter 1 lies at 68,
    // meter 2 at 36. Each meter gets its own value, so a mixed-up pair would show.
    constexpr size_t meterOffsets[] = { 4, 68, 36, 40, 44, 48, 28, 16, 24, 32 };
    for (size_t i = 0; i < 10; ++i)
        putFloat (reply, meterOffsets[i], 0.5f + (float) i);
    for (size_t i = 0; i < 14; ++i)
    {
        // Fourteen floats take 56 bytes, so the noise spectrum fills bytes 72 to 127 and the input
        // spectrum follows directly at 128.
        putFloat (reply, 72 + 4 * i, -50.0f - (float) i);
        putFloat (reply, 128 + 4 * i, -10.0f - (float) i);
    }

    const auto s = statusFromReply (reply.data());
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ (s.meters[i], 0.5f + (float) i) << i;
    EXPECT_EQ (s.noiseSpectrum.front(), -50.0f);
    EXPECT_EQ (s.noiseSpectrum.back(), -63.0f);
    EXPECT_EQ (s.inputSpectrum.front(), -10.0f);
    EXPECT_EQ (s.inputSpectrum.back(), -23.0f);
}

TEST (StudioProtocol, EncoderReports)
{
    struct Case
    {
        Bytes reply;
        bool valid;
        int steps;
        bool held;
    };
    // The three words are header, steps and button. The low byte of the steps is signed: 0xFF is
    // -1, and 0xFFFFFF80 is -128 with the upper bits ignored. 0xFE has bit 0 clear, so the button
    // is not held. Eleven bytes are one short of three words, so nothing is decoded.
    const Case cases[] = {
        { word3 (0xAB000000, 0x03, 1), true, 3, true },
        { word3 (0xAB123456, 0xFF, 0), true, -1, false },          // low bits of the header are free
        { word3 (0xAB000000, 0xFFFFFF80, 0xFE), true, -128, false }, // only bits 0-7 step, bit 0 holds
        { word3 (0xAB000000, 0x00, 1), true, 0, true },
        { word3 (0xAC000000, 0x01, 0), false, 0, false },
        { Bytes (11, 0xAB), false, 0, false },
    };
    for (const auto& c : cases)
    {
        const auto report = decodeEncoderReport (c.reply.data(), (int) c.reply.size());
        ASSERT_EQ (report.has_value(), c.valid);
        if (report)
        {
            EXPECT_EQ (report->steps, c.steps);
            EXPECT_EQ (report->buttonHeld, c.held);
        }
    }
}

TEST (StudioProtocol, LinkReplyLengthsOnEachSide)
{
    struct Case
    {
        uint32_t header;
        std::optional<int> primary, companion;
    };
    // 0x1FC is 508, the largest payload, and 0x1FD is 509. A length that is too large is refused
    // and not cut down to one that fits.
    const Case cases[] = {
        { 0xAC000000, 508, std::nullopt }, // 0: all 508 bytes for the Studio, a keep-alive for the companion
        { 0xAC000005, 5, 5 },
        { 0xAC0001FC, 508, 508 },
        { 0xAC0001FD, std::nullopt, std::nullopt },
        { 0xACFFFFFF, std::nullopt, std::nullopt },
        { 0xA4000010, std::nullopt, std::nullopt }, // a stale parameter reply is no payload
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (primaryLinkPayloadLength (c.header), c.primary) << std::hex << c.header;
        EXPECT_EQ (companionLinkPayloadLength (c.header), c.companion) << std::hex << c.header;
    }
}

//==============================================================================
TEST (AppListRecords, EveryLengthAndChannelRoundTrips)
{
    for (int length = 1; length <= maxRecordNameBytes; ++length)
        for (uint8_t channel = 0; channel <= maxLinkChannel; ++channel)
        {
            const SessionAssignment record { juce::String::repeatedString ("a", length), channel };
            const auto payload = encoded ({ record });
            // The three extra bytes are the length, the channel and the end byte.
            ASSERT_EQ (payload.size(), (size_t) length + 3);
            ASSERT_EQ (payload[0], length);
            ASSERT_EQ (payload.back(), 0);
            ASSERT_EQ (decoded (payload), std::vector<SessionAssignment> { record }) << length << "/" << (int) channel;
        }

    const std::vector<SessionAssignment> list { { "Music", 2 }, { juce::String::fromUTF8 ("Mus\xc3\xafk \xe2\x99\xab"), 0 }, { "Chat", 4 } };
    const auto payload = encoded (list);
    // Music fills bytes 0 to 6, so byte 7 is the second record's length. Its name has 7
    // characters, one of two bytes and one of three, which makes 10 bytes.
    EXPECT_EQ (payload[7], 10) << "the length byte counts UTF-8 bytes";
    EXPECT_EQ (decoded (payload), list);
    EXPECT_EQ (encoded ({ { "Music", 2 } }), (Bytes { 0x05, 0x02, 'M', 'u', 's', 'i', 'c', 0x00 }));
}

TEST (AppListRecords, TheBudgetEndsTheListAndLongNamesAreCutAtACharacter)
{
    // 2 + 250 + 2 + 250 = 504 fits the 507-byte budget; a third record does not.
    const auto name = juce::String::repeatedString ("n", 250);
    // The third record needs 2 + 2 = 4 bytes, and 504 + 4 = 508 is one past the budget, so the
    // whole record is left out.
    const auto payload = encoded ({ { name, 1 }, { name, 2 }, { "xy", 3 } });
    EXPECT_EQ (payload.size(), 505u) << "records then the end byte";
    EXPECT_EQ (payload.back(), 0);
    EXPECT_EQ (decoded (payload).size(), 2u);

    // 254 ASCII bytes then a two-byte character: 256 bytes, cut back to 254, never half a character.
    const auto longName = juce::String::repeatedString ("a", 254) + juce::String::fromUTF8 ("\xc3\xa9");
    const auto cut = encoded ({ { longName, 1 } });
    EXPECT_EQ (cut[0], 254);
    EXPECT_EQ (decoded (cut).front().name, juce::String::repeatedString ("a", 254));
    // The last character fills bytes 2 to 4. A limit of 4 falls inside it, so the cut moves back
    // to 2, while a limit of 5 just holds it.
    EXPECT_EQ (cutAtCharacterBoundary ("ab\xe2\x99\xab", 4), "ab");
    EXPECT_EQ (cutAtCharacterBoundary ("ab\xe2\x99\xab", 5), "ab\xe2\x99\xab");

    EXPECT_EQ (encoded ({}), Bytes { 0 }) << "nothing playing: the end byte alone";
    EXPECT_EQ (encoded ({ { "", 1 }, { "A", 1 } }), (Bytes { 1, 1, 'A', 0 })) << "an empty name would end the list";
}

TEST (AppListRecords, MalformedRecordsFromThePeerAreRefused)
{
    struct Case
    {
        const char* what;
        Bytes record;
    };
    // The length byte is right in each of these, so the decoder can step over the record. C0 80 is
    // a two-byte form of NUL, ED A0 80 encodes U+D800 and C2 85 encodes U+0085.
    const Case refusedRecords[] = {
        { "channel out of range", { 2, 5, 'o', 'k' } },
        { "overlong form", { 2, 1, 0xC0, 0x80 } },
        { "lone continuation byte", { 1, 1, 0x80 } },
        { "surrogate", { 3, 1, 0xED, 0xA0, 0x80 } },
        { "cut sequence", { 2, 1, 'a', 0xE2 } },
        { "line break", { 3, 1, 'a', '\n', 'b' } },
        { "NUL first", { 2, 1, 0, 'a' } },
        { "DEL", { 2, 1, 'a', 0x7F } },
        { "C1 control", { 3, 1, 'a', 0xC2, 0x85 } },
    };
    for (const auto& c : refusedRecords)
    {
        Bytes payload;
        payload.reserve (32);
        // The bad record stands between two good ones, which shows that it is dropped and that
        // reading resumes at the right byte.
        for (const Bytes& part : { Bytes { 2, 1, 'O', 'K' }, c.record, Bytes { 2, 3, 'Z', 'Z', 0 } })
            for (const auto b : part)
                payload.push_back (b);
        int refused = 0;
        const auto records = decoded (payload, &refused);
        EXPECT_EQ (refused, 1) << c.what;
        EXPECT_EQ (records, (std::vector<SessionAssignment> { { "OK", 1 }, { "ZZ", 3 } })) << c.what;
    }

    EXPECT_TRUE (decoded ({ 0, 1, 'a' }).empty()) << "a first length of 0 is the empty list";
    EXPECT_EQ (decoded ({ 1, 2, 'A', 5, 1, 'B' }), (std::vector<SessionAssignment> { { "A", 2 } }))
        << "a record running past the payload ends the list";

    Bytes oversized (600, 'x');
    // The first record takes 2 + 255 = 257 bytes, so the second starts at 257 and would end at
    // 514, past the 508 though within the 600 bytes given.
    oversized[0] = 255;
    oversized[1] = 1;
    oversized[257] = 255; // the second record would reach past byte 508
    oversized[258] = 1;
    EXPECT_EQ (decoded (oversized).size(), 1u) << "nothing past 508 bytes is read";
}

//==============================================================================
namespace
{
/** An in-memory device for the upload: acknowledges every word, records what it got. */
struct MemoryTarget final : IBulkFirmwareTarget
{
    // The length counts bytes, not words. The packet is copied because the upload has a single
    // buffer to build its packets in.
    bool writeWords (juce::uint32* words, int length) override
    {
        const auto* bytes = reinterpret_cast<const uint8_t*> (words);
        writes.emplace_back (bytes, bytes + length);
        return true;
    }
    int readWords (juce::uint32* words, int) override
    {
        words[0] = mic::firmwareAccepted;
        return 4;
    }
    void chunkAccepted() override { ++accepted; }
    // Keeps the number of writes made before the pause; -1 remains if there was none.
    void beforeFinalWord() override { pausedAt = (int) writes.size(); }

    std::vector<Bytes> writes;
    int accepted = 0, pausedAt = -1;
};
} // namespace

TEST (BulkFirmwareUpload, AnImageOfWholeChunksEndsWithTheEndMarkerAfterThePause)
{
    Bytes image (3 * 504);
    // The pattern repeats every 256 bytes and 504 is no multiple of that, so the three chunks
    // differ and one sent twice would show.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (uint8_t) (i * 7);
    juce::uint32 buffer[128];
    MemoryTarget target;

    EXPECT_TRUE (olvex::devices::uploadFirmwareImage (image.data(), image.size(), buffer, target));
    ASSERT_EQ (target.writes.size(), 5u);
    for (juce::uint32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ (target.writes[i].size(), 512u);
        EXPECT_EQ (mic::readWord (target.writes[i].data()), 0x80000000u | i);
        EXPECT_EQ (0, std::memcmp (target.writes[i].data() + 4, image.data() + 504 * i, 504));
        // The 4 header bytes and 504 image bytes end at 508, and the rest of the 512-byte packet
        // is filled up with 0xFF.
        EXPECT_EQ (target.writes[i][508], 0xFF);
    }
    EXPECT_EQ (mic::readWord (target.writes[3].data()), 0x80FFFFFEu);
    EXPECT_EQ (mic::readWord (target.writes[4].data()), 0x80FFFFFFu);
    // Three chunks and the end marker make four; the final word adds none.
    EXPECT_EQ (target.accepted, 4);
    EXPECT_EQ (target.pausedAt, 4) << "the pause falls between the end marker and the final word";
}
