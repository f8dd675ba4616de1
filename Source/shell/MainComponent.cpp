/*
 * Builds the content of the main window and joins its parts. The constructor first makes the name
 * handlers, driver services, hardware bar and pages, then the device registry, and after that the
 * page containers that need the registry. Once the parts exist, they are registered with each
 * other as listeners, in an order that decides who hears a change first. Many parts come from a
 * factory object and may be null, so the wiring tests them before use. The pages are also kept in
 * one list per device family, and resized() walks those lists to lay them out. The destructor
 * saves the selection, stops audio and timers, and halts the mixer hosts before the members go.
 */
#include "shell/MainComponent.h"

#include "common/SettingsFile.h"
#include "devices/OlvexMicStudioUsbDevice.h"
#include "devices/OlvexMicWinUsbDevice.h"
#include "devices/OlvexMixWinUsbDevice.h"
#include "devices/OlvexStudioCompanionUsbDevice.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"
#include "diagnostics/SoftwareManager.h"
#include "headset/OlvexDongleHidDevice.h"
#include "headset/OlvexHeadsetHidDevice.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "shell/CustomToolbarDrawableButton.h"
#include "shell/IMainWindowVisibility.h"
#include "shell/LinkMixingAndMonitorManagement.h"
#include "shell/MainToolbarComponent.h"
#include "shell/MixScreenSettingsContainer.h"
#include "shell/SystemSettingsContainerComponent.h"
#include "shell/ProfileDrawerTab.h"
#include "shell/WelcomeLandingComponent.h"
#include "shell/olvex_SidePanel.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/OLVEXTooltipWindow.h"

#include <AppKit/NSApplication.h>
#include <BinaryData.h>

namespace
{
double nowMs() { return (double) olvex::Clock::get().nowMs(); }

// Asks at run time whether an object also implements a given interface. A null object gives null,
// just like an object without that interface, so callers need to test only the result.
template <typename Listener, typename Object>
Listener* as (Object* object)
{
    return dynamic_cast<Listener*> (object);
}

/** The objects as one base, in order (null ones stay null). */
template <typename Base, typename... Objects>
std::vector<Base*> asList (Objects*... objects)
{
    // An object whose type is unrelated to Base fails to compile here, unlike with as(), which
    // finds out at run time. Callers loop over the result and skip the nulls themselves.
    return { static_cast<Base*> (objects)... };
}

/** A family's name handler gets the bar and then the profiles panel (when it listens) as list
    listeners, then its settings page (when there is one), the bar and the profiles panel as name
    listeners: the order the pages rely on. */
template <typename Handler, typename ListListener, typename NameListener, typename Profiles>
void addBarAndProfiles (Handler& handler, void (Handler::*addList) (ListListener*),
                        void (Handler::*addName) (NameListener*), MainButtonBar* bar, Profiles* profiles,
                        juce::Component* settingsPage = nullptr)
{
    (handler.*addList) (bar);
    // The profiles pointer is null when there is no profiles drawer. The cast then gives null too
    // and the registration is skipped.
    if (auto* l = as<ListListener> (profiles)) (handler.*addList) (l);
    // The settings page goes ahead of the bar, so on a rename it is registered to hear the new
    // name first. Families without such a page pass null and start with the bar.
    if (auto* l = as<NameListener> (settingsPage)) (handler.*addName) (l);
    (handler.*addName) (bar);
    if (auto* l = as<NameListener> (profiles)) (handler.*addName) (l);
}

/** The toolbar's "profiles" button: the first item of id 3 that is an image button. */
juce::DrawableButton* findProfilesButton (MainToolbarComponent* toolbar)
{
    // The drawer tab's lock callback is installed before the toolbar is built, so a null toolbar
    // is a normal argument here.
    if (toolbar == nullptr)
        return nullptr;
    auto& bar = toolbar->getToolbar();
    // An item with the right id but another component class does not end the search; the loop goes
    // on to the next item.
    for (int i = 0; i < bar.getNumItems(); ++i)
        if (bar.getItemId (i) == MainToolbarItemFactory::profilesButton)
            if (auto* item = dynamic_cast<CustomToolbarDrawableButton*> (bar.getItemComponent (i)))
                return &item->getButton();
    // Callers must cope with null: they then leave the button's state alone but still handle the
    // drawer setting, or return early.
    return nullptr;
}
} // namespace

// ---- Parts ----------------------------------------------------------------------------------------

std::unique_ptr<WinUsbMultiDeviceConnectionManagement> IMainComponentParts::createDeviceRegistry (const DeviceRegistryArguments& a)
{
    return std::make_unique<WinUsbMultiDeviceConnectionManagement> (a.firstHardwareCheckListener, a.enumerationChecker, a.parent,
                                                                    a.studioOutgoingActions, a.dongleWithoutHeadsetListener);
}

// The component keeps the window's address and not a copy, so the window has to stay valid for as
// long as the component uses it.
std::unique_ptr<juce::Component> MainComponentFactory::createMainComponent (IMainWindowVisibility& window)
{
    return std::make_unique<MainComponent> (&window, parts);
}

// ---- Construction ---------------------------------------------------------------------------------

