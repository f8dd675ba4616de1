/*
 * Does the stateless arithmetic and text work behind dragged value controls: a drag becomes a
 * value, a value is snapped or formatted, and a label's open editor is styled to take a typed one.
 */
#include "ui/ValueWidgetHelpers.h"

#include <cmath>

namespace olvex::ui
{

std::optional<double> radialDragValue (juce::Point<int> press, juce::Point<int> now, double atPress, double lo,
                                       double hi)
{
    const int dx = now.x - press.x;
    const int up = press.y - now.y;
    // The angle runs clockwise from straight up, so the rising half spans -45 to 135 degrees.
    const float direction = std::atan2 ((float) dx, (float) up);
    const double distance = (double) (int) std::sqrt ((double) dx * dx + (double) up * up);
    // Pixels from lo to the pressed value. In a range of 0 to 100 pressed at 25, p is 50: 30
    // pixels right give 25 + 75 * 30 / 150 = 40, 30 pixels left give 25 * (30 - 50) / -50 = 10.
    // Neither result is clamped, so a long drag runs past the range.
    const double p = 200.0 * (atPress - lo) / (hi - lo);

    if (direction > -0.7853982f && direction <= 2.3561945f)
    {
        if (200.0 - p <= 0.0)
            return std::nullopt;
        return atPress + (hi - atPress) * distance / (200.0 - p);
    }

    if (p <= 0.0)
        return std::nullopt;
    return lo + (atPress - lo) * (distance - p) / (0.0 - p);
}

double snapToInterval (double value, double interval)
{
    // Zero would divide by zero; zero and negative intervals mean no snapping.
    if (interval <= 0.0)
        return value;
    return std::round (value / interval) * interval;
}

juce::String formatValue (const juce::String& format, double value)
{
    return juce::String::formatted (format, value);
}

juce::TextEditor* prepareValueEditor (juce::Label& label, double value)
{
    auto* editor = label.getCurrentTextEditor();
    if (editor == nullptr)
        return nullptr;

    const auto h = (int) label.getFont().getHeight();
    editor->setBounds (label.getX(), label.getY() + (label.getHeight() - h) / 2, label.getWidth(), h);
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::textColourId, label.findColour (juce::Label::textColourId));
    editor->setJustification (juce::Justification::centred);
    editor->setText (juce::String (value), true);
    return editor;
}

} // namespace olvex::ui
