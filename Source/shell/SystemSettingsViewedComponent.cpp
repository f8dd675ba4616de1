/*
 * Builds the application settings page, shows the stored settings in its rows and carries out what
 * a changed row asks for. The mixer interfaces have to be set before initializeComponents(), which
 * reads them; until that has run, refreshOnShow() and resized() do nothing. Row changes arrive in
 * sliderToggled() and take effect there, except that joining the beta and sharing diagnostics
 * first open a dialog. After a change in what is visible, relayout() has the surrounding frame
 * measure the page again. Device upkeep is stopped on a worker, which reports back to the message
 * thread.
 */
#include "shell/SystemSettingsViewedComponent.h"

#include "common/AppGlobals.h"
#include "common/Clock.h"
#include "common/SettingsFile.h"
#include "diagnostics/AppUpdateCoordinator.h"
#include "diagnostics/AppVersion.h"
#include "diagnostics/ConsentDialog.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"
#include "diagnostics/ReleaseChannel.h"
#include "shell/LoginItem.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellPalette.h"
#include "shell/SystemSettings.h"
#include "shell/WebAddresses.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/DialogFonts.h"
#include "ui/OlvexToast.h"

using namespace olvex::shellPalette;

namespace
{
const char* const supportIdPrefix = "Support ID: ";

// The families whose upkeep threads are stopped, in this order.
constexpr HardwareType upkeepFamilies[] = { HardwareType::Mic, HardwareType::Studio, HardwareType::MixScreen,
                                            HardwareType::Headset, HardwareType::Dongle };

// Decides whether the row for resetting the default devices is offered. With a headset, a dongle
// or no device as clock source it is not.
bool clocksWithResetRow (HardwareType type)
{
    return type == HardwareType::Mic || type == HardwareType::Studio || type == HardwareType::MixScreen;
}

/** Height of the rows a tree shows: every item below the (hidden) root, and below open items. */
int shownRowsHeight (juce::TreeViewItem& item)
{
    // Works by recursion and skips the contents of closed items. Two categories of 20 pixels each,
    // the first open with three entries of 20, give 100.
    int height = 0;
    for (int i = 0; i < item.getNumSubItems(); ++i)
        if (auto* sub = item.getSubItem (i))
            height += sub->getItemHeight() + (sub->isOpen() ? shownRowsHeight (*sub) : 0);
    return height;
}

// The editor does not offer its tree, so it is looked for among the direct children. Callers must
// cope with null.
juce::TreeView* treeOf (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* tree = dynamic_cast<juce::TreeView*> (child))
            return tree;
    return nullptr;
}

int editorRowsHeight (juce::KeyMappingEditorComponent& editor)
{
    auto* tree = treeOf (editor);
    auto* root = tree != nullptr ? tree->getRootItem() : nullptr;
    if (root == nullptr)
        return 0;
    // This becomes the editor's full height, so the tree needs no scrolling of its own and the
    // page's viewport scrolls over it. The root counts only when it is shown.
    return (tree->isRootItemVisible() ? root->getItemHeight() : 0) + shownRowsHeight (*root);
}
} // namespace

/** Lays the page out again when the hotkey editor's tree grows or shrinks (a category opened). */
struct SystemSettingsViewedComponent::EditorGrowthWatcher final : juce::ComponentListener
{
    EditorGrowthWatcher (SystemSettingsViewedComponent& p, juce::Component& content) : page (p), watched (&content)
    {
        watched->addComponentListener (this);
        lastHeight = watched->getHeight();
    }

    ~EditorGrowthWatcher() override
    {
        if (watched != nullptr)
            watched->removeComponentListener (this);
    }

    void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
    {
        // Moves and width changes do not affect the page's height, so they are ignored.
        if (! wasResized || c.getHeight() == lastHeight)
            return;
        // Stored before relayout(), because the layout resizes the editor and can lead back into
        // this method. The repeated call then finds the same height and stops.
        lastHeight = c.getHeight();
        page.relayout();
    }

    SystemSettingsViewedComponent& page;
    // Becomes null if the tree's content is deleted first, so the destructor does not unregister
    // from a component that is gone.
    juce::Component::SafePointer<juce::Component> watched;
    int lastHeight = 0;
};

// The settings that readStoredState() gathers in one go. Diagnostics, mixing and the closed beta
// are asked for separately, where their rows are refreshed.
struct SystemSettingsViewedComponent::StoredState
{
    bool loginItem, openToMenuBar, openBeta, resetDefaultDevices, levelCrossfade;
};

