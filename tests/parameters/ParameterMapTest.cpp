/*
 * Checks the per-device maps that lead from a numeric address to a word of the model and to the
 * callback that re-saves it. Words are identified by where they lie in memory and compared with
 * block tables, an address rule for the EQ bands and a list of sample addresses, all written out
 * independently of the map builders. Counts and distinct pointers show that entries neither vanish
 * nor share a word. Stores through updateValue then confirm which trees are rewritten, and the
 * address type itself is tested in both directions.
 */
#include "ParameterTestSupport.h"
#include "parameters/ParameterAddress.h"

#include <gtest/gtest.h>

#include <set>

using namespace olvex;
using namespace olvex::test;

namespace
{
// Where a mapped word lives, found by address range, so the tests do not lean on the builders'
// own tables.
struct Location
{
    juce::String record;
    // Both numbers stay at -1 for records that have no set or band.
    int set = -1;  // compressor/expander set, voice-EQ set or headphone ear
    int band = -1; // EQ band
};

// Compares byte addresses over the half-open range from the object's start to its end. It covers
// only the object's own storage, not memory reached through its pointers or vectors, which is why
// locate tests the EQ bands one by one.
template <typename T>
bool inside (const ParameterWord* word, const T& object)
{
    const auto* p = reinterpret_cast<const char*> (word);
    const auto* begin = reinterpret_cast<const char*> (&object);
    return p >= begin && p < begin + sizeof (T);
}

// Finds the record that holds a word by trying them in turn. The records do not overlap, so the
// order of the checks does not affect the answer.
Location locate (MicTreeData& model, const ParameterWord* word)
{
    auto& d = model.parameterData;

    // The selectors and guides are direct members of the parameter struct, so they are matched by
    // exact address instead of by range.
    if (word == &d.micEQindex)      return { "micEQindex" };
    if (word == &d.compressorIndex) return { "compressorIndex" };
    if (word == &d.expanderIndex)   return { "expanderIndex" };
    // The guides get a name of their own so that a test can insist that no address leads to them.
    if (word == &d.eqGuide || word == &d.outputGuide) return { "guide" };
    if (inside (word, *d.systemData))         return { "system" };
    if (inside (word, *d.ledData))            return { "lighting" };
    if (inside (word, *d.inputData))          return { "input" };
    if (inside (word, *d.noiseReductionData)) return { "noiseReduction" };
    if (inside (word, *d.exciterData))        return { "exciter" };
    if (inside (word, *d.micBigBottomData))   return { "micLowEnd" };
    if (inside (word, *d.deesserData))        return { "deEsser" };
    if (inside (word, *d.hpBigBottomData))    return { "headphoneLowEnd" };

    for (int set = 0; set < 2; ++set)
    {
        if (inside (word, *d.compressorData[(size_t) set])) return { "compressor", set };
        if (inside (word, *d.expanderData[(size_t) set]))   return { "expander", set };

        for (int band = 0; band < 9; ++band)
            if (inside (word, d.micInputEQ[(size_t) set]->bands[(size_t) band]))
                return { "voiceEq", set, band };
    }

    for (int band = 0; band < 10; ++band)
    {
        // The first of a pair counts as ear 0 and the second as ear 1, matching the ear number
        // used in addresses.
        if (inside (word, d.hpInputEQ->bandPairs[(size_t) band].first))  return { "headphoneEq", 0, band };
        if (inside (word, d.hpInputEQ->bandPairs[(size_t) band].second)) return { "headphoneEq", 1, band };
    }

    // Returned for a pointer outside the known records, so a stray entry gives a readable failure.
    return { "nowhere" };
}

// Block numbers per device kind, and the block of each set selector's item 0.
const std::map<juce::String, unsigned> micAndStudioBlockTable = {
    { "system", 0x00 }, { "lighting", 0x01 }, { "voiceEq", 0x02 }, { "headphoneEq", 0x03 }, { "micLowEnd", 0x04 },
    { "compressor", 0x05 }, { "deEsser", 0x06 }, { "exciter", 0x07 }, { "expander", 0x08 }, { "noiseReduction", 0x09 },
    { "input", 0x0A }, { "headphoneLowEnd", 0x0B },
    { "micEQindex", 0x02 }, { "compressorIndex", 0x05 }, { "expanderIndex", 0x08 },
};
// The headset arranges the same records differently: input gain moves from block 0x0A to 0x01, for
// instance, and block 0x0A becomes the headphone EQ. There is no "lighting" row, so a headset
// entry that points into the LED data fails the lookup.
const std::map<juce::String, unsigned> headsetBlockTable = {
    { "system", 0x00 }, { "voiceEq", 0x04 }, { "headphoneEq", 0x0A }, { "micLowEnd", 0x07 },
    { "compressor", 0x05 }, { "deEsser", 0x06 }, { "exciter", 0x08 }, { "expander", 0x03 }, { "noiseReduction", 0x02 },
    { "input", 0x01 }, { "headphoneLowEnd", 0x09 },
    { "micEQindex", 0x04 }, { "compressorIndex", 0x05 }, { "expanderIndex", 0x03 },
};

// Twenty trees, band by band with left before right, in the order the model rewrites them. Any
// headphone store is expected to produce this full list.
const std::vector<juce::String> allHeadphoneBands = [] {
    std::vector<juce::String> trees;
    for (int band = 0; band < 10; ++band)
        for (auto ear : { "_L", "_R" })
            trees.push_back ("HPEQTree/HPEQTreeStereo" + juce::String (band) + ear);
    return trees;
}();

constexpr auto mic = HardwareType::Mic;
constexpr auto studio = HardwareType::Studio;
constexpr auto headset = HardwareType::Headset;
} // namespace

