#pragma once

#include "micpages/SliderLookAndFeel.h"

/** The slider look for ranges that span both signs: a single value's fill runs from the position
    of 0 to the thumb. Bars and two- or three-value sliders look as with SliderLookAndFeel. */
class CenterSliderLookAndFeel : public SliderLookAndFeel
{
public:
    CenterSliderLookAndFeel();
    ~CenterSliderLookAndFeel() override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;

    /** Where 0 lies along a range, 0..1 from its start: the middle of an empty range, the start
        when the range lies above 0, the end when it lies below. */
    static double proportionOfZero (double rangeStart, double rangeEnd, double proportionOfLengthOfZero);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CenterSliderLookAndFeel)
};
