#pragma once

#include <JuceHeader.h>
#include <functional>

/** A flat text button with an enabled state, an optional hover highlight and a filled style. */
class OlvexSimpleButton : public juce::Component
{
public:
    explicit OlvexSimpleButton (juce::String text);
    ~OlvexSimpleButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick;
    juce::String text;
    juce::Colour textColour { 0xffa5a2a9 };
    juce::Font font { 18.0f, juce::Font::plain };
    bool enabled = true;
    bool filled = false;
    juce::Colour backgroundColour { 0xff1e1d1f };
    bool hoverHighlight = false;
    bool hovered = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexSimpleButton)
};
