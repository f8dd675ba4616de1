// The application object: start-up and shutdown order, the command-line switch, quitting, the
// window position, a second start, and system and display sleep and wake.

#include "ApplicationFixture.h"

#include "platform/SessionBus.h"
#include "support/ComponentImages.h"

#include "diagnostics/OlvexLog.h"
#include "common/AppGlobals.h"
#include "shell/DisableVoiceIsolationDialog.h"
#include "common/SettingsFile.h"
#include "shell/SystemTray.h"
#include "usb/DeviceReportLines.h"

#include <AppKit/AppKit.h>

namespace olvex::test
{
namespace
{

// Reads the file afresh on each call, so a test can poll it while the message loop runs, and can
// still read it after shutdown has closed the log.
juce::String logText() { return OlvexLog::logFileAt (0).loadFileAsString(); }

// The count belongs to the shared workspace object, not to one application object, so a test can
// check that shutdown has taken its observers away.
int workspaceObservers() { return NSWorkspace::sharedWorkspace().notificationCenter().observerCount(); }

// Besides the order of the steps, this checks what was already in place when the main component
// was made, through the factory's onCreate hook, and that start-up clears only the temporaries of
// earlier saves.
TEST_F (ApplicationFixture, StartUpRunsItsStepsInOrderAndWritesTheBootMilestones)
{
    // Both flags start at the value that fails the checks below, so the test cannot pass if the
    // hook is not run.
    bool switchSetBeforeChannel = false, observersBeforeWindow = true;
    factory.onCreate = [&] {
        switchSetBeforeChannel = internalTestOTAMode;
        observersBeforeWindow = workspaceObservers() != 0;
    };
    // Refused access is what leads to the micPermissionsDialog step at the end of this test.
    capture.setStatus (AVAuthorizationStatusDenied);
    // What saves killed in an earlier run left; the user's files stay.
    const auto config = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("OLVEX");
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("OLVEX");
    // Two kinds of temporary name are covered: a hidden file with a .tmp- ending, in both folders,
    // and one with _temp before its extension.
    const juce::File leftovers[] = { config.getChildFile (".OLVEX App.settings.tmp-1a2b"), config.getChildFile ("OLVEX App_temp1a2b.settings"),
                                     documents.getChildFile ("Profiles/.Live.olvexMic.tmp-ff") };
    const auto kept = documents.getChildFile ("Profiles/Live.olvexMic");
    for (const auto& file : { leftovers[0], leftovers[1], leftovers[2], kept })
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
        // A minute in the past puts the files before the start time that the clean-up is given.
        // The kept profile is dated the same way, so it survives because of its name and not its
        // age.
        file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1));
    }
    start ("-sitka");
    // take() also empties the list, so the wait further down can only be ended by a step recorded
    // after this point.
    EXPECT_EQ (take(), (Steps { "openLog", "removeLeftoverTemporaries", "startCrashReporting", "refreshReleaseChannel", "mainComponent",
                                "updateGraphicsContext" }));
    for (const auto& file : leftovers)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
    EXPECT_TRUE (kept.exists());
    EXPECT_TRUE (switchSetBeforeChannel);
    EXPECT_FALSE (observersBeforeWindow) << "the sleep observer comes after the window";
    // The hook saw no observers while the main component was being made, so these four were added
    // after it.
    EXPECT_EQ (workspaceObservers(), 4);
    EXPECT_EQ (window().getName(), "OLVEX");
    EXPECT_FALSE (window().isVisible()) << "shown by the main component, not by start-up";

    const auto log = logText();
    EXPECT_TRUE (log.contains ("boot: OLVEX App 1.4.5.6 starting on "));
    EXPECT_TRUE (log.contains ("boot: main window created in "));
    EXPECT_TRUE (log.contains ("files: 3 temporaries of earlier saves removed"));

    // start() does not run the message loop, which is why the notice is missing from the first
    // list and is waited for here.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! steps.empty(); }));
    EXPECT_EQ (take(), Steps { "micPermissionsDialog" }) << "refused access raises the notice once the loop runs";
    // The switch is a global that the fixture does not reset, so it would carry over into later
    // tests in this process.
    internalTestOTAMode = false;
}

