// Hearing personalisation on the headphone EQ page of a headset on its cable and through its
// dongle, each on the simulated bus: what reaches the headset's memory when a profile is picked
// and a knob turned, after a restart, and around a hearing test; results files in the test's own
// Documents folder.

#include "EditorTestSupport.h"
#include "PersonalizationTestSupport.h"

#include "../headset/HeadsetTestSupport.h"
#include "common/HearingTestState.h"
#include "diagnostics/OlvexLog.h"
#include "headset/HeadsetHidProtocol.h"
#include "parameters/MicTreeData.h"
#include "support/MessageLoop.h"

#include <bit>

using namespace olvex::test;
using Hp = HeadsetAudioParameters;

namespace
{
/** A headset device brought up on its own simulated bus, and how its writes are delivered. */
struct SimulatedHeadset
{
    virtual ~SimulatedHeadset() = default;
    virtual HeadsetDeviceCommon& device() = 0;
    virtual std::shared_ptr<HeadsetParameterInterface> shared() = 0;
    virtual olvex::sim::SimHeadsetState& memory() = 0;
    /** Runs the device's passes until what the page stored has been written to the headset. */
    virtual bool deliver() = 0;

    /** The word the headset holds for a parameter id. */
    std::uint32_t word (Hp id)
    {
        const auto address = HeadsetCommonAccess::store (device()).read ((unsigned) id).address;
        return memory().value (address);
    }
    float wordF (Hp id) { return std::bit_cast<float> (word (id)); }

    bool ready = false;
};

struct OnCable : SimulatedHeadset
{
    explicit OnCable (ManualClock& clock) : stepper (rig.stepper (clock))
    {
        rig.open();
        ready = stepper.first();
    }
    HeadsetDeviceCommon& device() override { return *rig.device; }
    std::shared_ptr<HeadsetParameterInterface> shared() override { return rig.device; }
    olvex::sim::SimHeadsetState& memory() override { return rig.headset->headset(); }
    bool deliver() override
    {
        return stepper.passes (OlvexHeadsetHidDevice::checkEveryPasses, OlvexHeadsetHidDevice::pollIntervalMs);
    }

    HeadsetOnCable rig;
    PassStepper stepper;
};

struct ByDongle : SimulatedHeadset
{
    explicit ByDongle (ManualClock& clock) : stepper (rig.stepper (clock))
    {
        rig.open();
        if (! stepper.first())
            return;
        rig.dongle->setLink (olvex::sim::SimDongle::Link::linked);
        ready = probes (2) && runMessageLoopUntil ([this] { return rig.device->areHeadsetParametersRead(); });
    }
    HeadsetDeviceCommon& device() override { return *rig.device; }
    std::shared_ptr<HeadsetParameterInterface> shared() override { return rig.device; }
    olvex::sim::SimHeadsetState& memory() override { return rig.dongle->headset(); }
    /** The dongle relays stored writes on its link-probe passes. */
    bool deliver() override { return probes (2); }

    bool probes (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto done = DongleAccess::passes (*rig.device);
            const auto toGo = OlvexDongleHidDevice::probeEveryPasses - done % OlvexDongleHidDevice::probeEveryPasses;
            if (! stepper.passes ((int) toGo, OlvexDongleHidDevice::pollIntervalMs))
                return false;
        }
        return true;
    }

    DongleWithHeadset rig;
    PassStepper stepper;
};

Hp enableId (int side, int slot) { return headphoneEqId (side, slot, HeadsetEqField::Enable); }
Hp gainId (int side, int slot) { return headphoneEqId (side, slot, HeadsetEqField::Gain); }
Hp hzId (int side, int slot) { return headphoneEqId (side, slot, HeadsetEqField::Frequency); }

/** "slot:Hz:gain" of each slot enabled in the headset's memory, one ear. */
juce::String bandsInMemory (SimulatedHeadset& h, int side)
{
    juce::StringArray text;
    for (int slot = 0; slot < 9; ++slot)
        if (h.word (enableId (side, slot)) != 0)
            text.add (juce::String (slot) + ":" + juce::String (juce::roundToInt (h.wordF (hzId (side, slot)))) + ":"
                      + juce::String (h.wordF (gainId (side, slot)), 2));
    return text.joinIntoString (" ");
}

