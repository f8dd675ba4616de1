/*
 * Draws one ear's headphone EQ graph and turns handle drags into frequency and gain. The shared
 * base does the geometry, curves and painting, while the left and right twins at the end own the
 * handle list and pass events to their listener. eqControlDataChanged takes each handle's
 * coefficients to magnitudes, a filled band path and the summed curve. Grid, lanes, band fills and
 * the target curve go into a cached layer that must be invalidated when they change; the spectrum,
 * summed curve and current curve are stroked over it on each paint. A resize rebuilds the pixel
 * paths except the spectrum's, which the next updateSpectrum replaces.
 */
#include "headphonepages/HeadsetHeadphoneEQPlot.h"

#include "common/HearingTestState.h"
#include "headphonepages/HeadphonePanelKit.h"
#include "micpages/EQConstants.h"
#include "micpages/PanelKit.h"

#include <cmath>
#include <algorithm>

namespace
{
/** A whole pixel from a float: what is not finite takes the fallback, and nothing overflows. */
int toPixel (float v, int fallback)
{
    return std::isfinite (v) ? juce::roundToInt (juce::jlimit (-1.0e6f, 1.0e6f, v)) : fallback;
}

juce::String levelText (float db)
{
    return juce::String (juce::roundToInt (db)) + "dB";
}

constexpr float spectrumFloor = -140.0f, spectrumCeiling = 12.0f;
} // namespace

HeadsetHeadphoneEQPlot::HeadsetHeadphoneEQPlot (EQPlotCalculator* calc, CustomLookAndFeel* lnf, const juce::String& captionName,
                                                const juce::String& captionText)
    : calculator (calc), sideLabel (captionName, captionText), lookAndFeel (lnf)
{
    // Opaque tells JUCE not to paint what lies behind, so paint has to cover the whole bounds.
    setOpaque (true);
    // Starting at the floor lets the first spectrum rise from silence.
    spectrumLevels.fill (spectrumFloor);
    for (auto f : EQConstants::indicatorFrequencies)
        frequencyLabels.push_back ({ f, juce::String (juce::roundToInt (f)), {} });
    for (auto v : EQConstants::indicatorMagnitudes)
        levelLabels.push_back ({ v, levelText (v), {} });

    // The indicator frequencies plus both ends of the range give the stripe borders, so n
    // indicators make n + 1 stripes, shaded dark and light in turn. Their areas stay empty until
    // resized.
    std::vector<float> edges { minHz };
    edges.insert (edges.end(), EQConstants::indicatorFrequencies.begin(), EQConstants::indicatorFrequencies.end());
    edges.push_back (maxHz);
    for (size_t i = 0; i + 1 < edges.size(); ++i)
        stripes.push_back ({ edges[i], edges[i + 1], juce::Colour (i % 2 == 0 ? 0x1a000000u : 0x05ffffffu), {} });

    sideLabel.setJustificationType (juce::Justification::centredLeft);
    sideLabel.setColour (juce::Label::textColourId, juce::Colour (0xff89878d));
    sideLabel.setFont (olvex::headphonepages::boldFont (lookAndFeel, 36.0f));
    // Clicks on the label fall through to the plot and still count as plot clicks.
    sideLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (sideLabel);
}

HeadsetHeadphoneEQPlot::~HeadsetHeadphoneEQPlot() = default;

// Run from each twin's constructor, not the base's: the handle list is a member of the twin and is
// not yet set while the base is being built.
void HeadsetHeadphoneEQPlot::finishConstruction()
{
    rebuildLanes();
    eqControlDataChanged (false);
}

