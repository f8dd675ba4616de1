/*
 * Builds the dictionaries from which private aggregate devices are created; no device is made
 * here. The relay builders end in one shared helper, and they differ in the order of the
 * sub-devices and in which is the main one, whose clock the aggregate follows. Order matters
 * because an aggregate's channels run through its sub-devices in list order. The headphone
 * loopback stands apart: it holds a tap and no sub-device.
 */
#include "RelayAggregateDescriptions.h"

#include <CoreAudio/CoreAudio.h>

#include <array>
#include <vector>

using olvex::cf::Owned;

namespace
{
// Indexed by OlvexMixListeningDeviceRelaySingleton::Kind, so the order must follow that enum;
// isRecreatedOnEveryUse also relies on entry 0.
constexpr std::array<ListeningDeviceRelayEntry, 3> listeningDeviceRelays { {
    { "OLVEX Mix LD Relay", "_OLVEX_OlvexMix_LDRelayDevice_UID", "OlvexMix_ImplicitPersonalMix_In_UID" },
    { "OLVEX MixScreen Audience Mix Relay", "_OLVEX_OlvexMixScreen_AudienceMixRelayDevice_UID", "OlvexMixScreen_AudienceMix_In_UID" },
    { "OLVEX MixScreen Chat Mic Relay", "_OLVEX_OlvexMixScreen_ChatMicRelayDevice_UID", "OlvexMixScreen_ChatMic_In_UID" },
} };

/** {"uid": uid, "drift": 1}: drift compensation on every sub-device, the clock device included. */
Owned<CFDictionaryRef> subDeviceEntry (CFStringRef uid)
{
    auto one = olvex::cf::makeNumber (1);
    return olvex::cf::makeDictionary ({ { kAudioSubDeviceUIDKey, uid }, { kAudioSubDeviceDriftCompensationKey, one.get() } });
}

// main must be the UID of one of subDevices. entries owns the dictionaries while items only
// borrows them, so entries has to live until the array is made.
Owned<CFDictionaryRef> privateAggregate (CFStringRef name, CFStringRef uid, const std::vector<CFStringRef>& subDevices, CFStringRef main)
{
    std::vector<Owned<CFDictionaryRef>> entries;
    std::vector<CFTypeRef> items;
    for (auto subDevice : subDevices)
    {
        entries.push_back (subDeviceEntry (subDevice));
        items.push_back (entries.back().get());
    }
    auto subDeviceList = olvex::cf::makeArray (items);
    auto one = olvex::cf::makeNumber (1);
    return olvex::cf::makeDictionary ({ { kAudioAggregateDeviceNameKey, name },
                                        { kAudioAggregateDeviceUIDKey, uid },
                                        { kAudioAggregateDeviceSubDeviceListKey, subDeviceList.get() },
                                        { kAudioAggregateDeviceMainSubDeviceKey, main },
                                        { kAudioAggregateDeviceIsPrivateKey, one.get() } });
}

// The strings are borrowed from the array, whose elements must be CFStrings as the cast is
// unchecked. A null array gives an empty list.
std::vector<CFStringRef> stringsOf (CFArrayRef array)
{
    std::vector<CFStringRef> strings;
    for (CFIndex i = 0; array != nullptr && i < CFArrayGetCount (array); ++i)
        strings.push_back ((CFStringRef) CFArrayGetValueAtIndex (array, i));
    return strings;
}

bool isStudioLinkOutput (const std::string& destinationName)
{
    for (auto* link : { "Link Out", "Link 2 Out", "Link 3 Out", "Link 4 Out" })
        if (destinationName == link)
            return true;
    return false;
}
} // namespace

const ListeningDeviceRelayEntry* listeningDeviceRelayEntry (int kind)
{
    return kind >= 0 && kind < (int) listeningDeviceRelays.size() ? &listeningDeviceRelays[(size_t) kind] : nullptr;
}

// The comparison is exact, and a null UID matches nothing.
bool isRecreatedOnEveryUse (CFStringRef aggregateUID)
{
    for (auto* uid : { kMixScreenListeningDeviceRelay.uid, listeningDeviceRelays[0].uid })
        if (aggregateUID != nullptr && CFStringCompare (aggregateUID, olvex::cf::makeString (uid).get(), 0) == kCFCompareEqualTo)
            return true;
    return false;
}

