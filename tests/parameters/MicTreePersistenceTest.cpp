/*
 * Checks how a MicTreeData is written to a profile tree and read back, including through XML text.
 * SaveToTree fills the first micTree of a profile, creating it if needed, and writes only
 * properties whose value or type differs. LoadFromTree resets the words from the tree, falls back
 * to defaults for what is missing, adds the absent sections and attaches the profile for later
 * stores. The tests compare words by label, log tree changes, and run hand-written profiles with
 * gaps, duplicates and unusable values. Words are saved as integers, so float fields appear as the
 * decimal form of their bit pattern.
 */
#include "ParameterTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace olvex;
using namespace olvex::test;

namespace
{
// Keeps tree order and repeated names, so comparing the list checks the layout as well as the
// presence of children.
juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        types.add (child.getType().toString());
    return types;
}

// Properties come back in the order they were first set, which lets the tests pin the order a
// fresh save produces.
juce::StringArray propertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());
    return names;
}

// Returns copies, so the result stays valid for comparison after the model is loaded or refilled.
std::map<juce::String, ParameterWord> wordsByLabel (MicTreeData& model)
{
    std::map<juce::String, ParameterWord> out;
    for (const auto& w : allWords (model))
        out[w.label] = *w.word;
    return out;
}

// Random words of every kind; float fields get finite patterns, since a profile load keeps
// non-finite floats from reaching a device.
void fillWithRandomWords (MicTreeData& model, unsigned seed)
{
    // The seed is fixed by the caller and mt19937 yields the same sequence on any conforming
    // library, so a failure can be repeated.
    std::mt19937 random (seed);

    for (auto& w : allWords (model))
    {
        auto word = (ParameterWord) random();

        // A non-finite float has all eight exponent bits set. Flipping bit 30 clears the top one,
        // which takes the exponent from 255 to 127 and gives a finite value of magnitude 1 up to
        // 2: 0x7FC00000 (NaN) becomes 0x3FC00000, which is 1.5.
        if (w.kind == WordKind::floating && ! isFiniteFloatWord (word))
            word ^= (ParameterWord) 0x40000000;

        *w.word = word;
    }
}
} // namespace

TEST (MicTreePersistence, SaveIntoAnEmptyProfileLaysOutTheMicTree)
{
    auto model = std::make_shared<MicTreeData> (HardwareType::Mic);
    auto profile = std::make_shared<juce::ValueTree> ("DSPData");
    profile->appendChild (juce::ValueTree ("mixerTree"), nullptr);

    model->SaveToTree (profile);

    // The mixerTree was there first and stays first; micTree is appended behind it and the foreign
    // child is left alone.
    EXPECT_EQ (childTypes (*profile), juce::StringArray ({ "mixerTree", "micTree" }));

    const auto micTree = profile->getChildWithName ("micTree");
    // The order is checked along with the names, so moving a section in the save code shows up
    // here even if no data is lost.
    EXPECT_EQ (childTypes (micTree),
               juce::StringArray ({ "LEDTree", "systemTree", "compressorTree0", "compressorTree1", "micEQTree0", "micEQTree1",
                                    "inputTree", "noiseReductionTree", "expanderTree0", "expanderTree1", "exciterTree",
                                    "micolvexBottomTree", "HPolvexBottomTree", "deEsserTree", "HPEQTree" }));
    EXPECT_EQ (propertyNames (micTree),
               juce::StringArray ({ "micEQindex", "expanderIndex", "eqGuide", "outputGuide", "compressorIndex" }));

    const auto bands = childTypes (micTree.getChildWithName ("micEQTree1"));
    EXPECT_EQ (bands.size(), 9);
    EXPECT_EQ (bands[0], "micEQBand0");
    EXPECT_EQ (bands[8], "micEQBand8");
    EXPECT_EQ (propertyNames (micTree.getChildWithName ("micEQTree1").getChild (0)),
               juce::StringArray ({ "micEQtype", "micEQgain", "micEQFC", "micEQq", "micEQenable" }));

    const auto headphone = childTypes (micTree.getChildWithName ("HPEQTree"));
    EXPECT_EQ (headphone.size(), 20);
    // The first four names have 17 characters each and three commas join them, so 4 * 17 + 3 = 71
    // characters cover bands 0 and 1 with both ears.
    EXPECT_EQ (headphone.joinIntoString (",").substring (0, 71),
               "HPEQTreeStereo0_L,HPEQTreeStereo0_R,HPEQTreeStereo1_L,HPEQTreeStereo1_R");
    EXPECT_EQ (propertyNames (micTree.getChildWithName ("HPEQTree").getChild (0)),
               juce::StringArray ({ "HPEQtype", "HPEQgain", "HPEQfc", "HPEQq", "HPEQenable" }));

    // Saving leaves the profile unattached: later stores go elsewhere.
    model->updateValue (0x000A, 20);
    // The saved gain is still the Mic's starting value of 12, although the store above set the
    // model's own word to 20.
    EXPECT_EQ ((int) micTree.getChildWithName ("inputTree")["inputGain"], 12);
}

