/*
 * Builds and tears down the audio relays of the current virtual device mode, along with a duplex
 * unit, microphone wrappers and studio links that do not depend on the mode. A mode change
 * destroys the old objects, sends the mode and runs recreateAudioObjects; deviceListChanged starts
 * what had to wait for a device. Enabling a wrapper or link writes its state to the control device
 * and fills a slot, from which later rebuilds work. A mixer relay is handed to its MixerProxy only
 * after its graph has started, and is detached before the graph is disposed of.
 */
#include "OlvexDeviceHub.h"

#include "CoreAudioUtilities.h"
#include "MacAudioDeviceLister.h"
#include "RelayAggregateDescriptions.h"
#include "RelayGraphs.h"

#include <OlvexMixScreenProtocol.h>
#include <dispatch/dispatch.h>
#include <os/log.h>

#include <algorithm>
#include <cstdio>

using namespace olvex::relay;

namespace
{
/** Where the Mix mixer takes the System output, heard in the personal mix from the start. */
constexpr int kMixSystemInput = 4;

// Not owned: whoever installs a hub here must keep it alive until it is replaced or set back to
// null, which makes current() fall back to the shared instance.
OlvexDeviceHub* installedForControls = nullptr;

using olvex::cf::Owned;
namespace proto = olvex::mixscreen;

bool sameString (CFStringRef a, CFStringRef b)
{
    // Null equals nothing, not even another null, so a missing UID can never match a slot.
    return a != nullptr && b != nullptr && CFStringCompare (a, b, 0) == kCFCompareEqualTo;
}

bool isEmpty (CFStringRef string)
{
    return string == nullptr || CFStringGetLength (string) == 0;
}

/** Every sub-device of an aggregate description exists (an empty list too). */
bool allSubDevicesExist (CFDictionaryRef description)
{
    auto subDevices = olvex::cf::arrayOf (description, kAudioAggregateDeviceSubDeviceListKey);
    const CFIndex count = subDevices != nullptr ? CFArrayGetCount (subDevices) : 0;
    for (CFIndex i = 0; i < count; ++i)
    {
        auto entry = (CFDictionaryRef) CFArrayGetValueAtIndex (subDevices, i);
        // Array entries carry no static type, so the type is checked before the entry is read as a
        // dictionary. An entry that is no dictionary or has no UID counts as a missing device.
        auto uid = entry != nullptr && CFGetTypeID (entry) == CFDictionaryGetTypeID() ? olvex::cf::stringOf (entry, kAudioSubDeviceUIDKey)
                                                                                      : nullptr;
        AudioObjectID device = kAudioObjectUnknown;
        // A lookup that succeeds but yields kAudioObjectUnknown is treated like a failed one.
        if (uid == nullptr || getAudioDeviceFromUID (uid, &device) != noErr || device == kAudioObjectUnknown)
            return false;
    }
    return true;
}

/** The "uid" of a device entry ("out", "multilink") of a wrapper or link value, or null. */
CFStringRef deviceUIDOf (CFDictionaryRef state, const char* key)
{
    auto device = olvex::cf::dictionaryOf (state, key);
    return device != nullptr ? olvex::cf::stringOf (device, proto::kUIDKey) : nullptr;
}

size_t linkSlotIndex (IWrapperRelayHub::LinkType type)
{
    // There are two link slots, one for USB2 and one for every other type, so at most one link of
    // each kind is held at a time.
    return type == MacAudioDeviceDiscovery::USB2 ? 1 : 0;
}
} // namespace

OlvexDeviceHub& OlvexDeviceHub::getInstance()
{
    static OlvexDeviceHub instance;
    static bool initialized = false;
    // A failed initialize leaves the flag false, so the next call tries again on the same object;
    // callers still get the hub in the meantime.
    if (! initialized)
        initialized = instance.initialize();
    return instance;
}

OlvexDeviceHub& OlvexDeviceHub::current()
{
    return installedForControls != nullptr ? *installedForControls : getInstance();
}

