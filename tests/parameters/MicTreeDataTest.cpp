/*
 * Drives MicTreeData through its address-based store and its change callbacks, and checks which
 * words and which profile properties move. A store finds the word for an address, and if the value
 * differs the matching callback re-saves a section, a band or the whole headphone EQ into the
 * attached tree. LoadFromTree attaches a profile; until then the model writes to a tree of its
 * own. Whether the profile holds text or integers decides how many changes a re-save logs, so the
 * tests choose their starting profile accordingly.
 */
#include "ParameterTestSupport.h"

#include <gtest/gtest.h>

using namespace olvex;
using namespace olvex::test;

namespace
{
// Copies the words by value, so a later comparison sees any store made in between. Keying by label
// makes a failure print which word moved.
std::map<juce::String, ParameterWord> snapshot (MicTreeData& model)
{
    std::map<juce::String, ParameterWord> out;
    for (const auto& w : allWords (model))
        out[w.label] = *w.word;
    return out;
}

// Lists the trees in the order the model rewrites them, left before right within a band. The
// comparison with the change log is order-sensitive.
std::vector<juce::String> headphoneBandTrees()
{
    std::vector<juce::String> trees;
    for (int band = 0; band < 10; ++band)
        for (auto ear : { "_L", "_R" })
            trees.push_back ("HPEQTree/HPEQTreeStereo" + juce::String (band) + ear);
    return trees;
}
} // namespace

TEST (MicTreeData, StoreWritesOnlyChangedWordsAndOnlyChangedProperties)
{
    auto model = std::make_shared<MicTreeData> (HardwareType::Mic);
    auto profile = std::make_shared<juce::ValueTree> ("DSPData");
    model->SaveToTree (profile);
    model->LoadFromTree (profile); // integers already: a re-save announces only real changes

    TreeChangeLog log (*profile);

    // Address 0x0209 is item 2 of block 9. Storing an equal word must leave the profile silent, or
    // listeners would be told of changes that never happened.
    model->updateValue (0x0209, fl (80.0f)); // the word it already holds
    EXPECT_TRUE (log.changes.empty());

    model->updateValue (0x0209, fl (50.0f));
    EXPECT_EQ (model->parameterData.noiseReductionData->noiseReductionAmount, fl (50.0f));
    EXPECT_EQ (log.changes, std::vector<juce::String> { "micTree/noiseReductionTree.noiseReductionAmount" });
    // The property holds the float's bit pattern as an integer, so 50.0 is saved as 1112014848
    // (0x42480000), not as 50.
    EXPECT_EQ ((int) profile->getChildWithName ("micTree").getChildWithName ("noiseReductionTree")["noiseReductionAmount"], fl (50.0f));

    // NaN payloads pass through a store unchanged
    log.clear();
    model->updateValue (0x0209, hex (0x7FC00123));
    EXPECT_EQ (model->parameterData.noiseReductionData->noiseReductionAmount, hex (0x7FC00123));
    EXPECT_EQ (log.changes.size(), 1u);
}

TEST (MicTreeData, AddressesWithoutAnEntryAreRefused)
{
    for (auto type : { HardwareType::Mic, HardwareType::Studio, HardwareType::Headset })
    {
        // Starting from text makes the check strict: the properties are strings, so even a re-save
        // of unchanged words would appear in the log.
        auto [model, profile] = attachedThroughText (type);
        const auto before = snapshot (*model);
        TreeChangeLog log (*profile);

        // Near misses matter most here. 0x0010000A is 0x000A with bit 20 set and would hit the
        // Mic's input gain if high bits were masked off; 0x1A603 is headphone band 10, one past
        // the last.
        for (unsigned address : { 0x0D01u, 0x0F00u, 0x00C0u, 0x100000u, 0x0010000Au, 0xFFFFFFFFu, 0x1A603u })
            model->updateValue (address, 12345);

        EXPECT_EQ (snapshot (*model), before) << "type " << (int) type;
        EXPECT_TRUE (log.changes.empty());
    }
}

TEST (MicTreeData, TypesWithoutAMapIgnoreEveryStore)
{
    for (auto type : { HardwareType::Mix, HardwareType::MixScreen, HardwareType::Dongle, HardwareType::None })
    {
        auto model = std::make_shared<MicTreeData> (type);
        EXPECT_TRUE (MicTreeDataAccess::map (*model).empty());
        EXPECT_EQ (model->hardwareType, type);

        const auto before = snapshot (*model);
        // On a Mic these addresses name real words, so an empty map, not an odd address, is what
        // stops the stores.
        for (unsigned address : { 0x0001u, 0x000Au, 0x0400u, 0x00202u, 0x19603u })
            model->updateValue (address, 777);

        EXPECT_EQ (snapshot (*model), before);
    }
}