TEST (ParameterMaps, EachTypeHoldsItsCountOfDistinctEntries)
{
    struct Case { HardwareType type; size_t total; size_t irregular; unsigned lowest; unsigned highest; };

    // The totals minus the irregular entries give 190 for all three types: 2 sets * 9 bands * 5
    // fields = 90 for the voice EQ, plus 10 bands * 2 ears * 5 fields = 100 for the headphones.
    // The highest address is the last headphone word: 0x19603 is block 3, field 6, band 9, right
    // ear. An entry added to a map means changing its numbers here.
    const Case cases[] = {
        { mic,     249, 59, 0x0001, 0x19603 },
        { studio,  250, 60, 0x0001, 0x19603 },
        { headset, 230, 40, 0x0001, 0x1960A },
    };

    for (const auto& c : cases)
    {
        auto model = std::make_shared<MicTreeData> (c.type);
        const auto& map = MicTreeDataAccess::map (*model);

        EXPECT_EQ (map.size(), c.total);
        // std::map keeps its keys sorted, so the first and last entries are the lowest and highest
        // addresses.
        EXPECT_EQ (map.begin()->first, c.lowest);
        EXPECT_EQ (map.rbegin()->first, c.highest);

        std::set<const ParameterWord*> words;
        size_t irregular = 0;

        for (const auto& [address, entry] : map)
        {
            EXPECT_TRUE (ParameterAddress::fitsLayout (address)) << std::hex << address;
            // Asserted because the lines below dereference the entry.
            ASSERT_NE (entry, nullptr);
            EXPECT_TRUE (entry->updateFunction != nullptr);
            words.insert (entry->valuePointer);

            const auto where = locate (*model, entry->valuePointer);
            EXPECT_NE (where.record, "nowhere") << std::hex << address;
            // The two guide words are saved with the profile, yet no device address leads to them.
            EXPECT_NE (where.record, "guide") << std::hex << address;

            // Counts the entries outside the two equalisers, whose addresses follow no common
            // formula and are therefore checked by block table and samples.
            if (where.record != "voiceEq" && where.record != "headphoneEq")
                ++irregular;
        }

        // The set drops repeated pointers, so it comes out smaller than the map if two addresses
        // lead to the same word.
        EXPECT_EQ (words.size(), map.size()) << "two entries share a word";
        EXPECT_EQ (irregular, c.irregular);
    }
}

