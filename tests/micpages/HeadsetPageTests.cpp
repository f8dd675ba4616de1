// The headset microphone page: its layout, what each tick reads and feeds, the noise snapshot's
// countdown on the test clock, and the page over a simulated headset by cable and behind its
// dongle.

#include "MicPagesTestSupport.h"
#include "VoiceEqTestSupport.h"

#include "../headset/HeadsetTestSupport.h"
#include "common/ClockTimer.h"
#include "diagnostics/OlvexLog.h"
#include "micpages/HeadsetAudioComponent.h"
#include "micpages/HeadsetEQPlot.h"

#include <cmath>

using namespace olvex::test;
using W = RecordingHeadset::Write;

namespace
{
/** The headset device page's part: its 40 ms timer calls the page's tick. */
struct DevicePageTicks : olvex::ClockTimer
{
    // Starting the timer is left to the tests, so until then the clock can move without the page
    // ticking.
    explicit DevicePageTicks (HeadsetAudioComponent& p) : page (p) {}
    void timerCallback() override { page.timerCallback(); }
    HeadsetAudioComponent& page;
};

// The page counts its timings in ticks, not milliseconds: 40 ticks are 1600 ms on the test clock.
constexpr int tickMs = 40;

// A page of 1000 by 600 that is already shown when a test begins, so values held in the test body
// reach the controls only by a reload or a tick.
struct HeadsetPage : ::testing::Test
{
    HeadsetPage()
    {
        page.setBounds (0, 0, 1000, 600);
        page.setVisible (true);
    }

    /** The writes of this page's own parts: the voice EQ page's writes on showing (its mode and
        effects, ids 18-108 and 121-128) are its own business. */
    std::vector<W> takeWrites()
    {
        // Ids 1-17, 109-120 and everything from 129 up are kept. A write of 245 (output gain)
        // passes, while one of 18 is dropped. The record is emptied in either case.
        std::vector<W> own;
        for (const auto& w : std::exchange (headset->writes, {}))
            if (! ((w.id >= 18 && w.id <= 108) || (w.id >= 121 && w.id <= 128)))
                own.push_back (w);
        return own;
    }
    // Loading happens on a change of visibility, so values held since the last showing are picked
    // up here.
    void showAgain()
    {
        page.setVisible (false);
        page.setVisible (true);
    }
    // One advance covers several timer periods and the timer fires for each: 7 ticks move the
    // clock by 280 ms and call the page seven times. It has no effect on the page before the
    // device timer is started.
    void ticks (int n) { clock.advance (n * tickMs); }

    ManualClock clock;
    SharedLookAndFeel shared;
    std::shared_ptr<RecordingHeadset> headset = std::make_shared<RecordingHeadset>();
    // The page looks at this pointer, so resetting it removes the headset while the recorder above
    // stays readable.
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    TestSpectrumSource spectrum { 8192, 8192, 48000.0f };
    HeadsetAudioComponent page { slot, &spectrum, 0, &shared.lnf, nullptr };
    // Declared after the page it refers to, so it is destroyed first and cannot call a page that
    // is gone.
    DevicePageTicks deviceTicks { page };
};

/** Meters with every position the page reads set apart. */
MeterRecord liveMeters()
{
    MeterRecord m;
    m.micLevel = 0.25f;
    // The expander reads the first two: its level is -30 and its gain the difference, -36 - (-30)
    // = -6 dB.
    m.dynamicsDb = { -30.0f, -36.0f, -18.0f, -24.0f };
    m.levels = { 0.1f, 0.04f, 0.01f, 0.5f }; // compressor -20 dB, voice EQ, output -6 dB
    // One spectrum rises from 100 to 1400 and the other falls from 42000 to 3000, so the two
    // cannot be mistaken for each other.
    for (int i = 0; i < 14; ++i)
    {
        m.secondSpectrum[(size_t) i] = 100.0f * (float) (i + 1);
        m.firstSpectrum[(size_t) i] = 3000.0f * (float) (14 - i);
    }
    return m;
}
} // namespace

