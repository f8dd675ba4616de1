#pragma once

#include "ui/OlvexModeToggleBase.h"

/** Mode selector of the voice equaliser: "LOW VOICE", "MID-RANGE VOICE", "HIGH VOICE"; the middle
    segment is 1.3 times as wide as the others. */
class OlvexMicEQModeToggle : public OlvexModeToggleBase
{
public:
    explicit OlvexMicEQModeToggle (CustomLookAndFeel* lookAndFeel = nullptr);
    ~OlvexMicEQModeToggle() override;

    /** The segment whose pixel-rounded rectangle contains the point, or -1. */
    int hitTestSegment (juce::Point<int> p) const;
    int segmentAt (juce::Point<int> p) const override { return hitTestSegment (p); }

protected:
    juce::Rectangle<float> segmentBounds (int segment) const override;
};
