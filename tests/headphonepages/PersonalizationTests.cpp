// Hearing personalisation of the headphone EQ: its rules as tables, then the injection, zone
// knobs, persistence and hearing-test hooks over real band handles on a recording headset, with
// results files in the test's own Documents folder.

#include "PersonalizationTestSupport.h"

#include "common/HearingTestState.h"
#include "headphonepages/HeadsetHeadphoneEQBalancePanel.h"
#include "headphonepages/HearingPersonalization.h"
#include "micpages/HeadsetEQUI.h"
#include "support/ScratchHome.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace olvex::test;
namespace pz = olvex::personalization;
using Zone = HeadsetHeadphonePersonalizationPanel::Band;
using Ear = HearingPersonalization::Ear;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

/** A number as short as it reads: 6, 2.5, 1000.2. */
juce::String g (float v)
{
    // %g keeps six significant digits and drops trailing zeros, so float noise never reaches the
    // expected texts: 1000.2f is 1000.20001... but prints as 1000.2.
    char text[32];
    std::snprintf (text, sizeof (text), "%g", (double) v);
    return text;
}

// Joins the bands as "Hz:gain" in array order, so one string comparison checks the values, the
// count and the order together.
juce::String describe (const juce::Array<HearingCompensationBand>& bands)
{
    juce::StringArray text;
    for (const auto& b : bands)
        text.add (g (b.frequencyHz) + ":" + g (b.gainDb));
    return text.joinIntoString (" ");
}
} // namespace

TEST (PersonalizationRules, BandLimitZonesFactorsAndCaps)
{
    const auto bell = [] (float hz, float db) { return HearingCompensationBand { hz, db, 0.7f, 0 }; };
    // Six or fewer keep their order; more keep the six largest |gain|, file order among equals.
    EXPECT_EQ (describe (pz::limitBands ({ bell (100, 1), bell (200, 5), bell (300, 2), bell (400, 4), bell (500, 3) })),
               "100:1 200:5 300:2 400:4 500:3");
    // Ranking is by absolute gain, so -5 comes second. The 1 dB and 0.5 dB bands drop out, and of
    // the two 2 dB bands 300 Hz stays ahead of 800 Hz because it came first.
    EXPECT_EQ (describe (pz::limitBands ({ bell (100, 1), bell (200, -5), bell (300, 2), bell (400, 4), bell (500, 3),
                                           bell (600, 0.5f), bell (700, 6), bell (800, 2) })),
               "700:6 200:-5 400:4 500:3 300:2 800:2");

    // Each zone's maximum is the largest absolute gain over both ears. Low is the right ear's |-4|
    // at 500 Hz, which beats the left ear's 3; if 1999.9 Hz counted as high, the high maximum
    // would be 3 instead of 2.5.
    const auto maxima = pz::ZoneMaxima::of ({ bell (1999.9f, 3), bell (2000, 1) }, { bell (500, -4), bell (8000, 2.5f) });
    EXPECT_EQ (maxima.low, 4.0f);
    EXPECT_EQ (maxima.high, 2.5f);
    // A maximum this close to 0 counts as no band in the zone, which keeps it from being used as a
    // divisor.
    EXPECT_FALSE (pz::ZoneMaxima::of ({ bell (100, 0.0001f) }, {}).isActive (Zone::lowZone));

    struct Factor
    {
        float knob, maximum, factor;
    };
    // The factor is knob over maximum, held to 0..1.5: 6 / 4 = 1.5, while 8 / 4 = 2 is cut to 1.5.
    // A negative or NaN knob and a maximum of next to nothing give 0, so no NaN or huge gain can
    // come out of the division.
    for (const auto& c : { Factor { 6, 4, 1.5f }, Factor { 8, 4, 1.5f }, Factor { 2, 4, 0.5f }, Factor { 0, 4, 0 },
                           Factor { -1, 4, 0 }, Factor { 3, 0.0001f, 0 }, Factor { 3, 0, 0 }, Factor { notANumber, 4, 0 } })
        EXPECT_EQ (pz::zoneFactor (c.knob, c.maximum), c.factor) << c.knob << " over " << c.maximum;

    struct Scaled
    {
        float stored, factor, gain;
    };
    // The product is capped at 9 dB: 7 x 1.5 = 10.5 becomes 9, and 6 x 1.5 reaches 9 exactly. The
    // sign of a cut is kept.
    for (const auto& c : { Scaled { 4, 1.5f, 6 }, Scaled { 2, 1.5f, 3 }, Scaled { 7, 1.5f, 9 }, Scaled { 6, 1.5f, 9 },
                           Scaled { -4, 1.5f, -6 }, Scaled { 5, 0, 0 } })
        EXPECT_EQ (pz::scaledGain (c.stored, c.factor), c.gain) << c.stored << " x " << c.factor;

    struct Pair
    {
        float left, right, newLeft, newRight;
    };
    // The gain with the larger magnitude stays and the other moves to within 6 dB of it. For 1 /
    // -8 the -8 stays and 1 drops to -2; 8 / 2 is exactly 6 apart and is left alone.
    for (const auto& c : { Pair { 9, 2, 9, 3 }, Pair { 2, 9, 3, 9 }, Pair { -9, -2, -9, -3 }, Pair { 1, -8, -2, -8 },
                           Pair { 8, 2, 8, 2 }, Pair { 0, 0, 0, 0 } })
    {
        const auto [l, r] = pz::limitPairSpread (c.left, c.right);
        EXPECT_EQ (l, c.newLeft) << c.left << " / " << c.right;
        EXPECT_EQ (r, c.newRight) << c.left << " / " << c.right;
    }

    // Only the bell, 0 in the compensation, is renumbered for the device; the two shelf types pass
    // through as they are.
    for (const auto& [type, written] : { std::pair { 0, 4u }, std::pair { 5, 5u }, std::pair { 6, 6u } })
        EXPECT_EQ (pz::deviceFilterType (type), written) << type;
}

