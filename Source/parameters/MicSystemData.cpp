/*
 * Supplies the system section's defaults per hardware type and its place in the profile tree. The
 * table lists every word of the record with its key, kind and starting values, and the constructor
 * applies the column for the type. Saving goes through the section helper into the child that also
 * holds the per-device properties, so these keys must not clash with those.
 */
#include "parameters/MicSystemData.h"

using namespace olvex;

namespace
{
constexpr auto integer = WordKind::integer;
// Three words are floats: the two headphone volumes and the post gain. The remaining levels and
// gains are listed as plain words, so a float pattern must not be written to them.
constexpr auto floating = WordKind::floating;
constexpr auto word = WordKind::word;

using S = MicSystemData;

//    key                        word                       kind      Mic, Studio, Headset
const S::Field systemFields[] = {
    { "systemSampleRate",      &S::systemSampleRate,      word,     { 0 } },
    { "systemUSBtoHPMute",     &S::systemUSBtoHPMute,     word,     { 0 } },
    { "systemMicToUSBMute",    &S::systemMicToUSBMute,    word,     { 0 } },
    { "systemMicToHPMute",     &S::systemMicToHPMute,     word,     { 0 } },
    { "systemUSBToHPVol",      &S::systemUSBToHPVol,      floating, { f (0.0f) } },
    { "systemMicToUSBVol",     &S::systemMicToUSBVol,     word,     { 0 } },
    { "systemMicToHPVol",      &S::systemMicToHPVol,      floating, { f (0.0f), same, bits (0xC10454DD) } },
    { "systemHPLink",          &S::systemHPLink,          integer,  { 0 } },
    { "systemVolumeOffset",    &S::systemVolumeOffset,    word,     { 0 } },
    { "systemADCMicGainLeft",  &S::systemADCMicGainLeft,  word,     { 0 } },
    { "systemADCMicGainRight", &S::systemADCMicGainRight, word,     { 0 } },
    { "systemMcuBypass",       &S::systemMcuBypass,       word,     { 0 } },
    { "systemPGAMicGainLeft",  &S::systemPGAMicGainLeft,  word,     { 0 } },
    { "systemPGAMicGainRight", &S::systemPGAMicGainRight, word,     { 10 } },
    { "systemDACGain",         &S::systemDACGain,         word,     { 0 } },
    { "systemMicPostGain",     &S::systemMicPostGain,     floating, { f (0.0f), same, f (3.0f) } },
    { "systemHPMode",          &S::systemHPMode,          integer,  { 1 } },
    { "systemHPFXEnable",      &S::systemHPFXEnable,      integer,  { 1 } },
    { "systemSuspendMode",     &S::systemSuspendMode,     word,     { 1 } },
    { "systemSuspendTimeout",  &S::systemSuspendTimeout,  word,     { 600 } },
    // A profile without it reads -1, its default, rather than 0.
    { "systemUsb1Mode",        &S::systemUsb1Mode,        integer,  { -1 }, -1 },
};
} // namespace

MicSystemData::MicSystemData (HardwareType type, Listener* owner) : listener (owner)
{
    // A Headset differs in two words: systemMicToHPVol starts at bits 0xC10454DD, about -8.27,
    // instead of 0, and systemMicPostGain at 3 instead of 0.
    applyDefaults<MicSystemData> (*this, fields(), type);
}

std::span<const MicSystemData::Field> MicSystemData::fields()
{
    return systemFields;
}

// The same child name is used by the model's getSystemProperty and setSystemProperty; changing it
// here alone would split the section in two.
void MicSystemData::getTree (juce::ValueTree& micTree, juce::ValueTree& child)
{
    child = findOrCreateChild (micTree, "systemTree");
}

void MicSystemData::saveToTree (juce::ValueTree& micTree) const
{
    saveSection (micTree, *this);
}
