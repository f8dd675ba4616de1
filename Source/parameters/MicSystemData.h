#pragma once

#include "parameters/SectionFields.h"

/** Routing mutes and levels, headphone settings, converter gains, suspend behaviour and USB mode,
    mirrored into "systemTree". That child is shared with the model's per-device system
    properties, so saving sets only this record's keys and removes nothing. */
struct MicSystemData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void MicSystemDataChanged() = 0;
    };

    MicSystemData (HardwareType type, Listener* owner);

    ParameterWord systemSampleRate = 0;
    ParameterWord systemUSBtoHPMute = 0;
    ParameterWord systemMicToUSBMute = 0;
    ParameterWord systemMicToHPMute = 0;
    ParameterWord systemUSBToHPVol = 0;
    ParameterWord systemMicToUSBVol = 0;
    ParameterWord systemMicToHPVol = 0;
    ParameterWord systemHPLink = 0;
    ParameterWord systemVolumeOffset = 0;
    ParameterWord systemADCMicGainLeft = 0;
    ParameterWord systemADCMicGainRight = 0;
    ParameterWord systemMcuBypass = 0;
    ParameterWord systemPGAMicGainLeft = 0;
    ParameterWord systemPGAMicGainRight = 0;
    ParameterWord systemDACGain = 0;
    ParameterWord systemMicPostGain = 0;
    ParameterWord systemHPMode = 0;
    ParameterWord systemHPFXEnable = 0;
    ParameterWord systemSuspendMode = 0;
    ParameterWord systemSuspendTimeout = 0;
    ParameterWord systemUsb1Mode = 0;

    Listener* listener = nullptr;

    using Field = olvex::WordField<MicSystemData>;
    static std::span<const Field> fields();

    static void getTree (juce::ValueTree& micTree, juce::ValueTree& child);
    void saveToTree (juce::ValueTree& micTree) const;
};