std::unique_ptr<juce::KeyMappingEditorComponent>
SystemSettingsViewedComponent::KeyMappingEditorFactory::createKeyMappingEditor (juce::KeyPressMappingSet& mappings)
{
    // The false leaves out the editor's button for resetting all keys to their defaults.
    return std::make_unique<juce::KeyMappingEditorComponent> (mappings, false);
}

SystemSettingsViewedComponent::KeyMappingEditorFactory& SystemSettingsViewedComponent::defaultKeyMappingEditorFactory()
{
    static KeyMappingEditorFactory factory;
    return factory;
}

SystemSettingsViewedComponent::SystemSettingsViewedComponent (CustomLookAndFeel* lf)
    : lookAndFeel (lf), betaOptInDialog (std::make_shared<BetaOptInWarningDialog> (lf, this))
{
    setLookAndFeel (lookAndFeel);
    // Registered before the rows exist, so a change message can arrive before
    // initializeComponents(); the callback's helpers have to allow for that.
    staticGetBetaParticipationBroadcaster().addChangeListener (this);
}

SystemSettingsViewedComponent::~SystemSettingsViewedComponent()
{
    staticGetBetaParticipationBroadcaster().removeChangeListener (this);
    // Removed before the editor's look and feel changes, so that no resize during the teardown can
    // ask this half-destroyed page for a layout.
    editorGrowthWatcher = nullptr;
    checkForUpdatesButton.removeListener (this);
    if (keyMappingEditor != nullptr)
        keyMappingEditor->setLookAndFeel (nullptr);
    checkForUpdatesButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void SystemSettingsViewedComponent::setDefaultDeviceResetThreadManager (std::shared_ptr<IDefaultDeviceResetThreadManager> m)
{
    defaultDeviceResetThreadManager = std::move (m);
}

void SystemSettingsViewedComponent::setMixerInterfaces (IMixerClockSourceControl* clockSource, IMicAndStudioMixerStateControl* mixerState)
{
    // Both pointers are kept but not owned and may be null. Without them the page reports no clock
    // source and no mixing device.
    mixerClockSourceControl = clockSource;
    mixerStateControl = mixerState;
}

void SystemSettingsViewedComponent::setAppUpdateCoordinator (std::shared_ptr<AppUpdateCoordinator> c)
{
    // May be set after the page is built, since it is only consulted at layout and on a click. The
    // update button follows at the next layout.
    appUpdateCoordinator = std::move (c);
}

void SystemSettingsViewedComponent::setAutoDeviceSetterInterrupt (IAutoDeviceSetterInterrupt* i)
{
    autoDeviceSetterInterrupt = i;
}

// ---- state ------------------------------------------------------------------------------------

SystemSettingsViewedComponent::StoredState SystemSettingsViewedComponent::readStoredState() const
{
    StoredState state {};
    // Asked of the login item itself and not of the "bootAppOnStartup" setting, so the row shows
    // what is really in force.
    state.loginItem = isLoginItemEnabled (NSBundle::mainBundle());
    SettingsFile settings;
    state.openToMenuBar = settings->getBoolValue ("openAppToSystemTray", false);
    state.openBeta = settings->getBoolValue ("participateInBeta", false);
    state.resetDefaultDevices = settings->getBoolValue ("resetDefaultDevicesAutomatically", false);
    // The "gliderTime" key holds the on/off state of the crossfade row, not a duration. It is the
    // one setting here that counts as on when it has never been stored.
    state.levelCrossfade = settings->getBoolValue ("gliderTime", true);
    return state;
}

// The groups must exist: initializeComponents() calls this after building them, and
// refreshOnShow() returns early without them.
void SystemSettingsViewedComponent::showStoredState (const StoredState& state)
{
    startupGroup->showToggleState (SystemToggles::bootOnStartup, state.loginItem);
    startupGroup->showToggleState (SystemToggles::openToMenuBar, state.openToMenuBar);
    betaGroup->showToggleState (SystemToggles::openBeta, state.openBeta);
    mixingSuiteSettingsGroup->showToggleState (SystemToggles::resetDefaultDevices, state.resetDefaultDevices);
    mixingSuiteSettingsGroup->showToggleState (SystemToggles::levelCrossfade, state.levelCrossfade);
}

HardwareType SystemSettingsViewedComponent::clockSourceType() const
{
    return mixerClockSourceControl != nullptr ? mixerClockSourceControl->getActiveMixerClockSourceDevice().type : HardwareType::None;
}

bool SystemSettingsViewedComponent::mixingDevicePresent() const
{
    return mixerStateControl != nullptr && mixerStateControl->isMixingDevicePresent();
}

void SystemSettingsViewedComponent::showMixingState()
{
    // A Mix Screen always mixes, so its switch is not offered.
    const bool mixScreen = mixerClockSourceControl != nullptr && mixerClockSourceControl->isMixScreenPresent();
    mixingSuiteGroup->setVisible (mixingDevicePresent() && ! mixScreen);
}

// ---- building and refreshing -------------------------------------------------------------------

void SystemSettingsViewedComponent::initializeComponents (std::shared_ptr<juce::ApplicationCommandManager> commands,
                                                          KeyMappingEditorFactory& editors)
{
    // startupGroup also serves as the mark that the page is built, which refreshOnShow() and
    // resized() test.
    jassert (startupGroup == nullptr);   // built once
    commandManager = std::move (commands);
    const auto stored = readStoredState();

    appVersionLabel.setJustificationType (juce::Justification::centredLeft);
    appVersionLabel.setMinimumHorizontalScale (1.0f);
    appVersionLabel.setInterceptsMouseClicks (false, false);
    refreshAppVersionLabel();
    addAndMakeVisible (appVersionLabel);

    auto makeGroup = [this] (const juce::String& title) {
        auto group = std::make_unique<SettingsToggleComponentGroup> (lookAndFeel, title, this, false);
        // Has to come before any row is added: addToggleItem() hands its rows the group's current
        // look and feel, and the group has no parent yet to inherit one from.
        group->setLookAndFeel (lookAndFeel);
        return group;
    };

    startupGroup = makeGroup ("OLVEX APP STARTUP SETTINGS");
    startupGroup->addToggleItem ("Boot OLVEX App on macOS Startup", SystemToggles::bootOnStartup, stored.loginItem, false);
    startupGroup->addToggleItem ("Open OLVEX App to macOS Menu Bar", SystemToggles::openToMenuBar, stored.openToMenuBar, false);
    startupGroup->makeItemsVisible();
    addAndMakeVisible (*startupGroup);

    betaGroup = makeGroup ("BETA OPT IN");
    betaGroup->addToggleItem ("Opt into OLVEX Open Beta Releases", SystemToggles::openBeta, stored.openBeta, false);
    betaGroup->addToggleItem ("Opt into OLVEX Closed Beta", SystemToggles::closedBeta, false, false);
    betaGroup->makeItemsVisible();
    // Done after makeItemsVisible(), which would show the row again. It stays hidden until
    // updateClosedBetaToggleVisibility() finds that the user takes part in the beta.
    betaGroup->findToggleItem (SystemToggles::closedBeta)->setVisible (false);
    addAndMakeVisible (*betaGroup);

    diagnosticsGroup = makeGroup ("SHARE DIAGNOSTICS");
    diagnosticsGroup->addToggleItem ("Send Crash & Diagnostic Reports to OLVEX", SystemToggles::shareDiagnostics,
                                     CrashReporting::isEnabledInSettings(), false);
    diagnosticsGroup->linksFirst = true;
    // The empty address makes the link open nothing, so its click is free for copying the ID. The
    // group owns the button; this pointer is valid as long as the group.
    supportIdButton = diagnosticsGroup->addLinkItem (supportIdPrefix + CrashReporting::getSupportId(), juce::URL());
    supportIdButton->setTooltip ("Click to copy your Support ID for support tickets");
    supportIdButton->onClick = [this] { copySupportId(); };
    diagnosticsGroup->makeItemsVisible();
    addAndMakeVisible (*diagnosticsGroup);

    termsGroup = makeGroup ("OLVEX APP TERMS OF SERVICE");
    termsGroup->addLinkItem ("View the OLVEX App Terms of Service", juce::URL (olvex::getTermsOfServiceAddress()));
    termsGroup->makeItemsVisible();
    addAndMakeVisible (*termsGroup);

    mixingSuiteGroup = makeGroup ("OLVEX MIXING SUITE");
    mixingSuiteGroup->addToggleItem ("OLVEX Mixing Suite Enabled", SystemToggles::mixingSuite,
                                     mixerStateControl != nullptr && mixerStateControl->isMixingForMicOrStudioOrHeadsetEnabled(), false);
    mixingSuiteGroup->makeItemsVisible();
    // Added without being shown; showMixingState() below decides whether it appears.
    addChildComponent (*mixingSuiteGroup);

    mixingSuiteSettingsGroup = makeGroup ("OLVEX MIXING SUITE SETTINGS");
    mixingSuiteSettingsGroup->addToggleItem ("Automatically Reset macOS Default Audio Devices", SystemToggles::resetDefaultDevices,
                                             stored.resetDefaultDevices, false);
    mixingSuiteSettingsGroup->addToggleItem ("Enable Audio Level Crossfade on Profile Switching", SystemToggles::levelCrossfade,
                                             stored.levelCrossfade, false);
    mixingSuiteSettingsGroup->makeItemsVisible();
    auto* resetRow = mixingSuiteSettingsGroup->findToggleItem (SystemToggles::resetDefaultDevices);
    resetRow->setVisible (false);
    addAndMakeVisible (*mixingSuiteSettingsGroup);

    showMixingState();
    // The row was switched on by makeItemsVisible() with the others, so it is hidden first and
    // shown only for a fitting clock source.
    resetRow->setVisible (clocksWithResetRow (clockSourceType()));

    // Rows show what is stored from the start: the toggle buttons follow the sliders.
    showStoredState (stored);
    diagnosticsGroup->showToggleState (SystemToggles::shareDiagnostics, CrashReporting::isEnabledInSettings());
    mixingSuiteGroup->showToggleState (SystemToggles::mixingSuite,
                                       mixerStateControl != nullptr && mixerStateControl->isMixingForMicOrStudioOrHeadsetEnabled());

    checkForUpdatesButton.setButtonText ("Check for Updates");
    checkForUpdatesButton.setTooltip ("Check for new OLVEX App version");
    olvex::setFlatButtonColours (checkForUpdatesButton, pageBackground, darkAccent);
    checkForUpdatesButton.setLookAndFeel (lookAndFeel);
    checkForUpdatesButton.addListener (this);
    addAndMakeVisible (checkForUpdatesButton);

    hotkeyLabel.setText ("HOTKEY ASSIGNMENTS", juce::dontSendNotification);
    hotkeyLabel.setJustificationType (juce::Justification::centredLeft);
    hotkeyLabel.setMinimumHorizontalScale (1.0f);
    hotkeyLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (hotkeyLabel);

    hotkeyAccessibilityNote.setText ("Global hotkeys require Accessibility access.\n"
                                     "macOS will prompt when you add a hotkey, or enable OLVEX in\n"
                                     "System Settings > Privacy & Security > Accessibility.",
                                     juce::dontSendNotification);
    hotkeyAccessibilityNote.setJustificationType (juce::Justification::topLeft);
    hotkeyAccessibilityNote.setColour (juce::Label::textColourId, greyText);
    hotkeyAccessibilityNote.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    hotkeyAccessibilityNote.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (hotkeyAccessibilityNote);

    if (commandManager != nullptr)
    {
        keyMappingEditor = editors.createKeyMappingEditor (*commandManager->getKeyMappings());
        keyMappingEditor->setLookAndFeel (lookAndFeel);
        keyMappingEditor->setColours (pageBackground, lightText);
        if (auto* tree = treeOf (*keyMappingEditor))
        {
            tree->setColour (juce::TreeView::backgroundColourId, pageBackground);
            // The tree's viewport content grows when a category is opened, so its height is what
            // the watcher follows. Without it the new rows would lie outside the editor's bounds.
            if (auto* content = tree->getViewport()->getViewedComponent())
                editorGrowthWatcher = std::make_unique<EditorGrowthWatcher> (*this, *content);
        }
        addAndMakeVisible (*keyMappingEditor);
    }
}

void SystemSettingsViewedComponent::refreshOnShow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (startupGroup == nullptr)
        return;

    // Everything is shown through showToggleState(), which tells no listener, so refreshing the
    // page cannot trigger the actions in sliderToggled().
    showStoredState (readStoredState());
    updateClosedBetaToggleVisibility();
    diagnosticsGroup->showToggleState (SystemToggles::shareDiagnostics, CrashReporting::isEnabledInSettings());

    showMixingState();
    const bool present = mixingDevicePresent();
    mixingSuiteSettingsGroup->setVisible (present);
    // A first choice only: the layout at the end also hides the title when the hotkey editor has
    // no rows.
    hotkeyLabel.setVisible (present);
    mixingSuiteGroup->showToggleState (SystemToggles::mixingSuite,
                                       mixerStateControl != nullptr && mixerStateControl->isMixingForMicOrStudioOrHeadsetEnabled());

    if (clocksWithResetRow (clockSourceType()))
        mixingSuiteSettingsGroup->findToggleItem (SystemToggles::resetDefaultDevices)->setVisible (true);

    // updateClosedBetaToggleVisibility() has already laid the page out once, but groups have been
    // shown or hidden since then, so it is needed again.
    relayout();
}

