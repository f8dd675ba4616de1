/*
 * Draws the voice EQ graph and turns handle gestures into band edits. Layout comes first: resized
 * places the overlay and derives from it the grid columns, labels and lanes, which the curve code
 * reads. eqControlDataChanged then refreshes stale bands, adds them into sumMagnitudes and
 * rebuilds the summed curve, while updateSpectrum uses the same sums and keeps its own smoothed
 * levels. A gesture travels from the handle to the plot, which writes the band, and on to the
 * plot's listener; the curves follow at the next eqControlDataChanged.
 */
#include "micpages/HeadsetEQPlot.h"

#include "micpages/EQConstants.h"
#include "micpages/PanelKit.h"
#include "ui/CustomLookAndFeel.h"

#include <cmath>

namespace
{
/** A pixel from a float: what is not finite takes the fallback, and nothing overflows an int. */
int toPixel (float v, int fallback)
{
    return std::isfinite (v) ? juce::roundToInt (juce::jlimit (-1.0e6f, 1.0e6f, v)) : fallback;
}

// Level of a column that covers no usable bin. With a flat EQ it maps to (-150 + 140) * 24 / 152 -
// 12, about -13.6, just under the graph's floor.
constexpr float spectrumFloorDb = -150.0f;
} // namespace

HeadsetEQPlot::HeadsetEQPlot (EQPlotCalculator* calc, juce::OwnedArray<HeadsetEQDragControl>* controls,
                              CustomLookAndFeel* lnf, IEQFftSource* source)
    : calculator (calc), dragControls (controls), lookAndFeel (lnf), fftSource (source)
{
    // Nothing behind an opaque component is painted, so paint has to cover the whole bounds.
    setOpaque (true);
    for (auto f : EQConstants::indicatorFrequencies)
        frequencyLabels.push_back ({ f, juce::String (juce::roundToInt (f)), {} });
    for (auto v : EQConstants::indicatorMagnitudes)
        magnitudeLabels.push_back ({ v, juce::String (juce::roundToInt (v)) + "dB", {} });
    if (dragControls != nullptr)
        for (auto* h : *dragControls)
        {
            h->addListener (this);
            addChildComponent (h);
        }
    if (fftSource != nullptr)
    {
        // Sized once for the largest transform, because getFFT later writes straight into it. With
        // a flat EQ, -140 dB is the level that maps exactly to the floor of the graph.
        spectrumBuffer.assign ((size_t) juce::jmax (0, fftSource->getMaxFFTSize()), -140.0f);
        spectrumLevels.assign ((size_t) numPoints, minDb);
    }
}

HeadsetEQPlot::~HeadsetEQPlot()
{
    // The handles must still exist here, so their owner has to destroy the plot before the array.
    if (dragControls != nullptr)
        for (auto* h : *dragControls)
            h->removeListener (this);
}

int HeadsetEQPlot::getMagnitudeTextMargin()
{
    // Half again the width of the text, rounded: 24 px gives 36.
    return (int) (olvex::micpages::plainFont (18.0f).getStringWidthFloat ("-12") * 1.5f + 0.5f);
}

void HeadsetEQPlot::resized()
{
    const auto m = getMagnitudeTextMargin();
    overlay.setBounds (m, 16, juce::jmax (getWidth() - m, 0), juce::jmax (getHeight() - 21, 0));
    plotArea = overlay.getBounds().toFloat();
    // Filled before any curve is built, since pointAt takes its x from here.
    for (size_t i = 0; i < gridX.size(); ++i)
        gridX[i] = xOf (calculator->frequencies[i]);

    // The boxes are measured at 18 px while paintBackground draws the labels at 12, which leaves
    // the text room.
    const auto font = olvex::micpages::plainFont (18.0f);
    for (auto& label : frequencyLabels)
    {
        const auto tw = font.getStringWidthFloat (label.text);
        label.bounds = { xOf (label.value) - tw / 2.0f, plotArea.getY() - 21.0f, tw, 18.0f };
    }
    for (auto& label : magnitudeLabels)
    {
        const auto tw = font.getStringWidthFloat (label.text);
        label.bounds = { plotArea.getX() - tw - 3.0f, yOf (label.value) - 9.0f, tw, 18.0f };
    }

    gridPath.clear();
    for (auto f : EQConstants::indicatorFrequencies)
        gridPath.addLineSegment ({ xOf (f), plotArea.getY(), xOf (f), plotArea.getBottom() }, 1.0f);

    // Needs the new plotArea, and also invalidates the cached background so that the moved grid
    // and labels are redrawn.
    rebuildLanes();
    // Fill paths hold pixel positions, so a new size makes even clean bands stale.
    eqControlDataChanged (true);
}

