/*
 * Turns a left-button drag into a fader value: the press anchors the dragger, then each drag step
 * moves and clamps the handle, derives the value from its place and tells the listeners.
 */
#include "MixerSliderDragControl.h"

#include "MixerSliderScale.h"

MixerSliderDragControl::MixerSliderDragControl() = default;

void MixerSliderDragControl::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;
    dragger.startDraggingComponent (this, e);
    for (auto* l : listeners)
        l->mixerSliderClicked();
}

void MixerSliderDragControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;
    // x is read before dragComponent, which moves the handle on both axes; putting it back with
    // the clamped y keeps the handle in its column.
    const int x = getX();
    dragger.dragComponent (this, e, nullptr);
    const int y = olvex::fader::clampHandleY (getY(), getWidth(), getHeight());
    setTopLeftPosition (x, y);
    value = olvex::fader::valueAtHandleY (y, getWidth(), getHeight());
    for (auto* l : listeners)
        l->mixerSliderValueChanged (value);
}

bool MixerSliderDragControl::hitTest (int x, int y)
{
    return x >= 0 && x <= getWidth() && y >= 0 && y <= getHeight();
}

void MixerSliderDragControl::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffdcdcdc));
    g.setColour (juce::Colour (0xff0e0e11));
    g.drawRect (getLocalBounds(), 1);
}
