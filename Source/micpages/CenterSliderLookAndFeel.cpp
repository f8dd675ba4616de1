/*
 * Draws linear sliders whose track is given the position of the value zero as well as the thumb's.
 * Plain horizontal and vertical styles get this treatment; other styles go to the base class
 * unchanged.
 */
#include "micpages/CenterSliderLookAndFeel.h"

CenterSliderLookAndFeel::CenterSliderLookAndFeel() = default;
CenterSliderLookAndFeel::~CenterSliderLookAndFeel() = default;

double CenterSliderLookAndFeel::proportionOfZero (double rangeStart, double rangeEnd, double proportionOfLengthOfZero)
{
    // A range without zero uses its nearer end: 5 to 10 gives 0, and -10 to -5 gives 1. An empty
    // or reversed range gives the middle.
    if (rangeStart >= rangeEnd)
        return 0.5;
    if (rangeStart > 0.0)
        return 0.0;
    if (rangeEnd < 0.0)
        return 1.0;
    return proportionOfLengthOfZero;
}

void CenterSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPos, float minSliderPos, float maxSliderPos,
                                                const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    using S = juce::Slider;
    if (style != S::LinearHorizontal && style != S::LinearVertical)
    {
        SliderLookAndFeel::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto lo = slider.getMinimum(), hi = slider.getMaximum();
    // Only asked inside a proper range: an empty one has no proportions.
    const auto p = (float) proportionOfZero (lo, hi, lo < hi ? slider.valueToProportionOfLength (0.0) : 0.5);
    // Screen y grows downwards, so the vertical case flips the proportion. For an unskewed range
    // of -10 to 30, p is 0.25, and a height of 200 puts zero at y + 150.
    const auto zeroPos = style == S::LinearHorizontal ? (float) x + p * (float) width
                                                      : (float) y + (1.0f - p) * (float) height;
    drawLinearSliderTrack (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider, trackWidth,
                           zeroPos);
}
