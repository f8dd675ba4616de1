/*
 * Declares the exciter record, whose words are reached through the field table and reported
 * through one listener.
 */
#pragma once

#include "parameters/SectionFields.h"

/** The exciter, mirrored into "exciterTree". */
struct MicExciterData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void MicExciterDataChanged() = 0;
    };

    MicExciterData (HardwareType type, Listener* owner);

    /* These zeros last only until the constructor body applies the defaults; drive, for example,
       then becomes 25.0f. */
    ParameterWord exciterDrive = 0;
    ParameterWord exciterAmount = 0;
    ParameterWord exciterFreq = 0;
    ParameterWord exciterEnable = 0;

    Listener* listener = nullptr;

    using Field = olvex::WordField<MicExciterData>;
    static std::span<const Field> fields();

    static void getTree (juce::ValueTree& micTree, juce::ValueTree& child);
    void saveToTree (juce::ValueTree& micTree) const;
};
