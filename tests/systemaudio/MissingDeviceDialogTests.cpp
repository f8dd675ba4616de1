// The "Mixer Device Missing" window the manager shows when the mixing device leaves.
#include "MixingManagerTestSupport.h"

#include "support/ComponentImages.h"
#include "support/MessageLoop.h"

#include <set>

namespace olvex::test
{
namespace
{
// Windows close through the message loop, so it has to run before the list can become empty. False
// means that one was still open when the wait ended.
bool windowsGone()
{
    return runMessageLoopUntil ([] { return missingWindows().empty(); });
}

/** Where a label's text lands as the look and feel draws it (in its parent), and on how many lines. */
std::pair<juce::Rectangle<float>, int> drawnText (const juce::Label& label)
{
    // Repeats the label's own layout from its font, border, justification and smallest horizontal
    // scale, so the result is where the text lands and not merely the label's bounds.
    const auto font = label.getFont();
    const auto area = label.getBorderSize().subtractedFrom (label.getBounds()).toFloat();
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, label.getText(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), label.getJustificationType(),
                          juce::jmax (1, (int) (area.getHeight() / font.getHeight())), label.getMinimumHorizontalScale());
    // Glyphs on one line share a baseline, so the number of distinct baselines is the number of
    // lines.
    std::set<float> baselines;
    for (auto& glyph : glyphs)
        baselines.insert (glyph.getBaselineY());
    // A count of -1 takes in the glyphs from the first to the last, with white space included in
    // the box.
    return { glyphs.getBoundingBox (0, -1, true), (int) baselines.size() };
}
} // namespace

class MissingDeviceDialogTest : public MixingManagerTest
{
protected:
    /** A Mic mixing after the first check, then unplugged. */
    MissingClockSourceDialogComponent& loseTheMic()
    {
        // The saved choice has to exist before the manager is made, so that the manager starts out
        // with M1 as its mixer.
        save (true, "mic", "M1");
        auto& m = make();
        m.setNewConnectedMicrophoneList ({ "M1" });
        // The Mic is listed before the first check completes, so the check finds it present; the
        // dialog then comes from the later loss alone.
        m.firstHardwareCheckComplete();
        mixing (HardwareType::Mic, "M1");
        // The empty list is the unplugging. The dialog is created during this call, so it can be
        // fetched right after it.
        m.setNewConnectedMicrophoneList ({});
        auto* dialog = MixerAndDriverManagementTestAccess::dialog (m);
        EXPECT_NE (dialog, nullptr);
        return *dialog;
    }
    void TearDown() override
    {
        // The fixture's own teardown comes first; the windows still closing after it are then
        // given the message loop they need to go.
        MixingManagerTest::TearDown();
        EXPECT_TRUE (windowsGone()) << "waited for the dialog windows to close";
    }
};

