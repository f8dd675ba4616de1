#pragma once

#include "parameters/MicInputEQBandData.h"

#include <vector>

/** One voice-EQ set of nine bands, mirrored into "micEQTree0" or "micEQTree1". The bands are
    built once and never added or removed, since the address map points into them. */
struct MicInputEQ
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void MicInputEQDataChanged (int set) = 0;
    };

    static constexpr int numBands = 9;

    MicInputEQ (int set, Listener* owner);

    // The address map points into the bands.
    MicInputEQ (const MicInputEQ&) = delete;
    MicInputEQ& operator= (const MicInputEQ&) = delete;

    int eqIndex = 0;
    std::vector<MicInputEQBandData> bands;
    Listener* listener = nullptr;

    /** Appends the nine bands with the defaults every hardware type starts from. */
    void buildEQBands();

    /** Overwrites the bands whose defaults depend on the hardware type (set 1 only). */
    void applyHardwareDefaults (HardwareType type);

    void getTree (juce::ValueTree& micTree, juce::ValueTree& setTree) const;
};
