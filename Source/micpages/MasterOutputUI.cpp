/*
 * Lays out and draws an output meter with a gain slider below it. updateMeter() turns a linear
 * level into a smoothed bar and a held peak in dB, then repaints the rows that moved, and paint()
 * draws from those two values. Every vertical meter position goes through yOf(), so resized() has
 * to place the overlay before it computes the scale labels and zones. Slider moves are passed on
 * through onOutputGainChanged, without touching a device here.
 */
#include "micpages/MasterOutputUI.h"

#include "micpages/PanelKit.h"

#include <cmath>

using namespace olvex::micpages;

MasterOutputUI::MasterOutputUI (CustomLookAndFeel* lookAndFeel)
{
    setLookAndFeel (lookAndFeel);

    outputGainSlider.setRange (0.0, 12.0, 0.1);
    outputGainSlider.setSliderStyle (juce::Slider::LinearVertical);
    outputGainSlider.setTextValueSuffix ("dB");
    outputGainSlider.setLookAndFeel (&sliderLookAndFeel);
    outputGainSlider.setSliderSnapsToMousePosition (true);
    outputGainSlider.addListener (this);
    addAndMakeVisible (outputGainSlider);

    makeCaption (titleLabel, "Mic Output", getLookAndFeel(), juce::Justification::centred);
    makeCaption (outputGainLabel, "Output Gain", getLookAndFeel(), juce::Justification::centred);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (outputGainLabel);

    for (auto v : levelIndicatorMagnitudes)
        scaleLabels.add (new ScaleLabel { v, juce::String (juce::roundToInt (v)), {} });
}

MasterOutputUI::~MasterOutputUI()
{
    // sliderLookAndFeel is declared after the slider and so is destroyed before it; the slider
    // must let go of it first.
    outputGainSlider.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

float MasterOutputUI::yOf (float levelDb) const
{
    return meterOverlay.positionOf (levelDb);
}

void MasterOutputUI::resized()
{
    // Each part takes what is left, up to its limit. At a height of 600 the title takes 30 and a
    // gap 11, the meter runs from 41 for 329 px with 30 px free below, the gain label sits at 405
    // and the slider at 435, 147 px high.
    const auto w = getWidth(), h = getHeight();

    const auto t = juce::jmin (h, 30);
    titleLabel.setBounds (0, 0, w, t);
    auto r = h - t;

    const auto g = juce::jmin (r, 11);
    r -= g;
    const auto y = t + g;

    auto low = juce::jmin (r, 200);
    const auto mid = r - low;
    const auto row = juce::jmin (mid, 30);
    const auto m = mid - row;

    meterOverlay.setBounds ((w - 50) / 2, y, 50, m);
    meterArea = meterOverlay.getBounds().toFloat();

    const auto g2 = juce::jmin (r, 5);
    const auto y2 = y + mid + g2;
    low -= g2;
    const auto lh = juce::jmin (low, 30);
    outputGainLabel.setBounds (0, y2, w, lh);
    const auto sliderHeight = low - lh - 18;
    outputGainSlider.setBounds (0, y2 + lh, w, sliderHeight >= 1 ? sliderHeight : 0);

    // The false passed here means not read-only, so the text box stays editable; the condition
    // skips the call when nothing differs.
    if (outputGainSlider.getTextBoxPosition() != juce::Slider::TextBoxBelow || outputGainSlider.isTextBoxEditable() == false
        || outputGainSlider.getTextBoxWidth() != w || outputGainSlider.getTextBoxHeight() != 18)
        outputGainSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, w, 18);

    // Each label is 11 px high, centred on its level, and ends 4 px left of the meter.
    for (auto* label : scaleLabels)
        label->bounds = { meterArea.getX() - 25.0f, yOf (label->value) - 5.5f, 21.0f, 11.0f };

    // One pixel shorter than the span from 0 to -5 dB, which leaves a gap above the talk zone.
    peakZone = { meterArea.getX(), yOf (0.0f), meterArea.getWidth(), yOf (-5.0f) - yOf (0.0f) - 1.0f };
    talkZone = { meterArea.getX(), yOf (-5.0f), meterArea.getWidth(), yOf (-15.0f) - yOf (-5.0f) };
}

