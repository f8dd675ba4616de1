/*
 * Declares a knob that owns its value, its range and a child label for the text. Callers set the
 * range and display options, then listen for changes; gestures and setValue share one path to the
 * listeners. The angle and the sizes are stored copies derived from the value and the bounds, so
 * they are only as fresh as the last setValue, setRange or resized.
 */
#pragma once

#include "common/OrderedListenerList.h"

#include <JuceHeader.h>

/** The application's rotary knob: a 324-degree arc, changed by dragging away from the press
    point, by the wheel, or by typing into its value label after a double-click. */
class OlvexPot : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /* Called after the value has changed, so getValue on the knob passed in returns the new
           one. */
        virtual void olvexPotValueChanged (OlvexPot* knob) = 0;
    };

    OlvexPot (double minimum, double maximum, double interval);
    ~OlvexPot() override;

    /* Limits to the range but does not snap to the interval; dragging snaps before it calls this. */
    void setValue (double newValue, juce::NotificationType notification);
    double getValue() const { return value; }

    void setRange (double newMinimum, double newMaximum, double newInterval);
    void setMinMaxLabelMode (bool shouldUseMinMaxLabels);
    void setTextFormat (const juce::String& format);
    void setDrawFromZero (bool shouldDrawFromZero);
    void setShowValueOnHover (bool shouldShow);
    void setValueAlwaysVisible (bool shouldStayVisible);
    /* Affects only the opening of the editor by a double-click; dragging and the wheel go on
       working. */
    void setEditOnDoubleClick (bool shouldEdit) { editOnDoubleClick = shouldEdit; }

    void addListener (Listener* l)    { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** The value text; pages may change its font and colour. */
    juce::Label& getValueLabel() { return *valueLabel; }

    float getValueAngle() const { return valueAngle; }
    float getThickness() const { return thickness; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::String labelTextFor (double v) const;
    float angleFor (double v) const;
    /* Passing true counts child components too, so the pointer being over the label's text editor
       still counts as over the knob. */
    bool pointerIsOver() const { return isMouseOverOrDragging (true); }

    /* 0.9 pi is 162 degrees to each side of the top, which leaves a gap of 36 degrees at the
       bottom. */
    float startAngle = -0.9f * juce::MathConstants<float>::pi;
    float endAngle = 0.9f * juce::MathConstants<float>::pi;
    double minimum, maximum, interval;
    double value;
    double valueAtPress = 0.0;
    juce::Point<float> cachedSize;
    float thickness = 0.0f;
    /* Initialised from startAngle, so it must stay declared after it. */
    float valueAngle = startAngle;
    juce::Point<float> centre;
    juce::Point<int> pressPosition;
    olvex::OrderedListenerList<Listener> listeners;
    std::unique_ptr<juce::Label> valueLabel;
    juce::String textFormat { "%.0f" };
    juce::Colour valueColour { 0xff23bcba };
    /* Has no visible effect when the minimum is 0, since zero then lies at the start of the arc. */
    bool drawFromZero = true;
    bool showValueOnHover = false;
    bool minMaxLabelMode = false;
    bool valueAlwaysVisible = false;
    bool editOnDoubleClick = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexPot)
};
