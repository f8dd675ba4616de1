// The one rate the plug-in runs at. Every device reports it as its only available rate and every
// stream offers its format at it alone.
#pragma once

#include <CoreAudio/CoreAudioTypes.h>

#include <array>
#include <vector>

namespace olvex::mixscreen
{

inline constexpr std::array<Float64, 1> kSupportedSampleRates { 96000.0 };

/** Each supported rate as a range from it to itself. */
inline std::vector<AudioValueRange> OlvexGetAvailableSampleRates()
{
    std::vector<AudioValueRange> ranges;
    for (const Float64 rate : kSupportedSampleRates)
        ranges.push_back ({ rate, rate });
    return ranges;
}

inline bool isSupportedSampleRate (Float64 rate)
{
    for (const Float64 supported : kSupportedSampleRates)
        if (rate == supported)
            return true;
    return false;
}

} // namespace olvex::mixscreen
