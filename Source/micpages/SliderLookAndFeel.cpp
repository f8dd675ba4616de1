#include "micpages/SliderLookAndFeel.h"

namespace
{
bool isHorizontalStyle (juce::Slider::SliderStyle style)
{
    using S = juce::Slider;
    return style == S::LinearHorizontal || style == S::LinearBar || style == S::TwoValueHorizontal
           || style == S::ThreeValueHorizontal;
}
} // namespace

SliderLookAndFeel::SliderLookAndFeel()
{
    setColour (juce::Slider::thumbColourId, juce::Colour (0xffc1bec7));
    setColour (juce::Slider::trackColourId, juce::Colour (0xff23bcba));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff23bcba));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xff1e1d1f));
}

SliderLookAndFeel::~SliderLookAndFeel() = default;

juce::Font SliderLookAndFeel::getLabelFont (juce::Label&)
{
    return boldFont->withHeight (18.0f);
}

int SliderLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    return thumbDiameter;
}

juce::Label* SliderLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setEditable (false, true, false);

    // The pending select lives in the callback, so it goes with the label.
    auto pending = std::make_shared<std::unique_ptr<olvex::ScheduledCall>>();
    juce::Component::SafePointer<juce::Slider> owner (&slider);
    label->onEditorShow = [label, owner, pending] {
        if (auto* s = owner.getComponent())
            *pending = labelOnEditorShow (*s, *label);
    };
    return label;
}

std::unique_ptr<olvex::ScheduledCall> SliderLookAndFeel::labelOnEditorShow (juce::Slider& slider, juce::Label& label)
{
    auto* editor = label.getCurrentTextEditor();
    if (editor == nullptr)
        return nullptr;

    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::textColourId, label.findColour (juce::Label::textColourId));
    editor->setJustification (juce::Justification::centred);
    editor->setText (slider.getTextFromValue (slider.getValue()), true);

    juce::Component::SafePointer<juce::TextEditor> safe (editor);
    return olvex::Clock::get().callAfter (selectDelayMs, [safe] {
        if (auto* e = safe.getComponent())
        {
            e->grabKeyboardFocus();
            e->setHighlightedRegion ({ 0, e->getTotalNumChars() });
        }
    });
}

void SliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos,
                                          const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    drawTrack (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider, std::nullopt);
}

void SliderLookAndFeel::drawTrack (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                   juce::Slider& slider, std::optional<float> fillStart)
{
    using S = juce::Slider;
    const bool horizontal = isHorizontalStyle (style);
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // Bars are drawn as the application's look draws them: one track-coloured rectangle.
    if (style == S::LinearBar || style == S::LinearBarVertical)
    {
        CustomLookAndFeel::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const bool twoValue = style == S::TwoValueHorizontal || style == S::TwoValueVertical;
    const bool threeValue = style == S::ThreeValueHorizontal || style == S::ThreeValueVertical;

    auto along = [&] (float pos) {
        return horizontal ? juce::Point<float> (pos, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, pos);
    };

    const auto start = horizontal ? juce::Point<float> (fx, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, fy + fh);
    const auto end = horizontal ? juce::Point<float> (fx + fw, start.y) : juce::Point<float> (start.x, fy);
    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.startNewSubPath (start);
    background.lineTo (end);
    g.setColour (slider.findColour (S::backgroundColourId));
    g.strokePath (background, stroke);

    juce::Point<float> fillFrom, fillTo;
    if (twoValue || threeValue)
    {
        fillFrom = along (minSliderPos);
        fillTo = threeValue ? along (sliderPos) : along (maxSliderPos);
    }
    else
    {
        fillFrom = fillStart ? along (*fillStart) : start;
        fillTo = along (sliderPos);
    }

    juce::Path value;
    value.startNewSubPath (fillFrom);
    value.lineTo (fillTo);
    g.setColour (slider.findColour (S::trackColourId));
    g.strokePath (value, stroke);

    const auto thumbColour = slider.findColour (S::thumbColourId);
    if (! twoValue)
    {
        const auto d = (float) getSliderThumbRadius (slider);
        g.setColour (thumbColour);
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (threeValue ? along (sliderPos) : fillTo));
    }

    if (twoValue || threeValue)
    {
        const auto s = juce::jmin (trackWidth, 0.4f * (horizontal ? fh : fw));
        const auto size = (float) thumbDiameter;
        if (horizontal)
        {
            drawPointer (g, minSliderPos - s, juce::jmax (0.0f, fy + fh * 0.5f - size), size, thumbColour, 2);
            drawPointer (g, maxSliderPos - trackWidth, juce::jmin (fy + fh - size, fy + fh * 0.5f), size, thumbColour, 4);
        }
        else
        {
            drawPointer (g, juce::jmax (0.0f, fx + fw * 0.5f - size), minSliderPos - trackWidth, size, thumbColour, 1);
            drawPointer (g, juce::jmin (fx + fw - size, fx + fw * 0.5f), maxSliderPos - s, size, thumbColour, 3);
        }
    }
}
