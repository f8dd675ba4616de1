// The application settings page: its rows, what each one stores and sets off, the beta warning,
// the diagnostics consent and support id, the update check, the default-device upkeep and the
// layout inside its scrolling frame.

#include "SettingsTestSupport.h"
#include "ShellTestSupport.h"

#include "diagnostics/ReporterFixture.h"
#include "diagnostics/UpdateFixture.h"

#include "common/SettingsFile.h"
#include "diagnostics/AppUpdateCoordinator.h"
#include "diagnostics/ConsentDialog.h"
#include "shell/LoginItem.h"
#include "shell/SystemSettings.h"
#include "shell/SystemSettingsContainerComponent.h"
#include "support/ComponentImages.h"
#include "support/ScratchHome.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/OlvexToast.h"

#include <AppEnvironment/EnvironmentTesting.h>

namespace olvex::test
{
namespace
{

/** The page with recording collaborators, built as the main component builds it. */
struct PageParts
{
    PageParts()
    {
        lookAndFeel.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme());
        // Two categories with three commands give the hotkey editor something to list. They are
        // registered here, ahead of build(), and a test that wants an empty editor replaces the
        // whole manager before it builds.
        for (auto [id, name, category] : { std::tuple { 1, "Mute Chat", "MUTES" }, std::tuple { 2, "Mute Music", "MUTES" },
                                           std::tuple { 3, "Next Listening Device", "LISTENING DEVICE" } })
        {
            juce::ApplicationCommandInfo command (id);
            command.setInfo (name, name, category, 0);
            commands->registerCommand (command);
        }
    }

    // Separate from the constructor so that a test can set the fakes and the stored settings
    // before the page reads them. Calling it again replaces the page; the new one is made before
    // the old one is destroyed.
    void build()
    {
        container = std::make_unique<SystemSettingsContainerComponent> (&lookAndFeel, resets, &clockSource, &mixerState, commands);
        page().setAutoDeviceSetterInterrupt (&interrupt);
        container->setBounds (0, 0, 1240, 720);
        container->setVisible (true);
    }

    SystemSettingsViewedComponent& page() { return container->getSettingsPage(); }
    // The group must hold a row with this id, as the result of the search is dereferenced
    // unchecked. A hidden row can be fetched too, which the tests of the closed-beta row rely on.
    SettingsToggleComponent& row (SettingsToggleComponentGroup* group, SystemToggles id) { return *group->findToggleItem (id); }

    // Goes through the row's real button. The click is posted, so the messages are run here and
    // callers can check the result straight away.
    void click (SettingsToggleComponentGroup* group, SystemToggles id)
    {
        row (group, id).getToggleButton().triggerClick();
        flushMessages();
    }

    // A row counts as on when its button and its slider agree. One that changed only half of
    // itself reads as off.
    static bool shows (SettingsToggleComponent& r) { return r.getToggleButton().getToggleState() && r.getSlider().getValue() == 1.0; }

    // The order of these members matters: the log comes first because the fakes are constructed
    // with it, and the container comes last so that it is destroyed before the look and feel and
    // the fakes whose addresses it was given.
    CallLog calls;
    CustomLookAndFeel lookAndFeel;
    std::shared_ptr<FakeResetThreadManager> resets = std::make_shared<FakeResetThreadManager> (calls);
    FakeClockSource clockSource { calls };
    RecordingMixerState mixerState { calls };
    RecordingAutoDeviceInterrupt interrupt { calls };
    std::shared_ptr<juce::ApplicationCommandManager> commands = std::make_shared<juce::ApplicationCommandManager>();
    std::unique_ptr<SystemSettingsContainerComponent> container;
};

struct AppSettingsPage : ReporterFixture, PageParts
{
    // Dialogs are closed while the page still exists, and the page goes before the fixture's own
    // clean-up. The manual clock is a member of this struct and would be destroyed before the
    // container in the base, so the container can't be left to the destructors.
    void TearDown() override
    {
        closeAllDialogs();
        container.reset();
        ReporterFixture::TearDown();
    }

    // The page opens the window itself and the test holds no pointer to it, so it is looked up by
    // type among the top-level windows. Null means that no warning is open.
    BetaOptInWarningWindow* warningWindow()
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* w = dynamic_cast<BetaOptInWarningWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                return w;
        return nullptr;
    }