struct EditorPersonalization : ::testing::Test
{
    void SetUp() override { OlvexLog::start(); }
    void TearDown() override
    {
        olvex::hearingTest::testActive = false;
        OlvexLog::shutdown();
    }
};
} // namespace

TEST_F (EditorPersonalization, APickedProfileSurvivesARestartAndAHearingTestGetsEverythingBack)
{
    for (const bool dongle : { false, true })
    {
        SCOPED_TRACE (dongle ? "headset by dongle" : "headset by cable");
        ManualClock clock;
        LoggingCaptures captures; // the page ticks only with a loopback capture
        std::unique_ptr<SimulatedHeadset> headset;
        if (dongle)
            headset = std::make_unique<ByDongle> (clock);
        else
            headset = std::make_unique<OnCable> (clock);
        ASSERT_TRUE (headset->ready) << "waited for the device's bring-up";
        auto model = std::make_shared<MicTreeData> (HardwareType::Headset);
        headset->device().setMicTreeData (model);
        std::shared_ptr<HeadsetParameterInterface> slot = headset->shared();
        SharedLookAndFeel shared;

        // Low zone: 500 Hz left at 4 dB and 600 Hz right at 3 dB; high zone: 4000 Hz left at 2 dB.
        ResultsFileBuilder().left (500, 4).left (4000, 2).right (600, 3).save ("mine.xml");
        auto page = std::make_unique<HeadsetHeadphoneEQUI> (slot, &shared.lnf);
        page->setSize (1700, 760);
        page->setVisible (true);
        page->hearingCurveProfileChanged ("mine.xml");                                       // as the picker reports the user's pick
        page->getPersonalizationPanel().lowZoneKnob->setValue (6.0, juce::sendNotification); // factor 1.5
        ASSERT_TRUE (headset->deliver());
        EXPECT_EQ (bandsInMemory (*headset, 0), "0:500:6.00 1:4000:0.00");
        EXPECT_EQ (bandsInMemory (*headset, 1), "0:600:4.50");
        EXPECT_EQ (headset->word (Hp::HeadphoneEqLink), 0u);
        EXPECT_EQ (slot->getPersistedHearingProfile(), "mine.xml");
        EXPECT_EQ (slot->getPersistedHearingZone1(), 6.0f);
        EXPECT_EQ (slot->getPersistedHearingPersonalizationSlots(), "0,1|0");

        // A restart: the page is built afresh, and an earlier run's band the list still names
        // (right slot 4) goes when the host re-applies the device's profile.
        page.reset();
        slot->setParameterU (enableId (1, 4), 1);
        slot->setParameterF (hzId (1, 4), 8000.0f);
        slot->setPersistedHearingPersonalizationSlots ("0,1|0,4");
        ASSERT_TRUE (headset->deliver());
        page = std::make_unique<HeadsetHeadphoneEQUI> (slot, &shared.lnf);
        page->setSize (1700, 760);
        page->profileChanged();
        ASSERT_TRUE (headset->deliver());
        EXPECT_EQ (bandsInMemory (*headset, 0), "0:500:6.00 1:4000:0.00");
        EXPECT_EQ (bandsInMemory (*headset, 1), "0:600:4.50");
        EXPECT_EQ (page->getPersonalizationPanel().lowZoneKnob->getValue(), 6.0);
        EXPECT_EQ (page->getHearingCurvePanel().getSelectedFileName(), "mine.xml");
        EXPECT_TRUE (page->getLeftHandle (0).managed);
        EXPECT_EQ (slot->getPersistedHearingPersonalizationSlots(), "0,1|0");
        EXPECT_EQ (slot->getPersistedHearingZone1(), 6.0f);

        // A hearing test started while the page is hidden: the first tick of the next show
        // silences the EQ and the output extras, hiding gives them back.
        slot->setParameterF (Hp::BassExtensionAmount, 5.0f);
        slot->setParameterF (Hp::Balance, -30.0f);
        slot->setParameterU (Hp::OutputMode, 1);
        slot->setParameterU (enableId (0, 9), 1);
        ASSERT_TRUE (headset->deliver());
        olvex::hearingTest::testActive = true;
        page->setVisible (true);
        ASSERT_TRUE (page->isTicking());
        clock.advance (HeadsetHeadphoneEQUI::tickMs);
        ASSERT_TRUE (headset->deliver());
        for (int b = 0; b < 10; ++b)
            EXPECT_EQ (headset->word (enableId (0, b)) + headset->word (enableId (1, b)), 0u) << "slot " << b;
        EXPECT_EQ (headset->wordF (Hp::BassExtensionAmount), 0.0f);
        EXPECT_EQ (headset->wordF (Hp::Balance), 0.0f);
        EXPECT_EQ (headset->word (Hp::OutputMode), 0u);
        EXPECT_EQ (headset->memory().value (olvex::headset::micMuteAddress), 1u);

        page->setVisible (false);
        ASSERT_TRUE (headset->deliver());
        EXPECT_EQ (bandsInMemory (*headset, 0), "0:500:6.00 1:4000:0.00");
        EXPECT_EQ (headset->word (enableId (0, 9)), 1u);
        EXPECT_EQ (bandsInMemory (*headset, 1), "0:600:4.50");
        EXPECT_EQ (headset->wordF (Hp::BassExtensionAmount), 5.0f);
        EXPECT_EQ (headset->wordF (Hp::Balance), -30.0f);
        EXPECT_EQ (headset->word (Hp::OutputMode), 1u);
        EXPECT_EQ (headset->memory().value (olvex::headset::micMuteAddress), 0u);

        // Destroying the page mid-test gives the device back as hiding does.
        page->setVisible (true);
        clock.advance (HeadsetHeadphoneEQUI::tickMs);
        ASSERT_TRUE (headset->deliver());
        ASSERT_EQ (headset->word (Hp::OutputMode), 0u);
        page.reset();
        ASSERT_TRUE (headset->deliver());
        EXPECT_EQ (bandsInMemory (*headset, 0), "0:500:6.00 1:4000:0.00");
        EXPECT_EQ (headset->wordF (Hp::Balance), -30.0f);
        EXPECT_EQ (headset->word (Hp::OutputMode), 1u);
        EXPECT_EQ (headset->memory().value (olvex::headset::micMuteAddress), 0u);
        olvex::hearingTest::testActive = false;
    }
}