TEST (PersonalizationRules, BalanceSuggestionFromTheInterauralDelta)
{
    struct Case
    {
        float delta, marker;
    };
    // The marker has the opposite sign to the delta and stays at 0 below 6 dB, then jumps to
    // 0.146. Its size stops at 0.293, the same for 24 and 1000. An infinite delta gives 0 rather
    // than that limit. The expected values are rounded to three decimals, hence the tolerance.
    for (const auto& c : { Case { 5.9f, 0 }, Case { -5.9f, 0 }, Case { 6, -0.146f }, Case { -6, 0.146f }, Case { 8, -0.169f },
                           Case { -40, 0.293f }, Case { 24, -0.293f }, Case { 1000, -0.293f }, Case { notANumber, 0 },
                           Case { infinity, 0 }, Case { -infinity, 0 } })
        EXPECT_NEAR (pz::balanceSuggestion (c.delta), c.marker, 0.0005f) << c.delta;
}

TEST (PersonalizationRules, SlotListTextAndWhatAPersistedListNames)
{
    EQSlotRecords left {}, right {};
    // The bar is written even when neither ear has a slot, so an empty list is "|" and not an
    // empty string.
    EXPECT_EQ (pz::slotListText (left, right), "|");
    left[0].personalisation = left[2].personalisation = true;
    EXPECT_EQ (pz::slotListText (left, right), "0,2|");
    left[3].personalisation = true;
    left[2].personalisation = false;
    for (int i : { 0, 3, 5 })
        right[(size_t) i].personalisation = true;
    EXPECT_EQ (pz::slotListText (left, right), "0,3|0,3,5");

    struct Case
    {
        const char* text;
        const char* left;
        const char* right;
    };
    // Slot numbers are single digits, so running them together stays unambiguous: slots 0, 3 and 5
    // read "035".
    const auto named = [] (const std::array<bool, 9>& slots) {
        juce::String s;
        for (int i = 0; i < 9; ++i)
            s << (slots[(size_t) i] ? juce::String (i) : juce::String());
        return s;
    };
    // Text without a bar names left slots only, blanks around a number are ignored, and a third
    // part is dropped. Only plain digits giving 0 to 8 count: "+2", "1.5" and "3e0" name nothing,
    // 9 and 12 are out of range, yet "08" is slot 8.
    for (const auto& c : { Case { "0,3|0,3,5", "03", "035" }, Case { "|", "", "" }, Case { "", "", "" },
                           Case { "4", "4", "" }, Case { "|8", "", "8" }, Case { " 1 , 2|", "12", "" },
                           // entries that are no slot number name nothing
                           Case { "x,-1,9,12,1.5,,+2,08|abc,3e0,7", "8", "7" }, Case { "1|2|3", "1", "2" } })
    {
        const auto list = pz::parseSlotList (c.text);
        EXPECT_EQ (named (list.left), c.left) << c.text;
        EXPECT_EQ (named (list.right), c.right) << c.text;
    }
}

TEST (PersonalizationRules, ProfileNamesAndResultsFolders)
{
    // Dots inside a name are harmless as long as the whole name is not "." or "..".
    for (const auto* name : { "profile.xml", "My Ears 2.xml", "..x.xml", "a..b" })
        EXPECT_TRUE (pz::isPlainFileName (name)) << name;
    // JUCE's getChildFile follows ".." and absolute paths, so a name with a separator of either
    // kind could leave the device's folder and is refused.
    for (const auto* name : { "", ".", "..", "../profile.xml", "a/b.xml", "a\\b.xml", "/etc/passwd" })
        EXPECT_FALSE (pz::isPlainFileName (name)) << name;

    // Without a device there is no folder name to fall back on; a host value of 7, in the table
    // below, is given the headset's folder.
    EXPECT_EQ (pz::deviceFolderName (nullptr), "");
    for (const auto& [host, folder] : { std::pair { HeadphoneEQHost::Headset, "OLVEX Headset" },
                                        std::pair { HeadphoneEQHost::Mic, "OLVEX Mic" },
                                        std::pair { HeadphoneEQHost::Studio, "OLVEX Studio" },
                                        std::pair { HeadphoneEQHost (7), "OLVEX Headset" } })
    {
        RecordingHeadset device (host);
        EXPECT_EQ (pz::deviceFolderName (&device), folder);
    }
}

namespace
{
/** The personalisation over nine real handles per ear on a persisting headset, with a page that
    records what it is shown and a picker that selects existing files as the real one does. */
struct Rig : HearingPersonalization::Page, HeadsetHeadphonePersonalizationPanel::Listener
{
    // The device is held by a shared_ptr of its concrete type, so tests can read its recorded
    // calls while the code under test sees only the interface.
    explicit Rig (HeadphoneEQHost host = HeadphoneEQHost::Headset) : headset (std::make_shared<HearingTestHeadset> (host))
    {
        for (int b = 0; b < 9; ++b)
        {
            left.add (new HeadsetHeadphonesEQDragControlLeft (device, &calc, b));
            right.add (new HeadsetHeadphonesEQDragControlRight (device, &calc, b));
        }
        start();
    }