void HeadsetEQPlot::lookAndFeelChanged() { background.invalidate(); }

juce::Point<float> HeadsetEQPlot::pointAt (int index, float db) const
{
    return { gridX[(size_t) index], yOf (db) };
}

void HeadsetEQPlot::placeHandle (HeadsetEQDragControl& h)
{
    const auto o = overlay.getBounds();
    // The handle sits at rounded values, 1234.6 Hz at 1235 and 3.14 dB at 3.1; what the device
    // stores is not touched.
    const auto f = std::round (h.getFrequency());
    const auto g = std::round (h.getGain() * 10.0f) / 10.0f;
    const auto cx = o.getX() + toPixel (overlay.xOffsetOf (f), 0);
    // A gain without a finite position puts the handle on the bottom edge, as a frequency puts it
    // on the left one.
    const auto cy = o.getY() + toPixel (overlay.offsetOf (g), o.getHeight());
    h.setTopLeftPosition (cx - h.getWidth() / 2, cy - h.getHeight() / 2);
    h.setVisible (h.getEnable() != 0);
}

void HeadsetEQPlot::eqControlDataChanged (bool forceAll)
{
    sumMagnitudes.fill (0.0f);
    if (dragControls != nullptr)
        for (auto* h : *dragControls)
        {
            // takeDirty comes first so that a forced pass clears the flag too; the other way
            // round, the short circuit would leave it set and the band would be recomputed again
            // next time.
            if (h->takeDirty() || forceAll)
            {
                h->repaint();
                h->recalculate ([this] (int i, float db) { return pointAt (i, db); });
            }
            const auto& m = h->getMagnitudes();
            // Levels are in dB, so bands in series add up: +3 and -1 give +2. A disabled band is
            // flat and adds nothing.
            for (size_t i = 0; i < sumMagnitudes.size(); ++i)
                sumMagnitudes[i] += m[i];
            placeHandle (*h);
        }
    calculateEQSumPath();
    repaint();
}

void HeadsetEQPlot::calculateEQSumPath()
{
    const auto& s = sumMagnitudes;
    const auto b0 = bassStartIndex, b1 = bassEndIndex, e0 = exciterStartIndex;
    // Reads a point of the summed curve, optionally shifted by some dB.
    const auto p = [&] (int i, float extra = 0.0f) { return pointAt (i, s[(size_t) i] + extra); };
    // Half a sine wave, zero at b0 and at b1 - 1. With 10 and 50 the divisor is 39 and the bulge
    // peaks between indices 29 and 30. setBassRange keeps the divisor at 1 or more.
    const auto lens = [&] (int i)
    { return bassAmount * std::sin ((float) (i - b0) * juce::MathConstants<float>::pi / (float) (b1 - b0 - 1)); };

    sumPath.clear();
    bassEnhancePath.clear();
    sumPath.startNewSubPath (p (0));
    for (int i = 1; i < b0; ++i)
        sumPath.lineTo (p (i));
    bassEnhancePath.startNewSubPath (p (b0));
    for (int i = b0 + 1; i < b1; ++i)
    {
        const auto upper = p (i, lens (i));
        sumPath.lineTo (upper);
        bassEnhancePath.lineTo (upper);
    }
    for (int i = b1; i < e0; ++i)
        sumPath.lineTo (p (i));

    // The shimmer needs a control point and an end point, so it is left out when it would start on
    // the last index. The test also keeps the sine's divisor above 0.
    if (e0 <= numPoints - 2)
    {
        auto sign = 1.0f;
        auto& random = juce::Random::getSystemRandom();
        for (int k = e0; k <= numPoints - 2; k += 2)
        {
            // Drawn afresh on each call, so the shimmer moves even when no band has changed.
            const auto r = random.nextFloat() * exciterAmount
                           * std::sin ((float) (k - e0) * juce::MathConstants<float>::pi / (float) (numPoints - 1 - e0));
            // Only the control point is displaced, to alternating sides; each segment ends on the
            // true curve. With an amount of 0 the control point lies on the curve as well.
            sumPath.quadraticTo ({ gridX[(size_t) k], yOf (s[(size_t) k] + sign * r) }, p (k + 1));
            sign = -sign;
        }
    }
    // From an odd start the last segment ends one point short of the edge, and this line covers
    // the rest.
    sumPath.lineTo (p (numPoints - 1));

    // A separate piece of the stroke that runs back along the mirrored edge. In bassEnhancePath
    // the same points continue the upper edge, which makes it a shape that can be filled.
    sumPath.startNewSubPath (p (b1));
    for (int k = b1; k >= b0; --k)
    {
        const auto lower = p (k, -lens (k));
        sumPath.lineTo (lower);
        bassEnhancePath.lineTo (lower);
    }
}