TEST_F (HeadsetPage, LaysOutTheEqTheOutputColumnAndTheTabs)
{
    const auto margin = HeadsetEQPlot::getMagnitudeTextMargin();
    // The output column takes 150 of the 1000 pixels of width. The tabs take (600 - 180) / 2 + 30
    // = 240 of the height, which leaves 360 for the EQ.
    EXPECT_EQ (page.getVoiceEQ().getBounds(), juce::Rectangle<int> (0, 0, 850, 360));
    EXPECT_EQ (page.getOutputPanel().getBounds(), juce::Rectangle<int> (850, 0, 150, 570));
    // The tabs start 5 pixels past the plot's text margin and end at x = 850, where the output
    // column begins.
    EXPECT_EQ (page.getTabs().getBounds(), juce::Rectangle<int> (margin + 5, 360, 845 - margin, 240));
    EXPECT_EQ (page.getTabs().getTabbedButtonBar().getNumTabs(), 4);
    EXPECT_EQ (page.getTabs().getTabBarDepth(), 30);
    EXPECT_EQ (page.getTabs().getTabNames(), juce::StringArray ({ "MIC SETUP", "NOISE SUPPRESSION", "EXPANDER", "COMPRESSOR" }));

    // Narrower than the column's usual 150, so nothing is left to its left.
    page.setSize (120, 600);
    EXPECT_EQ (page.getOutputPanel().getBounds(), juce::Rectangle<int> (0, 0, 120, 570)) << "the column takes everything";
    EXPECT_EQ (page.getVoiceEQ().getWidth(), 0);
    EXPECT_EQ (page.getTabs().getWidth(), 0);

    page.setSize (1000, 100);
    EXPECT_EQ (page.getTabs().getHeight(), 0) << "(100 - 180) / 2 + 30 is below 0: nothing left for the tabs";
    EXPECT_EQ (page.getOutputPanel().getHeight(), 70);
}

