#pragma once

#include <JuceHeader.h>
#include "common/ClockTimer.h"
#include "devices/StudioOutgoingEncoderActionManager.h"
#include "diagnostics/AppUpdateCoordinator.h"
#include "shell/IMainComponentLifecycle.h"
#include "shell/IMixerContainerPage.h"
#include "shell/INextApplicationCommandTarget.h"
#include "shell/MainButtonBar.h"
#include "shell/MainComponentParts.h"
#include "shell/MIXComponentBase.h"
#include "shell/MicComponentBase.h"
#include "shell/EnableMixingDialog.h"
#include "shell/MixingStateInterfaces.h"
#include "shell/OLVEXDocumentWindow.h"
#include "usb/IDeviceConnectionManagement.h"

#include <memory>
#include <vector>

class CustomLookAndFeel;
class IMainWindowVisibility;
class MixScreenSettingsContainer;
class SystemSettingsContainerComponent;
class MainToolbarComponent;
class OLVEXTooltipWindow;
class ProfileDrawerTab;
class SoftwareManager;
class WelcomeLandingComponent;
class WinUsbMultiDeviceConnectionManagement;

/** The root content of the main window and the owner of nearly every long-lived object: the look
    and feel, the splash, the update service, the hotkeys, the device registry, the name handlers,
    the profiles drawer, the hardware selection bar and every page. It shows one page at a time
    as the bar asks, remembers the selection, closes the splash once the devices have settled,
    and suspends and resumes with the system.

    What the floors above the shell build (names, hotkeys, profiles, system audio) comes from the
    parts handed in; what they do not build is left out. Message thread only. */
