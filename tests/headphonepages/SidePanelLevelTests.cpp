// The headphone EQ editor's level, balance and output-mode panels and its link button, over a
// recording device and a system-audio facade of the test's own, the timers on the manual clock.

#include "../micpages/FakeSystemOutputs.h"
#include "PlotTestSupport.h"

#include "headphonepages/HeadsetHeadphoneEQBalancePanel.h"
#include "headphonepages/HeadsetHeadphoneEQLevelsPanel.h"
#include "headphonepages/HeadsetHeadphoneEQStereoMonoToggle.h"
#include "headphonepages/HeadsetHeadphonesUILinkButton.h"
#include "support/ManualClock.h"

#include <thread>

using namespace olvex::test;
using W = RecordingHeadset::Write;
using RH = RecordingHeadset;
using Hp = HeadsetAudioParameters;

namespace
{
// Shared setup for the panel tests. A panel that is a member of a derived fixture is built after
// this constructor has run, so it already finds the endpoints, their volumes and the held monitor
// level.
struct Panels : ::testing::Test
{
    Panels()
    {
        system.devices = { "Speakers", "OLVEX Headset", "Headphones (OLVEX Headset)", "OLVEX Headset Wireless", "OLVEX Mic" };
        // The default output is not one of the headset's endpoints, so the picker has to choose
        // among those by itself until a test changes the default.
        system.defaultDevice = "Speakers";
        system.volume = { { "OLVEX Headset", 0.3f }, { "Headphones (OLVEX Headset)", 0.7f }, { "OLVEX Headset Wireless", 0.5f } };
        headset->holdF ((unsigned) Hp::MicMonitorLevel, -20.0f);
    }

    // Empties the log as it returns it, so each check sees just the writes made since the previous
    // call.
    std::vector<W> takeWrites() { return std::exchange (headset->writes, {}); }

    // Declared ahead of the panels, so it outlives the timers that run on it. Time moves when a
    // test calls advance.
    ManualClock clock;
    SharedLookAndFeel shared;
    FakeSystem system;
    FakeFactory factory { system };
    std::shared_ptr<RecordingHeadset> headset = std::make_shared<RecordingHeadset>();
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
};

struct Levels : Panels
{
    Levels() { panel.setSize (200, 110); }
    HeadsetHeadphoneEQLevelsPanel panel { slot, &shared.lnf };
    juce::Slider& headphones() { return panel.getHeadphoneSlider(); }
    juce::Slider& monitor() { return panel.getMicMonitorSlider(); }
};
} // namespace

// On this host the slider maps -70 to 0 dB onto 0 to 100 and clamps what lies outside: -35 dB is
// halfway and shows 50, while -80 shows 0 and 10 shows 100.
TEST_F (Levels, OnAMicTheHeadphoneLevelIsParameter243)
{
    headset->host = HeadphoneEQHost::Mic;
    struct Case
    {
        float db;
        double shown;
    };
    for (const auto& c : { Case { -80.0f, 0.0 }, Case { 10.0f, 100.0 }, Case { -35.0f, 50.0 }, Case { -70.0f, 0.0 } })
    {
        headset->holdF ((unsigned) Hp::HeadphoneLevel, c.db);
        // Activating a panel that is already active reads the device again, which is what lets the
        // loop check one value after another.
        panel.setActive (true);
        EXPECT_EQ (headphones().getValue(), c.shown) << c.db;
    }
    EXPECT_FALSE (panel.isPolling());
    EXPECT_EQ (monitor().getValue(), -20.0);
    EXPECT_TRUE (system.controlsMade.empty()) << "no system volume on a Mic";
    EXPECT_TRUE (takeWrites().empty()) << "showing writes nothing";

    // The same mapping backwards: -70 + 0.5 * 70 = -35 dB.
    headphones().setValue (50.0, juce::sendNotificationSync);
    EXPECT_EQ (takeWrites(), (std::vector<W> { RH::f (243, -35.0f) }));

    // The link is the device's parameter 248; the panel does not move the other slider.
    panel.getLinkButton().mouseDown (mouseAt (panel.getLinkButton(), { 9, 9 }));
    EXPECT_EQ (takeWrites(), (std::vector<W> { RH::u (248, 1) }));
    EXPECT_TRUE (panel.showsLinked());
    headphones().setValue (100.0, juce::sendNotificationSync);
    EXPECT_EQ (takeWrites(), (std::vector<W> { RH::f (243, 0.0f) }));
    panel.getLinkButton().mouseDown (mouseAt (panel.getLinkButton(), { 9, 9 }));
    EXPECT_EQ (takeWrites(), (std::vector<W> { RH::u (248, 0) }));
    EXPECT_FALSE (panel.showsLinked());
}

