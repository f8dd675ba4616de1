// The hearing test dialog: test mode on the simulated audio system and the manual clock, its two
// results pages and the save flow.
#include "DialogTestSupport.h"
#include "HearingWindowCheck.h"
#include "hearing/HearingProfileDialogsImpl.h"
#include "profiles/DeviceProfileComponent.h"
#include "profiles/ProfileFiles.h"
#include "ui/CustomLookAndFeel.h"
#include "support/ComponentImages.h"
#include "support/LayoutCheck.h"
#include "support/MessageLoop.h"
#include "support/ScratchHome.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

using namespace hearing_test;
using olvex::hearingTest::dialogActive;
using olvex::hearingTest::testActive;

namespace
{
using HearingDialog = HearingDialogTest;

// Sums the absolute differences of red, green and blue and leaves alpha out, so the result runs
// from 0 for equal colours to 765 for black against white. The check mark green 6cc16d against the
// dark 272629 gives 69 + 155 + 68 = 292, far beyond the tolerance of 30 that near() uses.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

// The tolerance covers the three channels together: 30 allows 10 in each, or 30 in one. A point
// outside the image reads as transparent black, which is 410 away from the check mark green, so a
// misplaced point fails instead of matching.
bool near (const juce::Image& image, juce::Point<int> p, juce::Colour colour, int tolerance = 30)
{
    return distance (image.getPixelAt (p.x, p.y), colour) <= tolerance;
}
} // namespace

TEST (HearingDialogScale, DisplayHeightGivesTheSizeFactor)
{
    for (auto [height, k] : std::vector<std::pair<int, float>> { { 900, 1.0f }, { 1080, 1.0f }, { 1440, 1.1667f }, { 1944, 1.4f }, { 2880, 1.4f } })
        EXPECT_NEAR (HearingAssessmentDialog::displayScaleForHeight (height), k, 0.001f) << height;
}

// Both activity flags must be up as soon as the dialog is constructed, two seconds before the
// engine runs, so other code already sees a test during the wait.
TEST_F (HearingDialog, OpeningWaitsTwoSecondsThenStarts)
{
    HearingAssessmentDialog dialog (true, "OLVEX Mic");
    auto& engine = DialogAccess::engine (dialog);
    EXPECT_TRUE (dialogActive.load());
    EXPECT_TRUE (testActive.load());
    EXPECT_EQ (dialog.getWidth(), 725);
    EXPECT_EQ (dialog.getHeight(), 400);
    EXPECT_EQ (DialogAccess::statusLine (dialog).getText(), "Starting calibration...");
    EXPECT_TRUE (engine.skipLowestTestFrequency);
    EXPECT_EQ (engine.targetPrefix, "OLVEX Mic");
    EXPECT_TRUE (DialogAccess::chart (dialog).skipLowestTestFrequency);
    // The two steps pin the delay to the millisecond: at 1999 the engine still waits, at 2000 it
    // runs.
    clock.advance (1999);
    EXPECT_FALSE (engine.isRunning());
    clock.advance (1);
    EXPECT_TRUE (engine.isRunning());
}

// The button acts on whether the engine is running, not on its text. During the wait it still
// reads "Stop Calibration", yet the first click starts the engine and the second one stops it.
TEST_F (HearingDialog, StopWhileWaitingStartsAtOnceAndTheDelayedStartStillComes)
{
    HearingAssessmentDialog dialog (true, "OLVEX Mic");
    auto& engine = DialogAccess::engine (dialog);
    clock.advance (500);
    DialogAccess::button (dialog, "Stop Calibration").triggerClick();
    // triggerClick() delivers the click asynchronously, so the message loop has to run before the
    // effect can be checked. The manual clock doesn't move meanwhile.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (engine.isRunning());
    EXPECT_TRUE (testActive.load());

    // Stopped again before the delay ends: the scheduled start runs it once more.
    clock.advance (500);
    DialogAccess::button (dialog, "Stop Calibration").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (engine.isRunning());
    EXPECT_FALSE (testActive.load());
    // The clock has now moved 500 + 500 + 1000 = 2000 ms since the dialog opened, which is when
    // the start scheduled at opening falls due. Neither click cancelled it.
    clock.advance (1000);
    EXPECT_TRUE (engine.isRunning());
}