TEST_F (MissingDeviceDialogTest, LossShowsTheWindowAndTheReturnClosesItThreeSecondsLater)
{
    auto& dialog = loseTheMic();
    EXPECT_EQ (listener.events, (std::vector<std::string> { "removed" }));
    auto windows = missingWindows();
    ASSERT_EQ (windows.size(), 1u);
    auto* window = windows.front();

    // The display is 1920 x 1080: a quarter of its height, twice as wide, centred.
    EXPECT_EQ (dialog.getWidth(), 540);
    // 1080 / 4 = 270, and the width above is 2 x 270 = 540.
    EXPECT_EQ (dialog.getHeight(), 270);
    // Centred by its halves: 960 - 270 = 690 across and 540 - 135 = 405 down.
    EXPECT_EQ (window->getPosition(), juce::Point<int> (1920 / 2 - 270, 1080 / 2 - 135));
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isResizable());
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xff272629));
    EXPECT_TRUE (window->isCurrentlyModal()) << "the window stays up";

    auto& message = MissingClockSourceDialogTestAccess::message (dialog);
    auto& connected = MissingClockSourceDialogTestAccess::connected (dialog);
    auto& proceed = MissingClockSourceDialogTestAccess::proceed (dialog);
    EXPECT_EQ (message.getText(), "We detected that your mixer device (OLVEX Mic) is missing.\n Please reconnect it, or click below to proceed without it.");
    EXPECT_TRUE (message.isVisible());
    EXPECT_FALSE (connected.isVisible());
    EXPECT_EQ (message.findColour (juce::Label::textColourId), juce::Colour (0xffe4e0eb));
    EXPECT_EQ (proceed.getButtonText(), "Proceed without OLVEX Mic");
    EXPECT_EQ (proceed.getTooltip(), "This may cause a delay as we configure for mixing");
    EXPECT_EQ (proceed.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff23bcba));
    EXPECT_EQ (proceed.findColour (juce::TextButton::textColourOffId), juce::Colour (0xff74717a));
    // 360 wide in 540 leaves 90 on either side. It spans 108 to 144, so the message has the 108
    // pixels above it.
    EXPECT_EQ (proceed.getBounds(), juce::Rectangle<int> (270 - 180, 108, 360, 36));
    // Both lines of the message, each on one line, between the top and the button.
    for (auto* label : { &message, &connected })
    {
        const auto [text, lines] = drawnText (*label);
        // The message holds one line break, so two lines means that neither half was wrapped; a
        // longer device name or a larger font would show up as a third.
        EXPECT_EQ (lines, label == &message ? 2 : 1) << label->getText();
        EXPECT_GE (text.getY(), 0.0f) << label->getText();
        EXPECT_LE (text.getBottom(), (float) proceed.getY()) << label->getText();
        EXPECT_LE (text.getBottom(), (float) label->getBottom()) << label->getText();
        EXPECT_GE (text.getX(), 0.0f) << label->getText();
        EXPECT_LE (text.getRight(), (float) dialog.getWidth()) << label->getText();
    }
    saveSnapshot (renderComponent (dialog, dialog.getWidth(), dialog.getHeight()), "systemaudio_missing_mixer_device");

    // The labels swap at once on the return, but the listener hears of it only when the delay has
    // run out.
    manager->setNewConnectedMicrophoneList ({ "M1" });
    EXPECT_FALSE (message.isVisible());
    EXPECT_TRUE (connected.isVisible());
    EXPECT_EQ (connected.getText(), "Mixer device connected.");
    saveSnapshot (renderComponent (dialog, dialog.getWidth(), dialog.getHeight()), "systemaudio_missing_mixer_device_connected");
    // One millisecond short of the three seconds there is still only the "removed" event, and the
    // next millisecond completes them.
    clock.advance (2999);
    EXPECT_EQ (listener.events.size(), 1u);
    clock.advance (1);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "removed", "reconnected" }));
    EXPECT_TRUE (windowsGone()) << "waited for the window to close";

    // Another list with the mixer in it, and another full delay, must add no event, although the
    // manager still holds the dialog.
    manager->setNewConnectedMicrophoneList ({ "M1", "M2" });
    clock.advance (3000);
    EXPECT_EQ (listener.events.size(), 2u) << "a kept dialog does not report the reconnection again";
}

TEST_F (MissingDeviceDialogTest, ProceedClearsTheSavedChoiceThenReportsProceeding)
{
    auto& dialog = loseTheMic();
    MissingClockSourceDialogTestAccess::proceed (dialog).triggerClick();
    // The click is delivered by the message loop, so the second event marks the moment from which
    // the saved state can be checked.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return listener.events.size() == 2; })) << "waited for the click";
    EXPECT_EQ (listener.events, (std::vector<std::string> { "removed", "proceed" }));
    // The mixer is switched off in the saved settings and its serial is emptied, so a later start
    // does not look for the lost Mic again.
    EXPECT_EQ (keys(), std::tuple (false, juce::String ("nd"), juce::String()));
    EXPECT_EQ (active().first, HardwareType::None);
    EXPECT_TRUE (windowsGone());
}

TEST_F (MissingDeviceDialogTest, EscapeReportsNothingAndASecondLossReplacesTheWindow)
{
    auto& first = loseTheMic();
    auto* window = missingWindows().front();
    // The key goes straight to the window, so the test does not depend on which window has the
    // keyboard focus.
    static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (windowsGone()) << "waited for Escape to close the window";
    EXPECT_EQ (listener.events, (std::vector<std::string> { "removed" }));
    // Escape closes only the window. The manager still counts the dialog as showing, and the next
    // loss has to cope with that.
    EXPECT_TRUE (MixerAndDriverManagementTestAccess::dialogShowing (*manager));

    // The mixer is still M1, so a further list without it is a loss again and brings a new dialog,
    // even though nothing changed in the list.
    manager->setNewConnectedMicrophoneList ({});
    EXPECT_NE (MixerAndDriverManagementTestAccess::dialog (*manager), &first);
    EXPECT_EQ (missingWindows().size(), 1u);
    auto* second = missingWindows().front();
    EXPECT_TRUE (second->isCurrentlyModal());
    // This time the previous window is still open and modal. It closes through the message loop,
    // so for a while both can exist.
    manager->setNewConnectedMicrophoneList ({});
    EXPECT_TRUE (runMessageLoopUntil ([&] {
        auto now = missingWindows();
        // One window is not enough as a condition: it has to be a different one from the second,
        // or the old window would satisfy it.
        return now.size() == 1 && now.front() != second;
    })) << "waited for the second window to replace the first: "
        << missingWindows().size() << " " << (missingWindows().size() ? missingWindows().front()->isCurrentlyModal() : false);
    // Three losses give three "removed" events, and neither Escape nor the replacement adds a
    // "proceed" or "reconnected".
    EXPECT_EQ (listener.events, (std::vector<std::string> { "removed", "removed", "removed" }));
}

} // namespace olvex::test
