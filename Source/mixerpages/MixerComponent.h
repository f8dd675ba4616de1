#pragma once
// The mixing page of one Mix or of the Mix Screen: one knob strip per fader of the mixer data, the
// personal listening-device panel, and on the Mix Screen the locked group, the scrolling unlocked
// area with the add-source tile, the routing table's columns, the application list's colours and
// the default-device warning. It binds the strips to the four hardware knobs page by page, turns
// encoder turns and presses into fader moves, mutes, device toggles, page changes and monitor-mix
// toggles, writes the controller's LEDs, relays drops of strips, sources and applications, rebuilds
// itself after a profile load and answers the two listening-device hotkey commands. Message thread.
#include "AddMixerComponent.h"
#include "IRoutingTable.h"
#include "ListeningDeviceChangeUI.h"
#include "MixDeviceUIInterfaces.h"
#include "MixMixerKnobAppUI.h"
#include "MixScreenAppAssignmentsUI.h"
#include "MixScreenAppListInterfaces.h"
#include "MixScreenDefaultDeviceAssignments.h"
#include "MixScreenMixerKnobAppUI.h"
#include "MixScreenRoutingTable.h"
#include "MixRoutingCoordinator.h"
#include "MixScreenUnlockedMixerUIs.h"
#include "MixSelectorUI.h"
#include "OutputMonitorMixSelectorUI.h"
#include "MixerCentralTiming.h"
#include "MixerScreenDimmer.h"
#include "PressAndHoldTimer.h"
#include "SharedMixerControl.h"
#include "StudioTwoPCLinkCoordinator.h"
#include "common/SerialWorker.h"
#include "devices/MicParameterInterface.h"
#include "devices/MixParameterInterface.h"
#include "devices/StudioOutgoingEncoderActionManager.h"
#include "mixer/MixerAppAssignmentsManager.h"
#include "mixer/MixerData.h"
#include "mixer/MixerHardwareListenerBroadcaster.h"
#include "mixer/MixerSourceInterfaces.h"
#include "mixer/SourceNameList.h"
#include "profiles/IApplicationCommandRegisterAndRemove.h"
#include "shell/INextApplicationCommandTarget.h"
#include "shell/MixingStateInterfaces.h"
#include "shell/WindowsDefaultDeviceComponent.h"
#include "systemaudio/DefaultDeviceSettingThread.h"
#include "systemaudio/MixOutputDeviceAssignmentCoordinator.h"
#include "systemaudio/SourceListDeviceUpdateTimer.h"

#include <JuceHeader.h>

#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <vector>

class CustomLookAndFeel;
class ThesyconDllAndDeviceHandleManagement;