TEST_F (HearingDialog, StopAndRestartSwapTextsAndResetTheBars)
{
    HearingAssessmentDialog dialog (true, "OLVEX Mic");
    clock.advance (2000);
    dialog.hearingTestProgressChanged (0.5f, 0.25f, 0.4f);
    // The reference is kept because the click changes the text, and a second lookup under "Stop
    // Calibration" would throw.
    auto& stop = DialogAccess::button (dialog, "Stop Calibration");
    stop.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (stop.getButtonText(), "Restart Calibration");
    EXPECT_EQ (DialogAccess::statusLine (dialog).getText(), "Calibration stopped. Press Restart Calibration to try again.");
    EXPECT_FALSE (testActive.load());
    // Stopping leaves the bars where they were, so the user still sees how far the test got. The
    // restart below is what clears them.
    EXPECT_EQ (DialogAccess::progress (dialog)[0], 0.5);

    stop.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (stop.getButtonText(), "Stop Calibration");
    EXPECT_EQ (DialogAccess::statusLine (dialog).getText(), "Starting calibration...");
    EXPECT_EQ (DialogAccess::progress (dialog), (std::array<double, 3> { 0.0, 0.0, 0.0 }));
    EXPECT_TRUE (testActive.load());
    // The clock hasn't moved since the stop, so a restart runs the engine without the two-second
    // wait of the opening.
    EXPECT_TRUE (DialogAccess::engine (dialog).isRunning());
}

// Closes halfway through the two-second wait, when the delayed start is still pending and the
// dialog it would act on is about to be deleted.
TEST_F (HearingDialog, ClosingBeforeTheStartLeavesTheEngineUnstarted)
{
    auto* dialog = HearingAssessmentDialog::launch (std::make_unique<HearingAssessmentDialog> (true, "OLVEX Mic"));
    // The window deletes the dialog when it closes. The SafePointer then turns null, which is how
    // the test learns of the deletion without touching the raw pointer.
    juce::Component::SafePointer<HearingAssessmentDialog> alive (dialog);
    ASSERT_NE (dialog->findParentComponentOfClass<juce::DialogWindow>(), nullptr);
    clock.advance (1000);
    DialogAccess::button (*dialog, "Close").triggerClick();
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return alive == nullptr; })) << "waited for the window to delete the dialog";
    EXPECT_FALSE (dialogActive.load());
    EXPECT_FALSE (testActive.load());
    clock.advance (2000); // the cancelled start must not touch the deleted dialog
    EXPECT_FALSE (testActive.load());
}

TEST_F (HearingDialog, ATapsHaloFadesInEightTicksAndCheckMarksFlankTheButton)
{
    HearingAssessmentDialog dialog (true, "OLVEX Mic");
    DialogAccess::button (dialog, "I Heard It").triggerClick();
    // The clock stands at zero, so the engine isn't running and no tone is playing when this tap
    // arrives.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (DialogAccess::tapFlash (dialog), 1.0f) << "a tap between tones shows the halo too";
    dialog.hearingScreenPassed (true);
    dialog.hearingScreenPassed (false);

    const auto button = DialogAccess::button (dialog, "I Heard It").getBounds();
    auto image = olvex::test::renderComponent (dialog, 725, 400);
    olvex::test::saveSnapshot (image, "hearing_dialog_test_mode_halo_checks");
    const auto cy = button.getCentreY();
    const juce::Colour green (0xff6cc16d);
    // With integer division the left mark is at 181 + 20 - 30 = 171 and the right one at 543 - 20
    // + 30 = 553, mirrored about the middle of the 725 px width to within a pixel.
    EXPECT_TRUE (near (image, { 725 / 4 + 20 - 30, cy }, green)) << "left of the button, centred on it";
    EXPECT_TRUE (near (image, { 3 * 725 / 4 - 20 + 30, cy }, green)) << "right of the button";
    // A point 45 px higher must not be green, which rules out a glow that fills the whole side and
    // would satisfy the two checks above.
    EXPECT_FALSE (near (image, { 725 / 4 + 20 - 30, cy - 45 }, green));
    EXPECT_GT (distance (image.getPixelAt (button.getX() - 2, cy), juce::Colour (0xff272629)), 30) << "the halo's inner ring";

    // The fades differ by one step: the tap halo is still there after tick 7 and gone after tick
    // 8, while both check marks last through tick 6 and are gone after tick 7. Comparing the two
    // truth values also catches a fade that ends too early.
    for (int tick = 1; tick <= 8; ++tick)
    {
        DialogAccess::tick (dialog);
        EXPECT_EQ (DialogAccess::tapFlash (dialog) > 0.0f, tick < 8) << tick;
        EXPECT_EQ (DialogAccess::glow (dialog, true) > 0.0f, tick < 7) << tick;
        EXPECT_EQ (DialogAccess::glow (dialog, false) > 0.0f, tick < 7) << tick;
    }
    image = olvex::test::renderComponent (dialog, 725, 400);
    EXPECT_FALSE (near (image, { 725 / 4 + 20 - 30, cy }, green));
}