MainComponent::MainComponent (IMainWindowVisibility* visibility, IMainComponentParts& p)
    : mainWindowVisibility (visibility), parts (p)
{
    // Components, timers and the look and feel belong to the message thread, and nothing below
    // takes a lock for them.
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (mainWindowVisibility != nullptr);

    // Gives getWidth() and getHeight() real values for the page set-up further down. The resized()
    // call this causes returns at its first test, because there is no toolbar yet.
    setSize (1400, 750);
    // Has to exist before AddChildComponents(), which hands its raw pointer to the pages, the
    // drawer and the toolbar. It is also the object that becomes the application's default look
    // and feel.
    lookAndFeel = std::make_shared<CustomLookAndFeel>();

    // The splash, unless the application starts in the menu bar.
    if (! mainWindowVisibility->getMininimizedToTray())
    {
        const auto art = juce::ImageFileFormat::loadFrom (BinaryData::SplashScreen_png, BinaryData::SplashScreen_pngSize);
        // Trims two pixels from each edge: a 600 x 400 picture is shown as 596 x 396. The jmax
        // keeps the size from going negative, as when the picture fails to load and its width is
        // 0, giving 0 and not -4.
        const auto shown = art.getClippedImage ({ 2, 2, juce::jmax (0, art.getWidth() - 4), juce::jmax (0, art.getHeight() - 4) });
        splashScreen = std::make_unique<juce::SplashScreen> (juce::String(), shown, false);
        // Other windows may cover the splash while start-up goes on.
        splashScreen->setAlwaysOnTop (false);
    }
    // Hides the main window in both cases, with the splash and with a start in the menu bar.
    mainWindowVisibility->setVisibility (false);

    // One clock reading fills all three stamps, so the intervals measured from them begin at the
    // same instant.
    splashStartMs = lastClockSourceUpdateMs = lastDeviceCountChangeMs = nowMs();
    // Timer callbacks arrive on the message thread, which this constructor is occupying, so a tick
    // waits until control is back in the message loop, even though the parts below are not built
    // yet.
    startTimer (splashTimerMs);

    softwareManager = std::make_shared<SoftwareManager>();
    // The global pointer is set before the thread starts, so code running on that thread finds it
    // in place. The destructor takes it back.
    SoftwareManager::currentInstance = softwareManager.get();
    softwareManager->startThread();

    // Comes before AddChildComponents() because the drawer, the settings page and the mixing page
    // take their command manager or command registration from it.
    hotkeyAssignmentManager = parts.createHotkeyAssignmentManager (*this);
    // Both the manager and its command manager may be null. When they are there, commands are
    // offered to this component first.
    if (hotkeyAssignmentManager != nullptr)
        if (auto commands = hotkeyAssignmentManager->getCommandManager())
            commands->setFirstCommandTarget (this);

    // These three calls depend on each other in this order: the registry is created with the
    // device handles and the bar made by the first, and the listener wiring in the third needs the
    // registry made by the second.
    AddChildComponents();
    addUSBClasses();
    addRegistryListeners();
    // The pages are built before the registry, because the registry is given the bar and the pages
    // are set up together with the bar. They therefore receive their device access afterwards,
    // here.
    for (auto& page : { deviceSettings.mic, deviceSettings.studio, deviceSettings.headset })
        if (page != nullptr)
            page->setUsbDeviceAccess (deviceConnectionManagement.get());
    if (mixSettingsPage != nullptr)
        mixSettingsPage->setUsbDeviceAccess (deviceConnectionManagement.get());
    // Needs no null test: this container is made directly in addMixScreenSettingsPage() and not by
    // the parts factory.
    mixScreenSettingsContainer->setUsbDeviceAccess (deviceConnectionManagement.get());
    if (mixerContainerPage != nullptr)
        mixerContainerPage->setUsbDevices (deviceConnectionManagement.get());
    if (displaySettingsPage != nullptr)
        displaySettingsPage->setUsbDeviceAccess (deviceConnectionManagement.get());
    if (profilesContainer != nullptr)
        profilesContainer->setUsbAccess (deviceConnectionManagement->getMicUsbAccess(), deviceConnectionManagement->getStudioUsbAccess(),
                                         deviceConnectionManagement->getHeadsetUsbAccess());
    // The mixing-device manager holds this member and reads it only once a Studio mixes.
    linkMixingAndMonitorManagement = std::make_shared<LinkMixingAndMonitorManagement> (deviceConnectionManagement.get(), juce::String());

    // Both name providers have to be ready before the page containers below, which receive them in
    // their constructor arguments.
    micOSDeviceNameProvider = parts.createMicOSDeviceNameProvider();
    headsetOSDeviceNameProvider = parts.createHeadsetOSDeviceNameProvider();
    studioTwoPCLinkCoordinator = parts.createStudioTwoPCLinkCoordinator();
    addMicDevicePageContainers();
    addHeadphonePageContainers();
    addMixerPageHosts();

    // Built after the software manager and the look and feel it receives. It is added hidden, as a
    // direct child of this component and not of the page holder, so it does not scroll with the
    // pages.
    appUpdateCoordinator = std::make_shared<AppUpdateCoordinator> (lookAndFeel.get(), softwareManager, this);
    appUpdateCoordinator->listener = this;
    addChildComponent (*appUpdateCoordinator);
    // The settings page was built before the coordinator; its update button needs the live one.
    systemSettingsContainer->getSettingsPage().setAppUpdateCoordinator (appUpdateCoordinator);

    // Runs after the bar, the pages and the mixer hosts are built, because it asks the finished
    // objects which lists they follow. The order of these four calls matters as well:
    // wireDeviceSettingsPages() needs the Studio's mixer host, and the hosts are registered behind
    // the bar and the profiles panel.
    addNameHandlerListeners();
    addProfileListeners();
    wireDeviceSettingsPages();
    addMixerPageHostListeners();
    // The slot between the Mix and the Studio handler is left null here, whereas
    // wireDeviceSettingsPages() fills that place with the Mix Screen handler.
    if (profilesContainer != nullptr)
        profilesContainer->setNameHandlers ({ micNameHandler, mixNameHandler, nullptr, studioNameHandler, headsetNameHandler });

    // Must come before the next line: this component sets no look and feel of its own, so
    // getLookAndFeel() falls back to the default that this call installs.
    applyLookAndFeelColours();
    mainButtonBar->setLookAndFeel (&getLookAndFeel());
    MicControlSelectionMade ({}, {});

    tooltipWindow = std::make_unique<OLVEXTooltipWindow> (this);
    tooltipWindow->setOpaque (false);
    // The size was set before there was anything to lay out; a window of that same size would
    // not lay it out again.
    resized();
}

