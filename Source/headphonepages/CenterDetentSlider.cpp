/*
 * Applies the detent in snapValue(), which juce::Slider calls while dragging; the wheel goes
 * through setValue() instead, so small steps can leave 0.
 */
#include "headphonepages/CenterDetentSlider.h"

#include <cmath>

double CenterDetentSlider::snapValue (double attemptedValue, DragMode)
{
    // The bound is strict: 0.03 becomes 0, 0.04 stays.
    return std::abs (attemptedValue) < detent ? 0.0 : attemptedValue;
}

void CenterDetentSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || wheel.deltaY == 0.0f)
    {
        juce::Slider::mouseWheelMove (e, wheel);
        return;
    }
    const auto step = getInterval() * (wheel.deltaY > 0.0f ? 1.0 : -1.0);
    setValue (juce::jlimit (getMinimum(), getMaximum(), getValue() + step), juce::sendNotificationSync);
}
