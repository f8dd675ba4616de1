// The setup wizard before a hearing test: its pages and their order by host, the level step with a
// Mic, its output on the simulated audio system (IO in manual mode under the real-time check), the
// hold on that output's volume, the hand-over to the test, and what each page draws.
#include "DialogTestAccess.h"
#include "HearingTestSupport.h"
#include "HearingWindowCheck.h"
#include "SetupTestAccess.h"

#include "headphonepages/MicHeadphoneEQParameterAdapter.h"
#include "hearing/HearingProfileDialogsImpl.h"
#include "support/ComponentImages.h"
#include "support/LayoutCheck.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>

using namespace hearing_test;
using olvex::hearing::OutputDeviceManager;

namespace
{
// Fixture for the wizard's tests. Most tests build a bare wizard with makeWizard; those about the
// window or the hand-over use showSetupAsync. Opening the output runs on a worker, so a test
// either waits with workerReported or holds the worker with a Gate. Delays and ticks are driven by
// clock.advance, which is why they can be checked to the millisecond.
class HearingSetup : public HearingTest
{
protected:
    void TearDown() override
    {
        // An ASSERT that fails leaves the test early with its window still open. Closing it here
        // destroys the wizard or dialog while the base fixture is still up, before its own
        // teardown runs.
        closeWindows();
        HearingTest::TearDown();
    }

    /** A wizard as the window shows it, without the window. */
    std::unique_ptr<HearingAssessmentSetup> makeWizard (std::shared_ptr<HeadsetParameterInterface> host, int width = 600)
    {
        auto wizard = std::make_unique<HearingAssessmentSetup> (std::move (host));
        // The height follows the pages' 600 by 525 shape in whole numbers: 840 wide gives 840 *
        // 525 / 600 = 735.
        wizard->setSize (width, width * 525 / 600);
        wizard->goToPage (Page::welcome);
        // This starts the worker and returns without waiting for it. A caller that needs the
        // output, or an exact count of what the host received, must wait with workerReported
        // first. A Gate has to exist before this call to hold this worker.
        wizard->prewarmAudioDevice();
        return wizard;
    }

    static void closeWindows()
    {
        // Closing one window can leave another modal one beneath it, so the loop goes on until
        // none is left. Ten rounds bound it, so a window that refuses to close cannot hang the
        // teardown.
        for (int i = 0; i < 10 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
        {
            juce::Component::getCurrentlyModalComponent()->exitModalState (0);
            // exitModalState only posts the end of the modal state; the window goes when the
            // message loop runs.
            olvex::test::pumpMessageLoop (20);
        }
    }

    /** Plays the level step through: Play, Lock Comfort at comfort, Lock Quiet at quiet. */
    void lockBothLevels (HearingAssessmentSetup& wizard, double comfort = 70.0, double quiet = 30.0)
    {
        // The lock button serves the whole step: this first press starts the music and moves the
        // step from 0 to 1. An ASSERT in this helper returns from the helper alone, so the calling
        // test carries on after a failure.
        ASSERT_TRUE (click (SetupAccess::lock (wizard))) << "Play";
        // The synchronous notification makes the wizard handle the new value inside setValue, so
        // the press that follows locks this value and not the one before.
        SetupAccess::slider (wizard).setValue (comfort, juce::sendNotificationSync);
        ASSERT_TRUE (click (SetupAccess::lock (wizard))) << "Lock Comfort";
        // After a lock the button stays disabled for 1400 ms, and the hold ends at the page's next
        // 66 ms tick, so at 1466 ms at the latest. 1500 ms is past that; with less, the next click
        // could meet a disabled button and return false.
        clock.advance (1500);
        SetupAccess::slider (wizard).setValue (quiet, juce::sendNotificationSync);
        ASSERT_TRUE (click (SetupAccess::lock (wizard))) << "Lock Quiet";
        clock.advance (1500);
        ASSERT_EQ (SetupAccess::levelStep (wizard), 3);
    }

    /** A Mic on its adapter, whose headphone level (row 3) is the device's own memory. */
    struct SimulatedMic
    {
        // The members below are already built when this body runs. The starting level of -10 dB is
        // put straight into the row as the float's bits, so it stands for the user's own setting
        // and levelWrites does not count it.
        SimulatedMic()
        {
            adapter->setMicInterface (mic);
            mic->rows[3] = std::bit_cast<std::uint32_t> (-10.0f);
        }
        float level() const { return std::bit_cast<float> (mic->rows[3]); }
        // Counts writes to row 3 even when the value stays the same, which lets a test measure how
        // often the wizard sends and not just what the level ends as.
        int levelWrites() const { return (int) std::count (mic->written.begin(), mic->written.end(), 3u); }

        std::shared_ptr<olvex::test::RecordingMic> mic = std::make_shared<olvex::test::RecordingMic>();
        std::shared_ptr<MicHeadphoneEQParameterAdapter> adapter = std::make_shared<MicHeadphoneEQParameterAdapter> (HeadphoneEQHost::Mic);
    };

    /** The devices of the simulation again, as given. */
    void onlyDevices (std::initializer_list<casim::DeviceSpec> devices)
    {
        // The reset removes the devices the fixture added, so device ids taken before it must be
        // looked up again by UID. An empty list leaves the machine without any output.
        casim::reset();
        // The map from display names to UIDs outlives the devices. Without this a name seen
        // earlier could still lead to the UID of a device that is gone.
        MacAudioDeviceDisplayNameUIDMapTestAccess::clear();
        for (const auto& d : devices)
            casim::addDevice (d);
    }
};

// Adds up the differences of red, green and blue and ignores alpha. The default of 24 allows, for
// example, 8 in each channel, enough for antialiasing; a tolerance of 0 asks for the exact colour.
bool near (juce::Colour a, juce::Colour b, int tolerance = 24)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** An output whose name holds the headset's words, as a headset's output may be named. */
casim::DeviceSpec wirelessHeadset (const std::string& name = "Headphones (OLVEX Headset Wireless)")
{
    auto device = casim::stereoDevice (name, "wireless-headset-uid");
    // Without input streams the device is an output alone. Its volume sits on the main element, so
    // tests read and set it there and not on a channel.
    device.input.streams = {};
    device.output.volume = casim::VolumeControls::MainOnly;
    return device;
}

const juce::Colour background (0xff272629), accent (0xff23bcba), secondary (0xff74717a), tooLoud (0xffe05050);
} // namespace

//==============================================================================
TEST_F (HearingSetup, PagesFollowTheHostInTheWindowFromClickToClick)
{
    struct Case
    {
        const char* name;
        std::optional<HeadphoneEQHost> host;
        bool levelPage;
    };
    // The level page belongs to the Mic and the Studio. A headset and a wizard without an
    // interface go from quietSpace straight to howItWorks.
    const Case cases[] = { { "no interface", std::nullopt, false },
                           { "headset", HeadphoneEQHost::Headset, false },
                           { "Mic", HeadphoneEQHost::Mic, true },
                           { "Studio", HeadphoneEQHost::Studio, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto host = c.host ? std::make_shared<RecordingHost> (*c.host) : nullptr;
        auto* wizard = HearingAssessmentSetup::showSetupAsync (host);
        // The window owns the wizard and deletes it on closing, which leaves the plain pointer
        // dangling. The SafePointer turns null at that moment, so it can tell when the wizard is
        // gone.
        juce::Component::SafePointer<HearingAssessmentSetup> alive (wizard);
        ASSERT_TRUE (workerReported (*wizard));
        auto* window = wizard->findParentComponentOfClass<juce::DialogWindow>();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "Binaural Personalization");

        EXPECT_EQ (wizard->getCurrentPage(), Page::welcome);
        EXPECT_EQ (SetupAccess::next (*wizard).getButtonText(), "Get Started");
        EXPECT_FALSE (SetupAccess::back (*wizard).isVisible());
        ASSERT_TRUE (click (SetupAccess::next (*wizard)));
        EXPECT_EQ (SetupAccess::next (*wizard).getButtonText(), "Next");
        ASSERT_TRUE (click (SetupAccess::next (*wizard)));
        EXPECT_EQ (wizard->getCurrentPage(), Page::quietSpace);
        // An interval of 0 means the timer is stopped: this page has nothing to animate or
        // measure.
        EXPECT_EQ (SetupAccess::timerInterval (*wizard), 0);

        // The room check: in from quietSpace, out only by Done, its meter from the floor each time.
        ASSERT_TRUE (click (SetupAccess::checkRoom (*wizard)));
        EXPECT_EQ (wizard->getCurrentPage(), Page::roomCheck);
        EXPECT_FALSE (SetupAccess::next (*wizard).isVisible());
        EXPECT_FALSE (SetupAccess::back (*wizard).isVisible());
        EXPECT_EQ (SetupAccess::timerInterval (*wizard), 33);
        EXPECT_EQ (SetupAccess::roomLevel (*wizard), SetupAccess::roomFloor (*wizard));
        ASSERT_TRUE (click (SetupAccess::done (*wizard)));
        EXPECT_EQ (wizard->getCurrentPage(), Page::quietSpace);

        ASSERT_TRUE (click (SetupAccess::next (*wizard)));
        if (c.levelPage)
        {
            EXPECT_EQ (wizard->getCurrentPage(), Page::setLevel);
            EXPECT_EQ (SetupAccess::timerInterval (*wizard), 66);
            // click returns false at once for a disabled or hidden button, so this neither posts a
            // click nor waits for its timeout.
            EXPECT_FALSE (click (SetupAccess::next (*wizard))) << "Next waits for both levels";
            lockBothLevels (*wizard);
            ASSERT_TRUE (click (SetupAccess::next (*wizard)));
        }
        EXPECT_EQ (wizard->getCurrentPage(), Page::howItWorks);
        EXPECT_EQ (SetupAccess::timerInterval (*wizard), 66);
        ASSERT_TRUE (click (SetupAccess::back (*wizard)));
        // Back takes the same order as Next: it returns to setLevel where the host has that page
        // and skips it otherwise.
        EXPECT_EQ (wizard->getCurrentPage(), c.levelPage ? Page::setLevel : Page::quietSpace);
        if (c.levelPage)
        {
            // Entering the level page discards the levels locked before. Both must be locked again
            // here, or Next would stay disabled and the clicks below would fail.
            EXPECT_EQ (SetupAccess::levelStep (*wizard), 0) << "entered again: from the start";
            lockBothLevels (*wizard);
        }
        ASSERT_TRUE (click (SetupAccess::next (*wizard)));
        ASSERT_TRUE (click (SetupAccess::next (*wizard)));
        EXPECT_EQ (wizard->getCurrentPage(), Page::ready);
        EXPECT_EQ (SetupAccess::timerInterval (*wizard), 33);
        // The last page swaps Next for the start button, so the test can be started from here but
        // not passed by.
        EXPECT_FALSE (SetupAccess::next (*wizard).isVisible());
        EXPECT_TRUE (SetupAccess::start (*wizard).isVisible());
        ASSERT_TRUE (click (SetupAccess::back (*wizard)));
        EXPECT_EQ (wizard->getCurrentPage(), Page::howItWorks);

        window->exitModalState (0);
        // Waiting for the wizard's end keeps the next case from opening its window, and its
        // output, while this one still exists.
        ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return alive == nullptr; })) << "waited for the window to close";
    }
}