TEST (MicTreePersistence, SavingAgainAnnouncesOnlyWhatChanged)
{
    auto model = std::make_shared<MicTreeData> (HardwareType::Studio);
    auto profile = std::make_shared<juce::ValueTree> ("DSPData");
    model->SaveToTree (profile);

    TreeChangeLog log (*profile);
    model->SaveToTree (profile);
    // The first save left integers that equal the model's words, so the second finds nothing to
    // replace.
    EXPECT_TRUE (log.changes.empty());

    // Assigning the field directly skips the change callback; the following save finds the
    // difference by comparing word and property.
    model->parameterData.deesserData->deEsserAmount = fl (7.0f);
    model->SaveToTree (profile);
    EXPECT_EQ (log.changes, std::vector<juce::String> { "micTree/deEsserTree.deEsserAmount" });
}

TEST (MicTreePersistence, FirstSaveAfterReadingTextReplacesEveryPropertyOnce)
{
    auto [model, profile] = attachedThroughText (HardwareType::Mic);

    TreeChangeLog log (*profile);
    model->SaveToTree (profile);

    // Equal sizes of the set and the list mean that no property was announced twice. The count
    // matches allWords because each word has one property and all of them were strings before this
    // save.
    std::set<juce::String> distinct (log.changes.begin(), log.changes.end());
    EXPECT_EQ (log.changes.size(), allWords (*model).size());
    EXPECT_EQ (distinct.size(), log.changes.size());
}

TEST (MicTreePersistence, WholeModelRoundTripsBitForBitThroughXmlText)
{
    for (auto type : { HardwareType::Mic, HardwareType::Studio, HardwareType::Headset })
    {
        auto source = std::make_shared<MicTreeData> (type);
        // Adding the type to the seed gives the three models different contents while keeping them
        // reproducible.
        fillWithRandomWords (*source, 1234u + (unsigned) type);

        auto saved = std::make_shared<juce::ValueTree> ("DSPData");
        source->SaveToTree (saved);

        auto loaded = std::make_shared<MicTreeData> (type);
        loaded->LoadFromTree (throughXml (*saved));

        // The random words include negative integers and arbitrary finite floats. They survive
        // because the text carries the integer pattern, with no rounding through a decimal float.
        EXPECT_EQ (wordsByLabel (*loaded), wordsByLabel (*source)) << "type " << (int) type;
    }

    // The one exception: a headphone frequency or Q of 0 comes back as the band's default.
    auto source = std::make_shared<MicTreeData> (HardwareType::Mic);
    // Zero is also what unreadable text converts to, so a stored 0 in these two fields cannot be
    // told apart from a bad value and is replaced. Band 0 falls back to 90.0, and the Q in band 7
    // to 0x3F333333, which is 0.7f.
    source->parameterData.hpInputEQ->bandPairs[0].second.HPEQfc = 0;
    source->parameterData.hpInputEQ->bandPairs[7].first.HPEQq = 0;
    auto saved = std::make_shared<juce::ValueTree> ("DSPData");
    source->SaveToTree (saved);

    auto loaded = std::make_shared<MicTreeData> (HardwareType::Mic);
    loaded->LoadFromTree (throughXml (*saved));
    EXPECT_EQ (loaded->parameterData.hpInputEQ->bandPairs[0].second.HPEQfc, fl (90.0f));
    EXPECT_EQ (loaded->parameterData.hpInputEQ->bandPairs[7].first.HPEQq, hex (0x3F333333));
}