// On a headset the slider drives the system volume of the matching endpoints instead of a device
// parameter. The test follows one panel through attaching, an idle tick, a new default,
// unplugging, return and hiding, so each step depends on the state left by the one before.
TEST_F (Levels, OnAHeadsetTheHeadphoneLevelIsEveryEndpointsVolume)
{
    panel.setActive (true);
    const auto& e = panel.getEndpoints();
    EXPECT_EQ (e.getNames(), juce::StringArray ("OLVEX Headset", "Headphones (OLVEX Headset)", "OLVEX Headset Wireless"));
    EXPECT_EQ (e.getChosenName(), "Headphones (OLVEX Headset)");
    EXPECT_EQ (system.lastCounterpart, &panel);
    // The volume is a float from 0 to 1 and the slider a double in percent; 0.7f times 100 is not
    // exactly 70, hence the tolerance.
    EXPECT_NEAR (headphones().getValue(), 70.0, 1e-4) << "the chosen endpoint feeds the slider";
    EXPECT_TRUE (panel.isPolling());

    headphones().setValue (37.0, juce::sendNotificationSync);
    for (const auto* name : { "OLVEX Headset", "Headphones (OLVEX Headset)", "OLVEX Headset Wireless" })
        EXPECT_FLOAT_EQ (system.volume[name], 0.37f) << name;
    // The fixture gave the speakers no volume, so the lookup yields zero unless the panel had
    // written to them.
    EXPECT_EQ (system.volume["Speakers"], 0.0f);
    EXPECT_TRUE (takeWrites().empty());

    // The 2 s tick re-attaches only on a change.
    const auto made = system.controlsMade;
    clock.advance (2000);
    EXPECT_EQ (system.controlsMade, made);
    EXPECT_TRUE (system.removed.isEmpty());

    system.defaultDevice = "OLVEX Headset"; // the picker now takes the exact name
    clock.advance (2000);
    EXPECT_EQ (e.getChosenName(), "OLVEX Headset");
    // A change of the chosen endpoint rebuilds the whole set: the three controls are removed and
    // made anew, which brings the count for each name to 2.
    EXPECT_EQ (system.removed.size(), 3);
    EXPECT_EQ (system.controlsMade["OLVEX Headset"], 2);
    // The newly chosen endpoint also got 0.37 from the earlier move, so the slider has no reason
    // to jump.
    EXPECT_NEAR (headphones().getValue(), 37.0, 1e-4);

    system.devices = { "Speakers" }; // unplugged: nothing attached, the slider stays
    clock.advance (2000);
    EXPECT_FALSE (e.isAttached());
    // With nothing attached the move goes nowhere, and the stored volume keeps the 0.37 from
    // before.
    headphones().setValue (80.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (system.volume["OLVEX Headset"], 0.37f);

    system.devices = { "Headphones (OLVEX Headset)" }; // back
    clock.advance (2000);
    EXPECT_EQ (e.getNames(), juce::StringArray ("Headphones (OLVEX Headset)"));

    // Hiding removes every control and stops the tick.
    system.removed.clear();
    panel.setActive (false);
    EXPECT_EQ (system.removed, juce::StringArray ("Headphones (OLVEX Headset)"));
    EXPECT_FALSE (panel.isPolling());
    EXPECT_FALSE (e.isAttached());
}

TEST_F (Levels, BehindADongleOnlyTheWirelessEndpointsAttach)
{
    // The dongle flag is set before activation, since that is when the endpoints are picked. The
    // chosen one then holds 0.5, shown as 50.
    headset->dongle = true;
    panel.setActive (true);
    EXPECT_EQ (panel.getEndpoints().getNames(), juce::StringArray ("OLVEX Headset Wireless"));
    EXPECT_NEAR (headphones().getValue(), 50.0, 1e-4);
}

TEST_F (Levels, TheSystemsVolumeMovesTheSliderFromAnyThread)
{
    panel.setActive (true);
    // The join makes sure the call has finished on the other thread. The slider is moved by a
    // posted message, so the loop has to run before the new value can be seen.
    std::thread ([this] { panel.setVolume (0.25f); }).join();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (headphones().getValue() - 25.0) < 1e-4; }, 2000));
    EXPECT_TRUE (takeWrites().empty()) << "no write follows";

    // A change posted to a panel that is gone is dropped.
    auto gone = std::make_unique<HeadsetHeadphoneEQLevelsPanel> (slot, &shared.lnf);
    gone->setVolume (0.5f);
    gone.reset();
    bool after = false;
    // Messages are delivered in the order they were posted. Once this one has run, the earlier one
    // for the destroyed panel has been handled too, and the test has outlasted it.
    juce::MessageManager::callAsync ([&after] { after = true; });
    EXPECT_TRUE (runMessageLoopUntil ([&after] { return after; }, 2000));
}

