/*
 * Builds the microphone setup panel and runs its level meter. The constructor fits the gain range,
 * captions and phantom power toggle to the product, and resized() derives the bands, grid lines
 * and scale marks from the plot's own dB scale, so they line up with the history line. Each
 * update() smooths one level into a block peak; every fourth tick that peak joins the history,
 * which feeds both the line and the peak readout. Slider moves leave through callbacks that carry
 * no value, so the receiver reads the controls back, and reading the gain through getMicGain()
 * also changes the meter's state.
 */
#include "micpages/MicSetupUI.h"

#include "ui/Tutorial.h"

#include <algorithm>
#include <cmath>

using namespace olvex::micpages;

namespace
{
constexpr float monitorOffDb = -100.0f;
constexpr double monitorFloorDb = -35.0, monitorSpanDb = 41.0, monitorMaxDb = 6.0;
constexpr juce::uint8 niceTicks = 131;
// Of the three gain ranges below only the Studio's reaches 69, so the other products cannot arm
// the "Nice..." text.
constexpr int niceGain = 69;

juce::Range<double> gainRange (MicSetupProduct product)
{
    switch (product)
    {
        case MicSetupProduct::studio: return { 0.0, 69.0 };
        case MicSetupProduct::headset: return { 1.0, 9.0 };
        case MicSetupProduct::mic: break;
    }
    return { 3.0, 20.0 };
}
} // namespace

//==============================================================================
MicSetupUI::Plot::Plot()
{
    // The fill lies below the plot's -52 dB minimum, so yOf() puts an unused history on the bottom
    // edge.
    history.fill (-100.0f);
    setInterceptsMouseClicks (false, false);
}

float MicSetupUI::Plot::yOf (float levelDb, float h) const
{
    // Only the lower end is clamped: a level above 0 dB gives a negative y, above the plot. In a
    // plot 100 high, -26 dB gives 100 - 26 / 52 * 100 = 50.
    return h - (juce::jmax (levelDb, minimumDb) - minimumDb) / (maximumDb - minimumDb) * h;
}

void MicSetupUI::Plot::paint (juce::Graphics& g)
{
    g.setColour (colours::marker);
    g.strokePath (historyPath, juce::PathStrokeType (3.0f));
}

//==============================================================================
double MicSetupUI::monitorValueToProportion (double v)
{
    // The gap from -100 to -35 takes no travel. -14.5 dB gives 20.5 / 41 = 0.5.
    return v < monitorFloorDb ? 0.0 : (v - monitorFloorDb) / monitorSpanDb;
}

double MicSetupUI::monitorProportionToValue (double p)
{
    // The very bottom of the travel means off, so -35 dB, whose proportion is also 0, comes back
    // from a round trip as -100.
    return p > 0.0 ? monitorSpanDb * p + monitorFloorDb : (double) monitorOffDb;
}

juce::String MicSetupUI::monitorValueToText (double v)
{
    if (v < monitorFloorDb)
        return "OFF";
    if (v >= 5.99)
        return "MAX";
    // The travel is shown as steps 1 to 99: 0 dB gives 35 / 41 * 98 + 1 = 84.66, shown as 85. -35
    // dB itself shows 1, not OFF.
    auto n = (int) std::round ((v - monitorFloorDb) / monitorSpanDb * 98.0 + 1.0); // halves away from zero
    n = juce::jmin (n, 99);
    return juce::String (n < 2 ? 1 : n);
}

double MicSetupUI::monitorTextToValue (const juce::String& text)
{
    const auto t = text.trim().toUpperCase();
    if (t == "OFF")
        return monitorOffDb;
    if (t == "MAX")
        return monitorMaxDb;
    const auto n = t.getIntValue(); // the leading integer; 0 for text without one
    if (n <= 0)
        return monitorOffDb;
    if (n > 99)
        return monitorMaxDb;
    // Inverse of the step shown by monitorValueToText(), exact only to the step: 85 gives 84 / 98
    // * 41 - 35, about 0.14 dB. 1 gives -35 dB and 99 gives 6 dB, which then reads back as MAX.
    return (n - 1) / 98.0 * monitorSpanDb + monitorFloorDb;
}