class MainComponent : public juce::Component,
                      public juce::AudioSource,
                      private olvex::ClockTimer,
                      public IUIDeviceSelectionChangeListener,
                      public MainButtonBar::Listener,
                      public juce::AsyncUpdater,
                      public AppUpdateCoordinator::Listener,
                      public IDeviceEnumerationChecker,
                      public IConnectedMixScreenListChangedListener,
                      public IConnectedMicListChangeListener,
                      public IConnectedMicStudioListChangeListener,
                      public IConnectedHeadsetListChangedListener,
                      public IConnectedDongleListChangedListener,
                      public IFirstHardwareCheckCompleteListener,
                      public IProfileSelectionUpdateListener,
                      public IProfilePageNavigationListener,
                      public IConnectedMixListChangeListener,
                      public juce::ApplicationCommandTarget,
                      public INextApplicationCommandTarget,
                      public IHotkeyAssignmentUIListener,
                      public IAutoDeviceSetterInterrupt,
                      public IMainComponentLifecycle,
                      public IMixingDeviceListener,
                      public IMixingPostponement,
                      public EnableMixingDialogContent::Listener,
                      public IMicStudioDriverProfileChangeListener
{
public:
    /** Builds everything, in order; the window stays hidden until the splash closes. `parts`
        must outlive the component. */
    MainComponent (IMainWindowVisibility* mainWindowVisibility, IMainComponentParts& parts);
    ~MainComponent() override;

    // juce::Component
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void broughtToFront() override {}

    // juce::AudioSource: silence; nothing opens a device through the component's own manager.
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;

    // MainButtonBar::Listener: page switching
    void HardwareControlButtonPressed (const juce::String& pageId, const juce::String& serialNumber, HardwareType type) override;
    void activeHardwareDeviceRemoved() override;
    void standAloneControlButtonPressed (const juce::String& controlId, bool fromClick) override;
    void standAloneSettingsButtonClosed() override;

    void UIDeviceSelectionChanged (const juce::String& serialNumber, HardwareType type) override;
    void handleAsyncUpdate() override;

    // The registry
    bool isVirtualDeviceEnumerationComplete (HardwareType type, bool oneChannelStereo) override;
    void firstHardwareCheckComplete() override;
    void resetFirstHardwareCheck() override;
    void setNewConnectedMicrophoneList (std::vector<juce::String> serials) override;
    void setNewConnectedMixScreen (const juce::String& serial) override;
    void setNewConnectedMicStudioList (std::vector<juce::String> serials) override;
    void setNewConnectedHeadsetList (std::vector<juce::String> serials) override;
    void setNewConnectedDongleList (std::map<juce::String, juce::String> links) override;
    void setNewConnectedMixList (std::vector<juce::String> serials) override;

    // Profiles
    void updateMixerProfileSelection (std::shared_ptr<juce::ValueTree> profile) override;
    void requestPageNavigationForProfileClick (const juce::String& serialNumber, HardwareType type) override;

    // Commands: the main component has none and passes the search along.
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }
    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override;
    void UpdateHotkeyAssignmentUI() override;

    /** Stops the automatic default-device reset of every mixer page. */
    void stopAutoDeviceTimer() override;

    // The Studio settings page's link channel changes: the mixing page answers while a Studio
    // clocks the mixer beside a Mix Screen, else the Studio host.
    void studioLinkChannelCountChanged() override;
    void studioLinkChannelCountChangeIncoming() override;

    // AppUpdateCoordinator::Listener
    void appUpdateRoutineComplete() override;
    void performPreAppCloseStepsForUpdate() override;

    // The mixing-device manager
    void mixerClockSourceDeviceUpdated() override;
    void mixingAboutToBeSuspendedForHW (HardwareType type) override;
    void mixerDeviceRemoved() override;
    void mixerDeviceReconnected() override;
    void proceedWithoutMixing() override;
    /** The busy test: the registry's firmware update. */
    bool shouldPostponeMixing() override { return isFirmwareUpdateInProgress(); }
    /** The enable-mixing dialog's Enable. */
    void enableMicOrStudioMixing() override;
    juce::DocumentWindow* getEnableMixingDialogWindow() const noexcept { return enableMixingDialogWindow.get(); }
    /** The Mic's, the Studio's and the Headset's mixer page hosts (any may be absent). */
    DeviceMixerHost* getMicMixerContainer() const noexcept { return micMixerContainer.get(); }
    DeviceMixerHost* getStudioMixerContainer() const noexcept { return studioMixerContainer.get(); }
    DeviceMixerHost* getHeadsetMixerContainer() const noexcept { return headsetMixerContainer.get(); }

    // IDonglePreAndPostFirmwareUpdate: nothing to do either side of a dongle's update.
    void preDongleFirmwareUpdate() {}
    void postDongleFirmwareUpdate() {}

    // IMainComponentLifecycle
    void handleAppSuspend() override;
    void handleAppResume() override;
    void savePendingProfileChanges() override;
    bool isFirmwareUpdateInProgress() override;

    /** Shows the page of a Mic (an empty id hides the Mic family). */
    void MicControlSelectionMade (juce::String pageId, juce::String serialNumber);
    void MixerButtonPressed();
    /** Writes "lastActiveSN", "lastActiveControl" and "lastActiveDeviceType". */
    void saveCurrentDeviceAndPage();
    /** The connected headsets: cabled ones first, then those behind dongles not listed yet. */
    std::vector<juce::String> mergedConnectedHeadsetSerialNumbers() const;

    /** Closes the splash, shows the window and ends the start-up state (the first call). */
    void killSplashScreen();

    /** Delay of the resume's second part after a wake. */
    static constexpr int resumeDelayMs = 6000;
    static constexpr int splashTimerMs = 150;
    /** The splash closes once the devices and the mixer clock have been quiet this long... */
    static constexpr double settleMs = 2500.0;
    /** ...and at the latest this long after it appeared. */
    static constexpr double splashLimitMs = 15000.0;
    static inline const juce::String dongleNoticeText {
        "Your Headset is Not Connected to the OLVEX Wireless Dongle.\n  Please Connect it to Enable Headset Controls. "
    };

    /** What tests and the window read. */
    bool isStartUpComplete() const noexcept { return startUpComplete; }
    bool isFirstHardwareCheckDone() const noexcept { return firstHardwareCheckDone; }
    int getSuspendResumeGeneration() const noexcept { return suspendResumeGeneration; }
    juce::SplashScreen* getSplashScreen() const noexcept { return splashScreen.get(); }
    MainButtonBar* getButtonBar() const noexcept { return mainButtonBar.get(); }
    MainToolbarComponent* getToolbar() const noexcept { return mainToolbar.get(); }
    juce::Component* getPageArea() const noexcept { return pageArea.get(); }
    /** The component the pages are children of (inside the page area's scrolling view). */
    juce::Component* getPageHolder() noexcept { return &pageHolder; }

    /** The width the pages are laid out for at least: what a page gets at the opening size with
        the drawer open. A narrower window scrolls them sideways. */
    static constexpr int minimumPageWidth = 1058;
    WelcomeLandingComponent* getWelcomeLanding() const noexcept { return welcomeLanding.get(); }
    IProfilesDrawer* getProfilesDrawer() const noexcept { return profilesContainer.get(); }
    ProfileDrawerTab* getProfileDrawerTab() const noexcept { return profileDrawerTab.get(); }
    juce::Label* getDongleNotice() const noexcept { return dongleWithoutHeadsetLabel.get(); }
    SystemSettingsContainerComponent* getSystemSettingsContainer() const noexcept { return systemSettingsContainer.get(); }
    MixScreenSettingsContainer* getMixScreenSettingsContainer() const noexcept { return mixScreenSettingsContainer.get(); }
    MIXComponentBase* getDisplaySettingsPage() const noexcept { return displaySettingsPage.get(); }
    MIXComponentBase* getMixSettingsPage() const noexcept { return mixSettingsPage.get(); }
    MIXComponentBase* getMixerContainer() const noexcept { return mixerContainer.get(); }
    DeviceSettingsContainer* getMicSettingsContainer() const noexcept { return deviceSettings.mic.get(); }
    DeviceSettingsContainer* getStudioSettingsContainer() const noexcept { return deviceSettings.studio.get(); }
    DeviceSettingsContainer* getHeadsetSettingsContainer() const noexcept { return deviceSettings.headset.get(); }
    WinUsbMultiDeviceConnectionManagement* getDeviceRegistry() const noexcept { return deviceConnectionManagement.get(); }
    std::shared_ptr<AppUpdateCoordinator> getAppUpdateCoordinator() const noexcept { return appUpdateCoordinator; }
    std::shared_ptr<SoftwareManager> getSoftwareManager() const noexcept { return softwareManager; }
    IHotkeyAssignments* getHotkeyAssignments() const noexcept { return hotkeyAssignmentManager.get(); }
    CustomLookAndFeel* getCustomLookAndFeel() const noexcept { return lookAndFeel.get(); }
    StudioOutgoingEncoderActionManager& getStudioEncoderActions() noexcept { return studioEncoderActions; }
    IMixingDeviceManagement* getMixingDeviceManagement() const noexcept { return mixing.management.get(); }
    IDefaultDeviceResetThreadManager* getDefaultDeviceResetThreadManager() const noexcept { return mixing.resetThreads.get(); }
    MicDevicePageContainer* getMicContainer() const noexcept { return micContainer.get(); }
    MicDevicePageContainer* getStudioContainer() const noexcept { return studioContainer.get(); }
    IStudioLinkCoordinatorWiring* getStudioTwoPCLinkCoordinator() const noexcept { return studioTwoPCLinkCoordinator.get(); }
    MicHeadphonePageContainer* getMicHeadphoneContainer() const noexcept { return headphonePages.micHeadphones.get(); }
    MicHeadphonePageContainer* getStudioHeadphoneContainer() const noexcept { return headphonePages.studioHeadphones.get(); }
    HeadsetPageContainer* getHeadsetContainer() const noexcept { return headphonePages.headset.get(); }
    HeadsetHeadphonePageContainer* getHeadsetHeadphoneContainer() const noexcept { return headphonePages.headsetHeadphones.get(); }

