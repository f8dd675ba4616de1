#pragma once

#include "common/MixerChannelTypes.h"

#include <cstdint>

/** What a mute press silences. A fader holds 0 only when an old tree lacked the key. */
enum class MuteModes : std::int32_t
{
    MuteToAll = 42,
    MuteToAudience = 43,
    MuteToSelf = 44,      // the personal mix
    MuteToChat = 45,
    MuteToVodTracks = 46,
    Unlabelled = 47       // accepted by the mute-mode button, shown without a label
};

/** Kind of an audio source a Mix fader can carry. */
enum class AudioSourceType : std::int32_t
{
    InputDevice = 1,  // recording device
    OutputDevice = 2, // playback device
    Application = 3,
    Other = 4         // the single "Listening Device" entry
};
