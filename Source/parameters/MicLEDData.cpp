/*
 * Supplies the lighting defaults and the section's place in the profile tree. The table mixes
 * three kinds of word: integers, one float and packed colours. The constructor applies the column
 * for the hardware type, and saving passes the whole record to the section helper.
 */
#include "parameters/MicLEDData.h"

using namespace olvex;

namespace
{
constexpr auto integer = WordKind::integer;
constexpr auto floating = WordKind::floating;
// A separate kind for words packed as 0x00RRGGBB. The default 0x008080 is red 0, green 128, blue
// 128, and the mute colour 0xFF0000 is full red.
constexpr auto colour = WordKind::colour;

using L = MicLEDData;

//    key                       word                       kind      Mic, Studio, Headset
const L::Field ledFields[] = {
    { "LEDmode",              &L::LEDmode,              integer,  { 0 } },
    { "LEDcolour1",           &L::LEDcolour1,           colour,   { 0x008080 } },
    { "LEDcolour2",           &L::LEDcolour2,           colour,   { 0xFFFFFF } },
    { "LEDcolour3",           &L::LEDcolour3,           colour,   { 0x000000 } },
    { "LEDspeed",             &L::LEDspeed,             integer,  { 0 } },
    { "LEDbrightness",        &L::LEDbrightness,        integer,  { 50, 100 } },
    { "LEDmeterSource",       &L::LEDmeterSource,       integer,  { 0 } },
    { "LEDmeterSens",         &L::LEDmeterSens,         floating, { f (4.0f) } },
    { "LEDmuteMode",          &L::LEDmuteMode,          integer,  { 1 } },
    { "LEDmuteColour",        &L::LEDmuteColour,        colour,   { 0xFF0000 } },
    { "LEDsuspendMode",       &L::LEDsuspendMode,       integer,  { 1 } },
    { "LEDsuspendBrightness", &L::LEDsuspendBrightness, integer,  { 10 } },
    { "MultiMicIDColour",     &L::MultiMicIDColour,     colour,   { 0x008080 } },
};
} // namespace

MicLEDData::MicLEDData (HardwareType type, Listener* owner) : listener (owner)
{
    // Brightness is the only word listed with more than one value: 50 for a Mic, 100 for a Studio.
    applyDefaults<MicLEDData> (*this, fields(), type);
}

std::span<const MicLEDData::Field> MicLEDData::fields()
{
    return ledFields;
}

void MicLEDData::getTree (juce::ValueTree& micTree, juce::ValueTree& child)
{
    child = findOrCreateChild (micTree, "LEDTree");
}

void MicLEDData::saveToTree (juce::ValueTree& micTree) const
{
    saveSection (micTree, *this);
}
