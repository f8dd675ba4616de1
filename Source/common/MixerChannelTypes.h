#pragma once

// The knob numbering, olvexMixerKnobTypes, is the plug-in protocol's.
#include <OlvexMixScreenProtocol.h>

#include <cstdint>

/** A mixer output, which is also a row of the routing table. */
enum class mixerRecordingDevice : std::int32_t
{
    None = 0,
    PersonalMix = 1,
    AudienceMix = 2,
    ChatMix = 3,
    VodTrack = 4,
    VodTrack2 = 5,
    VodTrack3 = 6
};