class MixerComponent : public juce::Component,
                       public juce::Button::Listener,
                       public AddMixerComponent::Listener,
                       public MixMixerKnobAppUI::Listener,
                       public MixerData::Listener,
                       public MixerHardwareListenerBroadcaster::Listener,
                       public IAudioSourceAssignmentNotification,
                       public juce::DragAndDropContainer,
                       public juce::DragAndDropTarget,
                       public IMixerAudioSourceListUpdate,
                       public PressAndHoldTimer::Listener,
                       public MixScreenMixerKnobAppUI::Listener,
                       public MixerCentralTiming::Listener,
                       public juce::AsyncUpdater,
                       public MixScreenUnlockedMixerUIs::Listener,
                       public MixRoutingCoordinator::Listener,
                       public MixScreenRoutingTable::Listener,
                       public SourceListDeviceUpdateTimer::Listener,
                       public IMixScreenColourProvider,
                       public MixerAppAssignmentsManager::Listener,
                       public MixScreenDefaultDeviceAssignments::Listener,
                       public IVisibleMixerKnobListProvider,
                       public WindowsDefaultDeviceComponent::Listener,
                       public StudioOutgoingEncoderActionManager::EncoderQuickPressListener,
                       public INextApplicationCommandTarget,
                       public juce::ApplicationCommandTarget
{
public:
    /** The mixer container. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A Mix strip got its system-audio control. */
        virtual void olvexMixMixerAdded (std::shared_ptr<SystemAudioControl> control, const juce::String& serial)
        {
            juce::ignoreUnused (control, serial);
        }
        virtual void olvexMixMixerRemoved (std::shared_ptr<SystemAudioControl> control, const juce::String& serial)
        {
            juce::ignoreUnused (control, serial);
        }
        /** Where a Mix page's strips announce which fader holds a source (the source panel); null:
            the page itself passes it between its strips. */
        virtual IAudioSourceAssignmentNotification* getSourceAssignmentListener (const juce::String& serial)
        {
            juce::ignoreUnused (serial);
            return nullptr;
        }
    };

    static constexpr int holdTimeMs = 400;
    static constexpr int maxLockedStrips = 3;
    static constexpr int stripLimit = 9;
    static constexpr int studioStripLimit = 13;
    static constexpr int threadStopTimeoutMs = 2000;
    static constexpr juce::uint32 pageLedOn = 0xe4e0eb;
    static constexpr juce::uint32 personalMixLed = 0xa5a2a9;
    static constexpr juce::uint32 audienceMixLed = 0x15b141;
    static constexpr juce::uint32 mutedKnobLed = 0xff0000;
    static constexpr juce::uint32 greyKnobColour = 0xff7b797f;
    static constexpr int toggleListeningDeviceCommand = 1;
    static constexpr int toggleListeningMixCommand = 2;
    static inline const juce::String mixScreenPageName { "Mixing Suite" };
    static inline const juce::String resetDevicesKey { "resetDefaultDevicesAutomatically" };

    MixerComponent (std::shared_ptr<MixerData> data, CustomLookAndFeel* look, HardwareType type, const juce::String& serial,
                    const juce::String& name, Listener* owner, std::shared_ptr<SourceNameList> sourceNames,
                    IAudioSourceDisplayNameChangeListener* displayNameListener,
                    std::shared_ptr<MixOutputDeviceAssignmentCoordinator> outputDeviceCoordinator,
                    std::shared_ptr<MixerAppAssignmentsManager> appAssignmentsManager,
                    std::shared_ptr<DefaultDeviceSettingThread> defaultDeviceThread,
                    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles, std::shared_ptr<IMixerControl> mixerControl,
                    IMixerClockSourceControl* clockSourceControl, IApplicationCommandRegisterAndRemove* commandRegistry,
                    INextApplicationCommandTarget* nextCommandTarget);
    ~MixerComponent() override;

    // --- what the container fills in after construction ----------------------------------------
    /** The device display's renderer; null for none. Takes its active-mix and page listeners. */
    void setScreenRenderer (IMixDeviceUIInterfaceProvider* renderer);
    void setRoutingTable (IRoutingTable* table) noexcept { routingTable = table; }
    void setAppListNotification (IMixScreenAppAssignmentListItemNotification* n) noexcept { appListNotification = n; }
    void setStudioLinkAssigner (IStudioSecondPCAppAssigner* assigner) noexcept { linkAssigner = assigner; }
    void setMicParameterInterfaceForStudioHeadphonesPld (std::shared_ptr<MicParameterInterface> studio);

    // --- strips -----------------------------------------------------------------------------------
    void addMixer (std::shared_ptr<faderData> fader, bool loading);
    int getLockedMixerCount() const;
    void reorderRoutingTableColumns();
    void reorderFadersInData();
    void buildMixerInputExistsMap();
    void updateUI();
    void toggleActiveMix();
    /** The routing coordinator's choice of monitored mix (1 personal, 2 audience). */
    void changeMonitorMix (mixerRecordingDevice output) override;
    void startDefaultDeviceTimer();
    void startDefaultDeviceTimerIfNecessary();
    /** Stops the default-device upkeep (off the message thread, as every stop of it). */
    void stopDefaultDeviceUpkeep() { stopDefaultDeviceThread(); }
    void audioSourceNameChanged (const juce::String& internalName);

    // --- hardware ---------------------------------------------------------------------------------
    void setMixerControlInterface (std::shared_ptr<MixParameterInterface> device, std::shared_ptr<MixerScreenDimmer> dimmer);
    void calculateFaderPageData();
    void setLockedFaderListenersAndOnScreenIndexes();
    void setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();
    void updateButtonLeds();
    void shutDownScreen();
    void startUpScreen();

    // --- listener operations ----------------------------------------------------------------------
    void buttonClicked (juce::Button*) override;
    void addMixScreenFader (olvexMixerKnobTypes type, juce::String name) override;
    std::map<olvexMixerKnobTypes, bool> getMixerStatus() override { return inputExists; }
    void disconnectedSourceChangedToMixer (MixMixerKnobAppUI* strip, const juce::String& source) override;
    void UpdatedFromProfileTree (MixerData* model, bool reload) override;
    void updateFaderValuesFromEncoderDelta (int& d0, int& d1, int& d2, int& d3) override;
    void handleButtonStateChange (std::vector<bool>& bits) override;
    void updateSourceFaderAssignment (const juce::String& source, int faderIndex, const juce::Colour& colour) override;
    void clearSourceFaderAssignments() override {}
    void updateMixerSourceConnectivity (const std::vector<juce::String>& present) override;
    void pressAndHoldTimerExpired (PressAndHoldTimer* timer) override;

    void MixerLocked (MixScreenMixerKnobAppUI* strip) override;
    void MixerUnlocked (MixScreenMixerKnobAppUI* strip) override;
    void deleteMixer (MixScreenMixerKnobAppUI* strip) override;
    bool canLockMixer() override;
    void muteChanged (olvexMixerKnobTypes type, bool muted, mixerRecordingDevice output) override;
    bool canUnmuteSource (const olvexMixerKnobTypes& type, const mixerRecordingDevice& output) override;
    void handleColourBarChange (MixScreenMixerKnobAppUI* strip, const juce::Colour& colour) override;
    void muteToggled() override { updateButtonLeds(); }
    void applicationAssignmentChange (olvexMixerKnobTypes type, const juce::String& app) override;
    void muteAllOnSelectedStudioMicOccurred (bool& muted) override;

    void mixerCentralTimingTick() override;
    void handleAsyncUpdate() override;

    void mixerDraggedFromLocked() override;
    void unlockedMixersReordered() override;
    bool shouldShowAddMixerComponent() override;
    void mixScreenAppUnassigned (const juce::String& app) override;

    void routingTableItemClicked (olvexMixerKnobTypes const& type, mixerRecordingDevice output, bool state) override;
    void updateCurrentSourceListOnDevice (int knob) override;
    juce::Colour getColourForKnob (olvexMixerKnobTypes type) override;

    void appAssignmentChanged (const juce::String& app) override;
    void appStoppedProducingAudio (const juce::String& app) override;
    void appStartedProducingAudio (const juce::String& app) override;
    void appUnassigned (const juce::String& app) override;

    void deviceNotSetToOLVEXDefault() override { showWarning (true); }
    void allDevicesAreSetToOLVEXDefault() override { showWarning (false); }
    std::vector<olvexMixerKnobTypes> getListOfAvailableKnobs() override;
    void windowsDefaultDeviceDialogReturn (WindowsDefaultDeviceComponent::dialogReturn& answer) override;
    void studioEncoderQuickPressOccurred (bool const& pressed) override;
    /** The Studio encoder's press as mute to all of the first microphone strip; false when it is not
        this page's (no Studio mixing, no microphone strip). */
    bool studioEncoderQuickPress (bool pressed);

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override;
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // --- the hand-over to another software mixer (Mix Screen page) ------------------------------
    /** Whether the page mixes on this mixer object now. */
    bool usesMixer (const IMixerControl* mixer) const { return mixerControl.get().get() == mixer; }
    /** Moves the page to the new mixer: routes stop, the tick stops, strips, panels and routes move to
        the new mixer's type and routers, the records' levels go to the new mixer, then the tick and
        the hardware-input and monitor routes start again. */
    void handOverToMixer (std::shared_ptr<IMixerControl> mixer);
    /** The Studio link is about to change its channels: tick, listening and monitor routing, the
        hardware-input routes and the mixer stop until the next hand-over. */
    void stopForStudioLinkChannelChange();
    /** The second computer's applications on the Link In strips, by link channel (1 to 4). */
    void showSecondPCApplications (const std::map<juce::String, int>& channels);

    // --- what tests and the container read ----------------------------------------------------
    const std::vector<std::shared_ptr<MixerKnobAppUIBase>>& getStrips() const noexcept { return strips; }
    int getKnobBinding (int knob) const noexcept { return knobBindings[(size_t) knob]; }
    int getCurrentPage() const noexcept { return currentPage; }
    int getPageCount() const noexcept { return pageCount; }
    ListeningDeviceChangeUI& getListeningDevicePanel() noexcept { return *listeningPanel; }
    /** The audience-monitor panel, its coordinator and the mix selector: null on a Mix page. */
    OutputMonitorMixSelectorUI* getAudienceMonitorPanel() noexcept { return audiencePanel.get(); }
    MixRoutingCoordinator* getRoutingCoordinator() noexcept { return routingCoordinator.get(); }
    MixSelectorUI* getMixSelector() noexcept { return mixSelector.get(); }
    juce::TextButton* getWarningButton() noexcept { return warningButton.get(); }
    /** The dialog the warning button opened last, while it is open. */
    juce::DialogWindow* getDefaultDeviceDialog() const noexcept { return defaultDeviceDialog.getComponent(); }
    const std::shared_ptr<MixerScreenDimmer>& getDimmer() const noexcept { return dimmer; }
    HardwareType getMixingDeviceType() const noexcept { return mixingDeviceType; }
    const juce::String& getPageName() const noexcept { return pageName; }
    const std::shared_ptr<MixerData>& getMixerData() const noexcept { return mixerData; }
    bool hasDeviceInterface() const noexcept { return device != nullptr; }
    int getStripLimit() const noexcept { return stripLimitForArea; }
    AddMixerComponent* getAddSourceButton() noexcept { return addSourceButton.get(); }
    MixerCentralTiming& getCentralTiming() noexcept { return *centralTiming; }