void HeadsetHeadphoneEQPlot::resized()
{
    const auto labelFont = olvex::micpages::plainFont (21.0f);
    // The left margin leaves room for the level labels, scaled from the width of a typical one.
    // The plot starts 21 px down and ends 5 px above the bottom edge.
    const auto margin = juce::roundToInt (1.5f * labelFont.getStringWidthFloat ("-12"));
    overlay.setBounds (margin, 21, juce::jmax (0, getWidth() - margin), juce::jmax (0, getHeight() - 26));
    // Set before the rest, since labels, grid, stripes, lanes and handle positions are laid out
    // from this area.
    plotArea = overlay.getBounds().toFloat();

    for (auto& label : frequencyLabels)
    {
        const auto t = labelFont.getStringWidthFloat (label.text);
        // The box is centred on its frequency and ends 3 px above the plot; the text is drawn at
        // its bottom edge.
        label.area = { xOf (label.value) - t / 2.0f, plotArea.getY() - 24.0f, t, 21.0f };
    }
    for (auto& label : levelLabels)
    {
        const auto t = labelFont.getStringWidthFloat (label.text);
        label.area = { plotArea.getX() - t - 3.0f, yOf (label.value) - 10.5f, t, 21.0f };
    }

    gridPath.clear();
    for (auto f : EQConstants::indicatorFrequencies)
        gridPath.addLineSegment ({ xOf (f), plotArea.getY(), xOf (f), plotArea.getBottom() }, 1.0f);

    const auto o = overlay.getBounds();
    for (auto& s : stripes)
        s.area = { xOf (s.lowHz), (float) o.getY(), xOf (s.highHz) - xOf (s.lowHz), (float) o.getHeight() };

    rebuildLanes();

    const auto cw = juce::jmin (getWidth(), 80), ch = juce::jmin (getHeight(), 50);
    sideLabel.setBounds (getWidth() - cw, getHeight() - ch, cw, ch);

    // Band paths are stored in pixels, so all of them are rebuilt, whether or not their
    // coefficients changed.
    eqControlDataChanged (true);
    // Passing the stored bands back in only rebuilds their paths for the new size; the setters
    // skip the self-assignment.
    setPersonalizationGhostBands (ghostBands);
    setPersonalizationCurrentBands (currentBands);
}

// Lanes are painted into the cached layer, so new positions show only after it is invalidated.
void HeadsetHeadphoneEQPlot::rebuildLanes()
{
    lanes = EQBandLanes::place (EQBandLanes::tableFor (laneMode), plotArea, yZero(), [this] (float hz) { return xOf (hz); });
    below.invalidate();
}

// Expects numPoints magnitudes in dB. The closed form starts and ends on the zero line, so filling
// it colours the area between curve and 0 dB, for boosts and cuts alike; the open form is for
// stroking.
juce::Path HeadsetHeadphoneEQPlot::calculateEQPath (const float* magnitudes, bool closed) const
{
    const auto& f = calculator->frequencies;
    juce::Path p;
    if (closed)
    {
        p.startNewSubPath (xOf (f[0]), yZero());
        p.lineTo (xOf (f[0]), yOf (magnitudes[0]));
    }
    else
    {
        p.startNewSubPath (xOf (f[0]), yOf (magnitudes[0]));
    }
    for (size_t i = 1; i < (size_t) numPoints; ++i)
        p.lineTo (xOf (f[i]), yOf (magnitudes[i]));
    if (closed)
    {
        p.lineTo (xOf (f[(size_t) numPoints - 1]), yZero());
        p.closeSubPath();
    }
    return p;
}

// Rebuilds the sum from the magnitudes each handle keeps, so an unchanged band costs an addition
// but no new filter calculation. redrawAll forces the calculation and path for every handle.
void HeadsetHeadphoneEQPlot::eqControlDataChanged (bool redrawAll)
{
    summedMagnitudes.fill (0.0f);
    for (int i = 0; i < getNumHandles(); ++i)
    {
        auto* h = getHandle (i);
        if (h == nullptr)
            continue;
        if (redrawAll || h->haveCoefficientsChanged())
        {
            h->repaint();
            calculator->calculateMagnitude (&h->getCoefficients(), h->getMagnitudes());
            h->getBandPath() = calculateEQPath (h->getMagnitudes(), true);
        }
        h->clearCoefficientsChanged();
        // A managed band is left out of the sum unless it is also a follower. updateDragPosition
        // hides the handles of both kinds.
        if (! h->managed || h->follower)
        {
            const auto* m = h->getMagnitudes();
            for (size_t k = 0; k < summedMagnitudes.size(); ++k)
                summedMagnitudes[k] += m[k];
        }
        updateDragPosition (*h);
    }

    summedPath.clear();
    // A sum within 0.1 dB of zero everywhere draws no curve, so a flat EQ shows just the zero
    // line.
    const auto audible = std::any_of (summedMagnitudes.begin(), summedMagnitudes.end(),
                                      [] (float v) { return std::abs (v) > 0.1f; });
    if (audible)
        summedPath = calculateEQPath (summedMagnitudes.data(), false);
    below.invalidate();
    repaint();
}