    void closeWarningWith (juce::Button& button)
    {
        button.triggerClick();
        // The window does not vanish within the click, so the loop runs until the search finds
        // none. Only then are the remaining messages run.
        EXPECT_TRUE (runMessageLoopUntil ([this] { return warningWindow() == nullptr; }));
        flushMessages();   // the broadcast
    }

    ManualClock clock;
};

TEST_F (AppSettingsPage, ShowsItsGroupsRowsAndTexts)
{
    // A mixing device with a Mic as the clock source makes both mixing groups and the reset row
    // apply, so each group has its texts to check.
    mixerState.mixingDevicePresent = true;
    clockSource.type = HardwareType::Mic;
    build();
    auto& p = page();

    auto titles = [] (SettingsToggleComponentGroup* g) { return g->getTitleLabel().getText().toStdString(); };
    EXPECT_EQ (titles (p.getStartupGroup()), "OLVEX APP STARTUP SETTINGS");
    EXPECT_EQ (titles (p.getBetaGroup()), "BETA OPT IN");
    EXPECT_EQ (titles (p.getDiagnosticsGroup()), "SHARE DIAGNOSTICS");
    EXPECT_EQ (titles (p.getTermsGroup()), "OLVEX APP TERMS OF SERVICE");
    EXPECT_EQ (titles (p.getMixingSuiteGroup()), "OLVEX MIXING SUITE");
    EXPECT_EQ (titles (p.getMixingSuiteSettingsGroup()), "OLVEX MIXING SUITE SETTINGS");

    EXPECT_EQ (row (p.getStartupGroup(), SystemToggles::bootOnStartup).getLabel().getText(), "Boot OLVEX App on macOS Startup");
    EXPECT_EQ (row (p.getStartupGroup(), SystemToggles::openToMenuBar).getLabel().getText(), "Open OLVEX App to macOS Menu Bar");
    EXPECT_EQ (row (p.getBetaGroup(), SystemToggles::openBeta).getLabel().getText(), "Opt into OLVEX Open Beta Releases");
    EXPECT_EQ (row (p.getDiagnosticsGroup(), SystemToggles::shareDiagnostics).getLabel().getText(), "Send Crash & Diagnostic Reports to OLVEX");
    EXPECT_EQ (row (p.getMixingSuiteSettingsGroup(), SystemToggles::resetDefaultDevices).getLabel().getText(),
               "Automatically Reset macOS Default Audio Devices");
    EXPECT_TRUE (shows (row (p.getMixingSuiteSettingsGroup(), SystemToggles::levelCrossfade))) << "crossfade is on by default";

    EXPECT_EQ (p.getSupportIdButton()->getButtonText(), "Support ID: " + CrashReporting::getSupportId());
    EXPECT_EQ (p.getSupportIdButton()->getTooltip(), "Click to copy your Support ID for support tickets");
    auto* terms = p.getTermsGroup()->getLinkItems().at (0).get();
    EXPECT_EQ (terms->getButtonText(), "View the OLVEX App Terms of Service");
    // Only the end of the address is compared, so the check does not depend on the host.
    EXPECT_TRUE (terms->getURL().toString (false).endsWith ("/en-ca/pages/olvex-app-terms-of-service"));
    EXPECT_EQ (p.getAppVersionLabel().getText(), "OLVEX APP VERSION 1.4.5");
    EXPECT_EQ (p.getHotkeyLabel().getText(), "HOTKEY ASSIGNMENTS");
    EXPECT_TRUE (p.getHotkeyAccessibilityNote().getText().startsWith ("Global hotkeys require Accessibility access.\n"));
    ASSERT_NE (p.getKeyMappingEditor(), nullptr);
    EXPECT_EQ (container->getTitleLabel().getText(), "APPLICATION SETTINGS");

    saveSnapshot (renderComponent (*container, 1240, 720), "settings_application_page");
    flushMessages();   // the hotkey tree makes its rows asynchronously
    // Asks for a position beyond the end on purpose: the viewport limits it to the lowest one it
    // can show, which brings the hotkeys into the picture.
    container->getSystemSettings().getViewport().setViewPosition (0, p.getHeight());
    saveSnapshot (renderComponent (*container, 1240, 720), "settings_application_page_scrolled");
}

