/*
 * Holds the defaults of the microphone low end in one table, with a column per device family: the
 * amount starts at 4.0 for Mic, 2.0 for Studio and 3.0 for Headset. The constructor passes its
 * type on to choose the column.
 */
#include "parameters/MicBigBottomData.h"

using namespace olvex;

namespace
{
using B = MicBigBottomData;

//    key                  word                   kind                  Mic, Studio, Headset
const B::Field micLowEndFields[] = {
    { "olvexBottomEnable", &B::olvexBottomEnable, WordKind::integer,  { 1, 1, 1 } },
    { "olvexBottomStyle",  &B::olvexBottomStyle,  WordKind::integer,  { 1, 1, 3 } },
    { "olvexBottomAmount", &B::olvexBottomAmount, WordKind::floating, { f (4.0f), f (2.0f), f (3.0f) } },
};
} // namespace

MicBigBottomData::MicBigBottomData (HardwareType type, Listener* owner) : listener (owner)
{
    applyDefaults<MicBigBottomData> (*this, fields(), type);
}

std::span<const MicBigBottomData::Field> MicBigBottomData::fields()
{
    return micLowEndFields;
}

void MicBigBottomData::getTree (juce::ValueTree& micTree, juce::ValueTree& child)
{
    // Whatever child referred to before is replaced.
    child = findOrCreateChild (micTree, "micolvexBottomTree");
}

void MicBigBottomData::saveToTree (juce::ValueTree& micTree) const
{
    saveSection (micTree, *this);
}