void HeadsetHeadphoneEQPlot::updateDragPosition (HeadsetHeadphonesEQDragControl& h)
{
    const auto o = overlay.getBounds();
    const auto f = std::round (h.getFrequency());
    const auto g = std::round (h.getGain() * 10.0f) / 10.0f;
    // A band without a usable frequency sits on the left edge, one without a usable gain on the
    // bottom edge (the overlay's own rule), so no position is ever NaN.
    const auto cx = o.getX() + toPixel (overlay.xOffsetOf (f), 0);
    const auto cy = o.getY() + toPixel (overlay.offsetOf (g), o.getHeight());
    h.setTopLeftPosition (cx - h.getWidth() / 2, cy - h.getHeight() / 2);
    h.setVisible (h.getEnable() != 0 && ! h.managed);
}

// Selecting reports a change but no user modification, so a listener can tell it from an edit.
void HeadsetHeadphoneEQPlot::handleSelected (HeadsetHeadphonesEQDragControl* h)
{
    notifyChanged (h);
}

// dx and dy are added to the handle's current position. The new centre is converted to values and
// clamped, and updateDragPosition then places the handle from those values, so a drag past an edge
// stops there.
void HeadsetHeadphoneEQPlot::handleMoved (HeadsetHeadphonesEQDragControl* h, int dx, int dy)
{
    const auto o = overlay.getBounds();
    // An empty overlay would mean dividing by zero; the handle then keeps its values.
    if (o.getWidth() > 0 && o.getHeight() > 0)
    {
        const auto px = h->getX() + dx + h->getWidth() / 2;
        const auto py = h->getY() + dy + h->getHeight() / 2;
        const auto span = overlay.logMaximumFrequency - overlay.logMinimumFrequency;
        // Frequency is interpolated on a log scale, so equal distances multiply it by equal
        // factors. Gain is linear from the top: on a +12..-12 dB graph, a quarter of the way down
        // is 12 - 24 x 0.25 = 6 dB.
        const auto f = std::pow (10.0f, overlay.logMinimumFrequency + span * (float) (px - o.getX()) / (float) o.getWidth());
        const auto v = maxDb - (maxDb - minDb) * (float) (py - o.getY()) / (float) o.getHeight();
        h->setFrequencyAndGain (juce::jlimit (minHz, maxHz, f), juce::jlimit (minDb, maxDb, v));
    }
    updateDragPosition (*h);
    notifyUserModified (h);
    notifyChanged (h);
}

// Only the sign of steps counts; each call moves Q by one step.
void HeadsetHeadphoneEQPlot::handleQChanged (HeadsetHeadphonesEQDragControl* h, int steps)
{
    const auto q = h->getQ();
    // The step grows with Q and is picked from the value before the move, so up and down can
    // differ near a limit: 8 goes up to 8.5, but 8.5 goes down to 7.5.
    const auto step = q > 8.0f ? 1.0f : q > 5.0f ? 0.5f
                                    : q > 2.0f   ? 0.2f
                                                 : 0.1f;
    auto newQ = steps > 0 ? q + step : steps < 0 ? q - step
                                                 : q;
    // jlimit would let NaN through, so a Q that is not finite is replaced by the minimum.
    newQ = std::isfinite (newQ) ? juce::jlimit (0.1f, 10.0f, newQ) : 0.1f;
    h->setQ (newQ);
    notifyUserModified (h);
    notifyChanged (h);
}