void OlvexDeviceHub::useForControls (OlvexDeviceHub* hub)
{
    installedForControls = hub;
}

OlvexDeviceHub::OlvexDeviceHub()
{
    // No relay is attached yet, so the proxy only stores these values and writes them when the Mix
    // relay is attached. Without the first, the crosspoint would start at the proxy's default
    // volume of 0.
    mixProxy.setCrossoverVolume (kMixSystemInput, 0, 1.0f);
    mixProxy.setOutputVolume (0, 1.0f);
}

bool OlvexDeviceHub::initialize()
{
    saveNonOlvexDefaultOutput();
    if (auto status = listenToSystemObject(); status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "could not add system object listener: %x", (unsigned) status);
        os_log (OS_LOG_DEFAULT, "failed to initialize OlvexDeviceHub: %x", (unsigned) status);
        return false;
    }
    // Run once directly, so that the first pass does not wait for a change to be reported. It is
    // skipped when the listener could not be added, and the next getInstance starts over.
    internalDeviceListChanged();
    return true;
}

OlvexDeviceHub::~OlvexDeviceHub()
{
    os_log (OS_LOG_DEFAULT, "OlvexDeviceHub::~OlvexDeviceHub");
    // Covers the current mode only. A mixer relay it has already destroyed leaves a null slot, on
    // which the later destroyMixMixerRelay returns at once.
    destroyDownCurrentModeObjects();
    for (auto& slot : studioLinkSlots)
        slot = {};
    for (auto& slot : micWrapperSlots)
        slot = {};
    // Both mixer relays whatever the mode: each holds a running graph of its own.
    destroyMixMixerRelay (mixScreenMixerRelay, mixScreenProxy);
    destroyMixMixerRelay (mixMixerRelay, mixProxy);
}

int OlvexDeviceHub::setVirtualDeviceMode (VirtualDeviceMode mode)
{
    dispatch_assert_queue (dispatch_get_main_queue());
    // A redundant request counts as success and leaves the running relays alone, so it causes no
    // gap in the sound.
    if (mode == getCurrentMode())
    {
        os_log (OS_LOG_DEFAULT, "shortcutting redundant mode change: %i", (int) mode);
        return 0;
    }
    // Must come before the send: the teardown picks its objects by the current mode, and after a
    // successful send that would be the new mode, leaving the old relays running.
    destroyDownCurrentModeObjects();
    const int status = sendVirtualDeviceMode (mode);
    // The objects of the mode now current: the new one, or the old one again when the send failed.
    recreateAudioObjects();
    return status;
}

void OlvexDeviceHub::destroyDownCurrentModeObjects()
{
    // In a mode that is neither of the Mix Screen family nor mix, there is nothing to destroy. The
    // relay objects themselves stay, apart from the mixer relay, so that they can be recreated
    // later.
    const auto mode = getCurrentMode();
    if (isMixScreenFamily (mode))
    {
        mixScreenListeningRelay.destroy();
        destroyMixMixerRelay (mixScreenMixerRelay, mixScreenProxy);
        for (auto* relay : { chatMicListeningRelay.get(), audienceMixListeningRelay.get() })
            if (relay != nullptr)
                relay->destroy();
        // These are used without a null test, here and in recreateAudioObjects, so every entry
        // must hold a relay by the time a Mix Screen mode is handled.
        for (auto& relay : mixerInputRelays)
            relay->destroyRelay();
    }
    else if (mode == mix)
    {
        mixListeningRelay.destroy();
        destroyMixMixerRelay (mixMixerRelay, mixProxy);
    }
}