// The monitor's values run from -100 to 6, but its track covers just -35 to 6. Everything below
// -35 shares the left end, so value and position have to be checked separately.
TEST_F (Levels, TheMicMonitorTravelsFromOffToPlusSix)
{
    panel.setActive (true);
    takeWrites();
    // The left end is -100 (off); the travel starts at -35.
    monitor().setValue (monitor().proportionOfLengthToValue (0.0), juce::sendNotificationSync);
    EXPECT_EQ (takeWrites(), (std::vector<W> { RH::f (242, -100.0f) }));

    // A wheel event moves the value by one step in the direction of its sign, whatever its size:
    // 0.01 takes -100 to -99 and -3 takes 6 to 5.
    const auto notch = [this] (float dy) { monitor().mouseWheelMove (mouseAt (monitor(), { 10, 5 }), wheel (0.0f, dy)); };
    notch (0.01f);
    EXPECT_EQ (monitor().getValue(), -99.0);
    EXPECT_EQ (monitor().valueToProportionOfLength (-99.0), 0.0) << "still at the left end";
    monitor().setValue (6.0, juce::sendNotificationSync);
    notch (-3.0f);
    EXPECT_EQ (monitor().getValue(), 5.0);
    notch (5.0f);
    notch (5.0f);
    EXPECT_EQ (monitor().getValue(), 6.0) << "limited to the range";
    // Five changes were asked for but four writes follow: the second upward notch finds the slider
    // at its limit of 6, and an unchanged value is not written again.
    EXPECT_EQ (takeWrites(), (std::vector<W> { RH::f (242, -99.0f), RH::f (242, 6.0f), RH::f (242, 5.0f), RH::f (242, 6.0f) }));

    headphones().setValue (40.0, juce::sendNotificationSync);
    const auto before = headphones().getValue();
    headphones().mouseWheelMove (mouseAt (headphones(), { 10, 5 }), wheel (0.0f, 0.3f));
    EXPECT_EQ (headphones().getValue(), before + 1.0) << "1 % per notch";
}

// Linking carries over the position on the track, not the value. Switching it on moves neither
// slider; the follower moves at the next change of the other one.
TEST_F (Levels, LinkedTheSlidersMoveTogetherByPosition)
{
    panel.setActive (true);
    takeWrites();
    panel.getLinkButton().mouseDown (mouseAt (panel.getLinkButton(), { 9, 9 }));
    EXPECT_TRUE (panel.showsLinked());
    EXPECT_EQ (takeWrites(), (std::vector<W> { RH::u (248, 1) }));

    headphones().setValue (50.0, juce::sendNotificationSync);
    // Half of the track from -35 to 6 is -35 + 0.5 * 41 = -14.5. The single write is the
    // monitor's, as the headphone level goes to the system volume here.
    EXPECT_EQ (monitor().getValue(), -14.5);
    EXPECT_EQ (takeWrites(), (std::vector<W> { RH::f (242, -14.5f) }));

    // -40 lies below the start of the track, so its position is 0 and the headphones follow to 0.
    // The follower's new value reaches the endpoints as well.
    monitor().setValue (-40.0, juce::sendNotificationSync);
    EXPECT_EQ (headphones().getValue(), 0.0);
    EXPECT_FLOAT_EQ (system.volume["Headphones (OLVEX Headset)"], 0.0f);

    // Unlinked again: each moves alone.
    panel.getLinkButton().mouseDown (mouseAt (panel.getLinkButton(), { 9, 9 }));
    headphones().setValue (90.0, juce::sendNotificationSync);
    EXPECT_EQ (monitor().getValue(), -40.0);
}

TEST_F (Levels, WithoutADeviceTheControlsMoveAndWriteNothing)
{
    // The slot is emptied before activation, so neither the device nor the endpoints are ever
    // attached. The separate headset pointer still gives access to the log.
    slot.reset();
    panel.setActive (true);
    headphones().setValue (30.0, juce::sendNotificationSync);
    monitor().setValue (-10.0, juce::sendNotificationSync);
    panel.getLinkButton().mouseDown (mouseAt (panel.getLinkButton(), { 9, 9 }));
    EXPECT_TRUE (headset->writes.empty());
    EXPECT_TRUE (system.controlsMade.empty());
    EXPECT_FALSE (panel.showsLinked());
}

