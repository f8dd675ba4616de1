/*
 * Maps requests for single devices onto one plug-in mode and keeps the process-wide tables behind
 * them. A setter passes its serial and hardware type to setDeviceToMixerMode, whose main-queue
 * block asks the mode hub to switch and then writes the current-mixer record that the queries
 * compare against. Microphone arrivals fill numbered slots; a Studio's slot, name and channel mode
 * must be in place before its wrapper and link states can be sent. The tables have no lock and
 * rely on the main queue for their consistency.
 */
#include "MacDriverSettings.h"

#include "CFSupport.h"
#include "MainQueueCall.h"
#include "OlvexDeviceHub.h"
#include "OlvexDeviceUIDs.h"
#include "WrapperStateDictionaries.h"
#include "registry/CurrentMixingDevice.h"

#include <dispatch/dispatch.h>
#include <os/log.h>

#include <array>
#include <cstdio>
#include <unordered_map>

using olvex::cf::makeString;

namespace
{
// Process-wide, main queue only.
std::array<std::string, 4> gMicSerialNumberSlot;
// Filled by setStudioName alone; a Studio missing here gets no virtual devices.
std::unordered_map<std::string, std::string> gStudioSNToNameMap;
// An entry appears at the first update of a named Studio. Until then
// isMicStudioSetToOneChannelStereoMode answers false for it.
std::unordered_map<std::string, MacDriverSettings::StudioChannelMode> gStudioSNToChannelModeMap;

// Not owned: whoever passes these to useHubs must keep them alive until they are replaced.
OlvexDriverEventManager* installedModeHub = nullptr;
IWrapperRelayHub* installedWrapperHub = nullptr;

// Stops the process when called on another queue, so a wrong caller shows up before it can race on
// the tables.
void assertMainQueue()
{
    dispatch_assert_queue (dispatch_get_main_queue());
}

// The plug-in has fewer modes than there are hardware types: Mix Screen, Headset and Dongle share
// one, while Mix and None both end at off.
OlvexDriverEventManager::VirtualDeviceMode pluginModeFor (HardwareType type)
{
    switch (type)
    {
        case HardwareType::Mic: return OlvexDriverEventManager::mic;
        case HardwareType::Studio: return OlvexDriverEventManager::studio;
        case HardwareType::MixScreen:
        case HardwareType::Headset:
        case HardwareType::Dongle: return OlvexDriverEventManager::mixScreen;
        case HardwareType::Mix:
        case HardwareType::None: break;
    }
    return OlvexDriverEventManager::off;
}

/** Queues the change; the record follows only once the hub has switched the plug-in. */
void setDeviceToMixerMode (const juce::String& serial, HardwareType type)
{
    const auto mode = pluginModeFor (type);
    // The block outlives the call, so it captures copies. Blocks on the main queue run in the
    // order they were queued, so the last request wins, and even a caller on the main queue sees
    // the old record until its own block has returned.
    dispatch_async (dispatch_get_main_queue(), [serial, mode, type] {
        // The hub is looked up when the block runs, so a useHubs call made in the meantime counts.
        const int status = MacDriverSettings::modeHub().setVirtualDeviceMode (mode);
        if (status != 0)
        {
            os_log (OS_LOG_DEFAULT, "Error setting device mode: %x, %i", (unsigned) status, (int) mode);
            return;
        }
        // Both fields change in one block; a main-queue reader never sees the type of one device
        // with the serial of another. After a failed switch both keep their old values.
        gCurrentMixerHardwareType = type;
        gCurrentMixerDeviceSN = serial;
    });
}

// Type and serial must both match: with a Mic "A1" recorded, asking for a Studio "A1" gives false.
bool recordHolds (HardwareType type, const juce::String& serial)
{
    return gCurrentMixerHardwareType == type && gCurrentMixerDeviceSN == serial;
}

// Lets code that takes an IMicWrapperSlots use the static slot table; it holds nothing itself.
class SlotTable final : public IMicWrapperSlots
{
public:
    bool MicOrStudioMicSerialNumberToSlug (std::string serial, std::string& slug) override
    {
        return MacDriverSettings::MicOrStudioMicSerialNumberToSlug (std::move (serial), slug);
    }
};
} // namespace

MacDriverSettings::MacDriverSettings (std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles)
    : deviceHandles (std::move (handles))
{
}

bool MacDriverSettings::setMicToMixerMode (const juce::String& serial)
{
    setDeviceToMixerMode (serial, HardwareType::Mic);
    return true;
}

bool MacDriverSettings::setMicToNoMixerMode (const juce::String&)
{
    setDeviceToMixerMode ({}, HardwareType::None);
    return true;
}

bool MacDriverSettings::isMicDriverSetToMixerMode (const juce::String& serial)
{
    assertMainQueue();
    return recordHolds (HardwareType::Mic, serial);
}

