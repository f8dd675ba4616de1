/*
 * Turns mouse presses and drags over the level display into threshold changes. mouseDown decides
 * whether the marker was grabbed, and drags have an effect until mouseUp clears that.
 */
#include "micpages/ThresholdControl.h"

#include <cmath>

namespace olvex::micpages
{
DynamicsPanel::ThresholdControl::ThresholdControl (DynamicsPanel& p, MagnitudeOverlay& o) : panel (p), overlay (o) {}
DynamicsPanel::ThresholdControl::~ThresholdControl() = default;

void DynamicsPanel::ThresholdControl::mouseDown (const juce::MouseEvent& e)
{
    const auto marker = overlay.offsetOf ((float) panel.thresholdSlider.getValue());
    // Strictly less: with the marker at 100, a press at 115 grabs it and one at 116 does not.
    dragging = std::abs ((float) e.getPosition().y - marker) < (float) grabDistance;
}

void DynamicsPanel::ThresholdControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    panel.thresholdSlider.setValue (overlay.levelAt ((float) e.getPosition().y), juce::dontSendNotification);
    panel.report (Control::threshold);
    panel.repaint();
}

void DynamicsPanel::ThresholdControl::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}
} // namespace olvex::micpages