// The line is compared as a whole and by case: two valid switches together, "-sitka -zebra", set
// nothing, and neither does "-SITKA". No application object is needed, as the function only sets
// globals.
TEST (Application, TheWholeCommandLineIsTheSwitch)
{
    struct Case
    {
        const char* line;
        bool internal, publicTest, deviceInfo, usbInfo;
    };
    const Case cases[] = {
        { "-sitka", true, false, false, false },   { "-pronghorn", false, true, false, false }, { "-wapiti", false, false, true, false },
        { "-zebra", false, false, false, true },   { "-sitka -zebra", false, false, false, false }, { "-moose", false, false, false, false },
        { "-antelope", false, false, false, false }, { "-SITKA", false, false, false, false },    { "", false, false, false, false },
    };
    for (auto& c : cases)
    {
        // Cleared for each case, or a switch set by the case before would show up in this one.
        internalTestOTAMode = publicTestOTAMode = outputDeviceInfo = outputUsbInfo = false;
        applyCommandLineSwitch (c.line);
        // Comparing the four flags together also catches a line that sets a flag besides its own.
        EXPECT_EQ ((std::array<bool, 4> { internalTestOTAMode, publicTestOTAMode, outputDeviceInfo, outputUsbInfo }),
                   (std::array<bool, 4> { c.internal, c.publicTest, c.deviceInfo, c.usbInfo }))
            << c.line;
    }
    internalTestOTAMode = publicTestOTAMode = outputDeviceInfo = outputUsbInfo = false;
}

TEST_F (ApplicationFixture, TheSavedPositionIsRestoredByTheFirstSetVisibilityOnlyAndSavedAtShutdown)
{
    // The text holds x, y, width and height. It must be stored before start() for the application
    // to find it.
    SettingsFile::set ("WindowPosition", "100 120 1000 720");
    start();
    // Even a call that asks for a hidden window restores the position, so the restore does not
    // depend on the window being shown.
    main().window.setVisibility (false);
    // Only the size is compared, as the position is set to 0, 0 on the window's side.
    EXPECT_EQ (window().getBounds().withPosition (0, 0), juce::Rectangle<int> (0, 0, 1000, 720));
    // The saved text is used up by the restore, so the second setVisibility() below leaves the
    // 1100 x 800 set in between alone.
    EXPECT_TRUE (windowPosition.isEmpty());

    window().setBounds (50, 60, 1100, 800);
    main().window.setVisibility (true);
    EXPECT_TRUE (window().isVisible());
    EXPECT_EQ (window().getWidth(), 1100) << "not restored a second time";

    // stop() shuts down and clears the fixture's flag, so the destructor does not shut the
    // application down a second time.
    stop();
    EXPECT_TRUE (SettingsFile::getString ("WindowPosition").endsWith ("1100 800"));
}

TEST_F (ApplicationFixture, ShutdownRunsInOrder)
{
    start();
    take();
    stop();
    // Profiles are saved while the main component still exists, as it does the saving. Crash
    // reporting ends after the component is gone, and the log closes last.
    EXPECT_EQ (take(), (Steps { "savePendingProfileChanges", "~mainComponent", "shutdownCrashReporting", "closeLog" }));
    EXPECT_EQ (workspaceObservers(), 0) << "the sleep observer went first";
    EXPECT_TRUE (logText().contains ("app: shutdown after ")) << logText();
}

TEST_F (ApplicationFixture, QuittingSavesProfilesAndSuspendsButRefusesWhileFirmwareIsWritten)
{
    start();
    take();
    main().flashing = true;
    // The recorded services only note stopEventLoop and do not stop the loop, so the test can ask
    // to quit twice on the same application object.
    app.systemRequestedQuit();
    EXPECT_TRUE (take().empty()) << "no suspend and no stop while a device is being flashed";
    EXPECT_TRUE (logText().contains ("quit refused: a firmware update is in progress"));

    main().flashing = false;
    app.systemRequestedQuit();
    EXPECT_EQ (take(), (Steps { "savePendingProfileChanges", "handleAppSuspend", "stopEventLoop" }));
}

