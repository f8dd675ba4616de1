// The four processing tabs over a Mic and a Studio of the simulated bus: what a reload shows and
// sends, and which row each report writes.

#include "DeviceRigs.h"
#include "MicPagesTestSupport.h"

#include "micpages/CompressorTab.h"
#include "micpages/ExpanderTab.h"
#include "micpages/MicSetupTab.h"
#include "micpages/NoiseSuppressionTab.h"
#include "usb/DeviceReportLines.h"

#include <bit>
#include <set>

using namespace olvex::test;

namespace
{
// Float rows travel as raw 32-bit words in the presets and the simulated device, so expected
// values are compared by their bits, without a tolerance.
unsigned bitsOf (float f) { return std::bit_cast<unsigned> (f); }

/** The four tabs on one device slot, as an audio page holds them. */
template <typename Rig>
struct TabsOn
{
    // The tabs are built while the slot is still empty, so this assignment only reaches them
    // because they look at the slot member itself. Tests that need a device call this before
    // showAll, since showing a tab is what loads its rows.
    void start (const Presets& presets = {})
    {
        rig.start (presets);
        slot = rig.slotValue;
    }

    // Becoming visible makes a tab reload from the slot. With an empty slot the tabs are shown but
    // load nothing.
    void showAll()
    {
        for (juce::Component* tab : std::initializer_list<juce::Component*> { &setup, &noise, &expander, &compressor })
        {
            tab->setSize (700, 300);
            tab->setVisible (true);
        }
    }

    MicParameterInterface& device() { return *slot; }
    float rowF (unsigned row) { return device().getParameterF (MicAudioParameters (row)); }
    unsigned rowU (unsigned row) { return device().getParameterU (MicAudioParameters (row)); }
    // Calls the component's handler directly, with no message loop in between, so a test can check
    // the effect on the next line.
    void click (juce::Component& c) { c.mouseDown (mouseAt (c, { 2, 2 })); }

    SharedLookAndFeel shared;
    Rig rig;
    // Declared before the tabs, which are handed it in their constructors; it therefore also
    // outlives them at destruction. The same goes for the look and feel in shared.
    std::shared_ptr<MicParameterInterface> slot;
    MicSetupTab setup { slot, &shared.lnf, Rig::product };
    NoiseSuppressionTab noise { slot, 25, &shared.lnf };
    ExpanderTab expander { slot, &shared.lnf };
    CompressorTab compressor { slot, &shared.lnf };
};

// The base depends on the template parameter, so the test bodies have to reach its members through
// this->.
template <typename Rig>
struct Tabs : ::testing::Test, TabsOn<Rig>
{
};

using Rigs = ::testing::Types<MicRig, StudioRig>;
TYPED_TEST_SUITE (Tabs, Rigs);

// Row number and raw value. Rows 21 and 31 choose the mode: the expander is simple here and shows
// the set from row 23, the compressor is advanced and shows the set from row 38. Row 28 belongs to
// the expander's advanced set, so its 3.1 must stay out of sight until the mode changes.
const Presets everyTab {
    { 2, bitsOf (-14.5f) },
    { 7, 1 },
    { 16, 1 },
    { 17, 1 },
    { 18, bitsOf (40.0f) },
    { 19, bitsOf (-90.0f) },
    { 21, 0 },
    { 22, 1 },
    { 23, bitsOf (-40.0f) },
    { 24, bitsOf (3.0f) },
    { 25, bitsOf (10.0f) },
    { 26, bitsOf (200.0f) },
    { 28, bitsOf (3.1f) },
    { 31, 1 },
    { 32, 0 },
    { 38, bitsOf (-20.0f) },
    { 39, bitsOf (2.0f) },
    { 40, bitsOf (16.0f) },
    { 41, bitsOf (5.0f) },
    { 42, bitsOf (80.0f) },
    { 15, 12 },
};
} // namespace