void SystemSettingsViewedComponent::refreshAppVersionLabel()
{
    const auto version = AppVersion::fromString (olvexBuildVersion);
    // Beta participants see the version's toString() form and everybody else its display form, so
    // the label must be refreshed when participation changes.
    const auto shown = staticGetBetaParticipation() ? version.toString() : version.toDisplayString();
    appVersionLabel.setText ("OLVEX APP VERSION " + shown, juce::dontSendNotification);
}

void SystemSettingsViewedComponent::updateClosedBetaToggleVisibility()
{
    // The broadcaster can call before the page is built; there is no row to update then.
    if (betaGroup == nullptr)
        return;
    if (auto* row = betaGroup->findToggleItem (SystemToggles::closedBeta))
    {
        row->setVisible (staticGetBetaParticipation());
        row->showState (staticGetClosedBetaParticipation());
    }
    // The group is sized by its visible rows, so showing or hiding this one moves everything below
    // it.
    relayout();
}

// ---- what the rows and buttons do -------------------------------------------------------------

void SystemSettingsViewedComponent::sliderToggled (bool isOn, SystemToggles id, juce::Slider*)
{
    JUCE_ASSERT_MESSAGE_THREAD
    switch (id)
    {
        case SystemToggles::bootOnStartup:
            setLoginItem (isOn);
            break;

        case SystemToggles::openToMenuBar:
            SettingsFile::set ("openAppToSystemTray", isOn);
            break;

        case SystemToggles::minimizeToMenuBar:
            SettingsFile::set ("minimizeToSystemTray", isOn);
            break;

        case SystemToggles::openBeta:
            // Joining waits for the warning's answer; leaving takes effect at once.
            if (isOn)
            {
                // Nothing is stored yet. betaOptInReturn() writes the setting once the dialog is
                // answered and puts the row back if the answer is no.
                openBetaOptInWarning();
            }
            else
            {
                SettingsFile::set ("participateInBeta", false);
                // Sent after the setting is written, so that listeners read the new value. This
                // page is one of them and updates its version label and the closed beta row.
                staticGetBetaParticipationBroadcaster().sendChangeMessage();
            }
            break;

        case SystemToggles::closedBeta:
            SettingsFile::set ("participateInClosedBeta", isOn);
            staticGetClosedBetaParticipationBroadcaster().sendChangeMessage();
            break;

        case SystemToggles::mixingSuite:
            // A report that matches the mixer's present state is dropped, so mixing is not enabled
            // or disabled twice.
            if (mixerStateControl == nullptr || isOn == mixerStateControl->isMixingForMicOrStudioOrHeadsetEnabled())
                break;
            if (isOn)
                mixerStateControl->enableMixingForMicOrStudioOrDongleOrHeadset();
            else
                mixerStateControl->disableMixingForMicAndStudioAndHeadsetAndDongle();
            break;

        case SystemToggles::resetDefaultDevices:
            setAutomaticDefaultDeviceReset (isOn);
            break;

        case SystemToggles::levelCrossfade:
            SettingsFile::set ("gliderTime", isOn);
            // The stored value serves the next refresh; the mixer, if there is one, is told
            // directly so that the change applies now.
            if (mixerClockSourceControl != nullptr)
                mixerClockSourceControl->setGlideVolumesOnChange (isOn);
            break;

        case SystemToggles::shareDiagnostics:
            // Switching on goes through the consent dialog, while switching off needs no question.
            if (isOn)
                consentToDiagnostics();
            else
                CrashReporting::setEnabledInSettings (false);
            break;

        // These ids belong to no row of this page. They are listed instead of using a default, so
        // that compilers can warn about a new id that is not handled.
        case SystemToggles::clockWhenDimmed:
        case SystemToggles::use24HourClock:
        case SystemToggles::dimmingDelay:
        case SystemToggles::studioUsb2DriverlessMode:
        case SystemToggles::micCompliancyMode:
            break;
    }
}

