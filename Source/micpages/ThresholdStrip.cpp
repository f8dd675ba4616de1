/*
 * Lets the mouse drag a threshold marker; mouseDown sets the flag that mouseDrag checks and
 * mouseUp clears.
 */
#include "micpages/ThresholdStrip.h"

#include <cmath>

namespace olvex::micpages
{
ThresholdStrip::ThresholdStrip (MagnitudeOverlay& o, TextSlider& t) : overlay (o), threshold (t) {}
ThresholdStrip::~ThresholdStrip() = default;

void ThresholdStrip::mouseDown (const juce::MouseEvent& e)
{
    const auto marker = overlay.offsetOf ((float) threshold.getValue());
    dragging = std::abs ((float) e.getPosition().y - marker) < (float) grabDistance;
}

void ThresholdStrip::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    threshold.setValue (overlay.levelAt ((float) e.getPosition().y), juce::dontSendNotification);
    // The slider was set silently, so this call is how the subclass learns of the new value.
    thresholdDragged();
}

void ThresholdStrip::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}
} // namespace olvex::micpages
