#pragma once

#include "parameters/SectionFields.h"

/** The headphone low end (the subwoofer knob of the headphone EQ page), mirrored into
    "HPolvexBottomTree" under the same keys as the microphone low end. */
struct HPBigBottomData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void HPBigBottomDataChanged() = 0;
    };

    HPBigBottomData (HardwareType type, Listener* owner);

    ParameterWord olvexBottomEnable = 0;
    ParameterWord olvexBottomStyle = 0;
    ParameterWord olvexBottomAmount = 0;

    Listener* listener = nullptr;

    using Field = olvex::WordField<HPBigBottomData>;
    static std::span<const Field> fields();

    static void getTree (juce::ValueTree& micTree, juce::ValueTree& child);
    void saveToTree (juce::ValueTree& micTree) const;
};