TEST (MicTreePersistence, OnlyTheFirstMicTreeIsWritten)
{
    auto profile = profileFromXml (R"(<DSPData><micTree/><micTree><inputTree inputGain="9"/></micTree></DSPData>)");
    auto model = std::make_shared<MicTreeData> (HardwareType::Studio);
    model->SaveToTree (profile);

    EXPECT_EQ (profile->getNumChildren(), 2);
    // The first micTree was empty and now holds the Studio's starting gain of 36; the 9 in the
    // second one is neither used nor overwritten.
    EXPECT_EQ ((int) profile->getChild (0).getChildWithName ("inputTree")["inputGain"], 36);
    EXPECT_EQ (profile->getChild (1).toXmlString(), juce::ValueTree::fromXml (R"(<micTree><inputTree inputGain="9"/></micTree>)").toXmlString());
}

namespace
{
// One hand-written profile with the words it must produce. Only words of interest are listed; a
// label names the record and the field, such as "voice1.3/micEQFC" for set 1, band 3, or
// "hpR2/HPEQtype" for the right ear of band 2.
struct FixtureCase
{
    // Printed with a failure to tell which profile of the table was being loaded.
    const char* what;
    const char* xml;
    std::vector<std::pair<const char*, ParameterWord>> expected; // word label -> word after load
};

// Absent and unreadable properties differ. A missing systemUsb1Mode gives -1 but the text "none"
// gives 0; a missing type of headphone band 0 gives 4 but "x" gives 0. Fractions are cut toward
// zero, so 12.7 becomes 12 and -3.5 becomes -3, and 99999999999, too large for an int, ends as 0.
// In float fields the number is a bit pattern: 1117782016 is 80.0, 2139095040 is infinity and
// 2143289344 is a NaN.
const FixtureCase fixtures[] = {
    { "missing children and keys",
      R"(<DSPData><micTree><LEDTree LEDmode="2"/></micTree></DSPData>)",
      { { "led/LEDmode", 2 }, { "led/LEDbrightness", 0 }, { "led/LEDcolour1", 0 },
        { "system/systemUsb1Mode", -1 }, { "system/systemHPMode", 0 }, { "system/systemSuspendTimeout", 0 },
        { "input/inputGain", 0 }, { "input/inputRelease", 0 },
        { "micEQindex", 0 }, { "outputGuide", 0 }, { "expanderIndex", 0 },
        { "compressor0/compressorEnable", 0 }, { "exciter/exciterEnable", 0 }, { "deEsser/deEsserAmount", 0 },
        { "voice1.3/micEQFC", 0 }, { "voice0.0/micEQtype", 0 },
        { "hpL0/HPEQfc", fl (90.0f) }, { "hpR2/HPEQtype", 6 }, { "hpL5/HPEQq", hex (0x3F333333) },
        { "hpL1/HPEQenable", 1 }, { "hpR9/HPEQenable", 0 } } },

    { "properties as text",
      R"(<DSPData><micTree outputGuide="1" micEQindex="0">
           <noiseReductionTree noiseReductionAmount="1117782016" noiseReductionVuvThreshold="80"/>
           <compressorTree1 compressorAttack="1092616192" compressorThresh="10"/>
           <systemTree systemUsb1Mode="3" systemMicToHPVol="-1056680739"/>
           <HPEQTree><HPEQTreeStereo1_R HPEQenable="0" HPEQgain="-1069547520"/></HPEQTree>
         </micTree></DSPData>)",
      { { "noise/noiseReductionAmount", fl (80.0f) },
        { "noise/noiseReductionVuvThreshold", 80 }, // the word 80, not the bits of 80.0
        { "compressor1/compressorAttack", fl (10.0f) }, { "compressor1/compressorThresh", 10 },
        { "system/systemUsb1Mode", 3 }, { "system/systemMicToHPVol", hex (0xC10454DD) },
        { "outputGuide", 1 }, { "micEQindex", 0 },
        { "hpR1/HPEQenable", 0 }, { "hpR1/HPEQgain", fl (-3.0f) }, { "hpR1/HPEQtype", 4 } } },