void HeadsetEQPlot::rebuildLanes()
{
    const auto o = overlay.getBounds().toFloat();
    // The height of the 0 dB line: with a top of 16 and a height of 240 it is 16 + 240 - 12 * 240
    // / 24 = 136.
    const auto zero = o.getY() + o.getHeight() - (juce::jmax (0.0f, minDb) - minDb) * o.getHeight() / (maxDb - minDb);
    lanes = MicEQVoiceLanes::pack (voiceMode, laneStyle, plotArea, zero, [this] (float hz) { return xOf (hz); });
    background.invalidate();
}

bool HeadsetEQPlot::setVoiceMode (int mode) { return std::exchange (voiceMode, mode) != mode; }
bool HeadsetEQPlot::setLaneStyle (int style) { return std::exchange (laneStyle, style) != style; }

void HeadsetEQPlot::setBassRange (int startIndex, int endIndex)
{
    // Start stops three short of the point count so that start + 2 is still a valid index: with
    // 400 points, a request for 500 and 10 becomes 397 and 399.
    bassStartIndex = juce::jlimit (0, numPoints - 3, startIndex);
    bassEndIndex = juce::jlimit (bassStartIndex + 2, numPoints - 1, endIndex);
}

// The upper limit is one past the last index, a start that leaves no shimmer.
void HeadsetEQPlot::setExciterStart (int startIndex) { exciterStartIndex = juce::jlimit (0, numPoints, startIndex); }

void HeadsetEQPlot::setDecorationAmounts (float bass, float exciter)
{
    bassAmount = olvex::micpages::finiteOr (bass, 0.0f);
    exciterAmount = olvex::micpages::finiteOr (exciter, 0.0f);
}

bool HeadsetEQPlot::updateSpectrum()
{
    if (fftSource == nullptr || ! fftSource->isFFTSourceActive())
        return false;

    fftSource->getFFT (spectrumBuffer.data());
    spectrumPath.clear();

    // Bins stay inside the buffer and below the Nyquist bin, past which a real spectrum mirrors.
    const auto size = fftSource->getFFTSize();
    const auto sampleRate = (double) fftSource->getSampleRate();
    // A transform longer than the buffer is cut to the buffer; a size of 0 gives -1, so no column
    // finds a bin.
    const auto lastBin = (double) juce::jmin ((int) spectrumBuffer.size(), size / 2) - 1.0;
    const auto binsPerHz = size > 0 && sampleRate > 0.0 ? (double) size / sampleRate : 0.0;
    const auto& f = calculator->frequencies;
    // Rounds to the nearest bin: 4096 points at 48000 Hz give 0.0853 bins per Hz, so 1000 Hz falls
    // in bin 85.
    const auto binOf = [&] (double hz) { return std::trunc (hz * binsPerHz + 0.5); };

    for (int i = 0; i < numPoints; i += 2)
    {
        // A column reaches halfway to its neighbours on the grid. Reading i + 1 stays in range
        // because the point count is even and the last i is two below it.
        const auto low = i == 0 ? 20.0 : ((double) f[(size_t) i - 1] + f[(size_t) i]) / 2.0;
        const auto high = ((double) f[(size_t) i] + f[(size_t) i + 1]) / 2.0;
        const auto lowBin = binOf (low);
        // Only the upper edge is limited. A column wholly past the last bin ends up with high
        // below low and keeps the floor level.
        const auto highBin = juce::jmin (binOf (high), lastBin);
        auto m = spectrumFloorDb;
        if (highBin >= lowBin && binsPerHz > 0.0)
        {
            m = -std::numeric_limits<float>::infinity();
            for (auto k = (size_t) lowBin; k <= (size_t) highBin; ++k)
                m = juce::jmax (m, spectrumBuffer[k]);
        }
        // Maps the equalised range of -140 to +12 dB onto the graph's 24 dB: -64 dB under a flat
        // EQ gives 76 * 24 / 152 - 12 = 0.
        auto target = (sumMagnitudes[(size_t) i] + m + 140.0f) * (maxDb - minDb) / 152.0f + minDb;
        if (! std::isfinite (target))
            target = minDb; // a deep notch or a broken bin draws at the floor and recovers next tick
        auto& level = spectrumLevels[(size_t) i];
        // A level of 0 with a target of -10 falls to -1 and then to -1.9, but a higher target is
        // reached in one tick.
        level += (target - level) * (target > level ? 1.0f : 0.1f);
    }

    for (int i = 0; i < numPoints; i += 2)
    {
        auto v = spectrumLevels[(size_t) i] + sumMagnitudes[(size_t) i];
        // Only the drawn value is limited; the smoothed level stays as it is for the next tick.
        v = std::isfinite (v) ? juce::jlimit (minDb, maxDb, v) : minDb;
        const juce::Point<float> point { gridX[(size_t) i], yOf (v) };
        if (i == 0)
            spectrumPath.startNewSubPath (point);
        spectrumPath.lineTo (point);
    }
    return true;
}

