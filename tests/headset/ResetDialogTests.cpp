/*
 * Tests the yes-or-no dialog shown when a device needs a reset or a replug. Layout and height are
 * read from dialogs built directly, while answers and the replug prompt go through real desktop
 * windows. Those windows open, answer and close by way of the message loop, so the tests run it
 * until the wanted state is reached. Open windows belong to the whole process, so a test that
 * opens one also waits until it has gone.
 */
#include "DialogWindows.h"
#include "headset/FirmwareDialogLook.h"
#include "headset/UsbDeviceResetDialog.h"
#include "support/ComponentImages.h"
#include "support/MessageLoop.h"
#include "ui/CustomLookAndFeel.h"
#include "usb/UsbDevice.h"

#include <gtest/gtest.h>

using namespace olvex;

namespace
{
using Content = UsbDeviceResetDialog::Content;

// The list is made anew at each call, so the wait loops below can poll it until a window appears
// or goes.
std::vector<juce::DialogWindow*> resetWindows()
{
    return test::windowsShowing<UsbDeviceResetDialog>();
}

// Goes through the direct children in their order, so index 0 is the confirming button and index
// 1, where it is shown, the cancelling one. A hidden button is left out, and the size therefore
// tells how many the user sees.
std::vector<juce::TextButton*> shownButtons (juce::Component& dialog)
{
    std::vector<juce::TextButton*> buttons;
    for (auto* child : dialog.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->isVisible())
            buttons.push_back (b);
    return buttons;
}

const juce::String replugMessage ("Unplug the OLVEX Mix Screen's USB cable, wait a few seconds, then plug it back in.");
} // namespace

TEST (ResetDialog, ShowsOneCentredButtonOrTwoSideBySide)
{
    struct Case
    {
        const char* cancel;
        // One button is centred: (600 - 180) / 2 = 210. Two have a 20 pixel gap between them and
        // equal margins: 110 + 180 + 20 = 310, and 310 + 180 leaves 110 on the right.
        std::vector<juce::Rectangle<int>> bounds; // at 600 x 300: W 560, buttons 180 wide at y 240
        const char* snapshot;
    };
    const Case cases[] = {
        { "", { { 210, 240, 180, 40 } }, "reset_dialog_one_button" },
        { "Not Now", { { 110, 240, 180, 40 }, { 310, 240, 180, 40 } }, "reset_dialog_two_buttons" },
    };
    for (const auto& c : cases)
    {
        UsbDeviceResetDialog dialog ({ "OLVEX Devices", "OLVEX Mix Screen isn't responding", replugMessage, "OK", c.cancel }, {}, nullptr);
        dialog.setSize (600, 300);
        const auto buttons = shownButtons (dialog);
        ASSERT_EQ (buttons.size(), c.bounds.size()) << c.snapshot;
        for (size_t i = 0; i < buttons.size(); ++i)
            EXPECT_EQ (buttons[i]->getBounds(), c.bounds[i]) << c.snapshot;
        const auto image = test::renderComponent (dialog, 600, 300);
        EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (firmware::backgroundColour));
        EXPECT_TRUE (test::saveSnapshot (image, c.snapshot).existsAsFile());
    }
}

TEST (ResetDialog, ReportsTheAnswerThenClosesItsWindow)
{
    struct Case
    {
        int button;
        bool withCallback;
        std::vector<bool> expected;
    };
    // Calling an empty std::function throws, so the last two cases also show that the dialog
    // closes properly when nobody asked for the answer.
    const Case cases[] = {
        { 0, true, { true } },
        { 1, true, { false } },
        { 0, false, {} },
        { 1, false, {} },
    };
    for (const auto& c : cases)
    {
        std::vector<bool> answers;
        std::function<void (bool)> callback;
        if (c.withCallback)
            callback = [&answers] (bool confirmed) { answers.push_back (confirmed); };
        auto* dialog = UsbDeviceResetDialog::show ({ "Title", "Heading", "Body", "Yes", "No" }, callback);
        ASSERT_NE (dialog, nullptr);
        ASSERT_EQ (resetWindows().size(), 1u);
        EXPECT_EQ (resetWindows()[0]->getName(), "Title");
        test::pumpMessageLoop (20); // the window stays until answered
        ASSERT_EQ (resetWindows().size(), 1u);
        // triggerClick only posts the click; it is handled when the loop below runs. The callback
        // holds a reference to answers, which is still in scope because the window must be gone
        // before this round ends.
        shownButtons (*dialog)[(size_t) c.button]->triggerClick();
        EXPECT_TRUE (test::runMessageLoopUntil ([] { return resetWindows().empty(); }, 3000));
        // Comparing the whole list also catches an answer reported twice.
        EXPECT_EQ (answers, c.expected);
    }
}