TEST_F (ApplicationFixture, ClosingHidesTheApplicationAndASecondStartBringsItBack)
{
    start();
    main().window.setVisibility (true);
    window().closeButtonPressed();
    EXPECT_TRUE (NSApplication::sharedApplication().isHidden());
    // isVisible() is the component's own flag and stays true in the tray, while isOnDesktop()
    // tells whether a native window exists. Closing therefore changes the second and not the
    // first.
    EXPECT_TRUE (window().isVisible()) << "the program keeps running with its window";
    EXPECT_NE (window().getTrayItem(), nullptr);
    EXPECT_FALSE (window().isOnDesktop()) << "no native window while in the tray";

    app.anotherInstanceStarted ({});
    EXPECT_FALSE (NSApplication::sharedApplication().isHidden());
    EXPECT_TRUE (window().isVisible());
    EXPECT_TRUE (window().isOnDesktop());
    // Bringing the window to the front must not leave it pinned above other programs.
    EXPECT_FALSE (window().isAlwaysOnTop());
}

TEST_F (ApplicationFixture, WithOpenToMenuBarTheApplicationStartsHidden)
{
    // Set before start(), which decides how the window first appears. No setVisibility() call is
    // made here: the window becomes visible through start-up alone, with the application hidden.
    SettingsFile::set ("openAppToSystemTray", true);
    start();
    EXPECT_TRUE (window().isVisible());
    EXPECT_TRUE (NSApplication::sharedApplication().isHidden());
    EXPECT_TRUE (main().window.getMininimizedToTray());
}

TEST_F (ApplicationFixture, SleepAndWakeFollowTheirStateMachines)
{
    start();
    take();
    power.didWake();
    power.screensDidWake();
    EXPECT_TRUE (take().empty()) << "a wake without a sleep does nothing";

    power.willSleep();
    power.willSleep();
    power.didWake();
    // The first willSleep gives a note and the suspend, the repeated one only a note, and didWake
    // a note, the graphics update and the resume: six steps from three events.
    EXPECT_EQ (take(), (Steps { "noteSystemPowerEvent", "handleAppSuspend", "noteSystemPowerEvent", "noteSystemPowerEvent",
                                "updateGraphicsContext", "handleAppResume" }));
    const auto log = logText();
    // Equal first and last positions mean that the text does not occur twice, although willSleep
    // was sent twice.
    EXPECT_EQ (log.indexOf ("power: system suspend"), log.lastIndexOf ("power: system suspend")) << "one suspend milestone";
    EXPECT_TRUE (log.contains ("power: system resume"));

    power.screensDidSleep();
    power.screensDidSleep();
    power.screensDidWake();
    power.screensDidWake();
    // Repeated display events leave no trace at all, unlike a repeated system sleep, which is
    // still noted.
    EXPECT_EQ (take(), (Steps { "handleScreensDidSleep", "handleScreensDidWake" }));
}

TEST_F (ApplicationFixture, VoiceIsolationRaisesItsNoticeOnlyWhenTheModeIsNotStandard)
{
    start();
    capture.setMicrophoneMode (AVCaptureMicrophoneModeWideSpectrum);
    capture.waitForCompletions();
    // The flag is polled while the message loop runs, since the notice is not expected to be up as
    // soon as the mode is set.
    EXPECT_TRUE (runMessageLoopUntil ([] { return gDialogVisible; })) << "any mode but the standard one";
}

TEST_F (ApplicationFixture, TheMenuBarMenuRestoresAndQuitsAfterItClosed)
{
    start();
    auto* tray = window().getTrayItem();
    ASSERT_NE (tray, nullptr);
    window().closeButtonPressed();

    int clicksWhileOpen = 0;
    // The callback runs while showMenu() holds the menu open, which is the only time a click
    // during an open menu can be tried. It calls mouseDown directly on the tray item.
    statusBar.whileOpen ([&] {
        EXPECT_TRUE (tray->isMenuOpen());
        tray->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::rightButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                            tray, tray, juce::Time(), {}, juce::Time(), 1, false));
        ++clicksWhileOpen;
    });
    statusBar.chooseItemAtIndex (0);
    tray->showMenu();
    ASSERT_EQ (statusBar.menusShown().size(), 1u) << "a click while the menu is open is ignored";
    // Proves that the callback ran; without it, a single menu shown would say nothing about the
    // ignored click.
    EXPECT_EQ (clicksWhileOpen, 1);
    const auto items = statusBar.menusShown()[0];
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].title, "Restore OLVEX App");
    EXPECT_EQ (items[1].title, "Quit OLVEX App");
    EXPECT_EQ (items[1].tag, 1);
    EXPECT_TRUE (NSApplication::sharedApplication().isHidden()) << "acted on later, on the message thread";
    ASSERT_TRUE (runMessageLoopUntil ([] { return ! NSApplication::sharedApplication().isHidden(); }));

    // Removes the callback before the menu opens again, or it would click and count a second time.
    statusBar.whileOpen ({});
    statusBar.chooseItemAtIndex (1);
    // Drops the steps recorded so far, so that only those of Quit can end the wait below.
    take();
    tray->showMenu();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! steps.empty(); }));
    EXPECT_EQ (take(), (Steps { "savePendingProfileChanges", "handleAppSuspend", "stopEventLoop" }));
}