void SystemSettingsViewedComponent::settingsButtonClicked (SystemSettingsButtonType) {}

void SystemSettingsViewedComponent::setLoginItem (bool isOn)
{
    // The wish is stored first, whatever comes of it. The login item is changed only when its
    // state differs, and done starts as true so that having nothing to do counts as success.
    SettingsFile::set ("bootAppOnStartup", isOn);
    auto& bundle = NSBundle::mainBundle();
    const bool enabled = isLoginItemEnabled (bundle);
    bool done = true;
    if (isOn && ! enabled)
        done = enableLoginItem (bundle);
    else if (! isOn && enabled)
        done = disableLoginItem (bundle);

    if (! done)
        showLoginItemFailure (isOn);
}

void SystemSettingsViewedComponent::showLoginItemFailure (bool wanted)
{
    OlvexLog::write ("settings", wanted ? "could not add the login item" : "could not remove the login item");
    // The row already shows what the user clicked, so it is set back to the login item's real
    // state.
    startupGroup->showToggleState (SystemToggles::bootOnStartup, isLoginItemEnabled (NSBundle::mainBundle()));
    OlvexToast::show (getTopLevelComponent(),
                      wanted ? "OLVEX App could not be added to your login items." : "OLVEX App could not be removed from your login items.",
                      OlvexToast::top, 4000, true);
}