// Looks at rendered pixels, because the colour of the percentage text on the track can't be read
// from the bars' state.
TEST_F (HearingDialog, TheBarsPercentagesAreLightOnTheirNearBlackTrackAtTheStart)
{
    HearingAssessmentDialog dialog (true, "OLVEX Mic");
    const auto image = olvex::test::renderComponent (dialog, 725, 400);
    int bars = 0;
    for (auto* child : dialog.getChildren())
        if (auto* bar = dynamic_cast<juce::ProgressBar*> (child); bar != nullptr && bar->isVisible())
        {
            ++bars;
            const auto b = bar->getBounds();
            float brightest = 0.0f;
            // The percentage is centred on the bar, so a strip of 25 columns around the middle is
            // enough to meet its strokes. The brightest pixel counts, since the edges of the
            // glyphs are blended with the dark track.
            for (int x = b.getCentreX() - 12; x <= b.getCentreX() + 12; ++x)
                for (int y = b.getY(); y < b.getBottom(); ++y)
                    brightest = std::max (brightest, image.getPixelAt (x, y).getBrightness());
            EXPECT_GT (brightest, 0.7f) << "the \"0%\" on the bar at " << b.toString();
        }
    // Without this count the test would pass when no visible bar was found, as the check inside
    // the loop would not run.
    EXPECT_EQ (bars, 3);
}

// Runs a whole test from the delayed start to the results, with a listener that answers each
// presentation as heard, and checks that the dialog leaves test mode by itself.
TEST_F (HearingDialog, TappingAtEveryToneCompletesOnTheChartPage)
{
    HearingAssessmentDialog dialog (true, "OLVEX Mic");
    auto& engine = DialogAccess::engine (dialog);
    // The seed is fixed before the engine starts, so the run is the same each time.
    Access::seed (engine, 3);
    clock.advance (2000);
    ASSERT_TRUE (engine.isRunning());
    runListener (
        engine, clock, [] (const Presentation&) { return Answer { true, 300 }; }, 1000);
    ASSERT_TRUE (engine.isFinished());
    EXPECT_FALSE (DialogAccess::testMode (dialog));
    EXPECT_EQ (DialogAccess::page (dialog), HearingAssessmentDialog::chartPage);
    EXPECT_FALSE (testActive.load());
    EXPECT_FALSE (dialog.results.leftThresholds.isEmpty());
    // The chart holds its own results, so the dialog has to hand them over when the test
    // completes. Comparing the sizes shows that it did.
    EXPECT_EQ (DialogAccess::chart (dialog).results.leftThresholds.size(), dialog.results.leftThresholds.size());
    EXPECT_TRUE (DialogAccess::chart (dialog).isVisible());
    EXPECT_EQ (dialog.getWidth(), 775);
    EXPECT_EQ (dialog.getHeight(), 620);
}

// An empty device name counts as the headset, and other devices get the neutral wording.
TEST_F (HearingDialog, TheHeadingNamesTheHeadphones)
{
    for (auto [device, heading] : std::vector<std::pair<juce::String, juce::String>> {
             { "", "Your Hearing Results with OLVEX Headset" },
             { "OLVEX Headset", "Your Hearing Results with OLVEX Headset" },
             { "OLVEX Mic", "Your Hearing Results with Your Headphones" },
             { "OLVEX Studio", "Your Hearing Results with Your Headphones" } })
    {
        auto dialog = resultsDialog (sampleResult (2, 3), device);
        EXPECT_EQ (DialogAccess::title (*dialog).getText(), heading) << device;
        // Of these four devices the Mic and the Studio skip the lowest frequency, while the
        // headset and the empty name keep it.
        EXPECT_EQ (DialogAccess::chart (*dialog).skipLowestTestFrequency, device.startsWith ("OLVEX M") || device.startsWith ("OLVEX S")) << device;
    }
}

