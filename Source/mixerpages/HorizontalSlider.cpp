/*
 * Draws a horizontal volume fader over a two-channel level meter. Dragging the handle gives a
 * percentage, which the slider passes on as 0..1 to its listener and to the poll thread as volume
 * scale. In the other direction the thread publishes peaks, the timer smooths them into
 * displayedPeaks, and paint() draws those. The timer starts when a meter is added and stops when
 * one is removed.
 */
#include "mixerpages/HorizontalSlider.h"

#include "mixerpages/FaderMeterScale.h"

namespace fm = olvex::faderMeter;

//==============================================================================
void HorizontalSliderDragControl::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        dragger.startDraggingComponent (this, e);
}

void HorizontalSliderDragControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    // The dragger moves the handle in both directions, so y is kept and put back below.
    const auto y = getY();
    dragger.dragComponent (this, e, nullptr);

    auto x = getX();
    const auto span = trackWidth - getWidth();
    // A track no wider than the handle has no travel: it reports one of the ends.
    if (x <= 0 || span <= 0)
    {
        value = (x > 0 && span <= 0) ? 100.0f : 0.0f;
        x = 0;
    }
    else if (x > span)
    {
        x = span;
        value = 100.0f;
    }
    else
    {
        // Here span is at least x and x is above 0, so the division is defined. With track 225 and
        // handle 10, x = 100 gives 46.5; the listeners get 46, while value keeps the fraction.
        value = (float) (x * 100) / (float) span;
    }

    setBounds (x, y, getWidth(), getHeight());
    for (auto* l : listeners)
        l->horizontalSliderValueChanged ((int) value);
}

bool HorizontalSliderDragControl::hitTest (int x, int y)
{
    return x >= 0 && x <= getWidth() && y >= 0 && y <= getHeight();
}

void HorizontalSliderDragControl::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffdcdcdc));
    g.setColour (juce::Colour (0xff0e0e11));
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
HorizontalSlider::HorizontalSlider (Listener* l) : listener (l)
{
    dragControl.addListener (this);
    addAndMakeVisible (dragControl);
    peakMeterPollThread.startThread();
}

HorizontalSlider::~HorizontalSlider()
{
    // The timer goes first because its callback uses the thread, which then has up to a second to
    // end.
    stopTimer();
    peakMeterPollThread.stopThread (1000);
}

void HorizontalSlider::addPeakForDevice (std::shared_ptr<IPeakMeter> meter)
{
    peakMeterPollThread.addAudioSourcePeakMeter (std::move (meter));
    startTimer (meterIntervalMs);
}

void HorizontalSlider::addPeakForDevice (IPeakMeter* meter)
{
    peakMeterPollThread.addAudioSourcePeakMeter (meter);
    startTimer (meterIntervalMs);
}

void HorizontalSlider::removePeakForDevice (const juce::String& meterName)
{
    peakMeterPollThread.removeAudioSourcePeakMeter (meterName);
    // With the timer stopped nothing would fade the bars, so they are cleared at once.
    displayedPeaks = { 0.0f, 0.0f };
    repaint();
    stopTimer();
}

void HorizontalSlider::setVolume (float v)
{
    dragControl.setValue (100.0f * v);
    peakMeterPollThread.volumeScale.store (v);

    // Moving a component off the message thread needs this lock. If the calling thread is told to
    // stop while waiting, the lock is not gained and the handle stays put, though the value and
    // the scale are already stored.
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());
    if (lock.lockWasGained())
        placeHandle();
}

void HorizontalSlider::setMeterColour (juce::Colour c)
{
    meterColour = c;
    repaint();
}

void HorizontalSlider::resized()
{
    // The handle is 1/22.5 of the width but at least 5: a width of 225 gives 10. It must be set
    // before placeHandle(), which reads it back.
    const auto w = (int) std::max (5.0f, (float) getWidth() / 11.25f * 0.5f);
    dragControl.setBounds (dragControl.getX(), dragControl.getY(), w, (int) (0.8f * (float) getHeight()));
    dragControl.setTrackWidth (getWidth());
    placeHandle();
}

void HorizontalSlider::placeHandle()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto w = dragControl.getWidth();
    // The reverse of mouseDrag(), rounded to a pixel: with width 225 and handle 10, value 40 gives
    // x = 86.
    const auto x = (int) ((float) (width - w) / 100.0f * dragControl.getValue() + 0.5f);
    const auto y = (int) (0.1f * (float) height);
    dragControl.setBounds (x, y, std::max (0, w), std::max (0, height - 2 * y));
}

void HorizontalSlider::horizontalSliderValueChanged (int value)
{
    const auto v = (float) value / 100.0f;
    if (listener != nullptr)
        listener->volumeLevelSliderChanged (v);
    peakMeterPollThread.volumeScale.store (v);
}

void HorizontalSlider::timerCallback()
{
    const std::array<float, 2> targets { peakMeterPollThread.leftPeak.load(), peakMeterPollThread.rightPeak.load() };
    bool changed = false;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        // Repaints only when a rounded peak changes: 10 falling towards 8 becomes 9.84, still 10,
        // so nothing is redrawn, but the fraction is kept for the next step.
        const auto before = (int) (displayedPeaks[ch] + 0.5f);
        displayedPeaks[ch] = fm::smooth (displayedPeaks[ch], targets[ch]);
        changed = changed || (int) (displayedPeaks[ch] + 0.5f) != before;
    }
    if (changed)
        repaint();
    peakMeterPollThread.notify();
}

float HorizontalSlider::gainAfterFader (float position)
{
    return postFaderGain != nullptr ? postFaderGain->postFaderGain (position) : position;
}

void HorizontalSlider::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const std::array<float, 2> wellY { 0.3f * height - width / 90.0f, 0.5f * height + width / 90.0f + 1.0f };
    const auto wellHeight = 0.2f * height;

    g.setColour (juce::Colour (0xff0e0e11));
    for (auto y : wellY)
        g.fillRect (0.0f, y, width, wellHeight);

    std::array<int, 2> pre {};
    for (size_t ch = 0; ch < 2; ++ch)
        pre[ch] = fm::preFaderLevel (displayedPeaks[ch]);
    // Both channels silent leaves just the empty wells.
    if (pre[0] <= 0 && pre[1] <= 0)
        return;

    const auto v = dragControl.getValue() / 100.0f;
    const auto gain = gainAfterFader (v);
    // Segment i starts at i * (width - 1) / 50, a pitch of step plus a one-pixel gap, and stands
    // for two percent.
    const auto step = (width - 51.0f) / 50.0f;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto post = fm::postFaderLevel (displayedPeaks[ch] / 100.0f, v, gain);
        // Segments up to lit get full colour, those above it up to the pre-fader level a quarter
        // of it. A displayed peak of 50 with position and gain 0.5 gives pre 57 and post 19.7, so
        // segments 0 to 10 are full and 11 to 28 faint. The -1 keeps even segment 0 faint when
        // nothing passes the fader.
        const auto lit = post > 0.0f ? (int) (post + 0.5f) / 2 : -1;
        for (int i = 0; i <= pre[ch] / 2; ++i)
        {
            const auto colour = i >= topColourSegment ? meterTopColour : meterColour;
            g.setColour (i > lit ? colour.withMultipliedAlpha (0.25f) : colour);
            g.fillRect ((float) i * (step + 1.0f), wellY[ch] + 1.0f, step, wellHeight - 2.0f);
        }
    }
}