void SystemSettingsViewedComponent::openBetaOptInWarning()
{
    // The window below takes its size from its content, so the dialog needs its size before it is
    // handed over.
    betaOptInDialog->setBounds (betaOptInDialog->getX(), betaOptInDialog->getY(), BetaOptInWarningDialog::width,
                                BetaOptInWarningDialog::height);

    // The viewport holding this page sits two levels up.
    juce::Component* viewport = getParentComponent() != nullptr ? getParentComponent()->getParentComponent() : nullptr;
    // Without a viewport the scale falls back to 1, and the window is centred without a component
    // to go by.
    auto* window = new BetaOptInWarningWindow (viewport != nullptr ? viewport->getDesktopScaleFactor() : 1.0f);
    window->setUsingNativeTitleBar (false);
    window->setResizable (false, false);
    // The page keeps the dialog and uses it again for the next warning, so the window must not own
    // it. The true makes the window fit the content.
    window->setContentNonOwned (betaOptInDialog.get(), true);
    window->centreAroundComponent (viewport, window->getWidth(), window->getHeight());
    window->setVisible (true);
    // The last argument deletes the window when its modal state ends, so no pointer to it is kept.
    window->enterModalState (true, nullptr, true);
}

void SystemSettingsViewedComponent::betaOptInReturn (BetaOptInWarningDialog::betaOptInDialogReturns answer)
{
    if (answer == BetaOptInWarningDialog::optInAccepted)
    {
        SettingsFile::set ("participateInBeta", true);
    }
    else
    {
        // Any answer other than acceptance counts as a refusal: the setting is written as false
        // and the row, which already shows on, goes back to off.
        SettingsFile::set ("participateInBeta", false);
        betaGroup->showToggleState (SystemToggles::openBeta, false);
        relayout();
    }
    staticGetBetaParticipationBroadcaster().sendChangeMessage();
}

