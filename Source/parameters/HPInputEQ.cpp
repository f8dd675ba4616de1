/*
 * Builds the headphone EQ's ten left and right band pairs and merges the change reports of its
 * bands into one call to the listener.
 */
#include "parameters/HPInputEQ.h"

using namespace olvex;

HPInputEQ::HPInputEQ (Listener* owner) : listener (owner)
{
    // Room for all pairs up front keeps the vector from moving bands while it grows.
    bandPairs.reserve (numBands);

    for (int band = 0; band < numBands; ++band)
        bandPairs.emplace_back (StereoHeadphoneEQBandData (band, StereoHeadphoneEQBandData::leftSide, this),
                                StereoHeadphoneEQBandData (band, StereoHeadphoneEQBandData::rightSide, this));
}

HPInputEQ::~HPInputEQ() = default;

void HPInputEQ::MonoHeadphoneEQBandDataChanged (int)
{
    listener->HPInputEQDataChanged();
}

void HPInputEQ::StereoHeadphoneEQBandDataChanged (int)
{
    listener->HPInputEQDataChanged();
}

void HPInputEQ::getTree (juce::ValueTree& micTree, juce::ValueTree& hpTree)
{
    hpTree = findOrCreateChild (micTree, "HPEQTree");
}
