/*
 * Builds, tears down and adjusts the one-node graph that carries a relay's sound. Failures while
 * building or setting properties are handed back as Core Audio's status, while stopping and
 * disposing only log theirs. A new graph leaves here opened but not initialised, so the caller can
 * still set the device, formats and channel maps before AUGraphInitialize.
 */
#include "RelayGraphs.h"

#include <os/log.h>

namespace olvex::relay
{

OSStatus newLoopbackHALGraph (AUGraph& graph, AudioUnit& unit)
{
    if (auto status = NewAUGraph (&graph); status != noErr)
        return status;
    AUNode node = 0;
    if (auto status = AUGraphAddNode (graph, &kHALOutputDescription, &node); status != noErr)
        return status;
    if (auto status = AUGraphOpen (graph); status != noErr)
        return status;
    if (auto status = AUGraphConnectNodeInput (graph, node, 1, node, 0); status != noErr)
        return status;
    // A node has an audio unit only once its graph is open, so this has to come after AUGraphOpen.
    return AUGraphNodeInfo (graph, node, nullptr, &unit);
}

void disposeGraph (AUGraph& graph)
{
    if (graph == nullptr)
        return;
    if (auto status = DisposeAUGraph (graph); status != noErr)
        os_log (OS_LOG_DEFAULT, "DisposeAUGraph failed: %i", (int) status);
    // Cleared even when disposal failed, so a second call ends at the null check.
    graph = nullptr;
}

void stopRelayGraph (AUGraph graph)
{
    if (auto status = AUGraphStop (graph); status != noErr)
        os_log (OS_LOG_DEFAULT, "unable to stop relay: %i", (int) status);
}

OSStatus getStreamFormat (AudioUnit unit, AudioUnitScope scope, AudioUnitElement element, AudioStreamBasicDescription& format)
{
    UInt32 size = sizeof (format);
    return AudioUnitGetProperty (unit, kAudioUnitProperty_StreamFormat, scope, element, &format, &size);
}

OSStatus setStreamFormat (AudioUnit unit, AudioUnitScope scope, AudioUnitElement element, const AudioStreamBasicDescription& format)
{
    return AudioUnitSetProperty (unit, kAudioUnitProperty_StreamFormat, scope, element, &format, sizeof (format));
}

OSStatus setChannelMap (AudioUnit unit, AudioUnitScope scope, AudioUnitElement element, const std::vector<SInt32>& map)
{
    // The size is in bytes, not channels: a map of two entries passes 8.
    return AudioUnitSetProperty (unit, kAudioOutputUnitProperty_ChannelMap, scope, element, map.data(),
                                 (UInt32) (map.size() * sizeof (SInt32)));
}

} // namespace olvex::relay
