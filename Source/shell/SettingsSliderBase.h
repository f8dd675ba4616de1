#pragma once

#include <JuceHeader.h>
#include "ui/CustomLookAndFeel.h"

#include <memory>

class IWinUsbDeviceInterfaceProvider;

/** The Mix Screen's button LED brightness as the screen dimmer keeps it (4..40). The screen
    renderer's MixerScreenDimmer implements it. Message thread. */
class IButtonBrightnessDimmer
{
public:
    virtual ~IButtonBrightnessDimmer() = default;
    virtual unsigned getLEDbrightness() = 0;
    /** Clamps, stores the setting and writes the device. */
    virtual void setLEDbrightness (unsigned brightness) = 0;
};

/** A labelled slider row bound to a value source by a derived class. The owner sets the source
    (the dimmer, or the device lookup and serial) and then calls setSettingFromSource, again
    whenever the device it shows changes. With no source, nothing happens and nothing is shown. */
class SettingsSliderBase : public juce::Component, public juce::Slider::Listener
{
public:
    explicit SettingsSliderBase (const juce::String& labelText);
    ~SettingsSliderBase() override;

    void resized() override;

    /** Shows the source's value on the slider. */
    virtual void setSettingFromSource() = 0;

    void setUsbDeviceAccess (IWinUsbDeviceInterfaceProvider* access) noexcept { usbDeviceAccess = access; }
    void setDimmer (std::shared_ptr<IButtonBrightnessDimmer> d) noexcept { dimmer = std::move (d); }
    /** Which Mix the screen row addresses; empty means the Mix Screen. */
    void setSerialNumber (const juce::String& serial) { serialNumber = serial; }

    juce::Label& getLabel() noexcept { return label; }
    juce::Slider& getSlider() noexcept { return slider; }

protected:
    IWinUsbDeviceInterfaceProvider* getUsbDeviceAccess() const noexcept { return usbDeviceAccess; }
    IButtonBrightnessDimmer* getDimmer() const noexcept { return dimmer.get(); }
    const juce::String& getSerialNumber() const noexcept { return serialNumber; }

private:
    juce::Label label;
    juce::Slider slider;
    CustomLookAndFeel sliderLookAndFeel;
    IWinUsbDeviceInterfaceProvider* usbDeviceAccess = nullptr;
    std::shared_ptr<IButtonBrightnessDimmer> dimmer;
    const juce::String labelText;
    juce::String serialNumber;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsSliderBase)
};

/** "Button Brightness": the Mix Screen's button LEDs, through the dimmer. */
class LEDBrightnessSlider : public SettingsSliderBase
{
public:
    using SettingsSliderBase::SettingsSliderBase;
    void setSettingFromSource() override;
    void sliderValueChanged (juce::Slider*) override;
};

/** "Screen Brightness": the display of a Mix (by serial) or of the Mix Screen, device address 0.
    A device reporting a value outside 2..100 is set back into that range. */
class ScreenBrightnessSlider : public SettingsSliderBase
{
public:
    using SettingsSliderBase::SettingsSliderBase;
    void setSettingFromSource() override;
    void sliderValueChanged (juce::Slider*) override;

    static constexpr unsigned brightnessAddress = 0;
};