TEST (ParameterMaps, EveryEntryLiesInTheBlockOfItsRecord)
{
    for (auto type : { mic, studio, headset })
    {
        auto model = std::make_shared<MicTreeData> (type);
        // Mic and Studio share one block layout; only the headset has its own.
        const auto& blocks = type == headset ? headsetBlockTable : micAndStudioBlockTable;

        for (const auto& [address, entry] : MicTreeDataAccess::map (*model))
        {
            const auto where = locate (*model, entry->valuePointer);
            const auto fields = ParameterAddress::fromValue (address);

            // Asserted before at(), which would throw for a record that has no block on this type,
            // such as lighting on a headset.
            ASSERT_EQ (blocks.count (where.record), 1u) << where.record << " has no block on type " << (int) type;
            EXPECT_EQ (fields.block, blocks.at (where.record)) << std::hex << address << " " << where.record;

            if (where.record.endsWith ("Index"))
            {
                EXPECT_EQ (address, fields.block) << "a set selector is item 0";
            }

            if (where.record == "compressor" || where.record == "expander")
            {
                // The set number sits in bits 12 to 15. Mic address 0x1105 therefore has instance
                // 1 and must point into the second compressor record.
                EXPECT_EQ ((int) fields.instance, where.set) << std::hex << address;
            }
        }
    }
}

TEST (ParameterMaps, EqEntriesFollowTheAddressRule)
{
    // Pointers to members let one loop reach the five fields by number. Position 0 belongs to
    // field number 2, so the order of this list is part of the check.
    const ParameterWord MicInputEQBandData::* voiceFields[] = {
        &MicInputEQBandData::micEQtype, &MicInputEQBandData::micEQgain, &MicInputEQBandData::micEQFC,
        &MicInputEQBandData::micEQq, &MicInputEQBandData::micEQenable };
    // Same field order as the voice EQ, so both lists are indexed with p - 2.
    const ParameterWord StereoHeadphoneEQBandData::* headphoneFields[] = {
        &StereoHeadphoneEQBandData::HPEQtype, &StereoHeadphoneEQBandData::HPEQgain, &StereoHeadphoneEQBandData::HPEQfc,
        &StereoHeadphoneEQBandData::HPEQq, &StereoHeadphoneEQBandData::HPEQenable };

    struct Case { HardwareType type; unsigned voiceBlock; unsigned headphoneBlock; };

    for (const auto& c : { Case { mic, 0x02, 0x03 }, Case { studio, 0x02, 0x03 }, Case { headset, 0x04, 0x0A } })
    {
        auto model = std::make_shared<MicTreeData> (c.type);
        const auto& map = MicTreeDataAccess::map (*model);
        auto& data = model->parameterData;

        // Band fields are numbered 2 to 6: type, gain, frequency, Q and enable.
        for (unsigned p = 2; p <= 6; ++p)
        {
            for (unsigned s = 0; s < 2; ++s)
                for (unsigned b = 0; b < 9; ++b)
                {
                    // For the Mic with field 3, band 3 and set 1 this gives 0x02 + 0x300 + 0x3000
                    // + 0x10000 = 0x13302, the gain of that band.
                    const auto address = c.voiceBlock + (p << 8) + (b << 12) + (s << 16);
                    ASSERT_EQ (map.count (address), 1u) << std::hex << address;
                    EXPECT_EQ (map.at (address)->valuePointer, &(data.micInputEQ[s]->bands[b].*voiceFields[p - 2])) << std::hex << address;
                }

            for (unsigned e = 0; e < 2; ++e)
                for (unsigned b = 0; b < 10; ++b)
                {
                    // The ear takes the place of the set. On a headset, field 6, band 9 and ear 1
                    // give 0x0A + 0x600 + 0x9000 + 0x10000 = 0x1960A.
                    const auto address = c.headphoneBlock + (p << 8) + (b << 12) + (e << 16);
                    auto& pair = data.hpInputEQ->bandPairs[b];
                    // In an address ear 0 is the left one, stored first in the pair, even though
                    // the band object itself marks left as side 1.
                    auto& band = e == 0 ? pair.first : pair.second;
                    ASSERT_EQ (map.count (address), 1u) << std::hex << address;
                    EXPECT_EQ (map.at (address)->valuePointer, &(band.*headphoneFields[p - 2])) << std::hex << address;
                }
        }

        // Field numbers 0, 1 and 7 of a band are no address.
        for (unsigned p : { 0u, 1u, 7u })
        {
            // Band 1 is used on purpose. With band 0 and field 0 the voice-EQ address would shrink
            // to the bare block number, which is the set selector and does have an entry.
            EXPECT_EQ (map.count (c.voiceBlock + (p << 8) + (1u << 12)), 0u) << p;
            EXPECT_EQ (map.count (c.headphoneBlock + (p << 8) + (1u << 12)), 0u) << p;
        }
    }
}