    { "duplicated children",
      R"(<DSPData>
           <micTree><inputTree inputGain="5"/>
             <noiseReductionTree noiseReductionAmount="1117782016"/><noiseReductionTree noiseReductionAmount="1"/>
             <micEQTree0><micEQBand3 micEQtype="5"/><micEQBand3 micEQtype="1"/></micEQTree0>
           </micTree>
           <micTree><inputTree inputGain="9"/></micTree>
         </DSPData>)",
      { { "input/inputGain", 5 }, { "noise/noiseReductionAmount", fl (80.0f) }, { "voice0.3/micEQtype", 5 } } },

    { "bare children without their index",
      R"(<DSPData><micTree>
           <compressorTree compressorAttack="1092616192"/><expanderTree expanderRatio="7"/>
           <micEQTree><micEQBand micEQtype="4"/></micEQTree>
           <micEQTree0><micEQBand micEQtype="4"/></micEQTree0>
           <HPEQTree><HPEQTreeStereo0 HPEQtype="1"/></HPEQTree>
         </micTree></DSPData>)",
      { { "compressor0/compressorAttack", 0 }, { "compressor1/compressorAttack", 0 }, { "expander0/expanderRatio", 0 },
        { "voice0.0/micEQtype", 0 }, { "hpL0/HPEQtype", 4 }, { "hpR0/HPEQtype", 4 } } },

    { "a float where an int belongs",
      R"(<DSPData><micTree micEQindex="1.9"><inputTree inputGain="12.7"/><LEDTree LEDmode="2.5" LEDcolour1="-3.5"/>
           <micEQTree1><micEQBand2 micEQtype="4.9" micEQFC="1000.0"/></micEQTree1>
         </micTree></DSPData>)",
      { { "micEQindex", 1 }, { "input/inputGain", 12 }, { "led/LEDmode", 2 }, { "led/LEDcolour1", -3 },
        { "voice1.2/micEQtype", 4 }, { "voice1.2/micEQFC", 1000 } } },

    { "values that are no number",
      R"(<DSPData><micTree>
           <inputTree inputGain="abc" inputRelease=""/><systemTree systemUsb1Mode="none"/>
           <LEDTree LEDbrightness="99999999999"/>
           <HPEQTree><HPEQTreeStereo0_L HPEQfc="abc" HPEQtype="x"/><HPEQTreeStereo5_R HPEQq="0"/></HPEQTree>
         </micTree></DSPData>)",
      { { "input/inputGain", 0 }, { "input/inputRelease", 0 }, { "system/systemUsb1Mode", 0 },
        { "led/LEDbrightness", 0 },
        { "hpL0/HPEQfc", fl (90.0f) }, { "hpL0/HPEQtype", 0 }, { "hpR5/HPEQq", hex (0x3F333333) } } },

    // Infinite and NaN patterns in float fields would reach a device on the next push; they
    // read as if the property were missing. Integer fields keep any pattern.
    { "float fields that are not finite numbers",
      R"(<DSPData><micTree>
           <compressorTree0 compressorAttack="2139095040" compressorEnable="2143289344"/>
           <noiseReductionTree noiseReductionAmount="2143289345"/>
           <micEQTree0><micEQBand1 micEQgain="-8388608" micEQtype="2143289344"/></micEQTree0>
           <HPEQTree><HPEQTreeStereo0_L HPEQgain="2143289344" HPEQfc="-8388608" HPEQq="2139095040"/></HPEQTree>
         </micTree></DSPData>)",
      { { "compressor0/compressorAttack", 0 }, { "compressor0/compressorEnable", hex (0x7FC00000) },
        { "noise/noiseReductionAmount", 0 },
        { "voice0.1/micEQgain", 0 }, { "voice0.1/micEQtype", hex (0x7FC00000) },
        { "hpL0/HPEQgain", 0 }, { "hpL0/HPEQfc", fl (90.0f) }, { "hpL0/HPEQq", hex (0x3F333333) } } },
};
} // namespace

