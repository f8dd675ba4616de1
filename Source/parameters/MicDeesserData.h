/*
 * Declares the de-esser record: raw parameter words, a table that describes them, and a listener
 * told when they change.
 */
#pragma once

#include "parameters/SectionFields.h"

/** The de-esser, mirrored into "deEsserTree"; the same defaults on every hardware type. */
struct MicDeesserData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void MicDeesserDataChanged() = 0;
    };

    MicDeesserData (HardwareType type, Listener* owner);

    ParameterWord deEsserAttack = 0;
    ParameterWord deEsserRelease = 0;
    ParameterWord deEsserKnee = 0;
    ParameterWord deEsserAmount = 0;
    ParameterWord deEsserEnable = 0;

    /* Not owned. The model passes itself here, so the pointer is good only while that model lives. */
    Listener* listener = nullptr;

    using Field = olvex::WordField<MicDeesserData>;
    static std::span<const Field> fields();

    static void getTree (juce::ValueTree& micTree, juce::ValueTree& child);
    void saveToTree (juce::ValueTree& micTree) const;
};
