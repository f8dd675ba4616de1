/*
 * Turns routing requests made with display names into relays held by the device hub. An input
 * route resolves both names to UIDs, builds an aggregate description from them and takes the relay
 * UID in it as the identity of the route: it reveals a duplicate, and the destructor finds the
 * relay by it. Output mixes go to a chat-mic relay created on demand or to the Mix Screen
 * listening relay, which is switched over. The relays are shared through the hub, while routeUID
 * and routingChatMic record what this router asked for.
 */
#include "CorvadineAudioRouter.h"

#include "CoreAudioUtilities.h"
#include "MacAudioDeviceDiscovery.h"
#include "MacAudioDeviceManager.h"
#include "MixPreviewEventManager.h"
#include "MixerNames.h"
#include "OlvexDeviceHub.h"
#include "OlvexDeviceUIDs.h"
#include "RelayAggregateDescriptions.h"

#include <OlvexMixScreenProtocol.h>
#include <os/log.h>

#include <algorithm>
#include <cstdio>

using olvex::systemaudio::hardwareTypeName;
using olvex::systemaudio::mixName;
namespace proto = olvex::mixscreen;

namespace
{
// A display name paired with a device UID. The name is matched whole in mixerInputTargets, but
// only as a prefix in pluginInputsByPrefix.
struct NamedDevice
{
    const char* name;
    const char* uid;
};

// Mixer inputs of the Mix Screen mixer fed by a plug-in output device.
constexpr NamedDevice mixerInputTargets[] = {
    { "Mic", proto::kMicOutUID },
    { "Aux 1", proto::kAux1OutUID },
    { "Aux 2", proto::kAux2OutUID },
};
// The first port's studio link devices, by link index.
constexpr const char* linkOutputs[] = { "Link Out", "Link 2 Out", "Link 3 Out", "Link 4 Out" };

// The plug-in's own inputs, by how their display name begins; tried in this order.
constexpr NamedDevice pluginInputsByPrefix[] = {
    { "Audience Mix", proto::kAudienceMixInUID },
    { "Voice Chat Mic", proto::kChatMicInUID },
    { "VOD Track 2", proto::kVODTrack2InUID },
    { "VOD Track 3", proto::kVODTrack3InUID },
    { "VOD Track", proto::kVODTrackInUID },
};
} // namespace

CorvadineAudioRouter::CorvadineAudioRouter (HardwareType type) : hardwareType (type)
{
    std::printf ("CorvadineAudioRouter::CorvadineAudioRouter:(%p) CTOR %i - %s\n", (void*) this, (int) type, hardwareTypeName (type));
}

CorvadineAudioRouter::~CorvadineAudioRouter()
{
    std::printf ("CorvadineAudioRouter::~CorvadineAudioRouter:(%p) DTOR %s, chatMic: %i\n", (void*) this, hardwareTypeName (hardwareType),
                 (int) routingChatMic);
    if (routeUID.empty())
        return;
    auto& relays = OlvexDeviceHub::current().getMixerInputRelays();
    const auto uid = olvex::cf::makeString (routeUID);
    auto found = std::find_if (relays.begin(), relays.end(), [&] (auto& relay) { return CFStringCompare (relay->getRelayUID(), uid.get(), 0) == kCFCompareEqualTo; });
    // The relay may already be gone, for instance when another router with the same routeUID
    // erased it first.
    if (found == relays.end())
    {
        std::printf ("CorVadineAudioRouter::startRoutingAudioForMicDevice:(%p) error stopping mic\n", (void*) this);
        return;
    }
    relays.erase (found); // stops and releases it; its aggregate stays
}

std::string CorvadineAudioRouter::targetDeviceForMixerInput (const juce::String& mixerInputName)
{
    for (auto& input : mixerInputTargets)
        if (mixerInputName == input.name)
            return input.uid;
    // The position in linkOutputs doubles as the link index, so "Link 3 Out" asks for index 2.
    // Reordering the array would change which device each name reaches.
    for (int index = 0; index < (int) std::size (linkOutputs); ++index)
        if (mixerInputName == linkOutputs[index])
        {
            std::string uid;
            MacAudioDeviceDiscovery::CreateStudioLinkWrapperDeviceUid (kFirstPortLinkSetCode, MacAudioDeviceDiscovery::USB1, index, uid);
            return uid;
        }
    return {};
}

std::string CorvadineAudioRouter::sourceDeviceForInput (const juce::String& inputDeviceName)
{
    std::string uid;
    // The display-name map is asked first, so a device it knows wins over a plug-in input whose
    // prefix also fits.
    if (deviceNameToStdDeviceUID (inputDeviceName, uid))
        return uid;
    // The plain "VOD Track" entry has to stay behind "VOD Track 2" and "VOD Track 3", because
    // their names begin with it too. Placed first, it would give "VOD Track 2" the UID
    // kVODTrackInUID.
    for (auto& input : pluginInputsByPrefix)
        if (inputDeviceName.startsWith (input.name))
            return input.uid;
    return {};
}