void SystemSettingsViewedComponent::consentToDiagnostics()
{
    // The answer can come after the page has been deleted, so the callback holds a weak reference
    // and does nothing when the page is gone.
    juce::WeakReference<SystemSettingsViewedComponent> page (this);
    launchConsentDialog ([page] (bool allowed) {
        if (auto* p = page.get())
            p->diagnosticsGroup->showToggleState (SystemToggles::shareDiagnostics, allowed);
    });
}

void SystemSettingsViewedComponent::copySupportId()
{
    const auto supportId = CrashReporting::getSupportId();
    // Each click copies the ID again, even while the restoring of the text is still pending.
    juce::SystemClipboard::copyTextToClipboard (supportId);
    supportIdButton->setButtonText ("Support ID copied");

    // The text returns 1500 ms after the first of several quick clicks.
    if (supportIdRestorePending)
        return;
    supportIdRestorePending = true;
    supportIdRestore = olvex::Clock::get().callAfter (supportIdRestoreMs, [this] {
        // Must be cleared here; otherwise later clicks would return early and their "copied" text
        // would stay for good.
        supportIdRestorePending = false;
        supportIdButton->setButtonText (supportIdPrefix + CrashReporting::getSupportId());
    });
}

void SystemSettingsViewedComponent::buttonClicked (juce::Button* button)
{
    if (button != &checkForUpdatesButton)
        return;
    // Removed before the check starts, so that the check no longer finds a version marked to be
    // skipped.
    SettingsFile::remove ("appVersionToSkip");
    if (appUpdateCoordinator != nullptr)
        appUpdateCoordinator->checkAppVersionAndIrritateCustomer();
}

void SystemSettingsViewedComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &staticGetBetaParticipationBroadcaster())
        refreshAppVersionLabel();
    updateClosedBetaToggleVisibility();
}

