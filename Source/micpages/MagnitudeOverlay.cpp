/*
 * Maps dB levels linearly to pixel offsets from the top, and back, using the component's current
 * height.
 */
#include "micpages/MagnitudeOverlay.h"

#include <cmath>

MagnitudeOverlay::MagnitudeOverlay (float minimumDb, float maximumDb) : minimum (minimumDb), maximum (maximumDb)
{
    setInterceptsMouseClicks (false, false);
}

MagnitudeOverlay::~MagnitudeOverlay() = default;

float MagnitudeOverlay::offsetOf (float levelDb) const
{
    const auto h = (float) getHeight();
    if (! std::isfinite (levelDb) || maximum <= minimum)
        return h;
    // With -70 to 0 dB on 140 px, -35 dB gives 140 - 35 * 140 / 70 = 70.
    return h - (juce::jmax (levelDb, minimum) - minimum) * h / (maximum - minimum);
}

float MagnitudeOverlay::levelAt (float offset) const
{
    const auto h = (float) getHeight();
    if (h <= 0.0f)
        return maximum;
    return (minimum - maximum) * offset / h + maximum;
}
