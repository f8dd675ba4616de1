#pragma once

#include "common/HardwareType.h"
#include "shell/SettingsSliderBase.h"
#include "shell/SettingsToggleComponentGroup.h"

#include <functional>
#include <memory>

class MixerScreenDimmer;

/** The lower part of the display settings page: "Screen Brightness" (the device shown), "Button
    Brightness" (the Mix Screen's button lights, through the dimmer; shown only for a Mix Screen)
    and the "Display Settings" group with the delay before the display dims. Message thread. */
class ScreenLightingOptionComponent : public juce::Component, public SettingsToggleComponentGroup::Listener
{
public:
    static constexpr int defaultDimmerTime = 180;
    static constexpr int minimumDimmerTime = 30;
    static constexpr int maximumDimmerTime = 300;

    /** Reads "dimmerTime" (kept in 30..300 s) and "fullScreenClockWhenDimmed" and gives them to the
        dimmer. `sizeUnit` is the page's. */
    ScreenLightingOptionComponent (CustomLookAndFeel* lookAndFeel, std::shared_ptr<MixerScreenDimmer> dimmer, std::function<float()> sizeUnit);
    ~ScreenLightingOptionComponent() override;

    /** The delay row: stores "dimmerTime" and restarts the dimmer's countdown. */
    void sliderToggled (bool isOn, SystemToggles id, juce::Slider* slider) override;
    void settingsButtonClicked (SystemSettingsButtonType) override {}

    /** 2 shows "Button Brightness", 1 hides it, others leave it. */
    void setHardwareType (HardwareType type);
    void setMixerParameterInterfaceProvider (IWinUsbDeviceInterfaceProvider* lookup);
    void setActiveSerialNumber (const juce::String& serial);

    void paint (juce::Graphics& g) override;
    void resized() override;

    ScreenBrightnessSlider& getScreenBrightnessSlider() noexcept { return screenBrightness; }
    LEDBrightnessSlider& getButtonBrightnessSlider() noexcept { return buttonBrightness; }
    SettingsToggleComponentGroup& getDisplaySettings() noexcept { return displaySettings; }

private:
    void bindSliders();

    IWinUsbDeviceInterfaceProvider* deviceLookup = nullptr;
    juce::String serial;
    ScreenBrightnessSlider screenBrightness { "Screen Brightness" };
    LEDBrightnessSlider buttonBrightness { "Button Brightness" };
    std::shared_ptr<MixerScreenDimmer> dimmer;
    SettingsToggleComponentGroup displaySettings;
    const std::function<float()> sizeUnit;
    HardwareType hardwareType = HardwareType::MixScreen;

    JUCE_DECLARE_NON_COPYABLE (ScreenLightingOptionComponent)
};