void SystemSettingsViewedComponent::hideMicMixing()
{
    // Lasts until showMixingState() decides again, which happens the next time the page is shown.
    if (mixingSuiteGroup != nullptr)
        mixingSuiteGroup->setVisible (false);
    relayout();
}

// ---- automatic default-device reset ------------------------------------------------------------

void SystemSettingsViewedComponent::setAutomaticDefaultDeviceReset (bool isOn)
{
    // Switching on starts the upkeep at once, or notes the wish if a stop is still running.
    // Switching off stops the threads in the background. After quick clicks off, on, off, on there
    // are two stops in flight and one noted start; the first finished stop leaves the count at 1,
    // the second brings it to 0 and starts the upkeep once.
    SettingsFile::set ("resetDefaultDevicesAutomatically", isOn);
    if (isOn)
    {
        // A start must come after any stop still under way, or the stop would end it.
        if (upkeepStopsInFlight > 0)
            startUpkeepWhenStopped = true;
        else
            startDefaultDeviceUpkeep();
        return;
    }

    // A later off cancels a start that is still waiting; otherwise the upkeep would come back
    // after the user switched it off.
    startUpkeepWhenStopped = false;
    // The threads are collected here, so the worker never touches the manager, and the shared
    // pointers keep them alive until they are stopped. Families without a thread are left out.
    std::vector<std::shared_ptr<IDefaultDeviceSettingThread>> threads;
    if (defaultDeviceResetThreadManager != nullptr)
        for (auto family : upkeepFamilies)
            if (auto thread = defaultDeviceResetThreadManager->getDefaultDeviceSettingThread (family))
                threads.push_back (std::move (thread));

    // Raised before the work is posted and lowered on the message thread when it is done, so the
    // counter needs no lock.
    ++upkeepStopsInFlight;
    juce::WeakReference<SystemSettingsViewedComponent> page (this);
    // Each stop takes a timeout, and the threads are stopped one after another, so on the message
    // thread the waits could add up and freeze the interface.
    upkeepWorker.post ([threads = std::move (threads), page] {
        for (auto& thread : threads)
        {
            // The timer goes first, so that it is out of the way before the thread is stopped.
            thread->stopUpkeepTimer();
            thread->stopUpkeepThread (upkeepStopTimeoutMs);
        }
        // The weak reference is looked at back on the message thread, where the page lives, so the
        // page cannot vanish between the test and the call.
        juce::MessageManager::callAsync ([page] {
            if (auto* p = page.get())
                p->defaultDeviceUpkeepStopped();
        });
    });
}

void SystemSettingsViewedComponent::defaultDeviceUpkeepStopped()
{
    JUCE_ASSERT_MESSAGE_THREAD
    --upkeepStopsInFlight;
    if (autoDeviceSetterInterrupt != nullptr)
        autoDeviceSetterInterrupt->stopAutoDeviceTimer();

    // The flag is read and cleared only when the last stop has finished. With stops still in
    // flight the first condition fails, and the noted start is kept for the next call.
    if (upkeepStopsInFlight == 0 && std::exchange (startUpkeepWhenStopped, false))
        startDefaultDeviceUpkeep();
}

void SystemSettingsViewedComponent::startDefaultDeviceUpkeep()
{
    if (defaultDeviceResetThreadManager == nullptr)
        return;
    // Only the thread for the current clock source is started, although switching off stops every
    // family, because the source may have changed in between.
    auto thread = defaultDeviceResetThreadManager->getDefaultDeviceSettingThread (clockSourceType());
    if (thread == nullptr)
        return;
    // The IDs and volumes are set before startUpkeep(), so the thread begins with both prepared. A
    // thread without device management is started all the same.
    if (auto management = thread->getDefaultDeviceManagement())
    {
        management->InitializeOlvexIds();
        management->SetAllOlvexDeviceVolumesToMax();
    }
    thread->startUpkeep();
}

// ---- layout ------------------------------------------------------------------------------------

bool SystemSettingsViewedComponent::offersUpdateCheck() const
{
    // True only after a first check has finished and found a newer version. It is read during
    // layout, so a new result shows after the next one.
    return appUpdateCoordinator != nullptr && appUpdateCoordinator->firstCheckDone && appUpdateCoordinator->newerVersionAvailable;
}

void SystemSettingsViewedComponent::relayout()
{
    // The frame sets the page's height from getContentBottom(), so calling only this page's
    // resized() would keep the old height and scroll range. The fallback serves a page that is not
    // inside a frame.
    if (auto* frame = findParentComponentOfClass<SystemSettings>())
        frame->resized();
    else
        resized();
}