TYPED_TEST (Tabs, AReloadShowsTheDeviceAndSendsNothing)
{
    ReportsOn reports;
    this->start (everyTab);
    if (this->rig.address (7) == 0) // the Mic has no phantom power row: the table answers for it
        this->device().setParameterU (MicAudioParameters (7), 1);
    this->showAll();

    auto& setup = this->setup.getPanel();
    EXPECT_EQ (setup.micGainSlider.getValue(), 12.0);
    EXPECT_EQ (setup.micMonitorSlider.getValue(), -14.5);
    // The text box does not show the slider's own value: -14.5 reads as 50.
    EXPECT_EQ (textBoxOf (setup.micMonitorSlider).getText(), "50");
    if (setup.phantomPowerButton != nullptr)
    {
        EXPECT_TRUE (setup.phantomPowerButton->on);
    }
    // Works on a copy of the report lines, so the search runs over a fixed list.
    const auto lines = usbInfoOutputItems.copy();
    EXPECT_NE (std::find (lines.begin(), lines.end(), "Phantom power device state: 1"), lines.end())
        << "also on a Mic, which has no phantom button";

    auto& noise = this->noise.getPanel();
    EXPECT_TRUE (noise.enableButton.on);
    EXPECT_FALSE (noise.snapshotStyle);
    EXPECT_TRUE (noise.sensitivitySlider.isVisible());
    EXPECT_EQ (noise.amountSlider.getValue(), 40.0);
    // The slider maps linearly to decibels, 0.6 dB a step up from -120: 50 gives -120 + 30 = -90.
    // The next test checks the same line in the other direction at 40 and 100.
    EXPECT_EQ (noise.sensitivitySlider.getValue(), 50.0) << "-90 dB";

    auto& expander = this->expander.getPanel();
    EXPECT_FALSE (expander.advancedMode);
    EXPECT_TRUE (expander.enableButton.on);
    // Simple mode, so threshold, ratio and release come from rows 23, 24 and 26.
    EXPECT_EQ (expander.thresholdSlider.getValue(), -40.0);
    EXPECT_EQ (expander.amountSlider.getValue(), 50.0) << "ratio 3.0";
    EXPECT_EQ (expander.releaseSlider.getValue(), 200.0);

    auto& compressor = this->compressor.getPanel();
    EXPECT_TRUE (compressor.advancedMode);
    EXPECT_FALSE (compressor.enableButton.on);
    // Advanced mode, so threshold, makeup and ratio come from rows 38, 39 and 40.
    EXPECT_EQ (compressor.thresholdSlider.getValue(), -20.0);
    EXPECT_EQ (compressor.makeupSlider.getValue(), 2.0);
    EXPECT_EQ (compressor.ratioSlider.getValue(), 16.0);
    EXPECT_EQ (compressor.amountSlider.getValue(), 100.0) << "ratio 16: the maximum";

    const juce::String device = TypeParam::product == MicSetupProduct::mic ? "mic" : "studio";
    snapshot (this->setup, 700, 300, "micpages_tab_mic_setup_" + device);
    snapshot (this->noise, 700, 300, "micpages_tab_noise_suppression_" + device);
    snapshot (this->expander, 700, 300, "micpages_tab_expander_" + device);
    snapshot (this->compressor, 700, 300, "micpages_tab_compressor_" + device);

    // Flushing first matters: a write still waiting to go out would otherwise be missed and the
    // empty order would prove nothing. On the Mic, the phantom row set above has no address and so
    // must not appear either.
    ASSERT_TRUE (this->rig.flush());
    EXPECT_TRUE (this->rig.sim().setOrder().empty()) << "a reload writes nothing back";

    // Expander ratio 3.1 shows 51.
    this->device().setParameterU (MicAudioParameters (21), 1);
    // The mode was changed behind the tab's back and the tab is already visible, so it has to be
    // told to reload. This comes after the check for no writes, because setting row 21 is itself a
    // write.
    this->expander.reload();
    EXPECT_EQ (expander.amountSlider.getValue(), 51.0);
}