Owned<CFDictionaryRef> createMicRelayAggregateDescription (MicRelayStyle style, CFStringRef source, CFStringRef target,
                                                           CFStringRef relayUID, CFStringRef name)
{
    // The test rests on the enumerators' order, so a new MicRelayStyle is classed by its position.
    // The target stays first in the list whichever device is main, because the mic relay's link
    // hack drops the first input stream as the target's.
    const auto main = style >= MicRelayStyle::studioLink ? target : source;
    return privateAggregate (name, relayUID, { target, source }, main);
}

Owned<CFDictionaryRef> createMixerInputRelayAggregateDescription (CFStringRef source, CFStringRef target, const std::string& destinationName)
{
    // Source and destination are both in the UID, so different pairs get different aggregates:
    // source "A" and destination "Link Out" give "_OLVEX:A:Link Out".
    Owned<CFStringRef> relayUID (CFStringCreateWithFormat (kCFAllocatorDefault, nullptr, CFSTR ("%s:%@:%s"), "_OLVEX", source,
                                                           destinationName.c_str()));
    auto description = createMicRelayAggregateDescription (MicRelayStyle::mixerInput, source, target, relayUID.get(),
                                                           olvex::cf::makeString (kMicRelayAggregateName).get());
    if (! isStudioLinkOutput (destinationName))
        return description;
    // The finished description is immutable, so the key goes into a copy. release() hands that
    // reference to the returned Owned, with no extra retain to balance.
    Owned<CFMutableDictionaryRef> withLinkHack (CFDictionaryCreateMutableCopy (kCFAllocatorDefault, 0, description.get()));
    CFDictionarySetValue (withLinkHack.get(), olvex::cf::makeString (kRelayLinkHackKey).get(), kCFBooleanTrue);
    return Owned<CFDictionaryRef> (withLinkHack.release());
}

Owned<CFDictionaryRef> CreateVirtualToListeningDeviceRelayAggregateDescription (CFStringRef name, CFStringRef uid, CFArrayRef inputs,
                                                                                CFArrayRef outputs)
{
    auto subDevices = stringsOf (inputs);
    // The first input becomes the main device, so without inputs the result is empty. Missing
    // outputs are accepted.
    if (subDevices.empty())
        return {};
    const auto main = subDevices.front();
    for (auto output : stringsOf (outputs))
        subDevices.push_back (output);
    return privateAggregate (name, uid, subDevices, main);
}

// The sub-devices are input then output with the input as main, so the plug-in's mix device sets
// the clock and the listening device is drift-corrected to it.
Owned<CFDictionaryRef> OlvexMix_CreateMixToListeningDeviceRelayAggregateDescription (CFStringRef name, CFStringRef uid, CFStringRef input,
                                                                                     CFStringRef output)
{
    auto inputs = olvex::cf::makeArray ({ input });
    auto outputs = olvex::cf::makeArray ({ output });
    return CreateVirtualToListeningDeviceRelayAggregateDescription (name, uid, inputs.get(), outputs.get());
}

// The tap's UUID ends the UID, so each tap has its own aggregate. The temporary name string lives
// until the return expression ends, so its pointer is valid throughout the makeDictionary call.
Owned<CFDictionaryRef> createHeadphoneLoopbackAggregateDescription (CFStringRef tapUUID)
{
    Owned<CFStringRef> uid (CFStringCreateWithFormat (kCFAllocatorDefault, nullptr, CFSTR ("com.olvex.headphone-loopback.%@"), tapUUID));
    auto tap = olvex::cf::makeDictionary ({ { kAudioSubTapUIDKey, tapUUID }, { kAudioSubTapDriftCompensationKey, kCFBooleanTrue } });
    auto taps = olvex::cf::makeArray ({ tap.get() });
    return olvex::cf::makeDictionary ({ { kAudioAggregateDeviceNameKey, olvex::cf::makeString ("OLVEX Headphone Loopback").get() },
                                        { kAudioAggregateDeviceUIDKey, uid.get() },
                                        { kAudioAggregateDeviceTapListKey, taps.get() },
                                        { kAudioAggregateDeviceTapAutoStartKey, kCFBooleanFalse },
                                        { kAudioAggregateDeviceIsPrivateKey, kCFBooleanTrue } });
}
