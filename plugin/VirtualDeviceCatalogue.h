// Every device the plug-in publishes at start-up, and the factories that build them. All are
// hidden when made; a mixer mode shows its own. In creation order (P1..P6 and Q are private rings):
//
//   1  OLVEX Mix and Mix Screen Control   no streams; the control device, published last
//   2  Mic (Out)                          out 2: its mix overwrites knob ring 1
//   3..9  Chat, Music, Game, Browser, System, Aux 1 / Hardware, Aux 2 / Hardware (OLVEX)
//                                         out 2, per client into knob rings 3..9; System has volume and mute
//  10  PM/AM                              in 4: P1 and P2
//  11  Audience Mix (OLVEX)               in 2: P2
//  12  Voice Chat Mic (OLVEX)             in 2: P3
//  13..15  VOD Track, VOD Track 2, VOD Track 3 (OLVEX)   in 2: P4..P6
//  16  OLVEX MixScreen Mixer              in 24 (knob rings), out 12 (P1..P6)
//  17  Implicit Personal Mix (In)         in 2: Q
//  18  System (OLVEX), Mix family         out 2 with volume and mute, per client into knob ring 7
//  19  OLVEX Mix Mixer                    in 10 (knob rings 3..7), out 2 (Q)
//  20  System (OLVEX), Studio's second port   as 18
//
// The UIDs are in OlvexMixScreenProtocol.h.
#pragma once

#include "ControlDevice.h"
#include "MixerIORequestHandler.h"
#include "SharedZeroTimeStampDevice.h"

#include <aspl/Plugin.hpp>

#include <memory>
#include <string>

namespace olvex::mixscreen
{

inline constexpr const char* kManufacturer = "Marrowfield Works Ltd";
inline constexpr const char* kPlugInBundleIdentifier = "com.MarrowfieldWorks.OLVEX.ASP";
inline constexpr UInt32 kSafetyOffsetFrames = 16;

/** One device of a family: branded devices are published as "<name> (OLVEX)"; an empty icon
    base name means the name. */
struct VirtualDeviceHalf
{
    std::string name;
    std::string uid;
    bool branded = false;
    std::string iconBaseName;
};

/** The handlers of the two mixer devices, kept for clearAllMixers; each is set once, by its factory. */
extern std::shared_ptr<MixerIORequestHandler> gMixScreenIORequestHandler;
extern std::shared_ptr<MixerIORequestHandler> gMixIORequestHandler;

/** The parameters every device shares; the caller adds the UID and the icon. */
aspl::DeviceParameters StandardDeviceParameters (const std::string& name, Float64 sampleRate, bool mixing);

/** A stream of 32-bit float packed linear PCM offering only that format, at each supported rate;
    with controls it also gets a volume and a mute control. */
std::shared_ptr<aspl::Stream> AddCanonicalStreamWithOptionalVolumeControlsAsync (aspl::Device& device, aspl::Direction direction,
                                                                                 Float64 sampleRate, UInt32 channels, bool withControls);

/** The URL text of a file of the plug-in's bundle; empty without the bundle or the file. */
std::string CopyBundleResourceURL (const std::string& fileName);
/** The icon URL of an output device of that knob; empty for a knob without one. */
std::string getKnobIconURL (olvexMixerKnobTypes knob);

std::shared_ptr<SharedZeroTimeStampDevice> CreateOutputDevice (aspl::Plugin& plugin, const VirtualDeviceHalf& half,
                                                               const std::shared_ptr<aspl::ControlDevice>& control,
                                                               std::shared_ptr<StereoFloatBuffer> ring, Float64 sampleRate, bool perClient,
                                                               olvexMixerKnobTypes knob);
/** An output device into the control device's ring of that knob (never NotApplicable). */
std::shared_ptr<SharedZeroTimeStampDevice> CreateMixVirtualOutputDevice (aspl::Plugin& plugin, const VirtualDeviceHalf& half,
                                                                         const std::shared_ptr<aspl::ControlDevice>& control, Float64 sampleRate,
                                                                         bool perClient, olvexMixerKnobTypes knob);
std::shared_ptr<SharedZeroTimeStampDevice> CreateInputDevice (aspl::Plugin& plugin, const VirtualDeviceHalf& half,
                                                              const std::shared_ptr<aspl::ControlDevice>& control,
                                                              std::shared_ptr<const StereoFloatBuffer> ring, Float64 sampleRate);
std::shared_ptr<SharedZeroTimeStampDevice> CreateMixScreenMixerDevice (
    aspl::Plugin& plugin, const std::shared_ptr<aspl::ControlDevice>& control, Float64 sampleRate,
    const std::array<std::shared_ptr<StereoFloatBuffer>, MixerIORequestHandler::kMaxDestinations>& privateRings);
std::shared_ptr<SharedZeroTimeStampDevice> CreateMixMixerDevice (aspl::Plugin& plugin, const std::shared_ptr<aspl::ControlDevice>& control,
                                                                 Float64 sampleRate, std::shared_ptr<StereoFloatBuffer> privateRing);

/** Devices 2 to 16, in order. */
void CreateOlvexMixScreenDevices (aspl::Plugin& plugin, const std::shared_ptr<aspl::ControlDevice>& control, Float64 sampleRate);
/** Devices 17 to 19. */
void CreateOlvexMixDevices (aspl::Plugin& plugin, const std::shared_ptr<aspl::ControlDevice>& control, Float64 sampleRate);
/** Device 20. */
void CreateStudioUSB2Devices (aspl::Plugin& plugin, const std::shared_ptr<aspl::ControlDevice>& control, Float64 sampleRate);

} // namespace olvex::mixscreen