namespace
{
using WordOf = ParameterWord* (*) (ParameterDataStruct&);
// Wraps a member path in a lambda without captures, which converts to a plain function pointer.
// The table is built before any model exists, so it stores how to find a word and applies that to
// the model of the running test.
#define WORD(expr) [] (ParameterDataStruct& d) -> ParameterWord* { return &(d.expr); }

// One address with the word it must reach and the trees its store must rewrite. The row for Mic
// address 0x1105, for example, expects the attack of the second compressor and a re-save of
// compressorTree1; on a headset the same word sits at 0x1505.
struct Spot
{
    HardwareType type;
    unsigned address;
    WordOf word;
    std::vector<juce::String> resaved; // what a changed word makes the model rewrite
};

// The names have the form parent/child as the change log reports them. The set selectors are
// properties of micTree itself, so its parent is the profile root.
const std::vector<juce::String> topLevel { "DSPData/micTree" };
// For sections directly under micTree.
std::vector<juce::String> child (const char* name) { return { juce::String ("micTree/") + name }; }
// For deeper trees such as a voice-EQ band, where the parent is the set and has to be spelled out.
std::vector<juce::String> tree (const char* path) { return { path }; }

// Written out here, independently of the map builders' tables.
const Spot spots[] = {
    { mic, 0x0400,  WORD (systemData->systemUSBToHPVol),         child ("systemTree") },
    { mic, 0x0600,  WORD (systemData->systemMicToHPVol),         child ("systemTree") },
    { mic, 0x0700,  WORD (systemData->systemHPLink),             child ("systemTree") },
    { mic, 0x0800,  WORD (systemData->systemVolumeOffset),       child ("systemTree") },
    { mic, 0x1000,  WORD (systemData->systemMicPostGain),        child ("systemTree") },
    { mic, 0x1200,  WORD (systemData->systemHPFXEnable),         child ("systemTree") },
    { mic, 0x0001,  WORD (ledData->LEDmode),                     child ("LEDTree") },
    { mic, 0x0301,  WORD (ledData->LEDcolour3),                  child ("LEDTree") },
    { mic, 0x0701,  WORD (ledData->LEDmeterSens),                child ("LEDTree") },
    { mic, 0x0C01,  WORD (ledData->LEDsuspendBrightness),        child ("LEDTree") },
    { mic, 0x0002,  WORD (micEQindex),                           topLevel },
    { mic, 0x0005,  WORD (compressorIndex),                      topLevel },
    { mic, 0x0008,  WORD (expanderIndex),                        topLevel },
    { mic, 0x0004,  WORD (micBigBottomData->olvexBottomEnable),  child ("micolvexBottomTree") },
    { mic, 0x0204,  WORD (micBigBottomData->olvexBottomAmount),  child ("micolvexBottomTree") },
    { mic, 0x0009,  WORD (noiseReductionData->noiseReductionEnable), child ("noiseReductionTree") },
    { mic, 0x0509,  WORD (noiseReductionData->noiseReductionVuvThreshold), child ("noiseReductionTree") },
    { mic, 0x000A,  WORD (inputData->inputGain),                 child ("inputTree") },
    { mic, 0x0105,  WORD (compressorData[0]->compressorAttack),  child ("compressorTree0") },
    { mic, 0x1105,  WORD (compressorData[1]->compressorAttack),  child ("compressorTree1") },
    { mic, 0x1705,  WORD (compressorData[1]->compressorEnable),  child ("compressorTree1") },
    { mic, 0x0508,  WORD (expanderData[0]->expanderEnable),      child ("expanderTree0") },
    { mic, 0x1408,  WORD (expanderData[1]->expanderRatio),       child ("expanderTree1") },
    { mic, 0x0307,  WORD (exciterData->exciterEnable),           child ("exciterTree") },
    { mic, 0x0107,  WORD (exciterData->exciterAmount),           child ("exciterTree") },
    { mic, 0x0306,  WORD (deesserData->deEsserAmount),           child ("deEsserTree") },
    { mic, 0x030B,  WORD (hpBigBottomData->olvexBottomEnable),   child ("HPolvexBottomTree") },
    { mic, 0x040B,  WORD (hpBigBottomData->olvexBottomAmount),   child ("HPolvexBottomTree") },
    { mic, 0x13302, WORD (micInputEQ[1]->bands[3].micEQgain),    tree ("micEQTree1/micEQBand3") },
    { mic, 0x00202, WORD (micInputEQ[0]->bands[0].micEQtype),    tree ("micEQTree0/micEQBand0") },
    { mic, 0x18602, WORD (micInputEQ[1]->bands[8].micEQenable),  tree ("micEQTree1/micEQBand8") },
    { mic, 0x00203, WORD (hpInputEQ->bandPairs[0].first.HPEQtype),    allHeadphoneBands },
    { mic, 0x10203, WORD (hpInputEQ->bandPairs[0].second.HPEQtype),   allHeadphoneBands },
    { mic, 0x05403, WORD (hpInputEQ->bandPairs[5].first.HPEQfc),      allHeadphoneBands },
    { mic, 0x19603, WORD (hpInputEQ->bandPairs[9].second.HPEQenable), allHeadphoneBands },

    { studio, 0x0400,  WORD (systemData->systemUSBToHPVol),      child ("systemTree") },
    { studio, 0x0700,  WORD (systemData->systemMicToHPVol),      child ("systemTree") },
    { studio, 0x0800,  WORD (systemData->systemHPLink),          child ("systemTree") },
    { studio, 0x0900,  WORD (systemData->systemVolumeOffset),    child ("systemTree") },
    { studio, 0x1100,  WORD (systemData->systemHPMode),          child ("systemTree") },
    { studio, 0x1400,  WORD (systemData->systemUsb1Mode),        child ("systemTree") },
    { studio, 0x0002,  WORD (micEQindex),                        topLevel },
    { studio, 0x0201,  WORD (ledData->LEDcolour2),               child ("LEDTree") },
    { studio, 0x0105,  WORD (compressorData[0]->compressorAttack), child ("compressorTree0") },
    { studio, 0x1105,  WORD (compressorData[1]->compressorAttack), child ("compressorTree1") },
    { studio, 0x1308,  WORD (expanderData[1]->expanderThreshold),  child ("expanderTree1") },
    { studio, 0x0207,  WORD (exciterData->exciterFreq),          child ("exciterTree") },
    { studio, 0x0406,  WORD (deesserData->deEsserEnable),        child ("deEsserTree") },
    { studio, 0x18602, WORD (micInputEQ[1]->bands[8].micEQenable), tree ("micEQTree1/micEQBand8") },
    { studio, 0x10203, WORD (hpInputEQ->bandPairs[0].second.HPEQtype), allHeadphoneBands },

    { headset, 0x0001,  WORD (inputData->inputGain),             child ("inputTree") },
    { headset, 0x0002,  WORD (noiseReductionData->noiseReductionEnable), child ("noiseReductionTree") },
    { headset, 0x0202,  WORD (noiseReductionData->noiseReductionAmount), child ("noiseReductionTree") },
    { headset, 0x0003,  WORD (expanderIndex),                    topLevel },
    { headset, 0x0004,  WORD (micEQindex),                       topLevel },
    { headset, 0x0005,  WORD (compressorIndex),                  topLevel },
    { headset, 0x0006,  WORD (deesserData->deEsserEnable),       child ("deEsserTree") },
    { headset, 0x0106,  WORD (deesserData->deEsserAmount),       child ("deEsserTree") },
    { headset, 0x0007,  WORD (micBigBottomData->olvexBottomEnable), child ("micolvexBottomTree") },
    { headset, 0x0107,  WORD (micBigBottomData->olvexBottomStyle),  child ("micolvexBottomTree") },
    { headset, 0x0207,  WORD (micBigBottomData->olvexBottomAmount), child ("micolvexBottomTree") },
    { headset, 0x0008,  WORD (exciterData->exciterEnable),       child ("exciterTree") },
    { headset, 0x0208,  WORD (exciterData->exciterFreq),         child ("exciterTree") },
    { headset, 0x0009,  WORD (hpBigBottomData->olvexBottomEnable), child ("HPolvexBottomTree") },
    { headset, 0x0109,  WORD (hpBigBottomData->olvexBottomAmount), child ("HPolvexBottomTree") },
    { headset, 0x0100,  WORD (systemData->systemMicPostGain),    child ("systemTree") },
    { headset, 0x0300,  WORD (systemData->systemMicToHPVol),     child ("systemTree") },
    { headset, 0x0103,  WORD (expanderData[0]->expanderEnable),  child ("expanderTree0") },
    { headset, 0x1203,  WORD (expanderData[1]->expanderThreshold), child ("expanderTree1") },
    { headset, 0x1503,  WORD (expanderData[1]->expanderRelease), child ("expanderTree1") },
    { headset, 0x0105,  WORD (compressorData[0]->compressorEnable), child ("compressorTree0") },
    { headset, 0x0505,  WORD (compressorData[0]->compressorAttack), child ("compressorTree0") },
    { headset, 0x1505,  WORD (compressorData[1]->compressorAttack), child ("compressorTree1") },
    { headset, 0x1605,  WORD (compressorData[1]->compressorRelease), child ("compressorTree1") },
    { headset, 0x13304, WORD (micInputEQ[1]->bands[3].micEQgain), tree ("micEQTree1/micEQBand3") },
    { headset, 0x00204, WORD (micInputEQ[0]->bands[0].micEQtype), tree ("micEQTree0/micEQBand0") },
    { headset, 0x0020A, WORD (hpInputEQ->bandPairs[0].first.HPEQtype),    allHeadphoneBands },
    { headset, 0x1020A, WORD (hpInputEQ->bandPairs[0].second.HPEQtype),   allHeadphoneBands },
    { headset, 0x1960A, WORD (hpInputEQ->bandPairs[9].second.HPEQenable), allHeadphoneBands },
};
#undef WORD
} // namespace

