/*
 * Declares the noise suppression record: raw words, the table describing them and one listener for
 * the whole section, so a change to one word is reported without saying which.
 */
#pragma once

#include "parameters/SectionFields.h"

/** Noise suppression, mirrored into "noiseReductionTree". */
struct MicNoiseReductionData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void MicNoiseReductionDataChanged() = 0;
    };

    MicNoiseReductionData (HardwareType type, Listener* owner);

    ParameterWord noiseReductionEnable = 0;
    ParameterWord noiseReductionMethod = 0;
    /* Holds float bits, not a whole number: the Mic default 80.0f is stored as 0x42A00000. Writing
       the integer 80 here would give a value close to zero. */
    ParameterWord noiseReductionAmount = 0;
    ParameterWord noiseReductionAmountOff = 0;
    ParameterWord noiseReductionAdaptMethod = 0;
    ParameterWord noiseReductionVuvThreshold = 0;
    ParameterWord noiseReductionVuvSlowAdaptTime = 0;
    ParameterWord noiseReductionVuvFastAdaptTime = 0;
    ParameterWord noiseReductionNoiseAdaptTime = 0;
    ParameterWord noiseReductionGainAdaptTime = 0;

    Listener* listener = nullptr;

    using Field = olvex::WordField<MicNoiseReductionData>;
    static std::span<const Field> fields();

    static void getTree (juce::ValueTree& micTree, juce::ValueTree& child);
    void saveToTree (juce::ValueTree& micTree) const;
};
