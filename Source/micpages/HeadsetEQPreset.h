#pragma once

#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>
#include <memory>

/** One band of a built-in voice preset. */
struct HeadsetEQPresetBand
{
    juce::uint32 type; // as EQPlotCalculator numbers it
    float frequency;   // Hz
    float gain;        // dB
    float Q;
};

/** A named voice preset: bands 0, 1, 2, ... of the set of its mode; the others are off. */
struct HeadsetEQPreset
{
    juce::String name;
    int mode = 1;
    juce::OwnedArray<HeadsetEQPresetBand> bands;

    /** Writes the preset into its set: enable, type, frequency, gain and Q of each band in turn,
        then disables the set's remaining bands. */
    void applyTo (HeadsetParameterInterface& device) const;

    /** The device is in the preset's mode and its set holds exactly these bands (enable 1,
        floats equal bit for bit), every other band disabled. */
    bool matches (HeadsetParameterInterface& device) const;

    /** The built-in list in combo order: the Mic's (its own "Default Curve") for a Mic or Studio
        host, else the headset's. */
    static void buildPresets (juce::OwnedArray<HeadsetEQPreset>& into, HeadphoneEQHost host);
};
