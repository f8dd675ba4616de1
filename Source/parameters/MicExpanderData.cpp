/*
 * Supplies the defaults and tree handling of one expander set. The constructor stores the set
 * number and then chooses a table column by hardware type and set, while saving and loading hand
 * the record to the section helpers. Two records exist per model, told apart by setIndex alone.
 */
#include "parameters/MicExpanderData.h"

using namespace olvex;

namespace
{
constexpr auto integer = WordKind::integer;
constexpr auto floating = WordKind::floating;

using E = MicExpanderData;

//    key                   word                   kind      both sets Mic/Studio, Headset set 0,     Headset set 1
const E::Field expanderFields[] = {
    { "expanderAttack",     &E::expanderAttack,     floating, { f (10.0f),         f (10.0f),         f (30.0f) } },
    { "expanderRelease",    &E::expanderRelease,    floating, { f (180.0f),        f (300.0f),        f (250.0f) } },
    { "expanderThreshold",  &E::expanderThreshold,  floating, { bits (0xC26E1862), bits (0xC269E819), bits (0xC2203252) } },
    { "expanderRatio",      &E::expanderRatio,      floating, { f (2.0f),          f (3.0f),          f (2.0f) } },
    { "expanderEnable",     &E::expanderEnable,     integer,  { 1,                 1,                 1 } },
    { "expanderFilterQ",    &E::expanderFilterQ,    floating, { bits (0x3F333333), bits (0x3F333333), bits (0x3F333333) } },
    { "expanderFilterFreq", &E::expanderFilterFreq, floating, { f (800.0f),        f (800.0f),        f (800.0f) } },
    { "expanderBumpReject", &E::expanderBumpReject, integer,  { 1,                 1,                 1 } },
};
} // namespace

MicExpanderData::MicExpanderData (int set, HardwareType type, Listener* owner)
    : setIndex (set), listener (owner)
{
    // Example: release starts at 180 in both sets of a Mic or Studio, at 300 in a Headset's set 0
    // and at 250 in its set 1. The thresholds are written as float bits to keep exact values:
    // about -59.52, -58.48 and -40.05 in the same order.
    applyDefaults<MicExpanderData> (*this, fields(), type, set);
}

std::span<const MicExpanderData::Field> MicExpanderData::fields()
{
    return expanderFields;
}

// Not static, unlike the single sections' getTree, because the child name needs setIndex.
void MicExpanderData::getTree (juce::ValueTree& micTree, juce::ValueTree& child) const
{
    child = findOrCreateChild (micTree, "expanderTree" + juce::String (setIndex));
}

void MicExpanderData::saveToTree (juce::ValueTree& micTree) const
{
    saveSection (micTree, *this);
}

void MicExpanderData::loadFromTree (juce::ValueTree& micTree)
{
    loadSection (micTree, *this);
}
