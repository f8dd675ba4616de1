#pragma once

#include <JuceHeader.h>

#include "common/ClockTimer.h"
#include "mixer/PeakMeterPollThread.h"

#include <array>
#include <memory>

/** The drag handle of a HorizontalSlider: moves horizontally only, within the owning fader's
    width, and reports its value 0..100. */
class HorizontalSliderDragControl : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The handle value 0..100, truncated. */
        virtual void horizontalSliderValueChanged (int value) = 0;
    };

    HorizontalSliderDragControl() = default;

    void addListener (Listener* l) { listeners.push_back (l); }

    float getValue() const noexcept { return value; }
    void setValue (float v) noexcept { value = v; }
    void setTrackWidth (int w) noexcept { trackWidth = w; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

private:
    float value = 0.0f;
    std::vector<Listener*> listeners;
    juce::ComponentDragger dragger;
    int trackWidth = 0;
};

/** The horizontal level control of the monitor panels: a two-channel segmented meter (pre-fader
    levels dim, post-fader levels lit) under a drag handle that sets a volume 0..1. It polls its
    meters on its own poll thread, woken by its 50 ms smoothing timer. */
class HorizontalSlider : public juce::Component,
                         private HorizontalSliderDragControl::Listener,
                         private olvex::ClockTimer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Every user change of the handle, 0..1. */
        virtual void volumeLevelSliderChanged (float volume) = 0;
    };

    /** Maps the handle value to the gain after the fader, for drawing the lit segments. */
    class GainMapping
    {
    public:
        virtual ~GainMapping() = default;
        virtual float postFaderGain (float position) = 0;
    };

    static constexpr juce::uint32 defaultMeterColour = 0xff31b3aa;
    static constexpr juce::uint32 defaultMeterTopColour = 0xffffca14;
    static constexpr int meterIntervalMs = 50;
    static constexpr int topColourSegment = 43;

    explicit HorizontalSlider (Listener* listener);
    ~HorizontalSlider() override;

    /** Registers a meter (ignored when that object is already registered) and (re)starts the
        meter timer. */
    void addPeakForDevice (std::shared_ptr<IPeakMeter> meter);
    /** The same for a meter the caller keeps owning; it must outlive its registration. */
    void addPeakForDevice (IPeakMeter* meter);
    /** Removes the meter registered under the name, clears the shown levels, repaints and stops
        the meter timer. */
    void removePeakForDevice (const juce::String& meterName);

    /** Sets the handle from outside without telling the listener. Any thread. */
    void setVolume (float v);
    float getValue() const noexcept { return dragControl.getValue(); }

    void setMeterColour (juce::Colour c);
    juce::Colour getMeterColour() const noexcept { return meterColour; }
    void setMeterTopColour (juce::Colour c) { meterTopColour = c; }

    /** Null: the lit segments follow the handle itself. Not owned. */
    void setPostFaderGainMapping (GainMapping* mapping) noexcept { postFaderGain = mapping; }

    void setHandleVisible (bool shouldBeVisible) { dragControl.setVisible (shouldBeVisible); }
    bool isMeterRunning() const noexcept { return isTimerRunning(); }

    PeakMeterPollThread& getPollThread() noexcept { return peakMeterPollThread; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    friend struct HorizontalSliderTestAccess;

    void horizontalSliderValueChanged (int value) override;
    void timerCallback() override;
    void placeHandle();
    float gainAfterFader (float position);

    HorizontalSliderDragControl dragControl;
    juce::Colour meterColour { defaultMeterColour };
    juce::Colour meterTopColour { defaultMeterTopColour };
    std::array<float, 2> displayedPeaks { 0.0f, 0.0f };
    Listener* const listener;
    PeakMeterPollThread peakMeterPollThread { "listeningDeviceMeter" };
    GainMapping* postFaderGain = nullptr;

    JUCE_DECLARE_NON_COPYABLE (HorizontalSlider)
};