TEST_F (AppSettingsPage, MixingGroupsFollowTheConnectedDevices)
{
    // The inputs come first, then what must be visible. The suite group needs a mixing device and
    // no MixScreen; its settings group needs just the mixing device. The reset row depends on the
    // clock source as well: Mic, Studio and MixScreen have it, Headset and Mix do not. So the
    // MixScreen case gives suite false, settings true, reset row true.
    struct Case { bool mixingDevice, mixScreen; HardwareType clock; bool suite, settings, resetRow; };
    const Case cases[] = {
        { false, false, HardwareType::None, false, false, false },
        { true, false, HardwareType::Mic, true, true, true },
        { true, true, HardwareType::MixScreen, false, true, true },
        { true, false, HardwareType::Studio, true, true, true },
        { true, false, HardwareType::Headset, true, true, false },
        { true, false, HardwareType::Mix, true, true, false },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE ((int) c.clock);
        mixerState.mixingDevicePresent = c.mixingDevice;
        clockSource.mixScreenPresent = c.mixScreen;
        clockSource.type = c.clock;
        // Each case gets a new page, so nothing that the previous case showed or hid can carry
        // over.
        build();
        auto& p = page();
        EXPECT_EQ (p.getMixingSuiteGroup()->isVisible(), c.suite);
        EXPECT_EQ (p.getMixingSuiteSettingsGroup()->isVisible(), c.settings);
        EXPECT_EQ (p.getHotkeyLabel().isVisible(), c.settings) << "the hotkeys' title goes with the mixing settings";
        EXPECT_TRUE (p.getKeyMappingEditor()->isVisible()) << "the editor stays";
        EXPECT_EQ (row (p.getMixingSuiteSettingsGroup(), SystemToggles::resetDefaultDevices).isVisible(), c.resetRow);
    }
    // The last case left the suite group visible, so this call is what hides it.
    page().hideMicMixing();
    EXPECT_FALSE (page().getMixingSuiteGroup()->isVisible());
}

TEST_F (AppSettingsPage, TheHotkeysTitleWaitsForAHotkeyToList)
{
    mixerState.mixingDevicePresent = true;
    clockSource.type = HardwareType::Mic;
    // Must come before build(), which hands the manager to the container. The empty one replaces
    // the three commands from the constructor.
    commands = std::make_shared<juce::ApplicationCommandManager>(); // a Mic alone: no mixer commands
    build();
    EXPECT_TRUE (page().getMixingSuiteSettingsGroup()->isVisible());
    EXPECT_FALSE (page().getHotkeyLabel().isVisible()) << "no title over an empty editor";
    EXPECT_TRUE (page().getHotkeyAccessibilityNote().isVisible());

    juce::ApplicationCommandInfo command (1);
    command.setInfo ("Mute Chat", "Mute Chat", "MUTES", 0);
    commands->registerCommand (command);
    // Registering the command is not enough for the page: the editor has to rebuild its tree
    // first, and the layout then decides from that tree whether the title shows. The two calls
    // therefore keep this order.
    page().getKeyMappingEditor()->parentHierarchyChanged(); // as the main component does on a new hotkey table
    container->getSystemSettings().resized();
    EXPECT_TRUE (page().getHotkeyLabel().isVisible()) << "a category to list";
}

