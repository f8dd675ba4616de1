#pragma once
// What the Mic, Studio and Headset mixer page hosts share: the long-lived page the shell keeps per
// device kind, which builds the mixer page and its assignments-and-routing panel for one serial
// when the shell enables mixing there, tears them down when it stops, follows the kind's name
// list, applies a chosen mixer profile, lays the two out and passes the hotkey chain on. The kinds
// differ in their gates, hardware types and default-device threads (the subclasses). Message
// thread.
#include "DeviceMixerComponent.h"
#include "MixScreenAssignmentsAndRouting.h"
#include "shell/DeviceMixerHost.h"
#include "shell/DeviceNameListeners.h"
#include "shell/IProfileSelectionUpdateListener.h"
#include "shell/INextApplicationCommandTarget.h"
#include "shell/MixingStateInterfaces.h"
#include "systemaudio/SystemAudioControl.h"

#include <JuceHeader.h>

#include <memory>
#include <optional>

class DeviceMixerContainerComponent : public IProfileSelectionUpdateListener,
                                      public DeviceMixerHost,
                                      public juce::DragAndDropContainer,
                                      public INextApplicationCommandTarget,
                                      public juce::ApplicationCommandTarget
{
public:
    ~DeviceMixerContainerComponent() override;

    void enableMixing (const juce::String& serial) override;
    void stopMixing() override;
    bool isMixing() const override { return page != nullptr; }
    void initializeAssignmentsManager() override;
    void reregisterHotkeys() override;
    void stopAutoDeviceTimer() override;
    void reapplyAppAssignments() override;

    void setActiveDeviceSerialNumber (juce::String const& serial) override;
    void updateMixerProfileSelection (std::shared_ptr<juce::ValueTree> tree) override;
    void resized() override;
    void visibilityChanged() override;

    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override;
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }

    /** The page's height in a host of height h (the panel takes the rest). */
    static int pageHeightFor (int h) noexcept;

    DeviceMixerComponent* getPage() const noexcept { return page.get(); }
    MixScreenAssignmentsAndRouting* getRoutingPanel() const noexcept { return routingPanel.get(); }
    MixerAppAssignmentsManager* getAppAssignments() const noexcept { return appAssignments.get(); }
    juce::String getActiveSerial() const override { return activeSerial; }
    /** What every page built from now on reaches of the system (tests hand in recorders). */
    void setPageServices (DeviceMixerComponent::Services services) { pageServices = std::move (services); }

protected:
    /** What a kind builds for a serial that passed its gates. */
    struct Build
    {
        HardwareType modelType, panelType;
        std::shared_ptr<DefaultDeviceSettingThread> defaultDeviceThread;
    };
    struct PageArguments
    {
        std::shared_ptr<MixerData> model;
        CustomLookAndFeel* look;
        juce::String serial;
        std::shared_ptr<DefaultDeviceSettingThread> defaultDeviceThread;
        std::shared_ptr<IMixerControl> mixerControl;
    };

    DeviceMixerContainerComponent (const juce::String& pageName, const DeviceMixerHostArguments& arguments);

    /** The kind's gates for `serial` (the serial is already recorded); nothing when one fails. */
    virtual std::optional<Build> passGates (const juce::String& serial) = 0;
    virtual std::shared_ptr<DeviceMixerComponent> makePage (PageArguments arguments) = 0;
    /** The Studio forgets the encoder listeners of an older page. */
    virtual void releaseEncoderListeners() {}

    /** A new name list: a page refused for a serial not yet named is built now. */
    void nameListChanged (const SerialNumberToNameMap& names);
    bool isNamed (const juce::String& serial) const { return serialToName.count (serial) > 0; }
    std::shared_ptr<DefaultDeviceSettingThread> threadFor (HardwareType type) const;

    std::shared_ptr<DeviceMixerComponent> page;
    std::shared_ptr<MixScreenAssignmentsAndRouting> routingPanel;
    std::shared_ptr<SourceNameList> sourceNames;
    juce::String activeSerial;
    std::shared_ptr<MixerAppAssignmentsManager> appAssignments;
    std::shared_ptr<SystemAudioControl> systemAudio;
    IMixerClockSourceControl& clockSource;
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> driverHandles;
    SerialNumberToNameMap serialToName;
    std::shared_ptr<SoftwareManager> softwareManager;
    IApplicationCommandRegisterAndRemove* commandRegistrar;
    INextApplicationCommandTarget* nextCommandTarget;
    IDefaultDeviceResetThreadManager* resetThreads;
    DeviceMixerComponent::Services pageServices;

private:
    JUCE_DECLARE_NON_COPYABLE (DeviceMixerContainerComponent)
};