// The order follows what each step hands to the next. The name handlers go into the driver
// services, whose device handles go into the mixing services, whose mixer state goes into the bar.
// The pages then register themselves with the bar, so it has to exist first. The dimmer precedes
// the mixing page and the display page that share it, and the toolbar follows the drawer tab
// because it restores the tab's stored position and lock.
void MainComponent::AddChildComponents()
{
    addNameHandlers();
    addAudioDriverServices();
    pageArea = std::make_unique<juce::Component>();
    addMultiDeviceProfileComponent();

    addAndMakeVisible (*pageArea);
    pageViewport.setName ("pageViewport");
    // The false tells the viewport not to delete the holder, which is a member of this component.
    pageViewport.setViewedComponent (&pageHolder, false);
    // Only sideways scrolling is offered; resized() makes the holder fit the height that is left.
    pageViewport.setScrollBarsShown (false, true);
    pageArea->addAndMakeVisible (pageViewport);
    welcomeLanding = std::make_unique<WelcomeLandingComponent> (lookAndFeel.get());
    // addChildComponent() leaves a component hidden. The pages share one area, so they are added
    // this way and one is shown when it is asked for.
    pageHolder.addChildComponent (*welcomeLanding);
    addDrawerTab();
    addMixingServices();

    addHardwareBar();
    addSystemSettingsPage();
    addDeviceSettingsPages();
    mixerScreenDimmer = parts.createScreenDimmer();
    addMixSettingsPage();
    addMixerContainer();
    addMixScreenSettingsPage();
    addDisplaySettingsPage();
    addToolbarComponent();
    addDongleNotice();
}

// Takes over the five handlers, one per device family. A handler may be null; the wiring methods
// then leave that family out.
void MainComponent::addNameHandlers()
{
    auto handlers = parts.createNameHandlers();
    micNameHandler = std::move (handlers.mic);
    mixNameHandler = std::move (handlers.mix);
    mixScreenNameHandler = std::move (handlers.mixScreen);
    studioNameHandler = std::move (handlers.studio);
    headsetNameHandler = std::move (handlers.headset);
}

void MainComponent::addAudioDriverServices()
{
    audioDriver = parts.createAudioDriverServices ({ micNameHandler, mixNameHandler, mixScreenNameHandler, studioNameHandler, headsetNameHandler });
}

// The drawer also works without hotkeys: with no hotkey manager it is given a null command
// registration.
void MainComponent::addMultiDeviceProfileComponent()
{
    auto* commands = hotkeyAssignmentManager != nullptr ? hotkeyAssignmentManager->getCommandRegistration() : nullptr;
    profilesContainer = parts.createProfilesDrawer (lookAndFeel.get(), commands, this);
}

// Without a drawer there is no tab either, and profileDrawerTab stays null. resized() and the
// toolbar code test for that.
void MainComponent::addDrawerTab()
{
    if (profilesContainer == nullptr)
        return;
    auto& drawer = profilesContainer->getPanel();
    // The drawer is a child of the page area and not of the scrolled holder, so it stays put when
    // the pages scroll sideways. Being added after the viewport, it lies in front of it.
    pageArea->addAndMakeVisible (drawer);
    drawer.setShadowWidth (0);

    // The tab keeps a reference to the drawer and is added after it, so that the strip where the
    // two overlap is drawn by the tab.
    profileDrawerTab = std::make_unique<ProfileDrawerTab> (drawer);
    pageArea->addAndMakeVisible (*profileDrawerTab);

    // The tab and the drawer store these callbacks. The safe pointer turns null when this
    // component is deleted, so a late call does nothing.
    juce::Component::SafePointer<MainComponent> safe (this);
    profileDrawerTab->onLayoutChanged = [safe] {
        if (safe != nullptr) safe->resized();
    };
    profileDrawerTab->onLockChanged = [safe] (bool locked) {
        if (safe == nullptr) return;
        // The button only mirrors the lock here. With a notification it would run its own click
        // handler, which sets the lock again through toggleDrawerFromToolbar().
        if (auto* button = findProfilesButton (safe->mainToolbar.get()))
            button->setToggleState (locked, juce::dontSendNotification);
        writeDrawerSetting ("profilesDrawerOpen", locked);
    };
    // Captures nothing, since storing the position does not involve the component.
    profileDrawerTab->onPositionChanged = [] (float position) { writeDrawerSetting ("profilesTabPos", (double) position); };
    // Called while the drawer slides, so the page area beside it is resized along with the
    // movement.
    drawer.onPanelMove = [safe] {
        if (safe != nullptr) safe->resized();
    };
}

// The value's type has to match the later read: addToolbarComponent() fetches "profilesDrawerOpen"
// as a bool and "profilesTabPos" as a double.
void MainComponent::writeDrawerSetting (const char* key, const juce::var& value)
{
    SettingsFile settings;
    settings->setValue (key, value);
}

void MainComponent::addHardwareBar()
{
    // Without the mixer and driver management the bar takes it that no mixing device is present.
    mainButtonBar = std::make_unique<MainButtonBar> (this, mixing.mixerState);
    // Runs before the registry exists, so when the marker is there the example entries are in the
    // bar ahead of the first device.
    mainButtonBar->addExampleEntriesWhenMarked();
    addAndMakeVisible (*mainButtonBar);
    // This component is the first to be registered for selection changes; the profiles panel joins
    // later, in addProfileListeners().
    mainButtonBar->AddUISelectionChangeListener (this);
}

// Built before the registry and the update coordinator. The constructor passes the coordinator in
// once it has been created.
void MainComponent::addSystemSettingsPage()
{
    // Without the mixer and driver management or the default-device upkeep the page goes without them.
    auto commands = hotkeyAssignmentManager != nullptr ? hotkeyAssignmentManager->getCommandManager() : nullptr;
    systemSettingsContainer = std::make_shared<SystemSettingsContainerComponent> (lookAndFeel.get(), mixing.resetThreads,
                                                                                  mixing.clockSource, mixing.mixerState,
                                                                                  std::move (commands),
                                                                                  parts.getKeyMappingEditorFactory());
    systemSettingsContainer->getSettingsPage().setAutoDeviceSetterInterrupt (this);
    pageHolder.addChildComponent (*systemSettingsContainer);
}

