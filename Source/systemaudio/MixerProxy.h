#pragma once

// The front of a software mixer: keeps every crosspoint volume, mute and output volume it is given
// and applies them to the mixer relay attached at the time, or to the next one attached, so that a
// rebuilt relay keeps the user's mix. One mutex serialises the message thread, the hub and the
// meter poll threads, and is held across the calls into the audio unit.

#include "MacMixerRelay.h"
#include "common/MixerChannelTypes.h"

#include <mutex>

class MixerProxy
{
public:
    static constexpr int kMaxRows = 12;
    static constexpr int kMaxColumns = 6;

    /** Stereo inputs x stereo outputs (at most 12 x 6); volumes 0, no mute, output volumes 1.0. */
    MixerProxy (int rows, int columns);
    MixerProxy (const MixerProxy&) = delete;
    MixerProxy& operator= (const MixerProxy&) = delete;

    /** Attaches a relay (owned by the hub) and applies every stored value to it; null detaches. */
    void setMixer (MacMixerRelay* relay);
    /** Stores the volume (0..1) and unmutes the crosspoint. */
    void setCrossoverVolume (int input, int output, float volume);
    /** Mutes the crosspoint; its volume is kept for the next setCrossoverVolume. */
    void setCrossoverMute (int input, int output);
    void setOutputVolume (int output, float volume);
    /** Linear power of the last buffer; 0 without a relay or on error. */
    void getInputMeterStereo (int input, float& left, float& right);
    void getOutputMeterStereo (int output, float& left, float& right);

    /** For meters that read the attached relay's mixer directly: hold the lock while using it. */
    std::mutex& getLock() { return lock; }
    MacMixerRelay* getMixerLocked() const { return relay; }

    // The matrix numbering. -1: the knob or output has no place in that mixer.
    /** The Mix Screen mixer's stereo input carrying a knob (the hardware inputs share Aux 1 and 2). */
    static int mixScreenInputForKnob (olvexMixerKnobTypes knob);
    /** The Mix mixer's stereo input: Chat, Music, Game, Browser, System. */
    static int mixInputForKnob (olvexMixerKnobTypes knob);
    static int outputForRecordingDevice (mixerRecordingDevice output);
    /** The crosspoint element of an input channel and an output channel of one bus each. */
    static constexpr AudioUnitElement crosspointElement (int inputChannel, int outputChannel)
    {
        return ((AudioUnitElement) inputChannel << 16) | (AudioUnitElement) outputChannel;
    }

private:
    bool contains (int input, int output) const { return input >= 0 && input < rows && output >= 0 && output < columns; }
    float gainOf (float volume) const;
    OSStatus setCrosspoint (int input, int output, float gain);
    OSStatus applyOutputVolume (int output);
    void readMeter (AudioUnitParameterID meter, AudioUnitScope scope, int pair, float& left, float& right, const char* message);

    std::mutex lock;
    const int rows;
    const int columns;
    float crossoverVolumes[kMaxRows][kMaxColumns] {};
    bool crossoverMutes[kMaxRows][kMaxColumns] {};
    float outputVolumes[kMaxColumns] {};
    MacMixerRelay* relay = nullptr;
};