TEST_F (AppSettingsPage, EachRowStoresItsSettingAndActs)
{
    mixerState.mixingDevicePresent = true;
    build();
    auto& p = page();
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } closedBetaMessages;
    // The broadcaster is static and outlives the test, while the counter is a local. The listener
    // has to be removed before the counter goes out of scope.
    staticGetClosedBetaParticipationBroadcaster().addChangeListener (&closedBetaMessages);

    click (p.getStartupGroup(), SystemToggles::openToMenuBar);
    // The fallback is the opposite of the expected value, here and in the checks below, so a
    // setting that was never stored fails the check instead of passing by default.
    EXPECT_TRUE (SettingsFile::getBool ("openAppToSystemTray", false));
    click (p.getStartupGroup(), SystemToggles::openToMenuBar);
    EXPECT_FALSE (SettingsFile::getBool ("openAppToSystemTray", true));

    // Calls the page's handler directly with a null slider, so the handler must work from the
    // value and the id alone.
    p.sliderToggled (true, SystemToggles::minimizeToMenuBar, nullptr);
    EXPECT_TRUE (SettingsFile::getBool ("minimizeToSystemTray", false));
    p.sliderToggled (true, SystemToggles::closedBeta, nullptr);
    // Change messages are delivered by the message loop, so the count stays at zero until it has
    // run.
    flushMessages();
    EXPECT_TRUE (SettingsFile::getBool ("participateInClosedBeta", false));
    EXPECT_EQ (closedBetaMessages.count, 1);
    staticGetClosedBetaParticipationBroadcaster().removeChangeListener (&closedBetaMessages);

    click (p.getMixingSuiteSettingsGroup(), SystemToggles::levelCrossfade);
    EXPECT_FALSE (SettingsFile::getBool ("gliderTime", true));
    click (p.getMixingSuiteGroup(), SystemToggles::mixingSuite);
    // The fake's answer is set by hand so that the page now finds mixing switched on. The direct
    // call with true must then do nothing, and the next click turns the row off again. That is why
    // the list holds one "enable mixing" and one "disable mixing".
    mixerState.mixingEnabled = true;
    p.sliderToggled (true, SystemToggles::mixingSuite, nullptr);   // already on: nothing
    click (p.getMixingSuiteGroup(), SystemToggles::mixingSuite);
    EXPECT_EQ (calls.take(), (Lines { "glide off", "enable mixing", "disable mixing" }));

    // Both the login item and the stored setting are checked in each direction, as the one could
    // change without the other.
    click (p.getStartupGroup(), SystemToggles::bootOnStartup);
    EXPECT_TRUE (isLoginItemEnabled (NSBundle::mainBundle()));
    EXPECT_TRUE (SettingsFile::getBool ("bootAppOnStartup", false));
    click (p.getStartupGroup(), SystemToggles::bootOnStartup);
    EXPECT_FALSE (isLoginItemEnabled (NSBundle::mainBundle()));
    EXPECT_FALSE (SettingsFile::getBool ("bootAppOnStartup", true));
}

TEST_F (AppSettingsPage, ALoginItemThatCannotBeAddedIsToldAndTheRowShowsTheTruth)
{
    build();
    // A plain file now occupies the path where a folder is needed, so nothing can be written below
    // it and adding the login item fails.
    scratchHome().getChildFile (".config/autostart").replaceWithText ("a file where the folder goes");
    click (page().getStartupGroup(), SystemToggles::bootOnStartup);

    EXPECT_FALSE (shows (row (page().getStartupGroup(), SystemToggles::bootOnStartup)));
    OlvexToast* toast = nullptr;
    // The toast is found by type among the container's direct children. The search leaves the
    // pointer null if none was shown, and the assertion then stops the test before it is used.
    for (auto* c : container->getChildren())
        if (auto* t = dynamic_cast<OlvexToast*> (c))
            toast = t;
    ASSERT_NE (toast, nullptr);
    EXPECT_EQ (toast->getText(), "OLVEX App could not be added to your login items.");
    EXPECT_TRUE (toast->isWarning());
    EXPECT_TRUE (log().contains ("could not add the login item"));
}

TEST_F (AppSettingsPage, OpenBetaIsStoredOnlyOnceTheUserAcceptsTheWarning)
{
    // Stored before the page is built: the closed-beta choice is already on, yet its row has to
    // stay hidden until the open beta is accepted.
    SettingsFile::set ("participateInClosedBeta", true);
    build();
    auto& p = page();
    auto& closedRow = row (p.getBetaGroup(), SystemToggles::closedBeta);
    EXPECT_FALSE (closedRow.isVisible());

    click (p.getBetaGroup(), SystemToggles::openBeta);
    auto* window = warningWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isCurrentlyModal());
    // The window shows the page's own dialog object and not a new one, so the test can reach the
    // buttons through the page.
    EXPECT_EQ (window->getContentComponent(), &p.getBetaOptInDialog());
    EXPECT_EQ (p.getBetaOptInDialog().getBounds().getWidth(), 560);
    EXPECT_EQ (p.getBetaOptInDialog().getBounds().getHeight(), 300);
    EXPECT_FALSE (SettingsFile::getBool ("participateInBeta", false)) << "nothing is stored before the answer";
    EXPECT_FALSE (closedRow.isVisible());
    saveSnapshot (renderComponent (p.getBetaOptInDialog(), 560, 300), "settings_beta_warning");

    closeWarningWith (p.getBetaOptInDialog().getYesButton());
    EXPECT_TRUE (SettingsFile::getBool ("participateInBeta", false));
    EXPECT_TRUE (closedRow.isVisible());
    // The row appears already switched on, because it shows the choice that was stored at the
    // start.
    EXPECT_TRUE (shows (closedRow));
    EXPECT_EQ (p.getAppVersionLabel().getText(), "OLVEX APP VERSION 1.4.5.6");

    click (p.getBetaGroup(), SystemToggles::openBeta);   // leaving needs no warning
    EXPECT_EQ (warningWindow(), nullptr);
    EXPECT_FALSE (SettingsFile::getBool ("participateInBeta", true));
    EXPECT_FALSE (closedRow.isVisible());
    // Leaving the open beta hides the closed-beta row but must not clear its setting, so the
    // choice is there again on a later opt-in.
    EXPECT_TRUE (SettingsFile::getBool ("participateInClosedBeta", false)) << "the closed-beta choice stays";
    EXPECT_EQ (p.getAppVersionLabel().getText(), "OLVEX APP VERSION 1.4.5");
}

