// The headset's noise suppression, expander and compressor tabs over a recording headset: which
// id each control writes, in which set, and what a reload shows.

#include "MicPagesTestSupport.h"
#include "VoiceEqTestSupport.h"

#include "micpages/HeadsetCompressorTab.h"
#include "micpages/HeadsetExpanderTab.h"
#include "micpages/HeadsetNoiseSuppressionTab.h"

using namespace olvex::test;
using W = RecordingHeadset::Write;

namespace
{
// Checks the three headset tabs against a recording headset, going both ways: a control changed in
// a panel must arrive as a write with the right id, and a value held by the headset must show in
// the panel after a reload. The tabs reach the headset through the shared slot, while the
// fixture's own pointer keeps the recorder readable even when the slot is emptied. Hiding and
// showing a tab is what makes it reload, so tests hold values first, call showAll, then look at
// the panels. Writes pile up in the headset until takeWrites empties the list.
struct HeadsetTabs : ::testing::Test
{
    HeadsetTabs()
    {
        // The casts give the list one element type; three different tab pointers could not be
        // deduced together.
        for (juce::Component* tab : { (juce::Component*) &noise, (juce::Component*) &expander, (juce::Component*) &compressor })
        {
            tab->setSize (700, 240);
            tab->setVisible (false);
        }
    }

    void showAll()
    {
        for (juce::Component* tab : { (juce::Component*) &noise, (juce::Component*) &expander, (juce::Component*) &compressor })
        {
            // Hiding comes first because setVisible does nothing when the state is unchanged, so a
            // tab already showing would not reload.
            tab->setVisible (false);
            tab->setVisible (true);
        }
    }

    // The exchange leaves an empty list behind, so an expectation covers just the writes since the
    // previous take.
    std::vector<W> takeWrites() { return std::exchange (headset->writes, {}); }
    static void click (juce::Component& c) { c.mouseDown (mouseAt (c, { 2, 2 })); }

    SharedLookAndFeel shared;
    std::shared_ptr<RecordingHeadset> headset = std::make_shared<RecordingHeadset>();
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    HeadsetNoiseSuppressionTab noise { slot, 25, 0, &shared.lnf };
    HeadsetExpanderTab expander { slot, &shared.lnf };
    HeadsetCompressorTab compressor { slot, &shared.lnf };
};
} // namespace

TEST_F (HeadsetTabs, EachControlWritesItsIdInTheSetOfTheModeReadThen)
{
    auto& e = expander.getPanel();
    auto& c = compressor.getPanel();
    struct Control
    {
        TextSlider* slider;
        double value;
        unsigned modeId, simpleId, offset;
    };
    // The offset leads from the simple id to its twin in the advanced set: the expander's
    // threshold is 10 or 10 + 4 = 14, the compressor's ratio 113 or 113 + 5 = 118.
    const Control controls[] = {
        { &e.thresholdSlider, -31.0, 8, 10, 4 },
        { &e.ratioSlider, 5.0, 8, 11, 4 },
        { &e.attackSlider, 21.0, 8, 12, 4 },
        { &e.releaseSlider, 301.0, 8, 13, 4 },
        { &c.thresholdSlider, -22.0, 109, 111, 5 },
        { &c.ratioSlider, 4.0, 109, 113, 5 },
        { &c.attackSlider, 15.0, 109, 114, 5 },
        { &c.releaseSlider, 250.0, 109, 115, 5 },
    };
    // Mode 7 stands for a value other than 0 and 1: whatever is not zero must select the advanced
    // set.
    for (unsigned mode : { 0u, 1u, 7u })
    {
        for (const auto& k : controls)
        {
            // The mode changes in the headset without a reload, so a panel that relied on the mode
            // it last showed would write to the wrong set.
            headset->hold (k.modeId, mode);
            // A silent step to a neighbouring value makes the next call a real change; setting a
            // slider to the value it already has would notify nobody.
            k.slider->setValue (k.value - 1.0, juce::dontSendNotification);
            k.slider->setValue (k.value, juce::sendNotification);
            const auto id = k.simpleId + (mode != 0 ? k.offset : 0);
            EXPECT_EQ (takeWrites(), std::vector<W> { RecordingHeadset::f (id, (float) k.value) }) << "mode " << mode << ", id " << id;
        }
        // The value moves with the mode, 1.5, 2.5 and then 8.5, so the slider really changes in
        // each round.
        c.makeupSlider.setValue (mode + 1.5, juce::sendNotificationSync);
        EXPECT_EQ (takeWrites(), std::vector<W> { RecordingHeadset::f (mode != 0 ? 117 : 112, mode + 1.5f) }) << "make-up, mode " << mode;
    }

    // The switches, and the panels' own units.
    click (e.enableButton);
    click (c.enableButton);
    EXPECT_EQ (takeWrites(), (std::vector<W> { RecordingHeadset::u (9, 1), RecordingHeadset::u (110, 1) }));

    // The loop left mode 7 behind; without going back to 0 the amount would write the advanced
    // ratio, 15, instead of 11.
    headset->hold (8, 0);
    e.amountSlider.setValue (51, juce::sendNotificationSync);
    ASSERT_EQ (headset->writes.size(), 1u);
    EXPECT_EQ (headset->writes[0].id, 11u) << "the amount writes the ratio";
    EXPECT_NEAR (headset->valueF (11), 3.1f, 1e-5);
    takeWrites();

    auto& n = noise.getPanel();
    click (n.enableButton);
    click (n.snapshotStyleButton);
    click (n.adaptiveStyleButton);
    n.amountSlider.setValue (65, juce::sendNotificationSync);
    n.sensitivitySlider.setValue (40, juce::sendNotificationSync);
    n.sensitivitySlider.setValue (0, juce::sendNotificationSync);
    // Sensitivity runs from 0 to 100 over a decibel scale starting at -120 with 0.6 dB a step: 40
    // gives -120 + 24 = -96, and 0 gives -120.
    EXPECT_EQ (takeWrites(), (std::vector<W> { RecordingHeadset::u (2, 1), RecordingHeadset::u (3, 2), RecordingHeadset::u (3, 1),
                                               RecordingHeadset::f (4, 65.0f), RecordingHeadset::f (5, -96.0f),
                                               RecordingHeadset::f (5, -120.0f) }));
}

