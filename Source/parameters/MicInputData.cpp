/*
 * Supplies the microphone input defaults per hardware type and the section's place in the profile
 * tree.
 */
#include "parameters/MicInputData.h"

using namespace olvex;

namespace
{
using I = MicInputData;

//    key             word              kind                  Mic, Studio, Headset
const I::Field inputFields[] = {
    { "inputGain",    &I::inputGain,    WordKind::integer,  { 12, 36, 6 } },
    { "inputRelease", &I::inputRelease, WordKind::floating, { bits (0x3D1C6260) } },
};
} // namespace

MicInputData::MicInputData (HardwareType type, Listener* owner) : listener (owner)
{
    // The integer gain starts at 12, 36 or 6 for Mic, Studio or Headset; the release is one float
    // for all three, bits 0x3D1C6260, about 0.0382.
    applyDefaults<MicInputData> (*this, fields(), type);
}

std::span<const MicInputData::Field> MicInputData::fields()
{
    return inputFields;
}

void MicInputData::getTree (juce::ValueTree& micTree, juce::ValueTree& child)
{
    child = findOrCreateChild (micTree, "inputTree");
}

void MicInputData::saveToTree (juce::ValueTree& micTree) const
{
    saveSection (micTree, *this);
}
