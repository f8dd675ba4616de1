// What the OLVEX App and the OlvexMixScreen plug-in share, and all they share: the knob numbering
// of the plug-in's rings, and the UIDs by which the application finds the plug-in's devices. Both
// sides include this header; nothing else of either side reaches the other.
#pragma once

#include <cstdint>

/** A mixer input: the knob, the plug-in's ring buffer and the matrix mixer input it feeds.
    Values are stored and sent as 32-bit integers, so a value read from outside may lie beyond the
    named ones. */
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

namespace olvex::mixscreen
{
/** Knob values 0..16: one ring each in the plug-in. */
inline constexpr int kKnobCount = 17;

inline constexpr bool isKnob (std::int32_t value) { return value >= 0 && value < kKnobCount; }

// The devices the plug-in publishes at start-up, all hidden until a mixer mode shows them.
inline constexpr const char* kControlDeviceUID = "OlvexMixAndMixScreen_Control_Device_UID";
inline constexpr const char* kMicOutUID = "OlvexMixScreen_MicSpecial_Out_UID";
inline constexpr const char* kChatOutUID = "OlvexMixScreen_Chat_Out_UID";
inline constexpr const char* kMusicOutUID = "OlvexMixScreen_Music_Out_UID";
inline constexpr const char* kGameOutUID = "OlvexMixScreen_Game_Out_UID";
inline constexpr const char* kBrowserOutUID = "OlvexMixScreen_Browser_Out_UID";
inline constexpr const char* kSystemOutUID = "OlvexMixScreen_System_Out_UID";
inline constexpr const char* kAux1OutUID = "OlvexMixScreen_Aux1_Out_UID";
inline constexpr const char* kAux2OutUID = "OlvexMixScreen_Aux2_Out_UID";
inline constexpr const char* kPersonalAndAudienceMixInUID = "OlvexMixScreen_PM_AM_In_UID";
inline constexpr const char* kAudienceMixInUID = "OlvexMixScreen_AudienceMix_In_UID";
inline constexpr const char* kChatMicInUID = "OlvexMixScreen_ChatMic_In_UID";
inline constexpr const char* kVODTrackInUID = "OlvexMixScreen_VODTrack_In_UID";
inline constexpr const char* kVODTrack2InUID = "OlvexMixScreen_VODTrack2_In_UID";
inline constexpr const char* kVODTrack3InUID = "OlvexMixScreen_VODTrack3_In_UID";
inline constexpr const char* kMixScreenMixerUID = "OlvexMixScreen_Mixer_UID";
inline constexpr const char* kMixImplicitPersonalMixInUID = "OlvexMix_ImplicitPersonalMix_In_UID";
inline constexpr const char* kMixSystemOutUID = "OlvexMix_System_Out_UID";
inline constexpr const char* kMixMixerUID = "OlvexMix_Mixer_UID";
inline constexpr const char* kStudioUSB2SystemOutUID = "OlvexStudioUSB2_System_Out_UID";

/** The model UID every device of the plug-in reports. */
inline constexpr const char* kModelUID = "OlvexMixScreen_ASP_ModelUID";
} // namespace olvex::mixscreen
