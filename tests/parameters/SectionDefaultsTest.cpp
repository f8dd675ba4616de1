/*
 * Pins the default values that a fresh model of each hardware type saves. The Mic's tree is
 * checked against a list of paths and words, and the other types are then checked by how they
 * differ from the Mic. Both tests read the trees through flatten, so a path such as
 * "micEQTree0/micEQBand0/micEQgain" names one property below "micTree".
 */
#include "ParameterTestSupport.h"

#include <gtest/gtest.h>

using namespace olvex;
using namespace olvex::test;

namespace
{
// path below "micTree" -> expected word; written out here, not taken from the records' tables
using Expectations = std::vector<std::pair<juce::String, ParameterWord>>;

// Maps each path whose value in b is absent from a or differs there to b's value. The result
// depends on the order of the arguments: with the Mic as a and Studio as b, "inputTree/inputGain"
// gives 36, not 12.
std::map<juce::String, ParameterWord> differences (const juce::ValueTree& a, const juce::ValueTree& b)
{
    const auto left = flatten (a);
    const auto right = flatten (b);
    std::map<juce::String, ParameterWord> out;

    // The loop below walks only b's paths, so a path found only in a would go unseen. Equal sizes
    // close that gap: if every path of b is also in a, the two sets of paths are the same.
    EXPECT_EQ (left.size(), right.size());

    for (const auto& [path, value] : right)
        if (auto it = left.find (path); it == left.end() || ! it->second.equalsWithSameType (value))
            out[path] = (int) value;

    return out;
}
} // namespace

TEST (SectionDefaults, MicSavesTheDefaultsOfItsTables)
{
    const auto saved = flatten (savedMicTree (HardwareType::Mic));

    // Integers stand as they are, while float settings are given as the integer with the same
    // bits: 1082130432 is 0x40800000, or 4.0, -1049624576 is 0xC1700000, or -15.0, and 1060320051
    // is 0x3F333333, or 0.7. A path that is not listed here is not checked by this test.
    const Expectations expected = {
        { "micEQindex", 1 }, { "expanderIndex", 0 }, { "eqGuide", 0 }, { "outputGuide", 1 }, { "compressorIndex", 0 },
        { "systemTree/systemPGAMicGainLeft", 0 },
        { "systemTree/systemPGAMicGainRight", 10 },
        { "systemTree/systemSuspendMode", 1 },
        { "systemTree/systemSuspendTimeout", 600 },
        { "systemTree/systemUsb1Mode", -1 },
        { "systemTree/systemHPMode", 1 },
        { "systemTree/systemMicToHPVol", 0 },
        { "LEDTree/LEDcolour1", 0x008080 },
        { "LEDTree/LEDcolour2", 0xFFFFFF },
        { "LEDTree/LEDbrightness", 50 },
        { "LEDTree/LEDmeterSens", 1082130432 },
        { "LEDTree/LEDmuteColour", 0xFF0000 },
        { "LEDTree/LEDsuspendBrightness", 10 },
        { "LEDTree/MultiMicIDColour", 0x008080 },
        { "inputTree/inputGain", 12 },
        { "inputTree/inputRelease", hex (0x3D1C6260) },
        { "noiseReductionTree/noiseReductionAmount", 1117782016 },
        { "noiseReductionTree/noiseReductionVuvThreshold", -1031012352 },
        { "noiseReductionTree/noiseReductionAmountOff", fl (20.0f) },
        { "noiseReductionTree/noiseReductionGainAdaptTime", fl (100.0f) },
        { "compressorTree0/compressorThresh", -1049624576 },
        { "compressorTree1/compressorThresh", -1049624576 },
        { "compressorTree1/compressorAttack", 1092616192 },
        { "compressorTree0/compressorEnable", 1 },
        { "expanderTree0/expanderFilterQ", 1060320051 },
        { "expanderTree1/expanderFilterQ", 1060320051 },
        { "expanderTree0/expanderThreshold", hex (0xC26E1862) },
        { "expanderTree1/expanderRelease", fl (180.0f) },
        { "exciterTree/exciterAmount", fl (25.0f) },
        { "exciterTree/exciterFreq", fl (4000.0f) },
        { "micolvexBottomTree/olvexBottomAmount", 1082130432 },
        { "HPolvexBottomTree/olvexBottomAmount", fl (2.0f) },
        { "deEsserTree/deEsserRelease", fl (50.0f) },
        { "deEsserTree/deEsserAmount", fl (20.0f) },
        { "micEQTree0/micEQBand0/micEQtype", 2 },
        { "micEQTree0/micEQBand0/micEQgain", -1069537290 },
        { "micEQTree0/micEQBand0/micEQFC", 1108593605 },
        { "micEQTree0/micEQBand0/micEQq", 1060320051 },
        { "micEQTree0/micEQBand0/micEQenable", 1 },
        { "micEQTree0/micEQBand1/micEQFC", fl (500.0f) },
        { "micEQTree0/micEQBand5/micEQtype", 0 },
        { "micEQTree0/micEQBand5/micEQFC", fl (1000.0f) },
        { "micEQTree0/micEQBand5/micEQenable", 0 },
        { "micEQTree1/micEQBand2/micEQtype", 6 }, // set 1 starts as set 0
        { "micEQTree1/micEQBand2/micEQFC", fl (2000.0f) },
        { "HPEQTree/HPEQTreeStereo0_L/HPEQfc", fl (90.0f) },
        { "HPEQTree/HPEQTreeStereo0_R/HPEQtype", 4 },
        { "HPEQTree/HPEQTreeStereo2_R/HPEQtype", 6 },
        { "HPEQTree/HPEQTreeStereo2_L/HPEQfc", fl (5000.0f) },
        { "HPEQTree/HPEQTreeStereo9_L/HPEQenable", 0 },
        { "HPEQTree/HPEQTreeStereo9_R/HPEQq", 1060320051 },
    };

    for (const auto& [path, word] : expected)
    {
        // ASSERT ends the test when the path is absent, so the calls to at() below cannot throw.
        ASSERT_TRUE (saved.count (path) == 1) << path;
        // The cast in the next check would also turn text or a double into a number, so the stored
        // type needs its own check.
        EXPECT_TRUE (saved.at (path).isInt()) << path;
        EXPECT_EQ ((int) saved.at (path), word) << path;
    }
}