    /** A new page on the same device, as after a restart. */
    void start()
    {
        // Only what the page itself remembers is cleared. The headset and its persisted values
        // stay, which is what lets a test play a restart.
        leftRecords = {};
        rightRecords = {};
        pickerSelection.clear();
        // The old object is destroyed before the new one is built, because its destructor can
        // still write to the device when it holds the EQ for a hearing test. Plain assignment
        // would build the new one first.
        personal.reset();
        personal = std::make_unique<HearingPersonalization> (device, *this, left, right, leftRecords, rightRecords);
    }

    void updateEqDragControlArray() override { ++rebuilds; }
    // Both band lists are indexed by the enum's value, so left has to be 0 and right 1; the tests
    // read them as [0] and [1].
    void setGhostBands (Ear e, const juce::Array<HearingCompensationBand>& b) override { ghost[(size_t) e] = b; }
    void setCurrentBands (Ear e, const juce::Array<HearingCompensationBand>& b) override { current[(size_t) e] = b; }
    HeadsetHeadphonePersonalizationPanel* getPersonalizationPanel() override { return &knobs; }
    HeadsetHeadphoneEQBalancePanel* getBalancePanel() override { return &balance; }
    bool hasHearingProfilePicker() override { return true; }
    void selectHearingProfileFile (const juce::String& name) override
    {
        // Each request is recorded, even one that changes nothing. A name that is not plain or has
        // no file is shown as no selection, and the callback runs only when the shown name
        // changes. It re-enters the personalisation before this method returns.
        selections.add (name);
        const auto folder = HearingAssessmentResults::getDeviceSaveDirectory (olvex::personalization::deviceFolderName (device.get()));
        const auto shown = pz::isPlainFileName (name) && folder.getChildFile (name).existsAsFile() ? name : juce::String();
        if (shown != pickerSelection)
        {
            pickerSelection = shown;
            personal->hearingCurveProfileChanged (shown);
        }
    }
    // Closes the loop from the knobs: a test sets a knob's value, the panel reports it here, and
    // the personalisation scales the bands and persists the zones.
    void personalizationKnobChanged (Zone zone, float value) override { personal->personalizationKnobChanged (zone, value); }

    /** The user picks a profile in the picker. */
    void pick (const juce::String& name)
    {
        // The name is passed on unchecked, unlike in selectHearingProfileFile, so that tests can
        // hand over missing files and paths. An empty name is the picker's "none".
        pickerSelection = name;
        personal->hearingCurveProfileChanged (name);
    }

    HeadsetHeadphonesEQDragControl& handle (Ear e, int slot)
    {
        // The two arrays hold different handle classes, so a conditional expression has no common
        // type here; each return converts to the shared base.
        if (e == Ear::left)
            return *left[slot];
        return *right[slot];
    }
    // The ear as the parameter ids count it, 0 for left. The readers below go to the device and
    // not to the handles, so they show what was really written.
    int side (Ear e) const { return e == Ear::left ? 0 : 1; }
    unsigned enable (Ear e, int slot) { return headset->getParameterU (headphoneEqId (side (e), slot, HeadsetEqField::Enable)); }
    unsigned type (Ear e, int slot) { return headset->getParameterU (headphoneEqId (side (e), slot, HeadsetEqField::Type)); }
    float gain (Ear e, int slot) { return headset->getParameterF (headphoneEqId (side (e), slot, HeadsetEqField::Gain)); }
    float hz (Ear e, int slot) { return headset->getParameterF (headphoneEqId (side (e), slot, HeadsetEqField::Frequency)); }
    void hold (Ear e, int slot, unsigned type, float gain, float hz, float q = 0.7f)
    {
        // Writes an enabled band straight to the device without touching the records, so the
        // personalisation takes it for the user's own.
        holdHeadphoneBand (*headset, side (e), slot, 1, type, gain, hz, q);
    }

    /** "slot:Hz:gain" of each enabled slot of the ear, on the device. */
    juce::String bands (Ear e)
    {
        // An enabled band at 0 dB is listed as well, for example "2:4000:0"; only disabled slots
        // are left out.
        juce::StringArray text;
        for (int i = 0; i < 9; ++i)
            if (enable (e, i) != 0)
                text.add (juce::String (i) + ":" + g (hz (e, i)) + ":" + g (gain (e, i)));
        return text.joinIntoString (" ");
    }
    EQSlotRecords& records (Ear e) { return e == Ear::left ? leftRecords : rightRecords; }

    std::shared_ptr<HearingTestHeadset> headset;
    // Shares ownership of the same object. A test can reset this pointer to play a missing device
    // and still inspect the headset through the other one.
    std::shared_ptr<HeadsetParameterInterface> device = headset;
    EQPlotCalculator calc;
    juce::OwnedArray<HeadsetHeadphonesEQDragControlLeft> left;
    juce::OwnedArray<HeadsetHeadphonesEQDragControlRight> right;
    // One record per slot and ear, marking which bands are compensation and their full-strength
    // gain. The personalisation and the tests both work on these arrays.
    EQSlotRecords leftRecords {}, rightRecords {};
    HeadsetHeadphonePersonalizationPanel knobs { nullptr, this };
    HeadsetHeadphoneEQBalancePanel balance { device, nullptr };
    // Declared after the device, handles, records and panels, so it is destroyed before them and
    // can still restore the EQ in its destructor.
    std::unique_ptr<HearingPersonalization> personal;

