#pragma once
// The Studio's mixer page host. Besides what every host does it keeps the Studio encoder's
// listeners of an older page from staying registered, relays the link channel-count changes to
// page and panel, shows the second computer's applications on the Link In strips and in the
// panel, and shows itself once the Studio's driver is found in mixer mode. Message thread.
#include "DeviceMixerContainerComponent.h"
#include "StudioMixerComponent.h"
#include "StudioTwoPCLinkCoordinator.h"
#include "systemaudio/DriverSettingsInterfaces.h"
#include "usb/RegistryListeners.h"

class StudioMixerContainerComponent : public IMicStudioNameChangeActionListener,
                                      public IMicStudioListChangedListener,
                                      public DeviceMixerContainerComponent,
                                      public IDeviceEnumerationProgressListener,
                                      public IMicStudioDriverProfileChangeListener,
                                      public StudioTwoPCLinkCoordinator::StudioAppAssignmentListChangeListener
{
public:
    explicit StudioMixerContainerComponent (const DeviceMixerHostArguments& arguments);
    ~StudioMixerContainerComponent() override;

    void enableMixingForStudio (const juce::String& serial) { enableMixing (serial); }

    void MicStudioNameChangedActionCallback (const juce::String& serial, const juce::String& newName) override;
    void setNewMicStudioSerialNumberToNameMap (const SerialNumberToNameMap& names) override { nameListChanged (names); }
    void setActiveDeviceSerialNumber (juce::String const& serial) override;
    void notifyDevicesEnumerated (HardwareType type) override;
    void notifyEnumerationTimedOut (HardwareType) override {}
    void studioLinkChannelCountChanged() override;
    void studioLinkChannelCountChangeIncoming() override;
    void setStudioAppAssignmentLists (const std::map<juce::String, int>& assignments, const std::vector<juce::String>& unassigned) override;
    void olvexLinkNotResponding() override;

    void setStudioHeadphonesInterface (std::shared_ptr<MicParameterInterface> studio) override;
    void routeStudioEncoder (StudioOutgoingEncoderActionManager& actions) override;
    void connectLinkCoordinator (IStudioLinkCoordinatorWiring& coordinator) override;

    /** The driver settings asked whether the active Studio is in mixer mode (a new one a call). */
    virtual std::shared_ptr<IMicStudioSettingsInterface> getStudioSettingsInterface();

protected:
    std::optional<Build> passGates (const juce::String& serial) override;
    std::shared_ptr<DeviceMixerComponent> makePage (PageArguments arguments) override;
    void releaseEncoderListeners() override;

private:
    std::shared_ptr<DefaultDeviceSettingThread> defaultDeviceThread;
    StudioOutgoingEncoderActionManager* encoderActions;
    StudioTwoPCLinkCoordinator* linkCoordinator = nullptr;
};