void MacDriverSettings::setMixToMixerModeWhileNoneMixes (const juce::String& serial)
{
    // The record belongs to the main queue, so it is read inside the block and not on the caller's
    // thread. A recorded Mix counts as free, which lets one Mix follow another.
    dispatch_async (dispatch_get_main_queue(), [serial] {
        if (gCurrentMixerHardwareType == HardwareType::None || gCurrentMixerHardwareType == HardwareType::Mix)
            setDeviceToMixerMode (serial, HardwareType::Mix);
    });
}

bool MacDriverSettings::setMixScreenToMixerMode (const juce::String& serial)
{
    // Stays false if the block never runs. True means that the change was queued, not that the
    // plug-in has switched.
    bool result = false;
    olvex::systemaudio::runOnMainQueueAndWait ([&] { result = setMixScreenMixerMode (serial, true); });
    return result;
}

bool MacDriverSettings::setMixScreenToNoMixerMode (const juce::String& serial)
{
    bool result = false;
    olvex::systemaudio::runOnMainQueueAndWait ([&] { result = setMixScreenMixerMode (serial, false); });
    return result;
}

bool MacDriverSettings::setMixScreenMixerMode (const juce::String& serial, bool mixer)
{
    auto device = serial;
    if (device.isEmpty() && deviceHandles != nullptr)
        device = deviceHandles->getMixScreenSerialNumber();
    // A serial is required for switching off too, although the off request itself carries an empty
    // one.
    if (device.isEmpty())
        return false;
    if (mixer)
        setDeviceToMixerMode (device, HardwareType::MixScreen);
    else
        setDeviceToMixerMode ({}, HardwareType::None);
    return true;
}

bool MacDriverSettings::setMicStudioToMixerModeOneStereoUsb (const juce::String& serial)
{
    setDeviceToMixerMode (serial, HardwareType::Studio);
    return true;
}

bool MacDriverSettings::setMicStudioToNoMixerModeOneStereoUsb (const juce::String&)
{
    setDeviceToMixerMode ({}, HardwareType::None);
    return true;
}

bool MacDriverSettings::setMicStudioToMixerModeFourStereoUsb (const juce::String& serial)
{
    // The plug-in has one Studio mode for both USB layouts. The layout table is left as it is
    // here.
    return setMicStudioToMixerModeOneStereoUsb (serial);
}

bool MacDriverSettings::setMicStudioToNoMixerModeFourStereoUsb (const juce::String& serial)
{
    return setMicStudioToNoMixerModeOneStereoUsb (serial);
}

bool MacDriverSettings::isMicStudioSetToOneChannelStereoMode (const juce::String& serial)
{
    assertMainQueue();
    if (serial.isEmpty())
    {
        std::printf ("WARNING: isMicStudioSetToOneChannelStereoMode called with empty SN\n");
        std::fflush (stdout);
        return false;
    }
    const auto found = gStudioSNToChannelModeMap.find (serial.toStdString());
    return found != gStudioSNToChannelModeMap.end() && found->second == oneStereoPair;
}

bool MacDriverSettings::isMicStudioDriverSetToMixerMode (const juce::String& serial)
{
    assertMainQueue();
    return recordHolds (HardwareType::Studio, serial);
}

bool MacDriverSettings::setHeadsetToMixerMode (const juce::String& serial)
{
    setDeviceToMixerMode (serial, HardwareType::Headset);
    return true;
}

bool MacDriverSettings::setHeadsetToNoMixerMode (const juce::String&)
{
    setDeviceToMixerMode ({}, HardwareType::None);
    return true;
}

bool MacDriverSettings::isHeadsetDriverSetToMixerMode (const juce::String& serial)
{
    return recordHolds (HardwareType::Headset, serial);
}

bool MacDriverSettings::setDongleToMixerMode (const juce::String& serial)
{
    setDeviceToMixerMode (serial, HardwareType::Dongle);
    return true;
}

bool MacDriverSettings::setDongleToNoMixerMode (const juce::String&)
{
    setDeviceToMixerMode ({}, HardwareType::None);
    return true;
}

bool MacDriverSettings::isDongleDriverSetToMixerMode (const juce::String& serial)
{
    return recordHolds (HardwareType::Dongle, serial);
}

// The departure of a device that is not the recorded mixer leaves the plug-in to the one that is.
void MacDriverSettings::DeviceDeparted (const juce::String& serial, HardwareType type)
{
    assertMainQueue();
    if (recordHolds (type, serial))
        setDeviceToMixerMode ({}, HardwareType::None);
}

void MacDriverSettings::MicOrStudioMicArrived (const std::string& serial)
{
    assertMainQueue();
    if (serial.empty()) // an empty slot means a free one
        return;
    // The first free slot is taken: with slots A, empty, C, D, a new serial becomes MIC2. Serials
    // are not compared with those already held, so each arrival needs its own departure.
    for (auto& slot : gMicSerialNumberSlot)
        if (slot.empty())
        {
            slot = serial;
            return;
        }
    os_log (OS_LOG_DEFAULT, "WARNING: unable to add slot for %s", serial.c_str());
}

