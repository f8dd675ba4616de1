/*
 * One table gives each word its tree key, kind and defaults per device family; the constructor
 * takes the defaults from it through fields().
 */
#include "parameters/HPBigBottomData.h"

using namespace olvex;

namespace
{
using H = HPBigBottomData;

//    key                  word                   kind                  Mic, Studio, Headset
const H::Field hpLowEndFields[] = {
    { "olvexBottomEnable", &H::olvexBottomEnable, WordKind::integer,  { 1 } },
    { "olvexBottomStyle",  &H::olvexBottomStyle,  WordKind::integer,  { 1 } },
    { "olvexBottomAmount", &H::olvexBottomAmount, WordKind::floating, { f (2.0f), same, f (1.0f) } },
};
} // namespace

HPBigBottomData::HPBigBottomData (HardwareType type, Listener* owner) : listener (owner)
{
    applyDefaults<HPBigBottomData> (*this, fields(), type);
}

std::span<const HPBigBottomData::Field> HPBigBottomData::fields()
{
    // The table is static, so the span stays valid after the call.
    return hpLowEndFields;
}

// child is output only: what it referred to before is replaced.
void HPBigBottomData::getTree (juce::ValueTree& micTree, juce::ValueTree& child)
{
    child = findOrCreateChild (micTree, "HPolvexBottomTree");
}

void HPBigBottomData::saveToTree (juce::ValueTree& micTree) const
{
    saveSection (micTree, *this);
}