TEST_F (EditorPersonalization, ThePageShowsTheCompensationItApplies)
{
    EditorRig rig;
    ResultsFileBuilder().left (300, 5).left (1000, 2).left (6000, 4).right (300, 1).right (6000, 6).shiftRight (-12).save ("shown.xml");
    auto& page = rig.shown();
    page.hearingCurveProfileChanged ("shown.xml");
    page.getPersonalizationPanel().lowZoneKnob->setValue (2.5, juce::sendNotification);
    page.getPersonalizationPanel().highZoneKnob->setValue (6.0, juce::sendNotification);

    EXPECT_TRUE (page.getLeftPlot().hasGhostCurve());
    EXPECT_TRUE (page.getRightPlot().hasCurrentCurve());
    EXPECT_NEAR (page.getBalancePanel().getSuggestionMarker(), -0.207f, 0.0005f);
    EXPECT_TRUE (page.getPersonalizationPanel().highZoneKnob->isEnabled());
    EXPECT_FALSE (page.getLeftHandle (0).isVisible()) << "a compensation band has no handle";

    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    {
        juce::Graphics g (image);
        page.paintEntireComponent (g, false);
    }
    saveSnapshot (image, "headphone-eq-personalisation");
    // The marker: a light tick across the track, left of the balance slider's centre.
    auto& balance = page.getBalancePanel();
    const auto slider = balance.getSlider().getBounds() + balance.getPosition();
    const auto x = slider.getX() + juce::roundToInt (balance.getSlider().getPositionOfValue (-0.207));
    for (const auto dy : { -6, 0, 6 })
        EXPECT_EQ (image.getPixelAt (x, slider.getCentreY() + dy), juce::Colour (0xffeeeef3)) << dy;
    EXPECT_NE (image.getPixelAt (x + 4, slider.getCentreY() - 6), juce::Colour (0xffeeeef3));
}

