#pragma once

// The names the mixer controls and routers print for a device family and a mix.

#include "common/HardwareType.h"
#include "common/MixerChannelTypes.h"

namespace olvex::systemaudio
{
/** "mic", "mix", "mixScreen", "studio", "headset", "headsetDongle"; "notDefined" for None, empty for
    any other value. */
const char* hardwareTypeName (HardwareType type);
/** "personalMix", "audience", "chatMic", "vodTrack", "vodTrack2", "vodTrack3"; "not_applicable" for
    any other value. */
const char* mixName (mixerRecordingDevice mix);
} // namespace olvex::systemaudio
