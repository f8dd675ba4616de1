#pragma once

#include "ui/CustomLookAndFeel.h"

/** The lighting page's own look: the application's, with linear sliders whose value track starts
    at the position of 0 (so a 0..100 slider fills from its left end and a -10..10 one from its
    middle), a white thumb and a teal track on black. */
class LightingLookAndFeel : public CustomLookAndFeel
{
public:
    LightingLookAndFeel();
    ~LightingLookAndFeel() override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;

    /** min(6, a quarter of the slider's thickness across its track). */
    static float trackWidthFor (float thickness) { return juce::jmin (6.0f, 0.25f * thickness); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightingLookAndFeel)
};
