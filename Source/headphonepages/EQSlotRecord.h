#pragma once

#include <array>

/** What the headphone EQ editor knows of one band slot of one ear beyond the device's values. */
struct EQSlotRecord
{
    /** The slot holds a hearing-compensation band. */
    bool personalisation = false;
    /** The band mirrors the other ear's slot while the ears are unlinked. */
    bool follower = false;
    /** The compensation band's full-strength gain, dB. */
    float storedGain = 0.0f;

    bool operator== (const EQSlotRecord&) const = default;
};

/** One ear's records, index = band slot. */
using EQSlotRecords = std::array<EQSlotRecord, 9>;
