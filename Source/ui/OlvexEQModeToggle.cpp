/*
 * Splits the selector into three equal parts, in whole pixels for the mouse and in fractions for
 * drawing.
 */
#include "ui/OlvexEQModeToggle.h"

namespace
{
constexpr std::array<const char*, 3> kSegmentLabels { "GAMES", "MUSIC", "MEDIA" };
}

OlvexEQModeToggle::OlvexEQModeToggle (CustomLookAndFeel* lf) : OlvexModeToggleBase (lf, 0, kSegmentLabels) {}
OlvexEQModeToggle::~OlvexEQModeToggle() = default;

int OlvexEQModeToggle::segmentAt (juce::Point<int> p) const
{
    const auto w = getWidth(), h = getHeight();
    if (w < 3 || p.x < 0 || p.x >= w || p.y < 0 || p.y >= h)
        return -1;
    // The last third takes the pixels left by the division: at width 100 a third is 33, and x = 99
    // gives 3, limited to 2.
    return juce::jlimit (0, 2, p.x / (w / 3));
}

juce::Rectangle<float> OlvexEQModeToggle::segmentBounds (int segment) const
{
    const auto third = (float) getWidth() / 3.0f;
    return { (float) segment * third, 0.0f, third, (float) getHeight() };
}