int SystemSettingsViewedComponent::getContentBottom() const
{
    // Reads positions set by resized(), so it is meaningful only after a layout. Without a command
    // manager there is no editor and the note is the last item.
    return keyMappingEditor != nullptr ? keyMappingEditor->getBottom() : hotkeyAccessibilityNote.getBottom();
}

void SystemSettingsViewedComponent::paint (juce::Graphics& g)
{
    g.fillAll (pageBackground);
}

void SystemSettingsViewedComponent::resized()
{
    if (startupGroup == nullptr)
        return;

    const int w = getWidth();
    const float u = SettingsToggleComponent::unitFor (w);
    const float f = SettingsToggleComponent::textHeightFor (w);
    // At width 780 u is 30.5, f is 15.25 and this margin is 30.
    const int m = (int) u;
    const auto font = dialogBoldFont (*this, f);

    appVersionLabel.setFont (font);
    appVersionLabel.setBounds (m, 0, w - m, (int) f);

    // Items are cut off the top one after another, so their order below is their order on the
    // page. removeFromTop() gives no more than what is left, so a page that is too short would
    // squash its last items.
    auto column = getLocalBounds();
    column.removeFromTop ((int) (0.75f * u));

    // A group's lines of under a unit each are shorter than its rows (a unit and a bit): it
    // takes at least the height of its rows, and the page scrolls further.
    auto place = [&] (SettingsToggleComponentGroup& group, float lineFactor, int lines) {
        // For the startup group at width 780 the lines give 22 times 3, or 66, but the title of 15
        // and two rows of 35 need 85, so 85 is used.
        group.setBounds (column.removeFromTop (juce::jmax ((int) (lineFactor * u) * lines, group.getContentHeight (w))));
    };
    // Counts the visible rows, all links and one line for the title.
    auto shownLines = [] (SettingsToggleComponentGroup& group) {
        return group.getNumVisibleToggleItems() + (int) group.getLinkItems().size() + 1;
    };

    place (*startupGroup, 0.75f, (int) startupGroup->getToggleItems().size() + 1);
    place (*betaGroup, 0.7f, shownLines (*betaGroup));
    place (*diagnosticsGroup, 0.8f, shownLines (*diagnosticsGroup));
    place (*termsGroup, 0.7f, shownLines (*termsGroup));
    // A hidden group takes no strip, so the groups below move up.
    if (mixingSuiteGroup->isVisible())
        place (*mixingSuiteGroup, 0.7f, (int) mixingSuiteGroup->getToggleItems().size() + 1);
    if (mixingSuiteSettingsGroup->isVisible())
        place (*mixingSuiteSettingsGroup, 0.7f, shownLines (*mixingSuiteSettingsGroup));

    const bool offerUpdate = offersUpdateCheck();
    checkForUpdatesButton.setVisible (offerUpdate);
    if (offerUpdate)
        checkForUpdatesButton.setBounds (column.removeFromTop (30).withX (m).withWidth (juce::jmin (w - m, 200)));

    hotkeyLabel.setFont (font);
    // The strip is taken even when the title ends up hidden, so the note below keeps its place.
    hotkeyLabel.setBounds (column.removeFromTop ((int) f).withTrimmedLeft (m));
    // A title over an editor without a single hotkey (no mixer commands yet) reads as a fault.
    hotkeyLabel.setVisible (mixingSuiteSettingsGroup->isVisible() && keyMappingEditor != nullptr
                            && editorRowsHeight (*keyMappingEditor) > 0);

    const float noteHeight = juce::jmin (14.0f, 0.32f * u);
    hotkeyAccessibilityNote.setFont (dialogBoldFont (*this, noteHeight));
    // Room for the three lines of the note with a little to spare: at width 780 the text is 9.76
    // high and the strip 35.
    hotkeyAccessibilityNote.setBounds (column.removeFromTop ((int) (3.6f * noteHeight)).withX (m).withWidth (juce::jmax (0, w - 2 * m)));

    // Placed by its own bounds and not cut from the column, so its height is never limited by the
    // space left. The added 0.5 rounds the width: 449.875 becomes 450 at width 780.
    if (keyMappingEditor != nullptr)
        keyMappingEditor->setBounds ((int) (1.07f * u), hotkeyAccessibilityNote.getBottom() + (int) (0.25f * u), (int) (14.75f * u + 0.5f),
                                     editorRowsHeight (*keyMappingEditor));
}