void HeadsetEQPlot::paintBackground (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff1e1d1f));
    g.fillRoundedRectangle (plotArea, 6.0f);

    {
        // The clip keeps the stripes inside the rounded corners and ends with this block, so the
        // frame drawn next is not cut.
        juce::Graphics::ScopedSaveState clip (g);
        juce::Path rounded;
        rounded.addRoundedRectangle (plotArea, 6.0f);
        g.reduceClipRegion (rounded);
        // Exactly ten slots lie between the two end frequencies, so the array has to grow with the
        // indicator table.
        std::array<float, 12> edges { 20 };
        std::copy (EQConstants::indicatorFrequencies.begin(), EQConstants::indicatorFrequencies.end(), edges.begin() + 1);
        edges.back() = 20000;
        for (size_t i = 0; i + 1 < edges.size(); ++i)
        {
            g.setColour (juce::Colour (i % 2 == 0 ? 0x1a000000u : 0x05ffffffu));
            const auto x0 = xOf (edges[i]), x1 = xOf (edges[i + 1]);
            g.fillRect (juce::Rectangle<float> (x0, plotArea.getY(), x1 - x0, plotArea.getHeight()));
        }
    }

    g.setColour (juce::Colour (0xff0e0e11));
    g.drawRoundedRectangle (plotArea, 6.0f, 1.0f);

    g.setColour (juce::Colour (0xff89878d));
    g.setFont (olvex::micpages::plainFont (12.0f));
    for (const auto& label : frequencyLabels)
        g.drawText (label.text, label.bounds, juce::Justification::centredBottom, true);
    for (const auto& label : magnitudeLabels)
        g.drawText (label.text, label.bounds, juce::Justification::centredRight, true);

    g.setColour (juce::Colour (0xff272629));
    g.strokePath (gridPath, juce::PathStrokeType (1.0f));

    if (! lanes.empty() && lookAndFeel != nullptr)
    {
        g.setFont (olvex::micpages::boldFont (*lookAndFeel, 14.0f));
        const auto accent = juce::Colour (0xff23bcba);
        const auto fill = accent.interpolatedWith (juce::Colours::black, 0.85f).withAlpha ((juce::uint8) 0x80);
        const auto outline = accent.interpolatedWith (juce::Colours::black, 0.5f);
        for (const auto& lane : lanes)
        {
            if (lane.bounds.getWidth() <= 0.0f || lane.bounds.getHeight() <= 0.0f)
                continue;
            g.setColour (fill);
            g.fillRoundedRectangle (lane.bounds, 4.0f);
            g.setColour (juce::Colour (0xffa5a2a9));
            g.drawText (lane.label, lane.bounds, juce::Justification::centred, false);
            g.setColour (outline);
            g.drawRoundedRectangle (lane.bounds, 4.0f, 1.0f);
        }
    }
}

void HeadsetEQPlot::paint (juce::Graphics& g)
{
    // The frame, scale, stripes, grid and lanes change only with the layout: a tick copies them
    // and repaints only the curves.
    background.draw (g, getLocalBounds(), juce::Colour (0xff272629), [this] (juce::Graphics& bg) { paintBackground (bg); });

    // Painted back to front: the spectrum, the translucent band areas, then the summed curve on
    // top.
    if (fftSource != nullptr && fftSource->isFFTSourceActive())
    {
        g.setColour (juce::Colour (0xff555555));
        g.strokePath (spectrumPath.createPathWithRoundedCorners (10.0f), juce::PathStrokeType (2.0f));
    }

    if (dragControls != nullptr)
        for (auto* h : *dragControls)
            if (h->getEnable() != 0)
            {
                // Keeps the band's colour but sets its opacity to a quarter, so overlapping areas
                // stay visible.
                g.setColour (juce::Colour ((h->getColour().getARGB() & 0x00ffffffu) | 0x40000000u));
                g.fillPath (h->getFillPath());
            }

    g.setColour (juce::Colour (0xffeeeef3));
    g.strokePath (sumPath, juce::PathStrokeType (2.0f));
    g.setColour (juce::Colour (0x80eeeef3));
    g.fillPath (bassEnhancePath);
}

