/*
 * Turns drags, wheel moves, arrow clicks and typed text into one bounded number shown in a label.
 * They all end in setValue, which clamps, rewrites the label and tells the listeners. A drag works
 * from the point and value stored by mouseDown, in log10 units when the scale is logarithmic, and
 * is the only input snapped to the interval.
 */
#include "ui/TextSlider.h"

#include "ui/ValueWidgetHelpers.h"

#include <cmath>

namespace
{
const juce::Colour buttonNormal (0xffa5a2a9);
const juce::Colour buttonOver (0xffeeeef3);

juce::Path triangle (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path p;
    p.addTriangle (a, b, c);
    return p;
}
} // namespace

TextSlider::TextSlider (double minimumValue, double maximumValue, double intervalValue, juce::String format,
                        bool isLogarithmic)
    : minimum (minimumValue), maximum (maximumValue), interval (intervalValue), value (minimumValue),
      textFormat (std::move (format)), logarithmic (isLogarithmic),
      decrementButton ({}, buttonNormal, buttonOver, buttonOver),
      incrementButton ({}, buttonNormal, buttonOver, buttonOver)
{
    // The drag limits are kept as logarithms, so a logarithmic slider needs a minimum above zero.
    if (logarithmic)
    {
        logMinimum = std::log10 (minimum);
        logMaximum = std::log10 (maximum);
    }

    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setEditable (false, true, true);
    // The label lets the mouse through, so drags and double-clicks reach the slider, which opens
    // the editor itself and can refuse while not interactive.
    valueLabel.setInterceptsMouseClicks (false, false);

    valueLabel.onEditorShow = [this] {
        auto* editor = olvex::ui::prepareValueEditor (valueLabel, value);
        if (editor == nullptr)
            return;

        editorFocus.editor = editor;
        editorFocus.startTimer (30);
    };

    valueLabel.onEditorHide = [this] {
        // Text without a leading number parses as 0, which setValue then clamps into the range.
        setValue (valueLabel.getText().getDoubleValue(), juce::sendNotification);
    };

    // The triangles are drawn in a unit square; the button scales them to its size and keeps their
    // proportions.
    decrementButton.setShape (triangle ({ 1.0f, 0.0f }, { 0.0f, 0.5f }, { 1.0f, 1.0f }), false, true, false);
    decrementButton.onClick = [this] {
        if (interactive)
            setValue (value - interval, juce::sendNotification);
    };

    incrementButton.setShape (triangle ({ 0.0f, 0.0f }, { 1.0f, 0.5f }, { 0.0f, 1.0f }), false, true, false);
    incrementButton.onClick = [this] {
        // Steps start from the current value, not from a grid: with interval 1, 3.7 becomes 4.7.
        // Near the end setValue clamps the result.
        if (interactive)
            setValue (value + interval, juce::sendNotification);
    };

    addAndMakeVisible (decrementButton);
    addAndMakeVisible (incrementButton);
    addAndMakeVisible (valueLabel);

    valueLabel.setText (olvex::ui::formatValue (textFormat, value), juce::dontSendNotification);
}

TextSlider::~TextSlider() = default;

void TextSlider::setValue (double newValue, juce::NotificationType notification)
{
    newValue = juce::jlimit (minimum, maximum, newValue);
    const auto old = value;
    value = newValue;

    // Rewritten even when unchanged, so a typed text that parsed to the same value is reformatted.
    valueLabel.setText (olvex::ui::formatValue (textFormat, value), juce::dontSendNotification);

    // Listeners hear only of real changes, so pressing an arrow at the limit stays silent.
    if (notification != juce::dontSendNotification && value != old)
        listeners.call ([this] (Listener& l) { l.textSliderValueChanged (this); });
}

void TextSlider::mouseDown (const juce::MouseEvent& e)
{
    pressPosition = e.getPosition();
    // Every drag event is measured from this value, so rounding in one event does not carry over
    // into the next.
    valueAtPress = logarithmic ? std::log10 (value) : value;
}

void TextSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! interactive)
        return;

    const auto lo = logarithmic ? logMinimum : minimum;
    const auto hi = logarithmic ? logMaximum : maximum;
    auto candidate = olvex::ui::radialDragValue (pressPosition, e.getPosition(), valueAtPress, lo, hi);

    if (! candidate)
        return;

    // Back to the linear scale before snapping, since the interval is in linear units: a candidate
    // of 3 becomes 1000.
    const auto linear = logarithmic ? std::pow (10.0, *candidate) : *candidate;
    setValue (olvex::ui::snapToInterval (linear, interval), juce::sendNotification);
}

void TextSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (interactive)
        valueLabel.showEditor();
}

void TextSlider::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! interactive)
        return;

    setValue (wheel.deltaY > 0.0f ? value + interval : value - interval, juce::sendNotification);
}

void TextSlider::resized()
{
    const auto w = getWidth(), h = getHeight();

    // The flag set by setShowStepButtons takes effect here, at the next resized().
    decrementButton.setVisible (showStepButtons);
    incrementButton.setVisible (showStepButtons);

    if (! showStepButtons)
    {
        valueLabel.setBounds (0, 0, w, h);
        return;
    }

    // The left arrow gets its width first, then the right one, and the label takes the rest: w =
    // 15 gives 10, 5 and 0.
    const auto lw = juce::jmin (w, stepButtonWidth);
    const auto rw = juce::jmin (w - lw, stepButtonWidth);
    decrementButton.setBounds (0, 0, lw, h);
    incrementButton.setBounds (w - rw, 0, rw, h);
    valueLabel.setBounds (lw, 0, w - lw - rw, h);
}

void TextSlider::EditorFocus::timerCallback()
{
    // Makes the timer fire once; the editor may have closed in the meantime, in which case the
    // safe pointer is null.
    stopTimer();
    if (auto* ed = editor.getComponent())
    {
        ed->grabKeyboardFocus();
        ed->setHighlightedRegion ({ 0, ed->getTotalNumChars() });
    }
}
