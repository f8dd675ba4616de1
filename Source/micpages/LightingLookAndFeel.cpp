#include "micpages/LightingLookAndFeel.h"

LightingLookAndFeel::LightingLookAndFeel()
{
    setColour (juce::Slider::thumbColourId, juce::Colour (0xffffffff));
    setColour (juce::Slider::trackColourId, juce::Colour (0xff5eb9b9));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xff000000));
}

LightingLookAndFeel::~LightingLookAndFeel() = default;

void LightingLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float minSliderPos, float maxSliderPos,
                                            const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (slider.isBar())
    {
        // A filled bar in the track colour, no outline.
        CustomLookAndFeel::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }
    if (slider.isTwoValue() || slider.isThreeValue())
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // From where the slider itself places 0: its middle for an empty range, an end when 0 lies
    // outside the range.
    const auto thickness = (float) (slider.isHorizontal() ? height : width);
    drawLinearSliderTrack (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider,
                           trackWidthFor (thickness), (float) slider.getPositionOfValue (0.0));
}
