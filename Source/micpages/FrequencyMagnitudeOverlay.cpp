/*
 * Maps a frequency to a horizontal pixel offset on a logarithmic scale, using logarithms taken
 * once at construction.
 */
#include "micpages/FrequencyMagnitudeOverlay.h"

#include <cmath>

FrequencyMagnitudeOverlay::FrequencyMagnitudeOverlay (float minimumDb, float maximumDb, float minimumHz,
                                                      float maximumHz)
    : MagnitudeOverlay (minimumDb, maximumDb),
      minimumFrequency (minimumHz),
      maximumFrequency (maximumHz),
      logMinimumFrequency (std::log10 (minimumHz)),
      logMaximumFrequency (std::log10 (maximumHz))
{
}

FrequencyMagnitudeOverlay::~FrequencyMagnitudeOverlay() = default;

float FrequencyMagnitudeOverlay::xOffsetOf (float hz) const
{
    const auto span = logMaximumFrequency - logMinimumFrequency;
    // Over 300 px from 20 Hz to 20 kHz, 200 Hz lands at 300 * (2.301 - 1.301) / 3 = 100.
    const auto x = (float) getWidth() * (std::log10 (hz) - logMinimumFrequency) / span;
    return std::isfinite (x) ? x : 0.0f;
}
