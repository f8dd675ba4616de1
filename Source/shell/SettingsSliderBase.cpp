/*
 * Ties a labelled slider to a brightness kept elsewhere. The owner supplies the source first and
 * then calls setSettingFromSource to load the slider; later movements arrive in sliderValueChanged
 * and are written out. The LED row works through the dimmer, while the screen row looks its
 * display up again for each read and write.
 */
#include "shell/SettingsSliderBase.h"

#include "devices/MixParameterInterface.h"
#include "shell/ShellPalette.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

namespace
{
std::shared_ptr<MixParameterInterface> findDisplay (IWinUsbDeviceInterfaceProvider& devices, juce::String serial)
{
    return serial.isNotEmpty() ? devices.getMixParameterInterfaceForSN (serial) : devices.getMixScreenParameterInterface();
}
} // namespace

SettingsSliderBase::SettingsSliderBase (const juce::String& text) : labelText (text)
{
    label.setText (labelText, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    // A copy, so the new height stays with this label and does not alter the look and feel's font.
    auto font = *sliderLookAndFeel.boldFont;
    font.setHeight (17.0f);
    label.setFont (font);
    addAndMakeVisible (label);

    slider.setLookAndFeel (&sliderLookAndFeel);
    slider.setColour (juce::Slider::thumbColourId, olvex::shellPalette::lightText);
    slider.setColour (juce::Slider::trackColourId, olvex::shellPalette::accent);
    slider.setColour (juce::Slider::backgroundColourId, olvex::shellPalette::panel);
    slider.setSliderSnapsToMousePosition (true);
    slider.addListener (this);
    addAndMakeVisible (slider);
}

SettingsSliderBase::~SettingsSliderBase()
{
    slider.removeListener (this);
    // The look and feel is declared after the slider and so destroyed before it; the slider must
    // let go of it here.
    slider.setLookAndFeel (nullptr);
}

void SettingsSliderBase::resized()
{
    const int w = getWidth(), h = getHeight();
    const float u = (float) w / 26.0f + 0.5f;
    slider.setBounds ((int) (9.0f * u), 0, (int) (7.3f * u), (int) (u * 0.5f * 1.1f));
    // Three fifths of the row would run under the slider: the label ends where the slider starts.
    const int labelX = (int) u;
    // Reads the slider's position, so the slider is placed first. At a width of 520, u is 20.5,
    // the slider starts at 184 and the label gets 184 - 20 = 164 pixels.
    label.setBounds (labelX, 0, juce::jlimit (0, 3 * w / 5, slider.getX() - labelX), h / 2);
    slider.setMouseDragSensitivity (juce::jmax (1, (int) (0.94 * slider.getWidth())));
}

void LEDBrightnessSlider::setSettingFromSource()
{
    // Silent, so that loading does not come back through sliderValueChanged as a write.
    if (auto* d = getDimmer())
        getSlider().setValue ((double) d->getLEDbrightness(), juce::dontSendNotification);
}

void LEDBrightnessSlider::sliderValueChanged (juce::Slider* changed)
{
    if (changed != &getSlider())
        return;
    if (auto* d = getDimmer())
        d->setLEDbrightness ((unsigned) (int) getSlider().getValue());
}

void ScreenBrightnessSlider::setSettingFromSource()
{
    auto* devices = getUsbDeviceAccess();
    if (devices == nullptr)
        return;
    auto display = findDisplay (*devices, getSerialNumber());
    if (display == nullptr)
        return;

    // A display that reports 0 or 1 (dark) or more than 100 (or a negative value) is brought
    // back into its range.
    unsigned value = display->getParameter (brightnessAddress);
    if (value <= 1 || value >= 101)
    {
        // As unsigned, a negative reading is a huge number and becomes 100, just as 250 does; 0
        // and 1 become 2.
        value = value <= 1 ? 2u : 100u;
        display->setParameter (brightnessAddress, value);
    }

    // Unlike the LED row, this notifies: if the slider's value changes, sliderValueChanged runs
    // later from the message loop and writes it to the display looked up then.
    getSlider().setValue ((double) value, juce::sendNotificationAsync);
}

void ScreenBrightnessSlider::sliderValueChanged (juce::Slider* changed)
{
    if (changed != &getSlider())
        return;
    auto* devices = getUsbDeviceAccess();
    if (devices == nullptr)
        return;
    if (auto display = findDisplay (*devices, getSerialNumber()))
        display->setParameter (brightnessAddress, (unsigned) (int) getSlider().getValue());
}
