#pragma once

// What every relay graph shares: one HAL output unit whose captured input (bus 1) feeds its own
// output (bus 0), stream formats and channel maps. Main thread only.

#include "CoreAudioUtilities.h"

#include <AudioToolbox/AudioToolbox.h>

#include <vector>

namespace olvex::relay
{

inline constexpr AudioComponentDescription kHALOutputDescription { kAudioUnitType_Output, kAudioUnitSubType_HALOutput,
                                                                   kAudioUnitManufacturer_Apple, 0, 0 };
inline constexpr AudioComponentDescription kMatrixMixerDescription { kAudioUnitType_Mixer, kAudioUnitSubType_MatrixMixer,
                                                                     kAudioUnitManufacturer_Apple, 0, 0 };

/** Adds the HAL node to a new graph (stored in graph at once, so a failure after it leaves the graph
    to the caller), opens it, loops the node's bus 1 into its bus 0 and gives the unit. */
OSStatus newLoopbackHALGraph (AUGraph& graph, AudioUnit& unit);

/** Disposes the graph, logging "DisposeAUGraph failed: %i"; graph becomes null. */
void disposeGraph (AUGraph& graph);

/** The listening relays' graph: the aggregate made (or found) from the description, a loopback
    graph on it, the unit configured for both directions and then by configure (unit), initialised. */
template <typename Configure>
OSStatus buildAggregateRelay (CFDictionaryRef description, AUGraph& graph, AudioUnit& unit, Configure&& configure)
{
    AudioObjectID aggregate = 0;
    if (auto status = createAggregateDevice (description, aggregate); status != noErr)
        return status;
    if (auto status = newLoopbackHALGraph (graph, unit); status != noErr)
        return status;
    if (auto status = configureAUHALAudioUnitForIOWithDevice (unit, aggregate); status != noErr)
        return status;
    if (auto status = configure (unit); status != noErr)
        return status;
    return AUGraphInitialize (graph);
}

/** Stops a relay's graph, logging "unable to stop relay: %i". */
void stopRelayGraph (AUGraph graph);

OSStatus getStreamFormat (AudioUnit unit, AudioUnitScope scope, AudioUnitElement element, AudioStreamBasicDescription& format);
OSStatus setStreamFormat (AudioUnit unit, AudioUnitScope scope, AudioUnitElement element, const AudioStreamBasicDescription& format);
OSStatus setChannelMap (AudioUnit unit, AudioUnitScope scope, AudioUnitElement element, const std::vector<SInt32>& map);

} // namespace olvex::relay