    std::array<juce::Array<HearingCompensationBand>, 2> ghost, current;
    juce::StringArray selections;
    juce::String pickerSelection;
    int rebuilds = 0;
};

struct Personalization : ::testing::Test
{
    // The flag is global. Clearing it here keeps a test that stops early from leaving the next one
    // in a running hearing test.
    ~Personalization() override { olvex::hearingTest::testActive = false; }
};
} // namespace

TEST_F (Personalization, InjectionFillsFreeSlotsWithTheLargestBandsAtZeroGain)
{
    struct Case
    {
        const char* what;
        ResultsFileBuilder file;
        const char* left;
        const char* right;
    };
    // Eight bands against a limit of six: 100 Hz at 1 dB and 600 Hz at 0.5 dB are the ones that
    // drop out.
    const auto eight = ResultsFileBuilder()
                           .left (100, 1)
                           .left (200, 5)
                           .left (300, 2)
                           .left (400, 4)
                           .left (500, 3)
                           .left (600, 0.5f)
                           .left (3100, 6)
                           .left (4100, 2.5f);
    // The thresholds are added out of order, yet the bands come out by rising frequency; that is
    // the "file order" of the expected text.
    const auto five = ResultsFileBuilder().left (4000, 1).left (300, 5).left (200, 2).left (500, 4).left (100, 3).right (700, 2);
    // The case is copied because save() is not const. In the mono case the right ear's 800 Hz
    // threshold is ignored and the left band serves both ears.
    for (auto c : { Case { "eight left bands: the six largest |gain|", eight, "3100:6 200:5 400:4 500:3 4100:2.5 300:2", "" },
                    Case { "five: all, in file order", five, "100:3 200:2 300:5 500:4 4000:1", "700:2" },
                    Case { "mono: the left bands on both ears", ResultsFileBuilder().left (250, 2).right (800, 4).mono(),
                           "250:2", "250:2" } })
    {
        Rig rig;
        rig.hold (Ear::left, 0, 4, 3.0f, 60.0f); // the user's own band keeps its slot
        c.file.save ("p.xml");
        rig.pick ("p.xml");

        // Full strength goes to the records in slot order; the device gets 0 dB until a knob turns.
        juce::StringArray stored[2]; // slot order
        // Walking the slots in order makes the text depend on which slot each band got, not just
        // on which bands were kept.
        for (auto e : { Ear::left, Ear::right })
            for (int i = 0; i < 9; ++i)
            {
                const auto& r = rig.records (e)[(size_t) i];
                if (r.personalisation)
                {
                    // The frequency is read from the device but the gain from the record, since
                    // the device holds 0 dB at this point.
                    stored[(size_t) e].add (g (rig.hz (e, i)) + ":" + g (r.storedGain));
                    EXPECT_EQ (rig.enable (e, i), 1u) << c.what;
                    EXPECT_EQ (rig.gain (e, i), 0.0f) << c.what;
                    EXPECT_EQ (rig.type (e, i), 4u) << c.what << ": a bell is written as peaking";
                    EXPECT_TRUE (rig.handle (e, i).managed) << c.what;
                    EXPECT_EQ (rig.handle (e, i).getColour(), juce::Colour (0xff23bcba)) << c.what;
                }
            }
        EXPECT_EQ (stored[0].joinIntoString (" "), c.left) << c.what;
        EXPECT_EQ (stored[1].joinIntoString (" "), c.right) << c.what;
        EXPECT_FALSE (rig.leftRecords[0].personalisation) << c.what;
        EXPECT_EQ (rig.gain (Ear::left, 0), 3.0f) << c.what;
        // The ghost curve is given one band per injected slot, ear by ear, even though nothing is
        // audible yet.
        EXPECT_EQ (rig.ghost[0].size(), stored[0].size()) << c.what;
        EXPECT_EQ (rig.ghost[1].size(), stored[1].size()) << c.what;
        EXPECT_EQ (rig.headset->getParameterU (HeadsetAudioParameters::HeadphoneEqLink), 0u) << c.what << ": the ears unlinked";
        EXPECT_EQ (rig.headset->profile, "p.xml") << c.what;
        // The persisted list has to match the records: after a restart it is the only sign of
        // which bands on the device are compensation.
        EXPECT_EQ (rig.headset->slots, pz::slotListText (rig.leftRecords, rig.rightRecords)) << c.what;
        EXPECT_TRUE (rig.knobs.lowZoneKnob->isEnabled()) << c.what;
    }
}

TEST_F (Personalization, FileOrderFillsSlotsAndShelvesKeepTheirType)
{
    Rig rig;
    // A rising run to the top of the test's table is a high shelf; a falling run from its bottom a low shelf.
    ResultsFileBuilder()
        .thresholds (true, { { 250, 24 }, { 500, 16 }, { 750, 8 }, { 6000, 8 }, { 8000, 16 }, { 10000, 24 } })
        .save ("shelves.xml");
    rig.pick ("shelves.xml");
    EXPECT_EQ (rig.type (Ear::left, 0), 5u) << rig.bands (Ear::left);
    EXPECT_EQ (rig.type (Ear::left, 1), 6u) << rig.bands (Ear::left);
    // Each shelf sits at the inner end of its run: 750 Hz is where the falling run stops and 6000
    // Hz where the rising one starts. The 6 dB checked below is a quarter of the run's 24 dB peak.
    EXPECT_EQ (rig.hz (Ear::left, 0), 750.0f);
    EXPECT_EQ (rig.hz (Ear::left, 1), 6000.0f);
    EXPECT_EQ (rig.leftRecords[1].storedGain, 6.0f);
}