void HeadsetHeadphoneEQPlot::mouseDown (const juce::MouseEvent& e)
{
    // Events that began on another component, such as a handle, do not count as clicks on the
    // plot.
    if (e.mods.isLeftButtonDown() && e.eventComponent == this)
        notifyPlotClicked();
}

// Adds the bands' magnitudes point by point, as filters in series add in dB. No bands give a flat
// zero response.
std::array<float, HeadsetHeadphoneEQPlot::numPoints>
HeadsetHeadphoneEQPlot::responseOf (const juce::Array<HearingCompensationBand>& bands) const
{
    std::array<float, numPoints> sum {}, one {};
    for (const auto& b : bands)
    {
        EQPlotCalculator::Coefficients c;
        // Type 0 is treated as a peak filter; other types go to the calculator as they are.
        const auto type = b.type == 0 ? (unsigned) EQPlotCalculator::peak : (unsigned) b.type;
        calculator->calculateCoefficients (type, b.frequencyHz, b.gainDb, b.q, &c);
        calculator->calculateMagnitude (&c, one.data());
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += one[i];
    }
    return sum;
}

// The current curve depends on these bands but is not rebuilt here, so a caller changing both sets
// these first and the current bands after.
void HeadsetHeadphoneEQPlot::setPersonalizationGhostBands (const juce::Array<HearingCompensationBand>& bands)
{
    if (&bands != &ghostBands)
        ghostBands = bands;
    hasGhost = ! ghostBands.isEmpty();
    if (hasGhost)
        ghostPath = calculateEQPath (responseOf (ghostBands).data(), false);
    else
        ghostPath.clear();
    below.invalidate();
    repaint();
}

// Draws the current response only where the target response is more than 0.05 dB from zero, with
// ramps of up to 20 points to the zero line on either side. Without target bands nothing is drawn.
// This curve is outside the cached layer, so a repaint is enough.
void HeadsetHeadphoneEQPlot::setPersonalizationCurrentBands (const juce::Array<HearingCompensationBand>& bands)
{
    if (&bands != &currentBands)
        currentBands = bands;
    currentPath.clear();
    hasCurrent = false;
    if (currentBands.isEmpty())
    {
        repaint();
        return;
    }

    const auto current = responseOf (currentBands);
    const auto target = responseOf (ghostBands);
    const auto& f = calculator->frequencies;
    const auto zero = yZero();
    const auto x = [&] (int i) { return xOf (f[(size_t) i]); };
    const auto y = [&] (int i) { return yOf (current[(size_t) i]); };
    int lines = 0;
    const auto lineTo = [&] (float px, float py) {
        currentPath.lineTo (px, py);
        ++lines;
    };

    for (int a = 0; a < numPoints;)
    {
        // Written as a negated comparison so that a NaN target is skipped like a flat one.
        if (! (std::abs (target[(size_t) a]) > 0.05f))
        {
            ++a;
            continue;
        }
        // The run covers points a to e, both included.
        auto e = a;
        while (e + 1 < numPoints && std::abs (target[(size_t) e + 1]) > 0.05f)
            ++e;

        if (a > 0)
        {
            // The ramp rises in equal parts from zero to the curve's height at a. With a = 100 it
            // starts at point 80 and is halfway up at 90; with a = 5 it starts at 0 and is
            // steeper.
            const auto s = juce::jmax (a - 20, 0);
            currentPath.startNewSubPath (x (s), zero);
            for (int j = s + 1; j <= a; ++j)
                lineTo (x (j), zero + (y (a) - zero) * (float) (j - s) / (float) (a - s));
        }
        else
        {
            // A run starting at the first point has no room for a ramp, and a ramp here would
            // divide by zero.
            currentPath.startNewSubPath (x (0), y (0));
        }
        for (int j = a + 1; j <= e; ++j)
            lineTo (x (j), y (j));
        // If the run reaches the last point, last equals e and the loop does not run, so its
        // division by last - e is never by zero.
        const auto last = juce::jmin (e + 20, numPoints - 1);
        for (int j = e + 1; j <= last; ++j)
            lineTo (x (j), y (e) + (zero - y (e)) * (float) (j - e) / (float) (last - e));
        a = e + 1;
    }
    hasCurrent = lines > 0;
    repaint();
}