void OlvexDeviceHub::recreateAudioObjects()
{
    dispatch_assert_queue (dispatch_get_main_queue());
    os_log (OS_LOG_DEFAULT, "OlvexDeviceHub::recreateAudioObjects");
    // An existing unit is destroyed first, so that create() starts from nothing rather than beside
    // a running unit.
    if (duplexUnit.hasUnit())
        duplexUnit.destroy();
    duplexUnit.create();

    rebuildMicWrapperSlots();
    for (auto type : { MacAudioDeviceDiscovery::USB1, MacAudioDeviceDiscovery::USB2 })
        if (auto& slot = studioLinkSlots[linkSlotIndex (type)]; slot.relay != nullptr)
        {
            // The slot's own values: copies, as the enable replaces them.
            auto state = slot.linkState;
            auto studio = slot.studioUID;
            auto relayUID = slot.relayUID;
            // The relay UID passed is the slot's own, so the enable sends the link state again and
            // stores it, but keeps the existing relay and does not restart it.
            OlvexStudioLinkRelayWrapperEnable (state.get(), type, studio.get(), relayUID.get());
        }

    const auto mode = getCurrentMode();
    if (isMixScreenFamily (mode))
    {
        // After a mode change this tears down the mode now current, not the one
        // setVirtualDeviceMode has already cleared; for a rebuild within one mode it is the only
        // teardown.
        destroyDownCurrentModeObjects();
        recreateMixMixerRelay (mixScreenMixerRelay, mixScreenProxy, olvex::mixscreen::kMixScreenMixerUID);
        for (auto* relay : { chatMicListeningRelay.get(), audienceMixListeningRelay.get() })
            if (relay != nullptr)
                relay->recreate();
        for (auto& relay : mixerInputRelays)
            relay->recreate();
        // Mix and device are read back from the relay after its destroy() above, so they must
        // outlive that call for listening to resume where it was.
        mixScreenListeningRelay.switchInputAndOutput_ (mixScreenListeningRelay.getMix(), mixScreenListeningRelay.getListeningDeviceUID(), true);
    }
    else if (mode == mix)
    {
        destroyDownCurrentModeObjects();
        recreateMixMixerRelay (mixMixerRelay, mixProxy, olvex::mixscreen::kMixMixerUID);
        mixListeningRelay.recreate();
    }
}

void OlvexDeviceHub::deviceListChanged()
{
    dispatch_assert_queue (dispatch_get_main_queue());
    os_log (OS_LOG_DEFAULT, "OlvexDeviceHub::deviceListChanged");
    // A wrapper's relay starts here once the plug-in has published the wrapper device.
    for (auto& slot : micWrapperSlots)
        if (slot.wrapperState && slot.relay != nullptr)
            createRecreatableMacMicRelayIfPossible (*slot.relay);
    // Empty slots are passed as well; the callee tests for them and also leaves a running relay
    // alone.
    for (auto& slot : studioLinkSlots)
        createRecreatableMacStudioLinkRelayWithDriverStateIfPossible (slot);

    if (duplexUnit.hasUnit())
    {
        AudioObjectID device = kAudioObjectUnknown;
        // When the device is gone, this pass only destroys the unit. A later device list change
        // finds no unit and tries to create one again.
        if (getAudioDeviceFromUID (duplexUnit.deviceUID.get(), &device) != noErr || device == kAudioObjectUnknown)
            duplexUnit.destroy();
    }
    else
        duplexUnit.create();

    MacAudioDeviceLister::getInstance().scanForStudioLinkUSB2Devices (*this);

    const auto mode = getCurrentMode();
    if (isMixScreenFamily (mode))
    {
        for (auto* relay : { chatMicListeningRelay.get(), audienceMixListeningRelay.get() })
            if (relay != nullptr)
                relay->deviceListChanged();
        if (mixScreenListeningRelay.hasRelay())
        {
            // Works like the duplex unit: a vanished listening device stops the relay in this
            // pass, and later passes take the other branch and try to start it with the mix and
            // device the relay reports.
            if (! audioDeviceExists (mixScreenListeningRelay.getListeningDeviceUID()))
            {
                os_log (OS_LOG_DEFAULT, "switching relay LD device gone: %s", mixScreenListeningRelay.getListeningDeviceUID().c_str());
                mixScreenListeningRelay.destroy();
            }
        }
        else
            mixScreenListeningRelay.switchInputAndOutput_ (mixScreenListeningRelay.getMix(), mixScreenListeningRelay.getListeningDeviceUID(),
                                                           true);
    }
    else if (mode == mix)
        mixListeningRelay.deviceListChanged();
}

