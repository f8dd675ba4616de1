#pragma once

// The mixer relay: a graph of one HAL output unit on a hidden mixer device of the plug-in and one
// matrix mixer between the device's input (the knob channels) and its output (the mixes). The hub
// builds the graph; this class configures the mixer and the stream formats. Main thread only.

#include <AudioToolbox/AudioToolbox.h>

class MacMixerRelay
{
public:
    /** How a crosspoint volume becomes a gain. */
    enum class CrossoverVolumeTransform : int
    {
        linear = 0,
        fourthPower = 1 // the only one the hub creates
    };

    explicit MacMixerRelay (CrossoverVolumeTransform transform) : transform (transform) {}
    MacMixerRelay (const MacMixerRelay&) = delete;
    MacMixerRelay& operator= (const MacMixerRelay&) = delete;

    /** One bus each side, metering on both scopes; stops at the first error. */
    OSStatus configureMixer();
    /** Non-interleaved device formats for the HAL unit's client sides and the mixer; records the
        channel counts. */
    OSStatus configureGraphStreamFormats();

    CrossoverVolumeTransform getTransform() const { return transform; }
    AudioUnit getMixerUnit() const { return mixerUnit; }
    UInt32 getInputChannelCount() const { return inputChannelCount; }
    UInt32 getOutputChannelCount() const { return outputChannelCount; }

private:
    friend class OlvexDeviceHub; // builds and disposes the graph

    AUGraph graph = nullptr;
    AudioUnit halUnit = nullptr;
    AudioUnit mixerUnit = nullptr;
    UInt32 inputChannelCount = 0;
    UInt32 outputChannelCount = 0;
    const CrossoverVolumeTransform transform;
};
