/*
 * Declares the container that owns the mixer pages and passes outside events on to them. The
 * constructor takes the long-lived services; the setters then supply the command target, encoder
 * actions, USB provider and device screens, which stay null until set. Device lists, profiles and
 * link changes arrive as override calls. Mix pages and source panels sit in two maps with serial
 * numbers as keys, while the Mix Screen page and its routing panel are single pointers that may be
 * null and have to be tested before use. The page and panel getters return raw pointers that keep
 * nothing alive.
 */
#pragma once
// The mixing page of the two mixer controllers: one mixer page with its source panel per connected
// Mix, keyed by serial, and at most one Mix Screen page ("Mixing Suite") with its assignments-and-
// routing panel. It follows the device lists, profile choices, display names, the Studio's second-
// computer link, sleep and wake and the hotkey chain, shows the page of the device selected in the
// bar, and hands the Mix Screen page over when another device clocks the software mixer. Message
// thread.
#include "AudioSourceListComponent.h"
#include "MixDeviceUIInterfaces.h"
#include "MixScreenAssignmentsAndRouting.h"
#include "MixerComponent.h"
#include "MixerScreenDimmer.h"
#include "StudioTwoPCLinkCoordinator.h"
#include "devices/StudioOutgoingEncoderActionManager.h"
#include "mixer/MixerAppAssignmentsManager.h"
#include "mixer/MixerSourceInterfaces.h"
#include "mixer/SourceNameList.h"
#include "profiles/IApplicationCommandRegisterAndRemove.h"
#include "shell/DeviceNameListeners.h"
#include "shell/IMixerContainerPage.h"
#include "shell/IProfileSelectionUpdateListener.h"
#include "shell/INextApplicationCommandTarget.h"
#include "shell/MIXComponentBase.h"
#include "shell/MixingStateInterfaces.h"
#include "systemaudio/DefaultDeviceSettingThread.h"
#include "systemaudio/MixOutputDeviceAssignmentCoordinator.h"
#include "systemaudio/SystemAudioControl.h"

#include <JuceHeader.h>

#include <map>
#include <memory>
#include <vector>

// Forward declarations are enough because the class holds these types only by pointer or
// shared_ptr. Code that calls into them needs the full headers and so belongs in a source file,
// not inline here.
class CustomLookAndFeel;
class IWinUsbDeviceInterfaceProvider;
class SoftwareManager;
class ThesyconDllAndDeviceHandleManagement;

