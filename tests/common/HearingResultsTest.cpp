/*
 * Drives the hearing results record through its whole life: thresholds and a headphone curve go
 * in, recomputeCompensation derives the bands and the delta between the ears, and saveToFile and
 * loadFromFile carry the record through XML. Thresholds and curve are the source. Bands and delta
 * are derived from them again on load, so a stored copy that disagrees loses. The compensation
 * tests pin the arithmetic with exact numbers, and the loading tests pin what damaged or foreign
 * text turns into. The last two blocks hand the same save and load to the shared damage and write
 * fault harnesses.
 */
#include "common/HearingAssessmentResults.h"
#include "support/DamageHarness.h"
#include "support/WriteFaultHarness.h"
#include "support/ScratchHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The order matters: a frequency's position here decides which points count as neighbours in the
// expected bands, so 2000 and 4000 are not adjacent because 3000 lies between them.
const int tableFrequencies[] = { 250, 500, 750, 1000, 1500, 2000, 3000, 4000, 6000, 8000, 10000 };

juce::Array<HearingThreshold> allFrequencies (std::initializer_list<float> levels)
{
    juce::Array<HearingThreshold> thresholds;
    // Levels are matched to the table by position, starting at 250 Hz. The index is not checked,
    // so a list may hold at most the table's 11 entries.
    int i = 0;
    for (auto level : levels)
        thresholds.add ({ tableFrequencies[i++], level });
    return thresholds;
}

// Takes explicit frequencies, so a test can leave gaps, repeat a frequency or use one outside the
// table, none of which allFrequencies can express.
juce::Array<HearingThreshold> at (std::initializer_list<std::pair<int, float>> points)
{
    juce::Array<HearingThreshold> thresholds;
    for (auto [f, level] : points)
        thresholds.add ({ f, level });
    return thresholds;
}

/** How the record merges two frequencies: the mean of their logarithms in double, narrowed. */
float geometricMean (int a, int b)
{
    // Tests compare the result with EXPECT_EQ, so the rounding has to follow the same steps: both
    // logarithms and the mean in double, and one narrowing to float at the end. A square root of
    // the product in float could differ in the last bit.
    return (float) std::exp ((std::log ((double) a) + std::log ((double) b)) / 2.0);
}

juce::String describe (const juce::Array<HearingCompensationBand>& bands)
{
    juce::String text;
    for (const auto& b : bands)
        text << "{" << b.frequencyHz << " Hz " << b.gainDb << " dB q " << b.q << " type " << b.type << "} ";
    return text;
}

HearingAssessmentResults sample()
{
    HearingAssessmentResults r;
    // The levels sort to a median of -40 before any curve is applied, and those from 3000 Hz up
    // rise above it, so the left ear has bands to save.
    r.leftThresholds = allFrequencies ({ -40, -42, -45, -45, -44, -40, -35, -30, -25, -20, -10 });
    r.rightThresholds = at ({ { 500, -27.5f }, { 1000, -33.3f }, { 4000, 0.1f } });
    r.monoMode = true;
    r.testDate = juce::Time (1765900000123); // carries milliseconds
    r.testDurationMs = 123456.789;
    // The name holds the characters that XML must escape, so a round trip also covers the quoting
    // of attribute values.
    r.headphoneName = "Studio Cans <\"&'>";
    r.headphoneCurveFreqHz = { 100.0f, 1000.0f / 3.0f, 12345.678f };
    r.headphoneCurveErrorDb = { -1.1f, 0.3333333f, 2.0f };
    // Loading recomputes the bands and the delta. Without this call the sample would hold empty
    // ones and could not equal its own loaded copy.
    r.recomputeCompensation();
    return r;
}

juce::File documents() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }

juce::File writeText (const juce::String& name, const juce::String& text)
{
    auto file = olvex::test::scratchHome().getChildFile (name);
    // Earlier content is replaced, so a loop may reuse one name for case after case.
    file.replaceWithText (text);
    return file;
}
} // namespace