// Checks the whole paragraph, so a change to its wording in the dialog has to be made here as
// well.
TEST_F (HearingDialog, ThePreferencePageNamesTheZonesAndTheWeakerEar)
{
    struct Case
    {
        float low, high, delta;
        const char* zones;
        const char* ear; // nullptr: no balance hint
    };
    // The deltas test both sides of the limit for the balance hint: 5.99 gives none and 6.0 does.
    // The sign picks the ear, positive for the left and negative for the right. The gains of
    // 0.00005 show that a tiny correction still names its zone, whether it boosts or cuts.
    const Case cases[] = {
        { 2.0f, 0.0f, 0.0f, "Low Zone", nullptr },
        { 0.0f, -1.5f, 5.99f, "High Zone", nullptr },
        { 2.0f, 3.0f, 6.0f, "Low Zone and High Zone", " Your left ear" },
        { 0.00005f, -0.00005f, -6.0f, "Low Zone and High Zone", " Your right ear" },
    };
    for (const auto& c : cases)
    {
        auto r = sampleResult (c.low, c.high);
        // The delta must be set before resultsDialog(), which copies the result and switches to
        // results mode at once.
        r.interauralMedianDeltaDb = c.delta;
        auto dialog = resultsDialog (r);
        DialogAccess::button (*dialog, "Next").triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        ASSERT_EQ (DialogAccess::page (*dialog), HearingAssessmentDialog::preferencePage);
        juce::String expected = "Your correction starts at zero. Nothing changes until you turn up your " + juce::String (c.zones) + " EQ.";
        if (c.ear != nullptr)
            expected << c.ear << " also measured less sensitive: the grey marker on the Balance slider shows where to even them up.";
        expected << " Save your profile, then head to the Headphone EQ page to dial it in.";
        EXPECT_EQ (DialogAccess::instructions (*dialog).getText(), expected) << c.zones << " " << c.delta;
        EXPECT_EQ (DialogAccess::title (*dialog).getText(), "Your Preference EQ");
    }
}

TEST_F (HearingDialog, OneZoneCentresItsKnobAndNoCorrectionShowsNoCard)
{
    // The pairs cover the four combinations of zones: low alone, high alone, both and none. With
    // none, both knobs and the card have to disappear.
    for (auto [low, high] : std::vector<std::pair<float, float>> { { 2, 0 }, { 0, 2 }, { 2, 2 }, { 0, 0 } })
    {
        auto dialog = resultsDialog (sampleResult (low, high));
        DialogAccess::button (*dialog, "Next").triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        auto& lowKnob = DialogAccess::knob (*dialog, false);
        auto& highKnob = DialogAccess::knob (*dialog, true);
        EXPECT_EQ (lowKnob.isVisible(), low != 0) << low << "," << high;
        EXPECT_EQ (highKnob.isVisible(), high != 0) << low << "," << high;
        EXPECT_EQ (DialogAccess::card (*dialog).isEmpty(), low == 0 && high == 0);
        const auto card = DialogAccess::card (*dialog);
        if (low != 0 && high != 0)
            EXPECT_LT (lowKnob.getX(), highKnob.getX());
        else if (low != 0 || high != 0)
        {
            // A single knob sits in the middle of the knob area right of the picker's divider.
            auto& shown = low != 0 ? lowKnob : highKnob;
            const auto inner = card.reduced (10);
            // The picker takes about 58 % of the inner width and the rest, less 6 px on either
            // side, is the knob area. With an inner width of 400, pw is 234, the area starts 240
            // px in and is 400 - 234 - 12 = 154 wide, so the knob's centre is expected 317 px in.
            // The tolerance of 1 absorbs integer rounding.
            const auto pw = juce::roundToInt ((float) inner.getWidth() * 0.5846645f);
            const auto areaX = inner.getX() + 6 + pw;
            const auto areaW = inner.getWidth() - pw - 12;
            EXPECT_NEAR (shown.getBounds().getCentreX(), areaX + areaW / 2, 1) << low << "," << high;
        }
    }
}

// The default look and feel would hide a text that is too wide for its button, so the pages are
// laid out under the one the program uses.
TEST_F (HearingDialog, TheResultsRowsButtonsHoldTheirTextsInTheProgramsLookAndFeel)
{
    // Its button font is nine tenths of the row's height, far more than 70 px hold of "Save Profile".
    CustomLookAndFeel lnf;
    for (const auto page : { HearingAssessmentDialog::chartPage, HearingAssessmentDialog::preferencePage })
    {
        auto dialog = resultsDialog (sampleResult (3.0f, 6.0f));
        dialog->setLookAndFeel (&lnf);
        if (page == HearingAssessmentDialog::preferencePage)
            DialogAccess::button (*dialog, "Next").onClick();
        ASSERT_EQ (DialogAccess::page (*dialog), page);
        // Lays the page out again, now that both the page and the look and feel are settled,
        // before the faults are collected.
        dialog->resized();
        for (auto& fault : olvex::test::findLayoutFaults (*dialog, {}))
            ADD_FAILURE() << "page " << page << ": " << fault;
        // A component refers to its look and feel without owning it, so the link is cut while both
        // still exist.
        dialog->setLookAndFeel (nullptr);
    }
}

