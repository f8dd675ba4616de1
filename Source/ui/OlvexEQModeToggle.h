#pragma once

#include "ui/OlvexModeToggleBase.h"

/** Mode selector of the headphone equaliser: "GAMES", "MUSIC", "MEDIA", equal widths. */
class OlvexEQModeToggle : public OlvexModeToggleBase
{
public:
    explicit OlvexEQModeToggle (CustomLookAndFeel* lookAndFeel = nullptr);
    ~OlvexEQModeToggle() override;

    int segmentAt (juce::Point<int> p) const override;

protected:
    juce::Rectangle<float> segmentBounds (int segment) const override;
};
