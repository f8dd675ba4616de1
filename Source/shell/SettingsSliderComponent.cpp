/*
 * Turns the inherited on/off row into a duration row by giving its slider a wider range, a text
 * box and a minutes-and-seconds format. Changes still travel through the base's sliderValueChanged
 * to the listener, whose bool says only whether the value is non-zero. The base's lock is switched
 * off, so the steps of a drag do not start a pause.
 */
#include "shell/SettingsSliderComponent.h"

#include "shell/ShellPalette.h"
#include "ui/DialogFonts.h"

SettingsSliderComponent::SettingsSliderComponent (SettingsToggleComponent::Listener* listener, CustomLookAndFeel* lookAndFeel,
                                                  const juce::String& label, SystemToggles id, int minimum, int maximum, int interval,
                                                  int initialValue, bool insetStyle)
    : SettingsToggleComponent (listener, lookAndFeel, label, id, initialValue != 0, insetStyle, false)
{
    auto& slider = getSlider();
    // Must come before setValue: the base leaves the range at 0..1, which would cut an initial 185
    // down to 1.
    slider.setRange (minimum, maximum, interval);
    slider.setColour (juce::Slider::textBoxTextColourId, olvex::shellPalette::accent);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setValue (initialValue, juce::dontSendNotification);
    slider.textFromValueFunction = [] (double value) { return valueToMMSS (value); };
    slider.updateText();
}

juce::String SettingsSliderComponent::valueToMMSS (double seconds)
{
    const int s = (int) seconds;
    // Division truncates toward zero and the rest keeps the sign: 185 gives 3 and 185 - 180 = 5.
    // There is no hours part, so 3600 reads "60m 0s".
    const int minutes = s / 60;
    const int rest = s - 60 * minutes;
    return juce::String (minutes) + "m " + juce::String (rest) + "s";
}

void SettingsSliderComponent::resized()
{
    const int w = getWidth();
    const float u = unitFor (w);
    const float h = juce::jmin (0.5f * u, 25.0f);

    auto& label = getLabel();
    // Set before the bounds, because getStringWidth measures in the row label's font.
    label.setFont (dialogBoldFont (*this, h));
    label.setBounds ((int) ((isInsetStyle() ? 2.9f : 1.05f) * u), (int) (0.05f * u), (int) (1.1f * (float) getStringWidth (label.getText())),
                     (int) (1.3f * h));

    auto& slider = getSlider();
    slider.setBounds ((int) (9.0f * u), (int) (0.03f * u), (int) (7.3f * u), (int) (1.1f * h));

    // The box is as wide as the longest duration shown, "5m 0s", in a plain 18-point face.
    const int boxWidth = (int) (juce::TextLayoutCompat::getStringWidth (juce::Font (18.0f), valueToMMSS (300)) + 0.5f) + (int) (0.02f * (float) w);
    const int boxHeight = slider.getHeight();
    // Applied only when something differs, so a repeated layout at the same size leaves the box
    // alone.
    if (slider.getTextBoxPosition() != juce::Slider::TextBoxLeft || slider.isTextBoxEditable()
        || slider.getTextBoxWidth() != boxWidth || slider.getTextBoxHeight() != boxHeight)
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, true, boxWidth, boxHeight);

    // Empty bounds keep the inherited button out of sight and out of the mouse's reach.
    getToggleButton().setBounds ({});
}