TEST (MicTreePersistence, LoadsHandWrittenProfilesWithoutKeepingEarlierValues)
{
    for (const auto& fixture : fixtures)
    {
        auto model = std::make_shared<MicTreeData> (HardwareType::Mic);
        // Random starting words make a leftover visible. With a fresh model, a field the loader
        // forgot could pass by still holding its starting value.
        fillWithRandomWords (*model, 99u); // nothing of this may survive the load

        auto profile = profileFromXml (fixture.xml);
        // Stops on a malformed fixture, which would otherwise load as an empty profile and fail
        // later with misleading values.
        ASSERT_TRUE (profile->isValid()) << fixture.what;
        model->LoadFromTree (profile);

        const auto words = wordsByLabel (*model);

        for (const auto& [label, word] : fixture.expected)
        {
            // Catches a label missing from the model before at() would throw on it.
            ASSERT_EQ (words.count (label), 1u) << label;
            EXPECT_EQ (words.at (label), word) << fixture.what << ": " << label;
        }

        // Every section child exists afterwards in the first "micTree".
        const auto micTree = profile->getChildWithName ("micTree");
        // A load also completes the tree, so later stores and readers find the children in place
        // even when the profile lacked them.
        for (auto type : { "LEDTree", "systemTree", "compressorTree0", "compressorTree1", "micEQTree0", "micEQTree1",
                           "inputTree", "noiseReductionTree", "expanderTree0", "expanderTree1", "exciterTree",
                           "micolvexBottomTree", "HPolvexBottomTree", "deEsserTree", "HPEQTree" })
            EXPECT_TRUE (micTree.getChildWithName (type).isValid()) << fixture.what << ": " << type;

        const auto headphone = micTree.getChildWithName ("HPEQTree");
        // The headphone children are created per ear, so the profile with a bare HPEQTreeStereo0
        // ends up with the _L and _R children as well.
        for (int band = 0; band < 10; ++band)
            for (auto ear : { "_L", "_R" })
                EXPECT_TRUE (headphone.getChildWithName ("HPEQTreeStereo" + juce::String (band) + ear).isValid()) << fixture.what;
    }
}