private:
    friend struct MixerComponentTestAccess;

    bool isMixScreen() const noexcept { return hardwareType == HardwareType::MixScreen; }
    /** The strips' knob types in their order on the page. */
    std::vector<olvexMixerKnobTypes> stripOrder() const;
    static MixScreenMixerKnobAppUI* screenStrip (const std::shared_ptr<MixerKnobAppUIBase>& s);
    static int knobsPerPage (int lockedCount) noexcept;
    bool validBinding (int knob) const noexcept;
    MixerKnobAppUIBase* boundStrip (int knob) const;
    void addMixScreenStrip (const std::shared_ptr<faderData>& fader);
    void addMixStrip (const std::shared_ptr<faderData>& fader);
    void bindStripToKnob (MixScreenMixerKnobAppUI& strip, int knob);
    void unbindStrip (MixScreenMixerKnobAppUI& strip);
    void unbindKnob (int knob);
    void changePage();
    void writeLed (unsigned address, juce::uint32 value);
    void applyActiveMixToStrips();
    void setActivePanel (bool personal);
    void showWarning (bool show);
    void openDefaultDeviceDialog();
    /** Stops the default-device thread off the message thread; a start waits for it. */
    void stopDefaultDeviceThread();
    void defaultDeviceThreadStopped();
    void markInputPresent (olvexMixerKnobTypes type, bool present);
    void markAppOnStripsOfItsKnob (const juce::String& app, bool assigned);
    void removeStripFromPanels (MixerKnobAppUIBase& strip);
    void reinsertAfterLocked (MixScreenMixerKnobAppUI* strip);
    void rebindAll();
    void endLockedDrag();
    void layoutMixScreen();
    void layoutMix();
    juce::Rectangle<int> lockedAreaBounds() const { return lockedArea; }

    // what the page was made with
    std::shared_ptr<MixerData> mixerData;
    CustomLookAndFeel* look;
    const HardwareType hardwareType;
    HardwareType mixingDeviceType;
    juce::String serialNumber;
    juce::String pageName;
    Listener* owner;
    std::shared_ptr<SourceNameList> sourceNames;
    IAudioSourceDisplayNameChangeListener* displayNameListener;
    std::shared_ptr<MixOutputDeviceAssignmentCoordinator> outputDeviceCoordinator;
    std::shared_ptr<MixerAppAssignmentsManager> appAssignmentsManager;
    std::shared_ptr<DefaultDeviceSettingThread> defaultDeviceThread;
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles;
    SharedMixerControl mixerControl;         // the strips keep a reference
    std::shared_ptr<IMixerControl> ownMixer; // the Mix page's
    IMixerClockSourceControl* clockSourceControl;
    IApplicationCommandRegisterAndRemove* commandRegistry;
    INextApplicationCommandTarget* nextCommandTarget;
    int stripLimitForArea = stripLimit;

    // strips and panels
    std::vector<std::shared_ptr<MixerKnobAppUIBase>> strips;
    std::shared_ptr<AddMixerComponent> addSourceButton;
    std::shared_ptr<MixScreenUnlockedMixerUIs> unlockedArea;
    juce::Viewport unlockedView;
    std::shared_ptr<ListeningDeviceChangeUI> listeningPanel;
    std::shared_ptr<OutputMonitorMixSelectorUI> audiencePanel;
    std::shared_ptr<MixRoutingCoordinator> routingCoordinator;
    std::unique_ptr<MixSelectorUI> mixSelector; // holds the two panels' toggles
    std::map<olvexMixerKnobTypes, bool> inputExists;
    std::shared_ptr<MixerKnobAppUIBase> pendingDeletion;
    std::unique_ptr<juce::Label> lockedLabel, personalLabel, audienceLabel, mixSelectLabel;
    std::unique_ptr<juce::TextButton> warningButton;
    juce::Component::SafePointer<juce::DialogWindow> defaultDeviceDialog;
    IAppDeviceAssignments* appDevices = nullptr; // the process-wide per-application output service
    std::unique_ptr<struct MixerComponentRoutedRelay> routedRelay;

    // collaborators filled in later
    IRoutingTable* routingTable = nullptr;
    IMixScreenAppAssignmentListItemNotification* appListNotification = nullptr;
    IStudioSecondPCAppAssigner* linkAssigner = nullptr;
    IMixDeviceUIInterfaceProvider* renderer = nullptr;
    IActiveMixIndicatorListener* activeMixIndicator = nullptr;
    IFaderPageInfoChangeListener* pageInfoListener = nullptr;
    std::shared_ptr<MicParameterInterface> studioInterface;

    // hardware
    std::shared_ptr<MixParameterInterface> device;
    std::shared_ptr<MixerHardwareListenerBroadcaster> hardwareListener;
    std::shared_ptr<MixerScreenDimmer> dimmer;
    std::array<int, 4> knobBindings { -1, -1, -1, -1 };
    std::bitset<4> knobPressed;
    std::array<std::unique_ptr<PressAndHoldTimer>, 4> holdTimers;
    std::array<bool, 4> longPress {};
    std::array<bool, 4> muteButtonHeld {};
    bool mixButtonHeld = false, pageDownHeld = false, pageUpHeld = false;
    int knobsOnPage = 4, fullPages = 0, remainder = 0, currentPage = 1, pageCount = 0;
    std::shared_ptr<MixerCentralTiming> centralTiming;
    std::unique_ptr<SourceListDeviceUpdateTimer> sourceListTimer;

    // the default-device thread's stops run here, so the message thread never waits for them
    olvex::SerialWorker upkeepWorker { "mixer page upkeep" };
    int upkeepStopsInFlight = 0;
    bool startUpkeepWhenStopped = false;

    // locked drag
    juce::Rectangle<int> lockedArea;
    bool lockedDragActive = false;
    int lockedDragX = 0;
    std::shared_ptr<MixerKnobAppUIBase> draggedStrip;
    int dragReferenceX = 0;
    juce::Rectangle<int> bottomBand;

    JUCE_DECLARE_NON_COPYABLE (MixerComponent)
};