// Takes one new spectrum for the channel, smooths it and rebuilds its path. With no valid sample
// rate or no data, the previous picture stays.
void HeadsetHeadphoneEQPlot::updateSpectrum (int channel)
{
    if (loopbackCapture == nullptr)
        return;
    if (olvex::hearingTest::dialogActive.load())
    {
        // Erases the trace once when the hearing test opens; later calls find the path empty and
        // skip the repaint.
        if (! spectrumPath.isEmpty())
        {
            spectrumPath.clear();
            repaint();
        }
        return;
    }
    const auto sr = loopbackCapture->getSampleRate();
    if (! (sr > 0.0f))
        return;
    constexpr int bins = olvex::IHeadphoneLoopbackCapture::kFFTSize, usable = bins / 2;
    spectrumWork.resize ((size_t) bins);
    if (! loopbackCapture->getChannelSpectrum (channel, spectrumWork.data()))
        return;
    auto& v = spectrumWork;
    // Clamping here keeps NaN and infinity out of the smoothed levels, where they would persist
    // from call to call.
    for (auto& x : v)
        x = std::isfinite (x) ? juce::jlimit (spectrumFloor, spectrumCeiling, x) : spectrumFloor;

    const auto bw = (double) sr / bins;
    const auto& f = calculator->frequencies;
    for (int i = 0; i < numPoints; ++i)
    {
        const auto fi = (double) f[(size_t) i];
        // Each plot point stands for the band between the midpoints to its neighbours; the outer
        // points extend to the ends of the range.
        const auto lo = i == 0 ? (double) minHz : ((double) f[(size_t) i - 1] + fi) / 2.0;
        const auto hi = i == numPoints - 1 ? (double) maxHz : (fi + (double) f[(size_t) i + 1]) / 2.0;
        float x;
        // A band at least two bins wide takes its loudest bin, so a narrow peak between plot
        // points is not lost. With edges at bins 10.4 and 13.2 it looks at bins 10 to 13.
        if ((hi - lo) / bw >= 2.0)
        {
            const auto a = juce::jlimit (0, usable, (int) std::floor (lo / bw));
            const auto b = juce::jlimit (0, usable, (int) std::ceil (hi / bw));
            x = spectrumFloor;
            // The upper limit guarantees one bin even when both edges were clamped to the same
            // value.
            for (int k = a; k < juce::jmax (b, a + 1); ++k)
                x = juce::jmax (x, v[(size_t) k]);
        }
        else
        {
            // Where points lie closer than the bins, the level is interpolated to avoid steps:
            // position 3.25 takes bin 3 plus a quarter of the way to bin 4.
            const auto t = fi / bw;
            if (t <= 0.0)
                x = v[0];
            else if (t >= usable)
                x = v[(size_t) usable];
            else
            {
                const auto k = (int) std::floor (t);
                const auto frac = (float) (t - k);
                x = v[(size_t) k] + (v[(size_t) k + 1] - v[(size_t) k]) * frac;
            }
        }
        auto& s = spectrumLevels[(size_t) i];
        const auto d = x - s;
        // Levels rise at once and fall by a tenth of the gap per call, so from -20 towards -60 dB
        // they go to -24, then -27.6. The speed of the fall depends on how often this is called.
        s += d > 0.0f ? d : d * 0.1f;
    }

    spectrumPath.clear();
    for (int i = 0; i < numPoints; ++i)
    {
        // The summed EQ curve is added to the level. A total of -40 dB lands at -12 + 40 / 80 x 24
        // = 0 dB on the graph, and totals above 0 stay at the top.
        const auto k = spectrumLevels[(size_t) i] + summedMagnitudes[(size_t) i];
        // -80..0 dB of the spectrum fill the graph's -12..+12 dB; what is not finite is silence.
        const auto value = ! (k >= -80.0f) ? minDb : minDb + (juce::jmin (k, 0.0f) + 80.0f) / 80.0f * (maxDb - minDb);
        const juce::Point<float> p { xOf (f[(size_t) i]), yOf (value) };
        if (i == 0)
            spectrumPath.startNewSubPath (p);
        else
            spectrumPath.lineTo (p);
    }
    repaint();
}