TEST_F (EditorPersonalization, AShowSelectsThePersistedProfileAndItsKnobsWithoutPersisting)
{
    EditorRig rig;
    ResultsFileBuilder().left (500, 4).right (3000, 2).save ("kept.xml");
    rig.headset->profile = "kept.xml";
    rig.headset->zone1 = 2.0f;
    rig.headset->zone2 = 3.0f;
    auto& page = rig.make();
    page.setVisible (true);
    EXPECT_EQ (page.getHearingCurvePanel().getSelectedFileName(), "kept.xml");
    EXPECT_EQ (page.getAppliedHearingProfile(), "kept.xml");
    EXPECT_EQ (rig.bandOn (0, 0).gain, 2.0f);
    EXPECT_EQ (rig.bandOn (1, 0).gain, 3.0f);
    EXPECT_EQ (page.getPersonalizationPanel().highZoneKnob->getValue(), 3.0);
    EXPECT_TRUE (rig.headset->persisted.joinIntoString (",").contains ("slots 0|0"));
    for (const auto& entry : rig.headset->persisted)
        EXPECT_FALSE (entry.startsWith ("profile") || entry.startsWith ("zones")) << entry;

    // The user's pick of "None" is persisted, so the next show keeps it.
    page.getHearingCurvePanel().setSelectionToFile ({});
    EXPECT_EQ (rig.headset->profile, "");
    EXPECT_EQ (rig.bandOn (0, 0).enable, 0u);
    page.setVisible (false);
    page.setVisible (true);
    EXPECT_EQ (page.getHearingCurvePanel().getSelectedFileName(), "");
    EXPECT_EQ (rig.bandOn (0, 0).enable, 0u);
}

TEST_F (EditorPersonalization, ADamagedResultsFileIsForgottenWithALogLineAndNoBandLeavesTheAudibleRange)
{
    EditorRig rig;
    const auto file = ResultsFileBuilder().left (500, 4).left (8000, 3).right (3000, 2).save ("mine.xml");
    auto& page = rig.shown();

    // A frequency damaged to 2^31 Hz gives no band there: what reaches the device stays audible.
    const auto whole = file.loadFileAsString();
    ASSERT_TRUE (whole.contains ("frequencyHz=\"8000\""));
    file.replaceWithText (whole.replace ("frequencyHz=\"8000\"", "frequencyHz=\"2147483648\""));
    page.hearingCurveProfileChanged ("mine.xml");
    EXPECT_EQ (page.getAppliedHearingProfile(), "mine.xml");
    for (int side : { 0, 1 })
        for (int slot = 0; slot < 9; ++slot)
            if (const auto band = rig.bandOn (side, slot); band.enable != 0)
            {
                EXPECT_GE (band.hz, 20.0f) << side << " " << slot;
                EXPECT_LE (band.hz, 20000.0f) << side << " " << slot;
            }

    // Cut short: the applied profile is forgotten, and the log says which file and why.
    file.replaceWithText (whole.substring (0, whole.length() / 2));
    page.hearingCurveProfileChanged ("mine.xml");
    EXPECT_EQ (page.getAppliedHearingProfile(), "");
    OlvexLog::shutdown();
    const auto log = OlvexLog::logFileAt (0).loadFileAsString();
    EXPECT_TRUE (log.contains ("hearing profile " + file.getFullPathName() + ": 1 threshold outside 20..20000 Hz dropped")) << log;
    EXPECT_TRUE (log.contains ("hearing profile " + file.getFullPathName() + ": not well-formed XML")) << log;
    EXPECT_TRUE (log.contains ("gives no compensation; the applied profile is forgotten")) << log;
}