// The first pass checks the window as launched; the next two repeat the hierarchy callback. A
// callback that added the 30 px title bar again would give 460 and then 490 instead of 430.
TEST_F (HearingDialog, TheWindowIsTheDialogWithItsTitleBarAtEveryHierarchyChange)
{
    auto* dialog = HearingAssessmentDialog::launch (std::make_unique<HearingAssessmentDialog> (true, "OLVEX Mic"));
    juce::Component::SafePointer<HearingAssessmentDialog> alive (dialog);
    auto* window = dialog->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (window, nullptr);
    for (int change = 0; change < 3; ++change)
    {
        if (change > 0)
            dialog->parentHierarchyChanged();
        EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 30, 725, 400)) << change;
        EXPECT_EQ (window->getWidth(), 725) << change;
        EXPECT_EQ (window->getHeight(), 430) << change;
    }
    DialogAccess::button (*dialog, "Close").triggerClick();
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return alive == nullptr; })) << "waited for the window to close";
}

TEST_F (HearingDialog, TheWindowShowsTheLookAndFeelsTitleBarOverTheDialogsBackground)
{
    // Declared before the launch so that it is in place when the window is built. The wait at the
    // end closes the window before this object goes.
    olvex::test::SharedLookAndFeel lookAndFeel;
    auto* dialog = HearingAssessmentDialog::launch (std::make_unique<HearingAssessmentDialog> (true, "OLVEX Mic"));
    juce::Component::SafePointer<HearingAssessmentDialog> alive (dialog);
    auto* window = dialog->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (window, nullptr);
    expectHearingWindowLook (*window, *dialog, "hearing_dialog_window");
    DialogAccess::button (*dialog, "Close").triggerClick();
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return alive == nullptr; })) << "waited for the window to close";
}

// The main window's centre is (100 + 500, 80 + 400) = (600, 480), and the dialog's window must
// return to it after each page change although its height differs.
TEST_F (HearingDialog, PagesResizeAndRecentreOnTheMainWindow)
{
    juce::DocumentWindow main ("main", juce::Colours::black, 0);
    main.setBounds (100, 80, 1000, 800);
    main.setVisible (true);
    auto* dialog = HearingAssessmentDialog::launch (resultsDialog (sampleResult (1, 1)));
    juce::Component::SafePointer<HearingAssessmentDialog> alive (dialog);
    auto* window = dialog->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (window, nullptr);
    // Going forward, back and forward again checks both shrinking and growing. A resize that kept
    // the top edge in place would move the centre by 20 px.
    for (auto [button, height] : std::vector<std::pair<const char*, int>> { { "Next", 580 }, { "Back", 620 }, { "Next", 580 } })
    {
        DialogAccess::button (*dialog, button).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // The window takes the page's size, title bar included.
        EXPECT_EQ (window->getWidth(), 775);
        EXPECT_EQ (window->getHeight(), height);
        EXPECT_EQ (window->getBounds().getCentre(), main.getBounds().getCentre()) << button;
    }
    DialogAccess::button (*dialog, "Close").triggerClick();
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return alive == nullptr; })) << "waited for the window to close";
}

// Runs the same checks with review off and on, so each expectation is written as equal to the flag
// or its opposite and both outcomes are covered.
TEST_F (HearingDialog, ReviewOnlyHidesRecalibrateSaveAndTheParagraphs)
{
    for (auto review : { false, true })
    {
        auto dialog = resultsDialog (sampleResult (2, 2), "OLVEX Mic", review);
        auto image = olvex::test::renderComponent (*dialog, 775, 620);
        olvex::test::saveSnapshot (image, review ? "hearing_dialog_chart_page_review" : "hearing_dialog_chart_page");
        EXPECT_EQ (DialogAccess::button (*dialog, "Recalibrate").isVisible(), ! review);
        EXPECT_EQ (DialogAccess::instructions (*dialog).isVisible(), ! review);
        DialogAccess::button (*dialog, "Next").triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (DialogAccess::button (*dialog, "Save Profile").isVisible(), ! review);
        EXPECT_EQ (DialogAccess::instructions (*dialog).isVisible(), ! review);
        EXPECT_TRUE (DialogAccess::button (*dialog, "Close").isVisible());
        // Compares two truth values: the card's top must be above 100 px in review and at 100 px
        // or lower otherwise.
        EXPECT_TRUE (DialogAccess::button (*dialog, "Back").isVisible());
        // Without the paragraph the card moves up.
        EXPECT_EQ (DialogAccess::card (*dialog).getY() < 100, review);
        image = olvex::test::renderComponent (*dialog, 775, 580);
        olvex::test::saveSnapshot (image, review ? "hearing_dialog_preference_page_review" : "hearing_dialog_preference_page");
    }
}