TEST (MicTreeData, StoresBeforeAnyProfileLandInAStandaloneTreeUntilALoadReplacesIt)
{
    auto model = std::make_shared<MicTreeData> (HardwareType::Mic);
    EXPECT_EQ (model->getName(), "micTree");

    model->updateValue (0x000A, 20);

    juce::ValueTree micTree;
    model->getMicTree (micTree);
    // A ValueTree is a reference-counted handle, so this keeps the standalone tree alive and
    // readable after the load moves the model to another profile.
    const auto standalone = micTree.getParent();
    EXPECT_EQ (standalone.getType().toString(), "DefaultProfile");
    EXPECT_EQ ((int) micTree.getChildWithName ("inputTree")["inputGain"], 20);
    EXPECT_EQ (micTree.getNumChildren(), 1); // only the section that changed

    auto profile = std::make_shared<juce::ValueTree> ("DSPData");
    model->LoadFromTree (profile);
    model->getMicTree (micTree);
    EXPECT_EQ (micTree.getParent(), *profile);

    model->updateValue (0x000A, 21);
    EXPECT_EQ ((int) profile->getChildWithName ("micTree").getChildWithName ("inputTree")["inputGain"], 21);
    // The old tree still reads 20 while the profile reads 21, which shows that the model writes to
    // one tree at a time.
    EXPECT_EQ ((int) standalone.getChildWithName ("micTree").getChildWithName ("inputTree")["inputGain"], 20);
}

TEST (MicTreeData, SystemPropertiesLiveBesideTheSystemRecord)
{
    auto profile = profileFromXml (R"(<DSPData><micTree><inputTree/></micTree></DSPData>)");
    auto model = std::make_shared<MicTreeData> (HardwareType::Mic);
    model->LoadFromTree (profile);
    // Loading creates the missing sections, so the system child has to be removed again to see how
    // a read behaves without it.
    profile->getChildWithName ("micTree").removeChild (profile->getChildWithName ("micTree").getChildWithName ("systemTree"), nullptr);

    EXPECT_TRUE (model->getSystemProperty ("systemHearingProfile").isVoid());
    // The read above returned void and must not have created the child as a side effect; only
    // setting a property brings it back.
    EXPECT_FALSE (profile->getChildWithName ("micTree").getChildWithName ("systemTree").isValid());

    model->setSystemProperty ("systemHearingProfile", "profile A");
    model->setSystemProperty ("systemHearingZone1", 0.25);
    EXPECT_EQ (model->getSystemProperty ("systemHearingProfile").toString(), "profile A");
    EXPECT_DOUBLE_EQ ((double) model->getSystemProperty ("systemHearingZone1"), 0.25);

    // Re-saving the system record and loading the profile again leave them in place.
    model->updateValue (0x0400, fl (-6.0f));
    model->LoadFromTree (profile);
    EXPECT_EQ (model->getSystemProperty ("systemHearingProfile").toString(), "profile A");
    EXPECT_EQ ((int) profile->getChildWithName ("micTree").getChildWithName ("systemTree")["systemUSBToHPVol"], fl (-6.0f));
}

TEST (MicTreeData, EachChangeCallbackRewritesItsOwnSectionSetOrBand)
{
    auto [model, profile] = attachedThroughText (HardwareType::Mic);
    TreeChangeLog log (*profile);

    // A set selector rewrites all five top-level words.
    model->updateValue (0x0002, 0);
    // All five appear although only one word changed: the profile was read from text, and
    // replacing the string "0" by the integer 0 counts as a change.
    EXPECT_EQ (log.changes, (std::vector<juce::String> { "DSPData/micTree.micEQindex", "DSPData/micTree.expanderIndex",
                                                         "DSPData/micTree.eqGuide", "DSPData/micTree.outputGuide",
                                                         "DSPData/micTree.compressorIndex" }));

    // One headphone field rewrites all twenty headphone bands.
    log.clear();
    model->updateValue (0x03 + (3 << 8) + (3 << 12), fl (2.0f)); // gain of band 3, left ear
    EXPECT_EQ (log.changedTrees(), headphoneBandTrees());
    // Ten bands times two ears times five properties gives 100.
    EXPECT_EQ (log.changes.size(), 100u);

    // One voice-EQ field rewrites only its band.
    log.clear();
    model->updateValue (0x02 + (3 << 8) + (4 << 12) + (1 << 16), fl (2.0f)); // gain of set 1, band 4
    EXPECT_EQ (log.changedTrees(), std::vector<juce::String> { "micEQTree1/micEQBand4" });

    // A whole voice-EQ set rewrites its nine bands.
    log.clear();
    // No word changes here. The callback alone triggers the save, and set 0 still holds text, so
    // its bands show up in the log.
    model->MicInputEQDataChanged (0);
    EXPECT_EQ (log.changedTrees().size(), 9u);
    EXPECT_EQ (log.changedTrees().front(), "micEQTree0/micEQBand0");

    // Set numbers other than 0 and 1 are refused.
    log.clear();
    EXPECT_THROW (model->MicCompressorDataChanged (2), std::out_of_range);
    EXPECT_THROW (model->MicExpanderDataChanged (-1), std::out_of_range);
    EXPECT_THROW (model->MicInputEQDataChanged (2), std::out_of_range);
    EXPECT_NO_THROW (model->MicInputEQBandDataChanged (0, 9));
    EXPECT_NO_THROW (model->MicInputEQBandDataChanged (2, 0));
    EXPECT_TRUE (log.changes.empty());
}

