/*
 * Declares the input record: two raw words, their field table and the listener that is told of
 * changes.
 */
#pragma once

#include "parameters/SectionFields.h"

/** Microphone input, mirrored into "inputTree". */
struct MicInputData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void MicInputDataChanged() = 0;
    };

    MicInputData (HardwareType type, Listener* owner);

    /* A plain integer, while inputRelease below holds a float's bits; the table's kind column
       tells them apart. */
    ParameterWord inputGain = 0;
    ParameterWord inputRelease = 0;

    Listener* listener = nullptr;

    using Field = olvex::WordField<MicInputData>;
    static std::span<const Field> fields();

    static void getTree (juce::ValueTree& micTree, juce::ValueTree& child);
    void saveToTree (juce::ValueTree& micTree) const;
};