TEST_F (HearingSetup, TheWindowIsTheWizardWithItsTitleBarAtEveryHierarchyChange)
{
    auto* wizard = HearingAssessmentSetup::showSetupAsync (nullptr);
    juce::Component::SafePointer<HearingAssessmentSetup> alive (wizard);
    ASSERT_TRUE (workerReported (*wizard));
    auto* window = wizard->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (window, nullptr);
    // The first pass checks the window as it opened, the next two after a further hierarchy
    // change. Adding the title bar must not add up: the height stays 30 + 525 = 555, where a
    // second addition would give 585.
    for (int change = 0; change < 3; ++change)
    {
        if (change > 0)
            wizard->parentHierarchyChanged();
        EXPECT_EQ (wizard->getBounds(), juce::Rectangle<int> (0, 30, 600, 525)) << "the pages' size, " << change;
        EXPECT_EQ (window->getWidth(), 600) << change;
        EXPECT_EQ (window->getHeight(), 555) << change;
    }
    window->exitModalState (0);
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return alive == nullptr; })) << "waited for the window to close";
}

TEST_F (HearingSetup, TheWindowShowsTheLookAndFeelsTitleBarOverTheDialogsBackground)
{
    // Must exist before the window is made, so that the window builds its title bar with this look
    // and feel.
    olvex::test::SharedLookAndFeel lookAndFeel;
    auto* wizard = HearingAssessmentSetup::showSetupAsync (nullptr);
    juce::Component::SafePointer<HearingAssessmentSetup> alive (wizard);
    ASSERT_TRUE (workerReported (*wizard));
    auto* window = wizard->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (window, nullptr);
    expectHearingWindowLook (*window, *wizard, "hearing_setup_window");
    window->exitModalState (0);
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return alive == nullptr; })) << "waited for the window to close";
}

// The page order is asked of the host at each click, whereas the room's floor and threshold are
// taken once, when the wizard is built. The host's answer is switched on quietSpace and again on
// setLevel to show both.
TEST_F (HearingSetup, AHostThatChangesItsAnswerChangesTheOrderFromTheNextClick)
{
    auto host = std::make_shared<RecordingHost> (HeadphoneEQHost::Headset);
    auto wizard = makeWizard (host);
    ASSERT_TRUE (workerReported (*wizard));
    EXPECT_EQ (SetupAccess::roomThreshold (*wizard), -73.0f);
    wizard->goToPage (Page::quietSpace);
    // From here the host answers as a Studio, so the Next click below leads to setLevel although
    // the wizard was built for a headset.
    host->host = HeadphoneEQHost::Studio;
    ASSERT_TRUE (click (SetupAccess::next (*wizard)));
    EXPECT_EQ (wizard->getCurrentPage(), Page::setLevel);
    host->host = HeadphoneEQHost::Headset;
    ASSERT_TRUE (click (SetupAccess::back (*wizard)));
    ASSERT_TRUE (click (SetupAccess::next (*wizard)));
    EXPECT_EQ (wizard->getCurrentPage(), Page::howItWorks);
    EXPECT_EQ (SetupAccess::roomThreshold (*wizard), -73.0f) << "the room values stay as built";

    // Two fresh wizards show that the room values do differ by host. Without this the unchanged
    // -73 above could mean merely that each host has the same threshold.
    for (auto [h, floor, threshold] : { std::tuple (HeadphoneEQHost::Mic, -80.0f, -74.75f), std::tuple (HeadphoneEQHost::Headset, -77.5f, -73.0f) })
    {
        HearingAssessmentSetup other (std::make_shared<RecordingHost> (h));
        EXPECT_EQ (SetupAccess::roomFloor (other), floor);
        EXPECT_EQ (SetupAccess::roomThreshold (other), threshold);
    }
}

