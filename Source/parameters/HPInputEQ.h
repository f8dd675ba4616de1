#pragma once

#include "parameters/MonoHeadphoneEQBandData.h"
#include "parameters/StereoHeadphoneEQBandData.h"

#include <utility>
#include <vector>

/** The headphone EQ: ten band pairs, the left ear first in each pair, mirrored into the children
    of "HPEQTree". Any band change is reported to the model as one change of the whole EQ. */
struct HPInputEQ : public MonoHeadphoneEQBandData::Listener,
                   public StereoHeadphoneEQBandData::Listener
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void HPInputEQDataChanged() = 0;
    };

    static constexpr int numBands = 10;

    explicit HPInputEQ (Listener* owner);
    ~HPInputEQ() override;

    // The bands point back at this object and the address map points into the bands.
    HPInputEQ (const HPInputEQ&) = delete;
    HPInputEQ& operator= (const HPInputEQ&) = delete;

    void MonoHeadphoneEQBandDataChanged (int band) override;
    void StereoHeadphoneEQBandDataChanged (int band) override;

    static void getTree (juce::ValueTree& micTree, juce::ValueTree& hpTree);

    /** Pair b holds band b of the left ear (first) and of the right ear (second). Built once. */
    std::vector<std::pair<StereoHeadphoneEQBandData, StereoHeadphoneEQBandData>> bandPairs;
    Listener* listener = nullptr;
};