//==============================================================================
MicSetupUI::MicSetupUI (CustomLookAndFeel* lookAndFeel, MicSetupProduct p) : product (p)
{
    setLookAndFeel (lookAndFeel);
    // Fetched after setLookAndFeel(), so the fonts and captions below are built with the look and
    // feel passed in.
    auto& lnf = getLookAndFeel();
    Tutorial::addComponent ("MicSetupUI", this);

    addAndMakeVisible (plot);

    const auto range = gainRange (product);
    micGainSlider.setRange (range.getStart(), range.getEnd(), 1.0);
    micGainSlider.setSliderStyle (juce::Slider::LinearVertical);
    micGainSlider.setLookAndFeel (&sliderLookAndFeel);
    micGainSlider.addListener (this);
    addAndMakeVisible (micGainSlider);
    Tutorial::addComponent ("MicSetupUI::micGainSlider", &micGainSlider);

    makeCaption (micGainLabel, product == MicSetupProduct::headset ? "Mic Level" : "Mic Gain", lnf,
                 juce::Justification::centredTop);
    addAndMakeVisible (micGainLabel);

    // No reading yet: an empty value, not the caption's word in the value's place.
    peakValueLabel.setText ("--.-dB", juce::dontSendNotification);
    peakValueLabel.setJustificationType (juce::Justification::centredBottom);
    peakValueLabel.setFont (boldFont (lnf, 36.0f));
    peakValueLabel.setColour (juce::Label::textColourId, colours::warning);
    peakValueLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (peakValueLabel);

    makeCaption (peakLabel, "Peak", lnf, juce::Justification::centredTop);
    addAndMakeVisible (peakLabel);

    helpButton.onClick = [this] { openHelp (tutorial, "MicGain"); };
    addAndMakeVisible (helpButton);

    if (product == MicSetupProduct::studio)
    {
        // Made for the Studio alone; for the other products the pointer stays null, which
        // resized() tests before placing the toggle.
        phantomPowerButton = std::make_unique<OlvexToggleButton>();
        phantomPowerButton->font = boldFont (lnf, 18.0f);
        // Marked disabled, yet the toggle answers clicks whatever its enabled state.
        phantomPowerButton->onClick = [this] {
            if (onPhantomPowerChanged)
                onPhantomPowerChanged();
        };
        phantomPowerButton->setEnabled (false);
        addAndMakeVisible (*phantomPowerButton);

        makeCaption (phantomPowerLabel, "Phantom Power", lnf, juce::Justification::centredTop);
        addAndMakeVisible (phantomPowerLabel);
    }

    // The first function turns travel into dB, the second dB into travel; both ignore the range
    // ends they are handed because the scale is fixed. The range has to be in place before
    // setValue() below, since a slider clips its value to its range and -100 lies outside the
    // default one.
    micMonitorSlider.setNormalisableRange (juce::NormalisableRange<double> (
        monitorOffDb, monitorMaxDb, [] (double, double, double p) { return monitorProportionToValue (p); },
        [] (double, double, double v) { return monitorValueToProportion (v); }));
    micMonitorSlider.textFromValueFunction = [] (double v) { return monitorValueToText (v); };
    micMonitorSlider.valueFromTextFunction = [] (const juce::String& t) { return monitorTextToValue (t); };
    micMonitorSlider.setSliderStyle (juce::Slider::LinearVertical);
    micMonitorSlider.setLookAndFeel (&sliderLookAndFeel);
    micMonitorSlider.setValue (monitorOffDb, juce::dontSendNotification);
    micMonitorSlider.addListener (this);
    addAndMakeVisible (micMonitorSlider);

    makeCaption (micMonitorLabel, "Mic Monitor", lnf, juce::Justification::centredTop);
    addAndMakeVisible (micMonitorLabel);

    for (auto level : { -50.0f, -40.0f, -30.0f, -20.0f, -5.0f })
        scaleMarks.add (new ScaleMark { level, juce::String (juce::roundToInt (level)), {} });
}