TEST_F (HearingSetup, TheLevelPinFollowsThePagesAndEachTickAssertsIt)
{
    auto host = std::make_shared<RecordingHost> (HeadphoneEQHost::Mic);
    auto wizard = makeWizard (host);
    ASSERT_TRUE (workerReported (*wizard));
    // A single entry: the worker's completion has not pinned a second time.
    EXPECT_EQ (host->pins, std::vector<bool> { true }) << "pinned as the wizard opens";
    wizard->goToPage (Page::fit);
    EXPECT_EQ (host->pins, (std::vector<bool> { true, false }));

    wizard->goToPage (Page::quietSpace);
    // Moves well past the 60 ms throttle, so the level sent on entering the page cannot be held
    // back by anything earlier.
    clock.advance (1000);
    ASSERT_TRUE (click (SetupAccess::next (*wizard)));
    EXPECT_EQ (host->pins.back(), true);
    // The slider's 0 to 100 maps onto -70 to 0 dB as value / 100 * 70 - 70, so 50 gives -35.
    EXPECT_EQ (host->levels, std::vector<float> { -35.0f }) << "slider at 50 on entry";
    SetupAccess::slider (*wizard).setValue (70.0, juce::sendNotificationSync);
    // No time has passed since the entry's level, so 70 moves the slider but is not sent. The
    // change to 71 after 60 ms is sent, which makes two levels in total.
    EXPECT_EQ (host->levels.size(), 1u) << "less than 60 ms after the entry's level";
    clock.advance (60);
    SetupAccess::slider (*wizard).setValue (71.0, juce::sendNotificationSync);
    // Written in the same order of float operations as the wizard's result, because the comparison
    // is exact. For 71 it comes to about -20.3 dB.
    EXPECT_EQ (host->levels.back(), 71.0f / 100.0f * 70.0f - 70.0f);

    // Back and at once forward: step 0, slider 50, but no level within 60 ms of the last.
    ASSERT_TRUE (click (SetupAccess::back (*wizard)));
    EXPECT_EQ (host->pins.back(), false) << "quietSpace releases the pin";
    ASSERT_TRUE (click (SetupAccess::next (*wizard)));
    EXPECT_EQ (SetupAccess::levelStep (*wizard), 0);
    EXPECT_EQ (SetupAccess::slider (*wizard).getValue(), 50.0);
    // The slider is back at 50 but the last level sent is still the one for 71. The throttle
    // counts from the last send, across page changes, so a quick return skips the entry's level
    // until 60 ms have passed.
    EXPECT_EQ (host->levels.size(), 2u);
    ASSERT_TRUE (click (SetupAccess::back (*wizard)));
    clock.advance (60);
    ASSERT_TRUE (click (SetupAccess::next (*wizard)));
    EXPECT_EQ (host->levels.back(), -35.0f);

    // Forward keeps the pin, and every tick asserts it again.
    lockBothLevels (*wizard);
    ASSERT_TRUE (click (SetupAccess::next (*wizard)));
    const auto before = host->pins.size();
    // Three ticks of the 66 ms page timer, hence three more pins.
    clock.advance (66 * 3);
    EXPECT_EQ (host->pins.size(), before + 3);
    EXPECT_TRUE (std::all_of (host->pins.begin() + (long) before, host->pins.end(), [] (bool on) { return on; }));
    ASSERT_TRUE (click (SetupAccess::next (*wizard)));
    clock.advance (33);
    // Three ticks on the last page and one 33 ms tick on this one make four. The page change
    // itself adds no pin and no release, so the level is never let go between the two pages.
    EXPECT_EQ (host->pins.size(), before + 4);
    EXPECT_EQ (host->pins.back(), true);
}

TEST_F (HearingSetup, TheRoomMeterFollowsTheMicAndIgnoresReadingsThatAreNoNumber)
{
    auto host = std::make_shared<RecordingHost> (HeadphoneEQHost::Mic);
    auto wizard = makeWizard (host);
    wizard->goToPage (Page::roomCheck);
    host->micLevelDb = -60.0f;
    clock.advance (33);
    // One tick moves the meter 35 % of the way to the reading: from the floor of -80 towards -60
    // is 20 dB, of which 7 are taken, giving -73.
    EXPECT_FLOAT_EQ (SetupAccess::roomLevel (*wizard), -80.0f + 20.0f * 0.35f);
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // A NaN taken into the smoothing would stay in the meter for good, since each later value
        // builds on the one before. Both bad readings must leave -73 as it was.
        host->micLevelDb = bad;
        clock.advance (33);
        EXPECT_FLOAT_EQ (SetupAccess::roomLevel (*wizard), -73.0f);
    }

    auto alone = makeWizard (nullptr);
    alone->goToPage (Page::roomCheck);
    // Ten ticks, so a meter that drifted without an interface would have moved by now.
    clock.advance (330);
    EXPECT_EQ (SetupAccess::roomLevel (*alone), -80.0f) << "no interface: the meter stays at the floor";
}

//==============================================================================
TEST_F (HearingSetup, ALevelStepWithAMicMovesItsHeadphoneLevel)
{
    // Follows one Mic through the whole level step on its real adapter: the pin, the throttled
    // drag, both locks with their holds, and the way back to the comfortable level.
    SimulatedMic device;
    auto wizard = makeWizard (device.adapter);
    ASSERT_TRUE (workerReported (*wizard));
    EXPECT_EQ (device.level(), -35.0f) << "pinned at once to the adapter's test level";
    wizard->goToPage (Page::fit);
    // The pin remembers the level it replaced and gives it back on release, so the user's -10 dB
    // returns when the wizard leaves for a page without the pin.
    EXPECT_EQ (device.level(), -10.0f) << "released on fit";
    wizard->goToPage (Page::setLevel);
    EXPECT_EQ (device.level(), -35.0f);

    ASSERT_TRUE (click (SetupAccess::lock (*wizard)));
    EXPECT_EQ (SetupAccess::lock (*wizard).getButtonText(), "Lock Comfort");
    EXPECT_TRUE (SetupAccess::clip (*wizard).playing);
    EXPECT_TRUE (SetupAccess::clip (*wizard).looping) << "the music";

    // A one-second drag across the slider, an event every 10 ms.
    auto& slider = SetupAccess::slider (*wizard);
    // Puts the last send more than 60 ms back, so that sends during the drag are not held up by
    // the one before it.
    clock.advance (100);
    const auto writesBefore = device.levelWrites();
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // Events are built by hand with a fixed press point at x = 11. The last argument marks them as
    // moved, as in a real drag, so the slider does not take them for a plain click.
    const auto event = [&] (float x) {
        const juce::Point<float> at (x, (float) slider.getHeight() / 2.0f);
        return juce::MouseEvent (mouse, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider,
                                 juce::Time::getCurrentTime(), { 11.0f, at.y }, juce::Time::getCurrentTime(), 1, true);
    };
    slider.mouseDown (event (11.0f));
    for (int i = 1; i <= 100; ++i)
    {
        clock.advance (10);
        // The drag runs from x = 11 to 11 + 100 * 4 = 411 over 100 * 10 = 1000 ms, with a new
        // value to send at nearly every event.
        slider.mouseDrag (event (11.0f + (float) i * 4.0f));
    }
    const auto sendsWhileDragging = device.levelWrites() - writesBefore;
    slider.mouseUp (event (411.0f));
    // 1000 ms / 60 ms is 16.7, so 16 or 17 levels pass the throttle. The lower bound shows that
    // the device follows the drag and does not just get its end.
    EXPECT_LE (sendsWhileDragging, 17) << "one level per 60 ms";
    EXPECT_GE (sendsWhileDragging, 15);
    // The end of the drag is sent whatever the throttle says. Otherwise the device could stay at a
    // value up to 60 ms old while the slider shows another.
    EXPECT_EQ (device.levelWrites() - writesBefore, sendsWhileDragging + 1) << "and one as the drag ends";
    EXPECT_EQ (device.level(), (float) slider.getValue() / 100.0f * 70.0f - 70.0f);

    clock.advance (100);
    slider.setValue (80.0, juce::sendNotificationSync);
    // 80 / 100 * 70 - 70 = -14 dB, the level the step must come back to at its end.
    EXPECT_EQ (device.level(), -14.0f);
    ASSERT_TRUE (click (SetupAccess::lock (*wizard)));
    EXPECT_FALSE (SetupAccess::lock (*wizard).isEnabled());
    EXPECT_TRUE (SetupAccess::holding (*wizard)) << "\"Good!\"";
    clock.advance (1399);
    EXPECT_TRUE (SetupAccess::holding (*wizard));
    EXPECT_FALSE (SetupAccess::lock (*wizard).isEnabled());
    // The hold lasts 1400 ms but is ended by a tick. With ticks 66 ms apart, the first one at or
    // after 1400 ms comes at 1465 ms at the latest, which is 1399 + 66.
    clock.advance (66);
    EXPECT_FALSE (SetupAccess::holding (*wizard));
    EXPECT_EQ (SetupAccess::lock (*wizard).getButtonText(), "Lock Quiet");
    EXPECT_TRUE (SetupAccess::lock (*wizard).isEnabled());

    slider.setValue (20.0, juce::sendNotificationSync);
    EXPECT_EQ (device.level(), -56.0f);
    ASSERT_TRUE (click (SetupAccess::lock (*wizard)));
    EXPECT_FALSE (SetupAccess::clip (*wizard).playing) << "the music stops";
    clock.advance (249);
    // The quiet level stays for 250 ms after the music is stopped. Raising the level sooner could
    // let the end of the music through at the comfortable volume.
    EXPECT_EQ (device.level(), -56.0f);
    clock.advance (1);
    EXPECT_EQ (device.level(), -14.0f) << "back to the comfortable level";
    EXPECT_TRUE (SetupAccess::holding (*wizard)) << "\"Good! All done.\"";
    EXPECT_FALSE (SetupAccess::next (*wizard).isEnabled());
    // 250 + 1150 = 1400 ms completes the hold, and 66 ms more covers the tick that ends it and
    // moves the step to 3.
    clock.advance (1150 + 66);
    EXPECT_EQ (SetupAccess::levelStep (*wizard), 3);
    EXPECT_FALSE (SetupAccess::lock (*wizard).isVisible());
    EXPECT_TRUE (SetupAccess::next (*wizard).isEnabled());
    EXPECT_EQ (SetupAccess::comfort (*wizard), 80.0f);
    EXPECT_EQ (SetupAccess::quiet (*wizard), 20.0f);
}

