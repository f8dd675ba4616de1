#pragma once

#include "common/DriverProfileChanges.h"
#include "shell/DeviceNameListeners.h"
#include "shell/MixingStateInterfaces.h"
#include "shell/SettingsComponentBase.h"
#include "shell/SettingsToggleComponentGroup.h"

#include <memory>

class MicParameterInterface;
#include <vector>

/** A Studio's settings page: the device frame and one row, "Enable USB2 Driverless Mode", which
    shows and switches the Studio's link channel mode (row 12: 0 driverless, one channel pair to
    the second computer; anything else four pairs). A switch to a mode the Studio is not in
    records it in "secondPCisfourChannel", writes the mode and the mixing flag (row 13), and
    republishes the Studio's virtual devices; every switch is then told to the listeners, in the
    order they were added. Message thread. */
class MicStudioSettingsComponent : public SettingsComponentBase,
                                   public SettingsToggleComponentGroup::Listener,
                                   public IDriverProfileChangeActionQueueListener
{
public:
    /** `mixerState` null: mixing counts as off. `virtualDevices` must outlive the page. */
    MicStudioSettingsComponent (CustomLookAndFeel* lookAndFeel, std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles,
                                IMicAndStudioMixerStateControl* mixerState, IStudioVirtualDevicesUpdater& virtualDevices);
    ~MicStudioSettingsComponent() override;

    void visibilityChanged() override;
    void resized() override;
    void labelTextChanged (juce::Label* label) override;

    void sliderToggled (bool isOn, SystemToggles id, juce::Slider* slider) override;
    void settingsButtonClicked (SystemSettingsButtonType) override {}
    /** The page queues no driver change of its own. */
    void allDriverProfileActionsComplete() override {}

    void setNameHandler (std::shared_ptr<IMicStudioNameChangeActionBroadcaster> handler) { nameHandler = std::move (handler); }
    void addDriverProfileChangeListener (IMicStudioDriverProfileChangeListener* listener);

    SettingsToggleComponentGroup& getToggleGroup() noexcept { return *toggleGroup; }

private:
    std::shared_ptr<MicParameterInterface> findStudio();
    void switchDriverlessMode (MicParameterInterface& studio, bool on);

    std::shared_ptr<IMicStudioNameChangeActionBroadcaster> nameHandler;
    std::unique_ptr<SettingsToggleComponentGroup> toggleGroup;
    std::vector<IMicStudioDriverProfileChangeListener*> driverProfileListeners;
    IMicAndStudioMixerStateControl* const mixerState;
    IStudioVirtualDevicesUpdater& virtualDevices;

    JUCE_DECLARE_NON_COPYABLE (MicStudioSettingsComponent)
};