TYPED_TEST (Tabs, EachReportWritesItsRowOfTheModeReadFromTheDeviceThen)
{
    this->start();
    this->showAll();

    auto& setup = this->setup.getPanel();
    // Counted from the slider's own minimum, so the test does not depend on the gain range of the
    // product.
    setup.micGainSlider.setValue (setup.micGainSlider.getMinimum() + 4, juce::sendNotificationSync);
    EXPECT_EQ (this->rowU (15), (unsigned) setup.micGainSlider.getMinimum() + 4);
    // The synchronous notification runs the report before setValue returns, which lets the row be
    // read at once.
    setup.micMonitorSlider.setValue (-14.5, juce::sendNotificationSync);
    EXPECT_EQ (this->rowF (2), -14.5f);

    auto& noise = this->noise.getPanel();
    this->click (noise.enableButton);
    EXPECT_EQ (this->rowU (16), 1u);
    this->click (noise.snapshotStyleButton);
    // Row 17 holds the style: 2 for snapshot, 1 for adaptive.
    EXPECT_EQ (this->rowU (17), 2u);
    this->click (noise.adaptiveStyleButton);
    EXPECT_EQ (this->rowU (17), 1u);
    noise.amountSlider.setValue (65, juce::sendNotificationSync);
    EXPECT_EQ (this->rowF (18), 65.0f);
    noise.sensitivitySlider.setValue (40, juce::sendNotificationSync);
    // -120 + 0.6 * 40 = -96; at the slider's 100 the same sum gives -60.
    EXPECT_EQ (this->rowF (19), -96.0f);
    noise.sensitivitySlider.setValue (100, juce::sendNotificationSync);
    EXPECT_EQ (this->rowF (19), -60.0f);

    // Expander and compressor: the set follows the device's mode at the moment of the report.
    struct Panel
    {
        TextSlider* threshold;
        TextSlider* ratio;
        TextSlider* attack;
        TextSlider* release;
        // The row that holds the mode, then the first row of the simple set and of the advanced
        // set. The first row of a set is its threshold.
        unsigned modeRow, simple, advanced;
    };
    auto& e = this->expander.getPanel();
    auto& c = this->compressor.getPanel();
    const Panel panels[] = { { &e.thresholdSlider, &e.ratioSlider, &e.attackSlider, &e.releaseSlider, 21, 23, 27 },
                             { &c.thresholdSlider, &c.ratioSlider, &c.attackSlider, &c.releaseSlider, 31, 33, 38 } };
    for (const auto& p : panels)
    {
        // The compressor keeps its makeup between threshold and ratio, the expander has none. With
        // the advanced compressor set at 38, ratio is row 40, attack 41 and release 42; with the
        // simple expander set at 23, ratio is row 24.
        const auto ratioOffset = p.modeRow == 31 ? 2u : 1u;
        for (unsigned mode : { 0u, 1u })
        {
            // Only the device's row changes and the panel is not reloaded. A report that trusted
            // the mode the panel last showed would write to the wrong set.
            this->device().setParameterU (MicAudioParameters (p.modeRow), mode);
            const auto set = mode == 0 ? p.simple : p.advanced;
            // The values differ by mode, -30 and then -31, so a value left over from the first
            // pass cannot satisfy the second.
            p.threshold->setValue (-30.0 - mode, juce::sendNotification);
            p.ratio->setValue (4.0 + mode, juce::sendNotification);
            p.attack->setValue (20.0 + mode, juce::sendNotification);
            p.release->setValue (300.0 + mode, juce::sendNotification);
            EXPECT_EQ (this->rowF (set), -30.0f - (float) mode) << set;
            EXPECT_EQ (this->rowF (set + ratioOffset), 4.0f + (float) mode) << set;
            EXPECT_EQ (this->rowF (set + ratioOffset + 1), 20.0f + (float) mode) << set;
            EXPECT_EQ (this->rowF (set + ratioOffset + 2), 300.0f + (float) mode) << set;
        }
    }
    // The loop leaves both panels in advanced mode. The enable switch is outside the two sets: row
    // 22 also switched the expander in simple mode in the reload test.
    this->click (e.enableButton);
    EXPECT_EQ (this->rowU (22), 1u);
    this->click (c.enableButton);
    EXPECT_EQ (this->rowU (32), 1u);
    c.makeupSlider.setValue (6.5, juce::sendNotificationSync);
    EXPECT_EQ (this->rowF (39), 6.5f) << "advanced set: the device is in advanced mode";
    // Back to simple mode, so the amount has to land in the ratio of the simple set, row 24, and
    // not in row 28.
    this->device().setParameterU (MicAudioParameters (21), 0);
    e.amountSlider.setValue (51, juce::sendNotificationSync);
    // The ratio is computed from the amount, hence the tolerance: 51 gives 3.1, the reverse of the
    // reload test.
    EXPECT_NEAR (this->rowF (24), 3.1f, 1e-5);

    // What the rows hold reaches the device.
    ASSERT_TRUE (this->rig.flush());
    // The row was written twice, -96 and then -60; the device must end up with the last value.
    EXPECT_EQ (this->rig.sim().deviceValue (this->rig.address (19)), bitsOf (-60.0f));
    EXPECT_EQ (this->rig.sim().deviceValue (this->rig.address (16)), 1u);
    EXPECT_EQ (this->rig.sim().deviceValue (this->rig.address (39)), bitsOf (6.5f));
}