void MainComponent::addDeviceSettingsPages()
{
    // A page may come back null, in which case its family gets neither a viewer on the bar nor an
    // entry in its page list.
    deviceSettings = parts.createDeviceSettingsPages ({ lookAndFeel.get(), audioDriver.deviceHandles, mixing.mixerState });
    // Each is registered on the bar as its family's viewer right after it is built.
    const auto place = [this] (const std::shared_ptr<DeviceSettingsContainer>& page, std::vector<std::shared_ptr<MicComponentBase>>& family) {
        pageHolder.addChildComponent (*page);
        // A starting position only: resized() later gives the page the full bounds of the page
        // holder.
        page->setBounds (mainButtonBar->getRight(), 0, getWidth() - mainButtonBar->getRight(), getHeight());
        // The family list is what resized() goes through, so a page that is not added here would
        // keep its starting bounds.
        family.push_back (page);
    };
    auto& bar = *mainButtonBar;
    if (auto& page = deviceSettings.mic)
    {
        // The cast shares ownership with the page, so the bar's viewer keeps the page alive. The
        // bar has a single place for a Mic viewer, hence "set" here and "add" for the other
        // families.
        if (auto viewer = std::dynamic_pointer_cast<IActiveMicUISerialNumberNameViewer> (page))
            bar.setMicSerialNumberNameViewer (viewer);
        place (page, micPages);
    }
    if (auto& page = deviceSettings.studio)
    {
        if (auto viewer = std::dynamic_pointer_cast<IActiveMicStudioUISerialNumberNameViewer> (page))
            bar.addMicStudioSerialNumberNameViewer (viewer);
        place (page, studioPages);
    }
    if (auto& page = deviceSettings.headset)
    {
        if (auto viewer = std::dynamic_pointer_cast<IActiveHeadsetUISerialNumberNameViewer> (page))
            bar.addHeadsetSerialNumberNameViewer (viewer);
        place (page, headsetPages);
    }
}

// Has to follow addMixerPageHosts(), since the Studio's mixer host is looked up here. If no host
// was made, the lookup gives null and only the main component is registered.
void MainComponent::wireDeviceSettingsPages()
{
    // The main component first, then the Studio's mixer page host.
    if (deviceSettings.studio != nullptr)
    {
        deviceSettings.studio->addDriverProfileChangeListener (this);
        if (auto* host = as<IMicStudioDriverProfileChangeListener> (studioMixerContainer.get()))
            deviceSettings.studio->addDriverProfileChangeListener (host);
    }
    const DeviceNameHandlers names { micNameHandler, mixNameHandler, mixScreenNameHandler, studioNameHandler, headsetNameHandler };
    for (auto& page : { deviceSettings.mic, deviceSettings.studio, deviceSettings.headset })
        if (page != nullptr)
            page->setNameHandlers (names);
}

void MainComponent::addMixSettingsPage()
{
    // Receives the Mix name handler at construction, unlike the Mic, Studio and headset pages,
    // which get the whole set of handlers later.
    mixSettingsPage = parts.createMixSettingsPage (lookAndFeel.get(), audioDriver.deviceHandles, mixNameHandler);
    if (mixSettingsPage == nullptr)
        return;
    // The bar's first Mix viewer, before the display settings page.
    if (auto viewer = std::dynamic_pointer_cast<IActiveMixUISerialNumberNameViewer> (mixSettingsPage))
        mainButtonBar->addMixSerialNumberNameViewer (viewer);
    pageHolder.addChildComponent (*mixSettingsPage);
    mixSettingsPage->setBounds (mainButtonBar->getRight(), 0, getWidth() - mainButtonBar->getRight(), getHeight());
    mixPages.push_back (mixSettingsPage);
}

// Joins the same page list as the Mix settings, mixing and display pages, so these four are laid
// out together.
void MainComponent::addMixScreenSettingsPage()
{
    mixScreenSettingsContainer = std::make_shared<MixScreenSettingsContainer> (lookAndFeel.get(), audioDriver.deviceHandles);
    mainButtonBar->addMixScreenSerialNumberNameViewer (mixScreenSettingsContainer);
    pageHolder.addChildComponent (*mixScreenSettingsContainer);
    mixScreenSettingsContainer->setBounds (mainButtonBar->getRight(), 0, getWidth() - mainButtonBar->getRight(), getHeight());
    mixPages.push_back (mixScreenSettingsContainer);
}

void MainComponent::addMixerContainer()
{
    // The software manager, dimmer, device handles and clock source are passed on as held here,
    // while the look and feel and the reset threads go as raw pointers, so this component must
    // keep those two alive while the page uses them.
    MixerContainerArguments a;
    a.lookAndFeel = lookAndFeel.get();
    a.resetThreads = mixing.resetThreads.get();
    a.softwareManager = softwareManager;
    a.dimmer = mixerScreenDimmer;
    a.deviceHandles = audioDriver.deviceHandles;
    a.clockSource = mixing.clockSource;
    a.commandRegistration = hotkeyAssignmentManager != nullptr ? hotkeyAssignmentManager->getCommandRegistration() : nullptr;
    mixerContainer = parts.createMixerContainer (a);
    // A component that does not implement the page interface is still shown and laid out. It just
    // gets no command target, no encoder actions and, later in the constructor, no device
    // registry. Casting a null pointer is harmless and gives null.
    mixerContainerPage = dynamic_cast<IMixerContainerPage*> (mixerContainer.get());
    if (mixerContainer == nullptr)
        return;
    if (mixerContainerPage != nullptr)
    {
        mixerContainerPage->setParentCommandTarget (this);
        mixerContainerPage->setEncoderActions (&studioEncoderActions);
    }
    pageHolder.addChildComponent (*mixerContainer);
    mixerContainer->setBounds (mainButtonBar->getRight(), 0, getWidth() - mainButtonBar->getRight(), getHeight());
    mixPages.push_back (mixerContainer);
}

void MainComponent::addDisplaySettingsPage()
{
    displaySettingsPage = parts.createDisplaySettingsPage (lookAndFeel.get(), mixerScreenDimmer);
    if (displaySettingsPage == nullptr)
        return;
    // A second view of the same object, not an owner: it is valid for as long as
    // displaySettingsPage holds the page.
    displaySettings = dynamic_cast<IDisplaySettingsPage*> (displaySettingsPage.get());
    // One page can serve both as Mix viewer and as Mix Screen viewer. The two casts are
    // independent, so it may be registered for either, both or neither.
    if (auto viewer = std::dynamic_pointer_cast<IActiveMixUISerialNumberNameViewer> (displaySettingsPage))
        mainButtonBar->addMixSerialNumberNameViewer (viewer);
    if (auto viewer = std::dynamic_pointer_cast<IActiveMixScreenUISerialNumberNameViewer> (displaySettingsPage))
        mainButtonBar->addMixScreenSerialNumberNameViewer (viewer);
    pageHolder.addChildComponent (*displaySettingsPage);
    displaySettingsPage->setBounds (mainButtonBar->getRight(), 0, getWidth() - mainButtonBar->getRight(), getHeight());
    mixPages.push_back (displaySettingsPage);
}

