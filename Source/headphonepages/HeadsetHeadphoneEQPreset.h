#pragma once

#include <JuceHeader.h>

class HeadsetParameterInterface;

/** One band of a built-in preset; the type is numbered as EQPlotCalculator numbers it. */
struct HeadsetHeadphoneEQPresetBand
{
    HeadsetHeadphoneEQPresetBand (int t, float hz, float db, float q) : type (t), frequency (hz), gain (db), Q (q) {}

    int type;
    float frequency; // Hz
    float gain;      // dB
    float Q;
};

/** A named built-in headphone EQ curve. Its bands are placed into free slots in this order. */
struct HeadsetHeadphoneEQPreset
{
    juce::String name;
    juce::OwnedArray<HeadsetHeadphoneEQPresetBand> bands;
};

/** Appends the built-in presets: five for every host, four more for the headset itself or when
    there is no device (a Mic or Studio adapter reports its own host). */
void addBuiltInHeadphoneEQPresets (juce::OwnedArray<HeadsetHeadphoneEQPreset>& presets,
                                   HeadsetParameterInterface* device);
