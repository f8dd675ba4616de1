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

    const bool horizontal = slider.isHorizontal();
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    const auto trackWidth = trackWidthFor (horizontal ? fh : fw);

    auto onTrack = [&] (float pos) {
        return horizontal ? juce::Point<float> (pos, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, pos);
    };
    const auto start = horizontal ? juce::Point<float> (fx, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, fy + fh);
    const auto end = horizontal ? juce::Point<float> (fx + fw, start.y) : juce::Point<float> (start.x, fy);
    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.startNewSubPath (start);
    background.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (background, stroke);

    // From where the slider itself places 0: its middle for an empty range, an end when 0 lies
    // outside the range.
    const auto thumb = onTrack (sliderPos);
    juce::Path value;
    value.startNewSubPath (onTrack (slider.getPositionOfValue (0.0)));
    value.lineTo (thumb);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.strokePath (value, stroke);

    const auto diameter = (float) getSliderThumbRadius (slider);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (thumb));
}
