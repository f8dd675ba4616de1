#pragma once

#include "parameters/SectionFields.h"

/** One headphone-EQ band of one ear, mirrored into "HPEQTreeStereo<n>_L" (side 1) or "_R". */
struct StereoHeadphoneEQBandData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void StereoHeadphoneEQBandDataChanged (int band) = 0;
    };

    static constexpr int leftSide = 1;
    static constexpr int rightSide = 0;

    StereoHeadphoneEQBandData (int band, int earSide, Listener* owner);

    int bandIndex = 0; // 0 to 9

    ParameterWord HPEQtype = 0;
    ParameterWord HPEQgain = 0;
    ParameterWord HPEQfc = 0;
    ParameterWord HPEQq = 0;
    ParameterWord HPEQenable = 0;

    int side = leftSide; // 1 left; any other value is the right ear

    Listener* listener = nullptr;

    /** Five keys, in the order of the address field numbers 2 to 6. */
    using Field = olvex::WordField<StereoHeadphoneEQBandData, olvex::NoDefaults>;
    static std::span<const Field> fields();

    /** The headphone default of a band number, the same for both ears and every hardware type. */
    static olvex::EqBandWords defaultsForBand (int band);

    void setValues (const olvex::EqBandWords& values);

    void getTree (juce::ValueTree& hpTree, juce::ValueTree& child) const;
    void saveToTree (juce::ValueTree& hpTree) const;

    /** Starts from the band's default and takes what the tree holds: type, gain and enable when
        present, frequency and Q only when present and non-zero. */
    void loadFromTree (juce::ValueTree& hpTree);
};
