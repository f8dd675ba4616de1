#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>

class CustomLookAndFeel;

/** Three-way segmented selector of an equaliser mode. Clicking the selected segment clears the
    selection (-1); clicking another selects it. */
class OlvexModeToggleBase : public juce::Component
{
public:
    ~OlvexModeToggleBase() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The segment under a point, or -1. */
    virtual int segmentAt (juce::Point<int> p) const = 0;

    std::function<void (int)> onModeChanged;
    CustomLookAndFeel* lookAndFeel = nullptr;
    int selectedMode;
    int hoveredSegment = -1;

protected:
    OlvexModeToggleBase (CustomLookAndFeel* lf, int initialMode, const std::array<const char*, 3>& labels);

    virtual juce::Rectangle<float> segmentBounds (int segment) const = 0;

private:
    std::array<const char*, 3> labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexModeToggleBase)
};
