/*
 * Turns the companion application's property writes into device changes and into state that the IO
 * threads read. A mode name is matched against one table, device visibility is switched, and the
 * mode is then stored atomically for the routing code to load. The wrapper setters check their
 * dictionary and gather names and UIDs before they create or update devices. The knob rings and
 * route buffers are members of this object, so a plain pointer to one is valid only while the
 * device lives.
 */
#include "ControlDevice.h"
#include "AutoCF.h"
#include "CFValues.h"
#include "PlugInStartUp.h"
#include "WrapperDevices.h"

#include <os/log.h>

#include <unistd.h>

namespace aspl
{

using namespace olvex::mixscreen;

namespace
{
using Mode = ControlDevice::MixerMode;

constexpr const char* kMixScreenUserVisibleDeviceUIDs[] = {
    kChatOutUID, kMusicOutUID,      kGameOutUID,   kBrowserOutUID, kSystemOutUID,   kAux1OutUID,
    kAux2OutUID, kAudienceMixInUID, kChatMicInUID, kVODTrackInUID, kVODTrack2InUID, kVODTrack3InUID,
};
constexpr const char* kMixUserVisibleDeviceUIDs[] = { kMixSystemOutUID };
constexpr const char* kStudioUSB2UserVisibleDeviceUIDs[] = { kStudioUSB2SystemOutUID };

// One table serves both directions of the name conversion. A new mode needs a row here, or its
// name is rejected and it logs as an empty string; it also needs a case in the two switches on the
// mode below.
struct ModeName
{
    Mode mode;
    const char* name;
};
// In the order names are matched.
constexpr ModeName kModeNames[] = {
    { Mode::off, kMixerModeOff },             { Mode::mic, kMixerModeMic },       { Mode::mix, kMixerModeMix },
    { Mode::mixScreen, kMixerModeMixScreen }, { Mode::studio, kMixerModeStudio }, { Mode::studioUSB2, kMixerModeStudioUSB2 },
};

unsigned long long callingThread()
{
    return (unsigned long long) gettid();
}
} // namespace

bool mixerModeFromString (CFStringRef text, ControlDevice::MixerMode& mode)
{
    // Text that is null, no string or too long for the bound reads as empty rather than cut short,
    // so it cannot match a name by its beginning.
    const auto name = boundedText (text, kModeNameBound);
    for (auto& entry : kModeNames)
        if (name == entry.name)
        {
            mode = entry.mode;
            return true;
        }
    return false;
}

const char* mixerModeName (ControlDevice::MixerMode mode)
{
    for (auto& entry : kModeNames)
        if (entry.mode == mode)
            return entry.name;
    return "";
}

ControlDevice::ControlDevice (std::shared_ptr<const Context> context, std::shared_ptr<Plugin> plugin, const DeviceParameters& params)
    : Device (std::move (context), params), plugin_ (plugin), clock_ (std::make_shared<ZeroTimeStampClock>())
{
    // The device is its own request handler. It is passed as a raw pointer, which adds no
    // reference from the device to itself.
    SetControlHandler (this);
    RegisterCustomProperty (kMixerModeProperty, *this, &ControlDevice::GetMixerMode, &ControlDevice::SetMixerMode);
    // Registered without a setter, so clients can read this property but not write it.
    RegisterCustomProperty (kAggregateSampleRateProperty, *this, &ControlDevice::GetAggregateSampleRate);
    RegisterCustomProperty (kKnobClientsProperty, *this, &ControlDevice::GetKnobClients);
    RegisterCustomProperty (kKnobRoutesProperty, *this, &ControlDevice::GetKnobRoutes, &ControlDevice::SetKnobRoutes);
    RegisterCustomProperty (kBundleIDAliasesProperty, *this, &ControlDevice::GetBundleIDAliases, &ControlDevice::SetBundleIDAliases);
    RegisterCustomProperty (kMicWrapperStateProperty, *this, &ControlDevice::GetOlvexMicAndStudioWrapperState,
                            &ControlDevice::SetOlvexMicAndStudioWrapperState);
    RegisterCustomProperty (kStudioLinkStateProperty, *this, &ControlDevice::GetOlvexStudioLinkWrapperState,
                            &ControlDevice::SetOlvexStudioLinkWrapperState);
    // Until this store the token is null and recording finds no table. From here on, whoever
    // exchanges the token for null owns the table until putting it back.
    activityToken_.store (&activity_);
    aggregateSampleRate_ = params.SampleRate;
}

std::shared_ptr<Client> ControlDevice::OnAddClient (const ClientInfo& clientInfo)
{
    return ControlRequestHandler::OnAddClient (clientInfo);
}

void ControlDevice::OnRemoveClient (std::shared_ptr<Client> client)
{
    os_log (OS_LOG_DEFAULT, "OnRemoveClient: %llu", callingThread());
    // Copied now because client is moved from at the end; a null client gives an empty ID.
    const std::string bundleID = client != nullptr ? client->GetBundleID() : std::string();
    os_log (OS_LOG_DEFAULT, "ControlDevice::OnRemoveClient: %{public}s", bundleID.c_str());
    // SetMixerMode is not used here, since it would also store off, a mode for which
    // getMixerModeOverrides has no routes.
    if (bundleID == kCompanionAppBundleID)
    {
        // Its devices leave the lists with it; the routing keeps the last mode until the next one.
        UpdateDevicesForMixerMode (MixerMode::off);
        os_log (OS_LOG_DEFAULT, "NOT removing all wrappers on exit");
        HideAllWrapperDevices();
    }
    ControlRequestHandler::OnRemoveClient (std::move (client));
}

StereoFloatBuffer* ControlDevice::getBuffer (olvexMixerKnobTypes knob)
{
    const auto index = (std::int32_t) knob;
    // The check guards the array index: 16 gives the last ring, 17 gives null.
    return isKnob (index) ? &knobBuffers_[(size_t) index] : nullptr;
}

std::shared_ptr<StereoFloatBuffer> ControlDevice::getSharedBuffer (olvexMixerKnobTypes knob)
{
    auto* ring = getBuffer (knob);
    // This pointer shares the device's reference count but points at the ring, so holding the ring
    // keeps the whole device alive. It needs a device already owned by a shared_ptr, so it cannot
    // be called from the constructor.
    return ring != nullptr ? std::shared_ptr<StereoFloatBuffer> (shared_from_this(), ring) : nullptr;
}

ControlDevice::KnobRoutes* ControlDevice::getMixerModeOverrides (MixerMode mode)
{
    switch (mode)
    {
        case MixerMode::mic: return &micRoutes_;
        case MixerMode::mix: return &mixRoutes_;
        case MixerMode::mixScreen: return &mixScreenRoutes_;
        case MixerMode::studio: return &studioRoutes_;
        case MixerMode::studioUSB2: return &studioUSB2Routes_;
        case MixerMode::off: break;
    }
    return nullptr;
}

//==============================================================================
CFStringRef ControlDevice::GetMixerMode() const
{
    // The mode is the application's to remember; the plug-in does not report it.
    return makeCFString ("unused");
}

void ControlDevice::SetMixerMode (CFStringRef text)
{
    MixerMode mode = MixerMode::off;
    if (! mixerModeFromString (text, mode))
        return;
    os_log (OS_LOG_DEFAULT, "set mixer mode to %i (%{public}s)", (int) mode, mixerModeName (mode));
    UpdateDevicesForMixerMode (mode);
    // Stored last, so the IO threads go on routing by the old mode until the devices have been
    // switched.
    mixerMode_.store (mode);
}

CFStringRef ControlDevice::GetAggregateSampleRate() const
{
    std::lock_guard<std::mutex> lock (sampleRateMutex_);
    // The rate travels as text: 48000 becomes "48000.000000". The string is new and is not
    // released here.
    return CFStringCreateWithFormat (kCFAllocatorDefault, nullptr, CFSTR ("%f"), aggregateSampleRate_);
}

void ControlDevice::SetOlvexMicAndStudioWrapperState (CFPropertyListRef state)
{
    os_log (OS_LOG_DEFAULT, "SetOlvexMicAndStudioWrapperState: %llu - zts: %p", callingThread(), (const void*) clock_.get());
    // A non-null result also proves that state is a dictionary, which the cast below relies on.
    // The value is borrowed from state, so it is not released.
    const CFTypeRef enabled = dictionaryValue (state, kEnabledKey);
    if (enabled == nullptr || CFGetTypeID (enabled) != CFBooleanGetTypeID())
        return;
    std::vector<std::string> names, uids;
    if (! AppendMicWrapperDeviceNamesAndUids ((CFDictionaryRef) state, names, uids))
        return;
    CreateOrUpdateMicAndStudioWrapperDevices (names, uids);
    // Runs after the call above, so that a device just created can be found by its UID. Reading
    // uids[0] relies on a successful append having added at least one UID.
    if (auto plugin = GetPlugin())
        SetDeviceIsHiddenByUID (*plugin, uids[0], ! CFBooleanGetValue ((CFBooleanRef) enabled));
    os_log (OS_LOG_DEFAULT, "FINISHED SetOlvexMicAndStudioWrapperState");
}

void ControlDevice::SetOlvexStudioLinkWrapperState (CFPropertyListRef state)
{
    os_log (OS_LOG_DEFAULT, "SetOlvexStudioLinkWrapperState: %llu", callingThread());
    SInt8 numEnabledLinks = 0;
    // A count that does not fit SInt8 fails the conversion, so 200 is refused, as is -1, while 0
    // passes. Success also proves that state is a dictionary for the cast below.
    if (! exactSInt8 (dictionaryValue (state, kNumEnabledLinksKey), numEnabledLinks) || numEnabledLinks < 0)
    {
        os_log (OS_LOG_DEFAULT, "misconfigured link wrapper state");
        return;
    }
    std::vector<std::string> names, uids;
    if (! AppendStudioLinkDeviceNamesAndUids ((CFDictionaryRef) state, names, uids))
        return;
    CreateOrUpdateStudioLinkWrapperDevices (kWrapperSampleRate, names, uids, numEnabledLinks);
}

//==============================================================================
void ControlDevice::GetMixerModeDeviceUIDs (MixerMode mode, const char* const*& list, size_t& count)
{
    switch (mode)
    {
        // These three modes show the same devices, so hiding the list of one hides the devices of
        // all three.
        case MixerMode::mic:
        case MixerMode::mixScreen:
        case MixerMode::studio:
            list = kMixScreenUserVisibleDeviceUIDs;
            count = std::size (kMixScreenUserVisibleDeviceUIDs);
            return;
        case MixerMode::mix:
            list = kMixUserVisibleDeviceUIDs;
            count = std::size (kMixUserVisibleDeviceUIDs);
            return;
        case MixerMode::studioUSB2:
            list = kStudioUSB2UserVisibleDeviceUIDs;
            count = std::size (kStudioUSB2UserVisibleDeviceUIDs);
            return;
        case MixerMode::off: break;
    }
    // An empty list lets callers loop without a special case for off.
    list = nullptr;
    count = 0;
}

void ControlDevice::SetIsHiddenDevicesForMixerMode (MixerMode mode, bool hidden)
{
    auto plugin = GetPlugin();
    const char* const* list = nullptr;
    size_t count = 0;
    GetMixerModeDeviceUIDs (mode, list, count);
    // A UID that has no device at present is skipped, and nothing happens once the plug-in is
    // gone.
    for (size_t i = 0; plugin != nullptr && i < count; ++i)
        if (auto device = GetDeviceFromUID (*plugin, list[i]))
        {
            os_log (OS_LOG_DEFAULT, "%{public}s %{public}s", hidden ? "Hiding" : "Showing", device->GetName().c_str());
            device->SetIsHidden (hidden);
        }
}

void ControlDevice::UpdateDevicesForMixerMode (MixerMode mode)
{
    // These three calls cover every list that GetMixerModeDeviceUIDs can return. Hiding must come
    // first, because the devices to show are in one of those lists and would be hidden again. For
    // off the last call finds an empty list, so everything stays hidden.
    SetIsHiddenDevicesForMixerMode (MixerMode::mixScreen, true);
    SetIsHiddenDevicesForMixerMode (MixerMode::mix, true);
    SetIsHiddenDevicesForMixerMode (MixerMode::studioUSB2, true);
    SetIsHiddenDevicesForMixerMode (mode, false);
    clearAllMixers();
}

} // namespace aspl
