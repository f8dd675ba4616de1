/*
 * Moves sixteen channels each way through one HAL unit, picking and ordering them by channel maps
 * that differ by port. A new graph stays local to recreate while build sets it up and becomes
 * relay only if that succeeds, so relay never holds a half-built graph. It can hold one that
 * failed to start, which is why running is kept apart from it.
 */
#include "RecreatableMacStudioLinkRelay.h"

#include "CoreAudioUtilities.h"
#include "RelayGraphs.h"

#include <os/log.h>

#include <cstdio>
#include <tuple>

using namespace olvex::relay;

namespace
{
/** Link channels moved each way. */
constexpr UInt32 kLinkClientChannels = 16;

// Without interleaving the byte fields describe a single channel, so the channel count can change
// alone. For interleaved audio they cover all channels and would no longer fit, so it is refused.
OSStatus nonInterleavedWithLinkChannels (AudioStreamBasicDescription& format)
{
    if ((format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0)
        return kAudio_ParamError;
    format.mChannelsPerFrame = kLinkClientChannels;
    return noErr;
}
} // namespace

MacStudioLinkRelay::~MacStudioLinkRelay()
{
    disposeGraph (graph);
}

RecreatableMacStudioLinkRelay::RecreatableMacStudioLinkRelay (CFDictionaryRef aggregateDescription, LinkType type)
    : description (olvex::cf::Owned<CFDictionaryRef>::retained (aggregateDescription)), linkType (type)
{
}

RecreatableMacStudioLinkRelay::~RecreatableMacStudioLinkRelay()
{
    description.reset();
    stopAndDrop();
}

// The numbers count through the aggregate's channels with the Studio first, so they hold only for
// that sub-device order. On USB1 client channel 0 reads aggregate channel 12 and client channel 8
// reads channel 4; channels 0 to 3 are unused. On USB2 client channel 0 reads 8 and client channel
// 8 reads 0.
std::vector<SInt32> RecreatableMacStudioLinkRelay::inputChannelMap (LinkType type)
{
    if (type == MacAudioDeviceDiscovery::USB1)
        return { 12, 13, 14, 15, 16, 17, 18, 19, 4, 5, 6, 7, 8, 9, 10, 11 };
    jassert (type == MacAudioDeviceDiscovery::USB2);
    return { 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7 };
}

// On USB1 aggregate outputs 0 to 2 stay silent and output 3 takes client channel 0, up to output
// 18 with channel 15. For other types the empty result makes build set no output map.
std::vector<SInt32> RecreatableMacStudioLinkRelay::outputChannelMap (LinkType type)
{
    if (type != MacAudioDeviceDiscovery::USB1)
        return {};
    return { -1, -1, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
}

void RecreatableMacStudioLinkRelay::stopAndDrop()
{
    running = false;
    if (relay == nullptr)
        return;
    if (auto status = AUGraphStop (relay->graph); status != noErr)
        os_log (OS_LOG_DEFAULT, "RecreatableMacStudioLinkRelay:(%p) error stopping relay: %i\n", (void*) this, (int) status);
    relay.reset();
}

void RecreatableMacStudioLinkRelay::recreate()
{
    stopAndDrop();
    auto made = std::make_unique<MacStudioLinkRelay>();
    if (auto status = build (*made); status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "MacStudioLinkRelay start failed: 0x%x", (unsigned) status);
        return; // the new graph goes with made
    }
    // Owned before the start, so a graph that fails to start is still disposed by the next
    // stopAndDrop().
    relay = std::move (made);
    if (auto status = AUGraphStart (relay->graph); status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "failed to start link relay: %i\n", (int) status);
        return;
    }
    running = true;
}

OSStatus RecreatableMacStudioLinkRelay::build (MacStudioLinkRelay& made)
{
    AudioObjectID aggregate = 0;
    if (auto status = createAggregateDevice (description.get(), aggregate); status != noErr)
        return status;
    if (auto status = newLoopbackHALGraph (made.graph, made.unit); status != noErr)
        return status;
    // Element 0 is the output side and element 1 the input side, which a HAL unit has switched off
    // by default.
    const UInt32 on = 1;
    if (auto status = AudioUnitSetProperty (made.unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, &on, sizeof (on));
        status != noErr)
        return status;
    if (auto status = AudioUnitSetProperty (made.unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, &on, sizeof (on));
        status != noErr)
        return status;
    if (auto status = AudioUnitSetProperty (made.unit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, &aggregate,
                                            sizeof (aggregate));
        status != noErr)
        return status;

    // The device side's format, with sixteen channels, on the client side: input, then output.
    for (auto [deviceScope, clientScope, element] : { std::tuple { kAudioUnitScope_Input, kAudioUnitScope_Output, 1u },
                                                      std::tuple { kAudioUnitScope_Output, kAudioUnitScope_Input, 0u } })
    {
        // Read after the device is set, so that the format is the aggregate's. The device side is
        // the input scope on element 1 but the output scope on element 0, and the client side is
        // the opposite scope.
        AudioStreamBasicDescription format {};
        if (auto status = getStreamFormat (made.unit, deviceScope, element, format); status != noErr)
            return status;
        if (auto status = nonInterleavedWithLinkChannels (format); status != noErr)
            return status;
        if (auto status = setStreamFormat (made.unit, clientScope, element, format); status != noErr)
            return status;
    }

    if (auto status = setChannelMap (made.unit, kAudioUnitScope_Output, 1, inputChannelMap (linkType)); status != noErr)
        return status;
    if (const auto map = outputChannelMap (linkType); ! map.empty())
        if (auto status = setChannelMap (made.unit, kAudioUnitScope_Input, 0, map); status != noErr)
            return status;

    if (auto status = AUGraphInitialize (made.graph); status != noErr)
        return status;
    CAShowFile (made.graph, stderr);
    return noErr;
}