TEST (ParameterMaps, SpotAddressesReachTheirWordAndResaveTheirSection)
{
    // Has to differ from the word held at the start, since a store of an equal word changes
    // nothing and would leave the log empty.
    const ParameterWord newWord = hex (0x12345678);

    for (const auto& spot : spots)
    {
        // A new model and profile for each sample. The first re-save turns text properties into
        // integers, so a shared profile would log fewer trees for a later sample of the same
        // section.
        auto [model, profile] = attachedThroughText (spot.type);
        const auto label = juce::String::toHexString ((int) spot.address) + " on type " + juce::String ((int) spot.type);

        const auto& map = MicTreeDataAccess::map (*model);
        const auto entry = map.find (spot.address);
        // Ends the test on a missing address, since the next line dereferences the iterator.
        ASSERT_NE (entry, map.end()) << label;
        // Checks the map entry itself, while the store below checks that updateValue really goes
        // through it.
        EXPECT_EQ (entry->second->valuePointer, spot.word (model->parameterData)) << label;

        TreeChangeLog log (*profile);
        model->updateValue (spot.address, newWord);

        EXPECT_EQ (*spot.word (model->parameterData), newWord) << label;
        // Each tree is listed once however many of its properties changed, so a single headphone
        // word yields twenty names for a hundred properties.
        EXPECT_EQ (log.changedTrees(), spot.resaved) << label;
    }
}