TEST (SectionDefaults, StudioAndHeadsetDifferFromTheMicExactlyWhereTheTablesSay)
{
    struct Case { HardwareType type; std::map<juce::String, ParameterWord> expected; };

    // Each map must be complete, because it is compared for equality: a difference that is not
    // listed fails just as a listed one that does not occur. A setting that equals the Mic's must
    // stay out. For example, Studio lists olvexBottomAmount as 1073741824, the bits of 2.0,
    // against the Mic's 4.0, and Headset lists noiseReductionAmount as 1115815936, or 65.0,
    // against 80.0. Changing a Mic default can therefore require edits here too.
    const Case cases[] = {
        { HardwareType::Studio, {
            { "LEDTree/LEDbrightness", 100 },
            { "inputTree/inputGain", 36 },
            { "micolvexBottomTree/olvexBottomAmount", 1073741824 },
        } },
        { HardwareType::Headset, {
            { "systemTree/systemMicToHPVol", -1056680739 },
            { "systemTree/systemMicPostGain", 1077936128 },
            { "inputTree/inputGain", 6 },
            { "noiseReductionTree/noiseReductionAmount", 1115815936 },
            { "noiseReductionTree/noiseReductionVuvThreshold", -1028390912 },
            { "noiseReductionTree/noiseReductionNoiseAdaptTime", 1161527296 },
            { "compressorTree0/compressorThresh", hex (0xC1B78DEC) },
            { "compressorTree0/compressorMakeupGain", fl (4.0f) },
            { "compressorTree0/compressorRatio", 1078984704 },
            { "expanderTree0/expanderRelease", fl (300.0f) },
            { "expanderTree0/expanderThreshold", hex (0xC269E819) },
            { "expanderTree0/expanderRatio", fl (3.0f) },
            { "expanderTree1/expanderAttack", fl (30.0f) },
            { "expanderTree1/expanderRelease", fl (250.0f) },
            { "expanderTree1/expanderThreshold", hex (0xC2203252) },
            { "exciterTree/exciterAmount", 0 },
            { "exciterTree/exciterFreq", fl (3000.0f) },
            { "exciterTree/exciterEnable", 0 },
            { "micolvexBottomTree/olvexBottomStyle", 3 },
            { "micolvexBottomTree/olvexBottomAmount", fl (3.0f) },
            { "HPolvexBottomTree/olvexBottomAmount", 1065353216 },
            { "micEQTree1/micEQBand0/micEQgain", hex (0xC0400000) },
            { "micEQTree1/micEQBand0/micEQFC", hex (0x42820000) },
            { "micEQTree1/micEQBand1/micEQtype", 6 },
            { "micEQTree1/micEQBand1/micEQgain", hex (0xC0066666) },
            { "micEQTree1/micEQBand1/micEQFC", hex (0x46435000) },
            { "micEQTree1/micEQBand2/micEQtype", 0 },
            { "micEQTree1/micEQBand2/micEQFC", fl (1000.0f) },
            { "micEQTree1/micEQBand2/micEQenable", 0 },
        } },
        // Types that are never built in practice take the Mic's values everywhere.
        { HardwareType::Mix, {} },
        { HardwareType::MixScreen, {} },
        { HardwareType::Dongle, {} },
        { HardwareType::None, {} },
    };

    // One Mic tree serves as the baseline for all cases, since differences only reads it.
    const auto mic = savedMicTree (HardwareType::Mic);

    // The Mic goes first so that the reported words are those of the type under test. An empty
    // expected map means that the type saves the same paths and values as the Mic.
    for (const auto& c : cases)
        EXPECT_EQ (differences (mic, savedMicTree (c.type)), c.expected) << "type " << (int) c.type;
}