TEST_F (AppSettingsPage, DecliningOrClosingTheWarningTurnsTheRowBackOff)
{
    build();
    auto& p = page();
    // Both ways out run on the same page. The second pass also shows that the dialog can be put in
    // a new window after its first window has closed.
    for (bool viaCloseButton : { false, true })
    {
        SCOPED_TRACE (viaCloseButton ? "close button" : "no button");
        click (p.getBetaGroup(), SystemToggles::openBeta);
        auto* window = warningWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getContentComponent(), &p.getBetaOptInDialog()) << "the same dialog each time";
        // The call goes through the Component base, where keyPressed() is public, and still
        // reaches the window's own version. False means that the key was not used.
        EXPECT_FALSE (static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_NE (warningWindow(), nullptr) << "escape does not close it";

        if (viaCloseButton)
        {
            window->closeButtonPressed();
            EXPECT_TRUE (runMessageLoopUntil ([this] { return warningWindow() == nullptr; }));
            flushMessages();
        }
        else
        {
            closeWarningWith (p.getBetaOptInDialog().getNoButton());
        }
        // With true as the fallback, this needs a stored false: declining writes the answer and
        // does not merely leave the setting out.
        EXPECT_FALSE (SettingsFile::getBool ("participateInBeta", true));
        EXPECT_FALSE (shows (row (p.getBetaGroup(), SystemToggles::openBeta)));
        EXPECT_FALSE (row (p.getBetaGroup(), SystemToggles::closedBeta).isVisible());
    }
    EXPECT_EQ (p.getBetaOptInDialog().getTitleLabel().getText(), "OPT INTO OLVEX OPEN BETA");
}

TEST_F (AppSettingsPage, ABetaChoiceMadeElsewhereRefreshesThePage)
{
    build();
    // The setting is written before the message is sent, since the page reads it when the message
    // arrives. Nothing on the page itself is clicked.
    SettingsFile::set ("participateInBeta", true);
    staticGetBetaParticipationBroadcaster().sendChangeMessage();
    flushMessages();
    EXPECT_EQ (page().getAppVersionLabel().getText(), "OLVEX APP VERSION 1.4.5.6");
    EXPECT_TRUE (row (page().getBetaGroup(), SystemToggles::closedBeta).isVisible());
}

TEST_F (AppSettingsPage, TheConsentAnswerShowsInTheDiagnosticsRow)
{
    build();
    auto& diagnostics = row (page().getDiagnosticsGroup(), SystemToggles::shareDiagnostics);
    // The refusal comes first because it leaves the row off, so the next click asks again. After
    // the acceptance the row is on, which the click below the loop needs.
    for (bool allow : { false, true })
    {
        click (page().getDiagnosticsGroup(), SystemToggles::shareDiagnostics);
        // The dialog does not have to be there when the click returns, so the loop runs until it
        // can be found. The same holds for its closing.
        ASSERT_TRUE (runMessageLoopUntil ([] { return findDialogContent<ConsentDialog>() != nullptr; }));
        auto* consent = findDialogContent<ConsentDialog>();
        (allow ? consent->yesButton : consent->noButton).triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([] { return findDialogContent<ConsentDialog>() == nullptr; }));
        flushMessages();
        EXPECT_EQ (shows (diagnostics), allow);
        EXPECT_EQ (CrashReporting::isEnabledInSettings(), allow);
    }

    // Turning the row off opens no dialog: it clears the setting and also stops the reporting that
    // is running.
    click (page().getDiagnosticsGroup(), SystemToggles::shareDiagnostics);
    EXPECT_FALSE (CrashReporting::isEnabledInSettings());
    EXPECT_FALSE (CrashReporting::isRunning());

    // An answer after the page has gone is dropped.
    click (page().getDiagnosticsGroup(), SystemToggles::shareDiagnostics);
    ASSERT_TRUE (runMessageLoopUntil ([] { return findDialogContent<ConsentDialog>() != nullptr; }));
    // The page is destroyed while its question is still open. The dialog lives on without it, and
    // its answer must not reach the destroyed page.
    container.reset();
    findDialogContent<ConsentDialog>()->noButton.triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([] { return findDialogContent<ConsentDialog>() == nullptr; }));
}

