#pragma once

#include "micpages/MagnitudeOverlay.h"
#include "ui/TextSlider.h"

#include <JuceHeader.h>

namespace olvex::micpages
{
/** The invisible strip over a level display through which the threshold marker is dragged: a
    press within 16 px of the marker grabs it, a drag sets the threshold slider (without its
    notification) to the level under the mouse and calls thresholdDragged. */
class ThresholdStrip : public juce::Component
{
public:
    ThresholdStrip (MagnitudeOverlay& overlay, TextSlider& threshold);
    ~ThresholdStrip() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isDragging() const { return dragging; }

    static constexpr int grabDistance = 16;

protected:
    virtual void thresholdDragged() = 0;

private:
    MagnitudeOverlay& overlay;
    TextSlider& threshold;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThresholdStrip)
};
} // namespace olvex::micpages