void MainComponent::addToolbarComponent()
{
    mainToolbar = std::make_unique<MainToolbarComponent> (lookAndFeel.get());
    addAndMakeVisible (*mainToolbar);

    // Looked up once for the set-up below. The callbacks search the toolbar again each time they
    // run and do not keep this pointer.
    auto* button = findProfilesButton (mainToolbar.get());
    if (button != nullptr)
    {
        juce::Component::SafePointer<MainComponent> safe (this);
        button->onClick = [safe] {
            if (safe != nullptr) safe->toggleDrawerFromToolbar();
        };
        button->setTooltip ("Lock profile window");
    }

    // With no tab there is no drawer, so there is nothing to restore.
    if (profileDrawerTab == nullptr)
        return;
    // The tab's own start (0.5) stands when nothing is stored; whatever is used stays in 0.05..0.95.
    const auto position = SettingsFile::getDouble ("profilesTabPos", profileDrawerTab->getTabPosition());
    // A stored 1.2 becomes 0.95 and a stored 0.01 becomes 0.05, which keeps the tab away from both
    // ends of its track.
    profileDrawerTab->setTabPosition ((float) juce::jlimit (0.05, 0.95, position));

    // With nothing stored, as on a first run, the drawer starts open.
    const auto open = SettingsFile::getBool ("profilesDrawerOpen", true);
    profileDrawerTab->setLockedOpen (open);
    // Brings the button in line with the restored lock without running its click handler, which
    // would store the setting again.
    if (button != nullptr)
        button->setToggleState (open, juce::dontSendNotification);
}

void MainComponent::toggleDrawerFromToolbar()
{
    auto* button = findProfilesButton (mainToolbar.get());
    if (button == nullptr)
        return;
    // The button leads and the drawer follows: its toggle state, read here, is taken as the wanted
    // state.
    const auto open = button->getToggleState();
    // With a tab the lock goes through it, so tab and drawer agree; the panel is driven directly
    // only when there is no tab.
    if (profileDrawerTab != nullptr)
        profileDrawerTab->setLockedOpen (open);
    else if (profilesContainer != nullptr)
        profilesContainer->getPanel().showOrHide (open);
    // The pages take up or give back the drawer's width at once.
    resized();
    writeDrawerSetting ("profilesDrawerOpen", open);
}

void MainComponent::addDongleNotice()
{
    dongleWithoutHeadsetLabel = std::make_unique<juce::Label> ("connectHeadsetLabel", dongleNoticeText);
    auto& label = *dongleWithoutHeadsetLabel;
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffe4e0eb));
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setEditable (false);
    // The notice covers the page area, so without this it would swallow the clicks meant for the
    // pages beneath it.
    label.setInterceptsMouseClicks (false, false);
    // Added hidden, and after the bar, page area and toolbar, so it is drawn over them when it is
    // shown.
    addChildComponent (label);
}

void MainComponent::addUSBClasses()
{
    // Every device family the application talks to registers the constructor of its objects
    // before the registry starts finding devices.
    OlvexMicWinUsbDevice::registerWithFactory();
    OlvexMicStudioUsbDevice::registerWithFactory();
    OlvexStudioCompanionUsbDevice::registerWithFactory (parts.getStudioCompanionAudio());
    OlvexMixWinUsbDevice::registerWithFactory();
    OlvexHeadsetHidDevice::registerWithFactory();
    OlvexDongleHidDevice::registerWithFactory();

    // This component is passed three times because it fills three roles, among them the first
    // hardware check listener and the registry's parent. The bar goes in as the listener for
    // dongles without a headset, so it must have been built by now.
    deviceConnectionManagement = parts.createDeviceRegistry ({ this, this, this, audioDriver.deviceHandles, &studioEncoderActions, mainButtonBar.get() });
}

void MainComponent::addMixingServices()
{
    // Takes the address of the link member and not its value, because that object can only be made
    // after the registry and is filled in later in the constructor.
    mixing = parts.createMixingServices (*this, &linkMixingAndMonitorManagement, audioDriver.deviceHandles);
    // The parts may supply no management object. The registry wiring and the bar are prepared for
    // that too.
    if (mixing.management != nullptr)
    {
        mixing.management->setMixingPostponement (this);
        mixing.management->addMixingListener (this);
    }
}

