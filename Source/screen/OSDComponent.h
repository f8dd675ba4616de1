#pragma once

#include "common/HardwareType.h"
#include "screen/OSDComponentListener.h"
#include "screen/OSDThemePicker.h"
#include "screen/ScreenLightingOptionComponent.h"

#include <memory>

class CustomLookAndFeel;
class MixerScreenDimmer;

/** The display settings page: the device's name with " Theme Selection", the theme picker in a
    viewport, and the screen lighting options below "Screen Lighting Options". A picked theme goes
    to the renderer of the device shown (the listener). Every size derives from the unit
    min (width, height) / 26 + 0.5. Message thread. */
class OSDComponent : public juce::Component, public OSDThemePicker::Listener
{
public:
    using Listener = OSDComponentListener;

    explicit OSDComponent (CustomLookAndFeel* lookAndFeel);
    ~OSDComponent() override;

    /** Builds every child; once, after construction. */
    void initializeComponents (std::shared_ptr<MixerScreenDimmer> dimmer);

    void setHardwareName (const juce::String& name);
    /** The name only; the title is not rebuilt. */
    void setDeviceName (const juce::String& name) { deviceName = name; }
    void setHardwareType (HardwareType const& type);
    void setMixerParameterInterfaceProvider (IWinUsbDeviceInterfaceProvider* lookup);
    void setActiveSerialNumber (const juce::String& serial);
    void setNewTheme (lumavoThemes const& theme) override;

    void setListener (Listener* l) noexcept { listener = l; }
    Listener* getListener() const noexcept { return listener; }

    float getSizeUnit() const noexcept { return (float) juce::jmin (getWidth(), getHeight()) / 26.0f + 0.5f; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::String& getDeviceName() const noexcept { return deviceName; }
    HardwareType getHardwareType() const noexcept { return hardwareType; }
    juce::Label& getTitleLabel() noexcept { return *titleLabel; }
    juce::Label& getSectionLabel() noexcept { return *sectionLabel; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    OSDThemePicker* getThemePicker() noexcept { return picker.get(); }
    ScreenLightingOptionComponent* getLightingOptions() noexcept { return options.get(); }

private:
    CustomLookAndFeel* const lookAndFeel;
    juce::String deviceName;
    const juce::String titleSuffix { " Theme Selection" };
    HardwareType hardwareType = HardwareType::None;
    std::shared_ptr<juce::Label> titleLabel, sectionLabel;
    juce::Viewport viewport;
    std::unique_ptr<OSDThemePicker> picker;
    std::unique_ptr<ScreenLightingOptionComponent> options;
    Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE (OSDComponent)
};