// Fills the cached layer, from background to target curve. A change to something drawn here shows
// only after below.invalidate().
void HeadsetHeadphoneEQPlot::paintBelow (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff1e1d1f));
    g.fillRoundedRectangle (plotArea, 6.0f);

    g.setColour (juce::Colour (0xff89878d));
    g.setFont (olvex::micpages::plainFont (15.0f));
    for (const auto& label : frequencyLabels)
        g.drawText (label.text, label.area, juce::Justification::centredBottom, true);
    for (const auto& label : levelLabels)
        g.drawText (label.text, label.area, juce::Justification::centredRight, true);

    for (const auto& s : stripes)
    {
        g.setColour (s.colour);
        g.fillRect (s.area);
    }

    {
        // Limits the lane cut-out to the grid lines; without the restore, later drawing would be
        // clipped as well.
        juce::Graphics::ScopedSaveState state (g);
        EQBandLanes::excludeFromClip (g, lanes);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
        g.strokePath (gridPath, juce::PathStrokeType (1.0f));
    }

    EQBandLanes::paint (g, lanes, olvex::headphonepages::boldFont (lookAndFeel, 14.0f));

    // Half a pixel below a whole row, a 1 px line fills that row exactly instead of blurring over
    // two.
    const auto zy = std::floor (yZero());
    g.setColour (juce::Colour (0x66eeeef3));
    g.drawLine (plotArea.getX(), zy + 0.5f, plotArea.getRight(), zy + 0.5f, 1.0f);

    // Enabled managed bands are filled too, although their handles are hidden.
    for (int i = 0; i < getNumHandles(); ++i)
        if (auto* h = getHandle (i); h != nullptr && h->getEnable() != 0)
        {
            const auto c = h->getColour();
            g.setColour (c.withAlpha ((juce::uint8) (c == juce::Colour (0xff23bcba) ? 0x14 : 0x40)));
            g.fillPath (h->getBandPath());
        }

    if (hasGhost)
    {
        const auto ghost = juce::Colour (0x80a5a2a9);
        g.setColour (ghost);
        g.strokePath (ghostPath, juce::PathStrokeType (1.5f));
        // A short sample of the target line serves as its legend, level with the middle of the 20
        // px text row beside it.
        g.drawLine (plotArea.getX() + 8.0f, plotArea.getBottom() - 13.0f, plotArea.getX() + 24.0f, plotArea.getBottom() - 13.0f, 1.5f);
        g.setFont (olvex::micpages::plainFont (17.0f));
        const auto left = (int) (plotArea.getX() + 28.0f), top = (int) (plotArea.getBottom() - 23.0f);
        g.drawText ("Target Preference EQ", juce::Rectangle<int> (left, top, (int) plotArea.getRight() - left, 20),
                    juce::Justification::centredLeft, false);
    }
}

void HeadsetHeadphoneEQPlot::paint (juce::Graphics& g)
{
    // The spectrum repaints often, and the cached layer spares redrawing grid, text and fills each
    // time.
    below.draw (g, getLocalBounds(), olvex::micpages::colours::page, [this] (juce::Graphics& lg) { paintBelow (lg); });
    if (loopbackCapture != nullptr && ! spectrumPath.isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        g.strokePath (spectrumPath, juce::PathStrokeType (1.0f));
    }
    paintAbove (g);
}

