#pragma once
// The handle of a vertical mixer fader: dragged up and down inside its travel, never sideways. It
// keeps the value and tells its fader; the fader places it. Message thread.
#include <JuceHeader.h>

#include <vector>

class MixerSliderDragControl : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void mixerSliderClicked() = 0;
        virtual void mixerSliderValueChanged (float value) = 0;
    };

    MixerSliderDragControl();

    /** Listeners are the owning fader's; there is no removal. */
    void addListener (Listener* listener) { listeners.push_back (listener); }

    float getValue() const noexcept { return value; }
    void setValue (float v) noexcept { value = v; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

private:
    float value = 0.0f;
    std::vector<Listener*> listeners;
    juce::ComponentDragger dragger;

    JUCE_DECLARE_NON_COPYABLE (MixerSliderDragControl)
};
