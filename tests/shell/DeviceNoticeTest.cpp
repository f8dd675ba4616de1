// The device notices, the notices the main window serves, and pictures of the window, a notice
// and the menu-bar menu.

#include "ApplicationFixture.h"

#include "support/ComponentImages.h"

#include "shell/DisableVoiceIsolationDialog.h"
#include "shell/ReplugDeviceDialog.h"
#include "shell/SystemTray.h"
#include "ui/CustomLookAndFeel.h"

namespace olvex::test
{
namespace
{

// Goes through the open top-level windows and returns the first dialog with that title, or null if
// there is none. The caller does not own the result unless it deletes the window itself.
juce::DialogWindow* openNotice (const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (d->getName() == title) return d;
    return nullptr;
}

struct NoticeTest : ::testing::Test
{
    NoticeTest() { parent.setSize (1400, 700); }
    // Deletes the windows a test left open. This body runs before the members are destroyed, so
    // the windows go while the look-and-feel and the parent still exist.
    ~NoticeTest() override
    {
        for (auto* title : { DisableVoiceIsolationDialog::title, ReplugDeviceDialog::title })
            if (auto* d = openNotice (title)) delete d;
    }
    CustomLookAndFeel lookAndFeel;
    juce::Component parent;
};

TEST_F (NoticeTest, LayoutFollowsTheParentsHeight)
{
    DisableVoiceIsolationDialog::Show (&parent, &lookAndFeel);
    auto* window = openNotice ("Warning");
    ASSERT_NE (window, nullptr);
    auto* notice = dynamic_cast<DeviceNotice*> (window->getContentComponent());
    ASSERT_NE (notice, nullptr);
    // The parent is 1400 by 700. The position is taken out of the comparison, since only the size
    // is of interest.
    EXPECT_EQ (notice->getBounds().withPosition (0, 0), juce::Rectangle<int> (0, 0, 350, 175));
    // A tenth of the notice's height of 175.
    EXPECT_FLOAT_EQ (notice->getTextLabel().getFont().getHeight(), 17.5f);
    EXPECT_EQ (notice->getTextLabel().getBounds(), juce::Rectangle<int> (0, 0, 350, 118)) << "the text ends where the button begins";
    EXPECT_EQ (notice->getOkButton().getBounds().getWidth(), 131);
    EXPECT_EQ (notice->getOkButton().getBounds().getHeight(), 26);
    // The centre lies at three quarters of the height, 131.25 cut to 131. With a height of 26 the
    // button begins at 131 - 13 = 118, which is where the text ends.
    EXPECT_EQ (notice->getOkButton().getBounds().getCentre(), juce::Point<int> (175, 131));
    EXPECT_EQ (notice->getTextLabel().getText(), DisableVoiceIsolationDialog::text());
    saveSnapshot (renderComponent (*notice, 350, 175), "shell_notice_voice_isolation");
}

TEST_F (NoticeTest, OneOfEachKindAtATimeAndOkClosesIt)
{
    DisableVoiceIsolationDialog::Show (&parent, &lookAndFeel);
    // The second call must find the first notice open and add nothing.
    DisableVoiceIsolationDialog::Show (&parent, &lookAndFeel);
    ReplugDeviceDialog::Show (&parent, &lookAndFeel);
    // Counted by hand because openNotice() stops at the first match and could not reveal a second
    // window.
    int warnings = 0;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        warnings += juce::TopLevelWindow::getTopLevelWindow (i)->getName() == "Warning" ? 1 : 0;
    EXPECT_EQ (warnings, 1);
    EXPECT_TRUE (gDialogVisible && gReplugDialogVisible) << "both kinds can be open together";

    auto* replug = openNotice ("User Interaction Required");
    ASSERT_NE (replug, nullptr);
    auto* notice = dynamic_cast<DeviceNotice*> (replug->getContentComponent());
    EXPECT_EQ (notice->getTextLabel().getText(),
               "To continue the updating process, please disconnect\nand reconnect the USB cable from the OLVEX device\n");
    saveSnapshot (renderComponent (*notice, 350, 175), "shell_notice_replug");
    notice->getOkButton().triggerClick();
    // The click is handled later by the message loop. The flag must be cleared when the window
    // closes, or the next Show() would be ignored.
    ASSERT_TRUE (runMessageLoopUntil ([] { return ! gReplugDialogVisible; }));
    ReplugDeviceDialog::Show (&parent, &lookAndFeel);
    EXPECT_TRUE (gReplugDialogVisible) << "shown again once closed";
}

TEST_F (ApplicationFixture, OneNoticePerUpdateInItsOrder)
{
    start();
    take();
    // Raised in the reverse of the order in which they are shown: the microphone permission comes
    // first although it was raised second.
    window().raiseNotice (OLVEXApplication::MainWindow::Notice::voiceIsolation);
    window().raiseNotice (OLVEXApplication::MainWindow::Notice::micPermission);
    // Called directly instead of waiting for the message loop, so the test decides how many
    // updates take place. Each one serves a single notice.
    window().handleAsyncUpdate();
    EXPECT_EQ (take(), Steps { "micPermissionsDialog" });
    EXPECT_FALSE (gDialogVisible) << "waits for the next trigger";
    window().handleAsyncUpdate();
    EXPECT_TRUE (gDialogVisible);
    // The cleanup in NoticeTest does not apply to this fixture, so the test removes the window it
    // opened.
    if (auto* d = openNotice ("Warning")) delete d;
}

TEST_F (ApplicationFixture, PicturesOfTheWindowAndTheMenuBarMenu)
{
    start();
    main().window.setVisibility (true);
    saveSnapshot (window().createComponentSnapshot (window().getLocalBounds()), "shell_main_window");
    saveSnapshot (renderComponent (*juce::Component::SafePointer<juce::Component> (window().getTrayItem()), 64, 64), "shell_menu_bar_icon");

    // The real pop-up menu, captured once it is on screen and then dismissed (at the latest
    // after 5 s, so the menu's loop always ends).
    statusBar.useRealMenu();
    juce::Image menu;
    // Polls from a timer because showMenu() does not return before the menu has closed; the
    // picture has to be taken in between.
    struct Catcher : juce::Timer
    {
        std::function<bool()> tryCatch;
        int ticks = 0;
        void timerCallback() override
        {
            // A successful catch ends the polling without counting. Otherwise the 101st tick gives
            // up, and both ways dismiss the menu.
            if (tryCatch() || ++ticks > 100)
            {
                stopTimer();
                juce::PopupMenu::dismissAllActiveMenus();
            }
        }
    } catcher;
    catcher.tryCatch = [&] {
        auto& desktop = juce::Desktop::getInstance();
        // Looks for a showing desktop component that is neither the main window nor the tray item
        // and is higher than 20, and takes it for the menu.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i);
                c != nullptr && c != &window() && c != window().getTrayItem() && c->isShowing() && c->getHeight() > 20)
            {
                menu = c->createComponentSnapshot (c->getLocalBounds());
                return true;
            }
        return false;
    };
    // Must start before the menu is shown; afterwards it would be too late.
    catcher.startTimer (50);
    window().toFront (true);
    window().getTrayItem()->showMenu();
    if (! menu.isValid()) // the framework closes a pop-up at once while another program has the focus
        GTEST_SKIP() << "the menu closed before it could be pictured: tests on the same display took the focus";
    saveSnapshot (menu, "shell_menu_bar_menu");
}

} // namespace
} // namespace olvex::test
