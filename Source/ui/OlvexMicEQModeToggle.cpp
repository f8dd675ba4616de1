/*
 * Lays out three segments of unequal width and finds the one under the mouse from the same
 * rectangles that are drawn.
 */
#include "ui/OlvexMicEQModeToggle.h"

namespace
{
constexpr std::array<const char*, 3> kSegmentLabels { "LOW VOICE", "MID-RANGE VOICE", "HIGH VOICE" };
constexpr std::array<float, 3> kSegmentWeights { 1.0f, 1.3f, 1.0f };
// Must stay the sum of the weights, or the segments no longer fill the width.
constexpr float totalWeight = 3.3f;
} // namespace

OlvexMicEQModeToggle::OlvexMicEQModeToggle (CustomLookAndFeel* lf) : OlvexModeToggleBase (lf, 1, kSegmentLabels) {}
OlvexMicEQModeToggle::~OlvexMicEQModeToggle() = default;

juce::Rectangle<float> OlvexMicEQModeToggle::segmentBounds (int segment) const
{
    const auto w = (float) getWidth();
    float x = 0.0f;
    // Adds up the widths to the left: at width 330 the segments start at 0, 100 and 230.
    for (int i = 0; i < segment; ++i)
        x += kSegmentWeights[(size_t) i] / totalWeight * w;
    return { x, 0.0f, kSegmentWeights[(size_t) segment] / totalWeight * w, (float) getHeight() };
}

int OlvexMicEQModeToggle::hitTestSegment (juce::Point<int> p) const
{
    if (! getLocalBounds().contains (p))
        return -1;

    for (int i = 0; i < 3; ++i)
    {
        const auto r = segmentBounds (i);
        const juce::Rectangle<int> rounded (juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
                                            juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()));
        // Position and width are rounded separately, so neighbours can overlap by a pixel; the
        // lower index wins there.
        if (rounded.contains (p))
            return i;
    }
    return -1;
}