namespace
{
// The panel gets a size at once because the drag tests turn balances into x positions on the
// laid-out track.
struct Balance : Panels
{
    Balance() { panel.setSize (200, 90); }
    HeadsetHeadphoneEQBalancePanel panel { slot, &shared.lnf };
    CenterDetentSlider& slider() { return panel.getSlider(); }
    juce::Label& label() { return panel.getValueLabel(); }
    // Keeps the writes to parameter 249 and turns their raw words back into floats. It goes
    // through takeWrites, so writes to other parameters are discarded with the rest of the log.
    std::vector<float> balanceWrites()
    {
        std::vector<float> v;
        for (const auto& w : takeWrites())
            if (w.id == 249)
                v.push_back (std::bit_cast<float> (w.bits));
        return v;
    }
    /** The x of a balance on the slider's track. */
    int xOf (double balance) { return juce::roundToInt (slider().getPositionOfValue (balance)); }
};
} // namespace

TEST_F (Balance, TheLabelReadsTheSideAndTheParameterIsTimesAHundred)
{
    struct Case
    {
        double value;
        const char* text;
        juce::uint32 colour;
        float written;
    };
    // Zero comes last on purpose: a JUCE slider does not notify when set to the value it already
    // has, so a first case of 0.0 on a fresh panel would write nothing.
    const Case cases[] = { { -0.25, "L 25", 0xffeeeef3, -25.0f }, { -1.0, "L 100", 0xffeeeef3, -100.0f }, { 0.5, "R 50", 0xffeeeef3, 50.0f }, { 0.0, "C", 0xff23bcba, 0.0f } };
    for (const auto& c : cases)
    {
        slider().setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (label().getText(), c.text);
        EXPECT_EQ (label().findColour (juce::Label::textColourId), juce::Colour (c.colour)) << c.text;
        EXPECT_EQ (balanceWrites(), std::vector<float> { c.written }) << c.text;
    }
    // Made with a device, it shows what the device holds.
    headset->holdF (249, 37.0f);
    HeadsetHeadphoneEQBalancePanel made (slot, &shared.lnf);
    EXPECT_NEAR (made.getSlider().getValue(), 0.37, 1e-9);
    EXPECT_EQ (made.getValueLabel().getText(), "R 37");
}

TEST_F (Balance, ADragWritesOncePerPeriodAndTheFinalValue)
{
    const auto y = slider().getHeight() / 2;
    const juce::Point<int> start { xOf (-0.8), y };
    slider().mouseDown (mouseAt (slider(), start, start));
    // Thirty moves 10 ms apart carry the balance from -0.8 to 0.7. Writing at each move would give
    // about thirty writes; the timer lets through four or five.
    for (int t = 10; t <= 300; t += 10)
    {
        clock.advance (10);
        const juce::Point<int> at { xOf (-0.8 + 1.5 * t / 300.0), y };
        slider().mouseDrag (mouseAt (slider(), at, start));
    }
    const auto during = balanceWrites();
    EXPECT_GE (during.size(), 4u);
    EXPECT_LE (during.size(), 5u);
    // 0.004 is close enough to the centre to snap to 0. The clock stands still from here to the
    // release, so the one write seen comes from letting go and not from a tick.
    const juce::Point<int> end { xOf (0.004), y };
    slider().mouseDrag (mouseAt (slider(), end, start));
    slider().mouseUp (mouseAt (slider(), end, start));
    EXPECT_EQ (slider().getValue(), 0.0) << "the detent";
    EXPECT_EQ (balanceWrites(), std::vector<float> { 0.0f }) << "the final value, once";
    EXPECT_EQ (label().getText(), "C");
    EXPECT_EQ (label().findColour (juce::Label::textColourId), juce::Colour (0xff23bcba));
    clock.advance (200);
    EXPECT_TRUE (balanceWrites().empty()) << "the timer stopped";
}

TEST_F (Balance, TheTrackSitsAboveTheValueLabel)
{
    // The box below the caption would reach 15 px under the value label: it ends at the label and
    // loses as much at the top, so the track stays where the full box centres it.
    struct Case
    {
        int w, h;
        juce::Rectangle<int> slider, label;
    };
    // For a height of 96 the full box runs from 28 to 86 with its centre at 57, and the label
    // starts at 71. Cutting 15 at both ends leaves 43 to 71, still centred on 57. For 90 the same
    // steps give 43 to 65 around 54.
    const Case cases[] = { { 124, 96, { 2, 43, 120, 28 }, { 0, 71, 124, 12 } }, { 200, 90, { 2, 43, 196, 22 }, { 0, 65, 200, 12 } } };
    for (const auto& c : cases)
    {
        panel.setSize (c.w, c.h);
        EXPECT_EQ (slider().getBounds(), c.slider) << c.h;
        EXPECT_EQ (label().getBounds(), c.label) << c.h;
        EXPECT_EQ (slider().getBounds().getCentreY(), 18 + 10 + (c.h - 38) / 2) << c.h;
    }
}