TEST_F (AppSettingsPage, TheSupportIdIsCopiedAndItsTextComesBackAfterTheFirstClick)
{
    build();
    auto* link = page().getSupportIdButton();
    const auto shown = link->getButtonText();
    // Puts a different text on the clipboard, so the check after the click can't pass on an ID
    // left there earlier.
    juce::SystemClipboard::copyTextToClipboard ("something else");

    link->triggerClick();
    flushMessages();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), CrashReporting::getSupportId());
    EXPECT_EQ (link->getButtonText(), "Support ID copied");
    clock.advance (1000);
    link->triggerClick();
    flushMessages();
    // 1000 ms have already passed, so this brings the total to supportIdRestoreMs - 1 since the
    // first click, and the next millisecond restores the text. A second click that restarted the
    // wait would still show "Support ID copied" there.
    clock.advance (SystemSettingsViewedComponent::supportIdRestoreMs - 1001);
    EXPECT_EQ (link->getButtonText(), "Support ID copied");
    clock.advance (1);
    EXPECT_EQ (link->getButtonText(), shown);
    // Passes the time at which a wait started by the second click might have ended. The text must
    // still be the ID, and not the "copied" text that was showing during that click.
    clock.advance (2000);
    EXPECT_EQ (link->getButtonText(), shown);
}

TEST_F (AppSettingsPage, AutomaticResetStartsTheClockSourcesUpkeepAndStopsEveryOneOffTheMessageThread)
{
    mixerState.mixingDevicePresent = true;
    clockSource.type = HardwareType::Mic;
    build();
    auto* group = page().getMixingSuiteSettingsGroup();

    click (group, SystemToggles::resetDefaultDevices);
    EXPECT_TRUE (SettingsFile::getBool ("resetDefaultDevicesAutomatically", false));
    // The IDs are set up and the volumes raised before the upkeep starts, and the log checks that
    // order as well as the calls.
    EXPECT_EQ (calls.take(), (Lines { "Mic InitializeOlvexIds", "Mic SetAllOlvexDeviceVolumesToMax", "Mic start" }));

    // The stop waits for threads; the page does not, and a new start waits for the stop.
    resets->holdStops();
    // The stop is held, yet the click returns, the setting is already stored and the page reports
    // that it is stopping. That can only hold if the page does not wait for the stop.
    click (group, SystemToggles::resetDefaultDevices);
    EXPECT_FALSE (SettingsFile::getBool ("resetDefaultDevicesAutomatically", true));
    EXPECT_TRUE (page().isStoppingDefaultDeviceUpkeep());
    // Turned on again during the stop: the setting changes at once, but the start has to come
    // later. In the log below, its three lines follow all the lines of the stop.
    click (group, SystemToggles::resetDefaultDevices);
    EXPECT_TRUE (SettingsFile::getBool ("resetDefaultDevicesAutomatically", false));
    resets->releaseStops();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! page().isStoppingDefaultDeviceUpkeep(); }));
    flushMessages();

    Lines expected;
    // Each family is stopped, timer before thread, although only the Mic was started: a family
    // that was not started is stopped too. With five families that makes ten lines, then the
    // interrupt's one and the three of the new start.
    for (auto family : { "Mic", "Studio", "MixScreen", "Headset", "Dongle" })
    {
        expected.push_back (std::string (family) + " stop timer");
        expected.push_back (std::string (family) + " stop thread 2000");
    }
    expected.insert (expected.end(), { "stopAutoDeviceTimer", "Mic InitializeOlvexIds", "Mic SetAllOlvexDeviceVolumesToMax", "Mic start" });
    EXPECT_EQ (calls.take(), expected);

    // A Mix has no upkeep of its own: turning the reset on only stores it.
    clockSource.type = HardwareType::Mix;
    click (group, SystemToggles::resetDefaultDevices);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! page().isStoppingDefaultDeviceUpkeep(); }));
    flushMessages();
    // Discards the lines of the stop just made, so that the last check sees nothing but what
    // turning the reset on does.
    calls.take();
    click (group, SystemToggles::resetDefaultDevices);
    EXPECT_TRUE (SettingsFile::getBool ("resetDefaultDevicesAutomatically", false));
    EXPECT_TRUE (calls.take().empty());
}

