/*
 * Shows a compressor's controls beside three live meters and turns control changes into listener
 * calls. update() smooths the incoming levels and repaints; paint() draws from that stored state,
 * using the areas and the overlay scale that resized() prepared. The colours come from
 * enableChanged(), which the base calls through updateEnable(). Changes to the shared controls are
 * handled in DynamicsPanel and reach the listeners through report().
 */
#include "micpages/CompressorUI.h"

#include "micpages/PanelKit.h"
#include "ui/Tutorial.h"

using namespace olvex::micpages;

namespace
{
// Fractions of the remaining distance covered per tick, so the speed on screen depends on how
// often update() is called.
constexpr float levelFall = 0.025f, peakFall = 0.05f, attenuationRecovery = 0.1f;

/** A level meter's tick: rises at once, falls by `fall` of the distance; its peak holds, then
    falls by `peakFall`. `higher` says which way is up (deeper attenuation counts as higher). */
template <typename Higher>
void tick (CompressorUI::Meter& m, float raw, float fall, float peakRate, Higher higher, bool peakFromSmoothed)
{
    // With fall 0.025, a meter at -10 that receives -50 moves to -11 on the first tick, then ever
    // more slowly.
    m.smoothed = higher (raw, m.smoothed) ? raw : m.smoothed + fall * (raw - m.smoothed);
    const auto source = peakFromSmoothed ? m.smoothed : raw;
    if (higher (source, m.peak))
    {
        m.peak = source;
        m.hold = CompressorUI::peakHoldTicks;
        return;
    }
    // A new peak sets 50 ticks; the count reaches 0 on the 50th tick without a higher value, and
    // the peak starts to fall on that same tick.
    m.hold = juce::jmax (m.hold - 1, 0);
    if (m.hold == 0)
        m.peak += peakRate * (source - m.peak);
}
} // namespace

//==============================================================================
CompressorUI::CompressorUI (CustomLookAndFeel* lookAndFeel)
    : DynamicsPanel (lookAndFeel, { -50.0, 16.0, "Compress Amount", "Compressor" })
{
    auto& lnf = getLookAndFeel();
    Tutorial::addComponent ("CompressorUI", this);

    makeupSlider.setRange (0.0, 12.0, 0.1);
    makeupSlider.setSliderStyle (juce::Slider::LinearVertical);
    makeupSlider.setTextValueSuffix ("dB");
    makeupSlider.setLookAndFeel (&sliderLookAndFeel);
    makeupSlider.setSliderSnapsToMousePosition (true);
    makeupSlider.addListener (this);
    addAndMakeVisible (makeupSlider);

    makeCaption (inputLabel, "Input", lnf, juce::Justification::centred);
    makeCaption (attenuationLabel, "Attenuation", lnf, juce::Justification::centred);
    makeCaption (outputLabel, "Output", lnf, juce::Justification::centred);
    makeCaption (attenuationCaption, "Attenuation", lnf, juce::Justification::centred);
    makeCaption (makeupLabel, "Make-up Gain", lnf, juce::Justification::centred);
    makeCaption (attenuationValueLabel, "-20.0dB", lnf, juce::Justification::centred);
    attenuationValueLabel.setFont (boldFont (lnf, 36.0f));
    for (auto* label : { &inputLabel, &attenuationLabel, &outputLabel, &attenuationValueLabel, &attenuationCaption, &makeupLabel })
        addAndMakeVisible (*label);

    addAndMakeVisible (thresholdControl);

    // The first calls in the constructor: they hide the Advanced controls and give levelColour and
    // attenuationColour their values before anything is painted. No listener is told.
    setMode (false, juce::dontSendNotification);
    updateEnable();
}

CompressorUI::~CompressorUI()
{
    makeupSlider.setLookAndFeel (nullptr);
}

void CompressorUI::report (Control control)
{
    // The cast relies on Control and ParameterIds listing the same entries in the same order, 0 to
    // 6. Change both enums together.
    const auto id = static_cast<ParameterIds> (control);
    listeners.call ([id] (Listener& l) { l.compressorParameterChanged (id); });
}

void CompressorUI::enableChanged (bool on)
{
    // Only stored here for paint(); updateEnable() repaints after this call.
    levelColour = on ? colours::accent : colours::caption;
    attenuationColour = on ? colours::red : colours::caption;
    makeupSlider.setColour (juce::Slider::trackColourId, levelColour);
    makeupSlider.setColour (juce::Slider::textBoxTextColourId, levelColour);
    attenuationValueLabel.setColour (juce::Label::textColourId, attenuationColour);
}

