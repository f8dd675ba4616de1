#pragma once

#include "common/ClockTimer.h"
#include "headphonepages/HeadsetHeadphonesEQControlData.h"

#include <JuceHeader.h>

/** One band of one ear of the headphone EQ and its round 16 x 16 handle on that ear's plot. It
    turns mouse gestures into pixel deltas and wheel steps and reports them, throttled, to its
    plot: the first event of a gesture at once, then at most one report of each kind per 15 ms
    carrying everything gathered in between, and the rest on release. Movement is counted from
    the last report, so nothing is lost or counted twice.

    The twins ...Left and ...Right differ only in their listener's names. Message thread. */
class HeadsetHeadphonesEQDragControl : public juce::Component, public HeadsetHeadphonesEQControlData, private olvex::ClockTimer
{
public:
    static constexpr int throttleMs = 15;
    static constexpr int size = 16;

    ~HeadsetHeadphonesEQDragControl() override;

    /** The one band the band editor shows; drawn with a ring. */
    bool selected = false;
    /** A slot hearing personalisation occupies: hidden, not hit, left out of the summed curve. */
    bool managed = false;
    /** Mirrors the other ear while the ears are unlinked: not drawn, not hit, yet summed. */
    bool follower = false;

    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    juce::Colour getColour() override { return HeadsetHeadphonesEQControlData::getColour(); }

    /** Whether the throttle timer runs (a report went out less than a period ago). */
    bool isThrottling() const { return throttling; }

protected:
    HeadsetHeadphonesEQDragControl (std::shared_ptr<HeadsetParameterInterface>& device, EQPlotCalculator* calculator,
                                    int bandIndex, Ear ear);

    virtual void reportSelected() = 0;
    virtual void reportMoved (int dx, int dy) = 0;
    virtual void reportQChanged (int steps) = 0;
    virtual void reportDoubleClick() = 0;

private:
    void timerCallback() override;
    /** Adds the movement since the last accounted offset to what is pending. */
    void accountDrag (const juce::MouseEvent&);
    /** Starts a throttle period: what comes within it waits for the timer. */
    void startThrottle();
    void flushMove();
    void flushWheel();

    juce::Point<int> lastDragOffset;
    int pendingMoveX = 0, pendingMoveY = 0;
    int pendingWheelSteps = 0;
    bool throttling = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHeadphonesEQDragControl)
};

/** A band handle of the left ear (ids 130 and up). */
class HeadsetHeadphonesEQDragControlLeft : public HeadsetHeadphonesEQDragControl
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A left-button press on the handle. */
        virtual void leftEqControlSelected (HeadsetHeadphonesEQDragControlLeft* handle) = 0;
        /** Pixels moved since the last report (0 where the field is read-only). */
        virtual void leftEqControlMoved (HeadsetHeadphonesEQDragControlLeft* handle, int dx, int dy) = 0;
        /** Wheel steps gathered since the last report, signed. */
        virtual void leftEqControlQChanged (HeadsetHeadphonesEQDragControlLeft* handle, int steps) = 0;
        virtual void leftEqControlDoubleClick (HeadsetHeadphonesEQDragControlLeft* handle) = 0;
    };

    /** The listener (the plot of the ear) is not owned and may be set later. */
    HeadsetHeadphonesEQDragControlLeft (std::shared_ptr<HeadsetParameterInterface>& device, EQPlotCalculator* calculator,
                                        int bandIndex, Listener* plot = nullptr);

    void setListener (Listener* plot) { listener = plot; }

private:
    void reportSelected() override;
    void reportMoved (int dx, int dy) override;
    void reportQChanged (int steps) override;
    void reportDoubleClick() override;

    Listener* listener;
};

/** A band handle of the right ear (ids 180 and up). */
class HeadsetHeadphonesEQDragControlRight : public HeadsetHeadphonesEQDragControl
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void rightEqControlSelected (HeadsetHeadphonesEQDragControlRight* handle) = 0;
        virtual void rightEqControlMoved (HeadsetHeadphonesEQDragControlRight* handle, int dx, int dy) = 0;
        virtual void rightEqControlQChanged (HeadsetHeadphonesEQDragControlRight* handle, int steps) = 0;
        virtual void rightEqControlDoubleClick (HeadsetHeadphonesEQDragControlRight* handle) = 0;
    };

    HeadsetHeadphonesEQDragControlRight (std::shared_ptr<HeadsetParameterInterface>& device, EQPlotCalculator* calculator,
                                         int bandIndex, Listener* plot = nullptr);

    void setListener (Listener* plot) { listener = plot; }

private:
    void reportSelected() override;
    void reportMoved (int dx, int dy) override;
    void reportQChanged (int steps) override;
    void reportDoubleClick() override;

    Listener* listener;
};