TYPED_TEST (Tabs, AModeChangeWritesTheModeAndShowsTheOtherSetWithoutWritingIt)
{
    // The mode rows 21 and 31 are left out, and both panels open in simple mode. Each set gets its
    // own values, so the set on show can be told from the slider: -10 against -25 for the
    // compressor, -50 against -70 for the expander.
    this->start ({ { 33, bitsOf (-10.0f) }, { 35, bitsOf (2.0f) }, { 38, bitsOf (-25.0f) }, { 40, bitsOf (8.0f) }, { 23, bitsOf (-50.0f) }, { 27, bitsOf (-70.0f) }, { 28, bitsOf (6.0f) } });
    this->showAll();
    auto& c = this->compressor.getPanel();
    auto& e = this->expander.getPanel();
    EXPECT_EQ (c.thresholdSlider.getValue(), -10.0);

    this->click (c.advancedButton);
    this->click (e.advancedButton);
    EXPECT_EQ (this->rowU (31), 1u);
    EXPECT_EQ (this->rowU (21), 1u);
    // The click has already loaded the other set; no reload is called here.
    EXPECT_EQ (c.thresholdSlider.getValue(), -25.0);
    EXPECT_EQ (c.ratioSlider.getValue(), 8.0);
    EXPECT_EQ (e.thresholdSlider.getValue(), -70.0);
    EXPECT_EQ (e.ratioSlider.getValue(), 6.0);
    ASSERT_TRUE (this->rig.flush());
    const auto written = this->rig.sim().setOrder();
    // A set drops order and repeats, leaving just the question of which rows were touched. Moving
    // the sliders to the other set's values must not report them as if the user had dragged them.
    std::set<unsigned> addresses (written.begin(), written.end());
    EXPECT_EQ (addresses, (std::set<unsigned> { this->rig.address (31), this->rig.address (21) })) << "only the modes";

    // The simple set was never overwritten, so its threshold of -10 comes back.
    this->click (c.simpleButton);
    EXPECT_EQ (c.thresholdSlider.getValue(), -10.0);
    EXPECT_EQ (c.amountSlider.getValue(), 11.0) << "ratio 2: 11.1, on the slider's steps";
}

TEST (StudioTabs, PhantomSwitchMarkedDisabledStillWrites)
{
    TabsOn<StudioRig> t;
    t.start();
    t.showAll();
    auto& button = *t.setup.getPanel().phantomPowerButton;
    EXPECT_FALSE (button.isEnabled());
    // The disabled mark does not stop the handler: each click flips row 7, first to 1 and then
    // back to 0.
    t.click (button);
    EXPECT_EQ (t.rowU (7), 1u);
    t.click (button);
    EXPECT_EQ (t.rowU (7), 0u);
}

TEST (StudioTabs, AnEmptySlotDoesNothingAndTheSlotIsReadAtEachUse)
{
    TabsOn<StudioRig> t;
    t.showAll(); // empty slot: no reload
    // With no device behind the slot, a slider report, a mode click and a snapshot must each
    // return without touching it, and the snapshot must not count as started.
    t.noise.getPanel().amountSlider.setValue (30, juce::sendNotificationSync);
    t.click (t.compressor.getPanel().advancedButton);
    t.noise.takeSnapshot();
    t.noise.snapshotTick();
    EXPECT_FALSE (t.noise.isSnapshotRunning());

    t.start ({ { 18, bitsOf (70.0f) } });
    // The tab is already visible, and setting it visible again would change nothing. Hiding it
    // first makes the next call a real showing, which reloads from the slot filled since.
    t.noise.setVisible (false);
    t.noise.setVisible (true);
    EXPECT_EQ (t.noise.getPanel().amountSlider.getValue(), 70.0);
    t.noise.getPanel().amountSlider.setValue (30, juce::sendNotificationSync);
    EXPECT_EQ (t.rowF (18), 30.0f);
}

