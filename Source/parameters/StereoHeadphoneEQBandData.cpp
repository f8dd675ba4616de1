/*
 * Holds the five words of one headphone EQ band for one ear and moves them to and from a child of
 * the headphone tree. The constructor and loadFromTree both start from the band's default through
 * setValues. Saving goes through the shared saveSection with the field table; loading walks the
 * same table in a loop of its own, because frequency and Q treat a stored zero like an absent
 * property.
 */
#include "parameters/StereoHeadphoneEQBandData.h"

using namespace olvex;

namespace
{
using H = StereoHeadphoneEQBandData;

const H::Field headphoneBandFields[] = {
    { "HPEQtype",   &H::HPEQtype,   WordKind::integer },
    { "HPEQgain",   &H::HPEQgain,   WordKind::floating },
    { "HPEQfc",     &H::HPEQfc,     WordKind::floating },
    { "HPEQq",      &H::HPEQq,      WordKind::floating },
    { "HPEQenable", &H::HPEQenable, WordKind::integer },
};

// The single-precision bit pattern of 0.7.
constexpr ParameterWord q07 = bits (0x3F333333);

constexpr EqBandWords noFilter { 0, 0, f (1000.0f), q07, 0 };

//                                        type gain frequency Hz   Q    on
constexpr EqBandWords headphoneDefaults[] = {
    /* 0 peaking    */ { 4, 0, f (90.0f),   q07, 1 },
    /* 1 peaking    */ { 4, 0, f (1000.0f), q07, 1 },
    /* 2 high shelf */ { 6, 0, f (5000.0f), q07, 1 },
};
} // namespace

StereoHeadphoneEQBandData::StereoHeadphoneEQBandData (int band, int earSide, Listener* owner)
    : bandIndex (band), side (earSide), listener (owner)
{
    setValues (defaultsForBand (band));
}

std::span<const StereoHeadphoneEQBandData::Field> StereoHeadphoneEQBandData::fields()
{
    return headphoneBandFields;
}

EqBandWords StereoHeadphoneEQBandData::defaultsForBand (int band)
{
    // Band 1 gives the 1000 Hz peaking entry; band 3 and up, or a negative number, gives noFilter,
    // which is switched off.
    if (band >= 0 && band < (int) std::size (headphoneDefaults))
        return headphoneDefaults[band];

    return noFilter;
}

void StereoHeadphoneEQBandData::setValues (const EqBandWords& values)
{
    HPEQtype = values.type;
    HPEQgain = values.gain;
    HPEQfc = values.frequency;
    HPEQq = values.q;
    HPEQenable = values.enable;
}

void StereoHeadphoneEQBandData::getTree (juce::ValueTree& hpTree, juce::ValueTree& child) const
{
    // Band 2 of the left ear gives "HPEQTreeStereo2_L".
    const auto name = "HPEQTreeStereo" + juce::String (bandIndex) + (side == leftSide ? "_L" : "_R");
    child = findOrCreateChild (hpTree, name);
}

void StereoHeadphoneEQBandData::saveToTree (juce::ValueTree& hpTree) const
{
    saveSection (hpTree, *this);
}

void StereoHeadphoneEQBandData::loadFromTree (juce::ValueTree& hpTree)
{
    juce::ValueTree child;
    getTree (hpTree, child);

    // Must come before the loop, which passes each word's current value as the fallback for an
    // absent property.
    setValues (defaultsForBand (bandIndex));

    for (const auto& field : fields())
    {
        auto& word = this->*(field.member);
        const auto stored = readWordProperty (child, field.key, field.kind, word);

        // A frequency or Q of 0 would be no filter at all: such a band keeps its default.
        const bool zeroMeansDefault = field.member == &H::HPEQfc || field.member == &H::HPEQq;

        if (! (zeroMeansDefault && stored == 0))
            word = stored;
    }
}