void OlvexDeviceHub::recreateMixMixerRelay (std::unique_ptr<MacMixerRelay>& slot, MixerProxy& proxy, const char* mixerDeviceUID,
                                            MacMixerRelay::CrossoverVolumeTransform)
{
    // Detaches and disposes of the previous graph first, so the slot holds one mixer relay at most
    // and the proxy never points at a replaced one.
    destroyMixMixerRelay (slot, proxy);
    slot = std::make_unique<MacMixerRelay> (MacMixerRelay::CrossoverVolumeTransform::fourthPower);
    auto& relay = *slot;

    // Returns the first error, so one log line serves all steps. On failure the slot keeps the
    // partly built relay without attaching it to the proxy; the next destroyMixMixerRelay removes
    // it.
    auto build = [&]() -> OSStatus
    {
        AudioObjectID device = kAudioObjectUnknown;
        if (auto status = getAudioDeviceFromUID (olvex::cf::makeString (mixerDeviceUID).get(), &device); status != noErr)
            return status;
        if (auto status = NewAUGraph (&relay.graph); status != noErr)
            return status;
        AUNode hal = 0, mixer = 0;
        if (auto status = AUGraphAddNode (relay.graph, &kHALOutputDescription, &hal); status != noErr)
            return status;
        if (auto status = AUGraphAddNode (relay.graph, &kMatrixMixerDescription, &mixer); status != noErr)
            return status;
        // Opening the graph instantiates its audio units; the AUGraphNodeInfo calls below have no
        // unit to return before that.
        if (auto status = AUGraphOpen (relay.graph); status != noErr)
            return status;
        // Element 1 of the HAL unit delivers the device's input and element 0 takes its output, so
        // sound runs from the device through the matrix mixer and back to the same device.
        if (auto status = AUGraphConnectNodeInput (relay.graph, hal, 1, mixer, 0); status != noErr)
            return status;
        if (auto status = AUGraphConnectNodeInput (relay.graph, mixer, 0, hal, 0); status != noErr)
            return status;
        if (auto status = AUGraphNodeInfo (relay.graph, hal, nullptr, &relay.halUnit); status != noErr)
            return status;
        if (auto status = AUGraphNodeInfo (relay.graph, mixer, nullptr, &relay.mixerUnit); status != noErr)
            return status;
        // Device, mixer layout and stream formats are set before AUGraphInitialize, as the units
        // settle their formats and resources at that point.
        if (auto status = configureAUHALAudioUnitForIOWithDevice (relay.halUnit, device); status != noErr)
            return status;
        if (auto status = relay.configureMixer(); status != noErr)
            return status;
        if (auto status = relay.configureGraphStreamFormats(); status != noErr)
            return status;
        if (auto status = AUGraphInitialize (relay.graph); status != noErr)
            return status;
        // In the global scope this element is the matrix mixer's master volume. Master, input,
        // crosspoint and output gains multiply, so a 0 in any of them silences the path; master
        // and inputs are opened here, the other two come from the proxy.
        if (auto status = AudioUnitSetParameter (relay.mixerUnit, kMatrixMixerParam_Volume, kAudioUnitScope_Global, 0xFFFFFFFF, 1.0f, 0);
            status != noErr)
            return status;
        for (UInt32 channel = 0; channel < relay.inputChannelCount; ++channel)
            if (auto status = AudioUnitSetParameter (relay.mixerUnit, kMatrixMixerParam_Volume, kAudioUnitScope_Input, channel, 1.0f, 0);
                status != noErr)
                return status;
        return noErr;
    };
    if (auto status = build(); status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "mixer relay initialize failed: %x", (unsigned) status);
        return;
    }
    CAShowFile (relay.graph, stderr);
    if (auto status = AUGraphStart (relay.graph); status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "mixer relay start failed: %x", (unsigned) status);
        return;
    }
    // Attaching last means setters and meters never reach a half-built graph. The call also writes
    // the stored mix, so a rebuilt relay takes up the user's volumes and mutes.
    proxy.setMixer (&relay);
}

