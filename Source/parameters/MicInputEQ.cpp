#include "parameters/MicInputEQ.h"

using namespace olvex;

namespace
{
constexpr ParameterWord q07 = bits (0x3F333333);

// Bands without a filter: type 0, gain 0, 1000 Hz, Q 0.7, off.
constexpr EqBandWords noFilter { 0, 0, f (1000.0f), q07, 0 };

//                                  type  gain dB             frequency Hz       Q    on
constexpr EqBandWords set0Bands[] = {
    /* 0 high-pass   */ { 2, bits (0xC04027F6), bits (0x4213CBC5), q07, 1 },
    /* 1 peaking     */ { 4, 0,                 f (500.0f),        q07, 1 },
    /* 2 high shelf  */ { 6, 0,                 f (2000.0f),       q07, 1 },
};

// Set 1 of a Headset starts from these; every other type starts set 1 from set 0's bands.
constexpr EqBandWords headsetSet1Bands[] = {
    /* 0 high-pass   */ { 2, bits (0xC0400000), bits (0x42820000), q07, 1 },
    /* 1 high shelf  */ { 6, bits (0xC0066666), bits (0x46435000), q07, 1 },
};

template <size_t N>
void applyBands (std::vector<MicInputEQBandData>& bands, const EqBandWords (&values)[N])
{
    for (size_t band = 0; band < N && band < bands.size(); ++band)
        bands[band].setValues (values[band]);
}
} // namespace

MicInputEQ::MicInputEQ (int set, Listener* owner) : eqIndex (set), listener (owner) {}

void MicInputEQ::buildEQBands()
{
    bands.reserve (numBands);

    for (int band = 0; band < numBands; ++band)
        bands.emplace_back (band, eqIndex, noFilter);

    if (eqIndex == 0)
        applyBands (bands, set0Bands);
}

void MicInputEQ::applyHardwareDefaults (HardwareType type)
{
    if (eqIndex != 1)
        return;

    if (type == HardwareType::Headset)
        applyBands (bands, headsetSet1Bands);
    else
        applyBands (bands, set0Bands);
}

void MicInputEQ::getTree (juce::ValueTree& micTree, juce::ValueTree& setTree) const
{
    setTree = findOrCreateChild (micTree, "micEQTree" + juce::String (eqIndex));
}
