/*
 * Runs a settings row with two controls, a two-position slider and a toggle button, that report to
 * one listener. Slider changes pass through sliderValueChanged, which can refuse them for a while
 * after an accepted one; button clicks go through toggleButtonClicked, which hands over a null
 * slider. showState sets both controls without a report. The layout here places the label and the
 * button, and leaves the slider's bounds to a derived class such as SettingsSliderComponent.
 */
#include "shell/SettingsToggleComponent.h"

#include "shell/ShellPalette.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/DialogFonts.h"

using namespace olvex::shellPalette;

SettingsToggleComponent::SettingsToggleComponent (Listener* l, CustomLookAndFeel* lookAndFeel, const juce::String& label,
                                                  SystemToggles id, bool initialState, bool inset, bool lock)
    : rowLabel (label, label), onOffSlider (label + "slider"), insetStyle (inset), listener (l), toggleId (id), lockAfterChange (lock)
{
    setLookAndFeel (lookAndFeel);

    rowLabel.setJustificationType (juce::Justification::centredLeft);
    rowLabel.setColour (juce::Label::textColourId, captionText);
    rowLabel.setMinimumHorizontalScale (1.0f);
    rowLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (rowLabel);

    onOffSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // An interval as long as the range leaves only the values 0 and 1, so a drag cannot stop in
    // between.
    onOffSlider.setRange (0.0, 1.0, 1.0);
    onOffSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    onOffSlider.setValue (initialState ? 1.0 : 0.0, juce::dontSendNotification);
    onOffSlider.setColour (juce::Slider::thumbColourId, lightText);
    onOffSlider.setColour (juce::Slider::trackColourId, accent);
    onOffSlider.setColour (juce::Slider::backgroundColourId, insetStyle ? line : panel);
    onOffSlider.addListener (this);
    addAndMakeVisible (onOffSlider);

    toggleButton.setColour (juce::ToggleButton::tickColourId, accent);
    toggleButton.onClick = [this] { toggleButtonClicked(); };
    addAndMakeVisible (toggleButton);
}

SettingsToggleComponent::~SettingsToggleComponent()
{
    onOffSlider.removeListener (this);
    // The look and feel belongs to the caller, so the row drops its pointer before going away.
    setLookAndFeel (nullptr);
}

void SettingsToggleComponent::paint (juce::Graphics& g)
{
    const float u = unitFor (getWidth());
    g.setColour (panel);
    // A one-pixel rule at 70% of the row's height, running from 1.05 to 16.05 units.
    g.drawRect (juce::Rectangle<float> (1.05f * u, 0.7f * (float) getHeight(), 15.0f * u, 1.0f), 1.0f);
}

void SettingsToggleComponent::resized()
{
    const float u = unitFor (getWidth());
    const float f = textHeightFor (getWidth());
    const auto font = dialogBoldFont (*this, f);
    if (rowLabel.getFont() != font)
        rowLabel.setFont (font);

    // The spare tenth gives text 100 pixels wide a 110-pixel label; the label's minimum scale of 1
    // does not let the text be squeezed to fit.
    rowLabel.setBounds ((int) ((insetStyle ? 2.9f : 1.05f) * u), (int) (0.05f * u),
                        (int) (1.1f * (float) getStringWidth (rowLabel.getText())), (int) (1.3f * f));
    toggleButton.setBounds ((int) (15.3f * u), (int) (0.03f * u), (int) (1.3f * u), (int) (1.1f * f));
}

int SettingsToggleComponent::getStringWidth (const juce::String& text) const
{
    // Adding a half before truncating rounds to the nearest pixel: 41.6 gives 42 and 41.4 gives
    // 41.
    return (int) (juce::TextLayoutCompat::getStringWidth (rowLabel.getFont(), text) + 0.5f);
}

void SettingsToggleComponent::showState (bool isOn)
{
    // Without a notification sliderValueChanged does not run, so a state shown by the owner
    // neither starts the lock nor is undone by it.
    onOffSlider.setValue (isOn ? 1.0 : 0.0, juce::dontSendNotification);
    toggleButton.setToggleState (isOn, juce::dontSendNotification);
    onOffSlider.repaint();
}

void SettingsToggleComponent::toggleButtonClicked()
{
    resized();
    if (listener != nullptr)
        listener->sliderToggled (toggleButton.getToggleState(), toggleId, nullptr);
}

void SettingsToggleComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &onOffSlider)
        return;

    if (! changesAllowed)
    {
        // The slider has already moved when this runs, so flipping its value restores the old one:
        // a refused move from 1 to 0 goes back to 1. This relies on there being just two values.
        onOffSlider.setValue (onOffSlider.getValue() == 0.0 ? 1.0 : 0.0, juce::dontSendNotification);
        resized();
        return;
    }

    if (lockAfterChange)
    {
        // Locked before the listener is called, so a further slider change made during that call
        // is already refused. The change that starts the lock is still reported below.
        changesAllowed = false;
        changeLock = olvex::Clock::get().callAfter (changeLockMs, [this] { changesAllowed = true; });
    }
    if (listener != nullptr)
        listener->sliderToggled (onOffSlider.getValue() != 0.0, toggleId, &onOffSlider);
}