TEST_F (HeadsetPage, RegistersItsTutorialTargets)
{
    auto tutorial = page.getTutorial();
    ASSERT_NE (tutorial, nullptr);
    EXPECT_EQ (tutorial->getComponent ("AudioTab::tabbedComponent"), &page.getTabs());
    // The order must follow the tab order, because the loop uses the same index for the name and
    // for the tab button.
    const char* names[] = { "MicSetupTab", "NoiseSuppressionTab", "ExpanderTab", "CompressorTab" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (tutorial->getComponent (names[i]), page.getTabs().getTabbedButtonBar().getTabButton (i)) << names[i];
    EXPECT_EQ (page.getMicSetupTab().getPanel().tutorial, tutorial);
    EXPECT_EQ (page.getCompressorTab().getPanel().tutorial, tutorial);
}

TEST_F (HeadsetPage, EachTickFeedsThePanelsFromOneCopyOfTheMeters)
{
    headset->meters = liveMeters();
    // Two values for the same term of the compressor's attenuation: 112 counts in the normal mode
    // and 117 in the advanced one. They differ so that the label shows which was used.
    headset->holdF (112, 3.0f);
    headset->holdF (117, 5.0f);
    deviceTicks.startTimer (tickMs);

    ticks (1);
    // All panels share one read per tick. Separate reads could mix two states of the headset
    // within a single frame.
    EXPECT_EQ (headset->meterReads, 1);
    EXPECT_FLOAT_EQ (page.getMicSetupTab().getPanel().plot.smoothedLevel, 0.25f) << "m[0]";
    EXPECT_NEAR (page.getOutputPanel().meterLevel, -6.0206f, 1e-3) << "m[9], as on the Mic page";
    EXPECT_EQ (page.getCompressorTab().getPanel().attenuationValueLabel.getText(), "-11.0dB") << "-20 - 3 + 12";

    // 109 switches to the advanced mode. The page is not shown again, so the tick itself has to
    // pick up the change.
    headset->hold (109, 1);
    ticks (7);
    EXPECT_EQ (headset->meterReads, 8);
    EXPECT_EQ (page.getCompressorTab().getPanel().attenuationValueLabel.getText(), "-13.0dB") << "advanced: -20 - 5 + 12";
    auto& expanderPlot = page.getExpanderTab().getPanel().getPlot();
    EXPECT_EQ (expanderPlot.levelHistory.back(), -30.0f) << "m[2]";
    EXPECT_EQ (expanderPlot.gainHistory.back(), -6.0f) << "m[3] - m[2]";
    EXPECT_TRUE (takeWrites().empty());

    // The noise spectrum (m[13..26]) in the warning colour while word 1 is set, the input (m[27..40]) in white.
    headset->hold (2, 1);
    headset->meters.noiseSuppressionActive = 1;
    // One spectrum is silent and the other loud, so a coloured pixel high in the plot can belong
    // to one line only.
    headset->meters.firstSpectrum.fill (0.0f);
    headset->meters.secondSpectrum.fill (1.0e5f);
    page.getTabs().setCurrentTabIndex (1);
    ticks (1);
    auto& noise = page.getNoiseSuppressionTab().getPanel();
    const auto area = noise.getSpectrumArea().toNearestInt();
    auto image = renderComponent (noise, noise.getWidth(), noise.getHeight());
    // A loud line reaches the top quarter and a silent one stays below it, so counting pixels here
    // tells them apart without checking the exact curve.
    const auto top = area.withHeight (area.getHeight() / 4);
    EXPECT_GT (countPixels (image, juce::Colour (0xffffca14), top, 30), 50) << "a loud noise line, yellow";
    EXPECT_EQ (countPixels (image, juce::Colour (0xffeeeef3), top, 30), 0) << "a silent input";

    headset->meters.noiseSuppressionActive = 0;
    // Now the input is loud and the noise silent, so the colours found in the top quarter must
    // change places.
    std::swap (headset->meters.firstSpectrum, headset->meters.secondSpectrum);
    ticks (1);
    image = renderComponent (noise, noise.getWidth(), noise.getHeight());
    EXPECT_EQ (countPixels (image, juce::Colour (0xffffca14), top, 30), 0);
    EXPECT_GT (countPixels (image, juce::Colour (0xffeeeef3), top, 30), 50) << "a loud input line";
}

TEST_F (HeadsetPage, WithoutAHeadsetNothingLoadsOrWrites)
{
    headset->meters = liveMeters();
    // A value the page has not loaded, so the slider showing 7 at the end would betray a load.
    headset->holdF (245, 7.0f);
    // The page keeps running with an empty pointer. Ticks, a new showing and a slider move must
    // each cope with it.
    slot.reset();
    headset->writes.clear(); // the voice EQ's, from the first showing
    deviceTicks.startTimer (tickMs);
    ticks (10);
    showAgain();
    page.getOutputPanel().outputGainSlider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (headset->meterReads, 0);
    EXPECT_TRUE (headset->writes.empty()) << "nor does the voice EQ";
    EXPECT_NE (page.getOutputPanel().outputGainSlider.getValue(), 7.0);
    EXPECT_TRUE (page.getVoiceEQ().isVisible());
}

TEST_F (HeadsetPage, ShowingReloadsTheOutputGainAndTheSelectedTabOnly)
{
    // Index 2 is the expander, the one tab expected to load on the next showing.
    page.getTabs().setCurrentTabIndex (2);
    // Each tab gets a value of its own, held after the page was first shown, so a slider that has
    // it must have been reloaded since.
    headset->holdF (245, 7.5f);
    headset->holdF (10, -44.0f);  // expander threshold
    headset->holdF (111, -21.0f); // compressor threshold
    headset->holdF (4, 33.0f);    // noise suppression amount
    showAgain();

    EXPECT_EQ (page.getOutputPanel().outputGainSlider.getValue(), 7.5);
    EXPECT_EQ (page.getExpanderTab().getPanel().thresholdSlider.getValue(), -44.0);
    EXPECT_NE (page.getCompressorTab().getPanel().thresholdSlider.getValue(), -21.0);
    EXPECT_NE (page.getNoiseSuppressionTab().getPanel().amountSlider.getValue(), 33.0);
    page.getTabs().setCurrentTabIndex (3);
    EXPECT_EQ (page.getCompressorTab().getPanel().thresholdSlider.getValue(), -21.0) << "selecting a tab reloads it";
    // Neither the showing nor the change of tab may write loaded values back.
    EXPECT_TRUE (takeWrites().empty());

    page.getOutputPanel().outputGainSlider.setValue (9.0, juce::sendNotificationSync);
    EXPECT_EQ (takeWrites(), std::vector<W> { RecordingHeadset::f (245, 9.0f) });
}

TEST_F (HeadsetPage, NoiseSnapshotRunsOnTheDevicePagesTicks)
{
    // A snapshot belongs to the serial shown when it starts, so the serial is set before the
    // button is pressed.
    page.setShownSerial ("HS0001");
    page.getTabs().setCurrentTabIndex (1);
    auto& tab = page.getNoiseSuppressionTab();
    auto& button = tab.getPanel().takeSnapshotButton;
    deviceTicks.startTimer (tickMs);

    // Parameter 3 is held at 2 to have something to restore: the start sets it to 0 and the
    // countdown later writes the 2 back.
    headset->hold (3, 2);
    showAgain();
    button.mouseDown (mouseAt (button, { 5, 5 }));
    EXPECT_TRUE (takeWrites().empty()) << "refused while suppression is off";

    // Held on the headset and then loaded by showing again, since the button refuses while
    // suppression is off.
    headset->hold (2, 1);
    showAgain();
    button.mouseDown (mouseAt (button, { 5, 5 }));
    // The order matters as well as the values: suppression (2) goes off before the amount and
    // parameter 6 are set.
    EXPECT_EQ (takeWrites(), (std::vector<W> { RecordingHeadset::u (7, 1), RecordingHeadset::u (2, 0), RecordingHeadset::u (3, 0),
                                               RecordingHeadset::f (4, 80.0f), RecordingHeadset::f (6, 100.0f) }));
    EXPECT_EQ (button.text, "Be Quiet ... 5");
    EXPECT_FALSE (tab.getPanel().enableButton.on);
    // The start switched this off. It is forced on here so that the next press is refused because
    // a snapshot runs, and not because suppression is off.
    tab.getPanel().enableButton.on = true;
    button.mouseDown (mouseAt (button, { 5, 5 }));
    EXPECT_TRUE (takeWrites().empty()) << "refused while one runs";

    // The first step falls exactly on tick 40: nothing at 39, then the write, the next number and
    // a progress of 40 / 200 = 0.2.
    ticks (39);
    EXPECT_TRUE (takeWrites().empty());
    ticks (1);
    EXPECT_EQ (takeWrites(), std::vector<W> { RecordingHeadset::f (6, 1000.0f) });
    EXPECT_EQ (button.text, "Be Quiet ... 4");
    EXPECT_FLOAT_EQ (button.progress, 0.2f);

    // Another headset shown meanwhile: the countdown waits for the one it started on.
    page.setShownSerial ("HS0002");
    // With the other serial shown these ticks do not count, so the total stays at 40 and nothing
    // is written to the wrong headset.
    ticks (100);
    EXPECT_EQ (tab.getSnapshotTickCount(), 40);
    page.setShownSerial ("HS0001");

    // This brings the count to 200, the end of the countdown. Parameters 3 and 2 get their earlier
    // values back, and the progress is 200 / 200.
    ticks (160);
    EXPECT_EQ (takeWrites(), (std::vector<W> { RecordingHeadset::f (6, 2000.0f), RecordingHeadset::f (6, 5000.0f),
                                               RecordingHeadset::u (3, 2), RecordingHeadset::u (2, 1),
                                               RecordingHeadset::f (6, 3000.0f) }));
    EXPECT_EQ (button.text, "Snapshot Complete!");
    EXPECT_FLOAT_EQ (button.progress, 1.0f);
    EXPECT_TRUE (tab.getPanel().enableButton.on);
    EXPECT_EQ (tab.getPanel().amountSlider.getValue(), 80.0) << "the amount the start wrote";
    EXPECT_TRUE (headset->commands.empty());

    // The command goes out at tick 240, well after the last parameter write.
    ticks (40);
    EXPECT_EQ (headset->commands, std::vector<HeadsetCommands> { HeadsetCommands::TakeNoiseSnapshot });
    // Tick 319 still belongs to the run and tick 320 ends it, which brings the button back to its
    // starting text.
    ticks (79);
    EXPECT_TRUE (tab.isSnapshotRunning());
    ticks (1);
    EXPECT_EQ (button.text, "Take Snapshot");
    EXPECT_FALSE (tab.isSnapshotRunning());
    EXPECT_EQ (button.progress, 0.0f);
    // A long stretch of further ticks shows that the sequence does not start over.
    ticks (400);
    EXPECT_TRUE (takeWrites().empty()) << "nothing is written after the command";
    EXPECT_EQ (headset->commands.size(), 1u);
}

// Makes one image per tab and compares nothing. The parameters are held first and loaded by the
// new showing, and the ticks before each image let the plots collect some history.
TEST_F (HeadsetPage, ScreenshotsWithLiveMetersOnEachTab)
{
    headset->meters = liveMeters();
    headset->hold (2, 1);
    headset->hold (3, 1);
    headset->hold (9, 1);
    headset->hold (110, 1);
    headset->holdF (10, -50.0f);
    headset->holdF (11, 3.0f);
    headset->holdF (111, -25.0f);
    headset->holdF (113, 4.0f);
    headset->holdF (242, -10.0f);
    headset->hold (251, 40);
    page.setSize (1200, 760);
    showAgain();
    deviceTicks.startTimer (tickMs);
    const char* names[] = { "mic_setup", "noise_suppression", "expander", "compressor" };
    for (int i = 0; i < 4; ++i)
    {
        page.getTabs().setCurrentTabIndex (i);
        ticks (60);
        snapshot (page, 1200, 760, juce::String ("micpages_headset_page_") + names[i]);
    }
}

namespace
{
/** A headset whose firmware needs no update, so it is brought up at once. */
olvex::sim::SimHeadset::Options cableHeadset()
{
    olvex::sim::SimHeadset::Options o;
    o.info.firmwareVersion = 0x1203002D;
    o.info.profileVersion = 7;
    return o;
}

/** A page over a headset of the simulated bus: by cable, or behind its dongle. */
struct PageOnSimulatedHeadset : ::testing::TestWithParam<bool>
{
    // The set-up is here and not in the constructor because ASSERT macros need a function
    // returning void. The log starts before any device is opened.
    void SetUp() override
    {
        OlvexLog::start();
        // One simulated bus at a time: only the rig of this case is made.
        if (dongle())
            rig2 = std::make_unique<DongleWithHeadset>();
        else
            rig1 = std::make_unique<HeadsetOnCable> (cableHeadset());
        // The status bytes are set before the device opens, so the first status that arrives
        // already has them.
        auto& s = state();
        s.setStatusByte (4, 40);  // m[0]
        s.setStatusByte (13, 60); // m[9]
        for (int i = 0; i < 14; ++i)
        {
            s.setStatusByte (14 + i, (uint8_t) (10 + i)); // m[13..26]
            s.setStatusByte (28 + i, (uint8_t) (50 + i)); // m[27..40]
        }
        if (dongle())
        {
            rig2->open();
            stepper.emplace (rig2->stepper (clock));
            ASSERT_TRUE (stepper->first());
            // The link comes up after the dongle's first pass, so the headset's data needs further
            // passes to arrive.
            rig2->dongle->setLink (olvex::sim::SimDongle::Link::linked);
            slot = rig2->device;
        }
        else
        {
            rig1->open();
            stepper.emplace (rig1->stepper (clock));
            ASSERT_TRUE (stepper->first());
            slot = rig1->device;
        }
        // Passes until the status read through the link has arrived.
        for (int i = 0; i < 40 && slot->getMeterData().micLevel == 0.0f; ++i)
            ASSERT_TRUE (stepper->pass (50));
        // The loop also ends after 40 passes of 50 ms without data. This tells that case from a
        // status that did arrive.
        ASSERT_GT (slot->getMeterData().micLevel, 0.0f) << "the headset's status";
    }

    // The test's own reference goes first, then the rig's, so that the device can be destroyed
    // while the log is still running.
    void TearDown() override
    {
        slot.reset();
        if (rig1 != nullptr)
            rig1->device.reset();
        if (rig2 != nullptr)
            rig2->device.reset();
        OlvexLog::shutdown();
    }

    bool dongle() const { return GetParam(); }
    // Only the rig of the current case exists, so this may be called only once SetUp has made it.
    olvex::sim::SimHeadsetState& state() { return dongle() ? rig2->dongle->headset() : rig1->headset->headset(); }

    ManualClock clock;
    SharedLookAndFeel shared;
    std::unique_ptr<HeadsetOnCable> rig1;
    std::unique_ptr<DongleWithHeadset> rig2;
    // Optional because a stepper can be made only from a rig, which SetUp creates.
    std::optional<PassStepper> stepper;
    std::shared_ptr<HeadsetParameterInterface> slot;
};
} // namespace

TEST_P (PageOnSimulatedHeadset, TicksShowTheStatusAndTheSnapshotCommandReachesTheHeadset)
{
    TestSpectrumSource spectrum { 8192, 8192, 48000.0f };
    HeadsetAudioComponent page { slot, &spectrum, 0, &shared.lnf, nullptr };
    page.setBounds (0, 0, 1000, 600);
    page.setVisible (true);
    page.getTabs().setCurrentTabIndex (1);

    // The clock stands still between this read and the tick, so the page sees the same meters.
    const auto meters = slot->getMeterData();
    page.timerCallback();
    EXPECT_FLOAT_EQ (page.getMicSetupTab().getPanel().plot.smoothedLevel, meters.slot (0));
    EXPECT_NEAR (page.getOutputPanel().meterLevel, 20.0f * std::log10 (meters.slot (9)), 1e-4);

    // Suppression is switched on in the headset and in the panel, as a snapshot is refused while
    // it is off.
    slot->setParameterU (HeadsetAudioParameters::NoiseSuppressionOn, 1);
    page.getNoiseSuppressionTab().getPanel().setEnabled (true);
    page.getNoiseSuppressionTab().takeSnapshot();
    // 200 ticks of countdown and 40 more up to the command. The ticks are called directly, without
    // a timer.
    for (int i = 0; i < 240; ++i)
        page.timerCallback();
    EXPECT_EQ (state().noiseSnapshots(), 1) << "command byte 0x09 at tick 240";
}

// Runs each case for false (cable) and true (dongle), and names the cases so that a failure shows
// which it was.
INSTANTIATE_TEST_SUITE_P (ByCableAndBehindTheDongle, PageOnSimulatedHeadset, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "Dongle" : "Cable"; });