void MainComponent::addRegistryListeners()
{
    auto& registry = *deviceConnectionManagement;
    if (mixing.management != nullptr)
        mixing.management->setMixingDeviceInterfaceProvider (&registry);
    // A family without its name handler is left out of the lists.
    const auto add = [&registry] (auto addListener, auto* listener) {
        // Takes the registry's add method as a member pointer, so one test for null serves the
        // lists of all families below.
        if (listener != nullptr)
            (registry.*addListener) (listener);
    };
    using R = WinUsbMultiDeviceConnectionManagement;
    // The driver layer's record hears each list first, then the mixer and driver management; the
    // reset threads come after the names, the links last.
    const auto addFive = [&add] (const ConnectedListListeners& l) {
        // Mix is not part of this set; its two listeners are added further down.
        add (&R::addConnectedMicListChangeListener, l.mic);
        add (&R::addConnectedMixScreenListChangeListener, l.mixScreen);
        add (&R::addConnectedMicStudioListChangeListener, l.studio);
        add (&R::addConnectedHeadsetListChangedListener, l.headset);
        add (&R::addConnectedDongleListChangedListener, l.dongle);
    };
    addFive (audioDriver.handleLists);
    addFive (mixing.managementLists);
    const auto& reset = mixing.resetLists;
    const auto& links = audioDriver.linkLists;

    // For Mics, Studios, headsets and dongles this component is registered ahead of the name
    // handler, then come the reset threads and the links. For Mix and Mix Screen it is registered
    // last.
    add (&R::addConnectedMicListChangeListener, static_cast<IConnectedMicListChangeListener*> (this));
    add (&R::addConnectedMicListChangeListener, micNameHandler.get());
    add (&R::addConnectedMicListChangeListener, reset.mic);
    add (&R::addConnectedMicListChangeListener, links.mic);

    add (&R::addConnectedMicStudioListChangeListener, static_cast<IConnectedMicStudioListChangeListener*> (this));
    add (&R::addConnectedMicStudioListChangeListener, studioNameHandler.get());
    add (&R::addConnectedMicStudioListChangeListener, reset.studio);
    add (&R::addConnectedMicStudioListChangeListener, links.studio);

    add (&R::addConnectedHeadsetListChangedListener, static_cast<IConnectedHeadsetListChangedListener*> (this));
    add (&R::addConnectedHeadsetListChangedListener, headsetNameHandler.get());
    add (&R::addConnectedHeadsetListChangedListener, reset.headset);
    add (&R::addConnectedHeadsetListChangedListener, links.headset);

    add (&R::addConnectedDongleListChangedListener, static_cast<IConnectedDongleListChangedListener*> (this));
    // The headset name handler is registered twice, once for headsets and once for dongles. The
    // cast picks its dongle interface.
    add (&R::addConnectedDongleListChangedListener, static_cast<IConnectedDongleListChangedListener*> (headsetNameHandler.get()));
    add (&R::addConnectedDongleListChangedListener, reset.dongle);
    add (&R::addConnectedDongleListChangedListener, links.dongle);

    // Here the name handler comes first, so the names are up to date before this component hears
    // of the new list.
    add (&R::addConnectedMixListChangeListener, mixNameHandler.get());
    add (&R::addConnectedMixListChangeListener, static_cast<IConnectedMixListChangeListener*> (this));

    add (&R::addConnectedMixScreenListChangeListener, mixScreenNameHandler.get());
    add (&R::addConnectedMixScreenListChangeListener, reset.mixScreen);
    add (&R::addConnectedMixScreenListChangeListener, static_cast<IConnectedMixScreenListChangedListener*> (this));
}

void MainComponent::addNameHandlerListeners()
{
    auto* bar = mainButtonBar.get();
    // Null without a drawer; the casts below then give null and the panel is simply not
    // registered.
    auto* profiles = profilesContainer != nullptr ? profilesContainer->getProfilesComponent() : nullptr;

    if (micNameHandler != nullptr)
        addBarAndProfiles (*micNameHandler, &IMicNameHandler::AddMicListChangeListener, &IMicNameHandler::addMicNameChangeListener, bar, profiles,
                           deviceSettings.mic.get());
    if (studioNameHandler != nullptr)
        addBarAndProfiles (*studioNameHandler, &IMicStudioNameHandler::AddMicStudioListChangeListener, &IMicStudioNameHandler::addMicStudioNameChangeListener, bar, profiles,
                           deviceSettings.studio.get());
    if (headsetNameHandler != nullptr)
        addBarAndProfiles (*headsetNameHandler, &IHeadsetNameHandler::AddHeadsetListChangeListener, &IHeadsetNameHandler::addHeadsetNameChangeListener, bar, profiles,
                           deviceSettings.headset.get());
    auto* display = displaySettingsPage.get();
    auto* mixingPage = mixerContainer.get();
    if (mixNameHandler != nullptr)
    {
        // For Mix the mixing page is registered ahead of the bar and the profiles panel, whereas
        // for Mix Screen it comes after them. The display page comes last in both families.
        if (auto* l = as<IMixListChangedListener> (mixingPage))
            mixNameHandler->AddMixListChangeListener (l);
        if (auto* l = as<IMixNameChangeActionListener> (mixingPage))
            mixNameHandler->addMixNameChangeListener (l);
        addBarAndProfiles (*mixNameHandler, &IMixNameHandler::AddMixListChangeListener, &IMixNameHandler::addMixNameChangeListener, bar, profiles,
                           mixSettingsPage.get());
        if (auto* l = as<IMixListChangedListener> (display))
            mixNameHandler->AddMixListChangeListener (l);
        if (auto* l = as<IMixNameChangeActionListener> (display))
            mixNameHandler->addMixNameChangeListener (l);
    }
    if (mixScreenNameHandler != nullptr)
    {
        // The settings component needs the handler's rename interface. If the handler does not
        // implement it, the cast passes null.
        mixScreenSettingsContainer->getSettingsComponent().setNameHandler (
            std::dynamic_pointer_cast<IMixScreenNameChangeAction> (mixScreenNameHandler));
        mixScreenNameHandler->AddMixScreenListChangeListener (bar);
        if (auto* l = as<IMixScreenListChangedListener> (profiles)) mixScreenNameHandler->AddMixScreenListChangeListener (l);
        // Same order as in addBarAndProfiles(): settings page, bar, profiles. It is written out
        // because the container is registered directly, without a run-time cast.
        mixScreenNameHandler->addMixScreenNameChangeListener (mixScreenSettingsContainer.get());
        mixScreenNameHandler->addMixScreenNameChangeListener (bar);
        if (auto* l = as<IMixScreenNameChangeActionListener> (profiles)) mixScreenNameHandler->addMixScreenNameChangeListener (l);
        if (auto* l = as<IMixScreenListChangedListener> (mixingPage))
            mixScreenNameHandler->AddMixScreenListChangeListener (l);
        if (auto* l = as<IMixScreenNameChangeActionListener> (mixingPage))
            mixScreenNameHandler->addMixScreenNameChangeListener (l);
        if (auto* l = as<IMixScreenListChangedListener> (display))
            mixScreenNameHandler->AddMixScreenListChangeListener (l);
        if (auto* l = as<IMixScreenNameChangeActionListener> (display))
            mixScreenNameHandler->addMixScreenNameChangeListener (l);
    }
}

void MainComponent::addMicDevicePageContainers()
{
    // The registry and the two link objects are passed as raw pointers, so they must already
    // exist. That is why this runs after addUSBClasses().
    auto made = parts.createMicDevicePageContainers (
        { lookAndFeel.get(), deviceConnectionManagement.get(), micOSDeviceNameProvider, audioDriver.micLinks.get(), audioDriver.studioLinks.get() });
    micContainer = std::move (made.mic);
    studioContainer = std::move (made.studio);
    for (auto* container : { micContainer.get(), studioContainer.get() })
        if (container != nullptr)
        {
            // Set before the container joins the holder, so it does not depend on the application
            // default, which is installed later in the constructor.
            container->setLookAndFeel (lookAndFeel.get());
            pageHolder.addChildComponent (*container);
        }
}

