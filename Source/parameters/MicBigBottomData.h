/*
 * Declares three parameter words of one type; the field table, not the member, tells that the
 * amount is floating and the other two are integers.
 */
#pragma once

#include "parameters/SectionFields.h"

/** The microphone low end (bass enhance), mirrored into "micolvexBottomTree". */
struct MicBigBottomData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void MicBigBottomDataChanged() = 0;
    };

    MicBigBottomData (HardwareType type, Listener* owner);

    ParameterWord olvexBottomEnable = 0;
    ParameterWord olvexBottomStyle = 0;
    ParameterWord olvexBottomAmount = 0;

    /* Not owned, just the pointer given to the constructor. */
    Listener* listener = nullptr;

    using Field = olvex::WordField<MicBigBottomData>;
    static std::span<const Field> fields();

    static void getTree (juce::ValueTree& micTree, juce::ValueTree& child);
    void saveToTree (juce::ValueTree& micTree) const;
};