void MasterOutputUI::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.fillAll (colours::page);
    g.setColour (colours::frame);
    g.drawRect (getLocalBounds(), 1);

    g.setColour (colours::well);
    g.fillRect (meterArea);

    g.setColour (colours::caption);
    g.setFont (plainFont (12.0f));
    for (auto* label : scaleLabels)
        g.drawText (label->text, label->bounds, juce::Justification::centredRight, true);

    g.setFont (boldFont (getLookAndFeel(), 18.0f));
    g.drawText ("Peak", juce::Rectangle<float> (peakZone.getRight() + 5.0f, peakZone.getY(), peakZone.getWidth(), peakZone.getHeight()),
                juce::Justification::centredLeft);
    g.drawText ("Talk", juce::Rectangle<float> (talkZone.getRight() + 5.0f, talkZone.getY(), talkZone.getWidth(), talkZone.getHeight()),
                juce::Justification::centredLeft);

    // The zones are filled before the bar, so a rising bar covers them.
    g.setColour (colours::peakZone);
    g.fillRect (peakZone);
    g.setColour (colours::talkZone);
    g.fillRect (talkZone);

    g.setColour (colours::accent);
    const auto barTop = yOf (meterLevel);
    // The bar stays 1 px inside the well. At -70 dB its top lies 1 px below this bottom, and the
    // jmax makes that an empty bar.
    const auto bottom = meterArea.getY() + 1.0f + juce::jmax (meterArea.getHeight() - 2.0f, 0.0f);
    g.fillRect (juce::Rectangle<float> (meterArea.getX() + 1.0f, barTop, juce::jmax (meterArea.getWidth() - 2.0f, 0.0f),
                                        juce::jmax (bottom - barTop, 0.0f)));

    const auto peakY = yOf (meterPeak);
    g.drawLine (meterArea.getX() + 1.0f, peakY, meterArea.getRight() - 1.0f, peakY, 1.0f);
}

void MasterOutputUI::sliderValueChanged (juce::Slider*)
{
    if (onOutputGainChanged)
        onOutputGainChanged();
}

void MasterOutputUI::updateMeter (float level)
{
    // Taken before the values change, so the end of the method can tell which rows moved.
    const auto barBefore = yOf (meterLevel), peakBefore = yOf (meterPeak);
    // outputSeen starts true, so even a first silent tick passes once; further silent ticks return
    // before changing anything.
    if (level > 0.0f)
        outputSeen = true;
    else if (! outputSeen)
        return;
    else
        outputSeen = false; // draws the meter down once

    // -1000 stands for silence, since log10 of 0 is not finite. A level of 0.1 gives -20 dB.
    const auto db = level > 0.0f ? 20.0f * std::log10 (level) : -1000.0f;
    if (db <= -1000.0f)
    {
        meterLevel = -70.0f;
        meterPeak = -70.0f;
    }
    else
    {
        // A rise jumps to the new level. A fall from -20 towards -60 dB goes to -21 on the first
        // tick.
        meterLevel += (db - meterLevel) * (db > meterLevel ? 1.0f : 0.025f);
        if (db > meterPeak)
        {
            peakHoldTicks = 50;
            meterPeak = db;
        }
        else
        {
            // Stops the count at 0. The 50th tick in a row without a higher level brings it there
            // and is the first to lower the peak, for example from -10 to -11 dB when the level is
            // -30.
            peakHoldTicks = juce::jmax (peakHoldTicks, 1) - 1;
            if (peakHoldTicks == 0)
                meterPeak += (db - meterPeak) * 0.05f;
        }
    }
    // Only the rows of the meter that moved: between the bar's old and new top, and the peak
    // line where it was and where it is (a line of 1 px, antialiased across two rows).
    const auto barNow = yOf (meterLevel), peakNow = yOf (meterPeak);
    const auto rows = [this] (float a, float b) {
        // Rounds outwards and adds a row on each side: 100.3 and 104.6 give rows 99 up to 106.
        const auto top = (int) std::floor (juce::jmin (a, b)) - 1, bottom = (int) std::ceil (juce::jmax (a, b)) + 1;
        repaint (juce::Rectangle<int> ((int) std::floor (meterArea.getX()), top, (int) std::ceil (meterArea.getWidth()) + 1, bottom - top));
    };
    if (barNow != barBefore)
        rows (barBefore, barNow);
    if (peakNow != peakBefore)
    {
        // Two small strips, one to erase the old line and one for the new, instead of the whole
        // span between them.
        rows (peakBefore, peakBefore);
        rows (peakNow, peakNow);
    }
}