void OlvexDeviceHub::destroyMixMixerRelay (std::unique_ptr<MacMixerRelay>& slot, MixerProxy& proxy)
{
    if (slot == nullptr)
        return;
    // Comes first because setMixer waits for the proxy's lock: a meter read or volume change in
    // progress finishes before its audio unit goes away.
    proxy.setMixer (nullptr);
    auto status = AUGraphUninitialize (slot->graph);
    // Closing is skipped if uninitializing failed, so the log shows the first error. The graph is
    // disposed of and the slot emptied either way.
    if (status == noErr)
        status = AUGraphClose (slot->graph);
    if (status != noErr)
        os_log (OS_LOG_DEFAULT, "relay uninit failed: %x", (unsigned) status);
    disposeGraph (slot->graph);
    slot.reset();
}

//==============================================================================
// Microphone-wrapper and studio-link slots

OSStatus OlvexDeviceHub::writeWrapperState (AudioObjectPropertySelector selector, CFDictionaryRef value)
{
    const AudioObjectPropertyAddress address { selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
    // The property's value is the reference itself, so the call gets the address of this variable
    // and the size of a pointer, not the dictionary's contents.
    CFPropertyListRef data = value;
    const auto status = AudioObjectSetPropertyData (getControlDevice(), &address, 0, nullptr, sizeof (data), &data);
    if (status != noErr)
        os_log (OS_LOG_DEFAULT, selector == proto::kMicWrapperStateProperty ? "failed to set mic wrapper state: 0x%x" : "failed to set link wrapper state: 0x%x",
                (unsigned) status);
    return status;
}

OlvexDeviceHub::RecreatableMacMicRelayWithDriverState* OlvexDeviceHub::micSlotWithRelay (CFStringRef relayUID)
{
    // Only slots with a relay are considered; a null relayUID finds none.
    for (auto& slot : micWrapperSlots)
        if (slot.relay != nullptr && sameString (slot.relay->getRelayUID(), relayUID))
            return &slot;
    return nullptr;
}

void OlvexDeviceHub::OlvexMicWrapperEnable (CFDictionaryRef wrapperState, CFStringRef relayUID, CFStringRef sourceUID)
{
    // A known relay is looked up before free slots are counted, so a wrapper can still be updated
    // when every slot is taken. Its relay is left as it is.
    if (auto* slot = micSlotWithRelay (relayUID))
    {
        if (auto status = writeWrapperState (proto::kMicWrapperStateProperty, wrapperState); status != noErr)
        {
            os_log (OS_LOG_DEFAULT, "failed to update wrappers: %i", (int) status);
            return;
        }
        // The value the plug-in now holds: the next rebuild sends this one again, not the first.
        slot->wrapperState = Owned<CFDictionaryRef>::retained (wrapperState);
        return;
    }
    // Checked before the state is written, so the plug-in is not told of a microphone that no slot
    // could hold.
    if (std::none_of (micWrapperSlots.begin(), micWrapperSlots.end(), [] (auto& s) { return s.relay == nullptr; }))
    {
        os_log (OS_LOG_DEFAULT, "Tried to add more than %i microphones!", kMicWrapperSlots);
        return;
    }
    if (auto status = writeWrapperState (proto::kMicWrapperStateProperty, wrapperState); status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "setOlvexMicAndStudioWrapperState failed: %i", (int) status);
        return;
    }
    // This only describes the relay. It is started by deviceListChanged, once the devices it is
    // made of exist.
    describeMicWrapper (wrapperState, relayUID, sourceUID);
}

