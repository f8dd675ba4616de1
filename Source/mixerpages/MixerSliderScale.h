#pragma once
// The vertical mixer fader's geometry as pure functions: handle travel, meter wells and segments.
// The meter scale itself is the one all faders share (FaderMeterScale.h).
#include <JuceHeader.h>

namespace olvex::fader
{
/** The fader's unit: its height / 11.25. */
inline float unit (int faderHeight) { return (float) faderHeight / 11.25f; }

/** The last lit post-fader segment of a post level (0..100), -1 for none. */
int postSegment (float postLevel);

/** Segments in a meter well, and the first one drawn in the top colour. */
constexpr int segmentCount = 50;
constexpr int firstTopSegment = 43;

/** The handle of a fader of that size at that value; the height of the handle in place is used
    for y so that every setter places it alike. */
juce::Rectangle<int> handleBounds (int faderWidth, int faderHeight, float value, int currentHandleHeight);

/** Where a drag leaves the handle's top edge, given the proposed y and the handle's size. */
int clampHandleY (int proposedY, int handleWidth, int handleHeight);

/** The value of a handle whose top edge is at y: never below 0 (the top may give more than 1). */
float valueAtHandleY (int y, int handleWidth, int handleHeight);

/** The two meter wells, left then right, in fader coordinates. */
std::pair<juce::Rectangle<float>, juce::Rectangle<float>> meterWells (int faderWidth, int faderHeight);

/** Segment i of a well, counted from the bottom; inside the well, one pixel between segments. */
juce::Rectangle<float> segmentBounds (const juce::Rectangle<float>& well, int i);

/** What the fader repaints when only its meters changed. */
juce::Rectangle<int> meterArea (int faderWidth, int faderHeight);

/** The square of the mute toggle or selector button. */
juce::Rectangle<int> controlBounds (int faderWidth, int faderHeight);
} // namespace olvex::fader