TEST_F (ApplicationFixture, ThroughTheSessionBusThePanelsItemBringsTheWindowBackAndItsMenuQuits)
{
    PrivateSessionBus session;
    ASSERT_FALSE (session.address.empty()) << "dbus-run-session did not start";
    // Two peers share the private bus: the watcher accepts the item's registration, and the panel
    // reads the item and clicks it as a desktop panel would. Both must be ready before start(),
    // when the application sets up its tray item.
    BusPeer watcher (session.address, BusPeer::Role::watcher);
    BusPeer panel (session.address);
    ASSERT_TRUE (watcher.ready() && panel.ready());

    start();
    auto& bar = NSStatusBar::systemStatusBar();
    auto& tray = *window().getTrayItem();
    // Registration is answered over the bus, so the item's host is known only after the loop has
    // run for a while.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return bar.hostOf (tray) == NSStatusBar::Host::statusNotifierWatcher; }, 10000))
        << "waited for the watcher's answer";
    const auto service = bar.busNameOf (tray);
    EXPECT_EQ (watcher.registered(), std::vector<std::string> { service });
    EXPECT_EQ (panel::itemString (panel, service, "Id"), "OLVEX");
    EXPECT_EQ (panel::itemString (panel, service, "Title"), "OLVEX");
    const auto pixmaps = panel::iconPixmaps (panel, service);
    EXPECT_EQ (pixmaps.size(), 6u);
    saveSnapshot (panel::panelImage (pixmaps), "status_item_icon_pixmaps");
    EXPECT_EQ (panel::menuLabels (panel, service), (std::vector<std::string> { "#1 Restore OLVEX App", "#2 Quit OLVEX App" }));

    main().window.setVisibility (true);
    // Set before closing, so the comparison after the click shows that the bounds outlast the loss
    // of the native window.
    window().setBounds (120, 90, 1000, 720);
    window().closeButtonPressed();
    EXPECT_FALSE (window().isOnDesktop()) << "closed to the tray: no native window";
    EXPECT_EQ (panel::clickItem (panel, service), "");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window().isOnDesktop(); })) << "waited for the click to bring the window back";
    EXPECT_FALSE (NSApplication::sharedApplication().isHidden());
    EXPECT_EQ (window().getBounds(), juce::Rectangle<int> (120, 90, 1000, 720)) << "where it was";

    window().closeButtonPressed();
    take();
    main().flashing = true;
    // The 2 is the menu id of Quit, as in the label "#2 Quit OLVEX App" above, and not the item's
    // index or tag.
    EXPECT_EQ (panel::menuEvent (panel, service, 2, "clicked"), "");
    // A refused quit records no step, so the log line is the only sign that the menu event has
    // arrived. Checking the empty list before it would prove nothing.
    ASSERT_TRUE (runMessageLoopUntil ([] { return logText().contains ("quit refused"); })) << "waited for the menu's Quit";
    EXPECT_TRUE (take().empty()) << "no quitting while a device is being flashed";

    main().flashing = false;
    EXPECT_EQ (panel::menuEvent (panel, service, 2, "clicked"), "");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! steps.empty(); })) << "waited for the menu's Quit";
    EXPECT_EQ (take(), (Steps { "savePendingProfileChanges", "handleAppSuspend", "stopEventLoop" })) << "as the menu-bar item's Quit";
}

} // namespace
} // namespace olvex::test
