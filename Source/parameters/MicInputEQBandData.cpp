/*
 * Holds one voice-EQ band and moves its five words to and from the profile tree. Its values come
 * from the caller, not from the table, because they depend on the band's position as well as on
 * set and hardware type.
 */
#include "parameters/MicInputEQBandData.h"

using namespace olvex;

namespace
{
using V = MicInputEQBandData;

const V::Field voiceBandFields[] = {
    { "micEQtype",   &V::micEQtype,   WordKind::integer },
    { "micEQgain",   &V::micEQgain,   WordKind::floating },
    { "micEQFC",     &V::micEQFC,     WordKind::floating },
    { "micEQq",      &V::micEQq,      WordKind::floating },
    { "micEQenable", &V::micEQenable, WordKind::integer },
};
} // namespace

MicInputEQBandData::MicInputEQBandData (int band, int set, const EqBandWords& values)
    : bandIndex (band), eqIndex (set)
{
    setValues (values);
}

std::span<const MicInputEQBandData::Field> MicInputEQBandData::fields()
{
    return voiceBandFields;
}

// Overwrites the five words in place and leaves indices and listener alone, so pointers to the
// words stay good when defaults are applied again.
void MicInputEQBandData::setValues (const EqBandWords& values)
{
    micEQtype = values.type;
    micEQgain = values.gain;
    micEQFC = values.frequency;
    micEQq = values.q;
    micEQenable = values.enable;
}

// The name holds only the band number; the set is told by the parent passed in.
void MicInputEQBandData::getTree (juce::ValueTree& setTree, juce::ValueTree& child) const
{
    child = findOrCreateChild (setTree, "micEQBand" + juce::String (bandIndex));
}

void MicInputEQBandData::saveToTree (juce::ValueTree& setTree) const
{
    saveSection (setTree, *this);
}

void MicInputEQBandData::loadFromTree (juce::ValueTree& setTree)
{
    loadSection (setTree, *this);
}