void MainComponent::addHeadphonePageContainers()
{
    // Four containers come back: headphone pages for Mic and Studio, and both an audio page and a
    // headphone page for the headset. A null one is skipped throughout.
    headphonePages = parts.createHeadphonePageContainers (
        { lookAndFeel.get(), deviceConnectionManagement.get(), headsetOSDeviceNameProvider, audioDriver.headsetLinks.get() });
    auto& h = headphonePages;
    for (auto* container : asList<juce::Component> (h.micHeadphones.get(), h.studioHeadphones.get(), h.headset.get(), h.headsetHeadphones.get()))
        if (container != nullptr)
        {
            container->setLookAndFeel (lookAndFeel.get());
            pageHolder.addChildComponent (*container);
        }
    // The headset's audio page first, then its headphone page.
    if (h.headset != nullptr)
        deviceConnectionManagement->addDongleUsageEventListener (h.headset.get());
    if (h.headsetHeadphones != nullptr)
        deviceConnectionManagement->addDongleUsageEventListener (h.headsetHeadphones.get());
}

void MainComponent::addMixerPageHosts()
{
    // Without a clock source no hosts are made. The three pointers then stay null, which the
    // listener wiring, the layout and the destructor test for.
    if (mixing.clockSource == nullptr)
        return;
    auto made = parts.createDeviceMixerHosts ({ lookAndFeel.get(), mixing.resetThreads.get(), mixing.clockSource, audioDriver.deviceHandles,
                                                softwareManager,
                                                hotkeyAssignmentManager != nullptr ? hotkeyAssignmentManager->getCommandRegistration() : nullptr,
                                                this, &studioEncoderActions });
    micMixerContainer = std::move (made.mic);
    studioMixerContainer = std::move (made.studio);
    headsetMixerContainer = std::move (made.headset);
    const auto place = [this] (const std::shared_ptr<DeviceMixerHost>& host, std::vector<std::shared_ptr<MicComponentBase>>& family) {
        if (host == nullptr)
            return;
        // The host shares a page list with its family's settings page, so resized() places both
        // alike.
        family.push_back (host);
        pageHolder.addChildComponent (*host);
    };
    place (micMixerContainer, micPages);
    place (studioMixerContainer, studioPages);
    place (headsetMixerContainer, headsetPages);
}

void MainComponent::addMixerPageHostListeners()
{
    // After the bar and the profiles, as the hosts only follow the lists.
    if (micNameHandler != nullptr)
    {
        // The host may be missing or may not implement the interface; the cast gives null for
        // both, and nothing is added.
        if (auto* l = as<IMicListChangedListener> (micMixerContainer.get()))
            micNameHandler->AddMicListChangeListener (l);
        if (auto* l = as<IMicNameChangeActionListener> (micMixerContainer.get()))
            micNameHandler->addMicNameChangeListener (l);
    }
    if (studioNameHandler != nullptr)
    {
        if (auto* l = as<IMicStudioListChangedListener> (studioMixerContainer.get()))
            studioNameHandler->AddMicStudioListChangeListener (l);
        if (auto* l = as<IMicStudioNameChangeActionListener> (studioMixerContainer.get()))
            studioNameHandler->addMicStudioNameChangeListener (l);
    }
    if (headsetNameHandler != nullptr)
    {
        if (auto* l = as<IHeadsetListChangedListener> (headsetMixerContainer.get()))
            headsetNameHandler->AddHeadsetListChangeListener (l);
        if (auto* l = as<IHeadsetNameChangeActionListener> (headsetMixerContainer.get()))
            headsetNameHandler->addHeadsetNameChangeListener (l);
    }
}

void MainComponent::addProfileListeners()
{
    if (profilesContainer == nullptr)
        return;
    // The profiles drawer has separate lists for mixer profiles and for device profiles. This
    // component is on the first, the pages below are on the second.
    profilesContainer->addMixerProfileSelectionUpdateListener (this);
    // Mixer profiles reach the mixing page through this component.
    if (auto* mixingPage = as<IProfileSelectionUpdateListener> (mixerContainer.get()))
        profilesContainer->addDeviceProfileSelectionUpdateListener (mixingPage);
    if (auto* display = as<IProfileSelectionUpdateListener> (displaySettingsPage.get()))
        profilesContainer->addDeviceProfileSelectionUpdateListener (display);
    // Each family's audio page before its headphone page.
    auto& h = headphonePages;
    // The containers have unrelated owners but one common listener base, so they can go through a
    // single loop in a fixed order. Missing ones appear as null and are skipped.
    for (auto* listener : asList<IProfileSelectionUpdateListener> (micContainer.get(), h.micHeadphones.get(), studioContainer.get(),
                                                                   h.studioHeadphones.get(), h.headset.get(), h.headsetHeadphones.get()))
        if (listener != nullptr)
            profilesContainer->addDeviceProfileSelectionUpdateListener (listener);
    // Registered after this component, which joined the bar's list when the bar was made.
    if (auto* selection = as<IUIDeviceSelectionChangeListener> (profilesContainer->getProfilesComponent()))
        mainButtonBar->AddUISelectionChangeListener (selection);
}

void MainComponent::applyLookAndFeelColours()
{
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    // The nine colours go by position: window, widget and menu background, outline, default text,
    // default fill, highlighted text, highlighted fill, menu text. Swapping two changes their
    // meaning without an error. Setting a scheme also resets the standard component colours, so
    // own overrides of those must come after it.
    lookAndFeel->setColourScheme ({ 0xff272629, 0xff272629, 0xff282934, 0xff0e0e11, 0xffdcdcdc,
                                    0xff272629, 0xffdcdcdc, 0xff54515a, 0xffdcdcdc });
}

// ---- Teardown -------------------------------------------------------------------------------------

