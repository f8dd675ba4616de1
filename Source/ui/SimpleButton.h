#pragma once

#include <JuceHeader.h>
#include <functional>

/** A flat text button; `selected` marks the chosen one of a group of mode buttons and `active`
    whether the feature it belongs to is on (a selected button of a switched-off feature keeps a
    dark box with a teal caption). Both only change its look. */
class SimpleButton : public juce::Component
{
public:
    explicit SimpleButton (juce::String text);
    ~SimpleButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick;
    juce::String text;
    bool selected = false;
    bool active = true;
    juce::Font font { 14.0f, juce::Font::plain };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleButton)
};
