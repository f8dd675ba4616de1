#pragma once

#include "common/ClockTimer.h"
#include "common/DriverProfileChanges.h"
#include "shell/DeviceNameListeners.h"
#include "shell/MixingStateInterfaces.h"
#include "shell/SettingsComponentBase.h"
#include "shell/SettingsToggleComponentGroup.h"

#include <memory>

class HeadsetBatteryMeter;
class HeadsetParameterInterface;

/** A wireless headset's settings page: the device frame without rows of its own, showing how the
    headset is reached. By cable: its serial under "Serial Number: ". Through its dongle: the
    headset's serial under "Headset Serial Number:" ("Not Connected" while the dongle has none)
    and the dongle's under "Wireless Dongle Serial Number:". While the page is shown a 500 ms
    timer feeds the battery meter, which shows only while the headset is reachable. Message
    thread. */
class HeadsetSettingsComponent : public SettingsComponentBase,
                                 private olvex::ClockTimer,
                                 public SettingsToggleComponentGroup::Listener,
                                 public IDriverProfileChangeActionQueueListener,
                                 public IHideHeadsetMixingListener
{
public:
    static constexpr int batteryIntervalMs = 500;

    HeadsetSettingsComponent (CustomLookAndFeel* lookAndFeel, std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles);
    ~HeadsetSettingsComponent() override;

    void visibilityChanged() override;
    void resized() override;
    void setSerialNumberAndName (juce::String serialNumber, juce::String name) override;
    void labelTextChanged (juce::Label* label) override;
    void setLabelFontSizes() override;

    void sliderToggled (bool, SystemToggles, juce::Slider*) override {}
    void settingsButtonClicked (SystemSettingsButtonType) override {}
    void allDriverProfileActionsComplete() override {}
    void hideHeadsetMixing() override {}

    /** The headset of the page's serial answers: by cable, or behind a dongle that is not the
        page's own entry (a dongle shown under its own serial has no headset to read). */
    bool isHeadsetReachable();
    /** The serial rows by how the headset is reached; nothing changes without a headset. */
    void refreshDeviceInfo();

    void setNameHandler (std::shared_ptr<IHeadsetNameChangeActionBroadcaster> handler) { nameHandler = std::move (handler); }

    juce::Label& getDongleCaption() noexcept { return dongleCaption; }
    juce::Label& getDongleValue() noexcept { return dongleValue; }
    HeadsetBatteryMeter& getBatteryMeter() noexcept { return *batteryMeter; }
    bool isBatteryTimerRunning() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;
    std::shared_ptr<HeadsetParameterInterface> findHeadset();
    std::shared_ptr<HeadsetParameterInterface> findDongle (const std::shared_ptr<HeadsetParameterInterface>& headset);

    std::shared_ptr<IHeadsetNameChangeActionBroadcaster> nameHandler;
    juce::Label dongleCaption { "dongleSNlabel", "Wireless Dongle Serial Number:" };
    juce::Label dongleValue { "deviceSN", {} };
    std::unique_ptr<HeadsetBatteryMeter> batteryMeter;
    bool built = false;

    JUCE_DECLARE_NON_COPYABLE (HeadsetSettingsComponent)
};