TEST_F (Personalization, ZoneKnobsScaleTheirBandsAndPersistBothValues)
{
    Rig rig;
    ResultsFileBuilder().left (500, 4).left (1000, 2).right (500, 1).left (4000, 3).save ("p.xml");
    rig.pick ("p.xml");
    // The low maximum is shared by both ears: the left ear's 4 dB at 500 Hz, not the right ear's 1
    // dB.
    ASSERT_EQ (rig.personal->getZoneMaxima().low, 4.0f);
    ASSERT_EQ (rig.personal->getZoneMaxima().high, 3.0f);

    // 6 over the low maximum of 4 is 1.5, so 4 becomes 6, 2 becomes 3 and the right ear's 1
    // becomes 1.5. The 4000 Hz band belongs to the high zone, whose knob is still at 0.
    rig.knobs.lowZoneKnob->setValue (6.0, juce::sendNotification); // factor 1.5
    EXPECT_EQ (rig.bands (Ear::left), "0:500:6 1:1000:3 2:4000:0");
    EXPECT_EQ (rig.bands (Ear::right), "0:500:1.5");
    EXPECT_EQ (rig.headset->zone1, 6.0f);
    EXPECT_EQ (rig.headset->zone2, 0.0f);
    EXPECT_EQ (describe (rig.current[0]), "500:6 1000:3") << "the current curve leaves out bands at 0 dB";

    // Called directly, without the knob: 8 / 4 = 2 is cut to 1.5, so the gains do not move.
    rig.personal->applyKnobToBands (Zone::lowZone, 8.0f); // still 1.5
    EXPECT_EQ (rig.bands (Ear::left), "0:500:6 1:1000:3 2:4000:0");
    // 1.5 over the high maximum of 3 halves the 3 dB band and leaves the low zone as it was.
    rig.knobs.highZoneKnob->setValue (1.5, juce::sendNotification);
    EXPECT_EQ (rig.bands (Ear::left), "0:500:6 1:1000:3 2:4000:1.5");
    EXPECT_EQ (rig.headset->zone2, 1.5f);

    // A stored gain of 7 dB at 1.5 is capped at 9 dB.
    rig.leftRecords[0].storedGain = 7.0f;
    // The maximum remains the profile's 4 although the record now says 7, so the factor is 1.5
    // again and 10.5 dB meets the cap.
    rig.personal->applyKnobToBands (Zone::lowZone, 6.0f);
    EXPECT_EQ (rig.gain (Ear::left, 0), 9.0f);
}

TEST_F (Personalization, PairedEarsStayWithinSixDecibels)
{
    struct Case
    {
        float rightHz;
        float rightGain;
    };
    // Bands on the two ears are paired by frequency: 0.2 Hz apart they are a pair and 2 dB rises
    // to 3, 0.6 Hz apart they are not and 2 dB stays.
    for (const auto& c : { Case { 1000.2f, 3.0f }, Case { 1000.6f, 2.0f } })
    {
        Rig rig;
        rig.hold (Ear::left, 0, 4, 9.0f, 1000.0f);
        rig.hold (Ear::right, 0, 4, 2.0f, c.rightHz);
        // The records are marked by hand and no profile is picked, so both zone maxima are 0 and
        // the gains held above are not scaled away.
        rig.leftRecords[0].personalisation = rig.rightRecords[0].personalisation = true;
        rig.personal->applyKnobToBands (Zone::lowZone, 0.0f); // no zone active: only the pair rule acts
        EXPECT_EQ (rig.gain (Ear::right, 0), c.rightGain) << c.rightHz;
        EXPECT_EQ (rig.gain (Ear::left, 0), 9.0f) << c.rightHz;
    }
}

TEST_F (Personalization, BalanceMarkerFollowsTheProfile)
{
    Rig rig;
    // The delta is minus the shift: -8 on the right ear gives a delta of 8 and a marker of -0.169,
    // and 40 gives -40, which meets the limit of 0.293.
    for (const auto& [shift, marker] : { std::pair { -5.9f, 0.0f }, std::pair { -8.0f, -0.169f }, std::pair { 40.0f, 0.293f } })
    {
        ResultsFileBuilder().left (500, 2).right (500, 2).shiftRight (shift).save ("p.xml");
        rig.pick ("p.xml");
        EXPECT_NEAR (rig.balance.getSuggestionMarker(), marker, 0.0005f) << shift;
        // Picking none between the cases shows that the marker is cleared and not merely
        // overwritten by the next profile.
        rig.pick ({});
        EXPECT_EQ (rig.balance.getSuggestionMarker(), 0.0f);
    }
}