// A knob rests when it passes the middle value of 5. The test steps the timer by hand, finds where
// a rest begins and measures how long it lasts.
TEST_F (HearingDialog, KnobsRestAtFiveAtEachCrossingAndTheCurveFollows)
{
    auto dialog = resultsDialog (sampleResult (2, 2));
    DialogAccess::button (*dialog, "Next").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    auto& high = DialogAccess::knob (*dialog, true);
    const auto curve = DialogAccess::curvePreview (*dialog);
    ASSERT_FALSE (curve.isEmpty());
    const auto before = olvex::test::renderComponent (*dialog, 775, 580).getClippedImage (curve);

    int crossings = 0;
    // 400 ticks of 100 ms stand for 40 seconds of animation. The limit ends the search if the
    // crossings stop coming, and the count after the loop then fails.
    for (int tick = 0; tick < 400 && crossings < 3; ++tick)
    {
        // The hold has to be read before the tick: a crossing is the tick on which it goes from
        // zero to positive. A tick that began with a hold, or ended without one, is skipped.
        const auto wasHolding = DialogAccess::knobHold (*dialog, true) > 0.0f;
        DialogAccess::tick (*dialog);
        if (wasHolding || DialogAccess::knobHold (*dialog, true) <= 0.0f)
            continue;
        ++crossings;
        EXPECT_EQ (high.getValue(), 5.0);
        int resting = 0;
        while (DialogAccess::knobHold (*dialog, true) > 0.0f)
        {
            DialogAccess::tick (*dialog);
            // The tick that ends the hold is counted too, and the knob must still read 5.0 on it.
            ++resting;
            EXPECT_EQ (high.getValue(), 5.0);
        }
        EXPECT_GE (resting, 10) << "1.0 s or more";
        EXPECT_LE (resting, 15) << "1.4 s at most";
        EXPECT_GE (high.getValue(), 0.8);
        EXPECT_LE (high.getValue(), 9.2);
    }
    EXPECT_EQ (crossings, 3);
    // The last rest ended with the knob still at 5.0, so one more tick is run before the second
    // picture is taken.
    DialogAccess::tick (*dialog);
    const auto after = olvex::test::renderComponent (*dialog, 775, 580).getClippedImage (curve);
    int changed = 0;
    for (int y = 0; y < curve.getHeight(); ++y)
        for (int x = 0; x < curve.getWidth(); ++x)
            changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    // Asking for more than 50 changed pixels keeps a few stray differences from passing as a moved
    // curve.
    EXPECT_GT (changed, 50) << "the curve preview moved with the knobs";
}

// The clock is not advanced here, so the engine can run only if Recalibrate skips the opening's
// two-second wait.
TEST_F (HearingDialog, RecalibrateStartsATestAtOnce)
{
    auto dialog = resultsDialog (sampleResult (1, 1));
    DialogAccess::button (*dialog, "Recalibrate").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_TRUE (DialogAccess::testMode (*dialog));
    EXPECT_TRUE (DialogAccess::engine (*dialog).isRunning());
    EXPECT_TRUE (testActive.load());
    EXPECT_EQ (dialog->getHeight(), 400);
}

