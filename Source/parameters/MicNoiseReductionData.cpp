/*
 * Supplies the noise suppression defaults per hardware type and the section's place in the profile
 * tree. Each key is listed once with its word, its kind and its starting values. The constructor
 * applies the column for the type, and saving goes through the section helper, so a new key is a
 * table row plus a member in the record.
 */
#include "parameters/MicNoiseReductionData.h"

using namespace olvex;

namespace
{
constexpr auto integer = WordKind::integer;
constexpr auto floating = WordKind::floating;
constexpr auto word = WordKind::word;

using N = MicNoiseReductionData;

//    key                               word                                kind      Mic, Studio, Headset
const N::Field noiseReductionFields[] = {
    { "noiseReductionEnable",           &N::noiseReductionEnable,           integer,  { 1 } },
    { "noiseReductionMethod",           &N::noiseReductionMethod,           word,     { 0 } },
    { "noiseReductionAmount",           &N::noiseReductionAmount,           floating, { f (80.0f), same, f (65.0f) } },
    { "noiseReductionAmountOff",        &N::noiseReductionAmountOff,        floating, { f (20.0f) } },
    { "noiseReductionAdaptMethod",      &N::noiseReductionAdaptMethod,      integer,  { 1 } },
    { "noiseReductionVuvThreshold",     &N::noiseReductionVuvThreshold,     floating, { f (-70.0f), same, f (-90.0f) } },
    { "noiseReductionVuvSlowAdaptTime", &N::noiseReductionVuvSlowAdaptTime, floating, { f (2000.0f) } },
    { "noiseReductionVuvFastAdaptTime", &N::noiseReductionVuvFastAdaptTime, floating, { f (500.0f) } },
    { "noiseReductionNoiseAdaptTime",   &N::noiseReductionNoiseAdaptTime,   floating, { f (1000.0f), same, f (3000.0f) } },
    { "noiseReductionGainAdaptTime",    &N::noiseReductionGainAdaptTime,    floating, { f (100.0f) } },
};
} // namespace

MicNoiseReductionData::MicNoiseReductionData (HardwareType type, Listener* owner) : listener (owner)
{
    // A Headset differs in three words: amount 65 instead of 80, Vuv threshold -90 instead of -70,
    // and noise adapt time 3000 instead of 1000. A Studio starts like a Mic.
    applyDefaults<MicNoiseReductionData> (*this, fields(), type);
}

std::span<const MicNoiseReductionData::Field> MicNoiseReductionData::fields()
{
    return noiseReductionFields;
}

// Needs no record, since the section occurs once per model under a fixed name.
void MicNoiseReductionData::getTree (juce::ValueTree& micTree, juce::ValueTree& child)
{
    child = findOrCreateChild (micTree, "noiseReductionTree");
}

void MicNoiseReductionData::saveToTree (juce::ValueTree& micTree) const
{
    saveSection (micTree, *this);
}
