// What the OLVEX App and the OlvexMixScreen plug-in share, and all they share: the knob numbering
// of the plug-in's rings, the UIDs by which the application finds the plug-in's devices, and the
// control device's custom properties (selectors, value layouts, keys, mode names). Both sides
// include this header; nothing else of either side reaches the other.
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

/** The studio-link set whose link rings mode "studioUSB2" routes into. */
inline constexpr const char* kStudioUSB2MultiLinkUID = "OlvexStudioLink_MultiLink_Device_USB2_LINKSET4_UID";
/** Every studio-link device's UID begins with one of these. */
inline constexpr const char* kStudioLinkUIDPrefix = "OlvexStudioLink_";
inline constexpr const char* kStudioLinkUSB2UIDPrefix = "OlvexStudioLinkUSB2_";

/** The companion application's bundle identifier: when it leaves the control device, the plug-in
    hides its devices. */
inline constexpr const char* kCompanionAppBundleID = "com.MarrowfieldWorks.OLVEX";

//==============================================================================
// The control device's custom properties. Each value crosses as one Core Foundation reference
// (data size 8), global scope, main element.

/** A selector: four characters as a big-endian 32-bit code. */
constexpr std::uint32_t fourCharCode (const char (&code)[5])
{
    return (std::uint32_t) (unsigned char) code[0] << 24 | (std::uint32_t) (unsigned char) code[1] << 16
         | (std::uint32_t) (unsigned char) code[2] << 8 | (std::uint32_t) (unsigned char) code[3];
}

/** CFString. Set: a mode name below (exactly, case-sensitively). Get: always "unused". */
inline constexpr std::uint32_t kMixerModeProperty = fourCharCode ("ovmm");
/** CFString, read-only: the plug-in's aggregate rate printed with "%f" ("96000.000000"). */
inline constexpr std::uint32_t kAggregateSampleRateProperty = fourCharCode ("ovns");
/** CFDictionary, read-only: bundle identifier (CFString) -> knob (CFNumber, SInt32) of every
    process that played on a per-client device since the previous read. */
inline constexpr std::uint32_t kKnobClientsProperty = fourCharCode ("ovnk");
/** CFDictionary, write-only: mode name -> { bundle identifier (CFString) -> knob (CFNumber, SInt32,
    0..16) }. Modes missing from the value keep their routes. */
inline constexpr std::uint32_t kKnobRoutesProperty = fourCharCode ("ovnr");
/** CFDictionary, write-only: bundle identifier (CFString) -> process id (CFNumber, SInt32; 0 is
    skipped): processes that play on behalf of that application. Replaces the previous table. */
inline constexpr std::uint32_t kBundleIDAliasesProperty = fourCharCode ("oali");
/** CFDictionary, write-only: one microphone-wrapper pair, { kEnabledKey: CFBoolean, kInKey: device,
    kOutKey: device }; a device is { kNameKey: CFString, kUIDKey: CFString, not empty }. */
inline constexpr std::uint32_t kMicWrapperStateProperty = fourCharCode ("ovwr");
/** CFDictionary, write-only: one studio-link set, { kNumEnabledLinksKey: CFNumber (SInt8),
    kMultiLinkKey: device, kLinksKey: CFArray of exactly kStudioLinkCount devices, link 1 first }. */
inline constexpr std::uint32_t kStudioLinkStateProperty = fourCharCode ("ovst");

// Mode names ('ovmm' values and 'ovnr' keys).
inline constexpr const char* kMixerModeOff = "off";
inline constexpr const char* kMixerModeMic = "mic";
inline constexpr const char* kMixerModeMix = "mix";
inline constexpr const char* kMixerModeMixScreen = "mixScreen";
inline constexpr const char* kMixerModeStudio = "studio";
inline constexpr const char* kMixerModeStudioUSB2 = "studioUSB2";

// Keys of the wrapper and studio-link values.
inline constexpr const char* kEnabledKey = "enabled";
inline constexpr const char* kInKey = "in";
inline constexpr const char* kOutKey = "out";
inline constexpr const char* kNameKey = "name";
inline constexpr const char* kUIDKey = "uid";
inline constexpr const char* kNumEnabledLinksKey = "numEnabledLinks";
inline constexpr const char* kMultiLinkKey = "multilink";
inline constexpr const char* kLinksKey = "links";
inline constexpr int kStudioLinkCount = 4;

// Longest texts the plug-in takes, in UTF-8 bytes with the terminator; longer ones read as empty.
inline constexpr int kModeNameBound = 16;
inline constexpr int kDeviceTextBound = 128; // device names and UIDs
inline constexpr int kBundleIDBound = 256;
} // namespace olvex::mixscreen