void CompressorUI::sliderValueChanged (juce::Slider* slider)
{
    // The make-up slider belongs to this panel alone, so the base would ignore it; the amount
    // slider needs the base to derive the ratio.
    if (slider == &makeupSlider)
        report (Control::makeupGain);
    else
        DynamicsPanel::sliderValueChanged (slider);
}

void CompressorUI::update (float in, float out, float gain)
{
    // A broken meter word is silence: the meter's floor, and no attenuation.
    in = finiteOr (in, overlay.minimum);
    out = finiteOr (out, overlay.minimum);
    gain = finiteOr (gain, 0.0f);

    auto above = [] (float a, float b) { return a > b; };
    tick (input, in, levelFall, peakFall, above, false);
    tick (output, out, levelFall, peakFall, above, false);
    // Deeper attenuation is the smaller number. Equality counts as higher, so a steady gain keeps
    // renewing the hold. When the gain goes from -6 to 0, the bar shows -5.4 after one tick while
    // the peak still holds -6. The peak then follows the smoothed value, not the raw one.
    tick (
        attenuation, gain, attenuationRecovery, attenuationRecovery, [] (float a, float b) { return a <= b; }, true);

    // Shows the held peak, so the number stays readable while the bar below it already recovers.
    attenuationValueLabel.setText (juce::String::formatted ("%.1fdB", (double) attenuation.peak), juce::dontSendNotification);
    repaint();
}

void CompressorUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The meters keep a middle block of 250 and the two side columns share the rest: a width of
    // 800 gives 275, 250, 275. An odd pixel goes to the middle, and below 250 the sides vanish.
    const auto side = juce::jmax ((w - 250) / 2, 0);
    const auto middle = w - 2 * side;

    inputLabel.setBounds (side, 1, 50, 29);
    attenuationLabel.setBounds (side + 50, 1, middle - 100, 29);
    outputLabel.setBounds (side + middle - 50, 1, 50, 29);

    const auto meterHeight = juce::jmax (h - 50, 0);
    const juce::Rectangle<int> inputBounds (side, 30, 50, meterHeight);
    // The overlay needs its bounds before offsetOf() below, since it converts levels to pixels
    // within them.
    overlay.setBounds (inputBounds);
    thresholdControl.setBounds (inputBounds);
    inputArea = inputBounds.toFloat();
    outputArea = juce::Rectangle<int> (side + middle - 50, 30, 50, meterHeight).toFloat();
    // The attenuation box ends where -20 dB lies on the input meter, so all three meters share one
    // scale.
    const auto a = overlay.offsetOf (-20.0f);
    attenuationArea = { (float) side + 100.0f, 30.0f, 50.0f, a };

    // Centres the 56 pixels of readout and caption in the space under the box: with h = 300 and a
    // = 100 that is 130 + (270 - 100 - 56) / 2 = 187.
    const auto readoutY = 30 + juce::roundToInt (a) + (juce::jmax (h - 30, 20) - juce::roundToInt (a) - 56) / 2;
    attenuationValueLabel.setBounds (side + 50, readoutY, 150, 36);
    attenuationCaption.setBounds (side + 50, readoutY + 36, 150, 20);

    // Left column: a block 175 wide centred in it, its rows cut from the top inset by 5.
    auto heightLeft = juce::jmax (h - 10, 0);
    // Rows keep their fixed y and lose height once the space runs out. With h = 100 there are 90
    // to share; after 20, 36 and 30 the button row gets the last 4.
    auto cut = [&heightLeft] (int nominal) {
        const auto got = juce::jmin (nominal, heightLeft);
        heightLeft -= got;
        return got;
    };
    const auto x0 = (juce::jmax (side - 10, 20) - 195) / 2 + 5;
    enableButton.setBounds (5, 5, juce::jmax (side - 30, 0), cut (20));
    thresholdSlider.setBounds (x0 + 20, 25, 135, cut (36));
    thresholdLabel.setBounds (x0, 61, 175, cut (30));
    const auto buttonRow = cut (30);
    simpleButton.setBounds (x0 + 10, 91, 66, buttonRow);
    advancedButton.setBounds (x0 + 85, 91, 90, buttonRow);
    // Uses up the empty strip from 121 to 151, so that heightLeft is what remains below the mode
    // areas' start.
    cut (30);
    placeModeAreas (x0, 151, 175, 175, 66, x0 + 85, 90, heightLeft);

    const auto rightWidth = juce::jmax (side - 30, 0);
    makeupLabel.setBounds (w - side + 25, 35, rightWidth, 20);
    // The floor of 18 keeps the height from going negative in a low window.
    makeupSlider.setBounds (w - side + 25, 55, rightWidth, juce::jmax (h - 60, 18) - 18);
    setValueBox (makeupSlider, juce::Slider::TextBoxBelow, rightWidth);

    helpButton.setBounds (10, h - 25, 15, 15);

    const auto x = inputArea.getX(), y = inputArea.getY(), mw = inputArea.getWidth();
    // Built around the top of the input meter, the place of 0 dB; paint() shifts it down to the
    // threshold, so a moved threshold needs no new path.
    thresholdMarkerPath.clear();
    thresholdMarkerPath.addRectangle (x, y - 0.5f, mw, 1.0f);
    thresholdMarkerPath.addTriangle (x + 16.0f, y - 4.0f, x + mw / 2.0f, y - 7.0f, x + mw - 16.0f, y - 4.0f);
    thresholdMarkerPath.addTriangle (x + 16.0f, y + 4.0f, x + mw / 2.0f, y + 7.0f, x + mw - 16.0f, y + 4.0f);
}

