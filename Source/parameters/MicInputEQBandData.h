#pragma once

#include "parameters/SectionFields.h"

/** One band of a voice-EQ set, mirrored into "micEQBand<n>" under its set's "micEQTree<s>". */
struct MicInputEQBandData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void MicInputEQBandDataChanged (int set, int band) = 0;
    };

    MicInputEQBandData (int band, int set, const olvex::EqBandWords& values);

    int bandIndex = 0; // position in its set, 0 to 8

    ParameterWord micEQtype = 0;
    ParameterWord micEQgain = 0;
    ParameterWord micEQFC = 0;
    ParameterWord micEQq = 0;
    ParameterWord micEQenable = 0;

    int eqIndex = 0; // the set that holds the band, 0 or 1

    Listener* listener = nullptr;

    /** Five keys, in the order of the address field numbers 2 to 6. */
    using Field = olvex::WordField<MicInputEQBandData, olvex::NoDefaults>;
    static std::span<const Field> fields();

    void setValues (const olvex::EqBandWords& values);

    void getTree (juce::ValueTree& setTree, juce::ValueTree& child) const;
    void saveToTree (juce::ValueTree& setTree) const;

    /** Every key by the general rule: what the tree lacks reads 0. */
    void loadFromTree (juce::ValueTree& setTree);
};