TEST (HearingResults, SavedAndLoadedBackEqual)
{
    const auto original = sample();
    // Guards the comparison below: with no bands in the sample, equality would say nothing about
    // them.
    ASSERT_FALSE (original.leftCompensation.isEmpty());
    const auto file = documents().getChildFile ("OLVEX/BinauralPersonalization/a/b/profile.xml");
    ASSERT_TRUE (original.saveToFile (file)) << "the parent folders are created";
    const auto loaded = HearingAssessmentResults::loadFromFile (file);
    EXPECT_EQ (loaded, original) << file.loadFileAsString();
    EXPECT_EQ (loaded.testDate.toMilliseconds(), 1765900000123);

    // Overwriting replaces the file; a target that cannot be written is reported and left alone.
    auto other = original;
    // The bands are deliberately not recomputed here; the check that follows looks only at the
    // thresholds, which must come from the second save and not the first.
    other.leftThresholds.clear();
    ASSERT_TRUE (other.saveToFile (file));
    EXPECT_TRUE (HearingAssessmentResults::loadFromFile (file).leftThresholds.isEmpty());
    // A folder already standing under the target's name makes the write impossible without
    // touching permissions.
    const auto folder = documents().getChildFile ("folder.xml");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_FALSE (original.saveToFile (folder));
    EXPECT_TRUE (folder.isDirectory());
}

TEST (HearingResults, AnEmptyRecordWritesEveryElementAndTheEpoch)
{
    HearingAssessmentResults empty;
    empty.headphoneCurveFreqHz = { 100.0f, 200.0f, 250.0f };
    // Three frequencies against one error leave one complete pair, hence the single point expected
    // in HeadphoneCurve below.
    empty.headphoneCurveErrorDb = { 1.0f }; // unequal curves: the shorter one counts
    const auto file = olvex::test::scratchHome().getChildFile ("empty.xml");
    ASSERT_TRUE (empty.saveToFile (file));
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "HearingAssessmentResults");
    // Names are collected in document order, so the joined strings pin the order of attributes and
    // elements as well as their presence.
    juce::StringArray attributes, children;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        attributes.add (xml->getAttributeName (i));
    for (auto* child : xml->getChildIterator())
        children.add (child->getTagName());
    EXPECT_EQ (attributes.joinIntoString (","), "monoMode,testDate,testDurationMs,interauralMedianDeltaDb,headphoneName");
    EXPECT_EQ (children.joinIntoString (","), "HeadphoneCurve,LeftThresholds,RightThresholds,LeftCompensation,RightCompensation");
    EXPECT_EQ (xml->getChildByName ("HeadphoneCurve")->getNumChildElements(), 1);
    // Curve frequencies are floats and are written with a decimal, "100.0", whereas threshold
    // frequencies are whole numbers such as "250".
    EXPECT_EQ (xml->getChildByName ("HeadphoneCurve")->getChildElement (0)->getStringAttribute ("frequencyHz"), "100.0");
    EXPECT_EQ (xml->getStringAttribute ("monoMode"), "0");
    EXPECT_EQ (juce::Time::fromISO8601 (xml->getStringAttribute ("testDate")).toMilliseconds(), 0);
    EXPECT_EQ (xml->getStringAttribute ("testDate"), juce::Time (0).toISO8601 (true)) << "local time with its offset";
}