// The typed name is trimmed, and if nothing is left "My Tuning" takes its place. Characters such
// as / : ? and * become one underscore each, so the six in the fourth case give six. A headphone
// name gets the same replacement and follows after " - ".
TEST (HearingDialogSave, FileNamesFromTheTypedName)
{
    struct Case
    {
        const char* typed;
        const char* headphone;
        const char* file;
    };
    const Case cases[] = {
        { "   ", "", "My Tuning.xml" },
        { "a/b:c", "", "a_b_c.xml" },
        { "a/b:c", "X?", "a_b_c - X_.xml" },
        { " \\*\"<>| ", "Studio 5", "______ - Studio 5.xml" },
        { "", "X", "My Tuning - X.xml" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HearingAssessmentDialog::profileFileName (c.typed, c.headphone), c.file) << c.typed;
}

// Follows one callback through three saves: a refused one must leave it installed, the first good
// one calls and clears it, and the next finds none.
TEST_F (HearingDialog, SavingReplacesTheFileCallsTheCallbackOnceAndNeedsThresholds)
{
    const auto folder = HearingAssessmentResults::getDeviceSaveDirectory ("OLVEX Mic");
    // The test overwrites files, so it stops here unless the folder lies inside the scratch home
    // and not in the user's own.
    ASSERT_TRUE (folder.getFullPathName().startsWith (olvex::test::scratchHome().getFullPathName()));
    const auto file = folder.getChildFile ("a_b_c.xml");
    ASSERT_TRUE (file.replaceWithText ("old"));

    juce::StringArray calls;
    olvex::hearingTest::onProfileSaved = [&calls] (const juce::String& name) { calls.add (name); };

    // A result without thresholds saves nothing and keeps the callback.
    auto empty = resultsDialog ({});
    EXPECT_FALSE (empty->saveProfileAs ("a/b:c"));
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_TRUE (calls.isEmpty());
    ASSERT_TRUE (olvex::hearingTest::onProfileSaved != nullptr);

    // One ear is enough; the old file is replaced.
    auto dialog = resultsDialog (sampleResult (2, 0, false));
    EXPECT_TRUE (dialog->saveProfileAs ("a/b:c"));
    // Reading the thresholds back shows that the text "old" was replaced by a complete result, not
    // appended to.
    EXPECT_EQ (HearingAssessmentResults::loadFromFile (file).leftThresholds.size(), dialog->results.leftThresholds.size());
    // The callback gets the final file name with its extension, not the name as typed.
    EXPECT_EQ (calls, juce::StringArray ("a_b_c.xml"));
    EXPECT_TRUE (olvex::hearingTest::onProfileSaved == nullptr);

    // A second save calls nothing unless a page installed the callback again.
    EXPECT_TRUE (dialog->saveProfileAs ("second"));
    EXPECT_EQ (calls.size(), 1);
    EXPECT_TRUE (folder.getChildFile ("second.xml").existsAsFile());
}

// A failed save has to stay visible and repeatable: the page shows the message, and the callback
// remains for a later attempt that succeeds.
TEST_F (HearingDialog, AFailedSaveSaysSoOnThePageAndKeepsTheCallback)
{
    const auto folder = HearingAssessmentResults::getDeviceSaveDirectory ("OLVEX Mic");
    ASSERT_TRUE (folder.getChildFile ("Taken.xml").createDirectory()); // a folder where the file must go
    bool called = false;
    olvex::hearingTest::onProfileSaved = [&called] (const juce::String&) { called = true; };
    auto dialog = resultsDialog (sampleResult (1, 1));
    DialogAccess::button (*dialog, "Next").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_FALSE (dialog->saveProfileAs ("Taken"));
    EXPECT_FALSE (called);
    EXPECT_TRUE (olvex::hearingTest::onProfileSaved != nullptr);
    EXPECT_EQ (DialogAccess::status (*dialog), "Save failed.");
    EXPECT_TRUE (DialogAccess::instructions (*dialog).isVisible());
    EXPECT_EQ (DialogAccess::instructions (*dialog).getText(), "Save failed.");
    // A label can be visible and hold the text yet have no area, in which case nothing would be
    // seen.
    EXPECT_FALSE (DialogAccess::instructions (*dialog).getBounds().isEmpty()) << "where the user reads it";
}

TEST_F (HearingDialog, ThePromptSavesUnderTheTypedNameAndClosesTheWindow)
{
    auto* dialog = HearingAssessmentDialog::launch (resultsDialog (sampleResult (2, 2)));
    juce::Component::SafePointer<HearingAssessmentDialog> alive (dialog);
    // Set after the launch but before the save, and expected in the file name as "X_", so the name
    // is built when saving and not when the dialog opens.
    dialog->results.headphoneName = "X?";
    DialogAccess::button (*dialog, "Next").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    DialogAccess::button (*dialog, "Save Profile").triggerClick();
    juce::AlertWindow* prompt = nullptr;
    // The prompt appears some time after the click, so the loop polls the modal component. The
    // cast gives null for a modal component that isn't an AlertWindow, and the wait goes on.
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] {
        prompt = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        return prompt != nullptr;
    }))
        << "waited for the name prompt";
    EXPECT_EQ (prompt->getName(), "Save Tuning Profile");
    EXPECT_EQ (prompt->getWidth(), 340);
    ASSERT_NE (prompt->getTextEditor ("profileName"), nullptr);
    olvex::test::saveSnapshot (olvex::test::renderComponent (*prompt, 340, 200), "hearing_dialog_save_prompt");
    prompt->getTextEditor ("profileName")->setText ("a/b:c");
    // Ends the prompt with result 1, as its confirming button would. The text must be set before
    // this, because the save follows from the prompt closing.
    prompt->exitModalState (1);
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return alive == nullptr; })) << "waited for the dialog window to close";
    // By now the dialog is deleted, so the saved file is the evidence left to check.
    EXPECT_TRUE (HearingAssessmentResults::getDeviceSaveDirectory ("OLVEX Mic").getChildFile ("a_b_c - X_.xml").existsAsFile());
}