private:
    void timerCallback() override;

    // Construction steps
    void AddChildComponents();
    void addNameHandlers();
    void addAudioDriverServices();
    void addMultiDeviceProfileComponent();
    void addDrawerTab();
    void addMixingServices();
    void addHardwareBar();
    void addSystemSettingsPage();
    void addDeviceSettingsPages();
    void wireDeviceSettingsPages();
    void addMixSettingsPage();
    void addMixScreenSettingsPage();
    void addDisplaySettingsPage();
    void addMixerContainer();
    bool studioClocksTheMixer() const;
    bool studioMixesWithAMixScreen() const;
    /** The Mix Screen set-up when a Mix Screen takes part in mixing. */
    void setUpMixScreenMixing (bool initializeAssignments);
    void addToolbarComponent();
    void addDongleNotice();
    void addUSBClasses();
    void addRegistryListeners();
    void addNameHandlerListeners();
    void addProfileListeners();
    void addMicDevicePageContainers();
    void addHeadphonePageContainers();
    void addMixerPageHosts();
    void addMixerPageHostListeners();
    void applyLookAndFeelColours();

    // The Studio's second-computer link
    /** Gives the coordinator the link of the Studio with that serial, has that Studio report to
        it and starts the Studio's link polling. */
    void linkStudioToCoordinator (const juce::String& serial);
    /** Takes the link away; a Studio still connected stops reporting to the coordinator. */
    void unlinkStudioFromCoordinator();
    void releaseLinkedStudio();

    // The mixer page hosts
    /** While nothing clocks the software mixer, the first Mix page drives the headphones of the
        connected Studio with the lowest serial. */
    void setStudioParameterInterfaceForMix();
    /** A family's device list: when the device of that family clocking the mixer is not in it,
        the mixing page lets go of the Studio it drove. */
    void mixingPageLetsGoOfStudioUnlessClockIn (HardwareType family, const std::vector<juce::String>& serials);
    /** Mixing on the host of the clock source's kind (not with a Mix Screen), stopped elsewhere. */
    void mixOnHostOf (HardwareType type, const juce::String& serial);
    /** The host of a kind: 0 the Mic's, 3 the Studio's, 4 and 5 the Headset's; null otherwise. */
    DeviceMixerHost* hostFor (HardwareType type) const;
    /** A dongle's paired headset, or the dongle's own serial when it has none. */
    juce::String headsetOfDongle (const juce::String& dongleSerial) const;

    // Page switching
    enum class Family { mix, mic, studio, headset };
    void hideFamily (Family family);
    void hideFamilies (std::initializer_list<Family> families);
    void showPageOf (std::vector<std::shared_ptr<MicComponentBase>>& pages, const juce::String& pageId, const juce::String& serial);
    /** Shows the audio or lighting page of a serial on a Mic or Studio container; false when the
        id is neither or the container is absent. */
    bool showDevicePage (MicDevicePageContainer* container, MicDevicePageContainer::PageIds ids, const juce::String& pageId,
                         const juce::String& serial);
    /** The headphone page of a Mic or Studio for the id, when it is that page's; false otherwise. */
    bool showHeadphonePage (MicHeadphonePageContainer* container, const juce::String& pageId, const juce::String& serial);
    /** The headset's audio or headphone page for the id, when it is one of theirs and the registry
        has the headset; false otherwise. */
    bool showHeadsetPage (const juce::String& pageId, const juce::String& serial);
    void showPageOf (std::vector<std::shared_ptr<MIXComponentBase>>& pages, const juce::String& pageId, juce::String serial);
    void updateWelcomePage();
    bool anyPageShown() const;
    void standAloneMixerButtonPressed (bool fromClick);
    void showEnableMixingDialog();
    void toggleDrawerFromToolbar();
    static void writeDrawerSetting (const char* key, const juce::var& value);

    IMainWindowVisibility* const mainWindowVisibility;
    IMainComponentParts& parts;

    // The audio base: its own device manager and source player, never opened.
    juce::AudioDeviceManager audioDeviceManager;
    juce::AudioSourcePlayer audioSourcePlayer;

    // Start-up state
    double splashStartMs = 0, lastClockSourceUpdateMs = 0, lastDeviceCountChangeMs = 0;
    int lastConnectedDeviceCount = -1;
    bool firstHardwareCheckDone = false;
    bool startUpComplete = false;
    int suspendResumeGeneration = 0;
    bool appUpdateRoutineDone = false;
    int pendingAsyncAction = 0;
    std::unique_ptr<olvex::ScheduledCall> pendingResume;

    // Members, in the order whose reverse is the teardown's.
    std::shared_ptr<CustomLookAndFeel> lookAndFeel;
    std::unique_ptr<MainButtonBar> mainButtonBar;
    std::shared_ptr<SystemSettingsContainerComponent> systemSettingsContainer;
    std::unique_ptr<IHotkeyAssignments> hotkeyAssignmentManager;
    std::vector<juce::String> connectedHeadsetSerialNumbers;
    std::vector<juce::String> dongleHeadsetSerialNumbers;
    std::vector<std::shared_ptr<MicComponentBase>> micPages;
    std::vector<std::shared_ptr<MicComponentBase>> studioPages;
    std::vector<std::shared_ptr<MicComponentBase>> headsetPages;
    std::vector<std::shared_ptr<MIXComponentBase>> mixPages;
    // The Mic's and the Studio's audio and lighting pages (either may be absent).
    std::unique_ptr<MicDevicePageContainer> micContainer, studioContainer;
    // The Mic's, the Studio's and the headset's headphone pages and the headset's audio page.
    HeadphonePageContainers headphonePages;
    std::shared_ptr<DeviceMixerHost> micMixerContainer, studioMixerContainer, headsetMixerContainer;
    std::unique_ptr<WinUsbMultiDeviceConnectionManagement> deviceConnectionManagement;
    std::unique_ptr<OLVEXTooltipWindow> tooltipWindow;
    std::shared_ptr<IMicNameHandler> micNameHandler;
    std::shared_ptr<IMixNameHandler> mixNameHandler;
    std::shared_ptr<IMixScreenNameHandler> mixScreenNameHandler;
    std::shared_ptr<IMicStudioNameHandler> studioNameHandler;
    std::shared_ptr<IHeadsetNameHandler> headsetNameHandler;
    std::unique_ptr<IProfilesDrawer> profilesContainer;
    std::shared_ptr<LinkMixingAndMonitorManagement> linkMixingAndMonitorManagement;
    MixingServices mixing;
    std::unique_ptr<ProfileDrawerTab> profileDrawerTab;
    std::unique_ptr<juce::Component> pageArea;
    /** The pages' holder in pageArea, scrolled where the window leaves a page less room than
        minimumPageWidth. */
    juce::Viewport pageViewport;
    juce::Component pageHolder;
    std::unique_ptr<WelcomeLandingComponent> welcomeLanding;
    std::shared_ptr<MIXComponentBase> mixSettingsPage;
    std::shared_ptr<MixScreenSettingsContainer> mixScreenSettingsContainer;
    std::shared_ptr<IButtonBrightnessDimmer> mixerScreenDimmer;
    std::shared_ptr<MIXComponentBase> mixerContainer; // "mixerAssignments"; null when not built
    IMixerContainerPage* mixerContainerPage = nullptr;
    std::shared_ptr<MIXComponentBase> displaySettingsPage;
    IDisplaySettingsPage* displaySettings = nullptr;
    DeviceSettingsPages deviceSettings;
    std::shared_ptr<AppUpdateCoordinator> appUpdateCoordinator;
    std::shared_ptr<SoftwareManager> softwareManager;
    std::shared_ptr<IMicSerialNumberAndOSDeviceNameProvider> micOSDeviceNameProvider;
    std::shared_ptr<IHeadsetSerialNumberAndOSDeviceNameProvider> headsetOSDeviceNameProvider;
    AudioDriverServices audioDriver;
    std::unique_ptr<juce::SplashScreen> splashScreen;
    std::unique_ptr<IStudioLinkCoordinatorWiring> studioTwoPCLinkCoordinator;
    juce::String linkedStudioSerial; // the Studio that reports to the coordinator; empty: none
    StudioOutgoingEncoderActionManager studioEncoderActions;
    std::unique_ptr<MainToolbarComponent> mainToolbar;
    std::unique_ptr<juce::Label> dongleWithoutHeadsetLabel;
    std::unique_ptr<juce::Component> enableMixingDialogContent;
    std::unique_ptr<OLVEXDocumentWindow> enableMixingDialogWindow;

    friend struct MainComponentTestAccess;
    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE (MainComponent)
};

/** Makes the main window's content a MainComponent over the parts given. */
class MainComponentFactory final : public IMainComponentFactory
{
public:
    explicit MainComponentFactory (IMainComponentParts& parts) : parts (parts) {}
    std::unique_ptr<juce::Component> createMainComponent (IMainWindowVisibility& window) override;

private:
    IMainComponentParts& parts;
};
