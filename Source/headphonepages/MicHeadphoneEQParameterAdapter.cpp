/*
 * Translates headset parameter ids into Mic or Studio rows and passes reads and writes to the
 * bound device. Each accessor first picks out ids needing conversion, then tries mapToMic, and
 * falls back to a local table when no device is bound or the id has no row. The hearing test
 * borrows two device levels, monitor and headphone: each is saved on the first request and written
 * back on release, so requests and releases belong in pairs.
 */
#include "headphonepages/MicHeadphoneEQParameterAdapter.h"

#include "parameters/MicTreeData.h"

#include <cmath>
#include <cstring>

namespace
{
using H = HeadsetAudioParameters;

constexpr unsigned idOf (H id) { return static_cast<unsigned> (id); }

/** The single ids that have a row on the Mic and Studio. */
struct SingleRow
{
    H id;
    unsigned row;
};
// Looked up by id in mapToMic; an id found neither here nor in the EQ range stays in the local
// tables.
constexpr SingleRow singleRows[] = {
    { H::MicMonitorLevel, 2 },
    { H::HeadphoneLevel, 3 },
    { H::OutputGain, 6 },
    { H (246), 4 },
    { H::HeadphoneAmpPower, 1 },
    { H::LevelLink, 0 },
    { H::Balance, 235 },
    { H::OutputMode, 236 },
};

// The EQ ids are one contiguous block that keeps its order on the device, shifted by five: id 229
// becomes row 234, just below the balance at 235.
constexpr unsigned firstEqId = idOf (H::HeadphoneEqLink), lastEqId = 229, eqRowOffset = 5;
// This is a device row, not a headset id: headset id 246 is a different parameter and goes to row
// 4.
constexpr auto bassExtensionRow = MicAudioParameters (246);
constexpr auto monitorRow = MicAudioParameters::MonitorLevel;
constexpr auto headphoneRow = MicAudioParameters::HeadphoneLevel;
constexpr float pinTolerance = 0.5f;

/** Nearest whole number, ties to even; a NaN or an infinity gives 0 (converting those is undefined). */
long long roundedOrZero (float v)
{
    return std::isfinite (v) ? std::llrint ((double) v) : 0;
}
} // namespace

MicHeadphoneEQParameterAdapter::MicHeadphoneEQParameterAdapter (HeadphoneEQHost h) : host (h)
{
    // Gives both sides' nine bands a usable frequency and Q while no device is bound; without an
    // entry a local read returns 0.
    for (int side = 0; side < 2; ++side)
        for (int band = 0; band < 9; ++band)
        {
            localFloatValues[idOf (headphoneEqId (side, band, HeadsetEqField::Frequency))] = 1000.0f;
            localFloatValues[idOf (headphoneEqId (side, band, HeadsetEqField::Q))] = 0.7f;
        }
}

MicHeadphoneEQParameterAdapter::~MicHeadphoneEQParameterAdapter() = default;

// On false the row is left unset, so callers may use it only after a true result.
bool MicHeadphoneEQParameterAdapter::mapToMic (H id, MicAudioParameters& row) const
{
    const auto h = idOf (id);
    if (h >= firstEqId && h <= lastEqId)
    {
        row = MicAudioParameters (h + eqRowOffset);
        return true;
    }
    for (const auto& single : singleRows)
        if (single.id == id)
        {
            row = MicAudioParameters (single.row);
            return true;
        }
    return false;
}

float MicHeadphoneEQParameterAdapter::getParameterF (H id)
{
    // The local copy keeps the device object alive for the whole call, even if the binding is
    // replaced meanwhile.
    const auto mic = micInterface;
    if (id == H::BassExtensionAmount)
        return mic != nullptr ? mic->getParameterF (bassExtensionRow) : 0.0f;

    // The balance is signed but stored in an unsigned row. Going through int restores the sign:
    // 4294967246 reads as -50.
    if (MicAudioParameters row; mic != nullptr && mapToMic (id, row))
        return id == H::Balance ? (float) (int) mic->getParameterU (row) : mic->getParameterF (row);

    // Float and unsigned values have separate local tables, so a value set with setParameterF is
    // not seen by getParameterU while it is held locally.
    const auto local = localFloatValues.find (idOf (id));
    return local != localFloatValues.end() ? local->second : 0.0f;
}

unsigned MicHeadphoneEQParameterAdapter::getParameterU (H id)
{
    const auto mic = micInterface;
    if (id == H::BassExtensionAmount)
        return mic != nullptr ? (unsigned) roundedOrZero (mic->getParameterF (bassExtensionRow)) : 0u;

    if (MicAudioParameters row; mic != nullptr && mapToMic (id, row))
        return mic->getParameterU (row);

    const auto local = localUintValues.find (idOf (id));
    return local != localUintValues.end() ? local->second : 0u;
}

int MicHeadphoneEQParameterAdapter::getParameterI (H id)
{
    const auto mic = micInterface;
    if (MicAudioParameters row; mic != nullptr && mapToMic (id, row))
        return (int) mic->getParameterU (row);

    // Shares the unsigned table with getParameterU; a negative value is stored as its unsigned
    // counterpart and comes back through the cast.
    const auto local = localUintValues.find (idOf (id));
    return local != localUintValues.end() ? (int) local->second : 0;
}

