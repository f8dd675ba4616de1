#pragma once

#include <JuceHeader.h>

/** A slider that snaps a drag near 0 to 0 (the centre detent) and moves one interval per wheel
    event (no detent on the wheel). */
class CenterDetentSlider : public juce::Slider
{
public:
    /** Drags within this of 0 land on 0. */
    static constexpr double detent = 0.04;

    using juce::Slider::Slider;

    double snapValue (double attemptedValue, DragMode) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
};