juce::Rectangle<float> HeadsetEQPlot::curveBounds() const
{
    // Each widened by the strokes' reach (2 px strokes reach a pixel beyond their paths) before
    // the union: a flat curve's bounds have no height, and a union leaves an empty one out.
    const auto reach = [] (const juce::Path& p) { return p.isEmpty() ? juce::Rectangle<float>() : p.getBounds().expanded (3.0f); };
    auto bounds = reach (sumPath).getUnion (reach (bassEnhancePath));
    if (fftSource != nullptr && fftSource->isFFTSourceActive())
        bounds = bounds.getUnion (reach (spectrumPath));
    return bounds;
}

void HeadsetEQPlot::repaintCurves()
{
    const auto now = curveBounds();
    // The frame and its image stay as painted.
    const auto area = now.getUnion (paintedCurves).getSmallestIntegerContainer();
    paintedCurves = now;
    repaint (area.getIntersection (getLocalBounds()));
}

void HeadsetEQPlot::notifyChanged (HeadsetEQDragControl* control)
{
    listeners.call ([control] (Listener& l) { l.eqDragControlChanged (control); });
}

void HeadsetEQPlot::eqControlSelected (HeadsetEQDragControl* h) { notifyChanged (h); }

void HeadsetEQPlot::eqControlMoved (HeadsetEQDragControl* h, int dx, int dy)
{
    const auto o = overlay.getBounds();
    const auto span = overlay.logMaximumFrequency - overlay.logMinimumFrequency;
    const auto f = h->getFrequency();
    const auto g = h->getGain();
    if (h->hasDevice())
    {
        // Computed from the stored values each time, so a drag into a clamp does not build up.
        auto newF = f;
        // Without a width there is no scale to divide by, so the stored frequency is kept.
        if (o.getWidth() > 0)
        {
            const auto x = overlay.xOffsetOf (f) + (float) dx;
            // Equal distances are equal ratios: on a graph 600 px wide from 20 Hz to 20 kHz, 200
            // px to the right turns 1000 Hz into 10000.
            newF = std::pow (10.0f, x / (float) o.getWidth() * span + overlay.logMinimumFrequency);
        }
        auto newG = g;
        if (o.getHeight() > 0)
            newG = overlay.levelAt (overlay.offsetOf (g) + (float) dy);
        // Finiteness is tested first because a NaN would pass through the limits unchanged.
        newF = std::isfinite (newF) ? juce::jlimit (overlay.minimumFrequency, overlay.maximumFrequency, newF)
                                    : overlay.minimumFrequency;
        newG = std::isfinite (newG) ? juce::jlimit (minDb, maxDb, newG) : minDb;
        // The trip through pixels can alter a frequency slightly even when dx is 0;
        // setFrequencyAndGain drops that write where the field is read-only.
        h->setFrequencyAndGain (newF, newG);
    }
    placeHandle (*h);
    notifyChanged (h);
}

void HeadsetEQPlot::eqControlQChanged (HeadsetEQDragControl* h, int direction)
{
    const auto q = h->getQ();
    // The step depends on the Q before the change, so up and down differ at a boundary: 2.0 goes
    // up to 2.1, but 2.1 goes down to 1.9.
    const auto step = q > 8.0f ? 1.0f : q > 5.0f ? 0.5f : q > 2.0f ? 0.2f : 0.1f;
    auto newQ = direction > 0 ? q + step : direction < 0 ? q - step : q;
    newQ = std::isfinite (newQ) ? juce::jlimit (0.1f, 10.0f, newQ) : 0.1f;
    // A direction of 0 also arrives here, writing back the limited Q and notifying.
    h->setQ (newQ);
    notifyChanged (h);
}

void HeadsetEQPlot::eqControlDoubleClick (HeadsetEQDragControl* h)
{
    // The handle itself stays put until eqControlDataChanged places it again.
    h->setGain (0.0f);
    notifyChanged (h);
}