TEST_F (Balance, TheWheelAndADoubleClickWriteAtOnce)
{
    slider().mouseWheelMove (mouseAt (slider(), { 50, 10 }), wheel (0.0f, 2.0f));
    EXPECT_NEAR (slider().getValue(), 0.01, 1e-9);
    EXPECT_EQ (balanceWrites(), std::vector<float> { 1.0f });
    // Each event is one step of 0.01, so the two go from 0.01 through 0 to -0.01. Snapping near
    // the centre, as a drag does, would keep the wheel from ever leaving it.
    slider().mouseWheelMove (mouseAt (slider(), { 50, 10 }), wheel (0.0f, -0.1f));
    slider().mouseWheelMove (mouseAt (slider(), { 50, 10 }), wheel (0.0f, -0.1f));
    EXPECT_NEAR (slider().getValue(), -0.01, 1e-9) << "no detent on the wheel";
    EXPECT_EQ (label().getText(), "L 1");
    takeWrites();

    slider().setValue (0.6, juce::sendNotificationSync);
    takeWrites();
    slider().mouseDoubleClick (mouseAt (slider(), { 50, 10 }));
    EXPECT_EQ (slider().getValue(), 0.0);
    EXPECT_EQ (balanceWrites(), std::vector<float> { 0.0f });
}

TEST_F (Panels, TheOutputModeAlternatesMonoAndStereo)
{
    HeadsetHeadphoneEQStereoMonoToggle toggle (slot, &shared.lnf);
    toggle.setSize (120, 110);
    EXPECT_EQ (toggle.getCaption().getText(), "Stereo");
    juce::StringArray captions;
    for (int i = 0; i < 3; ++i)
    {
        toggle.getIcon().triggerClick();
        // triggerClick posts the click instead of running it, so the loop waits for its write
        // before the caption is read. The log is not emptied in between, hence the i + 1.
        runMessageLoopUntil ([&] { return (int) headset->writes.size() == i + 1; }, 2000);
        captions.add (toggle.getCaption().getText());
    }
    EXPECT_EQ (takeWrites(), (std::vector<W> { RH::u (250, 1), RH::u (250, 0), RH::u (250, 1) }));
    EXPECT_EQ (captions, juce::StringArray ("Mono", "Stereo", "Mono"));

    // Made on a device in mono, it shows mono.
    headset->hold (250, 1);
    HeadsetHeadphoneEQStereoMonoToggle mono (slot, &shared.lnf);
    EXPECT_EQ (mono.getCaption().getText(), "Mono");
    EXPECT_TRUE (mono.getIcon().mono);
}

namespace
{
// Keeps the reported states in order, so a test can tell a repeated report from a missing one.
struct LinkListener : HeadsetHeadphonesUILinkButton::Listener
{
    void linkButtonClicked (bool linked) override { reports.push_back (linked); }
    std::vector<bool> reports;
};
} // namespace

TEST (LinkButton, AClickReportsTheNewStateAndTheEditorsOwnSettingNothing)
{
    SharedLookAndFeel shared;
    LinkListener listener;
    HeadsetHeadphonesUILinkButton button (&listener, &shared.lnf);
    TestWindow window (60, 40);
    window.window.addAndMakeVisible (button);
    button.setBounds (10, 5, 40, 30);
    EXPECT_EQ (button.getToggle().getBounds(), juce::Rectangle<int> (1, 1, 38, 28));
    EXPECT_EQ (button.getToggle().getName(), "MixerLink");
    EXPECT_EQ (button.getToggle().getTooltip(), "Link / Unlink");

    window.click (button.getToggle());
    window.click (button.getToggle());
    EXPECT_EQ (listener.reports, (std::vector<bool> { true, false }));

    // Setting the state from code stays silent, so an owner can show a state without being told of
    // it as if it were a click.
    button.setLinked (true);
    EXPECT_TRUE (button.isLinked());
    EXPECT_EQ (listener.reports.size(), 2u) << "no report";
    // The click reports false, which shows that clicks toggle from the state set by setLinked and
    // not from the last one clicked.
    window.click (button.getToggle());
    EXPECT_EQ (listener.reports.back(), false);
}