void MacDriverSettings::MicOrStudioMicDeparted (const std::string& serial)
{
    assertMainQueue();
    for (auto& slot : gMicSerialNumberSlot)
        if (! serial.empty() && slot == serial)
        {
            // The other slots do not move up, so the remaining microphones keep their numbers.
            slot.clear();
            return;
        }
    os_log (OS_LOG_DEFAULT, "WARNING: unable to remove slot for %s", serial.c_str());
}

// The slot index decides the slug, so index 0 gives "MIC1" and index 3 "MIC4". An empty serial is
// refused first because it would match a free slot. On false the slug is left untouched.
bool MacDriverSettings::MicOrStudioMicSerialNumberToSlug (std::string serial, std::string& slug)
{
    if (serial.empty())
        return false;
    for (size_t k = 0; k < gMicSerialNumberSlot.size(); ++k)
        if (gMicSerialNumberSlot[k] == serial)
        {
            slug = "MIC" + std::to_string (k + 1);
            return true;
        }
    return false;
}

IMicWrapperSlots& MacDriverSettings::wrapperSlots()
{
    static SlotTable slots;
    return slots;
}

void MacDriverSettings::setStudioName (const std::string& serial, const std::string& name)
{
    assertMainQueue();
    gStudioSNToNameMap[serial] = name;
}

void MacDriverSettings::UpdateStudioVirtualDevices (const std::string& serial)
{
    assertMainQueue();
    const auto named = gStudioSNToNameMap.find (serial);
    if (named == gStudioSNToNameMap.end())
        return;
    const auto name = named->second;
    // try_emplace keeps a mode already recorded and enters four pairs for a Studio seen for the
    // first time, even if a check further down then ends the call.
    const auto mode = gStudioSNToChannelModeMap.try_emplace (serial, fourStereoPairs).first->second;
    // Four pairs give 4 links, one pair gives 1, and another value gives none.
    const int links = mode == fourStereoPairs ? 4 : (mode == oneStereoPair ? 1 : 0);

    const auto studioUID = olvexDeviceSerialNumberToCoreAudioUID (HardwareType::Studio, serial);
    if (studioUID.empty())
    {
        os_log (OS_LOG_DEFAULT, "no audio device UID for Studio %s: no wrapper or link devices", serial.c_str());
        return;
    }
    // The UID and the slot are both settled before the first state goes out, so a Studio lacking
    // either never gets a wrapper without its links.
    std::string slug;
    if (! MicOrStudioMicSerialNumberToSlug (serial, slug))
        return;

    auto& hub = wrapperHub();
    // These locals own their objects across both hub calls; the strings made inside the argument
    // lists last only until their own call returns.
    const auto studio = makeString (studioUID);
    const auto wrapper = createMicAndStudioWrapperDriverStateDictionary (true, slug, name);
    hub.OlvexMicWrapperEnable (wrapper.get(), makeString (micWrapperRelayUID (serial)).get(), studio.get());
    const auto linkSet = createStudioLinkWrapperStateDictionary (links, kFirstPortLinkSetCode, name, MacAudioDeviceDiscovery::USB1);
    hub.OlvexStudioLinkRelayWrapperEnable (linkSet.get(), MacAudioDeviceDiscovery::USB1, studio.get(),
                                           makeString (studioLinkRelayUID (MacAudioDeviceDiscovery::USB1, serial)).get());
}

// Takes effect at once and leaves the current-mixer record alone. The cast carries the number
// over, so both enums must give a mode the same value.
void MacDriverSettings::setVirtualDeviceMode (VirtualDeviceMode mode)
{
    modeHub().setVirtualDeviceMode ((OlvexDriverEventManager::VirtualDeviceMode) mode);
}

void MacDriverSettings::useHubs (OlvexDriverEventManager* modes, IWrapperRelayHub* wrappers)
{
    installedModeHub = modes;
    installedWrapperHub = wrappers;
}

OlvexDriverEventManager& MacDriverSettings::modeHub()
{
    return installedModeHub != nullptr ? *installedModeHub : OlvexDeviceHub::getInstance();
}

IWrapperRelayHub& MacDriverSettings::wrapperHub()
{
    if (installedWrapperHub != nullptr)
        return *installedWrapperHub;
    return OlvexDeviceHub::getInstance();
}

// The hubs set by useHubs stay installed, and blocks already queued still run afterwards and may
// write the record again.
void MacDriverSettingsTestAccess::reset()
{
    gMicSerialNumberSlot = {};
    gStudioSNToNameMap.clear();
    gStudioSNToChannelModeMap.clear();
    gCurrentMixerHardwareType = HardwareType::None;
    gCurrentMixerDeviceSN = {};
}

// Only the table changes; the links follow at the next UpdateStudioVirtualDevices.
void MacDriverSettingsTestAccess::setStudioOneStereoPair (const juce::String& serial, bool one)
{
    gStudioSNToChannelModeMap[serial.toStdString()] = one ? MacDriverSettings::oneStereoPair : MacDriverSettings::fourStereoPairs;
}