void OlvexDeviceHub::describeMicWrapper (CFDictionaryRef wrapperState, CFStringRef relayUID, CFStringRef sourceUID)
{
    auto wrapperOutput = deviceUIDOf (wrapperState, proto::kOutKey);
    if (wrapperOutput == nullptr)
    {
        os_log (OS_LOG_DEFAULT, "OlvexMicWrapperEnable: Incomplete mic wrapper dictionary");
        return;
    }
    // A microphone whose serial gives no UID (too long) has no relay; its wrapper is shown anyway.
    if (isEmpty (relayUID) || isEmpty (sourceUID))
    {
        os_log (OS_LOG_DEFAULT, "OlvexMicWrapperEnable: no relay or source UID");
        return;
    }
    // A null relay is what marks a slot as free. The incomplete cases have returned by now, so
    // they take up no slot.
    auto slot = std::find_if (micWrapperSlots.begin(), micWrapperSlots.end(), [] (auto& s) { return s.relay == nullptr; });
    if (slot == micWrapperSlots.end())
        return;
    auto description = createMicRelayAggregateDescription (MicRelayStyle::micWrapper, sourceUID, wrapperOutput, relayUID,
                                                           olvex::cf::makeString (kMicRelayAggregateName).get());
    slot->wrapperState = Owned<CFDictionaryRef>::retained (wrapperState);
    slot->relayUID = Owned<CFStringRef>::retained (relayUID);
    slot->sourceUID = Owned<CFStringRef>::retained (sourceUID);
    slot->relay = std::make_unique<RecreatableMacMicRelay> (relayUID, description.get());
}

void OlvexDeviceHub::rebuildMicWrapperSlots()
{
    for (auto& slot : micWrapperSlots)
    {
        if (slot.relay == nullptr)
            continue;
        // A failed re-send leaves the slot as it was: the wrapper stays known for the next rebuild.
        if (auto status = writeWrapperState (proto::kMicWrapperStateProperty, slot.wrapperState.get()); status != noErr)
        {
            os_log (OS_LOG_DEFAULT, "setOlvexMicAndStudioWrapperState failed: %i", (int) status);
            continue;
        }
        // The values are moved out and the relay reset to free this slot before describeMicWrapper
        // picks the first free one. With slot 0 empty and slot 1 in use, the wrapper moves to slot
        // 0. It can never move to a later slot, so the loop does not meet it twice.
        auto state = std::move (slot.wrapperState);
        auto relayUID = std::move (slot.relayUID);
        auto sourceUID = std::move (slot.sourceUID);
        slot.relay.reset();
        describeMicWrapper (state.get(), relayUID.get(), sourceUID.get());
    }
}

void OlvexDeviceHub::OlvexMicWrapperDisable (CFDictionaryRef wrapperState, CFStringRef relayUID)
{
    if (relayUID == nullptr)
    {
        os_log (OS_LOG_DEFAULT, "OlvexMicWrapperDisable missing relayUID");
        return;
    }
    auto* slot = micSlotWithRelay (relayUID);
    if (slot == nullptr)
    {
        os_log (OS_LOG_DEFAULT, "OlvexMicWrapperDisable failed to find mic wrapper");
        return;
    }
    const auto uid = Owned<CFStringRef>::retained (relayUID); // may be the slot's own
    *slot = {};
    // The slot, and with it the relay, is released before the aggregate device it ran on is
    // destroyed. The new state is written last, and a failure there does not bring the slot back.
    destroyAggregateDevice (uid.get());
    if (auto status = writeWrapperState (proto::kMicWrapperStateProperty, wrapperState); status != noErr)
        os_log (OS_LOG_DEFAULT, "OlvexMicWrapperDisable failed: %i", (int) status);
}

