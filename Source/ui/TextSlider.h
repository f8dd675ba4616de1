#pragma once

#include "common/OrderedListenerList.h"

#include <JuceHeader.h>

/** A compact numeric field: the formatted value between two small triangle buttons, changed by
    dragging away from the press point, by the wheel, by the buttons or by typing after a
    double-click. Optionally drags along a logarithmic scale. */
class TextSlider : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void textSliderValueChanged (TextSlider* slider) = 0;
    };

    TextSlider (double minimum, double maximum, double interval, juce::String textFormat, bool logarithmic);
    ~TextSlider() override;

    void setValue (double newValue, juce::NotificationType notification);
    double getValue() const { return value; }

    void setInteractive (bool shouldBeInteractive) { interactive = shouldBeInteractive; }
    bool isInteractive() const { return interactive; }
    void setShowStepButtons (bool shouldShow) { showStepButtons = shouldShow; }
    /** The width of each step arrow beside the value. */
    static constexpr int stepButtonWidth = 10;

    void addListener (Listener* l)    { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** The value text; pages may change its font and colour. */
    juce::Label& getValueLabel() { return valueLabel; }
    juce::ShapeButton& getDecrementButton() { return decrementButton; }
    juce::ShapeButton& getIncrementButton() { return incrementButton; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void resized() override;

private:
    /** Focuses and selects the value editor once the label has finished opening it; owned by
        the slider, so a slider deleted first takes the pending call with it. */
    struct EditorFocus final : juce::Timer
    {
        juce::Component::SafePointer<juce::TextEditor> editor;
        void timerCallback() override;
    };

    double minimum, maximum, interval;
    double value;
    double valueAtPress = 0.0;
    juce::String textFormat;
    bool logarithmic;
    double logMinimum = 0.0, logMaximum = 0.0;
    juce::Label valueLabel;
    juce::ShapeButton decrementButton, incrementButton;
    bool interactive = true;
    olvex::OrderedListenerList<Listener> listeners;
    juce::Point<int> pressPosition;
    bool showStepButtons = true;
    EditorFocus editorFocus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextSlider)
};