int CorvadineAudioRouter::startRoutingInputDeviceToMixerPlaybackDevice (juce::String inputDeviceName, juce::String mixerInputName)
{
    std::printf ("CorvadineAudioRouter::startRoutingInputDeviceToMixerPlaybackDevice:(%p) %s, %s (%s)\n", (void*) this,
                 inputDeviceName.toRawUTF8(), mixerInputName.toRawUTF8(), hardwareTypeName (hardwareType));
    // Both names are resolved before the hub is touched, so an error return leaves the relays and
    // routeUID unchanged. The target is checked first, so when both names are unknown the result
    // is unknownMixerInput.
    const auto target = targetDeviceForMixerInput (mixerInputName);
    if (target.empty())
        return unknownMixerInput;
    const auto source = sourceDeviceForInput (inputDeviceName);
    if (source.empty())
        return inputDeviceNotFound;

    auto description = createMixerInputRelayAggregateDescription (olvex::cf::makeString (source).get(), olvex::cf::makeString (target).get(),
                                                                  mixerInputName.toStdString());
    // The description lives to the end of the function, which keeps relayUID usable for the
    // comparison, the new relay and routeUID.
    auto relayUID = olvex::cf::stringOf (description.get(), kAudioAggregateDeviceUIDKey);

    auto& hub = OlvexDeviceHub::current();
    auto& relays = hub.getMixerInputRelays();
    // Two relays with one UID would compete for the same aggregate, so a repeated route adds
    // nothing and still counts as routed.
    if (std::any_of (relays.begin(), relays.end(), [&] (auto& relay) { return CFStringCompare (relay->getRelayUID(), relayUID, 0) == kCFCompareEqualTo; }))
        os_log (OS_LOG_DEFAULT, "WARNING: redundant route");
    else
    {
        // The relay joins the hub's list before its creation is attempted, and the outcome is not
        // examined here. The result routed therefore means that the relay is registered, not that
        // audio is flowing.
        relays.push_back (std::make_unique<RecreatableMacMicRelay> (relayUID, description.get()));
        hub.createRecreatableMacMicRelayIfPossible (*relays.back());
    }
    routeUID = CFStringToCPPString (relayUID);
    return routed;
}

int CorvadineAudioRouter::routeAudioToLinkOutputChannel (juce::String inputDeviceName, juce::String linkOutputName)
{
    // Link outputs are among the names targetDeviceForMixerInput resolves, so they take the same
    // path and give the same result codes.
    return startRoutingInputDeviceToMixerPlaybackDevice (inputDeviceName, linkOutputName);
}

juce::String CorvadineAudioRouter::startRoutingOutputMixToListeningDevice (mixerRecordingDevice mix, juce::String deviceName)
{
    std::printf ("CorvadineAudioRouter::startRoutingOutputMixToListeningDevice:(%p) hw: %s, %s -> %s\n", (void*) this,
                 hardwareTypeName (hardwareType), mixName (mix), deviceName.toRawUTF8());
    std::string uid;
    // An empty string reports failure and the requested name reports success. Resolving the name
    // first means an unknown device leaves the current routing as it was.
    if (! deviceNameToStdDeviceUID (deviceName, uid))
        return {};

    auto& hub = OlvexDeviceHub::current();
    if (mix == mixerRecordingDevice::ChatMix)
    {
        auto& chatMic = hub.getChatMicListeningRelay();
        // An existing chat-mic relay is not moved to the new device; it has to be stopped before
        // another can be chosen.
        if (chatMic != nullptr)
            os_log (OS_LOG_DEFAULT, "already routing chat mic, stop first");
        else
        {
            chatMic = std::make_unique<OlvexMixListeningDeviceRelaySingleton> (OlvexMixListeningDeviceRelaySingleton::mixScreenChatMic);
            chatMic->switchListeningDevice (uid);
        }
        // Set even when the relay was already there, so that stopRoutingAudio on this router can
        // end it.
        routingChatMic = true;
    }
    else
    {
        hub.getMixScreenListeningRelay().switchInputAndOutput_ (mix, uid, false);
        // The preview event follows the switch, so whoever reacts to it finds the relay already
        // asked to change. The chat mix sends no such event.
        MixPreviewEventManager::getInstance().mixPreviewChanged (mix);
    }
    return deviceName;
}

void CorvadineAudioRouter::stopRoutingAudio()
{
    std::printf ("CorvadineAudioRouter::stopRoutingAudio: (%p) is routing chatMic: %i, %s\n", (void*) this, (int) routingChatMic,
                 hardwareTypeName (hardwareType));
    // Only the chat-mic relay ends here. An input route lasts until the router is destroyed, and
    // the Mix Screen listening relay is left alone.
    if (! routingChatMic)
        return;
    auto& chatMic = OlvexDeviceHub::current().getChatMicListeningRelay();
    // The slot is shared through the hub, so another router may have emptied it while this flag
    // was still set.
    if (chatMic != nullptr)
        chatMic->destroy();
    chatMic.reset();
    routingChatMic = false;
}

int CorvadineAudioRouter::startRoutingAudioForMicDevice (juce::String deviceName)
{
    std::printf ("CorVadineAudioRouter::startRoutingAudioForMicDevice:(%p) %s, %s\n", (void*) this, deviceName.toRawUTF8(),
                 hardwareTypeName (hardwareType));
    return routed;
}

void CorvadineAudioRouter::registerNotificationListenerInEnumerator (AudioDeviceNotificationInterface&)
{
    std::printf ("CorvadineAudioRouter::registerNotificationListenerInEnumerator:(%p)\n", (void*) this);
}