TEST_F (Personalization, NoneRemovesOurBandsAndResetsKnobsAndPersistedValues)
{
    Rig rig;
    // The user's band takes left slot 1, so the profile's two left bands go to slots 0 and 2.
    // Removal then has to skip over a slot in the middle.
    rig.hold (Ear::left, 1, 4, -2.0f, 80.0f);
    ResultsFileBuilder().left (500, 4).left (4000, 3).right (500, 2).shiftRight (-8).save ("p.xml");
    rig.pick ("p.xml");
    rig.knobs.lowZoneKnob->setValue (4.0, juce::sendNotification);
    ASSERT_EQ (rig.headset->slots, "0,2|0");

    rig.pick ({});
    // Removal goes by the records, slot by slot, so the user's band keeps both its place and its
    // gain.
    EXPECT_EQ (rig.bands (Ear::left), "1:80:-2") << "the user's band stays";
    EXPECT_EQ (rig.bands (Ear::right), "");
    for (int i : { 0, 2 })
    {
        EXPECT_FALSE (rig.handle (Ear::left, i).managed);
        // While managed, the handles share one colour; once released, each gets its own slot's
        // colour back.
        EXPECT_EQ (rig.handle (Ear::left, i).getColour(), juce::Colour (HeadsetEQUI::argbColourTable[(size_t) i]));
    }
    EXPECT_EQ (rig.headset->slots, "|");
    EXPECT_EQ (rig.headset->profile, "");
    EXPECT_EQ (rig.headset->zone1, 0.0f);
    // With no band in either zone a knob has nothing to scale, so it is disabled as well as set to
    // 0.
    for (auto* knob : { rig.knobs.lowZoneKnob.get(), rig.knobs.highZoneKnob.get() })
    {
        EXPECT_FALSE (knob->isEnabled());
        EXPECT_EQ (knob->getValue(), 0.0);
    }
    EXPECT_TRUE (rig.ghost[0].isEmpty() && rig.ghost[1].isEmpty() && rig.current[0].isEmpty());
    EXPECT_EQ (rig.balance.getSuggestionMarker(), 0.0f);
    EXPECT_EQ (rig.personal->getAppliedProfileName(), "");
}

TEST_F (Personalization, UnusableProfilesAreForgottenAndChangeNothingElse)
{
    Rig rig;
    ResultsFileBuilder().left (500, 4).save ("good.xml");
    // This file does exist, so its refusal below comes from the name and not from a missing file.
    ResultsFileBuilder().left (500, 2).save ("../outside.xml"); // in the folder above the device's own
    ResultsFileBuilder().save ("flat.xml");                     // thresholds but no compensation
    // A folder with a profile's name: it exists, but it is not a file that could be loaded.
    HearingAssessmentResults::getDeviceSaveDirectory ("OLVEX Headset").getChildFile ("folder.xml").createDirectory();
    // A good profile with a turned knob comes first, so that there is something the unusable names
    // could spoil.
    rig.pick ("good.xml");
    rig.knobs.lowZoneKnob->setValue (2.0, juce::sendNotification);
    const auto slots = rig.headset->slots;
    const auto bands = rig.bands (Ear::left);

    for (const auto* name : { "missing.xml", "folder.xml", "flat.xml", "../outside.xml", "..", "a/b.xml" })
    {
        rig.pick (name);
        // The applied name is emptied while the bands, the slot list, the zone and the persisted
        // name all remain those of good.xml. The checks must therefore come before anything is
        // removed or written.
        EXPECT_EQ (rig.personal->getAppliedProfileName(), "") << name;
        EXPECT_EQ (rig.bands (Ear::left), bands) << name;
        EXPECT_EQ (rig.headset->slots, slots) << name;
        EXPECT_EQ (rig.headset->profile, "good.xml") << name;
        EXPECT_EQ (rig.headset->zone1, 2.0f) << name;
        EXPECT_EQ (rig.knobs.lowZoneKnob->getValue(), 2.0) << name;
    }
}

TEST_F (Personalization, ClaimingTakesFreeSlotsThenEvictsTheHighestUnmanagedSlot)
{
    Rig rig;
    for (int i = 0; i < 9; ++i)
    {
        // Different frequencies per slot make it visible in the band texts which ones were
        // evicted.
        rig.hold (Ear::left, i, 4, 1.0f, 100.0f + (float) i);
        rig.hold (Ear::right, i, 4, 1.0f, 100.0f + (float) i);
    }
    // The mark is kept in two places, the handle and the record, and an eviction has to clear
    // both.
    rig.handle (Ear::right, 8).follower = true;
    rig.rightRecords[8].follower = true;
    ResultsFileBuilder().left (500, 4).left (600, 3).right (700, 2).save ("p.xml");
    rig.pick ("p.xml");
    // Left evicts slots 8 and 7 (both ears' user bands there go); right then finds slot 7 free.
    EXPECT_EQ (rig.bands (Ear::left), "0:100:1 1:101:1 2:102:1 3:103:1 4:104:1 5:105:1 6:106:1 7:600:0 8:500:0");
    // 500 Hz took slot 8 and 600 Hz slot 7, each clearing that slot on both ears. The right ear's
    // 700 Hz then uses the emptied slot 7 without a further eviction, and right slot 8 stays off.
    EXPECT_EQ (rig.bands (Ear::right), "0:100:1 1:101:1 2:102:1 3:103:1 4:104:1 5:105:1 6:106:1 7:700:0");
    EXPECT_FALSE (rig.handle (Ear::right, 8).follower) << "no stale follower mark on an evicted slot";
    EXPECT_FALSE (rig.rightRecords[8].follower);

    // With every slot holding compensation on one ear or the other, nothing more is injected.
    rig.hold (Ear::right, 8, 4, 1.0f, 108.0f);
    for (int i = 0; i < 9; ++i)
        rig.leftRecords[(size_t) i].personalisation = true;
    // An eviction empties a slot on both ears, so compensation on the left protects the right
    // ear's slot too. With none to evict the result is -1, and the user's bands must stay as they
    // are.
    EXPECT_EQ (rig.personal->claimBandIndex (false), -1);
    EXPECT_EQ (rig.enable (Ear::right, 0), 1u);
}

