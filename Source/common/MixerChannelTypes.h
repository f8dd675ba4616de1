#pragma once

#include <cstdint>

/** A mixer input: the knob, the plug-in's ring buffer and the matrix mixer input it feeds.
    Shared by the application and the plug-in; values are stored and sent as 32-bit integers, so
    a value read from outside may lie beyond the named ones. */
enum class olvexMixerKnobTypes : std::int32_t
{
    NotApplicable = 0,  // no knob: the Mix controller's plain faders
    Mic = 1,
    ListeningDevice = 2,
    Chat = 3,
    Music = 4,
    Game = 5,
    Browser = 6,
    System = 7,
    Aux1 = 8,
    Aux2 = 9,
    Hardware = 10,
    Hardware2 = 11,
    OlvexMic = 12,      // the maker's own microphone
    LinkIn1 = 13,       // the four inputs of the Studio's second-computer link
    LinkIn2 = 14,
    LinkIn3 = 15,
    LinkIn4 = 16
};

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
