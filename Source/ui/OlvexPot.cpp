/*
 * Keeps a value within a range and shows it as an arc, a pointer and an optional text label. Drags
 * and wheel steps end in setValue, which limits the value, refreshes the label and angle, tells
 * the listeners and asks for a repaint. Painting relies on the angle and sizes stored by setValue,
 * setRange and resized, so a change to the value or range must refresh them too. Two flags and the
 * pointer position together decide whether the label is seen.
 */
#include "ui/OlvexPot.h"

#include "ui/ValueWidgetHelpers.h"

#include <cmath>

OlvexPot::OlvexPot (double minimumValue, double maximumValue, double intervalValue)
    : minimum (minimumValue), maximum (maximumValue), interval (intervalValue), value (minimumValue)
{
    valueLabel = std::make_unique<juce::Label> ("valueLabel", juce::String());
    valueLabel->setJustificationType (juce::Justification::centred);
    valueLabel->setFont (juce::Font (12.0f, juce::Font::plain));
    valueLabel->setColour (juce::Label::textColourId, juce::Colour (0xffa5a2a9));
    valueLabel->setEditable (false, true, true);
    // The label covers the whole knob, so it must let the mouse through for drags to work; its
    // editor is therefore opened from the knob's own mouseDoubleClick.
    valueLabel->setInterceptsMouseClicks (false, false);

    valueLabel->onEditorShow = [this] {
        if (auto* editor = olvex::ui::prepareValueEditor (*valueLabel, value))
            editor->selectAll();
    };

    valueLabel->onEditorHide = [this] {
        setValue (valueLabel->getText().getDoubleValue(), juce::sendNotification);
        valueLabel->setVisible (pointerIsOver());
    };

    addChildComponent (*valueLabel);
    valueLabel->setVisible (pointerIsOver());
}

OlvexPot::~OlvexPot() = default;

// In min/max mode only the ends have a text: for a range of 0 to 20, 0 gives "Off", 20 gives "Max"
// and 10 gives an empty string. The 0.0001 tolerance absorbs rounding errors in the value.
juce::String OlvexPot::labelTextFor (double v) const
{
    if (! minMaxLabelMode)
        return olvex::ui::formatValue (textFormat, v);
    if (v <= minimum + 0.0001)
        return "Off";
    if (v >= maximum - 0.0001)
        return "Max";
    return {};
}

// Maps the range linearly onto the arc, with angle 0 straight up and positive angles clockwise.
// For 0 to 100, the value 50 gives 0 and 25 gives -0.45 pi, or 81 degrees to the left. The maximum
// must differ from the minimum, as their difference is the divisor.
float OlvexPot::angleFor (double v) const
{
    return startAngle + (float) (v - minimum) * (endAngle - startAngle) / (float) (maximum - minimum);
}

void OlvexPot::setValue (double newValue, juce::NotificationType notification)
{
    newValue = juce::jlimit (minimum, maximum, newValue);

    // The comparison follows the limiting, so pushing past an end that is already reached notifies
    // nobody.
    if (newValue == value)
        return;

    value = newValue;
    valueLabel->setText (labelTextFor (value), juce::dontSendNotification);
    valueAngle = angleFor (value);

    // Listeners are called at once, inside this call, for any type but dontSendNotification. They
    // already see the new value and angle, and must not delete the knob, which repaints
    // afterwards.
    if (notification != juce::dontSendNotification)
        listeners.call ([this] (Listener& l) { l.olvexPotValueChanged (this); });

    repaint();
}

// Pulls the value into the new range without telling the listeners: with a value of 80, a range of
// 0 to 50 leaves 50 silently. The value is not snapped to the new interval.
void OlvexPot::setRange (double newMinimum, double newMaximum, double newInterval)
{
    minimum = newMinimum;
    maximum = newMaximum;
    interval = newInterval;
    value = juce::jlimit (minimum, maximum, value);
    valueAngle = angleFor (value);
    valueLabel->setText (labelTextFor (value), juce::dontSendNotification);
    repaint();
}

void OlvexPot::setMinMaxLabelMode (bool shouldUseMinMaxLabels)
{
    minMaxLabelMode = shouldUseMinMaxLabels;
    valueLabel->setText (labelTextFor (value), juce::dontSendNotification);
    repaint();
}

void OlvexPot::setTextFormat (const juce::String& format)
{
    textFormat = format;
    valueLabel->setText (olvex::ui::formatValue (textFormat, value), juce::dontSendNotification);
}

void OlvexPot::setDrawFromZero (bool shouldDrawFromZero)
{
    drawFromZero = shouldDrawFromZero;
    repaint();
}