TEST (ParameterMaps, AddressesOutsideEachMapFindNoEntry)
{
    struct Case { HardwareType type; std::vector<unsigned> addresses; };

    // Many of these are valid on another type, which shows that the maps are not shared: 0x1400 is
    // a system word on the Studio but absent on the Mic, and 0x0600 the other way round. Others
    // name an unused field, such as 0x010A, field 1 in the headset's headphone block.
    const Case cases[] = {
        { mic,     { 0x0405, 0x0A01, 0x0F00, 0x0103, 0x000C, 0x010C, 0x0809, 0x1300, 0x1400, 0x0900 } },
        { studio,  { 0x0600, 0x0100, 0x020A, 0x1500, 0x1600, 0x0103, 0x0A01, 0x000C } },
        { headset, { 0x1103, 0x1105, 0x0200, 0x010A, 0x0700, 0x0800, 0x0900, 0x000B, 0x00AA, 0x0A02, 0x030B, 0x0101 } },
    };

    for (const auto& c : cases)
    {
        auto [model, profile] = attachedThroughText (c.type);
        TreeChangeLog log (*profile);

        for (auto address : c.addresses)
        {
            EXPECT_EQ (MicTreeDataAccess::map (*model).count (address), 0u) << std::hex << address << " type " << (int) c.type;
            // The store is tried as well as the lookup, so a fallback inside updateValue that
            // wrote somewhere else would show in the log.
            model->updateValue (address, hex (0x12345678));
        }

        EXPECT_TRUE (log.changes.empty());
    }
}

