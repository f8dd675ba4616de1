#pragma once
// The software-mixer page of a Mic, Studio or Headset that clocks the mixer: a scrolling row of
// knob strips, one per fader record of the mixer model and in its order, the add-source button
// after them, and a bottom bar with the personal listening-device panel, the audience-monitor panel
// and the switch between the two monitored mixes. The page is the model's listener: a profile load
// rebuilds every strip; adding, deleting and moving strips change the model and the routing
// table's columns together. It is also where applications dropped on the page are unassigned, where
// the assignment manager's notices reach the strips' source lists, where the default-device warning
// shows, and where the listening-device hotkey command lands. The three page kinds are thin
// subclasses (StudioMixerComponent, MicMixerComponent, HeadsetMixerComponent). Message thread.
#include "AddMixerComponent.h"
#include "StripInputRouting.h"
#include "DeviceMixerKnobUI.h"
#include "DeviceMixerViewedComponent.h"
#include "IRoutingTable.h"
#include "ListeningDeviceChangeUI.h"
#include "MixRoutingCoordinator.h"
#include "MixScreenAppAssignmentsUI.h"
#include "MixScreenAppListInterfaces.h"
#include "MixScreenDefaultDeviceAssignments.h"
#include "MixScreenRoutingTable.h"
#include "MixSelectorUI.h"
#include "MixerCentralTiming.h"
#include "OutputMonitorMixSelectorUI.h"
#include "SharedMixerControl.h"
#include "common/IAppDeviceAssignments.h"
#include "common/IDefaultDeviceManagement.h"
#include "mixer/MixerAppAssignmentsManager.h"
#include "mixer/MixerData.h"
#include "mixer/SourceNameList.h"
#include "shell/IApplicationCommandRegisterAndRemove.h"
#include "shell/INextApplicationCommandTarget.h"
#include "shell/WindowsDefaultDeviceComponent.h"
#include "systemaudio/DefaultDeviceSettingThread.h"

#include <JuceHeader.h>

#include <map>
#include <memory>
#include <vector>

class CustomLookAndFeel;
class ThesyconDllAndDeviceHandleManagement;