void OlvexDeviceHub::OlvexStudioLinkRelayWrapperEnable (CFDictionaryRef linkState, LinkType type, CFStringRef studioUID, CFStringRef relayUID)
{
    if (auto status = writeWrapperState (proto::kStudioLinkStateProperty, linkState); status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "setOlvexStudioLinkWrapperState failed: %i", (int) status);
        return;
    }
    auto& slot = studioLinkSlots[linkSlotIndex (type)];
    // The same Studio again: the running relay is kept, so the sound is not interrupted, and only
    // the stored state changes.
    if (slot.relay != nullptr && sameString (slot.relayUID.get(), relayUID))
    {
        slot.linkState = Owned<CFDictionaryRef>::retained (linkState); // a rename or a new link count
        return;
    }
    auto multiLink = deviceUIDOf (linkState, proto::kMultiLinkKey);
    // Tested before the slot is touched, so an incomplete request leaves a relay already held
    // there running.
    if (multiLink == nullptr || studioUID == nullptr || relayUID == nullptr)
    {
        os_log (OS_LOG_DEFAULT, "OlvexStudioLinkRelayWrapperEnable: Incomplete link wrapper dictionary");
        return;
    }
    auto description = createMicRelayAggregateDescription (MicRelayStyle::studioLink, multiLink, studioUID, relayUID,
                                                           olvex::cf::makeString (kMicRelayAggregateName).get());
    // Reached when the slot is empty or holds a different relay UID; the old relay is released
    // before its successor is made.
    slot.relay.reset();
    slot.linkState = Owned<CFDictionaryRef>::retained (linkState);
    slot.studioUID = Owned<CFStringRef>::retained (studioUID);
    slot.relayUID = Owned<CFStringRef>::retained (relayUID);
    slot.relay = std::make_unique<RecreatableMacStudioLinkRelay> (description.get(), type);
    // Unlike a microphone wrapper, a link is tried at once. If a sub-device is still missing,
    // nothing starts and deviceListChanged tries again.
    createRecreatableMacStudioLinkRelayWithDriverStateIfPossible (slot);
}

void OlvexDeviceHub::OlvexStudioLinkRelayWrapperDisable (CFDictionaryRef linkState, LinkType type, CFStringRef relayUID)
{
    auto& slot = studioLinkSlots[linkSlotIndex (type)];
    const auto uid = Owned<CFStringRef>::retained (relayUID); // may be the slot's own
    // A slot that holds another Studio's relay is that Studio's: it keeps running.
    if (slot.relay == nullptr || sameString (slot.relayUID.get(), relayUID))
    {
        if (slot.relay == nullptr)
            os_log (OS_LOG_DEFAULT, "OlvexStudioLinkRelayWrapperDisable: no link relay! (%i)", (int) type);
        slot = {};
    }
    if (uid)
        destroyAggregateDevice (uid.get());
    // Sent in every case, even when the slot was empty or belongs to another Studio.
    if (auto status = writeWrapperState (proto::kStudioLinkStateProperty, linkState); status != noErr)
        os_log (OS_LOG_DEFAULT, "setOlvexStudioLinkWrapperState disable failed: %i", (int) status);
}

void OlvexDeviceHub::createRecreatableMacMicRelayIfPossible (RecreatableMacMicRelay& relay)
{
    // The running test makes repeated calls harmless, as deviceListChanged comes here on every
    // change. While any sub-device is missing the relay stays stopped and waits for the next
    // change.
    if (relay.isRunning() || ! allSubDevicesExist (relay.getDescription()))
        return;
    relay.recreate();
}

void OlvexDeviceHub::createRecreatableMacStudioLinkRelayWithDriverStateIfPossible (RecreatableMacStudioLinkRelayWithDriverState& slot)
{
    // The state and relay tests come first, as empty slots are passed in too and have no
    // description to read.
    if (! slot.linkState || slot.relay == nullptr || slot.relay->isRunning() || ! allSubDevicesExist (slot.relay->getDescription()))
        return;
    slot.relay->recreate();
}