MainComponent::~MainComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A run that never finished starting keeps the selection the user had before.
    if (startUpComplete)
        saveCurrentDeviceAndPage();
    // Done early, while the drawer and its profiles are intact. Unlike the selection, this is
    // saved even when start-up did not finish.
    if (profilesContainer != nullptr)
        profilesContainer->saveCurrentlyLoadedProfileList();

    // Detaches the source first, so the audio thread stops asking this component for blocks, then
    // removes the callback and closes the device. This has to happen before the members are
    // destroyed.
    audioSourcePlayer.setSource (nullptr);
    audioDeviceManager.removeAudioCallback (&audioSourcePlayer);
    audioDeviceManager.closeAudioDevice();

    // Timer ticks, a pending resume and a queued asynchronous update could otherwise still call
    // into this object while it is being taken apart.
    stopTimer();
    pendingResume.reset();
    cancelPendingUpdate();
    // The coordinator goes before the registry and its Studios; the pages stop before the mixing
    // services they use.
    unlinkStudioFromCoordinator();
    for (auto* host : { micMixerContainer.get(), studioMixerContainer.get(), headsetMixerContainer.get() })
        if (host != nullptr)
            host->stopMixing();
    // Clears the global pointer only if it still refers to this component's manager, so one set by
    // another instance is left alone.
    if (SoftwareManager::currentInstance == softwareManager.get())
        SoftwareManager::currentInstance = nullptr;
    // Windows that outlive this component fall back to the framework's look and feel.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == lookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // Weak references to this component read as null from here on, before its members are
    // destroyed.
    masterReference.clear();
}

// ---- Painting and layout --------------------------------------------------------------------------

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MainComponent::lookAndFeelChanged()
{
    // The framework may call this while the bar does not exist yet.
    if (mainButtonBar != nullptr)
        mainButtonBar->lookAndFeelChanged();
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void MainComponent::moved() { resized(); }

// Sizes come from one unit scaled to the window. It runs on resizing, moving, drawer slides and
// lock changes, so it may be called at any stage of construction and stops at the first part that
// is not built yet.
void MainComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The largest unit for which 13 units fit the width and 8.25 fit the height. At 1400 x 750
    // that is min (107.7, 90.9) = 90.9, so the height decides.
    const auto u = juce::jmin ((float) w / 13.0f, (float) h / 8.25f);

    if (mainToolbar == nullptr)
        return;
    // The toolbar is 27 pixels high, or the whole height if the window is lower than that, which
    // keeps the heights below from going negative.
    const auto t = juce::jmin (h, 27);
    mainToolbar->setBounds (0, 0, w, t);

    if (mainButtonBar == nullptr)
        return;
    const auto p = 3.0f * (u + 0.5f);
    // With a unit of 90.9 the panel width is 3 x 91.4 = 274.2 and the bar gets a quarter of it, 68
    // after truncation. The page area is then 1400 - 68 = 1332 wide and 750 - 27 = 723 high.
    const auto b = juce::jmin (w, (int) (0.25f * p));
    mainButtonBar->setBounds (0, t, b, h - t);
    pageArea->setBounds (b, t, w - b, h - t);

    auto cw = pageArea->getWidth(), ch = pageArea->getHeight();
    if (profilesContainer != nullptr)
    {
        auto& drawer = profilesContainer->getPanel();
        // A new width is applied at once; the drawer's own moves (it calls here while it slides)
        // leave its slide running.
        if (drawer.getPanelWidth() != (int) p)
        {
            drawer.setPanelWidth ((int) p);
            drawer.componentMovedOrResized (*pageArea, true, true);
        }
        // A drawer 274 wide leaves 1332 - 274 = 1058 for the pages. The jmin stops the result at 0
        // when the drawer is wider than the area.
        if (drawer.isPanelShowing())
            cw -= juce::jmin (cw, drawer.getWidth());
        if (profileDrawerTab != nullptr)
        {
            const auto k = (int) (0.25f * (u + 0.5f));
            // The tab sits at the drawer's left edge and reaches two pixels over it, so no gap
            // shows between them. With the numbers above it is 22 + 2 = 24 wide.
            profileDrawerTab->setBounds (drawer.getX() - k, 0, k + 2, pageArea->getHeight());
        }
    }

    // Narrower than the pages are laid out for, the view scrolls sideways under a scroll bar.
    pageViewport.setBounds (0, 0, cw, ch);
    const auto scrolls = cw < minimumPageWidth;
    // The holder keeps the minimum width even if the view is narrower. It gives up the height of
    // the scroll bar in that case, so the bar does not cover the bottom of a page.
    pageHolder.setSize (juce::jmax (cw, minimumPageWidth), juce::jmax (0, ch - (scrolls ? pageViewport.getScrollBarThickness() : 0)));
    // The bounds are local to the holder, so they start at 0, 0. Hidden pages get them too and are
    // ready when they are shown.
    const auto content = pageHolder.getLocalBounds();
    auto& hp = headphonePages;
    for (auto* container : asList<juce::Component> (micContainer.get(), studioContainer.get(), hp.micHeadphones.get(),
                                                    hp.studioHeadphones.get(), hp.headset.get(), hp.headsetHeadphones.get()))
        if (container != nullptr)
            container->setBounds (content);
    // Holds the settings page and, when there is one, the mixer host of the family.
    for (auto& page : micPages) if (page != nullptr) page->setBounds (content);
    for (auto& page : mixPages) if (page != nullptr) page->setBounds (content);
    for (auto& page : studioPages) if (page != nullptr) page->setBounds (content);
    for (auto& page : headsetPages) if (page != nullptr) page->setBounds (content);
    if (systemSettingsContainer != nullptr)
        systemSettingsContainer->setBounds (content);
    if (welcomeLanding != nullptr)
        welcomeLanding->setBounds (content);

    if (dongleWithoutHeadsetLabel != nullptr)
    {
        // The text grows with the window: a height of 750 gives a font height of 30.
        const auto font = lookAndFeel->extraBoldFont->withHeight ((float) h / 25.0f);
        // This runs repeatedly while the drawer slides, so the font is set only when it has
        // changed, which spares needless repaints.
        if (dongleWithoutHeadsetLabel->getFont() != font)
            dongleWithoutHeadsetLabel->setFont (font);
        dongleWithoutHeadsetLabel->setBounds (0, 0, cw, ch);
    }
}

void MainComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    // This component produces no sound of its own. The buffer may hold old samples, so it must be
    // cleared or they would be played.
    bufferToFill.clearActiveBufferRegion();
}