TEST_F (Personalization, NothingIsPersistedDuringAReload)
{
    Rig rig;
    ResultsFileBuilder().left (500, 4).save ("p.xml");
    {
        // The reload lasts as long as this object; the closing brace ends it, which isReloading()
        // confirms below.
        const HearingPersonalization::ReloadScope reload (*rig.personal);
        rig.pick ("p.xml");
        rig.knobs.lowZoneKnob->setValue (3.0, juce::sendNotification);
        rig.pick ({});
    }
    EXPECT_EQ (rig.headset->writesOf ("profile"), 0);
    EXPECT_EQ (rig.headset->writesOf ("zones"), 0);
    EXPECT_FALSE (rig.personal->isReloading());
    // Only the profile and the zones are held back. The slot list describes what is on the device,
    // so it must follow even during a reload.
    EXPECT_EQ (rig.headset->slots, "|") << "the slot list follows the bands";
}

TEST_F (Personalization, ARestartInjectsThePersistedProfileAgainWithItsKnobs)
{
    Rig rig;
    ResultsFileBuilder().left (500, 4).left (4000, 2).right (600, 2).save ("p.xml");
    rig.pick ("p.xml");
    rig.knobs.lowZoneKnob->setValue (2.0, juce::sendNotification);
    rig.knobs.highZoneKnob->setValue (2.0, juce::sendNotification);
    // The left ear is at 2 / 4 of 4 dB and 2 / 2 of 2 dB, so both of its bands read 2. These texts
    // are what the restart has to reproduce.
    const auto left = rig.bands (Ear::left), right = rig.bands (Ear::right);
    ASSERT_EQ (left, "0:500:2 1:4000:2");

    // An earlier run also left a band at right slot 5, named in the persisted list.
    rig.hold (Ear::right, 5, 4, 5.0f, 9000.0f);
    // Naming right slot 5 marks that band as compensation although the current profile has nothing
    // for it.
    rig.headset->slots = "0,1|0,5";
    // From here on the log holds only the restart's own writes.
    rig.headset->persisted.clear();

    rig.start();
    // The new page has empty records while the old bands are still on the device. The persisted
    // list tells it which ones to remove first; without it they would pass for the user's and the
    // profile would be injected a second time beside them.
    rig.personal->reapplyPersistedProfile();
    EXPECT_EQ (rig.bands (Ear::left), left);
    EXPECT_EQ (rig.bands (Ear::right), right);
    EXPECT_EQ (rig.knobs.lowZoneKnob->getValue(), 2.0);
    EXPECT_EQ (rig.knobs.highZoneKnob->getValue(), 2.0);
    EXPECT_EQ (rig.selections, juce::StringArray ("p.xml"));
    EXPECT_EQ (rig.headset->slots, "0,1|0");
    // Values that were just read from the device are not written back to it.
    EXPECT_EQ (rig.headset->writesOf ("profile") + rig.headset->writesOf ("zones"), 0);
}

TEST_F (Personalization, BadPersistedValuesReadAsNothing)
{
    Rig rig;
    ResultsFileBuilder().left (500, 4).save ("p.xml");
    // Looks like a leftover compensation band, but since the damaged list does not name slot 3 it
    // has to be left alone.
    rig.hold (Ear::left, 3, 4, 5.0f, 9000.0f);
    rig.headset->profile = "p.xml";
    rig.headset->zone1 = notANumber;
    rig.headset->slots = "x,-1,9|1.5";
    rig.personal->reapplyPersistedProfile();
    // The NaN zone gives a knob of 0, so the band is injected at 0 dB.
    EXPECT_EQ (rig.bands (Ear::left), "0:500:0 3:9000:5") << "a zone that is not finite reads 0; no slot named";
    EXPECT_EQ (rig.knobs.lowZoneKnob->getValue(), 0.0);

    rig.start();
    // The file exists one folder up, so only the check of the name stops it from being loaded.
    ResultsFileBuilder().left (700, 4).save ("../p.xml");
    rig.headset->profile = "../p.xml";
    rig.personal->reapplyPersistedProfile();
    EXPECT_EQ (rig.personal->getAppliedProfileName(), "");
    // A refused profile removes nothing: the band injected before the restart is still on the
    // device.
    EXPECT_EQ (rig.bands (Ear::left), "0:500:0 3:9000:5");
}

