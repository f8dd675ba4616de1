#pragma once

#include "parameters/SectionFields.h"

/** One compressor set, mirrored into "compressorTree0" or "compressorTree1". Set 0 holds the
    simple mode's values, set 1 the advanced mode's. */
struct MicCompressorData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void MicCompressorDataChanged (int set) = 0;
    };

    MicCompressorData (int set, HardwareType type, Listener* owner);

    int setIndex = 0; // fixed at construction; names the child and goes with every change report

    ParameterWord compressorAttack = 0;
    ParameterWord compressorRelease = 0;
    ParameterWord compressorThresh = 0;
    ParameterWord compressorKnee = 0;
    ParameterWord compressorMakeupGain = 0;
    ParameterWord compressorRatio = 0;
    ParameterWord compressorEnable = 0;

    Listener* listener = nullptr;

    using Field = olvex::WordField<MicCompressorData, olvex::SetDefaults>;
    static std::span<const Field> fields();

    void getTree (juce::ValueTree& micTree, juce::ValueTree& child) const;
    void saveToTree (juce::ValueTree& micTree) const;
    void loadFromTree (juce::ValueTree& micTree);
};