TEST_F (AppSettingsPage, LayoutStacksTheGroupsAndTheFrameScrollsOverTheWholePage)
{
    struct Case { bool mixing; bool update; int hotkeyY; };
    // The hotkeys start where the last visible part above them ends: 314 + 61 = 375 without
    // mixing, 441 + 112 = 553 with it, and 553 + 30 = 583 with the update button as well.
    for (auto c : { Case { false, false, 375 }, Case { true, false, 553 }, Case { true, true, 583 } })
    {
        SCOPED_TRACE (juce::String (c.mixing ? "mixing " : "") + (c.update ? "update" : ""));
        mixerState.mixingDevicePresent = c.mixing;
        clockSource.type = c.mixing ? HardwareType::Mic : HardwareType::None;
        juce::Component parent;
        auto coordinator = std::make_shared<AppUpdateCoordinator> (nullptr, std::make_shared<SoftwareManager>(), &parent);
        // The flags are set directly, so the page sees a finished check with or without a newer
        // version and no check has to run.
        coordinator->firstCheckDone = coordinator->newerVersionAvailable = c.update;

        // Width 1040: unit 40.5, text 20.25, indent 40. A group's lines (under a unit) are
        // shorter than its rows (46): each group is as high as its title, rows (and links) need.
        SystemSettingsViewedComponent p (&lookAndFeel);
        p.setMixerInterfaces (&clockSource, &mixerState);
        p.setAppUpdateCoordinator (coordinator);
        p.initializeComponents (commands);
        // This page is used without its container and is never shown, so the refresh is called by
        // hand. It comes before setBounds() because the layout leaves no room for hidden parts.
        p.refreshOnShow();
        p.setBounds (0, 0, 1040, 1200);
        EXPECT_EQ (p.getAppVersionLabel().getBounds(), juce::Rectangle<int> (40, 0, 1000, 20));
        // Each group starts where the one above ends: 30 + 112 = 142, 142 + 66 = 208, 208 + 106 =
        // 314. A title takes 20 and a row 46, so two rows make 112 and one makes 66. The beta
        // group has the height of one row, as its hidden closed-beta row takes no space.
        EXPECT_EQ (p.getStartupGroup()->getBounds(), juce::Rectangle<int> (0, 30, 1040, 112));
        EXPECT_EQ (p.getBetaGroup()->getBounds(), juce::Rectangle<int> (0, 142, 1040, 66));
        EXPECT_EQ (p.getDiagnosticsGroup()->getBounds(), juce::Rectangle<int> (0, 208, 1040, 106));
        EXPECT_EQ (p.getTermsGroup()->getBounds(), juce::Rectangle<int> (0, 314, 1040, 61));
        if (c.mixing)
        {
            EXPECT_EQ (p.getMixingSuiteGroup()->getBounds(), juce::Rectangle<int> (0, 375, 1040, 66));
            EXPECT_EQ (p.getMixingSuiteSettingsGroup()->getBounds(), juce::Rectangle<int> (0, 441, 1040, 112));
        }
        EXPECT_EQ (p.getCheckForUpdatesButton().isVisible(), c.update);
        if (c.update)
        {
            EXPECT_EQ (p.getCheckForUpdatesButton().getBounds(), juce::Rectangle<int> (40, 553, 200, 30));
        }
        EXPECT_EQ (p.getHotkeyLabel().getBounds(), juce::Rectangle<int> (40, c.hotkeyY, 1000, 20));
        EXPECT_EQ (p.getHotkeyAccessibilityNote().getBounds(), juce::Rectangle<int> (40, c.hotkeyY + 20, 960, 46));
        auto* editor = p.getKeyMappingEditor();
        // The height is set to 0 on both sides because it depends on the rows of the tree. The top
        // is 20 for the title, 46 for the note and a gap of 10 below hotkeyY, 76 in all.
        EXPECT_EQ (editor->getBounds().withHeight (0), juce::Rectangle<int> (43, c.hotkeyY + 76, 597, 0));
        EXPECT_GT (editor->getHeight(), 0) << "as tall as the rows of its tree";
    }

    // In its frame the page is as tall as its content, and follows a hotkey category that closes.
    build();
    auto& frame = container->getSystemSettings();
    auto* editor = page().getKeyMappingEditor();
    // The scroll bar's width is left free, so the bar does not cover the right edge of the page.
    EXPECT_EQ (page().getWidth(), frame.getViewport().getWidth() - frame.getViewport().getScrollBarThickness());
    EXPECT_EQ (page().getHeight(), editor->getBottom());
    const int openHeight = editor->getHeight();
    auto* tree = dynamic_cast<juce::TreeView*> (editor->getChildComponent (0));
    ASSERT_NE (tree, nullptr);
    // Closes the first category. The editor shrinks some time after this call, so the test waits
    // for a smaller height before it compares the page with it.
    tree->getRootItem()->getSubItem (0)->setOpen (false);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->getHeight() < openHeight; }));
    EXPECT_EQ (page().getHeight(), editor->getBottom());
    EXPECT_EQ (container->getTitleLabel().getBounds(), juce::Rectangle<int> (48, 0, 1192, 48));
    EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (0, 48, 1240, 672));

    // A frame lower than the page cuts nothing: the page keeps its parts whole and scrolls.
    const auto noteHeight = page().getHotkeyAccessibilityNote().getHeight();
    // Far lower than the content. The note keeps its height and the page still ends at the
    // editor's bottom, so the missing room is made up by scrolling and not by squeezing the parts.
    container->setSize (1240, 300);
    EXPECT_EQ (page().getHotkeyAccessibilityNote().getHeight(), noteHeight);
    EXPECT_EQ (page().getHeight(), editor->getBottom());
    EXPECT_GT (page().getHeight(), frame.getViewport().getHeight());
}

