#pragma once

#include "micpages/MagnitudeOverlay.h"

/** The geometry of an EQ plot: a level range over the height and a log frequency range over the
    width. Like its base it draws nothing and is never shown; its bounds are the graph area. */
class FrequencyMagnitudeOverlay : public MagnitudeOverlay
{
public:
    FrequencyMagnitudeOverlay (float minimumDb, float maximumDb, float minimumHz, float maximumHz);
    ~FrequencyMagnitudeOverlay() override;

    /** Pixels from the left edge for a frequency: 0 at the minimum, the width at the maximum. A
        frequency that is not positive or not finite sits on the left edge. */
    float xOffsetOf (float hz) const;

    /** xOffsetOf measured from the parent's left. */
    float xPositionOf (float hz) const { return (float) getX() + xOffsetOf (hz); }

    float minimumFrequency, maximumFrequency, logMinimumFrequency, logMaximumFrequency;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyMagnitudeOverlay)
};