// An address means nothing without the device type. A model built for the wrong type would accept
// many of the same numbers and change unrelated settings.
TEST (ParameterMaps, TheSameAddressNamesOtherWordsOnOtherKinds)
{
    auto micModel = std::make_shared<MicTreeData> (mic);
    auto studioModel = std::make_shared<MicTreeData> (studio);
    auto headsetModel = std::make_shared<MicTreeData> (headset);

    EXPECT_EQ (MicTreeDataAccess::map (*micModel).at (0x0004)->valuePointer, &micModel->parameterData.micBigBottomData->olvexBottomEnable);
    EXPECT_EQ (MicTreeDataAccess::map (*headsetModel).at (0x0004)->valuePointer, &headsetModel->parameterData.micEQindex);
    // Mic and Studio share block numbers but not the item numbers within the system block, so even
    // these two cannot swap addresses.
    EXPECT_EQ (MicTreeDataAccess::map (*micModel).at (0x0700)->valuePointer, &micModel->parameterData.systemData->systemHPLink);
    EXPECT_EQ (MicTreeDataAccess::map (*studioModel).at (0x0700)->valuePointer, &studioModel->parameterData.systemData->systemMicToHPVol);
    EXPECT_EQ (MicTreeDataAccess::map (*micModel).at (0x00202)->valuePointer, &micModel->parameterData.micInputEQ[0]->bands[0].micEQtype);
    // 0x00202 is the first voice band's type on a Mic, but on a headset block 2 is noise reduction
    // and the same number reaches its amount.
    EXPECT_EQ (MicTreeDataAccess::map (*headsetModel).at (0x00202)->valuePointer, &headsetModel->parameterData.noiseReductionData->noiseReductionAmount);
}

TEST (ParameterAddress, FieldsDecodeAndEncode)
{
    struct Case { unsigned address; ParameterAddress fields; };

    // The fields are the block in the low byte, then the item, the instance and a final number
    // from bit 16 up. So 0x13302 splits into 0x02, 3, 3 and 1. Block 0 differs: its item number
    // runs on past bit 11, which leaves no instance.
    const Case cases[] = {
        { 0x0400,  { 0x00, 0x04, 0, 0 } },
        { 0x1000,  { 0x00, 0x10, 0, 0 } }, // item 0x10 of the system block, not instance 1
        { 0x1400,  { 0x00, 0x14, 0, 0 } },
        { 0x1505,  { 0x05, 0x5, 1, 0 } },
        { 0x13302, { 0x02, 0x3, 3, 1 } },
        { 0x19603, { 0x03, 0x6, 9, 1 } },
        { 0x0020A, { 0x0A, 0x2, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ParameterAddress::fromValue (c.address), c.fields) << std::hex << c.address;
        // Encoding has to be the exact inverse of decoding, including for block 0, where item 0x14
        // goes back to 0x1400.
        EXPECT_EQ (c.fields.value(), c.address) << std::hex << c.address;
    }

    EXPECT_TRUE (ParameterAddress::fitsLayout (0x19603));
    // 0x100000 sets bit 20, which lies beyond the layout; addresses like this are refused, not cut
    // down to fit.
    EXPECT_FALSE (ParameterAddress::fitsLayout (0x100000));
    // The shared rule gives the sum worked out by hand: 0x02 + 0x300 + 0x3000 + 0x10000.
    EXPECT_EQ (EqAddressRule::address (0x02, 3, 3, 1), 0x13302u);
}