// Being a DragAndDropContainer matters for the parent chain: JUCE finds the container for a drag
// by walking up from the dragged component, so pages and panels have to be children of this
// component for drags between them to work.
class MixerContainerComponent : public MIXComponentBase,
                                public IMixNameChangeActionListener,
                                public IMixScreenNameChangeActionListener,
                                public IProfileSelectionUpdateListener,
                                public IMixScreenListChangedListener,
                                public IMixListChangedListener,
                                public juce::DragAndDropContainer,
                                public MixerComponent::Listener,
                                public IAudioSourceDisplayNameChangeListener,
                                public StudioTwoPCLinkCoordinator::StudioAppAssignmentListChangeListener,
                                public INextApplicationCommandTarget,
                                public juce::ApplicationCommandTarget,
                                public IMixerContainerPage
{
public:
    // Inline lets every includer share one definition. It is a juce::String built during static
    // initialisation, so static initialisers in other source files cannot rely on it being ready.
    static inline const juce::String pageId { "mixerAssignments" };
    // Both periods are in milliseconds, so 1000 means once a second.
    static constexpr int sourcePanelRefreshMs = 1000;
    static constexpr int defaultDeviceCheckMs = 1000;

    /** What the shell hands over at construction; the pointers are not owned. */
    struct Services
    {
        CustomLookAndFeel* look = nullptr;
        // The shared_ptr entries are co-owned with the shell, whereas the raw pointers in this
        // struct have to outlive the container.
        std::shared_ptr<MixerScreenDimmer> screenDimmer;
        std::shared_ptr<DefaultDeviceSettingThread> defaultDeviceThread;
        std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandleManagement;
        IMixerClockSourceControl* clockSourceControl = nullptr;
        IApplicationCommandRegisterAndRemove* commandRegistry = nullptr;
        std::shared_ptr<SoftwareManager> updateService;
    };

    // Services comes by value, so the shared entries can be moved into the members without
    // touching the caller's copy.
    explicit MixerContainerComponent (Services services);
    ~MixerContainerComponent() override;

    // --- what the shell sets after construction --------------------------------------------------
    void setParentCommandTarget (INextApplicationCommandTarget* target) override { parentCommandTarget = target; }
    // Like the setters around it, this only stores the pointer. Pages that already exist are not
    // told, so set it before anything that needs it runs.
    void setEncoderActions (StudioOutgoingEncoderActionManager* actions) override { encoderActions = actions; }
    void setUsbDevices (IWinUsbDeviceInterfaceProvider* devices) override { usbDevices = devices; }
    void setDeviceScreens (IDeviceUIToAppMixerUIInterface* screens) noexcept { deviceScreens = screens; }

    // --- MIXComponentBase ------------------------------------------------------------------------
    void reset() override {}
    void setActiveDeviceSerialNumber (juce::String const& serial) override;

    // --- devices ---------------------------------------------------------------------------------
    void setNewMixSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) override;
    void setNewMixScreenSerialNumberAndName (const juce::String& serial, const juce::String& name) override;
    // Both rename callbacks do nothing on purpose of the interface: a rename reported only through
    // them changes no page.
    void MixNameChangedActionCallback (const juce::String&, const juce::String&) override {}
    void MixScreenNameChangedActionCallback (const juce::String&, const juce::String&) override {}
    void enableMixingForMixScreen() override;

    // --- the mixing device (hand-over) -------------------------------------------------------------
    void setMixerControl (std::shared_ptr<IMixerControl> control) override;
    void studioLinkChannelCountChangeIncoming() override;
    void setStudioAppAssignmentLists (const std::map<juce::String, int>& channels, const std::vector<juce::String>& applications) override;
    void olvexLinkNotResponding() override;
    void connectLinkCoordinator (IStudioLinkCoordinatorWiring& coordinator) override;
    void setStudioHeadphonesInterface (std::shared_ptr<MicParameterInterface> studio) override;
    void setStudioHeadphonesInterfaceForFirstMix (std::shared_ptr<MicParameterInterface> studio) override;
    void setListOfConnectedHeadsets (const std::vector<juce::String>& serials) override;
    // Dereferences the manager without a test, so it may only be called while
    // appAssignmentsManager is set.
    void initializeAssignments() override { appAssignmentsManager->initializeManager(); }
    /** The quick press to the Mix Screen page (or the first Mix page), long press and turn to its
        listening-device panel. */
    void routeMixScreenEncoders (StudioOutgoingEncoderActionManager& routes) override;
    bool hasMixScreenPage() const override { return mixScreenPage != nullptr; }
    // Forwards the change only if a routing panel exists. Nothing is remembered otherwise, so a
    // panel created later has to read the current channel count itself.
    void studioLinkChannelCountChanged() override
    {
        if (mixScreenRoutingPanel != nullptr)
            mixScreenRoutingPanel->driverProfileChanged();
    }
    void stopMixScreenMixing() override;
    bool reapplyApplicationAssignments() override;
    void stopAutoDeviceTimer() override;

    // --- profiles, sources, names ----------------------------------------------------------------
    void updateProfileSelection (juce::String const& serial, juce::String const& profileName, juce::String const& displayName,
                                 std::shared_ptr<juce::ValueTree> profile, HardwareType type) override;
    void updateMixerProfileSelection (std::shared_ptr<juce::ValueTree> profile) override;
    void olvexMixMixerAdded (std::shared_ptr<SystemAudioControl> control, const juce::String& serial) override;
    void olvexMixMixerRemoved (std::shared_ptr<SystemAudioControl> control, const juce::String& serial) override;
    IAudioSourceAssignmentNotification* getSourceAssignmentListener (const juce::String& serial) override;
    void sourceDisplayNameChanged (const juce::String& internalName, AudioSourceNameChangeDestination destination) override;

    // --- encoder listeners, sleep, commands ------------------------------------------------------
    StudioOutgoingEncoderActionManager::EncoderLongPressListener* getStudioEncoderLongPressListener (bool forMixScreen,
                                                                                                     const juce::String& serial);
    StudioOutgoingEncoderActionManager::EncoderTurnListener* getStudioEncoderTurnListener (bool forMixScreen, const juce::String& serial);
    void handleAppSuspend() override;
    void handleAppResume() override;

    // This is the application's own hotkey chain, which takes the asking target as an argument. It
    // is separate from JUCE's getNextCommandTarget below.
    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* target) override;
    // Null ends JUCE's own walk along the command targets here; JUCE then falls back to the
    // application object.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    // The container offers no commands of its own, and perform returns false so that JUCE treats
    // any command as not handled here.
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }

    void visibilityChanged() override;
    void resized() override;

    // --- what the shell and tests read -----------------------------------------------------------
    MixerComponent* getMixPage (const juce::String& serial) const;
    AudioSourceListComponent* getSourcePanel (const juce::String& serial) const;
    // Null while there is no Mix Screen page, the same condition hasMixScreenPage reports. Do not
    // keep the pointer across a device change, since the page can be dropped.
    MixerComponent* getMixScreenPage() const noexcept { return mixScreenPage.get(); }
    MixScreenAssignmentsAndRouting* getMixScreenRoutingPanel() const noexcept { return mixScreenRoutingPanel.get(); }
    // Returns a reference to the member itself. Copy the shared_ptr if the manager has to stay
    // alive longer than the container.
    const std::shared_ptr<MixerAppAssignmentsManager>& getAppAssignmentsManager() const noexcept { return appAssignmentsManager; }

    /** Page heights of a container of that height: the Mix pages' and the Mix Screen page's. */
    struct Layout
    {
        int mixTop, screenTop;
        // Static, so the layout for a given height can be worked out without building a container.
        static Layout of (int height) noexcept;
    };