void CompressorUI::paint (juce::Graphics& g)
{
    g.fillAll (colours::page);
    g.setColour (colours::well);
    for (const auto& area : { inputArea, attenuationArea, outputArea })
        g.fillRect (area);

    g.setColour (colours::caption);
    g.setFont (plainFont (12.0f));
    for (auto level : levelIndicatorMagnitudes)
    {
        // Half the text height of 11, so that the label is centred on its level.
        const auto at = overlay.positionOf (level) - 5.5f;
        drawScaleText (g, level, { inputArea.getX() - 25.0f, at, 21.0f, 11.0f });
        drawScaleText (g, level, { outputArea.getRight(), at, 21.0f, 11.0f });
        // The attenuation box ends at -20 dB, so lower marks would have no scale beside them.
        if (level >= -20.0f)
            drawScaleText (g, level, { attenuationArea.getX() - 25.0f, at, 21.0f, 11.0f }, false);
    }

    // Fills from the level down to one pixel above the bottom, in whatever colour is set at the
    // time. A level at the floor gives an empty bar rather than a negative height.
    auto bar = [&] (juce::Rectangle<float> meter, float level) {
        const auto top = overlay.positionOf (level);
        g.fillRect (juce::Rectangle<float> (meter.getX() + 1.0f, top, meter.getWidth() - 2.0f,
                                            juce::jmax (meter.getBottom() - 1.0f - top, 0.0f)));
    };
    auto peakLine = [&] (juce::Rectangle<float> meter, float y) {
        g.fillRect (juce::Rectangle<float> (meter.getX() + 1.0f, y, meter.getWidth() - 2.0f, 1.0f));
    };

    g.setColour (levelColour);
    bar (inputArea, input.smoothed);
    bar (outputArea, output.smoothed);
    peakLine (inputArea, overlay.positionOf (input.peak));
    peakLine (outputArea, overlay.positionOf (output.peak));

    // The attenuation hangs from the top of its box and stops at the box's bottom (-20 dB).
    g.setColour (attenuationColour);
    const auto boxTop = attenuationArea.getY() + 1.0f, boxBottom = attenuationArea.getBottom();
    const auto depth = juce::jmin (overlay.positionOf (attenuation.smoothed), boxBottom);
    g.fillRect (juce::Rectangle<float> (attenuationArea.getX() + 1.0f, boxTop, attenuationArea.getWidth() - 2.0f,
                                        juce::jmax (depth - boxTop, 0.0f)));
    // One pixel less than the bar's limit, because the line is itself one pixel high and must stay
    // inside the box.
    peakLine (attenuationArea, juce::jmin (overlay.positionOf (attenuation.peak), boxBottom - 1.0f));

    // Drawn last so that the marker lies over the input bar.
    g.setColour (colours::marker);
    g.fillPath (thresholdMarkerPath,
                juce::AffineTransform::translation (0.0f, overlay.offsetOf ((float) thresholdSlider.getValue())));
}
