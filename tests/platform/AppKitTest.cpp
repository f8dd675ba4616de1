// Application hide and activate over real windows on the virtual display, menus with weak
// targets, the status item, and one instance per user across real processes.

#include "ChildProcess.h"
#include "support/MessageLoop.h"
#include "support/ScratchHome.h"

#include <AppKit/AppKitTesting.h>
#include <AppKit/NSApplication.h>
#include <AppKit/NSStatusBar.h>
#include <AppKit/SingleInstance.h>

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <sys/stat.h>
#include <X11/Xlib.h>

namespace
{

/** Whether the window's native window is mapped on the display. */
bool mapped (juce::Component& window)
{
    // One display connection is opened at the first call and shared by later ones.
    static Display* display = XOpenDisplay (nullptr);
    XWindowAttributes attributes {};
    // The peer is tested first because a component that is off the desktop has no native handle to
    // ask about. XGetWindowAttributes returns 0 on failure, and IsViewable also requires the
    // parent windows to be mapped.
    return window.getPeer() != nullptr
           && XGetWindowAttributes (display, (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle(), &attributes) != 0
           && attributes.map_state == IsViewable;
}

// A window that is on the display as soon as it is constructed; a test that wants it hidden has to
// hide it again.
struct Window : juce::DocumentWindow
{
    Window() : DocumentWindow ("test", juce::Colours::black, allButtons)
    {
        setUsingNativeTitleBar (true);
        centreWithSize (300, 200);
        setVisible (true);
    }
};

TEST (AppKit, HideTakesShownWindowsOffTheDesktopAndPausesMousePollingAndUnhideBringsThemBackAsTheyWere)
{
    Window shown, later;
    // Hidden by the test itself and not by the application, so unhide has to leave it alone.
    later.setVisible (false);
    shown.setBounds (140, 120, 420, 260);
    juce::TooltipWindow tooltips (shown.getContentComponent() != nullptr ? shown.getContentComponent() : &shown);
    juce::SystemTrayIconComponent tray;
    auto& app = NSApplication::sharedApplication();
    // The framework's mouse polling: its timers are private bases.
    auto polling = [&] { return ((juce::Timer&) tooltips).isTimerRunning() || ((juce::Timer&) juce::Desktop::getInstance()).isTimerRunning(); };

    ASSERT_TRUE (mapped (shown));
    ASSERT_TRUE (polling());

    app.hide();
    EXPECT_TRUE (app.isHidden());
    EXPECT_FALSE (shown.isOnDesktop()) << "no native window while hidden";
    EXPECT_FALSE (polling()) << "nothing hovers over hidden windows";
    EXPECT_TRUE (shown.isVisible()) << "visible in the framework's sense";
    app.activateIgnoringOtherApps (true);
    EXPECT_FALSE (shown.isOnDesktop()) << "activating does not undo the hide";

    app.unhide();
    EXPECT_FALSE (app.isHidden());
    EXPECT_TRUE (mapped (shown));
    EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (140, 120, 420, 260)) << "back where it was";
    // After unhide both timers must run. The lambda would already be content with one, so they are
    // checked one by one.
    EXPECT_TRUE (((juce::Timer&) tooltips).isTimerRunning() && ((juce::Timer&) juce::Desktop::getInstance()).isTimerRunning());
    EXPECT_FALSE (mapped (later)) << "unhide shows only what hide took away";

    // With both windows invisible, hide has nothing to take away. The window shown in the meantime
    // must then come through unhide mapped.
    shown.setVisible (false);
    app.hide();
    shown.setVisible (true);
    app.unhide(); // nothing was taken away
    EXPECT_TRUE (mapped (shown));
}

// Records the tag of each item that sends its action, so a test can check which items fired and in
// what order.
struct Target : NSObject
{
    void menuItemSelected (NSMenuItem* sender) { tags.push_back (sender->tag()); }
    std::vector<NSInteger> tags;
};

TEST (AppKit, MenuItemsSendTheirActionToATargetTheyDoNotKeepAlive)
{
    NSMenu menu;
    auto target = std::make_shared<Target>();
    for (NSInteger tag : { 0, 1 })
    {
        auto& item = menu.addItemWithTitle (tag == 0 ? "Restore" : "Quit", NSSelector (&Target::menuItemSelected), "");
        item.setTag (tag);
        item.setTarget (target);
    }
    // Three calls follow and one action arrives: item 0 is disabled, item 1 sends its tag, and
    // index 7 is past the end of the two-item menu and is ignored.
    menu.itemAtIndex (0)->setEnabled (false);
    menu.performActionForItemAtIndex (0);
    menu.performActionForItemAtIndex (1);
    menu.performActionForItemAtIndex (7);
    EXPECT_EQ (target->tags, std::vector<NSInteger> { 1 });

    std::weak_ptr<Target> gone = target;
    // This was the only strong reference. Had an item kept one of its own, the weak pointer would
    // not have expired.
    target.reset();
    EXPECT_TRUE (gone.expired()) << "the menu holds its target weakly";
    menu.performActionForItemAtIndex (1); // no target: nothing sent
}

TEST (AppKit, StatusItemExistsOnlyWithATrayHostAndItsClickPopsUpTheAttachedMenu)
{
    juce::Component icon;
    olvex::appkit::FakeStatusBar bar;
    bar.setTrayHostPresent (false);
    // Without a tray host no item is made, so callers get an empty optional and must check it
    // before use.
    EXPECT_FALSE (NSStatusItem::ofTrayIcon (icon).has_value());

    bar.setTrayHostPresent (true);
    auto item = NSStatusItem::ofTrayIcon (icon);
    ASSERT_TRUE (item.has_value());
    item->button().performClick(); // no menu attached: nothing shown
    EXPECT_TRUE (bar.menusShown().empty());

    NSMenu menu;
    auto target = std::make_shared<Target>();
    auto& quit = menu.addItemWithTitle ("Quit", NSSelector (&Target::menuItemSelected), "");
    quit.setTag (1);
    quit.setTarget (target);
    item->setMenu (&menu);
    // Starts as false, so the check below also fails when the step does not run at all.
    bool openWhileStepRan = false;
    // Runs while the menu is up. The tag list must still be empty then, as the chosen action is
    // sent after closing.
    bar.whileOpen ([&] { openWhileStepRan = target->tags.empty(); });
    // Both the step and the choice are set before the click, because the click runs the menu
    // through to its end.
    bar.chooseItemAtIndex (0);
    item->button().performClick();
    EXPECT_TRUE (openWhileStepRan) << "the action comes after the menu closed";
    EXPECT_EQ (target->tags, std::vector<NSInteger> { 1 });
    ASSERT_EQ (bar.menusShown().size(), 1u);
    EXPECT_EQ (bar.menusShown()[0][0].title, "Quit");

    // Index -1 closes the menu without choosing, so the tag from the earlier click stays the only
    // one.
    bar.chooseItemAtIndex (-1);
    item->button().performClick();
    EXPECT_EQ (target->tags.size(), 1u) << "closed without a choice";
}

// ---- One instance per user ----------------------------------------------------------------------

std::vector<std::string> helper (const char* name) { return { OLVEX_SINGLE_INSTANCE_HELPER, name }; }

TEST (AppKit, ASecondStartAsksTheFirstToComeForwardAndEnds)
{
    olvex::test::Child first (helper ("OLVEX"));
    // Waiting for this line makes sure the first process holds the name before the second one
    // starts; otherwise either could win.
    ASSERT_EQ (first.readLine(), "first");

    olvex::test::Child second (helper ("OLVEX"));
    EXPECT_EQ (second.readLine(), "forwarded");
    EXPECT_EQ (second.wait(), 0);
    // Reading this before the third start ties each activation line to one start.
    EXPECT_EQ (first.readLine(), "activated");

    olvex::test::Child third (helper ("OLVEX"));
    EXPECT_EQ (third.readLine(), "forwarded");
    EXPECT_EQ (first.readLine(), "activated");
    EXPECT_EQ (first.wait(), 0) << "the helper ends after two activations";

    olvex::test::Child next (helper ("OLVEX"));
    EXPECT_EQ (next.readLine(), "first") << "the name is free again, the old socket replaced";
}

TEST (AppKit, TheSocketIsPrivateAndAnotherNameIsAnotherInstance)
{
    olvex::appkit::SingleInstance instance ("OLVEX");
    ASSERT_EQ (instance.claim(), olvex::appkit::SingleInstance::Claim::first);
    const auto socket = juce::File (olvex::appkit::SingleInstance::runtimeFolder ("OLVEX")).getChildFile ("OLVEX.socket");
    // The permission bits are read from the socket file itself: 0600 lets its owner read and write
    // and gives nobody else access.
    struct stat info {};
    ASSERT_EQ (::stat (socket.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    olvex::appkit::SingleInstance other ("OLVEX-other");
    // Both instances live in the same process at the same time, and the second still becomes first
    // because its name differs.
    EXPECT_EQ (other.claim(), olvex::appkit::SingleInstance::Claim::first);
}

TEST (AppKit, ActivationRequestsReachTheHandlerOnTheMessageThread)
{
    olvex::appkit::SingleInstance instance ("OLVEX");
    ASSERT_EQ (instance.claim(), olvex::appkit::SingleInstance::Claim::first);
    int activations = 0;
    bool onMessageThread = false;
    instance.setActivationHandler ([&] {
        ++activations;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });
    olvex::test::Child second (helper ("OLVEX"));
    // The answer is expected while this thread is blocked reading the pipe, before the message
    // loop runs. The second process must therefore be answered without help from the loop.
    EXPECT_EQ (second.readLine(), "forwarded");
    // The handler needs the loop to turn before it can run, so the count is awaited here and not
    // checked straight away.
    EXPECT_TRUE (olvex::test::runMessageLoopUntil ([&] { return activations == 1; }));
    EXPECT_TRUE (onMessageThread);
}

} // namespace
