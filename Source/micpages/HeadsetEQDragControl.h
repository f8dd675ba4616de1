#pragma once

#include "common/OrderedListenerList.h"
#include "micpages/HeadsetEQControlData.h"

#include <JuceHeader.h>

/** One band of the voice EQ and its round handle on the plot: the band's data (the band model)
    and a 16 x 16 component that turns mouse gestures into events for its listeners (the plot).
    Message thread. */
class HeadsetEQDragControl : public juce::Component, public HeadsetEQControlData
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The left button went down on the handle. */
        virtual void eqControlSelected (HeadsetEQDragControl* control) = 0;
        /** A drag step or the release: pixels since the last report (0 where the field is read-only). */
        virtual void eqControlMoved (HeadsetEQDragControl* control, int dx, int dy) = 0;
        /** The wheel: -1, 0 or +1. */
        virtual void eqControlQChanged (HeadsetEQDragControl* control, int direction) = 0;
        virtual void eqControlDoubleClick (HeadsetEQDragControl* control) = 0;
    };

    HeadsetEQDragControl (std::shared_ptr<HeadsetParameterInterface>& device, EQPlotCalculator* calculator, int band);
    ~HeadsetEQDragControl() override;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** Whether this is the page's current band; the page sets it. */
    void setSelected (bool shouldBeSelected);
    bool isSelected() const { return selected; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    /** An EQ handle's look, shared with the headphone EQ: a dot in the band colour inset by 2 px,
        ringed when selected. */
    static void paintHandle (juce::Graphics&, juce::Rectangle<int> bounds, juce::Colour colour, bool selected);

private:
    void reportMove (const juce::MouseEvent&);

    bool selected = false;
    juce::Point<int> lastDragOffset;
    olvex::OrderedListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetEQDragControl)
};