TEST_F (HeadsetTabs, SwitchingTheModeWritesItAndShowsTheOtherSet)
{
    // The two sets hold different thresholds, so the number a slider shows tells which set it was
    // loaded from.
    headset->holdF (111, -10.0f);
    headset->holdF (116, -25.0f);
    headset->holdF (118, 10.0f);
    headset->holdF (10, -40.0f);
    headset->holdF (14, -45.0f);
    showAll();
    takeWrites();

    auto& c = compressor.getPanel();
    EXPECT_EQ (c.thresholdSlider.getValue(), -10.0);
    click (c.advancedButton);
    EXPECT_EQ (takeWrites(), std::vector<W> { RecordingHeadset::u (109, 1) }) << "the mode, and the reload writes nothing";
    EXPECT_TRUE (c.advancedMode);
    EXPECT_EQ (c.thresholdSlider.getValue(), -25.0);
    EXPECT_EQ (c.amountSlider.getValue(), 100.0) << "ratio 10";
    // After the switch an edit must land in the advanced set, 116, and leave 111 alone.
    c.thresholdSlider.setValue (-12.0, juce::sendNotification);
    EXPECT_EQ (takeWrites(), std::vector<W> { RecordingHeadset::f (116, -12.0f) });

    auto& e = expander.getPanel();
    click (e.advancedButton);
    EXPECT_EQ (takeWrites(), std::vector<W> { RecordingHeadset::u (8, 1) });
    EXPECT_EQ (e.thresholdSlider.getValue(), -45.0);
    click (e.simpleButton);
    EXPECT_EQ (takeWrites(), std::vector<W> { RecordingHeadset::u (8, 0) });
    EXPECT_EQ (e.thresholdSlider.getValue(), -40.0);
}

TEST_F (HeadsetTabs, AReloadShowsTheHeadsetAndWritesNothing)
{
    auto& e = expander.getPanel();
    auto& c = compressor.getPanel();
    auto& n = noise.getPanel();

    struct Case
    {
        float ratio;
        double expanderAmount, compressorAmount;
    };
    // The two amounts scale the ratio differently. The compressor's is linear from 1 to 10, so
    // ratio 3 gives 2 / 9 of 100, about 22.2, which the slider rounds to 22. The expander's passes
    // through 50 at ratio 3.
    for (const auto& k : { Case { 3.0f, 50.0, 200.0 / 9.0 }, Case { 10.0f, 100.0, 100.0 }, Case { 1.0f, 0.0, 0.0 } })
    {
        headset->holdF (11, k.ratio);
        headset->holdF (113, k.ratio);
        showAll();
        EXPECT_NEAR (e.amountSlider.getValue(), k.expanderAmount, 1e-9) << "ratio " << k.ratio;
        EXPECT_NEAR (c.amountSlider.getValue(), k.compressorAmount, 0.5) << "ratio " << k.ratio << " (whole steps)";
    }

    headset->hold (9, 1);
    headset->hold (110, 0);
    headset->hold (2, 1);
    headset->holdF (4, 40.0f);
    headset->holdF (5, -90.0f);
    struct Method
    {
        unsigned method;
        bool snapshotStyle;
    };
    // Method 1 is the adaptive style and 2 the snapshot style; 0 must show as snapshot too.
    for (const auto& m : { Method { 1, false }, Method { 2, true }, Method { 0, true } })
    {
        headset->hold (3, m.method);
        showAll();
        EXPECT_EQ (n.snapshotStyle, m.snapshotStyle) << m.method;
        EXPECT_EQ (n.takeSnapshotButton.isVisible(), m.snapshotStyle) << m.method;
        EXPECT_EQ (n.sensitivitySlider.isVisible(), ! m.snapshotStyle) << m.method;
    }
    EXPECT_TRUE (n.enableButton.on);
    EXPECT_EQ (n.amountSlider.getValue(), 40.0);
    // The write scale backwards: (-90 + 120) / 0.6 = 50.
    EXPECT_EQ (n.sensitivitySlider.getValue(), 50.0) << "-90 dB";
    EXPECT_TRUE (e.enableButton.on);
    EXPECT_FALSE (c.enableButton.on);
    EXPECT_TRUE (headset->writes.empty()) << "reloads write nothing";
}

TEST_F (HeadsetTabs, WithoutAHeadsetNothingLoadsOrWrites)
{
    headset->holdF (10, -40.0f);
    // Emptying the slot takes the headset from the tabs, but the fixture's pointer still keeps the
    // recorder alive to catch a stray write.
    slot.reset();
    showAll();
    EXPECT_NE (expander.getPanel().thresholdSlider.getValue(), -40.0);

    click (expander.getPanel().enableButton);
    click (compressor.getPanel().advancedButton);
    click (noise.getPanel().enableButton);
    noise.getPanel().amountSlider.setValue (70, juce::sendNotificationSync);
    // A snapshot asked for without a headset must not be left running.
    noise.takeSnapshot();
    EXPECT_FALSE (noise.isSnapshotRunning());
    EXPECT_TRUE (headset->writes.empty());
}
