/*
 * Packs application names and link channels into length-prefixed records and reads them back from
 * a peer's bytes. Encoding cuts names on character boundaries; decoding checks each record's
 * bounds before touching its contents, then passes the name through the UTF-8 check, which decodes
 * one character at a time.
 */
#include "devices/StudioAppListRecords.h"

#include <cstring>

namespace olvex::studio
{
namespace
{
bool isContinuation (uint8_t b) { return (b & 0xC0) == 0x80; }

/** Length of the well-formed sequence starting at bytes[0] and its code point; 0 when malformed. */
size_t decodeOne (const uint8_t* bytes, size_t available, uint32_t& codePoint)
{
    // The caller guarantees at least one byte. C3 A9 takes the two-byte case: 3 from the lead,
    // then (3 << 6) | 0x29 = 0xE9.
    const uint8_t lead = bytes[0];
    size_t length;
    uint32_t minimum;
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) { length = 2; minimum = 0x80; codePoint = lead & 0x1Fu; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; minimum = 0x800; codePoint = lead & 0x0Fu; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; minimum = 0x10000; codePoint = lead & 0x07u; }
    else return 0;

    if (length > available)
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if (! isContinuation (bytes[i]))
            return 0;
        codePoint = (codePoint << 6) | (bytes[i] & 0x3Fu);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80, and is refused.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

bool isControl (uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
} // namespace

bool isCleanUtf8Text (const uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i < length;)
    {
        uint32_t c = 0;
        const auto n = decodeOne (bytes + i, length - i, c);
        if (n == 0 || isControl (c))
            return false;
        i += n;
    }
    return true;
}

std::string cutAtCharacterBoundary (const std::string& utf8, size_t maxBytes)
{
    if (utf8.size() <= maxBytes)
        return utf8;
    // Reading utf8[end] is in range because the text is longer than maxBytes. With bytes 61 C3 A9
    // and a limit of 2, end moves from 2 to 1 and only 61 is kept.
    size_t end = maxBytes;
    // Step back over the continuation bytes of a character cut in two.
    while (end > 0 && isContinuation ((uint8_t) utf8[end]))
        --end;
    return utf8.substr (0, end);
}

int encodeAppList (const std::vector<SessionAssignment>& list, uint8_t* payload)
{
    int position = 0;
    int remaining = appListRecordBudget;
    for (const auto& entry : list)
    {
        const auto name = cutAtCharacterBoundary (entry.name.toStdString(), maxRecordNameBytes);
        if (name.empty())
            continue; // a length of 0 would end the list here
        const int n = (int) name.size();
        // A 255-byte name takes 257 of the 507 bytes and leaves 250, so a second such name ends
        // the list.
        if (n + 2 > remaining)
            break;
        payload[position] = (uint8_t) n;
        payload[position + 1] = entry.channel;
        std::memcpy (payload + position + 2, name.data(), (size_t) n);
        position += n + 2;
        remaining -= n + 2;
    }
    // The budget keeps position at 507 or less, so the end byte still fits into 508.
    payload[position] = 0;
    return position + 1;
}

DecodedAppList decodeAppList (const uint8_t* payload, int length)
{
    DecodedAppList out;
    // A negative length becomes 0 and yields an empty list.
    const int end = juce::jlimit (0, maxAppListPayloadBytes, length);
    int position = 0;
    while (position < end && payload[position] != 0)
    {
        const int n = payload[position];
        if (position + 2 + n > end)
            break;
        const uint8_t channel = payload[position + 1];
        const uint8_t* name = payload + position + 2;
        // A refused record is still stepped over by its length, so the records after it are read.
        if (channel > maxLinkChannel || ! isCleanUtf8Text (name, (size_t) n))
            ++out.refused;
        else
            out.records.push_back ({ juce::String::fromUTF8 (reinterpret_cast<const char*> (name), n), channel });
        position += n + 2;
    }
    return out;
}
} // namespace olvex::studio