TEST_F (HearingSetup, PlayWhileTheOutputOpensSaysLoadingAndStartsTheMusicAfterIt)
{
    // Must come before makeWizard, which starts the worker the gate is to hold. As the first local
    // it is also destroyed last, so the wizard goes before the gate is taken away.
    SetupAccess::Gate gate;
    auto host = std::make_shared<RecordingHost> (HeadphoneEQHost::Mic);
    auto wizard = makeWizard (host);
    wizard->goToPage (Page::quietSpace);
    wizard->goToPage (Page::setLevel);
    // There is no output to play on yet, so the press is remembered: the button is disabled and
    // shows that it is loading, and the completion acts on it later.
    ASSERT_TRUE (click (SetupAccess::lock (*wizard)));
    EXPECT_EQ (SetupAccess::lock (*wizard).getButtonText(), "Loading...");
    EXPECT_FALSE (SetupAccess::lock (*wizard).isEnabled());
    gate.release();
    ASSERT_TRUE (workerReported (*wizard));
    EXPECT_EQ (SetupAccess::lock (*wizard).getButtonText(), "Lock Comfort");
    EXPECT_TRUE (SetupAccess::lock (*wizard).isEnabled());
    EXPECT_FALSE (SetupAccess::clip (*wizard).playing);
    clock.advance (249);
    EXPECT_FALSE (SetupAccess::clip (*wizard).playing);
    clock.advance (1);
    EXPECT_TRUE (SetupAccess::clip (*wizard).playing) << "the music 250 ms after the output opened";
    // 14 s at 48 kHz: 14 * 48,000 = 672,000 frames.
    EXPECT_EQ (SetupAccess::clip (*wizard).frames, 672'000);
}

//==============================================================================
TEST_F (HearingSetup, TheExampleClipIsThreePipsLeftAPauseAndThreeRight)
{
    // At 48 kHz the clip is 30,715 frames on the left, 28,800 of pause (0.6 s) and 30,715 on the
    // right: 90,230 in all, with the right ear starting at 59,515.
    const auto clip = HearingAssessmentSetup::generateSampleTone (48000.0);
    ASSERT_EQ (clip.getNumChannels(), 2);
    ASSERT_EQ (clip.getNumSamples(), 90'230);
    const auto pip = TonePlaybackSource::renderPresentation (0, 1000, 0, 48000.0);
    for (int ear = 0; ear < 2; ++ear)
    {
        const int start = ear == 0 ? 0 : 59'515;
        for (int i = 0; i < 30'715; ++i)
            ASSERT_NEAR (clip.getSample (ear, start + i), pip.getSample (0, i), 2e-4f) << "ear " << ear << ", frame " << i;
        // Checks the opposite channel over the same span, so a tone that leaked into both ears
        // would be found here even though the presented ear matches.
        EXPECT_EQ (clip.getMagnitude (1 - ear, start, 30'715), 0.0f) << "the other ear is silent";
    }
    EXPECT_EQ (clip.getMagnitude (0, 30'715, 28'800), 0.0f);
    EXPECT_EQ (clip.getMagnitude (1, 0, 59'515), 0.0f);
    // The pips start 11,518 frames apart. Each rises from exactly zero, so its first frame is
    // silent and the next is not; a pip that began at full height would click.
    for (const int onset : { 0, 11'518, 23'036 })
    {
        EXPECT_EQ (clip.getSample (0, onset), 0.0f);
        EXPECT_NE (clip.getSample (0, onset + 1), 0.0f) << onset;
    }
    // The lengths are worked out for the output's own rate and not stretched from 48 kHz. The
    // pause is again 0.6 s: 0.6 * 44,100 = 26,460 frames.
    EXPECT_EQ (HearingAssessmentSetup::generateSampleTone (44100.0).getNumSamples(), 2 * 28'219 + 26'460);
}

TEST_F (HearingSetup, TheMusicClipSkipsItsFirstSecondAtAnRmsOfPointOneFour)
{
    struct Case
    {
        double rate;
        int frames;
    };
    // Both lengths are 14 s: 672,000 / 48,000 and 617,400 / 44,100.
    for (const auto c : { Case { 48000.0, 672'000 }, Case { 44100.0, 617'400 } })
    {
        const auto clip = HearingAssessmentSetup::buildMusicClip (c.rate);
        ASSERT_EQ (clip.getNumChannels(), 2);
        EXPECT_EQ (clip.getNumSamples(), c.frames) << c.rate;
        double sum = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < clip.getNumSamples(); ++i)
                sum += (double) clip.getSample (ch, i) * clip.getSample (ch, i);
        // The RMS is taken over both channels together, hence the division by twice the frames.
        // The music is normalised before it is resampled, and resampling shifts the RMS a little,
        // so 44.1 kHz gets the wider tolerance.
        EXPECT_NEAR (std::sqrt (sum / (2.0 * clip.getNumSamples())), 0.14, c.rate == 48000.0 ? 1e-4 : 2e-3) << c.rate;
    }
}

TEST_F (HearingSetup, AClipLoopsFromTheNextBlockOrStopsAndALockedBlockIsSilent)
{
    HearingAssessmentSetup::SampleToneSource source;
    juce::AudioBuffer<float> clip (1, 300);
    // A ramp from 1 to 300 makes each sample name its own place in the clip: frame i holds i + 1,
    // and 0 can only mean silence.
    for (int i = 0; i < 300; ++i)
        clip.setSample (0, i, (float) (i + 1));
    juce::AudioBuffer<float> block (2, 256);
    const auto render = [&] {
        block.clear();
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    };
    for (const bool loop : { true, false })
    {
        // play gets a copy of the clip, as the same ramp is needed again, and it starts from the
        // first frame whatever played before.
        source.play (juce::AudioBuffer<float> (clip), loop);
        render();
        EXPECT_EQ (block.getSample (1, 255), 256.0f) << "a mono clip fills both channels";
        render();
        // The first block used 256 of the 300 frames, so 44 are left: frames 0 to 43 of this
        // block, the last holding 300, then 212 frames of silence.
        EXPECT_EQ (block.getSample (0, 43), 300.0f);
        EXPECT_EQ (block.getMagnitude (0, 44, 212), 0.0f) << "the block in which it ends is padded";
        render();
        // A loop begins again at the start of the next block and not in the middle of this one, so
        // a gap of less than a block lies between two rounds.
        EXPECT_EQ (block.getSample (0, 0), loop ? 1.0f : 0.0f);
    }
    source.play (juce::AudioBuffer<float> (clip), true);
    {
        // The lock is held on this same thread and a SpinLock is not re-entrant, so a source that
        // waited for it would hang here. It has to try the lock and give up.
        const juce::SpinLock::ScopedLockType held (SetupAccess::lockOf (source));
        block.clear();
        for (int i = 0; i < 256; ++i)
            block.setSample (0, i, 9.0f);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        EXPECT_EQ (block.getMagnitude (0, 256), 0.0f) << "silence while the message thread holds the lock";
    }
    render();
    // The silent block did not move the play position, so the clip goes on from the frame it was
    // at, here its first.
    EXPECT_EQ (block.getSample (0, 0), 1.0f) << "nothing lost";
}

TEST_F (HearingSetup, TheExamplePlaysSampleExactOnTheHeadsetsHeadphonesOnceWhenTheWarmUpCompletes)
{
    const auto headset = wirelessHeadset();
    onlyDevices ({ speakers(), headset });
    SetupAccess::Gate gate;
    auto wizard = makeWizard (std::make_shared<RecordingHost> (HeadphoneEQHost::Headset));
    wizard->goToPage (Page::howItWorks);
    ASSERT_TRUE (click (SetupAccess::playExample (*wizard)));
    EXPECT_EQ (SetupAccess::playExample (*wizard).getButtonText(), "Loading...");
    EXPECT_FALSE (SetupAccess::playExample (*wizard).isEnabled());
    // Both recordings start while the worker is still held, so not even the first frame of the
    // example can be missed, on whichever output it might come.
    casim::startRecording (headset.uid, 200'000);
    casim::startRecording ("speakers-uid", 200'000);
    gate.release();
    ASSERT_TRUE (workerReported (*wizard));
    EXPECT_EQ (SetupAccess::device (*wizard)->getCurrentDeviceName(), "Headphones (OLVEX Headset Wireless)");
    EXPECT_EQ (SetupAccess::playExample (*wizard).getButtonText(), "Play Example");
    EXPECT_TRUE (SetupAccess::playExample (*wizard).isEnabled());

    casim::setRealTimeCheck (true);
    // More than twice the clip's 90,230 frames, so an example that started a second time would
    // show in the recording.
    casim::advanceFrames (190'000);
    casim::setRealTimeCheck (false);
    // Where the check cannot run, its count would say nothing, so it is not read.
    if (casim::realTimeCheckAvailable())
    {
        EXPECT_EQ (casim::realTimeViolations(), 0u);
    }
    const auto channels = casim::recording (headset.uid).channels;
    const auto clip = HearingAssessmentSetup::generateSampleTone (48000.0);
    // The onset is found on the left, which plays first, and used for both channels. The right one
    // must therefore match in its timing against the left and not just in its shape.
    const auto onset = onsetIn (channels[0]);
    EXPECT_TRUE (plays (channels[0], onset, clip.getReadPointer (0), 90'230)) << "once, sample-exact";
    EXPECT_TRUE (plays (channels[1], onset, clip.getReadPointer (1), 90'230));
    EXPECT_TRUE (silent (casim::recording ("speakers-uid").channels[0]));
}

TEST_F (HearingSetup, TheMusicLoopsOnAFortyFourKilohertzOutput)
{
    const auto mic = makersDevice ("OLVEX Mic", ProductId::mic, 2, 44100.0);
    onlyDevices ({ speakers(), mic });
    SimulatedMic device;
    auto wizard = makeWizard (device.adapter);
    ASSERT_TRUE (workerReported (*wizard));
    // This is checked before the first press of Play: decoding and resampling are the worker's, so
    // the press has no such work left for the message thread.
    EXPECT_EQ (SetupAccess::preparedMusic (*wizard), (std::pair<double, int> { 44100.0, 617'400 }))
        << "decoded for the output's rate by the worker, before anyone asks for it";
    wizard->goToPage (Page::setLevel);
    ASSERT_TRUE (click (SetupAccess::lock (*wizard)));
    const auto clip = HearingAssessmentSetup::buildMusicClip (44100.0);
    ASSERT_EQ (SetupAccess::clip (*wizard).frames, 617'400);

    casim::startRecording (mic.uid, 700'000);
    casim::setRealTimeCheck (true);
    // 22,600 frames more than the clip's 617,400, enough to reach the start of its second round.
    casim::advanceFrames (640'000, 44100.0);
    casim::setRealTimeCheck (false);
    if (casim::realTimeCheckAvailable())
    {
        EXPECT_EQ (casim::realTimeViolations(), 0u);
    }
    const auto left = casim::recording (mic.uid).channels[0];
    // The clip from the cycle after the press, the padded rest of its last block, then again.
    const auto firstSound = [&] (size_t from) {
        while (from < left.size() && left[from] == 0.0f)
            ++from;
        return from;
    };
    // The search for sound finds the first frame that is not zero, which is this many frames into
    // the clip. Taking them off again gives the frame where the clip itself began.
    size_t lead = 0; // the resampler's first output frames are silent
    while (clip.getSample (0, (int) lead) == 0.0f)
        ++lead;
    const auto onset = firstSound (0) - lead;
    ASSERT_LT (onset, 2048u);
    for (size_t i = 0; i < 617'400; ++i)
        ASSERT_EQ (left[onset + i], clip.getSample (0, (int) i)) << i;
    const auto again = firstSound (onset + 617'400) - lead;
    // The last block is padded with silence to its end, so the second round may begin up to a
    // block later, but not 512 frames or more.
    EXPECT_LT (again, onset + 617'400 + 512) << "from the next block";
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ (left[again + i], clip.getSample (0, (int) i)) << "it starts over: " << i;
}

TEST_F (HearingSetup, ACompletionActsOnThePageShownWhenItArrives)
{
    // With no output present the first opening fails, so it is the press of Play Example further
    // down that opens one.
    onlyDevices ({});
    auto host = std::make_shared<RecordingHost> (HeadphoneEQHost::Mic);
    auto wizard = makeWizard (host);
    ASSERT_TRUE (workerReported (*wizard));
    wizard->goToPage (Page::howItWorks);
    ASSERT_TRUE (workerReported (*wizard));
    EXPECT_FALSE (SetupAccess::deviceOpen (*wizard)) << "no output to open yet";

    // Play Example opens the output; before it has, the user goes back to the level page. The
    // completion finds setLevel: it sends the slider's level and starts the music 250 ms later.
    casim::addDevice (speakers());
    casim::addDevice (makersDevice ("OLVEX Mic", ProductId::mic));
    // Made after the first worker has reported, so it holds just the opening that Play Example
    // starts.
    SetupAccess::Gate gate;
    ASSERT_TRUE (click (SetupAccess::playExample (*wizard)));
    EXPECT_EQ (SetupAccess::playExample (*wizard).getButtonText(), "Loading...");
    ASSERT_TRUE (click (SetupAccess::back (*wizard)));
    ASSERT_EQ (wizard->getCurrentPage(), Page::setLevel);
    const auto levelsBefore = host->levels.size();
    // Just 10 ms after the level page was entered, an ordinary send would fall to the 60 ms
    // throttle. The extra level counted below therefore shows that the completion sends without
    // it.
    clock.advance (10);
    gate.release();
    ASSERT_TRUE (workerReported (*wizard));
    ASSERT_TRUE (SetupAccess::deviceOpen (*wizard));
    EXPECT_EQ (host->levels.size(), levelsBefore + 1) << "the slider's level, unthrottled";
    // The completion gives this button its text back although its page is no longer shown;
    // otherwise it would still say it was loading on the next visit.
    EXPECT_EQ (SetupAccess::playExample (*wizard).getButtonText(), "Play Example");
    EXPECT_FALSE (SetupAccess::clip (*wizard).playing);
    clock.advance (250);
    EXPECT_TRUE (SetupAccess::clip (*wizard).playing);
    EXPECT_TRUE (SetupAccess::clip (*wizard).looping) << "the music of the page shown, not the example";
}

TEST_F (HearingSetup, AnExampleThatWaitedGetsItsButtonBackWhereverTheWarmUpEnds)
{
    struct Case
    {
        const char* name;
        bool outputs;
        Page leaveFor;
    };
    for (const auto& c : { Case { "opened, on another page", true, Page::ready }, Case { "failed, on its page", false, Page::howItWorks } })
    {
        SCOPED_TRACE (c.name);
        // This removes the outputs, so the worker ends without opening one. The other case keeps
        // the fixture's devices.
        if (! c.outputs)
            onlyDevices ({});
        SetupAccess::Gate gate;
        auto wizard = makeWizard (std::make_shared<RecordingHost> (HeadphoneEQHost::Headset));
        wizard->goToPage (Page::howItWorks);
        ASSERT_TRUE (click (SetupAccess::playExample (*wizard)));
        wizard->goToPage (c.leaveFor);
        gate.release();
        ASSERT_TRUE (workerReported (*wizard));
        EXPECT_FALSE (SetupAccess::clip (*wizard).playing) << "nothing plays away from its page or without an output";
        // The button is looked at on its own page again, as the user would find it: a press that
        // waited must not leave it disabled, whether the opening succeeded or not.
        wizard->goToPage (Page::howItWorks);
        EXPECT_EQ (SetupAccess::playExample (*wizard).getButtonText(), "Play Example");
        EXPECT_TRUE (SetupAccess::playExample (*wizard).isEnabled());
    }
}

//==============================================================================
TEST_F (HearingSetup, TheHeadphoneOutputIsChosenByBothWords)
{
    // The second name has the headset's words but not "Headphones", and the third has both in
    // lower case: a match needs both and ignores case. With a name given, as for the Mic, that one
    // decides which headphones are meant.
    const juce::StringArray names { "Speakers", "OLVEX Headset Wireless", "headphones (olvex headset wireless)", "Headphones (OLVEX Mic)" };
    EXPECT_EQ (HearingAssessmentSetup::findTargetSampleOutputName (names, {}), "headphones (olvex headset wireless)");
    EXPECT_EQ (HearingAssessmentSetup::findTargetSampleOutputName (names, "OLVEX Mic"), "Headphones (OLVEX Mic)");
    EXPECT_EQ (HearingAssessmentSetup::findTargetSampleOutputName (names, "OLVEX Studio"), "");
    EXPECT_EQ (HearingAssessmentSetup::findTargetSampleOutputName ({ "OLVEX Headset" }, {}), "");
}

TEST_F (HearingSetup, TheOutputsVolumeIsHeldWhileTheWizardIsOpenAndTheLevelPinRevokedOnClose)
{
    struct Case
    {
        const char* name;
        casim::DeviceSpec device;
        std::optional<HeadphoneEQHost> host;
        const char* chosen;
        const char* pinned;
        float pin;
    };
    // Without "Headphones" in its name this output is not recognised, so the wizard falls back to
    // the speakers, and it is their volume that is held.
    auto plainHeadset = wirelessHeadset ("OLVEX Headset Wireless");
    auto channelsOnly = makersDevice ("OLVEX Mic", ProductId::mic);
    channelsOnly.output.volume = casim::VolumeControls::PerChannel;
    auto monoChannel = makersDevice ("OLVEX Mic", ProductId::mic, 1);
    monoChannel.output.volume = casim::VolumeControls::PerChannel;
    const Case cases[] = {
        { "headset", wirelessHeadset(), HeadphoneEQHost::Headset,
          "Headphones (OLVEX Headset Wireless)", "Headphones (OLVEX Headset Wireless)", 0.5f },
        { "no Headphones in the name", plainHeadset, HeadphoneEQHost::Headset, "Speakers", "Speakers", 0.5f },
        { "no interface", wirelessHeadset(), std::nullopt,
          "Headphones (OLVEX Headset Wireless)", "Headphones (OLVEX Headset Wireless)", 0.5f },
        { "Mic", makersDevice ("OLVEX Mic", ProductId::mic), HeadphoneEQHost::Mic, "Headphones (OLVEX Mic)", "Headphones (OLVEX Mic)", 1.0f },
        { "Mic, channel volumes only", channelsOnly, HeadphoneEQHost::Mic, "Headphones (OLVEX Mic)", "Headphones (OLVEX Mic)", 1.0f },
        // Channel 2's write fails on a single channel: channel 1's holds the volume all the same.
        { "Mic, one channel with its own volume", monoChannel, HeadphoneEQHost::Mic, "Headphones (OLVEX Mic)", "Headphones (OLVEX Mic)", 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        onlyDevices ({ speakers(), c.device });
        const auto target = casim::deviceForUID (std::string (c.pinned) == "Speakers" ? "speakers-uid" : c.device.uid);
        // The element to read comes from the case's name: a name with "channel" in it means the
        // device has no main volume and channel 1 is read. Renaming a case can therefore change
        // what it checks.
        const AudioObjectPropertyElement element = juce::String (c.name).contains ("channel") ? 1 : kAudioObjectPropertyElementMain;
        // 0.3 stands for the user's own volume. It differs from both held values, 0.5 and 1.0, so
        // the hold and its end can each be seen.
        setVolume (target, 0.3f, element);
        auto host = c.host ? std::make_shared<RecordingHost> (*c.host) : nullptr;
        // The wizard has two ways out: closing it, and starting the test. Both must give the
        // output's volume back, but they treat the host's level pin differently.
        for (const bool start : { false, true })
        {
            auto wizard = makeWizard (host);
            ASSERT_TRUE (workerReported (*wizard));
            EXPECT_EQ (SetupAccess::device (*wizard)->getCurrentDeviceName(), c.chosen);
            EXPECT_EQ (SetupAccess::pinnedOutput (*wizard), c.pinned);
            EXPECT_EQ (volumeOf (target, element), c.pin);
            wizard->goToPage (Page::howItWorks);
            const auto pinsBefore = host != nullptr ? host->pins.size() : 0;
            if (start)
            {
                wizard->goToPage (Page::ready);
                ASSERT_TRUE (click (SetupAccess::start (*wizard)));
            }
            wizard.reset();
            EXPECT_EQ (volumeOf (target, element), 0.3f) << (start ? "after Start Calibration too" : "closed");
            if (host != nullptr)
            {
                // Closing adds one call, the release. After the start button there is none: the
                // pin stays in place for the test that follows, so the level does not jump in
                // between.
                ASSERT_EQ (host->pins.size(), pinsBefore + (start ? 0 : 1));
                if (! start)
                {
                    EXPECT_FALSE (host->pins.back()) << "the level pin revoked";
                }
            }
            // After the start button the output may have been handed over and kept for the test.
            // It is released so the next round opens its own and finds the volume free.
            HearingAssessment::releaseWarmDevice();
            closeWindows();
        }
    }
}

TEST_F (HearingSetup, AWizardLeavingWhileItsWorkerOpensWaitsABoundedTimeAndTheWorkerUndoesItsWork)
{
    setVolume (micId, 0.3f);
    SetupAccess::Gate gate;
    auto wizard = makeWizard (std::make_shared<RecordingHost> (HeadphoneEQHost::Mic));
    // The worker and the wizard share this state. Keeping a reference lets the test look at what
    // the worker leaves behind once the wizard is gone.
    auto output = SetupAccess::output (*wizard);
    const auto before = juce::Time::getMillisecondCounter();
    wizard.reset();
    // Measured in real time, because the destructor really waits. The worker is still behind the
    // gate, so a destructor without a time limit would never return.
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 5000u) << "the destructor did not wait for the held worker";
    EXPECT_FALSE (SetupAccess::workerFinished (*output));
    gate.release();
    // Once released, the worker finds that nobody waits for its output any more. It must close the
    // device and end the volume hold itself, since no wizard is left to do it.
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return SetupAccess::workerFinished (*output); }, 10'000))
        << "the abandoned worker's end";
    EXPECT_FALSE (output->sampleDeviceOpen.load());
    EXPECT_FALSE (output->sampleDeviceManager->isOpen()) << "it closed what it opened";
    EXPECT_EQ (volumeOf (micId), 0.3f) << "and gave the volume back";
}

//==============================================================================
TEST_F (HearingSetup, StartCalibrationHandsTheOpenOutputToTheTestItOpensAfterOneHundredMilliseconds)
{
    struct Case
    {
        const char* name;
        std::optional<HeadphoneEQHost> host;
        const char* prefix;
    };
    const Case cases[] = { { "Mic", HeadphoneEQHost::Mic, "OLVEX Mic" }, { "Studio", HeadphoneEQHost::Studio, "OLVEX Studio" }, { "headset", HeadphoneEQHost::Headset, "" }, { "no interface", std::nullopt, "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Leaves a curve from an earlier run waiting. Start must drop it, or the new test would
        // take over a compensation that was not chosen for it.
        HearingAssessmentResults::depositHeadphoneCompensation ({ 100.0f }, { 1.0f }, "Old curve");
        auto* wizard = HearingAssessmentSetup::showSetupAsync (c.host ? std::make_shared<RecordingHost> (*c.host) : nullptr);
        juce::Component::SafePointer<HearingAssessmentSetup> alive (wizard);
        ASSERT_TRUE (workerReported (*wizard));
        // Kept as a bare address to compare with later: the test must go on with this very manager
        // and not with a second one opened on the same device.
        auto* opened = SetupAccess::device (*wizard);
        wizard->goToPage (Page::ready);
        // Triggered directly and not through click, which removes its listener from the button
        // afterwards. This press closes the window, and the button may be gone by then.
        SetupAccess::start (*wizard).triggerClick();
        ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return alive == nullptr; })) << "waited for the wizard's window to close";
        ASSERT_EQ (HearingAssessment::s_warmDevice.get(), opened) << "the wizard's own output";
        EXPECT_TRUE (opened->isOpen());

        HearingAssessmentResults taken;
        taken.takePendingHeadphoneCompensation();
        EXPECT_TRUE (taken.headphoneCurveFreqHz.isEmpty());
        EXPECT_EQ (taken.headphoneName, "");

        // The dialog opens exactly 100 ms after the start: nothing is modal at 99 ms and the
        // window is there at 100.
        clock.advance (99);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        clock.advance (1);
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "Binaural Personalization Calibration");
        auto* dialog = dynamic_cast<HearingAssessmentDialog*> (window->getContentComponent());
        ASSERT_NE (dialog, nullptr);
        auto& engine = DialogAccess::engine (*dialog);
        EXPECT_EQ (engine.targetPrefix, c.prefix);
        // Lets the dialog get as far as starting its test, because the output in use can be told
        // only from a running engine.
        clock.advance (2000);
        ASSERT_TRUE (engine.isRunning());
        EXPECT_EQ (Access::active (engine), opened) << "the test plays on the wizard's output";
        // The dialog goes first, since its engine plays on the output that may be released next.
        closeWindows();
        HearingAssessment::releaseWarmDevice();
    }
}

TEST_F (HearingSetup, StartCalibrationWithTheOutputClosedHandsNothingOver)
{
    SetupAccess::Gate gate;
    auto kept = std::make_unique<OutputDeviceManager>();
    // The address outlives the move below and is what tells later whether the stored manager is
    // still the same one.
    auto* keptRaw = kept.get();
    HearingAssessment::storeWarmDevice (std::move (kept));
    auto wizard = makeWizard (std::make_shared<RecordingHost> (HeadphoneEQHost::Mic));
    wizard->goToPage (Page::ready);
    // The gate still holds the worker, so the wizard has no open output to give. It must leave the
    // stored manager alone and not replace it with one that is closed.
    ASSERT_TRUE (click (SetupAccess::start (*wizard)));
    EXPECT_EQ (HearingAssessment::s_warmDevice.get(), keptRaw);
    // Released before the wizard is destroyed, so its destructor meets a worker that can finish
    // and need not run into its time limit.
    gate.release();
    wizard.reset();
    // The wizard no longer exists here. The delayed opening must therefore stand on its own and
    // use nothing of the wizard.
    clock.advance (100);
    EXPECT_NE (dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent()), nullptr) << "the test dialog opens all the same";
}

TEST_F (HearingSetup, NewOnThePickerOpensTheWizardForThePagesHost)
{
    HearingProfileDialogsImpl dialogs;
    dialogs.startNewProfile (std::make_shared<RecordingHost> (HeadphoneEQHost::Studio));
    auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    auto* wizard = dynamic_cast<HearingAssessmentSetup*> (window->getContentComponent());
    ASSERT_NE (wizard, nullptr);
    EXPECT_EQ (wizard->getCurrentPage(), Page::welcome);
    // The window is closed by the fixture's teardown. Waiting here lets the worker finish first,
    // so it does not reach into the devices while they are taken down.
    EXPECT_TRUE (workerReported (*wizard));
}

//==============================================================================
namespace
{
/** The x of each dot on the dots' row: runs of the accent or the secondary colour. */
std::vector<std::pair<int, bool>> dotsOf (const juce::Image& image, float s)
{
    // The middle of the dots' row: at 600 by 525 that is 525 - 16 + 3 = 512. The sizes are cut to
    // whole pixels one by one, as in the layout, so that the row is met at both scales.
    const int y = image.getHeight() - (int) (16.0f * s) + (int) (6.0f * s) / 2;
    std::vector<std::pair<int, bool>> dots;
    bool inside = false;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto p = image.getPixelAt (x, y);
        const bool lit = near (p, accent, 40);
        const bool dim = near (p, secondary, 40);
        // A dot is entered once, at its left edge, and its first matching pixel decides whether it
        // counts as lit. The background between two dots ends the run.
        if ((lit || dim) && ! inside)
            dots.emplace_back (x, lit);
        inside = lit || dim;
    }
    return dots;
}
} // namespace

TEST_F (HearingSetup, EveryPageDrawsItsFrameAtBothSizes)
{
    for (const int width : { 600, 840 })
    {
        const float s = (float) width / 600.0f;
        for (const auto host : { HeadphoneEQHost::Mic, HeadphoneEQHost::Headset })
        {
            auto wizard = makeWizard (std::make_shared<RecordingHost> (host), width);
            ASSERT_TRUE (workerReported (*wizard));
            const bool six = host == HeadphoneEQHost::Mic;
            // The number is the dot that must be lit. Without the level page the later pages move
            // down by one, and the room check, a side step from quietSpace, lights none.
            const std::pair<Page, int> pages[] = { { Page::welcome, 0 }, { Page::fit, 1 }, { Page::quietSpace, 2 }, { Page::setLevel, 3 }, { Page::howItWorks, six ? 4 : 3 }, { Page::ready, six ? 5 : 4 }, { Page::roomCheck, -1 } };
            for (const auto& [page, lit] : pages)
            {
                if (page == Page::setLevel && ! six)
                    continue;
                wizard->goToPage (page);
                const auto image = olvex::test::renderComponent (*wizard, width, width * 525 / 600);
                // Indexed by the page's numeric value, so the names must stay in the order of the
                // Page enum.
                static const char* const pageNames[] = { "welcome", "fit", "quietSpace", "setLevel", "howItWorks", "ready", "roomCheck" };
                const auto name = juce::String ("hearing_setup_") + (six ? "mic_" : "headset_") + pageNames[(int) page] + "_" + juce::String (width);
                olvex::test::saveSnapshot (image, name);
                SCOPED_TRACE (name.toStdString());
                EXPECT_TRUE (near (image.getPixelAt (width / 3, 0), accent, 0));
                EXPECT_TRUE (near (image.getPixelAt (width / 3, 1), accent, 0));
                // The third row is already background, which shows that the accent line is not
                // scaled with the window.
                EXPECT_TRUE (near (image.getPixelAt (width / 3, 2), background, 0)) << "a 2-pixel line at any size";
                const auto dots = dotsOf (image, s);
                ASSERT_EQ ((int) dots.size(), six ? 6 : 5);
                for (int i = 0; i < (int) dots.size(); ++i)
                    EXPECT_EQ (dots[(size_t) i].second, i == lit) << "dot " << i;
                const int d = (int) (6.0f * s), g = (int) (10.0f * s), n = (int) dots.size();
                // n dots of width d with n - 1 gaps of g stand centred. For the Mic at 600 this is
                // (600 - 6 * 6 - 5 * 10) / 2 = 257. One pixel of tolerance allows for the dot's
                // soft edge.
                EXPECT_NEAR (dots[0].first, ((1 - n) * g + width - n * d) / 2, 1);
            }
        }
    }
}

TEST_F (HearingSetup, TheRoomMeterSaysQuietUpToTheThresholdAndMarksIt)
{
    for (const int width : { 600, 840 })
    {
        const float s = (float) width / 600.0f;
        auto wizard = makeWizard (std::make_shared<RecordingHost> (HeadphoneEQHost::Mic), width);
        wizard->goToPage (Page::roomCheck);
        const int m = (int) (24.0f * s);
        // The bar's place worked out independently of the wizard: at 600 wide it starts at x = 48
        // and y = 243 and is 504 by 26 pixels.
        const int bx = 2 * m, bw = width - 2 * m - (int) (48.0f * s);
        const int by = (int) (52.0f * s) + (int) (225.0f * s) - (int) (34.0f * s), bh = (int) (26.0f * s);
        // The bar spans 17.5 dB from the floor of -80, so the threshold of -74.75 lies at 5.25 /
        // 17.5 = 0.3 of its width.
        const float K = (-74.75f + 80.0f) / 17.5f;
        struct Case
        {
            const char* name;
            float db;
            juce::Colour fill;
        };
        // The middle case sits exactly on the threshold and must still be quiet: the comparison
        // includes the limit.
        for (const auto& c : { Case { "quiet", -78.0f, accent }, Case { "at the threshold", -74.75f, accent }, Case { "too loud", -66.0f, tooLoud } })
        {
            SetupAccess::setRoomLevel (*wizard, c.db);
            const auto image = olvex::test::renderComponent (*wizard, width, width * 525 / 600);
            olvex::test::saveSnapshot (image, juce::String ("hearing_setup_room_") + juce::String (c.name).replace (" ", "_") + "_" + juce::String (width));
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (width));
            const float L = (c.db + 80.0f) / 17.5f;
            EXPECT_TRUE (near (image.getPixelAt (bx + (int) (L * (float) bw) / 2, by + bh / 2), c.fill));
            // Taken 8 pixels past the end of the fill. At the threshold the mark stands right at
            // that end, and a sample any closer could hit it and not the empty track.
            EXPECT_TRUE (near (image.getPixelAt (bx + (int) (L * (float) bw) + 8, by + bh / 2), juce::Colour (0xff1e1d1f)));
            // The mark: 2 px wide, from 4 px above the bar to 4 px below it, at any size.
            const int markX = (int) std::floor ((float) bx + K * (float) bw - 1.0f);
            EXPECT_GT (image.getPixelAt (markX + 1, by - 3).getBrightness(), 0.6f);
            EXPECT_LT (image.getPixelAt (markX + 1, by - 6).getBrightness(), 0.3f);
            EXPECT_LT (image.getPixelAt (markX - 2, by - 3).getBrightness(), 0.3f);
            EXPECT_LT (image.getPixelAt (markX + 4, by - 3).getBrightness(), 0.3f);
        }
    }
}

TEST_F (HearingSetup, TheLevelGuideShowsMarkersBandAndArrowsByStep)
{
    auto host = std::make_shared<RecordingHost> (HeadphoneEQHost::Mic);
    auto wizard = makeWizard (host);
    ASSERT_TRUE (workerReported (*wizard));
    wizard->goToPage (Page::setLevel);
    const auto markerRow = [&] (const juce::Image& image) {
        const auto b = SetupAccess::slider (*wizard).getBounds();
        return b.getBottom() + 2 + 6;
    };
    const auto xOf = [&] (float v) {
        const auto b = SetupAccess::slider (*wizard).getBounds();
        // The slider's travel is inset by half its height at either end, the room its round thumb
        // needs, so 0 and 100 lie inside the bounds and not on their edges.
        return (int) ((float) b.getX() + (float) (b.getHeight() / 2) + v / 100.0f * (float) (b.getWidth() - b.getHeight()));
    };
    const auto snapshot = [&] (const char* name) {
        const auto image = olvex::test::renderComponent (*wizard, 600, 525);
        olvex::test::saveSnapshot (image, juce::String ("hearing_setup_level_") + name);
        return image;
    };
    const juce::Colour comfortMarker (0xffffca14);

    auto image = snapshot ("step0");
    EXPECT_FALSE (near (image.getPixelAt (xOf (50.0f), markerRow (image)), comfortMarker, 60));
    ASSERT_TRUE (click (SetupAccess::lock (*wizard)));
    // Fixes the arrows at one moment of their movement, so the snapshot does not depend on how
    // many ticks have run.
    SetupAccess::setArrowPhase (*wizard, 0.4f);
    snapshot ("step1_arrows");
    SetupAccess::slider (*wizard).setValue (80.0, juce::sendNotificationSync);
    ASSERT_TRUE (click (SetupAccess::lock (*wizard)));
    image = snapshot ("step1_good");
    EXPECT_TRUE (near (image.getPixelAt (xOf (80.0f), markerRow (image)), comfortMarker)) << "the comfortable marker during the hold";
    clock.advance (1500);
    SetupAccess::slider (*wizard).setValue (20.0, juce::sendNotificationSync);
    image = snapshot ("step2");
    EXPECT_TRUE (near (image.getPixelAt (xOf (80.0f), markerRow (image)), comfortMarker));
    ASSERT_TRUE (click (SetupAccess::lock (*wizard)));
    clock.advance (1500);
    image = snapshot ("step3");
    EXPECT_EQ (SetupAccess::levelStep (*wizard), 3);
    EXPECT_TRUE (near (image.getPixelAt (xOf (80.0f), markerRow (image)), comfortMarker));
    // Half alpha over the background equals the colour midway between the two, which is what is
    // compared. The wider tolerance allows for the band that meets the marker.
    EXPECT_TRUE (near (image.getPixelAt (xOf (20.0f), markerRow (image)), comfortMarker.interpolatedWith (background, 0.5f), 40))
        << "the quiet marker at half alpha";
    // 60 lies between the quiet 20 and the comfortable 80, away from both markers, so what shows
    // here is the band alone.
    const auto band = image.getPixelAt (xOf (60.0f), markerRow (image));
    EXPECT_GT (band.getRed(), background.getRed() + 60) << "the band between the markers";
}

TEST_F (HearingSetup, TheChasingArrowsStayClearOfTheInstructionAtBothSizes)
{
    for (const int width : { 600, 840 })
        for (const int step : { 1, 2 })
        {
            SCOPED_TRACE ("step " + std::to_string (step) + " at " + std::to_string (width));
            auto wizard = makeWizard (std::make_shared<RecordingHost> (HeadphoneEQHost::Mic), width);
            wizard->goToPage (Page::setLevel);
            // Sets the step directly, without music or locks, so neither the output nor the
            // worker's report is needed for checking the layout.
            SetupAccess::setLevelStep (*wizard, step);
            // Each fault becomes a failure of its own, so one run lists them all for this size and
            // step.
            for (auto& fault : olvex::test::findLayoutFaults (*wizard, {}))
                ADD_FAILURE() << fault;
        }
}

TEST_F (HearingSetup, TheReadyDemonstrationAndAMissingPicture)
{
    auto wizard = makeWizard (std::make_shared<RecordingHost> (HeadphoneEQHost::Headset), 840);
    wizard->goToPage (Page::ready);
    const auto panel = SetupAccess::readyPanel (*wizard);
    // At 840 wide the scale is 1.4, and each length is cut to whole pixels: 24 gives 33, 52 gives
    // 72 and 225 gives 315. The width is 840 - 2 * 33 = 774.
    EXPECT_EQ (panel, juce::Rectangle<int> (33, 72, 774, 315));
    struct Moment
    {
        const char* name;
        float t;
    };
    for (const auto& moment : { Moment { "waves_left", 0.6f }, Moment { "glow_left", 2.5f }, Moment { "check_left", 3.8f },
                                Moment { "waves_right", 6.1f }, Moment { "check_right", 9.3f } })
    {
        SetupAccess::setReadyPhase (*wizard, moment.t);
        const auto image = olvex::test::renderComponent (*wizard, 840, 735);
        olvex::test::saveSnapshot (image, juce::String ("hearing_setup_ready_") + moment.name);
        // The demonstration shows the left ear in the first 5.5 s and the right one after it, so
        // the phase alone decides which side is looked at.
        const bool left = moment.t < 5.5f;
        const float s = 1.4f;
        const juce::Point<int> ear ((int) (left ? (float) panel.getX() + 0.19f * (float) panel.getWidth() + 30.0f * s
                                                : (float) panel.getRight() - 0.19f * (float) panel.getWidth()),
                                    panel.getCentreY());
        if (juce::String (moment.name).startsWith ("check"))
        {
            EXPECT_TRUE (near (image.getPixelAt (ear.x + 10, ear.y + 12), juce::Colour (0xff6cc16d), 40)) << moment.name;
        }
        if (juce::String (moment.name).startsWith ("glow"))
        {
            const auto button = juce::Rectangle<float> (160.0f * s, 36.0f * s).withCentre (panel.toFloat().getCentre());
            int brightest = 0;
            // The glow fades outwards and its brightest row may shift, so the brightest of the six
            // rows above the button counts and not a single pixel.
            for (int y = (int) button.getY() - 6; y < (int) button.getY(); ++y)
                brightest = std::max (brightest, (int) image.getPixelAt ((int) button.getCentreX(), y).getRed());
            EXPECT_GT (brightest, 150) << "the glow above the button";
        }
    }

    // A picture that cannot be shown leaves its frame out; the texts stay.
    wizard->goToPage (Page::welcome);
    SetupAccess::dropPicture (*wizard, Page::welcome);
    const auto image = olvex::test::renderComponent (*wizard, 840, 735);
    olvex::test::saveSnapshot (image, "hearing_setup_welcome_without_picture");
    // The first point is the corner of the picture's frame and the others lie within its area.
    // With a tolerance of 0, even a faint outline or an empty frame would be found.
    for (const auto p : { juce::Point<int> (33, 72), juce::Point<int> (420, 230), juce::Point<int> (800, 380) })
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), background, 0)) << p.toString();
}