class DeviceMixerComponent : public juce::Component,
                             public juce::Button::Listener,
                             public AddMixerComponent::Listener,
                             public MixerCentralTiming::Listener,
                             public juce::AsyncUpdater,
                             public virtual DeviceMixerKnobUI::Listener,
                             public juce::DragAndDropTarget,
                             public MixRoutingCoordinator::Listener,
                             public MixScreenRoutingTable::Listener,
                             public MixerData::Listener,
                             public DeviceMixerViewedComponent::Listener,
                             public juce::DragAndDropContainer,
                             public IMixScreenColourProvider,
                             public MixerAppAssignmentsManager::Listener,
                             public MixScreenDefaultDeviceAssignments::Listener,
                             public IVisibleMixerKnobListProvider,
                             public WindowsDefaultDeviceComponent::Listener,
                             public INextApplicationCommandTarget,
                             public juce::ApplicationCommandTarget
{
public:
    using PageKind = DeviceMixerKnobUI::PageKind;
    using Strips = DeviceMixerViewedComponent::Strips;

    /** What the page reaches of the system besides its constructor's arguments; each null member
        takes the platform's own. Tests hand in recorders. */
    struct Services
    {
        /** The per-application output assigner (strips' drops, the page's unassigning drop). */
        std::shared_ptr<IAppDeviceAssignments> appDevices;
        /** Names the current default output for the page's unassigning drop. */
        std::shared_ptr<IDefaultDeviceManagement> defaultDevices;
        /** Routers of the strips' input devices and of the monitor-mix coordinator. */
        IAudioRouterFactory* routers = nullptr;
    };

    static constexpr int toggleListeningDeviceCommand = 1;
    static constexpr juce::uint32 noStripColour = 0xff7b797f;
    static constexpr juce::uint32 mutedStripColour = 0xffff0000;
    static constexpr juce::uint32 bottomBarColour = 0xff272629;
    static constexpr juce::uint32 bottomBarOutline = 0xff0e0e11;
    static constexpr juce::uint32 warningTextColour = 0xffe4e0eb;
    static constexpr juce::uint32 warningColour = 0xffdb363d;
    static constexpr int deleteEnabledFrom = 5;
    static inline const juce::String warningText { "Your Default Devices are not set correctly. Click here to reset them." };
    static inline const juce::String resetDevicesKey { "resetDefaultDevicesAutomatically" };

    ~DeviceMixerComponent() override;

    PageKind getPageKind() const noexcept { return pageKind; }
    /** Most strips the page holds (one per knob type): the add slot is reserved below it. */
    int getMaxStrips() const noexcept { return pageKind == PageKind::studio ? 13 : 9; }
    /** The hardware type of the panels, the routing coordinator and the default-device dialog. */
    HardwareType getPanelHardwareType() const noexcept { return panelHardwareType; }
    const juce::String& getSerialNumber() const noexcept { return serialNumber; }
    const juce::String& getTitle() const noexcept { return title; }

    // --- set by the host once it built the assignments-and-routing panel ---------------------
    void setRoutingTable (IRoutingTable* table) noexcept { routingTable = table; }
    void setAppAssignmentsList (IMixScreenAppAssignmentListItemNotification* list) noexcept { appAssignmentsList = list; }

    // --- strips and the model ------------------------------------------------------------------
    /** Creates and wires the strip of one fader record. */
    void addMixer (std::shared_ptr<faderData> fader);
    void addMixScreenFader (olvexMixerKnobTypes knobType, juce::String name) override;
    std::map<olvexMixerKnobTypes, bool> getMixerStatus() override { return knobStatus; }
    const std::map<olvexMixerKnobTypes, bool>& getKnobStatus() const noexcept { return knobStatus; }
    void deleteMixer (DeviceMixerKnobUI* strip) override;
    void handleAsyncUpdate() override;
    void UpdatedFromProfileTree (MixerData* data, bool reload) override;
    void mixersReordered() override;
    bool shouldShowAddMixerComponent() override;
    std::vector<olvexMixerKnobTypes> getListOfAvailableKnobs() override;
    void reorderRoutingTableColumns();
    void reorderFadersInData();

    // --- strip listener, colours, tick -------------------------------------------------------
    void muteChanged (olvexMixerKnobTypes type, bool muted, mixerRecordingDevice output) override;
    bool canUnmuteSource (const olvexMixerKnobTypes& type, const mixerRecordingDevice& output) override;
    void applicationAssignmentChange (olvexMixerKnobTypes type, const juce::String& app) override;
    void colourbarChange (const olvexMixerKnobTypes& type) override;
    juce::Colour getColourForKnob (olvexMixerKnobTypes type) override;
    void mixerCentralTimingTick() override;

    // --- drops, assignments, routing table, monitor mix -------------------------------------
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void appAssignmentChanged (const juce::String& app) override;
    void appStoppedProducingAudio (const juce::String& app) override;
    void appStartedProducingAudio (const juce::String& app) override;
    void appUnassigned (const juce::String& app) override;
    void routingTableItemClicked (olvexMixerKnobTypes const& input, mixerRecordingDevice output, bool muted) override;
    void changeMonitorMix (mixerRecordingDevice output) override;

    // --- default devices ------------------------------------------------------------------------
    void buttonClicked (juce::Button*) override;
    void deviceNotSetToOLVEXDefault() override;
    void allDevicesAreSetToOLVEXDefault() override;
    void windowsDefaultDeviceDialogReturn (WindowsDefaultDeviceComponent::dialogReturn& result) override;
    /** Starts the automatic default-device reset and records the choice. */
    void startDefaultDeviceTimer();

    // --- commands -------------------------------------------------------------------------------
    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override;
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // --- what the host and tests read ---------------------------------------------------------
    const Strips& getStrips() const noexcept { return knobUIs; }
    DeviceMixerViewedComponent& getDropZone() noexcept { return *viewedComponent; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    AddMixerComponent& getAddMixerComponent() noexcept { return *addMixerComponent; }
    ListeningDeviceChangeUI& getListeningDevicePanel() noexcept { return *listeningDeviceUI; }
    OutputMonitorMixSelectorUI& getAudienceMonitorPanel() noexcept { return *outputMonitorUI; }
    MixRoutingCoordinator& getRoutingCoordinator() noexcept { return *routingCoordinator; }
    MixSelectorUI& getMixSelector() noexcept { return *mixSelector; }
    juce::TextButton& getDefaultDeviceWarningButton() noexcept { return *defaultDeviceWarningButton; }
    juce::Label& getLabel (int index) noexcept;
    juce::Rectangle<int> getBottomBarArea() const noexcept { return bottomBarArea; }
    const std::shared_ptr<MixerCentralTiming>& getCentralTiming() const noexcept { return centralTiming; }
    const std::shared_ptr<MixerData>& getMixerData() const noexcept { return mixerData; }
    const std::shared_ptr<DefaultDeviceSettingThread>& getDefaultDeviceThread() const noexcept { return defaultDeviceThread; }
    std::shared_ptr<IMixerControl> getMixerControl() const { return mixerControl.get(); }
    /** The dialog the warning button opened last, while it is open. */
    juce::DialogWindow* getDefaultDeviceDialog() const noexcept { return defaultDeviceDialog.getComponent(); }
    float getUnitHeight() const noexcept { return (float) getHeight() / 17.0f + 0.5f; }

protected:
    DeviceMixerComponent (PageKind kind, std::shared_ptr<MixerData> mixerData, CustomLookAndFeel* look, const juce::String& serialNumber,
                          const juce::String& title, std::shared_ptr<SourceNameList> sourceNameList,
                          std::shared_ptr<MixerAppAssignmentsManager> appAssignmentsManager,
                          std::shared_ptr<DefaultDeviceSettingThread> defaultDeviceThread,
                          std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandleManagement,
                          std::shared_ptr<IMixerControl> mixerControl, IApplicationCommandRegisterAndRemove* commandRegistry,
                          INextApplicationCommandTarget* nextCommandTarget, Services services);

    /** The page kind's strip of one fader record. */
    virtual std::shared_ptr<DeviceMixerKnobUI> makeStrip (std::shared_ptr<faderData> fader) = 0;
    /** The last step of a rebuild (the Studio hooks its microphone strip's mute-all up). */
    virtual void rebuildFinished() { resized(); }
    /** The page kind's own handling of an application dropped on the page; true when handled. */
    virtual bool pageDropHandled (IMixScreenAppListDragDropItem&) { return false; }
    /** The page kind's own handling of an application dropped on a strip; true when handled. */
    virtual bool stripAssignmentHandled (olvexMixerKnobTypes, const juce::String&) { return false; }

    /** Detaches a strip from the tick, the panels and the command system. */
    void detachStrip (DeviceMixerKnobUI& strip);
    const Services& getServices() const noexcept { return services; }
    IAudioRouterFactory& routerFactory() const;
    CustomLookAndFeel* getCustomLookAndFeel() const noexcept { return look; }

    // Members in the order they are released backwards.
    Strips knobUIs;
    std::shared_ptr<AddMixerComponent> addMixerComponent;
    std::shared_ptr<ListeningDeviceChangeUI> listeningDeviceUI;
    std::shared_ptr<OutputMonitorMixSelectorUI> outputMonitorUI;
    const PageKind pageKind;
    juce::String serialNumber;
    juce::String title;
    std::shared_ptr<MixerData> mixerData;
    std::shared_ptr<MixerCentralTiming> centralTiming;
    SharedMixerControl mixerControl; // the strips keep a reference
    std::map<olvexMixerKnobTypes, bool> knobStatus;
    Strips knobUIsToDelete;
    juce::Viewport viewport;
    std::unique_ptr<DeviceMixerViewedComponent> viewedComponent;
    std::shared_ptr<MixRoutingCoordinator> routingCoordinator;
    IRoutingTable* routingTable = nullptr;
    std::unique_ptr<juce::Label> perMixLabel, audMixLabel, mixSelectLabel;
    std::unique_ptr<MixSelectorUI> mixSelector;
    std::shared_ptr<SourceNameList> sourceNameList;
    IMixScreenAppAssignmentListItemNotification* appAssignmentsList = nullptr;
    std::shared_ptr<MixerAppAssignmentsManager> appAssignmentsManager;
    std::unique_ptr<juce::TextButton> defaultDeviceWarningButton;
    std::shared_ptr<DefaultDeviceSettingThread> defaultDeviceThread;
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandleManagement;
    juce::Rectangle<int> bottomBarArea;
    IApplicationCommandRegisterAndRemove* commandRegistry;
    INextApplicationCommandTarget* nextCommandTarget;

private:
    friend struct DeviceMixerComponentTestAccess;

    void markMonitoredHalf (DeviceMixerKnobUI& strip);
    void setDeleteEnabledOnAll (bool enabled);
    void takeListeningDeviceAccent();
    void layoutBottomBar (int yB, int a, float s, int m);
    void openDefaultDeviceDialog();
    void readAutomaticResetSetting();

    CustomLookAndFeel* look;
    HardwareType panelHardwareType;
    Services services;
    juce::Component::SafePointer<juce::DialogWindow> defaultDeviceDialog;

    JUCE_DECLARE_NON_COPYABLE (DeviceMixerComponent)
};