void HeadsetHeadphoneEQPlot::paintAbove (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffeeeef3));
    g.strokePath (summedPath, juce::PathStrokeType (2.0f));

    if (hasCurrent)
    {
        g.setColour (juce::Colour (0xf223bcba));
        g.strokePath (currentPath, juce::PathStrokeType (1.5f));
    }

    if (highlighted)
    {
        g.setColour (juce::Colour (0xff23bcba));
        // The frame is inset and its size kept from going negative when the plot has no area.
        const auto frame = juce::Rectangle<float> (plotArea.getX() + 0.5f, plotArea.getY() + 0.5f,
                                                   juce::jmax (0.0f, plotArea.getWidth() - 1.0f),
                                                   juce::jmax (0.0f, plotArea.getHeight() - 1.0f));
        g.drawRoundedRectangle (frame, 6.0f, 2.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xff0e0e11));
        g.drawRoundedRectangle (plotArea, 6.0f, 1.0f);
    }
}

// The twins.

HeadsetHeadphoneEQPlotLeft::HeadsetHeadphoneEQPlotLeft (EQPlotCalculator* calc, juce::Array<HeadsetHeadphonesEQDragControlLeft*>* h,
                                                        Listener* l, CustomLookAndFeel* lnf)
    : HeadsetHeadphoneEQPlot (calc, lnf, "leftlabel", "LEFT"), handles (h), listener (l)
{
    finishConstruction();
}

// The downcast holds only for handles of the left type, so this plot must be given events from its
// own handles alone. The same goes for the two forwards below and, with the right type, for the
// other twin.
void HeadsetHeadphoneEQPlotLeft::notifyChanged (HeadsetHeadphonesEQDragControl* h)
{
    if (listener != nullptr)
        listener->leftEqDragControlChanged (static_cast<HeadsetHeadphonesEQDragControlLeft*> (h));
}

void HeadsetHeadphoneEQPlotLeft::notifyPlotClicked()
{
    if (listener != nullptr)
        listener->leftPlotClicked();
}

void HeadsetHeadphoneEQPlotLeft::notifyUserModified (HeadsetHeadphonesEQDragControl* h)
{
    if (listener != nullptr)
        listener->leftEqDragControlUserModified (static_cast<HeadsetHeadphonesEQDragControlLeft*> (h));
}

void HeadsetHeadphoneEQPlotLeft::notifyDoubleClicked (HeadsetHeadphonesEQDragControl* h)
{
    if (listener != nullptr)
        listener->leftEqDragControlDoubleClicked (static_cast<HeadsetHeadphonesEQDragControlLeft*> (h));
}

// Differs from the left twin in handle type, label and listener methods, which is how a listener
// knows which ear an event came from.
HeadsetHeadphoneEQPlotRight::HeadsetHeadphoneEQPlotRight (EQPlotCalculator* calc, juce::Array<HeadsetHeadphonesEQDragControlRight*>* h,
                                                          Listener* l, CustomLookAndFeel* lnf)
    : HeadsetHeadphoneEQPlot (calc, lnf, "rightlabel", "RIGHT"), handles (h), listener (l)
{
    finishConstruction();
}

void HeadsetHeadphoneEQPlotRight::notifyChanged (HeadsetHeadphonesEQDragControl* h)
{
    if (listener != nullptr)
        listener->rightEqDragControlChanged (static_cast<HeadsetHeadphonesEQDragControlRight*> (h));
}

void HeadsetHeadphoneEQPlotRight::notifyPlotClicked()
{
    if (listener != nullptr)
        listener->rightPlotClicked();
}

void HeadsetHeadphoneEQPlotRight::notifyUserModified (HeadsetHeadphonesEQDragControl* h)
{
    if (listener != nullptr)
        listener->rightEqDragControlUserModified (static_cast<HeadsetHeadphonesEQDragControlRight*> (h));
}

void HeadsetHeadphoneEQPlotRight::notifyDoubleClicked (HeadsetHeadphonesEQDragControl* h)
{
    if (listener != nullptr)
        listener->rightEqDragControlDoubleClicked (static_cast<HeadsetHeadphonesEQDragControlRight*> (h));
}