TEST (StudioTabs, NoiseSnapshotSequence)
{
    TabsOn<StudioRig> t;
    // Suppression on and snapshot style, the state in which the button is offered and does its
    // work.
    t.start ({ { 16, 1 }, { 17, 2 } });
    t.showAll();
    auto& panel = t.noise.getPanel();
    EXPECT_TRUE (panel.takeSnapshotButton.isVisible());

    t.click (panel.takeSnapshotButton);
    EXPECT_TRUE (t.noise.isSnapshotRunning());
    // Starting switches suppression off and sets the style to 0, the amount to 80 and row 20 to
    // 100. Suppression and style come back at tick 200.
    EXPECT_EQ (t.rowU (16), 0u);
    EXPECT_EQ (t.rowU (17), 0u);
    EXPECT_EQ (t.rowF (18), 80.0f);
    EXPECT_EQ (t.rowF (20), 100.0f);
    EXPECT_FALSE (panel.enableButton.on);
    EXPECT_EQ (panel.takeSnapshotButton.text, "Be Quiet ... 5");
    t.click (panel.takeSnapshotButton); // running: nothing more

    // Records a text only at the tick where it changes, so the comparison after the loop checks
    // the wording, the timing and that nothing else appeared in between.
    std::map<int, juce::String> texts;
    // The ticks are made by hand, so the sequence needs no waiting. The countdown loses one every
    // 40 ticks, 5 * 40 = 200 to completion, and the finished text stays 120 more until tick 320.
    for (int tick = 1; tick <= 320; ++tick)
    {
        const auto before = panel.takeSnapshotButton.text;
        t.noise.snapshotTick();
        if (panel.takeSnapshotButton.text != before)
            texts[tick] = panel.takeSnapshotButton.text;
        // Row 20 moves in steps: 100 from the start, 5000 by tick 120 and 1000 by tick 200.
        if (tick == 120)
        {
            EXPECT_EQ (t.rowF (20), 5000.0f);
        }
        if (tick == 200)
        {
            EXPECT_EQ (t.rowU (16), 1u);
            EXPECT_EQ (t.rowU (17), 2u);
            EXPECT_EQ (t.rowF (20), 1000.0f);
            EXPECT_TRUE (panel.enableButton.on);
            EXPECT_EQ (panel.takeSnapshotButton.progress, 1.0f);
        }
        // Lets the rows written so far reach the simulated device, whose snapshot count is checked
        // after the loop.
        if (tick == 240)
        {
            ASSERT_TRUE (t.rig.flush());
        }
    }
    EXPECT_EQ (texts, (std::map<int, juce::String> { { 40, "Be Quiet ... 4" }, { 80, "Be Quiet ... 3" }, { 120, "Be Quiet ... 2" }, { 160, "Be Quiet ... 1" }, { 200, "Snapshot Complete!" }, { 320, "Take Snapshot" } }));
    EXPECT_EQ (t.rig.sim().noiseSnapshots(), 1);
    EXPECT_FALSE (t.noise.isSnapshotRunning());
    EXPECT_EQ (panel.takeSnapshotButton.progress, 0.0f);

    // Switched off, the button does nothing.
    t.click (panel.enableButton);
    t.click (panel.takeSnapshotButton);
    EXPECT_FALSE (t.noise.isSnapshotRunning());
}

TEST (StudioTabs, PanelsRegisterTheirTutorialNames)
{
    TabsOn<StudioRig> t;
    Tutorial tutorial;
    // A panel is found by its plain name, one of its controls by the panel's name, two colons and
    // the control's name.
    const std::pair<const char*, juce::Component*> names[] = {
        { "MicSetupUI", &t.setup.getPanel() },
        { "MicSetupUI::micGainSlider", &t.setup.getPanel().micGainSlider },
        { "NoiseSuppressionUI", &t.noise.getPanel() },
        { "NoiseSuppressionUI::amountSlider", &t.noise.getPanel().amountSlider },
        { "ExpanderUI", &t.expander.getPanel() },
        { "ExpanderUI::thresholdSlider", &t.expander.getPanel().thresholdSlider },
        { "CompressorUI", &t.compressor.getPanel() },
    };
    for (auto [name, component] : names)
        EXPECT_EQ (tutorial.getComponent (name), component) << name;
    // Finding the component is not enough: the expander panel must also offer the tutorial's
    // interface for it.
    EXPECT_NE (dynamic_cast<ExpanderTutorialInterface*> (tutorial.getComponent ("ExpanderUI")), nullptr);
}