TEST (HearingResults, LoadingReadsThresholdsAndCurveAndRecomputesTheRest)
{
    // One file text and what must come out of it. The bands have no field, because the loop checks
    // them against a recomputation instead.
    struct Case
    {
        const char* what;
        const char* text;
        std::vector<HearingThreshold> left, right;
        std::vector<std::pair<float, float>> curve;
        bool mono;
        juce::int64 dateMs;
    };
    // Put in front of each case's text by the loop, so a case supplies only what follows the XML
    // declaration.
    const char* head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    // The first three cases are accepted although values are odd or absent: "yes", " TRUE " and
    // "2" all read as mono, an absent errorDb reads 0, and a level of NaN keeps its threshold at 0
    // dB. The later ones must give a default record, even where the foreign root contains a
    // threshold that would otherwise be readable.
    const Case cases[] = {
        { "bands without thresholds are dropped",
          "<HearingAssessmentResults monoMode=\"yes\" interauralMedianDeltaDb=\"9.0\"><LeftCompensation><Band frequencyHz=\"1000.0\" "
          "gainDb=\"3.0\" q=\"0.7\" type=\"0\"/></LeftCompensation></HearingAssessmentResults>",
          {}, {}, {}, true, 0 },
        { "any child name is read; 1000.0 reads 1000",
          "<HearingAssessmentResults monoMode=\" TRUE \" testDate=\"1970-01-01T00:00:01.500Z\"><HeadphoneCurve><X frequencyHz=\"100\" "
          "errorDb=\"-1.5\"/><Point frequencyHz=\"200\"/></HeadphoneCurve><LeftThresholds><Y frequencyHz=\"1000.0\" thresholdDb=\"-30.5\"/>"
          "</LeftThresholds><RightThresholds><Threshold frequencyHz=\"500\" thresholdDb=\"-20\"/></RightThresholds></HearingAssessmentResults>",
          { { 1000, -30.5f } }, { { 500, -20.0f } }, { { 100.0f, -1.5f }, { 200.0f, 0.0f } }, true, 1500 },
        { "numbers that are not finite count as missing",
          "<HearingAssessmentResults monoMode=\"2\" testDate=\"not a date\" testDurationMs=\"nan\"><HeadphoneCurve><Point frequencyHz=\"inf\" "
          "errorDb=\"1e999\"/></HeadphoneCurve><LeftThresholds><Threshold frequencyHz=\"250\" thresholdDb=\"NaN\"/></LeftThresholds>"
          "</HearingAssessmentResults>",
          { { 250, 0.0f } }, {}, { { 0.0f, 0.0f } }, true, 0 },
        { "another root", "<Other><LeftThresholds><Threshold frequencyHz=\"250\" thresholdDb=\"3\"/></LeftThresholds></Other>", {}, {}, {},
          false, 0 },
        { "an empty file", "", {}, {}, {}, false, 0 },
        { "not XML", "<HearingAssessmentResults", {}, {}, {}, false, 0 },
        { "a document type", "<!DOCTYPE x [<!ENTITY a \"b\">]><HearingAssessmentResults monoMode=\"1\"/>", {}, {}, {}, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto loaded = HearingAssessmentResults::loadFromFile (writeText ("case.xml", juce::String (head) + c.text));
        EXPECT_EQ (std::vector<HearingThreshold> (loaded.leftThresholds.begin(), loaded.leftThresholds.end()), c.left);
        EXPECT_EQ (std::vector<HearingThreshold> (loaded.rightThresholds.begin(), loaded.rightThresholds.end()), c.right);
        // The sizes are asserted before the loop indexes both arrays, since juce::Array returns a
        // default value past its end and a short array could pass as zeros.
        ASSERT_EQ (loaded.headphoneCurveFreqHz.size(), (int) c.curve.size());
        ASSERT_EQ (loaded.headphoneCurveErrorDb.size(), (int) c.curve.size());
        for (int i = 0; i < (int) c.curve.size(); ++i)
            EXPECT_EQ (std::make_pair (loaded.headphoneCurveFreqHz[i], loaded.headphoneCurveErrorDb[i]), c.curve[(size_t) i]);
        EXPECT_EQ (loaded.monoMode, c.mono);
        EXPECT_EQ (loaded.testDate.toMilliseconds(), c.dateMs);
        EXPECT_TRUE (std::isfinite (loaded.testDurationMs));
        // Recomputing a copy must change nothing. That holds only if loading derived the bands and
        // delta itself, for example by discarding the stored delta of 9.0 in the first case.
        auto recomputed = loaded;
        recomputed.recomputeCompensation();
        EXPECT_EQ (loaded, recomputed) << "bands and delta come from the thresholds";
        // No case gives the left ear more than one threshold. A lone threshold is its own median,
        // so its gain is 0 and makes no band.
        EXPECT_TRUE (loaded.leftCompensation.isEmpty());
    }

    // Beyond the limits of the files the application reads: an empty record.
    std::string huge ("<HearingAssessmentResults><LeftThresholds>");
    // Each element is 39 characters, so the text reaches about 1.56 million. It is well formed and
    // its thresholds are plausible, which leaves its sheer extent as the reason for refusal.
    for (int i = 0; i < 40000; ++i)
        huge += "<T frequencyHz=\"1000\" thresholdDb=\"1\"/>";
    huge += "</LeftThresholds></HearingAssessmentResults>";
    EXPECT_TRUE (HearingAssessmentResults::loadFromFile (writeText ("huge.xml", huge)).leftThresholds.isEmpty());

    // Stored bands and delta that differ from the thresholds' are replaced.
    auto edited = sample().toValueTree();
    edited.setProperty ("interauralMedianDeltaDb", 99.0, nullptr);
    edited.getChildWithName ("LeftCompensation").removeAllChildren (nullptr);
    const auto file = olvex::test::scratchHome().getChildFile ("edited.xml");
    // Written straight from the tree, because saving through a record would not carry the edited
    // mismatch between bands and thresholds.
    ASSERT_TRUE (edited.createXml()->writeTo (file));
    const auto loaded = HearingAssessmentResults::loadFromFile (file);
    EXPECT_EQ (loaded.leftCompensation, sample().leftCompensation);
    EXPECT_EQ (loaded.interauralMedianDeltaDb, sample().interauralMedianDeltaDb);

    // A folder, or nothing at all.
    EXPECT_EQ (HearingAssessmentResults::loadFromFile (olvex::test::scratchHome()), HearingAssessmentResults());
    EXPECT_EQ (HearingAssessmentResults::loadFromFile (juce::File()), HearingAssessmentResults());
    EXPECT_EQ (HearingAssessmentResults::loadFromFile (olvex::test::scratchHome().getChildFile ("none.xml")), HearingAssessmentResults());
}

TEST (HearingResults, DeviceFolders)
{
    const auto base = documents().getChildFile ("OLVEX").getChildFile ("BinauralPersonalization");
    EXPECT_EQ (HearingAssessmentResults::getDefaultSaveDirectory(), base);
    EXPECT_EQ (HearingAssessmentResults::getDeviceSaveDirectory (""), base);
    // This check has to come before the call with a device name, because that call creates the
    // device's folder and with it this parent.
    EXPECT_FALSE (base.exists()) << "the default folder is not created by asking for it";
    EXPECT_EQ (HearingAssessmentResults::getDeviceSaveDirectory ("OLVEX Mic"), base.getChildFile ("OLVEX Mic"));
    EXPECT_TRUE (base.getChildFile ("OLVEX Mic").isDirectory());
}

TEST (HearingResults, TheLastDepositIsWhatATestTakes)
{
    // The deposit is a static call, so the pending curve lives outside any one record and is
    // shared by the whole process. The test takes what it deposits, leaving nothing for a later
    // test to pick up.
    HearingAssessmentResults::depositHeadphoneCompensation ({ 1000.0f, 2000.0f }, { -2.0f, 4.0f }, "Cans");
    HearingAssessmentResults taken;
    taken.takePendingHeadphoneCompensation();
    EXPECT_EQ (taken.headphoneName, "Cans");
    EXPECT_EQ (taken.headphoneCurveErrorDb, juce::Array<float> ({ -2.0f, 4.0f }));
    HearingAssessmentResults again;
    again.takePendingHeadphoneCompensation();
    EXPECT_EQ (again, HearingAssessmentResults()) << "taking it leaves nothing pending";

    // Two deposits with no take between them: the second must win entirely, not merge with the
    // first or leave its name behind. The record reused here is still in its default state from
    // the check above.
    HearingAssessmentResults::depositHeadphoneCompensation ({ 1000.0f }, { 1.0f }, "Cans");
    HearingAssessmentResults::depositHeadphoneCompensation ({}, {}, {});
    again.takePendingHeadphoneCompensation();
    EXPECT_EQ (again, HearingAssessmentResults()) << "an empty deposit replaces the curve whole";
}

TEST (HearingCompensation, TheWorkedExample)
{
    HearingAssessmentResults r;
    // The left median is -40 and a gain is a quarter of the excess over it: 1.25, 2.5, 3.75, 5 and
    // 7.5 capped to 6 from 3000 Hz up. Neighbours within 1.5 dB merge into 3000/4000 at 2.5 and
    // 6000/8000 at 5, with 10000 alone at 6. That climb to the top becomes one high shelf,
    // cornered at the first group and with the last gain.
    r.leftThresholds = allFrequencies ({ -40, -42, -45, -45, -44, -40, -35, -30, -25, -20, -10 });
    // The right median is -44. Gains of 6, 4 and 2 at 250, 500 and 750 Hz lie 2 dB apart, so none
    // merge, and the fall from the bottom becomes a low shelf cornered at 750. The 1 and 3.5 at
    // 3000 and 4000 Hz stay separate peaks.
    r.rightThresholds = allFrequencies ({ -20, -28, -36, -44, -44, -44, -40, -30, -44, -44, -44 });
    r.recomputeCompensation();
    const auto highShelfCorner = geometricMean (3000, 4000);
    EXPECT_NEAR (highShelfCorner, 3464.1f, 0.01f);
    using Bands = std::vector<HearingCompensationBand>;
    EXPECT_EQ (Bands (r.leftCompensation.begin(), r.leftCompensation.end()), Bands ({ { highShelfCorner, 6.0f, 0.707f, 6 } }))
        << describe (r.leftCompensation);
    EXPECT_EQ (Bands (r.rightCompensation.begin(), r.rightCompensation.end()),
               Bands ({ { 750.0f, 6.0f, 0.707f, 5 }, { 3000.0f, 1.0f, 0.7f, 0 }, { 4000.0f, 3.5f, 0.7f, 0 } }))
        << describe (r.rightCompensation);
    // Left median less right median: -40 - (-44) = 4.
    EXPECT_EQ (r.interauralMedianDeltaDb, 4.0f);
}

TEST (HearingCompensation, TheHeadphoneCurveCorrectsEachThreshold)
{
    // The right ear's single threshold at 1000 Hz reads -2 through the curve, so the delta shows
    // the left ear's curve error + 2.
    struct Case
    {
        int frequency;
        float error;
    };
    // Outside the curve the nearest end is held: 250 Hz reads -2 and 10000 Hz reads 4. Between
    // points the error runs linearly in Hz, so 1500 Hz gives -2 + 6 x 0.5 = 1 and a delta of 3.
    // Interpolating over the logarithm would give about 1.5 instead.
    for (const auto c : { Case { 250, -2.0f }, Case { 1000, -2.0f }, Case { 1500, 1.0f }, Case { 2000, 4.0f }, Case { 10000, 4.0f } })
    {
        HearingAssessmentResults r;
        r.headphoneCurveFreqHz = { 1000.0f, 2000.0f };
        r.headphoneCurveErrorDb = { -2.0f, 4.0f };
        r.leftThresholds = at ({ { c.frequency, 0.0f } });
        r.rightThresholds = at ({ { 1000, 0.0f } });
        r.recomputeCompensation();
        EXPECT_EQ (r.interauralMedianDeltaDb, c.error + 2.0f) << c.frequency << " Hz";
    }

    // A curve of one point contributes nothing; a missing error at an index reads 0.
    HearingAssessmentResults r;
    r.headphoneCurveFreqHz = { 1000.0f };
    r.headphoneCurveErrorDb = { 30.0f };
    r.leftThresholds = at ({ { 1000, 0.0f } });
    r.rightThresholds = at ({ { 1000, 0.0f } });
    r.recomputeCompensation();
    EXPECT_EQ (r.interauralMedianDeltaDb, 0.0f);
    // Only the frequencies grow to two, leaving one error. Saving would cut the pair to the
    // shorter array, but recomputing keeps both points and takes the absent error as 0.
    r.headphoneCurveFreqHz = { 1000.0f, 2000.0f };
    r.leftThresholds = at ({ { 1500, 0.0f } });
    r.recomputeCompensation();
    EXPECT_EQ (r.interauralMedianDeltaDb, -15.0f) << "30 + (0 - 30) x 0.5 less the right ear's 30";
}

TEST (HearingCompensation, EdgeCases)
{
    using Bands = std::vector<HearingCompensationBand>;
    struct Case
    {
        const char* what;
        juce::Array<HearingThreshold> left, right;
        Bands leftBands;
        float delta;
    };
    // Expected gains are (level - median) x 0.25. The flat runs of -40 hold the median at -40 in
    // most cases, so a level converts directly: -32 gives 2.0, -26 gives 3.5, -20 gives 5.0.
    // Merged points keep the larger gain, not the later one: in the last case 2.5 at 100 Hz and
    // 1.5 at 250 Hz give 2.5. In the case where both shelves qualify, 10000 Hz stays outside the
    // 6000/8000 group because 2.50005 is just over 1.5 above 1.0.
    const Case cases[] = {
        { "equal thresholds: no bands, but the median counts", allFrequencies ({ -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30 }),
          at ({ { 1000, -40.0f } }), {}, 10.0f },
        { "only one ear: no delta", at ({ { 250, -40.0f }, { 500, -40.0f }, { 4000, -20.0f } }), {}, { { 4000.0f, 5.0f, 0.7f, 0 } }, 0.0f },
        { "an even count takes the middle two", at ({ { 250, -40.0f }, { 1000, -30.0f }, { 4000, -20.0f }, { 8000, -10.0f } }),
          at ({ { 1000, 0.0f } }), { { 4000.0f, 1.25f, 0.7f, 0 }, { 8000.0f, 3.75f, 0.7f, 0 } }, -25.0f },
        { "g of 0 makes no point; 7.5 is capped at 6", at ({ { 250, -40.0f }, { 1000, -40.0f }, { 4000, -10.0f } }), {},
          { { 4000.0f, 6.0f, 0.7f, 0 } }, 0.0f },
        { "2.0 and 3.5 merge (1.5 apart)", at ({ { 250, -40.0f }, { 500, -40.0f }, { 750, -40.0f }, { 3000, -32.0f }, { 4000, -26.0f } }),
          {}, { { geometricMean (3000, 4000), 3.5f, 0.7f, 0 } }, 0.0f },
        { "2.0 and 3.75 do not", at ({ { 250, -40.0f }, { 500, -40.0f }, { 750, -40.0f }, { 3000, -32.0f }, { 4000, -25.0f } }), {},
          { { 3000.0f, 2.0f, 0.7f, 0 }, { 4000.0f, 3.75f, 0.7f, 0 } }, 0.0f },
        { "the tolerance is measured from the group's first point: 1.0, 2.25 | 2.75",
          at ({ { 250, -40.0f }, { 500, -40.0f }, { 750, -40.0f }, { 1000, -40.0f }, { 1500, -36.0f }, { 2000, -31.0f }, { 3000, -29.0f },
                { 10000, -40.0f } }),
          {}, { { geometricMean (1500, 2000), 2.25f, 0.7f, 0 }, { 3000.0f, 2.75f, 0.7f, 0 } }, 0.0f },
        { "points not adjacent never merge nor run",
          at ({ { 250, -40.0f }, { 500, -40.0f }, { 750, -40.0f }, { 2000, -32.0f }, { 4000, -32.0f }, { 10000, -40.0f } }), {},
          { { 2000.0f, 2.0f, 0.7f, 0 }, { 4000.0f, 2.0f, 0.7f, 0 } }, 0.0f },
        { "a rise short of the top and a fall off the bottom make peaks",
          allFrequencies ({ -40, -36, -28, -20, -28, -36, -40, -40, -40, -40, -40 }), {},
          { { 500.0f, 1.0f, 0.7f, 0 }, { 750.0f, 3.0f, 0.7f, 0 }, { 1000.0f, 5.0f, 0.7f, 0 }, { 1500.0f, 3.0f, 0.7f, 0 },
            { 2000.0f, 1.0f, 0.7f, 0 } },
          0.0f },
        { "two adjacent unmerged points span 1: two peaks",
          at ({ { 250, -40.0f }, { 500, -40.0f }, { 750, -40.0f }, { 1000, -40.0f }, { 8000, -32.0f }, { 10000, -20.0f } }), {},
          { { 8000.0f, 2.0f, 0.7f, 0 }, { 10000.0f, 5.0f, 0.7f, 0 } }, 0.0f },
        { "gains within 0.0001 run both ways; where both shelves qualify the high shelf wins",
          at ({ { 100, -40.0f }, { 100, -40.0f }, { 100, -40.0f }, { 100, -40.0f }, { 100, -40.0f }, { 100, -40.0f }, { 100, -40.0f },
                { 100, -40.0f }, { 6000, -36.0f }, { 8000, -30.0f }, { 10000, -29.9998f } }),
          {}, { { geometricMean (6000, 8000), (-29.9998f + 40.0f) * 0.25f, 0.707f, 6 } }, 0.0f },
        { "a frequency outside the table is adjacent to position 0 after it",
          at ({ { 100, -30.0f }, { 250, -34.0f }, { 500, -40.0f }, { 750, -40.0f }, { 1000, -40.0f } }), {},
          { { geometricMean (100, 250), 2.5f, 0.7f, 0 } }, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HearingAssessmentResults r;
        r.leftThresholds = c.left;
        r.rightThresholds = c.right;
        // Set against its default, so a computation that began to depend on it would show up here.
        r.monoMode = true; // not read
        r.recomputeCompensation();
        EXPECT_EQ (Bands (r.leftCompensation.begin(), r.leftCompensation.end()), c.leftBands) << describe (r.leftCompensation);
        EXPECT_EQ (r.interauralMedianDeltaDb, c.delta);
        // Cases without right thresholds have no field for right bands; nothing may be derived for
        // that ear from the left one.
        if (c.right.isEmpty())
        {
            EXPECT_TRUE (r.rightCompensation.isEmpty());
        }
    }
}

TEST (HearingResults, ADamagedFrequencyMakesNoBandOutsideTheAudibleRangeAndADamagedFileSaysWhy)
{
    // Thresholds well above the median at 250 and 10000 Hz: both would make bands.
    auto results = sample();
    // The sample's headphone curve stays in place, so the corrected levels are not quite flat even
    // where the thresholds are all -40.
    results.leftThresholds = allFrequencies ({ -10, -40, -40, -40, -40, -40, -40, -40, -40, -40, -10 });
    results.recomputeCompensation();
    const auto file = documents().getChildFile ("OLVEX/BinauralPersonalization/OLVEX Headset/mine.xml");
    ASSERT_TRUE (results.saveToFile (file));

    // The file as a bit error or an edit leaves it: the lowest frequency 0, the highest 2^31.
    auto text = file.loadFileAsString();
    // A replace that finds nothing returns the text unchanged. Without this guard the test could
    // pass on an undamaged file.
    ASSERT_TRUE (text.contains ("frequencyHz=\"250\"") && text.contains ("frequencyHz=\"10000\""));
    // The closing quote keeps longer numbers from matching, and the right ear has neither
    // frequency, so exactly two thresholds are damaged. That is the count the report must give.
    file.replaceWithText (text.replace ("frequencyHz=\"250\"", "frequencyHz=\"0\"").replace ("frequencyHz=\"10000\"", "frequencyHz=\"2147483648\""));
    juce::String problem;
    const auto loaded = HearingAssessmentResults::loadFromFile (file, &problem);
    // Keeps the loop from passing on nothing. The nine remaining thresholds are all -40, but the
    // curve's error rises from about 0.56 at the median, 2000 Hz, to about 1.40 at 8000 Hz, which
    // leaves gains of up to about 0.2 dB.
    ASSERT_FALSE (loaded.leftCompensation.isEmpty());
    for (const auto& band : loaded.leftCompensation)
    {
        EXPECT_GE (band.frequencyHz, (float) olvex::hearing::lowestAudibleHz) << describe (loaded.leftCompensation);
        EXPECT_LE (band.frequencyHz, (float) olvex::hearing::highestAudibleHz) << describe (loaded.leftCompensation);
    }
    EXPECT_EQ (loaded.leftThresholds.size(), 9) << "the two damaged thresholds are dropped";
    EXPECT_EQ (problem, "2 thresholds outside 20..20000 Hz dropped");

    // A damaged file reads as nothing, and says why; the file stays as it is.
    file.replaceWithText (text.upToLastOccurrenceOf ("<RightThresholds", false, false));
    const auto cut = file.loadFileAsString();
    EXPECT_TRUE (HearingAssessmentResults::loadFromFile (file, &problem).leftCompensation.isEmpty());
    EXPECT_EQ (problem, "not well-formed XML");
    EXPECT_EQ (file.loadFileAsString(), cut);
    ASSERT_TRUE (results.saveToFile (file));
    // The string still holds the previous report, so a successful load has to overwrite it as
    // well.
    HearingAssessmentResults::loadFromFile (file, &problem);
    EXPECT_EQ (problem, "") << "a whole file has nothing to report";
}

OLVEX_DAMAGE_READER (HearingResultsFile)
{
    olvex::test::damage::Reader r;
    r.writeSample = [] {
        const auto file = documents().getChildFile ("OLVEX/BinauralPersonalization/OLVEX Headset/mine.xml");
        sample().saveToFile (file);
        return file;
    };
    // The reader never writes: an unreadable file stays where it is, and the page forgets it.
    r.read = [] (const juce::File& file) {
        juce::String problem;
        const auto loaded = HearingAssessmentResults::loadFromFile (file, &problem);
        for (const auto* bands : { &loaded.leftCompensation, &loaded.rightCompensation })
            for (const auto& band : *bands)
                EXPECT_TRUE (band.frequencyHz >= 20.0f && band.frequencyHz <= 20000.0f && std::isfinite (band.gainDb)) << band.frequencyHz;
        // One ear with thresholds is enough to count as read; the mono flag, date and curve alone
        // are not.
        const bool usable = ! loaded.leftThresholds.isEmpty() || ! loaded.rightThresholds.isEmpty();
        // Record and report must agree: a usable record comes with no problem or only with dropped
        // thresholds, and an unusable one must name some other reason.
        EXPECT_EQ (usable, problem.isEmpty() || problem.contains ("dropped")) << problem;
        return usable ? olvex::test::damage::Verdict::read : olvex::test::damage::Verdict::refused;
    };
    r.whenRefused = olvex::test::damage::WhenRefused::leftInPlace;
    return r;
}

OLVEX_WRITE_FAULT_STORE (HearingResultsFile)
{
    olvex::test::writeFaults::Store s;
    // Both lambdas copy this path, so the faulted save hits the very file the sample was written
    // to.
    const auto file = documents().getChildFile ("OLVEX/BinauralPersonalization/OLVEX Headset/mine.xml");
    s.writeSample = [file] {
        EXPECT_TRUE (sample().saveToFile (file));
        return file;
    };
    s.save = [file] {
        auto changed = sample();
        // The name differs from the sample's, so the old and the new content can be told apart
        // after a fault.
        changed.headphoneName = "Other Cans";
        return changed.saveToFile (file) ? olvex::test::writeFaults::Said::saved : olvex::test::writeFaults::Said::failed;
    };
    return s;
}
