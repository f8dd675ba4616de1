#pragma once

#include <JuceHeader.h>
#include <functional>
#include <memory>
#include <vector>

/** One option of a lighting radio list: a grey label beside a ring, with a teal disc when it
    is selected. A press calls onClick. */
class LightingRadioButton : public juce::Component
{
public:
    explicit LightingRadioButton (const juce::String& label);

    const juce::String& getLabel() const { return label; }
    bool isSelected() const { return selected; }
    void setSelected (bool shouldBeSelected);

    std::function<void()> onClick;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    static constexpr juce::uint32 labelColour = 0xff7b797f;
    static constexpr juce::uint32 discColour = 0xff5eb9b9;

private:
    juce::String label;
    bool selected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightingRadioButton)
};

/** A list of lighting options, one 25-px row each, exactly one selected (the first at the
    start). A click on another option selects it and calls onSelectionChanged; setSelectedIndex
    selects without calling it. */
class LightingRadioButtons : public juce::Component
{
public:
    explicit LightingRadioButtons (const juce::StringArray& labels);

    int getSelectedIndex() const { return selectedIndex; }

    /** Ignored for the selected index and for indices outside the list. Never calls back. */
    void setSelectedIndex (int index);

    int getTotalHeight() const { return rowHeight * (int) buttons.size(); }
    int getNumOptions() const { return (int) buttons.size(); }
    LightingRadioButton& getButton (int index) { return *buttons[(size_t) index]; }

    std::function<void()> onSelectionChanged;

    void resized() override;

    static constexpr int rowHeight = 25;

private:
    void choose (int index, bool notify);

    juce::StringArray labels;
    std::vector<std::unique_ptr<LightingRadioButton>> buttons;
    int selectedIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightingRadioButtons)
};