TEST (ResetDialog, HeightFollowsTheMessageUpToMostOfTheDisplay)
{
    UsbDeviceResetDialog shortOne ({ "", "", replugMessage, "OK", "" }, {}, nullptr);
    const int one = shortOne.heightForWidth (600, 1080);
    // The message is wrapped at 600 - 40 - 40 = 520 pixels, and everything else in the dialog
    // takes up 148.
    EXPECT_EQ (one, firmware::wrappedTextHeight (replugMessage, juce::Font (14.0f), 600 - 40 - 40) + 148);

    juce::String longMessage;
    for (int i = 0; i < 400; ++i)
        longMessage << replugMessage << " ";
    UsbDeviceResetDialog longOne ({ "", "", longMessage, "OK", "" }, {}, nullptr);
    // 400 copies of the message would need far more than the display has, so the cap decides: 1080
    // * 0.92 = 993.6, rounded to 994.
    EXPECT_EQ (longOne.heightForWidth (600, 1080), juce::roundToInt (1080 * 0.92));
}

TEST (ResetDialog, TheTransportsReplugPromptOpensItWithTheApplicationsFonts)
{
    CustomLookAndFeel lookAndFeel; // as the application shares it: installed, dark scheme
    lookAndFeel.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme());
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    IReplugPrompt::install (&UsbDeviceResetDialog::replugPrompt());
    // Shown prompts are remembered for the process. Clearing that here and again at the end keeps
    // this test and the others from affecting each other.
    usb::resetReplugPromptsForTesting();

    EXPECT_TRUE (OlvexUsbDevice::showReplugPromptOnce (UsbDeviceId::MixScreen, "S1"));
    ASSERT_TRUE (test::runMessageLoopUntil ([] { return resetWindows().size() == 1; }));
    auto* window = resetWindows()[0];
    EXPECT_EQ (window->getName(), "OLVEX Devices");
    EXPECT_TRUE (window->isAlwaysOnTop());
    auto& dialog = *window->getContentComponent();
    EXPECT_EQ (dialog.getWidth(), firmware::contentWidthFor (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea));

    // Labels are found by their text. The two counts are asserted before the fonts are read, since
    // at() throws for a text that isn't there.
    std::map<juce::String, juce::Font> fonts;
    for (auto* child : dialog.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            fonts.emplace (label->getText(), label->getFont());
    ASSERT_EQ (fonts.count ("OLVEX Mix Screen isn't responding"), 1u);
    ASSERT_EQ (fonts.count (replugMessage), 1u);
    EXPECT_FLOAT_EQ (fonts.at (replugMessage).getHeight(), 16.0f * 1.44f);
    // The message font is 16 * 1.44 = 23.04 high, and the heading is a fifth larger, 27.648.
    EXPECT_FLOAT_EQ (fonts.at ("OLVEX Mix Screen isn't responding").getHeight(), 16.0f * 1.44f * 1.2f);
    EXPECT_TRUE (test::saveSnapshot (test::renderComponent (dialog, dialog.getWidth(), dialog.getHeight()), "reset_dialog_replug_prompt").existsAsFile());

    shownButtons (dialog)[0]->triggerClick();
    EXPECT_TRUE (test::runMessageLoopUntil ([] { return resetWindows().empty(); }, 3000));

    test::pumpMessageLoop (50); // the closed window is deleted before its look and feel
    IReplugPrompt::install (nullptr);
    usb::resetReplugPromptsForTesting();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
