#include "OlvexDeviceHub.h"

#include "CoreAudioUtilities.h"
#include "RelayGraphs.h"

#include <OlvexMixScreenProtocol.h>
#include <dispatch/dispatch.h>
#include <os/log.h>

#include <cstdio>

using namespace olvex::relay;

namespace
{
/** Where the Mix mixer takes the System output, heard in the personal mix from the start. */
constexpr int kMixSystemInput = 4;
} // namespace

OlvexDeviceHub& OlvexDeviceHub::getInstance()
{
    static OlvexDeviceHub instance;
    static bool initialized = false;
    if (! initialized)
        initialized = instance.initialize();
    return instance;
}

OlvexDeviceHub::OlvexDeviceHub()
{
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
    internalDeviceListChanged();
    return true;
}

OlvexDeviceHub::~OlvexDeviceHub()
{
    os_log (OS_LOG_DEFAULT, "OlvexDeviceHub::~OlvexDeviceHub");
    destroyDownCurrentModeObjects();
    // Both mixer relays whatever the mode: each holds a running graph of its own.
    destroyMixMixerRelay (mixScreenMixerRelay, mixScreenProxy);
    destroyMixMixerRelay (mixMixerRelay, mixProxy);
}

int OlvexDeviceHub::setVirtualDeviceMode (VirtualDeviceMode mode)
{
    dispatch_assert_queue (dispatch_get_main_queue());
    if (mode == getCurrentMode())
    {
        os_log (OS_LOG_DEFAULT, "shortcutting redundant mode change: %i", (int) mode);
        return 0;
    }
    destroyDownCurrentModeObjects();
    const int status = sendVirtualDeviceMode (mode);
    // The objects of the mode now current: the new one, or the old one again when the send failed.
    recreateAudioObjects();
    return status;
}

void OlvexDeviceHub::destroyDownCurrentModeObjects()
{
    const auto mode = getCurrentMode();
    if (isMixScreenFamily (mode))
    {
        mixScreenListeningRelay.destroy();
        destroyMixMixerRelay (mixScreenMixerRelay, mixScreenProxy);
        for (auto* relay : { chatMicListeningRelay.get(), audienceMixListeningRelay.get() })
            if (relay != nullptr)
                relay->destroy();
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
    if (duplexUnit.hasUnit())
        duplexUnit.destroy();
    duplexUnit.create();

    const auto mode = getCurrentMode();
    if (isMixScreenFamily (mode))
    {
        destroyDownCurrentModeObjects();
        recreateMixMixerRelay (mixScreenMixerRelay, mixScreenProxy, olvex::mixscreen::kMixScreenMixerUID);
        for (auto* relay : { chatMicListeningRelay.get(), audienceMixListeningRelay.get() })
            if (relay != nullptr)
                relay->recreate();
        for (auto& relay : mixerInputRelays)
            relay->recreate();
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
    if (duplexUnit.hasUnit())
    {
        AudioObjectID device = kAudioObjectUnknown;
        if (getAudioDeviceFromUID (duplexUnit.deviceUID.get(), &device) != noErr || device == kAudioObjectUnknown)
            duplexUnit.destroy();
    }
    else
        duplexUnit.create();

    const auto mode = getCurrentMode();
    if (isMixScreenFamily (mode))
    {
        for (auto* relay : { chatMicListeningRelay.get(), audienceMixListeningRelay.get() })
            if (relay != nullptr)
                relay->deviceListChanged();
        if (mixScreenListeningRelay.hasRelay())
        {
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
    destroyMixMixerRelay (slot, proxy);
    slot = std::make_unique<MacMixerRelay> (MacMixerRelay::CrossoverVolumeTransform::fourthPower);
    auto& relay = *slot;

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
        if (auto status = AUGraphOpen (relay.graph); status != noErr)
            return status;
        if (auto status = AUGraphConnectNodeInput (relay.graph, hal, 1, mixer, 0); status != noErr)
            return status;
        if (auto status = AUGraphConnectNodeInput (relay.graph, mixer, 0, hal, 0); status != noErr)
            return status;
        if (auto status = AUGraphNodeInfo (relay.graph, hal, nullptr, &relay.halUnit); status != noErr)
            return status;
        if (auto status = AUGraphNodeInfo (relay.graph, mixer, nullptr, &relay.mixerUnit); status != noErr)
            return status;
        if (auto status = configureAUHALAudioUnitForIOWithDevice (relay.halUnit, device); status != noErr)
            return status;
        if (auto status = relay.configureMixer(); status != noErr)
            return status;
        if (auto status = relay.configureGraphStreamFormats(); status != noErr)
            return status;
        if (auto status = AUGraphInitialize (relay.graph); status != noErr)
            return status;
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
    proxy.setMixer (&relay);
}

void OlvexDeviceHub::destroyMixMixerRelay (std::unique_ptr<MacMixerRelay>& slot, MixerProxy& proxy)
{
    if (slot == nullptr)
        return;
    proxy.setMixer (nullptr);
    auto status = AUGraphUninitialize (slot->graph);
    if (status == noErr)
        status = AUGraphClose (slot->graph);
    if (status != noErr)
        os_log (OS_LOG_DEFAULT, "relay uninit failed: %x", (unsigned) status);
    disposeGraph (slot->graph);
    slot.reset();
}
