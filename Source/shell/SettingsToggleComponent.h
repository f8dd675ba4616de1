#pragma once

#include <JuceHeader.h>
#include "common/Clock.h"
#include "shell/SystemToggles.h"

#include <memory>

class CustomLookAndFeel;

/** One labelled on/off row of a settings page. It reports changes to its listener with its id;
    what the id means is the page's business. The row shows its toggle button; the slider it also
    carries is given no area here (the slider rows derived from it place theirs).

    With the change lock, a reported slider change locks the slider for 5000 ms: changes in that
    time are put back silently. Clicks on the toggle button are never locked. */
class SettingsToggleComponent : public juce::Component, public juce::Slider::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** `slider` is null when the toggle button was clicked. */
        virtual void sliderToggled (bool isOn, SystemToggles id, juce::Slider* slider) = 0;
    };

    static constexpr int changeLockMs = 5000;

    SettingsToggleComponent (Listener* listener, CustomLookAndFeel* lookAndFeel, const juce::String& label, SystemToggles id,
                             bool initialState, bool insetStyle, bool lockAfterChange);
    ~SettingsToggleComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

    /** Shows a stored state on the slider and the toggle button without telling anyone, so that
        showing a value never writes it back. */
    void showState (bool isOn);

    SystemToggles getToggleId() const noexcept { return toggleId; }
    bool isInsetStyle() const noexcept { return insetStyle; }
    bool areChangesAllowed() const noexcept { return changesAllowed; }

    juce::Label& getLabel() noexcept { return rowLabel; }
    juce::Slider& getSlider() noexcept { return onOffSlider; }
    juce::ToggleButton& getToggleButton() noexcept { return toggleButton; }

    /** Width of text in the label's current font, rounded. */
    int getStringWidth (const juce::String& text) const;

    /** The layout unit of a settings widget of that width, and its text height. */
    static float unitFor (int width) { return (float) width / 26.0f + 0.5f; }
    static float textHeightFor (int width) { return juce::jmin (25.0f, unitFor (width) / 2.0f); }

private:
    void toggleButtonClicked();

    juce::Label rowLabel;
    juce::Slider onOffSlider;
    juce::ToggleButton toggleButton;
    const bool insetStyle;
    Listener* const listener;
    const SystemToggles toggleId;
    const bool lockAfterChange;
    bool changesAllowed = true;
    std::unique_ptr<olvex::ScheduledCall> changeLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsToggleComponent)
};
