/*
 * Feeds one stereo pair of a four-channel input to a listening device. switchInputAndOutput_
 * records the requested mix and device, calls rebuild when the current relay cannot serve them,
 * then sets the channel map that picks the pair. rebuild drops the old relay, describes an
 * aggregate of the plug-in input and the device, has a graph built around one unit and starts it.
 * The relay object owns that graph, so dropping the relay disposes of it.
 */
#include "MacSwitchingRelayWrapper.h"

#include "CoreAudioUtilities.h"
#include "RelayAggregateDescriptions.h"
#include "RelayGraphs.h"

#include <os/log.h>

#include <cstdio>

using namespace olvex::relay;

MacMultiMixToListeningDeviceRelay::~MacMultiMixToListeningDeviceRelay()
{
    disposeGraph (graph);
}

OSStatus MacMultiMixToListeningDeviceRelay::configureAUHALStreamFormats()
{
    AudioStreamBasicDescription format {};
    if (auto status = getStreamFormat (unit, kAudioUnitScope_Input, 1, format); status != noErr)
        return status;
    // The audience mix reads channels 2 and 3, so an input with fewer than four cannot serve both
    // mixes.
    if (format.mChannelsPerFrame < 4)
        return kAudio_ParamError;
    // Two channels of bits / 8 bytes make a frame of bits / 4 bytes: 32-bit samples give 8.
    // Non-interleaved formats count the bytes of one channel, so their sizes stay as they are.
    format.mChannelsPerFrame = 2;
    if ((format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0)
        format.mBytesPerPacket = format.mBytesPerFrame = format.mBitsPerChannel / 4;
    if (auto status = setStreamFormat (unit, kAudioUnitScope_Output, 1, format); status != noErr)
        return status;
    return setStreamFormat (unit, kAudioUnitScope_Input, 0, format);
}

MacSwitchingRelayWrapper::~MacSwitchingRelayWrapper()
{
    destroy();
}

void MacSwitchingRelayWrapper::switchInputAndOutput_ (mixerRecordingDevice newMix, const std::string& uid, bool force)
{
    // Worked out before listeningDeviceUID is overwritten below, as the comparison would find no
    // difference afterwards. A failed build leaves no relay, so the next call for either mix tries
    // again.
    const bool mustRebuild = relay == nullptr || uid != listeningDeviceUID || force;
    if (newMix != mixerRecordingDevice::PersonalMix && newMix != mixerRecordingDevice::AudienceMix)
        return;
    mix = newMix;
    listeningDeviceUID = uid;

    if (mustRebuild)
        rebuild();
    // Needed after a rebuild too, because rebuild maps channels 0 and 1 whichever mix is set.
    if (relay != nullptr)
    {
        const std::vector<SInt32> map = mix == mixerRecordingDevice::PersonalMix ? std::vector<SInt32> { 0, 1 } : std::vector<SInt32> { 2, 3 };
        if (auto status = setChannelMap (relay->unit, kAudioUnitScope_Output, 1, map); status != noErr)
            os_log (OS_LOG_DEFAULT, "failed to switch input: %x", (unsigned) status);
    }
}

void MacSwitchingRelayWrapper::rebuild()
{
    std::printf ("SwitchingRelayWrapper::rebuildRelay: %s\n", listeningDeviceUID.c_str());
    std::fflush (stdout);
    destroy();

    auto uid = olvex::cf::makeString (listeningDeviceUID);
    AudioObjectID device = 0;
    if (getAudioDeviceFromUID (uid.get(), &device) != noErr || device == kAudioObjectUnknown)
        return;

    // Created before build runs, which fills its graph and unit and sets the formats through it.
    relay = std::make_unique<MacMultiMixToListeningDeviceRelay>();
    auto build = [&]() -> OSStatus
    {
        auto name = olvex::cf::makeString (kMixScreenListeningDeviceRelay.name);
        auto relayUID = olvex::cf::makeString (kMixScreenListeningDeviceRelay.uid);
        auto input = olvex::cf::makeString (kMixScreenListeningDeviceRelay.pluginInputUID);
        auto description = CreateVirtualToListeningDeviceRelayAggregateDescription (name.get(), relayUID.get(),
                                                                                   olvex::cf::makeArray ({ input.get() }).get(),
                                                                                   olvex::cf::makeArray ({ uid.get() }).get());
        if (! description)
            return kAudio_ParamError;
        return buildAggregateRelay (description.get(), relay->graph, relay->unit,
                                    [this] (AudioUnit unit)
                                    {
                                        if (auto status = relay->configureAUHALStreamFormats(); status != noErr)
                                            return status;
                                        return setChannelMap (unit, kAudioUnitScope_Output, 1, { 0, 1 });
                                    });
    };
    if (auto status = build(); status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "unable to initialize relay: %i", (int) status);
        // The relay's destructor disposes of the graph, so a failed build needs no cleanup of its
        // own.
        relay.reset();
        return;
    }
    if (auto status = AUGraphStart (relay->graph); status != noErr)
        os_log (OS_LOG_DEFAULT, "unable to start relay: %i", (int) status);
}

void MacSwitchingRelayWrapper::destroy()
{
    if (relay == nullptr)
        return;
    stopRelayGraph (relay->graph);
    relay.reset();
}
