/*
 * Supplies the exciter's defaults per hardware type and its place in the profile tree. The
 * constructor picks a column of the table by type, and saving passes the record to the section
 * helper.
 */
#include "parameters/MicExciterData.h"

using namespace olvex;

namespace
{
using X = MicExciterData;

//    key              word               kind                  Mic, Studio, Headset
const X::Field exciterFields[] = {
    { "exciterDrive",  &X::exciterDrive,  WordKind::floating, { f (25.0f) } },
    { "exciterAmount", &X::exciterAmount, WordKind::floating, { f (25.0f), same, f (0.0f) } },
    { "exciterFreq",   &X::exciterFreq,   WordKind::floating, { f (4000.0f), same, f (3000.0f) } },
    { "exciterEnable", &X::exciterEnable, WordKind::integer,  { 1, same, 0 } },
};
} // namespace

MicExciterData::MicExciterData (HardwareType type, Listener* owner) : listener (owner)
{
    // The type decides three of the four words: a Headset starts with amount 0, 3000 and enable 0,
    // a Mic or Studio with 25, 4000 and 1.
    applyDefaults<MicExciterData> (*this, fields(), type);
}

std::span<const MicExciterData::Field> MicExciterData::fields()
{
    return exciterFields;
}

void MicExciterData::getTree (juce::ValueTree& micTree, juce::ValueTree& child)
{
    child = findOrCreateChild (micTree, "exciterTree");
}

void MicExciterData::saveToTree (juce::ValueTree& micTree) const
{
    saveSection (micTree, *this);
}
