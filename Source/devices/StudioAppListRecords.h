#pragma once

#include <JuceHeader.h>

#include <cstdint>
#include <string>
#include <vector>

/** The application-list records that the two computers of a Studio exchange through its link,
    in both directions: records of {name length L (1-255), link channel, L bytes of UTF-8 name},
    then one byte 0. Records and end byte together take at most 508 bytes. Pure functions. */
namespace olvex::studio
{
/** One application and the link channel it plays into (0 none, 1-4 "Link Out" .. "Link 4 Out"). */
struct SessionAssignment
{
    juce::String name;
    uint8_t channel = 0;

    bool operator== (const SessionAssignment&) const = default;
};

constexpr int maxAppListPayloadBytes = 508;
constexpr int appListRecordBudget = maxAppListPayloadBytes - 1; // room for the end byte
constexpr int maxRecordNameBytes = 255;
constexpr uint8_t maxLinkChannel = 4;

/** Writes the records of `list` and the end byte into `payload`, which holds at least 508 bytes,
    and returns the bytes written (end byte included). A name longer than a record allows is cut
    at a character boundary; the list ends before the first record that does not fit the budget;
    an empty name ends nothing, it is skipped. */
int encodeAppList (const std::vector<SessionAssignment>& list, uint8_t* payload);

/** What a peer's payload held. */
struct DecodedAppList
{
    std::vector<SessionAssignment> records; // the acceptable ones, in payload order
    int refused = 0;                        // records skipped as malformed
};

/** Reads records from a peer's payload of `length` bytes (at most 508 are looked at). Reading
    ends at a length byte of 0 or before a record that would run past the end. A record is
    refused when its name is not valid UTF-8, holds a control character or NUL, or when its
    channel is above 4. */
DecodedAppList decodeAppList (const uint8_t* payload, int length);

/** The longest start of `utf8` of at most maxBytes bytes that ends on a character boundary. */
std::string cutAtCharacterBoundary (const std::string& utf8, size_t maxBytes);

/** True for well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF) without
    control characters (C0, DEL, C1). */
bool isCleanUtf8Text (const uint8_t* bytes, size_t length);
} // namespace olvex::studio
