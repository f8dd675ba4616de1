/*
 * Builds and runs a HAL unit graph that carries an aggregate's input to its output. recreate makes
 * the graph holder first, lets build create the aggregate and set the unit up on it, then starts
 * the graph; running turns true only after that start succeeds. A failed attempt leaves the holder
 * in place but not running, until the next recreate or destroyRelay drops it.
 */
#include "RecreatableMacMicRelay.h"

#include "CoreAudioUtilities.h"
#include "RelayAggregateDescriptions.h"
#include "RelayGraphs.h"

#include <os/log.h>

#include <cstdio>
#include <vector>

using namespace olvex::relay;

MacMicRelay::~MacMicRelay()
{
    disposeGraph (relayGraph);
}

RecreatableMacMicRelay::RecreatableMacMicRelay (CFStringRef uid, CFDictionaryRef aggregateDescription)
    : relayUID (olvex::cf::Owned<CFStringRef>::retained (uid)),
      description (olvex::cf::Owned<CFDictionaryRef>::retained (aggregateDescription))
{
}

RecreatableMacMicRelay::~RecreatableMacMicRelay()
{
    destroyRelay();
}

void RecreatableMacMicRelay::recreate()
{
    destroyRelay();
    running = false;
    relay = std::make_unique<MacMicRelay>();

    if (auto status = build (relay->graph()); status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "failed to initialise mic relay: %i\n", (int) status);
        return;
    }
    if (auto status = AUGraphStart (relay->graph()); status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "failed to start mic relay: %i\n", (int) status);
        return;
    }
    running = true;
}

OSStatus RecreatableMacMicRelay::build (AUGraph& graph)
{
    AudioObjectID aggregate = 0;
    if (auto status = createAggregateDevice (description.get(), aggregate); status != noErr)
        return status;
    OwnedAudioBufferList inputStreams;
    if (auto status = getAudioDeviceStreamConfiguration (aggregate, kAudioObjectPropertyScopeInput, inputStreams); status != noErr)
        return status;
    AudioUnit unit = nullptr;
    if (auto status = newLoopbackHALGraph (graph, unit); status != noErr)
        return status;
    if (auto status = configureAUHALAudioUnitForIOWithDevice (unit, aggregate); status != noErr)
        return status;

    // A stereo pair per input stream; with the link hack the first stream (the target's own input)
    // is left out.
    auto hack = (CFBooleanRef) olvex::cf::valueOf (description.get(), kRelayLinkHackKey, CFBooleanGetTypeID());
    // An absent key counts as false. createMixerInputRelayAggregateDescription sets it for the
    // link outputs.
    const bool skipFirst = hack != nullptr && CFBooleanGetValue (hack);
    // Two entries per stream, with a mono stream's channel doubled. Streams of 2, 1 and 2 channels
    // give { 0, 1, 2, 2, 3, 4 }; with the first one skipped, { 2, 2, 3, 4 }.
    std::vector<SInt32> map;
    SInt32 firstChannel = 0;
    for (UInt32 k = 0; k < inputStreams->mNumberBuffers; ++k)
    {
        const auto channels = (SInt32) inputStreams->mBuffers[k].mNumberChannels;
        if (! (skipFirst && k == 0))
        {
            map.push_back (firstChannel);
            map.push_back (channels > 1 ? firstChannel + 1 : firstChannel);
        }
        // A skipped stream still occupies device channels, so the count moves on past it.
        firstChannel += channels;
    }
    if (auto status = setChannelMap (unit, kAudioUnitScope_Output, 1, map); status != noErr)
        return status;

    AudioStreamBasicDescription deviceInput {}, inputClient {}, outputClient {};
    if (auto status = getStreamFormat (unit, kAudioUnitScope_Input, 1, deviceInput); status != noErr)
        return status;
    if (auto status = getStreamFormat (unit, kAudioUnitScope_Output, 1, inputClient); status != noErr)
        return status;
    // Both client sides take the device's rate, since a HAL unit does not convert the rate of its
    // input. The input client's channel count follows the map, which has one entry per client
    // channel.
    inputClient.mSampleRate = deviceInput.mSampleRate;
    inputClient.mChannelsPerFrame = (UInt32) map.size();
    if (auto status = setStreamFormat (unit, kAudioUnitScope_Output, 1, inputClient); status != noErr)
        return status;
    if (auto status = getStreamFormat (unit, kAudioUnitScope_Input, 0, outputClient); status != noErr)
        return status;
    outputClient.mSampleRate = deviceInput.mSampleRate;
    outputClient.mChannelsPerFrame = 2;
    if (auto status = setStreamFormat (unit, kAudioUnitScope_Input, 0, outputClient); status != noErr)
        return status;

    // Comes after the formats, because an initialised unit refuses a stream format change.
    if (auto status = AUGraphInitialize (graph); status != noErr)
        return status;
    CAShowFile (graph, stderr);
    return noErr;
}

void RecreatableMacMicRelay::destroyRelay()
{
    running = false;
    if (relay == nullptr)
        return;
    // Stopped before it is disposed; a stop error is logged and the graph is dropped all the same.
    if (auto status = AUGraphStop (relay->graph()); status != noErr)
        os_log (OS_LOG_DEFAULT, "RecreatableMacMicRelay:(%p) error stopping mic relay: %i\n", (void*) this, (int) status);
    relay.reset();
}
