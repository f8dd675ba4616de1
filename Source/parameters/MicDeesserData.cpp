/*
 * Supplies the de-esser's defaults and its place in the profile tree. The constructor copies the
 * table's single column into the words, and saving writes them through the section helper into a
 * child of the tree passed in.
 */
#include "parameters/MicDeesserData.h"

using namespace olvex;

namespace
{
using D = MicDeesserData;

//    key               word                kind                  every type
const D::Field deEsserFields[] = {
    { "deEsserAttack",  &D::deEsserAttack,  WordKind::floating, { f (10.0f) } },
    { "deEsserRelease", &D::deEsserRelease, WordKind::floating, { f (50.0f) } },
    { "deEsserKnee",    &D::deEsserKnee,    WordKind::floating, { f (6.0f) } },
    { "deEsserAmount",  &D::deEsserAmount,  WordKind::floating, { f (20.0f) } },
    { "deEsserEnable",  &D::deEsserEnable,  WordKind::integer,  { 1 } },
};
} // namespace

MicDeesserData::MicDeesserData (HardwareType type, Listener* owner) : listener (owner)
{
    applyDefaults<MicDeesserData> (*this, fields(), type);
}

std::span<const MicDeesserData::Field> MicDeesserData::fields()
{
    return deEsserFields;
}

// Static because the child name carries no index: there is one de-esser per model, so no record is
// needed to find it.
void MicDeesserData::getTree (juce::ValueTree& micTree, juce::ValueTree& child)
{
    child = findOrCreateChild (micTree, "deEsserTree");
}

void MicDeesserData::saveToTree (juce::ValueTree& micTree) const
{
    saveSection (micTree, *this);
}
