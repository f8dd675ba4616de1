/*
 * Maps a slider from -1 to 1 onto a device balance from -100 to 100 and shows it as text. During a
 * drag, value changes are only stored, and a timer sends the newest one, which limits the writes
 * to one per tick; the end of the drag sends the final value. Changes outside a drag are written
 * at once. The label follows the slider in every case, with or without a device.
 */
#include "headphonepages/HeadsetHeadphoneEQBalancePanel.h"

#include "headphonepages/HeadphonePanelKit.h"

#include <cmath>

using namespace olvex::headphonepages;
using Hp = HeadsetAudioParameters;

HeadsetHeadphoneEQBalancePanel::HeadsetHeadphoneEQBalancePanel (std::shared_ptr<HeadsetParameterInterface>& d,
                                                                CustomLookAndFeel* lookAndFeel)
    : device (d)
{
    caption = makeCentredCaption ("balanceLabel", "Balance", lookAndFeel, 18.0f);
    addAndMakeVisible (*caption);
    valueLabel = makeCentredCaption ("balanceValueLabel", {}, lookAndFeel, 18.0f);
    valueLabel->setColour (juce::Label::textColourId, colours::marker);
    addAndMakeVisible (*valueLabel);

    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setRange (-1.0, 1.0, 0.01);
    slider.setValue (0.0, juce::dontSendNotification);
    updateValueLabel (0.0);
    slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setLookAndFeel (&sliderLookAndFeel);
    slider.setColour (juce::Slider::backgroundColourId, colours::frame);
    slider.setSliderSnapsToMousePosition (true);
    slider.addListener (this);
    addAndMakeVisible (slider);

    if (device != nullptr)
    {
        const auto stored = (double) device->getParameterF (Hp::Balance) / 100.0;
        // Clamping alone would let a NaN through, so a value that is not finite shows as centre. A
        // stored -25 becomes -0.25 and reads "L 25".
        slider.setValue (std::isfinite (stored) ? juce::jlimit (-1.0, 1.0, stored) : 0.0, juce::dontSendNotification);
        updateValueLabel (slider.getValue());
    }
}

HeadsetHeadphoneEQBalancePanel::~HeadsetHeadphoneEQBalancePanel()
{
    stopTimer();
    slider.setLookAndFeel (nullptr);
}

void HeadsetHeadphoneEQBalancePanel::updateValueLabel (double balance)
{
    // Rounded rather than cut off, because 0.29 * 100 comes out just under 29 in floating point
    // and would show as 28.
    const auto n = (int) std::round (std::abs (balance) * 100.0);
    if (n != 0)
    {
        valueLabel->setText ((balance < 0.0 ? "L " : "R ") + juce::String (n), juce::dontSendNotification);
        valueLabel->setColour (juce::Label::textColourId, colours::marker);
    }
    else
    {
        valueLabel->setText ("C", juce::dontSendNotification);
        valueLabel->setColour (juce::Label::textColourId, colours::accent);
    }
}

void HeadsetHeadphoneEQBalancePanel::sliderValueChanged (juce::Slider* s)
{
    if (s != &slider)
        return;
    updateValueLabel (slider.getValue());
    const auto b = (float) (slider.getValue() * 100.0);
    if (dragging)
    {
        pendingValue = b;
        pending = true;
    }
    else if (device != nullptr)
    {
        device->setParameterF (Hp::Balance, b);
    }
}

void HeadsetHeadphoneEQBalancePanel::sliderDragStarted (juce::Slider* s)
{
    if (s != &slider)
        return;
    dragging = true;
    // Drops a value left from before, so the first tick writes only what this drag has set.
    pending = false;
    startTimer (dragWriteMs);
}

void HeadsetHeadphoneEQBalancePanel::timerCallback()
{
    // If the slider passes 0.10, 0.11 and 0.12 between two ticks, only 12 is written. A tick
    // without a new value writes nothing.
    if (! pending)
        return;
    if (device != nullptr)
        device->setParameterF (Hp::Balance, pendingValue);
    pending = false;
}

void HeadsetHeadphoneEQBalancePanel::sliderDragEnded (juce::Slider* s)
{
    if (s != &slider)
        return;
    stopTimer();
    dragging = false;
    // Written even when nothing is pending, so the device ends on the slider's resting value
    // whatever the last tick sent.
    if (device != nullptr)
        device->setParameterF (Hp::Balance, (float) (slider.getValue() * 100.0));
    pending = false;
}

void HeadsetHeadphoneEQBalancePanel::paint (juce::Graphics& g)
{
    if (drawBackground)
        paintPanelFrame (g, getLocalBounds());
}

// Drawn here because the slider is a child and would cover anything painted in paint(). A marker
// at or very near zero counts as none.
void HeadsetHeadphoneEQBalancePanel::paintOverChildren (juce::Graphics& g)
{
    if (std::abs (suggestionMarker) < 0.0001f || slider.getWidth() <= 0)
        return;
    // The slider gives the position in its own coordinates, so its x is added to reach the
    // panel's.
    const auto x = (float) slider.getX() + (float) slider.getPositionOfValue (juce::jlimit (-1.0, 1.0, (double) suggestionMarker));
    const auto y = (float) slider.getBounds().getCentreY();
    // Light, and taller than the track, so it reads over the accent fill as well.
    g.setColour (colours::marker);
    g.fillRoundedRectangle (x - 1.5f, y - 8.0f, 3.0f, 16.0f, 1.5f);
}

void HeadsetHeadphoneEQBalancePanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto t = juce::jmin (h, 3);
    const auto c = juce::jmin (h - t, 15);
    caption->setBounds (0, t, w, c);
    valueLabel->setBounds (0, h - juce::jmin (h, 25), w, juce::jmin (h, 12));
    // The track stays centred where the full box would put it; the box ends at the value label
    // (it would reach 15 px under it) and loses as much at the top.
    const auto top = t + c + 10, full = juce::jmax (h - t - c - 20, 0);
    // With a height of 100, top is 28 and full is 62, so the box would end at 90 while the value
    // label starts at 75. The trim of 15 at both ends gives y 43 and a height of 32, still centred
    // on 59. At 68 px or less no height remains.
    const auto trim = juce::jmax (0, top + full - valueLabel->getY());
    slider.setBounds (2, top + trim, w < 5 ? 0 : w - 4, juce::jmax (full - 2 * trim, 0));
}
