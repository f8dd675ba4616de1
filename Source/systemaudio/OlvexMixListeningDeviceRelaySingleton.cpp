/*
 * Keeps a relay graph in step with a chosen listening device. The stored UID is the choice and
 * relay is the current result: switchListeningDevice changes the choice, recreate tries to meet
 * it, and deviceListChanged drops the graph or tries again as devices go and come. Destroying the
 * graph leaves the UID alone, so a device that returns is picked up without being chosen again.
 */
#include "OlvexMixListeningDeviceRelaySingleton.h"

#include "CoreAudioUtilities.h"
#include "RelayAggregateDescriptions.h"
#include "RelayGraphs.h"

#include <os/log.h>

#include <cstdio>

using namespace olvex::relay;

OlvexDeviceToListeningDeviceRelay::~OlvexDeviceToListeningDeviceRelay()
{
    disposeGraph (graph);
}

// Element 1 is the unit's input side, element 0 its output side. One format serves both client
// sides, so a device input of four channels at 48 kHz gives two channels at 48 kHz on each. The
// unit must already have its device.
OSStatus OlvexDeviceToListeningDeviceRelay::configureAUHALStreamFormats()
{
    AudioStreamBasicDescription format {};
    if (auto status = getStreamFormat (unit, kAudioUnitScope_Input, 1, format); status != noErr)
        return status;
    format.mChannelsPerFrame = 2;
    if (auto status = setStreamFormat (unit, kAudioUnitScope_Output, 1, format); status != noErr)
        return status;
    return setStreamFormat (unit, kAudioUnitScope_Input, 0, format);
}

OlvexMixListeningDeviceRelaySingleton::~OlvexMixListeningDeviceRelaySingleton()
{
    // A graph left running would call into freed memory; the owner normally destroyed it already.
    destroy();
}

void OlvexMixListeningDeviceRelaySingleton::recreate()
{
    std::printf ("SwitchingRelayWrapper::rebuildRelay: %s\n", listeningDeviceUID.c_str());
    std::fflush (stdout);
    if (listeningDeviceUID.empty())
        return;
    // The aggregate's UID is fixed for each kind, so the old graph goes before a new aggregate
    // with the same UID is made.
    destroy();

    auto uid = olvex::cf::makeString (listeningDeviceUID);
    AudioObjectID device = 0;
    // The lookup can succeed and still yield kAudioObjectUnknown when no such device is present,
    // so both are tested.
    if (getAudioDeviceFromUID (uid.get(), &device) != noErr || device == kAudioObjectUnknown)
        return;

    const auto* entry = listeningDeviceRelayEntry (kind);
    olvex::cf::Owned<CFDictionaryRef> description;
    if (entry != nullptr)
        description = OlvexMix_CreateMixToListeningDeviceRelayAggregateDescription (olvex::cf::makeString (entry->name).get(),
                                                                                   olvex::cf::makeString (entry->uid).get(),
                                                                                   olvex::cf::makeString (entry->pluginInputUID).get(), uid.get());
    if (! description)
    {
        os_log (OS_LOG_DEFAULT, "failed to get aggregate description");
        return;
    }

    // relay is set before the build because the callback reaches the unit through it.
    relay = std::make_unique<OlvexDeviceToListeningDeviceRelay>();
    if (auto status = buildAggregateRelay (description.get(), relay->graph, relay->unit,
                                           [this] (AudioUnit) { return relay->configureAUHALStreamFormats(); });
        status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "unable to initialize ld relay: %i", (int) status);
        relay.reset();
        return;
    }
    if (auto status = AUGraphStart (relay->graph); status != noErr)
        os_log (OS_LOG_DEFAULT, "unable to start relay: %i", (int) status);
}

void OlvexMixListeningDeviceRelaySingleton::destroy()
{
    if (relay == nullptr)
        return;
    stopRelayGraph (relay->graph);
    relay.reset();
}

void OlvexMixListeningDeviceRelaySingleton::deviceListChanged()
{
    if (relay == nullptr)
        return recreate();
    if (! audioDeviceExists (listeningDeviceUID))
    {
        os_log (OS_LOG_DEFAULT, "relay LD device gone: %s", listeningDeviceUID.c_str());
        destroy();
    }
}

void OlvexMixListeningDeviceRelaySingleton::switchListeningDevice (const std::string& deviceUID)
{
    // The same UID is skipped only while a relay exists; without one, choosing it again is a
    // retry.
    if (relay != nullptr && deviceUID == listeningDeviceUID)
        return;
    listeningDeviceUID = deviceUID;
    recreate();
}
