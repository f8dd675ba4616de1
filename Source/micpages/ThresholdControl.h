#pragma once

#include "micpages/DynamicsPanel.h"
#include "micpages/MagnitudeOverlay.h"

#include <JuceHeader.h>

namespace olvex::micpages
{
/** The invisible strip over a dynamics panel's level display through which its threshold marker
    is dragged: a press within 16 px of the marker grabs it, a drag sets the threshold slider
    (without its notification) to the level under the mouse, reports `threshold` and repaints the
    panel. */
class DynamicsPanel::ThresholdControl : public juce::Component
{
public:
    ThresholdControl (DynamicsPanel& panel, MagnitudeOverlay& overlay);
    ~ThresholdControl() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isDragging() const { return dragging; }

    static constexpr int grabDistance = 16;

private:
    DynamicsPanel& panel;
    MagnitudeOverlay& overlay;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThresholdControl)
};
} // namespace olvex::micpages