MicSetupUI::~MicSetupUI()
{
    // sliderLookAndFeel is declared after the sliders and so is destroyed before them; they must
    // let go of it first.
    micGainSlider.setLookAndFeel (nullptr);
    micMonitorSlider.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
void MicSetupUI::update (float level)
{
    // A broken meter word (not finite, or negative) is silence, so it never reaches the history.
    if (! std::isfinite (level) || level < 0.0f)
        level = 0.0f;

    // A level of 0 gives minus infinity here. jmax then picks blockPeakDb, which starts each block
    // at -100, so the infinity goes no further.
    const auto x = 20.0f * std::log10 (level);
    const auto c = juce::jmax (x, plot.blockPeakDb);

    const auto d = level - plot.smoothedLevel;
    // A rise is followed at once with coefficient 1 and restarts the release count.
    float coefficient = 1.0f;
    if (d > 0.0f)
    {
        plot.releaseTicks = 0;
    }
    else
    {
        plot.releaseTicks = (juce::uint8) juce::jmin (plot.releaseTicks + 1, 30);
        // The fall is slow at first and then fast. From 1.0 into silence, 13 ticks at 0.05 leave
        // 0.95^13, about 0.51; from the 14th on each tick keeps 55% of what is left. The count
        // stops at 30, so it cannot wrap and bring the slow phase back.
        coefficient = plot.releaseTicks < 14 ? 0.05f : 0.45f;
    }
    plot.smoothedLevel += coefficient * d;

    // Including c keeps the highest value of the block so far, even while the smoothed level
    // falls.
    plot.blockPeakDb = juce::jmax (20.0f * std::log10 (plot.smoothedLevel), c);

    if (++plot.tickCount == 4)
    {
        // The oldest entry rotates to the back and is overwritten there, so the history keeps its
        // length and its time order. The block peak then restarts at the floor.
        std::rotate (plot.history.begin(), plot.history.begin() + 1, plot.history.end());
        plot.history.back() = plot.blockPeakDb;
        plot.tickCount = 0;
        plot.blockPeakDb = -100.0f;
    }

    const auto h = (float) plot.getHeight();
    const auto reach = [] (const juce::Path& p) { return p.isEmpty() ? juce::Rectangle<float>() : p.getBounds().expanded (3.0f); };
    // Has to be taken before the path is replaced, or the old line's area would not be repainted.
    const auto before = reach (plot.historyPath);
    plot.historyPath = historyPath (plot.history, plot.tickCount, (float) plot.getWidth(),
                                    [this, h] (float v) { return plot.yOf (v, h); });
    // The line moved: where it was and where it is (its 3 px stroke reaches 2 px beyond; a flat
    // line's bounds have no height until widened), not the whole meter behind it.
    const auto moved = before.getUnion (reach (plot.historyPath));
    plot.repaint (moved.getSmallestIntegerContainer().getIntersection (plot.getLocalBounds()));

    juce::String text;
    // Armed at 131, the countdown leaves 121 ticks of normal readout, shows the text for the nine
    // ticks from 10 down to 2, and returns to the number at 1. Otherwise the readout is the
    // highest entry in the whole history, so a peak holds until it scrolls out.
    if (niceCountdown >= 2 && niceCountdown <= 10)
        text = "Nice...";
    else
        text = juce::String::formatted ("%0.1fdB", (double) juce::jmax (-100.0f, *std::max_element (plot.history.begin(), plot.history.end())));
    if (niceCountdown > 0)
        --niceCountdown;
    peakValueLabel.setText (text, juce::dontSendNotification);
}

// Not a plain getter: each call that finds 69 restarts the countdown, and every call ends the slow
// part of the release. Call it when the gain is really being taken, not just to look at it.
int MicSetupUI::getMicGain()
{
    const auto gain = (int) micGainSlider.getValue();
    if (gain == niceGain)
        niceCountdown = niceTicks;
    plot.releaseTicks = 30;
    return gain;
}

void MicSetupUI::sliderValueChanged (juce::Slider* slider)
{
    // Any slider other than the monitor one counts as the gain slider. An unset callback is
    // skipped.
    auto& callback = slider == &micMonitorSlider ? onMicMonitorChanged : onMicGainChanged;
    if (callback)
        callback();
}

//==============================================================================
float MicSetupUI::zoneY (float levelDb) const
{
    return plotArea.getY() + plot.yOf (levelDb, plotArea.getHeight());
}

void MicSetupUI::resized()
{
    background.invalidate();
    const auto w = getWidth(), h = getHeight();
    const bool headset = product == MicSetupProduct::headset;

    // The side columns take their width first and the meter gets the rest, down to 0. At 600 wide
    // that is 180, 300 and 120; a headset has no right column, so its meter gets 420.
    const auto left = juce::jmin (w, 180);
    const auto right = headset ? 0 : juce::jmin (w - left, 120);
    const auto meter = w - left - right;

    plotArea = juce::Rectangle<int> (left, 10, meter, h > 20 ? h - 20 : 0).toFloat();
    plot.setBounds (plotArea.toNearestInt());

    const auto gainWidth = left / 2;
    const auto top = juce::jmin (h, 10);
    const auto rest = h - top;
    const auto labelHeight = juce::jmin (rest, 20);
    const auto sliderY = top + labelHeight;
    // 32 px are kept free below the sliders. A slider that would be under 33 px high gets no
    // height at all, which happens when the panel is lower than 95 px.
    const auto sliderHeight = rest - labelHeight - 32 >= 33 ? rest - labelHeight - 32 : 0;

    micGainLabel.setBounds (0, top, gainWidth, labelHeight);
    micGainSlider.setBounds (0, sliderY, gainWidth, sliderHeight);
    micMonitorLabel.setBounds (gainWidth, top, left - gainWidth, labelHeight);
    micMonitorSlider.setBounds (gainWidth, sliderY, left - gainWidth, sliderHeight);
    for (auto* slider : { &micGainSlider, &micMonitorSlider })
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, slider->getWidth(), 18);

    peakValueLabel.setVisible (! headset);
    peakLabel.setVisible (! headset);
    if (! headset)
    {
        const auto x = w - right;
        // The number sits at the bottom of the upper half and its caption at the top of the lower
        // half, so the two meet. An odd pixel goes to the upper half.
        const auto half = rest / 2;
        peakLabel.setBounds (x, h - half, right, half);
        peakValueLabel.setBounds (x, top, right, rest - half);

        if (phantomPowerButton != nullptr)
        {
            const auto k = juce::jmin (rest - half, juce::roundToInt (phantomPowerLabel.getFont().getHeight()) + 5);
            phantomPowerLabel.setBounds (x, top, right, k);
            const auto t = juce::jmin (right, (int) std::floor (0.8 * right));
            phantomPowerButton->setBounds (w - t, top + k, t, juce::jmin (rest - half - k, 20));
            // The readout is drawn at the bottom of its box: the box starts under the toggle, so
            // the caption and the toggle are not covered by it (the text stays where it was).
            peakValueLabel.setBounds (peakValueLabel.getBounds().withTop (phantomPowerButton->getBottom()));
        }

        auto font = boldFont (getLookAndFeel(), 36.0f);
        // Shrinks the font in steps of 1 until the sample text measures at most 120 px, the full
        // width of the right column, or the height is down to 12.
        while (juce::roundToInt (font.getStringWidthFloat ("-100dB")) >= 121 && font.getHeight() > 12.0f)
            font.setHeight (font.getHeight() - 1.0f);
        peakValueLabel.setFont (font);
    }

    const auto x0 = plotArea.getX() + 5.0f, x1 = plotArea.getRight() - 5.0f;
    // Takes the louder level first, because louder means a smaller y and so the top edge. With the
    // plot at y 10 and 280 high, -5 dB falls at about 36.9.
    auto band = [&] (float from, float to) { return juce::Rectangle<float>::leftTopRightBottom (x0, zoneY (from), x1, zoneY (to)); };
    peakZone = band (0.0f, -5.0f);
    speakingZone = band (-5.0f, -25.0f);
    speakingUpperZone = band (-5.0f, -15.0f);
    speakingLowerZone = band (-15.0f, -25.0f);

    gridLines.clear();
    for (auto* mark : scaleMarks)
    {
        const auto y = zoneY (mark->levelDb);
        gridLines.startNewSubPath (x0, y);
        gridLines.lineTo (x1, y);
        // Each label is 11 px high, centred on its grid line, and ends at the plot's left edge.
        mark->bounds = { plotArea.getX() - 30.0f, y - 5.5f, 30.0f, 11.0f };
    }

    helpButton.setBounds (10, h - 25, 15, 15);
}

