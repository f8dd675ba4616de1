#pragma once

#include <JuceHeader.h>

/** A short message that fades in over a parent, stays, fades out and deletes itself. A parent
    shows at most one; asking again for the same message only extends it. One still on its way
    when the framework shuts down is deleted then. */
class OlvexToast : public juce::Component, public juce::Timer, private juce::DeletedAtShutdown
{
public:
    enum Position
    {
        top = 0,
        bottom = 1,
        centred = 2
    };

    enum Phase
    {
        fadingIn = 0,
        holding = 1,
        fadingOut = 2,
        finished = 3
    };

    static void show (juce::Component* parent, const juce::String& text, Position position, int holdMs, bool warning);

    /** Size of the box at its own scale (the toast component is twice as large). */
    static juce::Point<int> measureToastBox (const juce::String& text);

    /** Draws one box; shared with the renderer of the mixer's built-in display. */
    static void paintToastBox (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool warning,
                               float alpha);

    ~OlvexToast() override;

    const juce::String& getText() const { return text; }
    int getPhase() const { return phase; }
    float getAlpha() const { return alpha; }
    int getHoldMs() const { return holdMs; }
    bool isWarning() const { return warning; }

    void paint (juce::Graphics&) override;
    void parentSizeChanged() override;
    void timerCallback() override;

private:
    OlvexToast (const juce::String& text, Position position, int holdMs, bool warning);

    static juce::uint32 nowMs();
    void layout();

    juce::String text;
    Position position;
    int holdMs;
    int phase = fadingIn;
    juce::uint32 phaseStartMs;
    float alpha = 0.0f;
    bool warning;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexToast)
};
