#pragma once

#include "common/Clock.h"
#include "ui/CustomLookAndFeel.h"

#include <memory>

/** The one look of the device pages' linear sliders: a dark 8 px track with a teal value fill, a
    light 16 px thumb, and a teal text box that opens for typing on a double-click with its whole
    text selected. Each panel owns its own instance and detaches its sliders before it goes. */
class SliderLookAndFeel : public CustomLookAndFeel
{
public:
    SliderLookAndFeel();
    ~SliderLookAndFeel() override;

    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** Styles the editor the text box has just opened and fills it with the slider's own text;
        30 ms later on the application clock the editor, if it still exists, takes the focus and
        selects all of it. The returned call is that deferred step (null when the label has no
        editor); destroying it cancels the step. */
    static std::unique_ptr<olvex::ScheduledCall> labelOnEditorShow (juce::Slider&, juce::Label&);

    static constexpr float trackWidth = 8.0f;
    static constexpr int thumbDiameter = 16;
    static constexpr int selectDelayMs = 30;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLookAndFeel)
};
