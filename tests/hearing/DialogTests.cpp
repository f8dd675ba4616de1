// The hearing test dialog: test mode on the simulated audio system and the manual clock, its two
// results pages and the save flow.
#include "DialogTestSupport.h"
#include "support/ComponentImages.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace hearing_test;
using olvex::hearingTest::dialogActive;
using olvex::hearingTest::testActive;

namespace
{
using HearingDialog = HearingDialogTest;

int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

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
    clock.advance (1999);
    EXPECT_FALSE (engine.isRunning());
    clock.advance (1);
    EXPECT_TRUE (engine.isRunning());
}

TEST_F (HearingDialog, StopWhileWaitingStartsAtOnceAndTheDelayedStartStillComes)
{
    HearingAssessmentDialog dialog (true, "OLVEX Mic");
    auto& engine = DialogAccess::engine (dialog);
    clock.advance (500);
    DialogAccess::button (dialog, "Stop Calibration").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (engine.isRunning());
    EXPECT_TRUE (testActive.load());

    // Stopped again before the delay ends: the scheduled start runs it once more.
    clock.advance (500);
    DialogAccess::button (dialog, "Stop Calibration").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (engine.isRunning());
    EXPECT_FALSE (testActive.load());
    clock.advance (1000);
    EXPECT_TRUE (engine.isRunning());
}

TEST_F (HearingDialog, StopAndRestartSwapTextsAndResetTheBars)
{
    HearingAssessmentDialog dialog (true, "OLVEX Mic");
    clock.advance (2000);
    dialog.hearingTestProgressChanged (0.5f, 0.25f, 0.4f);
    auto& stop = DialogAccess::button (dialog, "Stop Calibration");
    stop.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (stop.getButtonText(), "Restart Calibration");
    EXPECT_EQ (DialogAccess::statusLine (dialog).getText(), "Calibration stopped. Press Restart Calibration to try again.");
    EXPECT_FALSE (testActive.load());
    EXPECT_EQ (DialogAccess::progress (dialog)[0], 0.5);

    stop.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (stop.getButtonText(), "Stop Calibration");
    EXPECT_EQ (DialogAccess::statusLine (dialog).getText(), "Starting calibration...");
    EXPECT_EQ (DialogAccess::progress (dialog), (std::array<double, 3> { 0.0, 0.0, 0.0 }));
    EXPECT_TRUE (testActive.load());
    EXPECT_TRUE (DialogAccess::engine (dialog).isRunning());
}

TEST_F (HearingDialog, ClosingBeforeTheStartLeavesTheEngineUnstarted)
{
    auto* dialog = HearingAssessmentDialog::launch (std::make_unique<HearingAssessmentDialog> (true, "OLVEX Mic"));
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
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (DialogAccess::tapFlash (dialog), 1.0f) << "a tap between tones shows the halo too";
    dialog.hearingScreenPassed (true);
    dialog.hearingScreenPassed (false);

    const auto button = DialogAccess::button (dialog, "I Heard It").getBounds();
    auto image = olvex::test::renderComponent (dialog, 725, 400);
    olvex::test::saveSnapshot (image, "hearing_dialog_test_mode_halo_checks");
    const auto cy = button.getCentreY();
    const juce::Colour green (0xff6cc16d);
    EXPECT_TRUE (near (image, { 725 / 4 + 20 - 30, cy }, green)) << "left of the button, centred on it";
    EXPECT_TRUE (near (image, { 3 * 725 / 4 - 20 + 30, cy }, green)) << "right of the button";
    EXPECT_FALSE (near (image, { 725 / 4 + 20 - 30, cy - 45 }, green));
    EXPECT_GT (distance (image.getPixelAt (button.getX() - 2, cy), juce::Colour (0xff272629)), 30) << "the halo's inner ring";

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

TEST_F (HearingDialog, TappingAtEveryToneCompletesOnTheChartPage)
{
    HearingAssessmentDialog dialog (true, "OLVEX Mic");
    auto& engine = DialogAccess::engine (dialog);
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
    EXPECT_EQ (DialogAccess::chart (dialog).results.leftThresholds.size(), dialog.results.leftThresholds.size());
    EXPECT_TRUE (DialogAccess::chart (dialog).isVisible());
    EXPECT_EQ (dialog.getWidth(), 775);
    EXPECT_EQ (dialog.getHeight(), 620);
}
