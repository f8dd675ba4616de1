/*
 * Declares a switch whose look and state are plain public members that paint() reads on each
 * redraw, so an owner sets them directly.
 */
#pragma once

#include <JuceHeader.h>
#include <functional>

/** An on/off switch with an "On"/"Off" caption; every press flips it. */
class OlvexToggleButton : public juce::Component
{
public:
    OlvexToggleButton();
    ~OlvexToggleButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick;
    /* Writing this from outside neither repaints nor calls onClick; call repaint() afterwards to
       show the new state. */
    bool on = false;
    juce::Colour offColour { 0xff1e1d1f };
    juce::Colour onColour { 0xff23bcba };
    juce::Colour thumbColour { 0xffc1bec7 };
    juce::Font font { 10.0f, juce::Font::plain };
    juce::Colour textColour { 0xffa5a2a9 };
    float thumbDiameter = 16.0f;
    float trackThickness = 8.0f;
    float trackWidth = 40.0f;
    int textGap = 5;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexToggleButton)
};
