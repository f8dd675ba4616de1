/*
 * Turns mouse gestures on a band's handle into listener events, leaving the edits to the listener.
 * A press resets the drag origin, then each drag step and the release report only the movement
 * since the previous report.
 */
#include "micpages/HeadsetEQDragControl.h"

HeadsetEQDragControl::HeadsetEQDragControl (std::shared_ptr<HeadsetParameterInterface>& device,
                                            EQPlotCalculator* calculator, int band)
    : HeadsetEQControlData (device, calculator, band)
{
    setSize (16, 16);
    // The handle is drawn from a cached image, so a change of its look shows only after repaint,
    // as in setSelected.
    setBufferedToImage (true);
}

HeadsetEQDragControl::~HeadsetEQDragControl() = default;

void HeadsetEQDragControl::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

void HeadsetEQDragControl::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;
    lastDragOffset = {};
    listeners.call ([this] (Listener& l) { l.eqControlSelected (this); });
}

void HeadsetEQDragControl::reportMove (const juce::MouseEvent& e)
{
    const auto offset = e.getOffsetFromDragStart();
    // Mouse offsets count from the press, so the last one is subtracted: offsets of 3 and then 5
    // report 3 and then 2. A locked axis reports 0 while its offset still advances.
    const auto dx = isFrequencyReadOnly() ? 0 : offset.x - lastDragOffset.x;
    const auto dy = isGainReadOnly() ? 0 : offset.y - lastDragOffset.y;
    lastDragOffset = offset;
    listeners.call ([this, dx, dy] (Listener& l) { l.eqControlMoved (this, dx, dy); });
}

void HeadsetEQDragControl::mouseDrag (const juce::MouseEvent& e) { reportMove (e); }
void HeadsetEQDragControl::mouseUp (const juce::MouseEvent& e) { reportMove (e); }

void HeadsetEQDragControl::mouseDoubleClick (const juce::MouseEvent&)
{
    listeners.call ([this] (Listener& l) { l.eqControlDoubleClick (this); });
}

void HeadsetEQDragControl::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (isQReadOnly())
        return;
    // Only the sign of the wheel counts, so a fast turn is still one step per event.
    const auto direction = wheel.deltaY < 0.0f ? -1 : wheel.deltaY > 0.0f ? 1 : 0;
    listeners.call ([this, direction] (Listener& l) { l.eqControlQChanged (this, direction); });
}

void HeadsetEQDragControl::paint (juce::Graphics& g)
{
    paintHandle (g, getLocalBounds(), getColour(), selected);
}

void HeadsetEQDragControl::paintHandle (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour, bool selected)
{
    const auto w = (float) bounds.getWidth(), h = (float) bounds.getHeight();
    g.setColour (colour);
    // A 16 px handle gets a 12 px dot; below 4 px the size stops at 0 instead of going negative.
    g.fillEllipse (2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f));
    if (selected)
    {
        g.setColour (juce::Colour (0xffa5a2a9));
        g.drawEllipse (0.0f, 0.0f, w, h, 1.0f);
    }
}