TEST (MicTreePersistence, ChildrenAndPropertiesOfNoSectionSurvive)
{
    // Mixes known sections with properties and children that belong to no word of the model, plus
    // a duplicated section.
    auto profile = profileFromXml (R"(<DSPData><micTree custom="x">
        <pluginState a="1"/>
        <systemTree systemHearingProfile="left ear" systemHpEqLink="1" systemHPMode="2"/>
        <LEDTree LEDfavourite="7"/>
        <noiseReductionTree noiseReductionAmount="1"/><noiseReductionTree noiseReductionAmount="2"/>
      </micTree></DSPData>)");

    auto model = std::make_shared<MicTreeData> (HardwareType::Headset);
    model->LoadFromTree (profile);
    // Load and save run one after the other, so content dropped by either step would be missing
    // below.
    model->SaveToTree (profile);

    const auto micTree = profile->getChildWithName ("micTree");
    EXPECT_EQ (micTree["custom"].toString(), "x");
    EXPECT_EQ (micTree.getChildWithName ("pluginState")["a"].toString(), "1");
    EXPECT_EQ (micTree.getChildWithName ("LEDTree")["LEDfavourite"].toString(), "7");

    const auto systemTree = micTree.getChildWithName ("systemTree");
    EXPECT_EQ (systemTree["systemHearingProfile"].toString(), "left ear");
    EXPECT_EQ (systemTree["systemHpEqLink"].toString(), "1");
    // The known property beside the foreign ones is still saved, so the section is updated in
    // place and not rebuilt.
    EXPECT_EQ ((int) systemTree["systemHPMode"], 2);

    // Only the first of two same-named children is read and written.
    EXPECT_EQ ((int) micTree.getChild (micTree.indexOf (micTree.getChildWithName ("noiseReductionTree")) + 1)["noiseReductionAmount"], 2);
    // A save would have replaced the text by an integer. That the value is still a string shows
    // the second child was not touched at all, not even with an equal number.
    EXPECT_TRUE (micTree.getChild (micTree.indexOf (micTree.getChildWithName ("noiseReductionTree")) + 1)["noiseReductionAmount"].isString());
}

TEST (MicTreePersistence, NullAndInvalidProfilesLoadAsEmptyAndWriteNothing)
{
    auto model = std::make_shared<MicTreeData> (HardwareType::Mic);

    model->SaveToTree (nullptr); // nothing to write into

    // A null profile resets the words just as an empty one does, so no words of an earlier profile
    // stay behind.
    model->LoadFromTree (nullptr);
    auto words = wordsByLabel (*model);
    EXPECT_EQ (words["led/LEDbrightness"], 0);
    EXPECT_EQ (words["system/systemUsb1Mode"], -1);
    EXPECT_EQ (words["hpL0/HPEQfc"], fl (90.0f));

    juce::ValueTree micTree;
    model->getMicTree (micTree);
    EXPECT_EQ (micTree.getParent().getType().toString(), "DefaultProfile");
    // A null load leaves the model attached to a standalone tree that has all fifteen sections, so
    // later stores still have a place to go.
    EXPECT_EQ (micTree.getNumChildren(), 15);

    // A default-constructed ValueTree refers to no node. The pointer is set but the tree is
    // invalid, a case separate from the null pointer above.
    auto invalid = std::make_shared<juce::ValueTree>();
    // Refilled with random words, so the defaults checked next must come from this load and not
    // from the null one before.
    fillWithRandomWords (*model, 5u);
    model->LoadFromTree (invalid);
    words = wordsByLabel (*model);
    EXPECT_EQ (words["input/inputGain"], 0);
    EXPECT_EQ (words["system/systemUsb1Mode"], -1);
    EXPECT_EQ (words["voice1.1/micEQFC"], 0);
    EXPECT_EQ (words["hpR2/HPEQtype"], 6);

    model->getMicTree (micTree);
    // Nothing can be appended to an invalid tree, and the model does not fall back to a standalone
    // one here, so there is no micTree to hand out.
    EXPECT_FALSE (micTree.isValid());

    model->updateValue (0x000A, 33); // stores the word; the re-save has nowhere to go
    EXPECT_EQ (model->parameterData.inputData->inputGain, 33);
    model->setSystemProperty ("systemHearingProfile", "x");
    // System properties live only in the tree, not in a word, so without a tree the value just set
    // is lost and reads as void.
    EXPECT_TRUE (model->getSystemProperty ("systemHearingProfile").isVoid());

    model->SaveToTree (invalid);
    EXPECT_FALSE (invalid->isValid());
}
