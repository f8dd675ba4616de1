#pragma once

#include "parameters/SectionFields.h"

/** One expander set, mirrored into "expanderTree0" or "expanderTree1". Set 0 holds the simple
    mode's values, set 1 the advanced mode's. */
struct MicExpanderData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void MicExpanderDataChanged (int set) = 0;
    };

    MicExpanderData (int set, HardwareType type, Listener* owner);

    int setIndex = 0; // fixed at construction; names the child and goes with every change report

    ParameterWord expanderAttack = 0;
    ParameterWord expanderRelease = 0;
    ParameterWord expanderThreshold = 0;
    ParameterWord expanderRatio = 0;
    ParameterWord expanderEnable = 0;
    ParameterWord expanderFilterQ = 0;
    ParameterWord expanderFilterFreq = 0;
    ParameterWord expanderBumpReject = 0;

    Listener* listener = nullptr;

    using Field = olvex::WordField<MicExpanderData, olvex::SetDefaults>;
    static std::span<const Field> fields();

    void getTree (juce::ValueTree& micTree, juce::ValueTree& child) const;
    void saveToTree (juce::ValueTree& micTree) const;
    void loadFromTree (juce::ValueTree& micTree);
};