void MicSetupUI::paint (juce::Graphics& g)
{
    background.draw (g, getLocalBounds(), colours::page, [this] (juce::Graphics& bg) { paintBackground (bg); });
}

void MicSetupUI::paintBackground (juce::Graphics& g)
{
    g.setColour (colours::well);
    g.fillRect (plotArea);

    g.setColour (colours::peakZone);
    g.fillRect (peakZone);
    g.setColour (colours::talkZone);
    // Only the two halves are filled: the upper one solid, the lower one fading out towards -25
    // dB. speakingZone spans both and just places the caption.
    g.fillRect (speakingUpperZone);
    g.setGradientFill (juce::ColourGradient (colours::talkZone, 0.0f, speakingLowerZone.getY(), colours::accent.withAlpha ((juce::uint8) 0),
                                             0.0f, speakingLowerZone.getBottom(), false));
    g.fillRect (speakingLowerZone);

    g.setColour (colours::page);
    g.strokePath (gridLines, juce::PathStrokeType (1.0f));

    g.setColour (colours::caption);
    g.setFont (plainFont (12.0f));
    for (auto* mark : scaleMarks)
        g.drawText (mark->text, mark->bounds, juce::Justification::centredRight, true);

    g.setFont (boldFont (getLookAndFeel(), 18.0f));
    g.drawText ("Peak Area", peakZone.reduced (10.0f), juce::Justification::centredLeft, true);
    g.drawText ("Speaking Area", speakingZone.reduced (10.0f), juce::Justification::centredLeft, true);
}
