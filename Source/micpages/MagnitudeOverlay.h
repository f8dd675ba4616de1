#pragma once

#include <JuceHeader.h>

/** The geometry of a level display: a dB range mapped onto the component's height. It paints
    nothing and is never shown; a panel gives it bounds and maps every level through it. */
class MagnitudeOverlay : public juce::Component
{
public:
    MagnitudeOverlay (float minimumDb, float maximumDb);
    ~MagnitudeOverlay() override;

    /** Pixels from the top for the level: the bottom edge at the minimum and below, the top edge
        at the maximum; finite levels above the maximum are not clamped. A level that is not
        finite (silence, or a broken meter word) sits on the bottom edge. */
    float offsetOf (float levelDb) const;

    /** offsetOf measured from the parent's top. */
    float positionOf (float levelDb) const { return (float) getY() + offsetOf (levelDb); }

    /** The level at a pixel offset from the top (the inverse of offsetOf inside the range). */
    float levelAt (float offset) const;

    float minimum, maximum;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MagnitudeOverlay)
};
