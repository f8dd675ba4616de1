/*
 * Shows the brightness sliders and the dimming delay row, and connects them to the stored
 * settings, the dimmer and the device. The constructor passes the stored dimming settings to the
 * dimmer, and sliderToggled() writes a changed delay back to both. Device family, lookup and
 * serial arrive through separate setters, and bindSliders() combines them. Only the lookup and
 * serial setters call it, so setHardwareType() has to come before them for the sliders to be bound
 * for the right family.
 */
#include "screen/ScreenLightingOptionComponent.h"

#include "common/SettingsFile.h"
#include "mixerpages/MixerScreenDimmer.h"
#include "shell/SettingsSliderComponent.h"

ScreenLightingOptionComponent::ScreenLightingOptionComponent (CustomLookAndFeel* lookAndFeel, std::shared_ptr<MixerScreenDimmer> screenDimmer,
                                                              std::function<float()> unit)
    : dimmer (std::move (screenDimmer)),
      displaySettings (lookAndFeel, "Display Settings", this, false),
      sizeUnit (std::move (unit))
{
    // A damaged setting could dim the display at once or never: the row's range holds.
    const auto dimmerTime = juce::jlimit (minimumDimmerTime, maximumDimmerTime, SettingsFile::getInt ("dimmerTime", defaultDimmerTime));
    const auto clockWhenDimmed = SettingsFile::getBool ("fullScreenClockWhenDimmed", false);
    // The dimmer is optional: without one the row still shows and stores the delay.
    if (dimmer != nullptr)
    {
        if (dimmer->getDimTime() != (double) dimmerTime)
            dimmer->setDimTime (dimmerTime);
        dimmer->setFullScreenClockWhenDimmed (clockWhenDimmed);
    }

    buttonBrightness.getSlider().setRange (4, 40, 1);
    buttonBrightness.getSlider().setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    buttonBrightness.setDimmer (dimmer);
    buttonBrightness.setSettingFromSource();
    // Added without being shown; it appears once setHardwareType() reports a Mix Screen.
    addChildComponent (buttonBrightness);

    screenBrightness.getSlider().setRange (2, 100, 1);
    screenBrightness.getSlider().setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    addAndMakeVisible (screenBrightness);

    auto row = std::make_unique<SettingsSliderComponent> (&displaySettings, lookAndFeel, "Elapsed Time Before Dimming", SystemToggles::dimmingDelay,
                                                          minimumDimmerTime, maximumDimmerTime, 5, dimmerTime, false);
    row->getSlider().setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff23bcba));
    row->getSlider().setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    // Ownership moves to displaySettings here, so the row's colours have to be set before this
    // call.
    displaySettings.addToggleItem (std::move (row));
    displaySettings.makeItemsVisible();
    addAndMakeVisible (displaySettings);
}

ScreenLightingOptionComponent::~ScreenLightingOptionComponent() = default;

void ScreenLightingOptionComponent::sliderToggled (bool, SystemToggles id, juce::Slider* slider)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (id != SystemToggles::dimmingDelay || slider == nullptr)
        return;
    const auto seconds = (int) slider->getValue();
    // Stored even without a dimmer, so the next instance of this component starts with the chosen
    // delay.
    SettingsFile::set ("dimmerTime", seconds);
    if (dimmer != nullptr)
    {
        dimmer->setDimTime (seconds);
        dimmer->screenChanged();
    }
}

void ScreenLightingOptionComponent::setHardwareType (HardwareType type)
{
    hardwareType = type;
    if (type == HardwareType::MixScreen)
        buttonBrightness.setVisible (true);
    else if (type == HardwareType::Mix)
        buttonBrightness.setVisible (false);
    // Showing or hiding the button slider moves the rows below it, and a change of visibility
    // alone does not lay this component out again.
    resized();
}

void ScreenLightingOptionComponent::setMixerParameterInterfaceProvider (IWinUsbDeviceInterfaceProvider* lookup)
{
    // Whichever of lookup and serial arrives second does the binding. Once a serial is set, a null
    // lookup is passed on as well, so the sliders are not left with the earlier pointer.
    deviceLookup = lookup;
    if (serial.isNotEmpty())
        bindSliders();
}

void ScreenLightingOptionComponent::setActiveSerialNumber (const juce::String& newSerial)
{
    serial = newSerial;
    // An empty serial is stored but binds nothing; the sliders keep what they were last given.
    if (serial.isNotEmpty() && deviceLookup != nullptr)
        bindSliders();
}

void ScreenLightingOptionComponent::bindSliders()
{
    if (hardwareType == HardwareType::Mix)
    {
        screenBrightness.setUsbDeviceAccess (deviceLookup);
        screenBrightness.setSerialNumber (serial);
        // The button slider is hidden for a Mix, so it is given neither a lookup nor a serial.
        buttonBrightness.setUsbDeviceAccess (nullptr);
        buttonBrightness.setSerialNumber ({});
    }
    else if (hardwareType == HardwareType::MixScreen)
    {
        // Both sliders get the lookup, but not the active serial, which only the Mix branch hands
        // on.
        screenBrightness.setUsbDeviceAccess (deviceLookup);
        screenBrightness.setSerialNumber ({});
        buttonBrightness.setUsbDeviceAccess (deviceLookup);
        buttonBrightness.setSerialNumber ({});
    }
    else
    {
        // For any other family both sliders keep their bindings and are not read again.
        return;
    }
    // Read only now, after lookup and serial are in place, so that the sliders show the values of
    // the device just bound.
    screenBrightness.setSettingFromSource();
    buttonBrightness.setSettingFromSource();
}

void ScreenLightingOptionComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff272629));
}

void ScreenLightingOptionComponent::resized()
{
    const auto x = sizeUnit != nullptr ? sizeUnit() : (float) juce::jmin (getWidth(), getHeight()) / 26.0f + 0.5f;
    // With x = 25.5, n is 25: the screen slider covers y = 12 to 37 and the next row starts at 42.
    // A visible button slider covers 42 to 67 and moves the settings rows down to 82.
    const auto n = (int) x;
    screenBrightness.setBounds (0, n / 2, 30 * n, n);
    auto top = screenBrightness.getBottom() + (int) (0.2f * x);
    if (buttonBrightness.isVisible())
    {
        buttonBrightness.setBounds (0, top, 30 * n, n);
        top = buttonBrightness.getBottom() + (int) (0.6f * x);
    }
    // Allows one unit of height per item plus one more: a single toggle item and no links give 2
    // rows, 51 pixels at x = 25.5.
    const auto rows = (int) displaySettings.getToggleItems().size() + (int) displaySettings.getLinkItems().size() + 1;
    displaySettings.setBounds (0, top, 30 * n, (int) (x * (float) rows));
}