// "Check for Updates" against a loopback update bucket.
struct UpdateCheckButton : UpdateFixture, PageParts
{
    // The page goes first, then the coordinator that was given the container and the service, and
    // then the service itself. The fixture that serves the updates is taken down last, when its
    // users are gone.
    void TearDown() override
    {
        closeAllDialogs();
        container.reset();
        coordinator.reset();
        service.reset();
        UpdateFixture::TearDown();
    }

    std::shared_ptr<SoftwareManager> service;
    std::shared_ptr<AppUpdateCoordinator> coordinator;
};

TEST_F (UpdateCheckButton, IsOfferedForANewerVersionAndOffersASkippedOneAgain)
{
    serveManifest (manifestWith ("<release><appInfo version=\"1.4.6.0\" file=\"mac/OLVEX App.pkg\"/></release>"));
    SettingsFile::set ("appVersionToSkip", "1.4.6.0");
    build();
    EXPECT_FALSE (page().getCheckForUpdatesButton().isVisible()) << "no coordinator yet";

    service = startService();
    coordinator = std::make_shared<AppUpdateCoordinator> (nullptr, service, container.get());
    // The check runs on its own, so the test waits for it to finish. Without that, the missing
    // prompt would prove nothing.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return coordinator->firstCheckDone; }));
    EXPECT_EQ (coordinator->promptWindow.getComponent(), nullptr) << "the version was skipped";
    page().setAppUpdateCoordinator (coordinator);
    // Hiding and showing the container makes the page refresh, and it then picks up the
    // coordinator's result.
    container->setVisible (false);
    container->setVisible (true);
    EXPECT_TRUE (page().getCheckForUpdatesButton().isVisible());

    page().getCheckForUpdatesButton().triggerClick();
    flushMessages();
    // Asking by hand overrides the earlier skip: the stored version is removed and the prompt
    // opens for the same 1.4.6.0.
    EXPECT_FALSE (SettingsFile::contains ("appVersionToSkip"));
    EXPECT_NE (coordinator->promptWindow.getComponent(), nullptr);
}

} // namespace
} // namespace olvex::test