// Covers the refusals first and then a profile that opens, so a window left by a refused call
// would show up in the check for a modal component between them.
TEST_F (HearingDialog, ViewingASavedProfileOpensItReadOnly)
{
    HearingProfileDialogsImpl dialogs;
    const auto folder = HearingAssessmentResults::getDeviceSaveDirectory ("OLVEX Studio");
    ASSERT_TRUE (sampleResult (1, 0).saveToFile (folder.getChildFile ("Mine.xml")));
    ASSERT_TRUE (HearingAssessmentResults().saveToFile (folder.getChildFile ("Empty.xml")));

    EXPECT_FALSE (dialogs.viewProfile ("OLVEX Studio", "Empty.xml")) << "no thresholds: the page says so";
    EXPECT_FALSE (dialogs.viewProfile ("OLVEX Studio", "Missing.xml"));
    // This name carries a path instead of a bare file name and has to be refused as well.
    EXPECT_FALSE (dialogs.viewProfile ("OLVEX Studio", "../OLVEX Studio/Mine.xml"));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    ASSERT_TRUE (dialogs.viewProfile ("OLVEX Studio", "Mine.xml"));
    auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Binaural Personalization Calibration");
    auto* dialog = dynamic_cast<HearingAssessmentDialog*> (window->getContentComponent());
    ASSERT_NE (dialog, nullptr);
    juce::Component::SafePointer<HearingAssessmentDialog> alive (dialog);
    EXPECT_TRUE (dialog->reviewOnly);
    EXPECT_FALSE (DialogAccess::testMode (*dialog));
    // sampleResult() adds one threshold for each test frequency, so this size shows that none was
    // lost on the way through the file to the chart.
    EXPECT_EQ (DialogAccess::chart (*dialog).results.leftThresholds.size(), (int) std::size (HearingAssessment::kTestFrequencies));
    EXPECT_EQ (DialogAccess::title (*dialog).getText(), "Your Hearing Results with Your Headphones");
    EXPECT_TRUE (dialogActive.load());
    // Looking at a saved profile counts as an open dialog but not as a running test, so the two
    // flags must differ here.
    EXPECT_FALSE (testActive.load());
    DialogAccess::button (*dialog, "Close").triggerClick();
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return alive == nullptr; })) << "waited for the window to close";
    EXPECT_FALSE (dialogActive.load());
}

// While a test runs, a save of the tested device's profile must be held back without losing the
// change. Once the dialog is gone, the same call has to write it.
TEST_F (HearingDialog, TheTestedDevicesProfileIsWrittenOnlyAfterTheTest)
{
    CustomLookAndFeel lnf;
    DeviceProfileComponent panel ("OLVEX Mic", "12345678A", HardwareType::Mic, &lnf, nullptr, nullptr, true);
    auto* row = panel.getRows()[0].get();
    const auto file = olvex::ProfileFiles::profilesFolder().getChildFile ("12345678").getChildFile ("Default Profile.olvexMic");
    // Reads the file afresh on each call. A file that is missing or can't be parsed counts as not
    // written, so the first check doesn't depend on the file existing.
    const auto written = [&file] {
        const auto xml = juce::parseXML (file);
        return xml != nullptr && xml->toString().contains ("during");
    };

    auto dialog = std::make_unique<HearingAssessmentDialog> (true, "OLVEX Mic");
    clock.advance (2000);
    ASSERT_TRUE (DialogAccess::engine (*dialog).isRunning());
    row->getProfileTree()->getChildWithName ("micTree").setProperty ("during", 1, nullptr);
    panel.saveProfile (row);
    // Gives a write that was merely delayed two seconds to come through, so the next check doesn't
    // pass just because it looked too early.
    clock.advance (2000);
    EXPECT_FALSE (written()) << "nothing written while the test runs";
    // The row must stay marked as modified, otherwise the held-back change would look saved.
    EXPECT_TRUE (row->isModified());

    // Destroying the dialog ends the test. The clock isn't advanced afterwards, so the save that
    // follows must write at once.
    dialog.reset();
    panel.saveProfile (row);
    EXPECT_TRUE (written());
    EXPECT_FALSE (row->isModified());
}
