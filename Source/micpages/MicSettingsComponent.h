#pragma once

#include "shell/DeviceNameListeners.h"
#include "shell/MixingStateInterfaces.h"
#include "shell/SettingsComponentBase.h"
#include "shell/SettingsToggleComponentGroup.h"

#include <memory>

class MicParameterInterface;

/** A Mic's settings page: the device frame (name, serial number, version) and one row, "Enable
    Mic Compliancy Mode", which shows and switches the Mic's USB mode word (row 14: 0 and 1
    compliant, 2 not). The row is read from the device whenever the page's visibility changes;
    switching it clears the Mic's pending driver-mode restore and writes the word. A rename goes to
    the Mic name handler; the page shows it when the handler's broadcast comes back through the
    container. Message thread. */
class MicSettingsComponent : public SettingsComponentBase,
                             public IHideMicMixingListener,
                             public SettingsToggleComponentGroup::Listener
{
public:
    /** The compliancy-mode words the page writes. */
    static constexpr unsigned compliantMode = 0, notCompliantMode = 2;

    MicSettingsComponent (CustomLookAndFeel* lookAndFeel, std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles);
    ~MicSettingsComponent() override;

    void visibilityChanged() override;
    void resized() override;
    void labelTextChanged (juce::Label* label) override;

    void sliderToggled (bool isOn, SystemToggles id, juce::Slider* slider) override;
    void settingsButtonClicked (SystemSettingsButtonType) override {}
    void hideMicMixing() override { resized(); }

    /** The shared Mic name handler, given once the main component has it. */
    void setNameHandler (std::shared_ptr<IMicNameChangeActionBroadcaster> handler) { nameHandler = std::move (handler); }

    SettingsToggleComponentGroup& getToggleGroup() noexcept { return *toggleGroup; }

private:
    std::shared_ptr<MicParameterInterface> findMic();

    std::shared_ptr<IMicNameChangeActionBroadcaster> nameHandler;
    std::unique_ptr<SettingsToggleComponentGroup> toggleGroup;

    JUCE_DECLARE_NON_COPYABLE (MicSettingsComponent)
};
