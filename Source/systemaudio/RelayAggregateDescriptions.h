#pragma once

// The private aggregate devices the application creates to move audio between the plug-in's
// virtual devices and real devices: every key, sub-device order, clock device and flag. Other code
// decides when a relay exists; these decide what its aggregate looks like.

#include "CFSupport.h"

#include <string>

/** Which relay a microphone-relay description is for; it decides the clock device. */
enum class MicRelayStyle : int
{
    mixerInput = 0, // an input device into a mixer input of the plug-in; clocked by the source
    micWrapper = 1, // a Mic or Studio into its wrapper's output device; clocked by the source
    studioLink = 2  // the multi-link device into the Studio (every higher value too); clocked by the target
};

/** Name of every microphone, wrapper and studio-link relay aggregate. */
inline constexpr const char* kMicRelayAggregateName = "OLVEX Mic Relay";

/** Not a HAL key: tells the relay to leave the aggregate's first input stream out of its channel map. */
inline constexpr const char* kRelayLinkHackKey = "linkHack";

/** The relays that play one of the plug-in's mixes on a listening device, indexed by their kind:
    0 the Mix personal mix, 1 the Mix Screen audience mix, 2 the Mix Screen chat microphone. */
struct ListeningDeviceRelayEntry
{
    const char* name;
    const char* uid;
    const char* pluginInputUID;
};
/** Null for a kind outside 0..2. */
const ListeningDeviceRelayEntry* listeningDeviceRelayEntry (int kind);

/** The Mix Screen's personal-or-audience relay to the main listening device. */
inline constexpr ListeningDeviceRelayEntry kMixScreenListeningDeviceRelay { "OLVEX MixScreen LD Relay",
                                                                            "_OLVEX_OlvexMixScreen_LDRelayDevice_UID",
                                                                            "OlvexMixScreen_PM_AM_In_UID" };

/** The two relay aggregates that are destroyed and made again on every use. */
bool isRecreatedOnEveryUse (CFStringRef aggregateUID);

/** Sub-devices target then source; clocked by the source for styles 0 and 1, by the target for 2. */
olvex::cf::Owned<CFDictionaryRef> createMicRelayAggregateDescription (MicRelayStyle style, CFStringRef source, CFStringRef target,
                                                                      CFStringRef relayUID, CFStringRef name);

/** The relay of an input device into a mixer input: UID "_OLVEX:<source UID>:<destination>", and
    "linkHack" for the four studio link outputs ("Link Out", "Link 2 Out", ...). */
olvex::cf::Owned<CFDictionaryRef> createMixerInputRelayAggregateDescription (CFStringRef source, CFStringRef target,
                                                                             const std::string& destinationName);

/** Inputs then outputs, clocked by the first input; null when there is no input. */
olvex::cf::Owned<CFDictionaryRef> CreateVirtualToListeningDeviceRelayAggregateDescription (CFStringRef name, CFStringRef uid,
                                                                                           CFArrayRef inputs, CFArrayRef outputs);
olvex::cf::Owned<CFDictionaryRef> OlvexMix_CreateMixToListeningDeviceRelayAggregateDescription (CFStringRef name, CFStringRef uid,
                                                                                                CFStringRef input, CFStringRef output);

/** The tap-based aggregate that reads what a device plays ("OLVEX Headphone Loopback"). */
olvex::cf::Owned<CFDictionaryRef> createHeadphoneLoopbackAggregateDescription (CFStringRef tapUUID);
