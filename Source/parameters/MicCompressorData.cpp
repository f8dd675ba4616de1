/*
 * Supplies the defaults and tree handling of one compressor set. The table ties each stored key to
 * a word of the record; the constructor fills the words from it by hardware type and set number.
 * Saving and loading pass the whole record to the section helpers, so no key is named outside the
 * table.
 */
#include "parameters/MicCompressorData.h"

using namespace olvex;

namespace
{
constexpr auto integer = WordKind::integer;
constexpr auto floating = WordKind::floating;

using C = MicCompressorData;

//    key                     word                     kind      both sets Mic/Studio, Headset set 0, Headset set 1
const C::Field compressorFields[] = {
    { "compressorAttack",     &C::compressorAttack,     floating, { f (10.0f),  f (10.0f),          f (10.0f) } },
    { "compressorRelease",    &C::compressorRelease,    floating, { f (200.0f), f (200.0f),         f (200.0f) } },
    { "compressorThresh",     &C::compressorThresh,     floating, { f (-15.0f), bits (0xC1B78DEC),  f (-15.0f) } },
    { "compressorKnee",       &C::compressorKnee,       floating, { f (3.0f),   f (3.0f),           f (3.0f) } },
    { "compressorMakeupGain", &C::compressorMakeupGain, floating, { f (3.0f),   f (4.0f),           f (3.0f) } },
    { "compressorRatio",      &C::compressorRatio,      floating, { f (4.0f),   f (3.25f),          f (4.0f) } },
    { "compressorEnable",     &C::compressorEnable,     integer,  { 1,          1,                  1 } },
};
} // namespace

MicCompressorData::MicCompressorData (int set, HardwareType type, Listener* owner)
    : setIndex (set), listener (owner)
{
    // The set number matters only on a Headset: its set 0 starts with ratio 3.25 and threshold
    // bits 0xC1B78DEC, about -22.94, its set 1 with 4.0 and -15.0. Mic and Studio take the first
    // column for both sets.
    applyDefaults<MicCompressorData> (*this, fields(), type, set);
}

std::span<const MicCompressorData::Field> MicCompressorData::fields()
{
    return compressorFields;
}

// The index keeps the two sets apart under one parent: setIndex 1 gives "compressorTree1".
void MicCompressorData::getTree (juce::ValueTree& micTree, juce::ValueTree& child) const
{
    child = findOrCreateChild (micTree, "compressorTree" + juce::String (setIndex));
}

void MicCompressorData::saveToTree (juce::ValueTree& micTree) const
{
    saveSection (micTree, *this);
}

void MicCompressorData::loadFromTree (juce::ValueTree& micTree)
{
    loadSection (micTree, *this);
}