void MicHeadphoneEQParameterAdapter::setParameterF (H id, float value)
{
    const auto mic = micInterface;
    if (id == H::BassExtensionAmount)
    {
        if (mic != nullptr)
        {
            // Whole steps of 0 to 10; anything not finite is taken as 0.
            const auto amount = std::isfinite (value) ? std::trunc (juce::jlimit (0.0f, 10.0f, value)) : 0.0f;
            // The fraction is dropped, not rounded: 7.9 is sent as 7, and 12 is limited to 10.
            mic->setParameterF (bassExtensionRow, amount);
        }
        // Returns even when unbound, so a bass amount set without a device is discarded rather
        // than kept locally.
        return;
    }

    if (MicAudioParameters row; mic != nullptr && mapToMic (id, row))
    {
        // Limited while still a long long, so the narrowing to int cannot overflow. For example,
        // -30.6 rounds to -31 and is stored as 4294967265, which getParameterF turns back into
        // -31.
        if (id == H::Balance)
            mic->setParameterU (row, (unsigned) (int) juce::jlimit (-100LL, 100LL, roundedOrZero (value)));
        else
            mic->setParameterF (row, value);
        return;
    }

    localFloatValues[idOf (id)] = value;
}

void MicHeadphoneEQParameterAdapter::setParameterU (H id, unsigned value)
{
    const auto mic = micInterface;
    if (id == H::BassExtensionAmount)
    {
        // Limited before the conversion to float, so 250 is sent as 10.
        if (mic != nullptr)
            mic->setParameterF (bassExtensionRow, (float) juce::jmin (value, 10u));
        return;
    }

    if (MicAudioParameters row; mic != nullptr && mapToMic (id, row))
    {
        mic->setParameterU (row, value);
        return;
    }

    localUintValues[idOf (id)] = value;
}

void MicHeadphoneEQParameterAdapter::setParameterI (H id, int value)
{
    const auto mic = micInterface;
    if (MicAudioParameters row; mic != nullptr && mapToMic (id, row))
    {
        mic->setParameterU (row, (unsigned) value);
        return;
    }

    localUintValues[idOf (id)] = (unsigned) value;
}

//==============================================================================
void MicHeadphoneEQParameterAdapter::muteMicForHearingTest (bool mute)
{
    const auto mic = micInterface;
    if (mic == nullptr)
        return;

    if (mute)
    {
        // Only the first mute saves the level. A repeated one would otherwise save the -100
        // written below, and the user's level would be lost.
        if (! monitorSaved)
        {
            savedMonitorLevel = mic->getParameterF (monitorRow);
            monitorSaved = true;
        }
        mic->setParameterF (monitorRow, -100.0f);
    }
    else if (monitorSaved)
    {
        // An unmute without an earlier mute does nothing, so the device's level is never
        // overwritten with the initial savedMonitorLevel.
        mic->setParameterF (monitorRow, savedMonitorLevel);
        monitorSaved = false;
    }
}

void MicHeadphoneEQParameterAdapter::pinHeadphoneLevelForHearingTest (bool pin)
{
    const auto mic = micInterface;
    if (mic == nullptr)
        return;

    if (pin)
    {
        if (! headphoneLevelPinned)
        {
            savedHeadphoneLevel = mic->getParameterF (headphoneRow);
            headphoneLevelPinned = true;
        }
        // Writes only when the device is more than 0.5 away, so repeated calls don't resend the
        // level. With a target of -35, a reading of -35.3 is left alone and -36 is corrected.
        if (std::abs (mic->getParameterF (headphoneRow) - hearingTestLevel) > pinTolerance)
            mic->setParameterF (headphoneRow, hearingTestLevel);
    }
    else if (headphoneLevelPinned)
    {
        mic->setParameterF (headphoneRow, savedHeadphoneLevel);
        headphoneLevelPinned = false;
    }
}

void MicHeadphoneEQParameterAdapter::setHearingTestHpLevelDb (float db)
{
    // Kept within -70 to 0: -90 becomes -70 and 6 becomes 0. The value is stored even when nothing
    // is pinned or bound, and the next pin uses it.
    hearingTestLevel = db < -70.0f ? -70.0f : juce::jmin (db, 0.0f);

    const auto mic = micInterface;
    if (headphoneLevelPinned && mic != nullptr
        && std::abs (mic->getParameterF (headphoneRow) - hearingTestLevel) > pinTolerance)
        mic->setParameterF (headphoneRow, hearingTestLevel);
}

//==============================================================================
//==============================================================================
MeterRecord MicHeadphoneEQParameterAdapter::getMeterData()
{
    MeterRecord record;
    if (const auto mic = micInterface; mic != nullptr)
    {
        const auto meters = mic->getMeterData();
        // Stops the build if the device's meter array is no longer ten words, since the copy
        // relies on that size. Fields of the record after those words keep their initial values.
        static_assert (sizeof (meters) == 10 * sizeof (std::uint32_t));
        std::memcpy (static_cast<void*> (&record), meters.data(), sizeof (meters)); // the first ten 32-bit slots share the layout
    }
    return record;
}

juce::String MicHeadphoneEQParameterAdapter::getFirmwareString()
{
    const auto mic = micInterface;
    return mic != nullptr ? mic->getFirmwareString() : juce::String();
}