TEST_F (Personalization, ShowStepsReapplyTheProfileAndBandsTheDeviceLost)
{
    Rig rig;
    ResultsFileBuilder().left (500, 4).right (4000, 2).save ("p.xml");
    // The persisted values are set directly, with nothing picked, as a page finds them when it is
    // first shown.
    rig.headset->profile = "p.xml";
    rig.headset->zone1 = 3.0f;
    rig.headset->zone2 = 1.0f;
    // The knobs come back with the profile: 3 / 4 of 4 dB is 3 on the left ear, and 1 / 2 of 2 dB
    // is 1 on the right.
    rig.personal->reapplyPersistedOnShow();
    EXPECT_EQ (rig.bands (Ear::left), "0:500:3");
    EXPECT_EQ (rig.bands (Ear::right), "0:4000:1");

    // The device lost them (a profile written behind the page's back): the next show puts them back.
    for (auto e : { Ear::left, Ear::right })
        holdHeadphoneBand (*rig.headset, rig.side (e), 0, 0, 4, 0.0f, 1000.0f, 1.0f);
    // The bands return at their knob-scaled gains, not at 0 dB as after a fresh pick, and the
    // persisted profile is not written again.
    rig.personal->reinjectLostBandsOnShow();
    EXPECT_EQ (rig.bands (Ear::left), "0:500:3");
    EXPECT_EQ (rig.bands (Ear::right), "0:4000:1");
    EXPECT_EQ (rig.headset->writesOf ("profile"), 0);
}

TEST_F (Personalization, AHearingTestSilencesTheEqAndGetsEverythingBack)
{
    struct Case
    {
        const char* what;
        int end; // 0 the test ends, 1 the page is hidden, 2 the page is destroyed
    };
    for (const auto& c : { Case { "test ends", 0 }, Case { "page hidden", 1 }, Case { "page destroyed", 2 } })
    {
        Rig rig;
        // Ten bands per ear, one more than the rig has handles, because the test silences the
        // tenth too. The left ear alternates off and on, so switching every band back on would not
        // pass for a restore.
        for (int b = 0; b < 10; ++b)
        {
            rig.headset->hold ((unsigned) headphoneEqId (0, b, HeadsetEqField::Enable), (unsigned) (b % 2));
            rig.headset->hold ((unsigned) headphoneEqId (1, b, HeadsetEqField::Enable), 1);
        }
        rig.headset->holdF (241, 14.0f); // out of range: restored clamped
        rig.headset->holdF (249, -30.0f);
        rig.headset->hold (250, 1);
        // A copy of every held value, taken before the first tick; the end of the case is compared
        // with it as a whole.
        const auto before = rig.headset->values;

        rig.personal->hearingTestTick();
        EXPECT_TRUE (rig.headset->writes.empty()) << c.what << ": no test, nothing";
        olvex::hearingTest::testActive = true;
        rig.personal->hearingTestTick();
        // The second tick finds the EQ already silenced. Saving the state again here would replace
        // the user's values with zeros, so saving and muting happen on the first tick only, while
        // the pin is repeated.
        rig.personal->hearingTestTick();
        for (int b = 0; b < 10; ++b)
            EXPECT_EQ (rig.enable (Ear::left, b) + rig.enable (Ear::right, b), 0u) << c.what << " " << b;
        EXPECT_EQ (rig.headset->valueF (241), 0.0f);
        EXPECT_EQ (rig.headset->valueF (249), 0.0f);
        EXPECT_EQ (rig.headset->values[250], 0u);
        EXPECT_EQ (rig.headset->mutes, std::vector<bool> { true }) << c.what;
        EXPECT_EQ (rig.headset->pins, (std::vector<bool> { true, true })) << c.what << ": pinned on every tick";

        // Each of the three ways out must restore the same state; hiding or destroying the page
        // does so while the test is still marked active.
        if (c.end == 0)
        {
            olvex::hearingTest::testActive = false;
            rig.personal->hearingTestTick();
        }
        else if (c.end == 1)
            rig.personal->pageHidden();
        else
            rig.personal.reset();
        olvex::hearingTest::testActive = false;

        auto expected = before;
        // The device stores raw 32-bit values, so the clamped 10 dB is compared by its bit
        // pattern. It is the only value allowed to differ from before.
        expected[241] = std::bit_cast<std::uint32_t> (10.0f);
        EXPECT_EQ (rig.headset->values, expected) << c.what;
        EXPECT_EQ (rig.headset->mutes, (std::vector<bool> { true, false })) << c.what;
        EXPECT_EQ (rig.headset->pins, (std::vector<bool> { true, true, false })) << c.what;
        if (rig.personal != nullptr)
        {
            // With nothing held any more, a further tick and a hide must not restore or release
            // again.
            rig.personal->hearingTestTick();
            rig.personal->pageHidden();
            EXPECT_EQ (rig.headset->pins.size(), 3u) << c.what << ": released once";
        }
    }
}

TEST_F (Personalization, WithoutADeviceARestoreWaitsForOne)
{
    Rig rig;
    rig.headset->holdF (249, 20.0f);
    olvex::hearingTest::testActive = true;
    rig.personal->hearingTestTick();
    olvex::hearingTest::testActive = false;
    // Drops only the pointer that the personalisation looks at; the headset itself lives on
    // through the rig's other pointer.
    rig.device.reset();
    rig.personal->hearingTestTick();
    rig.personal->pageHidden();
    // Neither the tick nor the hide may discard the saved values when there is no device to write
    // them to, or the EQ would stay silenced.
    EXPECT_TRUE (rig.personal->isHoldingEqForHearingTest());
    rig.device = rig.headset;
    // With the device back, the next tick completes the restore that was waiting, without a new
    // hearing test.
    rig.personal->hearingTestTick();
    EXPECT_FALSE (rig.personal->isHoldingEqForHearingTest());
    EXPECT_EQ (rig.headset->valueF (249), 20.0f);
}