private:
    ListeningDeviceChangeUI* listeningPanelFor (bool forMixScreen, const juce::String& serial) const;
    void giveRenderer (MixerComponent& page, IMixDeviceUIInterfaceProvider* renderer);
    void removeMixPage (const juce::String& serial);
    void dropMixScreenPage();

    // declaration order is release order, reversed
    std::shared_ptr<MixScreenAssignmentsAndRouting> mixScreenRoutingPanel;
    // Uses the same serials as mixPages. When a device goes, its entries in both maps have to go,
    // or a panel would remain for a page that no longer exists.
    std::map<juce::String, std::shared_ptr<AudioSourceListComponent>> sourcePanels;
    std::map<juce::String, std::shared_ptr<MixerComponent>> mixPages;
    // Declared last of the four page members, so it is destroyed first: this page, then mixPages,
    // then sourcePanels, and the routing panel at the end. Moving a declaration changes that
    // order.
    std::shared_ptr<MixerComponent> mixScreenPage;
    IWinUsbDeviceInterfaceProvider* usbDevices = nullptr;
    std::shared_ptr<MixerScreenDimmer> screenDimmer;
    std::shared_ptr<SystemAudioControl> systemAudio;
    juce::String activeSerialNumber;
    IDeviceUIToAppMixerUIInterface* deviceScreens = nullptr;
    std::shared_ptr<SourceNameList> sourceNames;
    std::shared_ptr<MixOutputDeviceAssignmentCoordinator> outputAssignmentCoordinator;
    // Declared after the pages, so the container lets go of it before them. A page that still
    // needs the manager while being destroyed must hold its own reference or be dropped earlier,
    // in the destructor.
    std::shared_ptr<MixerAppAssignmentsManager> appAssignmentsManager;
    std::shared_ptr<DefaultDeviceSettingThread> defaultDeviceThread;
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandleManagement;
    // Has no initialiser here, nor do commandRegistry and look, so every constructor must set all
    // three or they hold indeterminate values.
    IMixerClockSourceControl* clockSourceControl;
    IApplicationCommandRegisterAndRemove* commandRegistry;
    INextApplicationCommandTarget* parentCommandTarget = nullptr;
    StudioOutgoingEncoderActionManager* encoderActions = nullptr;
    StudioTwoPCLinkCoordinator* linkCoordinator = nullptr; // the shell's; null until a Studio mixes here
    CustomLookAndFeel* look;

    // A copy would share the same page objects, yet a JUCE component can have only one parent.
    JUCE_DECLARE_NON_COPYABLE (MixerContainerComponent)
};