void OlvexPot::setShowValueOnHover (bool shouldShow)
{
    showValueOnHover = shouldShow;

    if (shouldShow)
    {
        // If the pointer is already over the knob no mouseEnter will follow, so the label has to
        // be shown here.
        if (valueAlwaysVisible || pointerIsOver())
            valueLabel->setVisible (true);
    }
    else if (! valueAlwaysVisible)
    {
        valueLabel->setVisible (false);
    }
}

void OlvexPot::setValueAlwaysVisible (bool shouldStayVisible)
{
    valueAlwaysVisible = shouldStayVisible;

    if (shouldStayVisible)
    {
        // Staying visible takes effect only together with the hover setting; each setter checks
        // the other's flag, so they may be called in either order.
        if (showValueOnHover)
            valueLabel->setVisible (true);
    }
    else if (! pointerIsOver())
    {
        valueLabel->setVisible (false);
    }
}

//==============================================================================
void OlvexPot::mouseEnter (const juce::MouseEvent&)
{
    if (showValueOnHover)
        valueLabel->setVisible (true);
}

void OlvexPot::mouseExit (const juce::MouseEvent&)
{
    if (! valueAlwaysVisible)
        valueLabel->setVisible (false);
}

void OlvexPot::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // Both are kept for the whole gesture, because mouseDrag works from the press and not from the
    // previous drag event.
    pressPosition = e.getPosition();
    valueAtPress = value;
}

void OlvexPot::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // Starting from valueAtPress keeps the snapping from piling up over many small moves. When the
    // helper yields no candidate, the value stays as it is.
    if (auto candidate = olvex::ui::radialDragValue (pressPosition, e.getPosition(), valueAtPress, minimum, maximum))
        setValue (olvex::ui::snapToInterval (*candidate, interval), juce::sendNotification);
}

void OlvexPot::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isEnabled() && editOnDoubleClick)
        valueLabel->showEditor();
}

void OlvexPot::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled())
        return;

    // One interval per wheel event, whatever the size of the movement; setValue stops it at the
    // ends.
    setValue (wheel.deltaY > 0.0f ? value + interval : value - interval, juce::sendNotification);
}

//==============================================================================
void OlvexPot::resized()
{
    cachedSize = { (float) getWidth(), (float) getHeight() };
    // The ring is 7.5 % of the width, so a knob 80 wide has a ring 6 thick.
    thickness = 0.075f * (float) getWidth();
    centre = { (float) getWidth() * 0.5f, (float) getHeight() * 0.5f };
    valueLabel->setBounds (getLocalBounds());
}

void OlvexPot::paint (juce::Graphics& g)
{
    const auto w = cachedSize.x, h = cachedSize.y, t = thickness;
    const auto arcCentreX = t / 2.0f + (w - t) / 2.0f;
    const auto arcCentreY = t / 2.0f + (h - t) / 2.0f;
    // The radius runs to the middle of the ring so that the stroke stays inside the bounds: at 80
    // wide and 6 thick it is 37, and the ring covers 34 to 40 from the centre.
    const auto radiusX = (w - t) / 2.0f, radiusY = (h - t) / 2.0f;

    juce::Path track;
    track.addCentredArc (arcCentreX, arcCentreY, radiusX, radiusY, 0.0f, startAngle, endAngle, true);

    auto from = startAngle, to = valueAngle;
    if (drawFromZero)
    {
        // For a range of -12 to 12, zero points straight up and the arc grows to either side; for
        // a range starting at 0 it equals the start angle. The range should contain zero, or the
        // arc would leave the track.
        const auto zero = angleFor (0.0);
        from = juce::jmin (valueAngle, zero);
        to = juce::jmax (valueAngle, zero);
    }

    juce::Path valueArc;
    valueArc.addCentredArc (arcCentreX, arcCentreY, radiusX, radiusY, 0.0f, from, to, true);

    // Half a pixel less than the ring's thickness makes the disc reach under the ring, hiding any
    // seam between them.
    const auto body = getLocalBounds().toFloat().reduced (t - 0.5f);
    const auto bodyBounds = body.withSize (juce::jmax (body.getWidth(), 0.0f), juce::jmax (body.getHeight(), 0.0f));
    // Sine for x and negative cosine for y turn the clockwise-from-top angle into a point on the
    // disc's rim; the pointer runs from there halfway to the centre.
    const auto tip = juce::Point<float> (bodyBounds.getCentreX() + bodyBounds.getWidth() * 0.5f * std::sin (valueAngle),
                                         bodyBounds.getCentreY() - bodyBounds.getHeight() * 0.5f * std::cos (valueAngle));
    juce::Path pointer;
    pointer.startNewSubPath (tip);
    pointer.lineTo ((tip + centre) * 0.5f);

    g.setColour (juce::Colour (0xff3a383d));
    g.fillEllipse (bodyBounds);

    g.setColour (juce::Colour (0xff0e0e11));
    g.strokePath (track, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.strokePath (pointer, juce::PathStrokeType (t * 0.25f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (valueColour);
    g.strokePath (valueArc, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