TEST (MicTreeData, RecordsStartWithTheirNumbersAndReportToTheModel)
{
    auto model = std::make_shared<MicTreeData> (HardwareType::Headset);
    auto& data = model->parameterData;

    // The sizes are asserted first because a failed ASSERT leaves the test before the indexing
    // below can run past the end.
    ASSERT_EQ (data.compressorData.size(), 2u);
    ASSERT_EQ (data.expanderData.size(), 2u);
    ASSERT_EQ (data.micInputEQ.size(), 2u);
    ASSERT_EQ (data.hpInputEQ->bandPairs.size(), 10u);

    for (int set = 0; set < 2; ++set)
    {
        EXPECT_EQ (data.compressorData[(size_t) set]->setIndex, set);
        EXPECT_EQ (data.expanderData[(size_t) set]->setIndex, set);
        EXPECT_EQ (data.micInputEQ[(size_t) set]->eqIndex, set);
        ASSERT_EQ (data.micInputEQ[(size_t) set]->bands.size(), 9u);

        for (int band = 0; band < 9; ++band)
        {
            const auto& b = data.micInputEQ[(size_t) set]->bands[(size_t) band];
            EXPECT_EQ (b.bandIndex, band);
            EXPECT_EQ (b.eqIndex, set);
            // The cast selects the model's Listener base, the pointer type that the band stores.
            EXPECT_EQ (b.listener, static_cast<MicInputEQBandData::Listener*> (model.get()));
        }
    }

    for (int band = 0; band < 10; ++band)
    {
        const auto& [left, right] = data.hpInputEQ->bandPairs[(size_t) band];
        // Side 1 is the left ear and 0 the right, the reverse of the ear number in an address,
        // where 0 is left. Mixing the two up would swap the ears.
        EXPECT_EQ (left.side, 1);
        EXPECT_EQ (right.side, 0);
        EXPECT_EQ (left.bandIndex, band);
        // Reports travel in two steps: a band tells the HPInputEQ that holds it, and that object
        // tells the model.
        EXPECT_EQ (left.listener, static_cast<StereoHeadphoneEQBandData::Listener*> (data.hpInputEQ.get()));
    }

    EXPECT_EQ (data.hpInputEQ->listener, static_cast<HPInputEQ::Listener*> (model.get()));
    EXPECT_EQ (data.systemData->listener, static_cast<MicSystemData::Listener*> (model.get()));
}

TEST (MicTreeData, HeadphoneBandsReportAnyChangeAsOneOfTheWholeEq)
{
    auto [model, profile] = attachedThroughText (HardwareType::Studio);
    TreeChangeLog log (*profile);

    auto& eq = *model->parameterData.hpInputEQ;
    eq.bandPairs[4].second.listener->StereoHeadphoneEQBandDataChanged (4);
    EXPECT_EQ (log.changedTrees(), headphoneBandTrees());

    log.clear();
    // A direct assignment notifies nobody, so nothing is saved until the callback below runs.
    eq.bandPairs[0].first.HPEQgain = fl (1.5f);
    static_cast<MonoHeadphoneEQBandData::Listener&> (eq).MonoHeadphoneEQBandDataChanged (9);
    // The callback names band 9, yet band 0 is saved, since the whole EQ is rewritten. Only one
    // property is logged because the first rewrite already turned the others into integers.
    EXPECT_EQ (log.changes, std::vector<juce::String> { "HPEQTree/HPEQTreeStereo0_L.HPEQgain" });
}

TEST (MicTreeData, ABandWithAnOddSideIsTheRightEar)
{
    // The arguments are band, side and listener. Side 2 is neither ear, and anything other than 1
    // is named as the right; building the tree needs no listener.
    StereoHeadphoneEQBandData band (7, 2, nullptr);
    juce::ValueTree hpTree ("HPEQTree"), child;
    band.getTree (hpTree, child);
    EXPECT_EQ (child.getType().toString(), "HPEQTreeStereo7_R");
}
