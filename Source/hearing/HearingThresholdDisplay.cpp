/*
 * Draws a hearing result as a chart and derives the numbers it plots. paint turns each ear's
 * thresholds into values relative to that ear's median, picks one level range for both ears so
 * that the curves share a scale, and maps frequency and level to pixels through two local
 * functions. It then paints from back to front: plot, test band, grid, captions, curves and
 * legend. The values carry no frequency of their own, so gathering and placing them must use the
 * same frequency list and the same skip flag.
 */
#include "hearing/HearingThresholdDisplay.h"

#include "hearing/HearingAssessment.h"
#include "micpages/EQConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
// Named apart from the dialogs' own colours: in a unity build this file shares their unit, and a
// `background` here would hide the dialogs' palette from their lookups.
namespace chartColours
{
const juce::Colour background (0xff1c1a1f);
const juce::Colour plot (0xff242227);
const juce::Colour border (0x6674717a);
const juce::Colour band (0x0f23bcba);
const juce::Colour zeroLine (0x80a5a2a9);
const juce::Colour line (0x4074717a);
const juce::Colour grid (0x2e74717a);
const juce::Colour bandEdge (0x5923bcba);
const juce::Colour caption (0xffffffff);
const juce::Colour label (0xff74717a);
const juce::Colour leftEar (0xff23bcba);
const juce::Colour rightEar (0xffffca14);
const juce::Colour empty (0xffa5a2a9);
} // namespace chartColours

constexpr int testFrequencyCount = (int) std::size (HearingAssessment::kTestFrequencies);
// Stands for a frequency without a threshold until the median has been taken. Real levels must
// stay above -900, the cutoff relativeThresholds tests against.
constexpr float missing = -999.0f;

// Both the gathering of values and their placing on the axis start here; a different start in
// either would shift the points to a neighbouring frequency.
int firstChartIndex (bool skipLowest) { return skipLowest ? 1 : 0; }

juce::Font plain (float height) { return juce::Font (juce::FontOptions (height)); }

// Works on its own copy because sorting reorders the values. 10, 40, 20 gives 20; 10, 20, 30, 40
// averages the middle two to 25.
float median (std::vector<float> values)
{
    // Without this, the even case would read index n / 2 - 1, which wraps round when the unsigned
    // n is 0.
    if (values.empty())
        return 0.0f;
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) * 0.5f;
}

// Whole kilohertz lose their decimal: 500 gives "500", 1000 gives "1k" and 1500 gives "1.5k".
juce::String frequencyLabel (float f)
{
    if (f < 1000.0f)
        return juce::String ((int) f);
    const auto k = f / 1000.0f;
    return std::fmod (f, 1000.0f) == 0.0f ? juce::String ((int) k) + "k" : juce::String (k, 1) + "k";
}

void mark (juce::Graphics& g, juce::Point<float> p, float r, bool cross)
{
    if (cross)
    {
        g.drawLine (p.x - r, p.y - r, p.x + r, p.y + r, 2.0f);
        g.drawLine (p.x + r, p.y - r, p.x - r, p.y + r, 2.0f);
    }
    else
    {
        g.drawEllipse (p.x - r, p.y - r, 2.0f * r, 2.0f * r, 2.0f);
    }
}

/** A smooth curve through the points that never overshoots between two neighbours. */
juce::Path smoothCurve (const std::vector<juce::Point<float>>& p)
{
    // Each neighbouring pair becomes one cubic segment, its control points offset from the ends by
    // a sixth of the distance between each end's own neighbours (Catmull-Rom). Needs at least two
    // points, because the end rules read the second and the last but one; drawEar returns early
    // below that.
    const auto n = (int) p.size();
    // Past either end the neighbour is mirrored through the end point, so the outer segments have
    // four points too: first heights of 10 and 14 give an imaginary 6 before them.
    const auto at = [&] (int i) {
        if (i < 0)
            return p[0] * 2.0f - p[1];
        if (i >= n)
            return p[(size_t) n - 1] * 2.0f - p[(size_t) n - 2];
        return p[(size_t) i];
    };
    juce::Path path;
    path.startNewSubPath (p[0]);
    for (int k = 0; k + 1 < n; ++k)
    {
        auto c1 = at (k) + (at (k + 1) - at (k - 1)) / 6.0f;
        auto c2 = at (k + 1) - (at (k + 2) - at (k)) / 6.0f;
        // A cubic stays inside the hull of its control points, so holding both to the heights of
        // the segment's ends keeps the curve between them.
        const auto lo = std::min (at (k).y, at (k + 1).y);
        const auto hi = std::max (at (k).y, at (k + 1).y);
        c1.y = juce::jlimit (lo, hi, c1.y);
        c2.y = juce::jlimit (lo, hi, c2.y);
        path.cubicTo (c1, c2, at (k + 1));
    }
    return path;
}
} // namespace

HearingThresholdDisplay::~HearingThresholdDisplay() = default;

void HearingThresholdDisplay::resized() {}

std::vector<float> HearingThresholdDisplay::relativeThresholds (const juce::Array<HearingThreshold>& thresholds, bool skipLowest)
{
    // One entry per chart frequency, in chart order whatever the order of the input. The first
    // match wins when a frequency occurs twice.
    std::vector<float> raw;
    for (int i = firstChartIndex (skipLowest); i < testFrequencyCount; ++i)
    {
        auto value = missing;
        for (const auto& t : thresholds)
            if (t.frequencyHz == HearingAssessment::kTestFrequencies[i])
            {
                value = t.thresholdDb;
                break;
            }
        raw.push_back (value);
    }
    std::vector<float> valid;
    std::copy_if (raw.begin(), raw.end(), std::back_inserter (valid), [] (float v) { return v > -900.0f; });
    // Missing entries stay out of the median, which they would drag down. 10, 20 and 40 have the
    // median 20 and become -10, 0 and 20; a missing one becomes 0, level with the median.
    const auto m = median (valid);
    for (auto& v : raw)
        v = v > -900.0f ? v - m : 0.0f;
    return raw;
}

float HearingThresholdDisplay::levelRange (const std::vector<float>& left, const std::vector<float>& right)
{
    // Starting at 30 also keeps the range above zero, which yOf divides by. A largest value of 32
    // gives ceil (6.4) * 5 = 35.
    auto range = 30.0f;
    for (const auto* ear : { &left, &right })
        for (auto v : *ear)
            range = std::max (range, std::abs (v));
    return std::ceil (range / 5.0f) * 5.0f;
}

void HearingThresholdDisplay::paint (juce::Graphics& g)
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto s = (float) W / 588.0f;
    // Cuts to whole pixels: at a width of 294, px (38) is 19.
    const auto px = [s] (float v) { return (int) (v * s); };

    g.fillAll (chartColours::background);
    // One ear with thresholds is enough for a chart; the other then runs flat along zero.
    if (results.leftThresholds.isEmpty() && results.rightThresholds.isEmpty())
    {
        g.setColour (chartColours::empty);
        g.setFont (plain (12.0f * s));
        g.drawText ("No results available", 0, 0, W, H, juce::Justification::centred, true);
        return;
    }

    const auto left = relativeThresholds (results.leftThresholds, skipLowestTestFrequency);
    const auto right = relativeThresholds (results.rightThresholds, skipLowestTestFrequency);
    const auto R = levelRange (left, right);

    const auto x0 = px (38.0f);
    const auto top = px (26.0f);
    const auto w = W - (px (38.0f) + px (14.0f));
    const auto h = H - (px (20.0f) + px (26.0f));
    // Past this point the width, and with it s, is above zero, which the dash loop below relies
    // on.
    if (w < 1 || h < 1)
        return;

    // The constants are the base 10 logarithms of 20 and 20000, the ends of the axis. 1000 Hz
    // lands at (3 - 1.30103) / 3, about 0.57 of the width.
    const auto xOf = [&] (float f) { return (float) x0 + (float) w * (std::log10 (f) - 1.30103f) / (4.30103f - 1.30103f); };
    // Levels grow downwards: -R is the top edge, 0 the middle and R the bottom, so a threshold
    // above the ear's median is drawn lower.
    const auto yOf = [&] (float r) { return (float) top + (float) h * (r + R) / (2.0f * R); };
    const auto start = firstChartIndex (skipLowestTestFrequency);
    const auto xFirst = xOf ((float) HearingAssessment::kTestFrequencies[start]);
    const auto xLast = xOf ((float) HearingAssessment::kTestFrequencies[testFrequencyCount - 1]);
    const auto fTop = (float) top;
    const auto fBottom = (float) (top + h);

    g.setColour (chartColours::plot);
    g.fillRect (x0, top, w, h);
    g.setColour (chartColours::border);
    g.drawRect (x0, top, w, h, 1);

    g.setColour (chartColours::band);
    g.fillRect (juce::Rectangle<float> (xFirst, fTop, xLast - xFirst, (float) h));

    g.setFont (plain (9.0f * s));
    // Steps of 10 from -R give seven lines for R = 30. The extra 0.1 keeps the last line if the
    // float sum lands slightly above R.
    for (auto d = -R; d <= R + 0.1f; d += 10.0f)
    {
        const auto y = yOf (d);
        const auto zero = std::abs (d) < 0.5f;
        g.setColour (zero ? chartColours::zeroLine : chartColours::line);
        g.drawLine ((float) x0, y, (float) (x0 + w), y, zero ? 1.5f : 0.6f);
        g.setColour (chartColours::label);
        const auto text = (d > 0.5f ? "+" : "") + juce::String (juce::roundToInt (d));
        g.drawText (text, 0, (int) (y - 8.0f * s), x0 - px (4.0f), px (16.0f), juce::Justification::centredRight, true);
    }

    g.setColour (chartColours::grid);
    for (auto f : EQConstants::indicatorFrequencies)
        g.drawLine (xOf (f), fTop, xOf (f), fBottom, 0.5f);

    // Dashes of 4 units, one every 7, mark both ends of the tested range; the last is cut off at
    // the plot's bottom.
    g.setColour (chartColours::bandEdge);
    for (auto x : { xFirst, xLast })
        for (auto y = fTop; y < fBottom; y += 7.0f * s)
            g.fillRect (juce::Rectangle<float> (x, y, 1.0f, std::min (4.0f * s, fBottom - y)));

    // Painted before the curves, so that they run over the caption.
    g.setColour (chartColours::caption);
    g.setFont (plain (27.0f * s).boldened());
    g.drawText ("TEST ZONE", (int) xFirst, top + px (2.0f), (int) (xLast - xFirst), px (34.0f), juce::Justification::centred, true);

    g.setColour (chartColours::label);
    g.setFont (plain (10.0f * s));
    // Each box is 40 units wide and starts 20 to the left of its frequency, which centres the text
    // under the grid line.
    for (auto f : EQConstants::indicatorFrequencies)
        g.drawText (frequencyLabel (f), (int) (xOf (f) - 20.0f * s), top + h + 3, px (40.0f), px (14.0f), juce::Justification::centred, true);

    const auto drawEar = [&] (const std::vector<float>& values, juce::Colour colour, bool cross) {
        std::vector<juce::Point<float>> points;
        for (size_t i = 0; i < values.size(); ++i)
            points.emplace_back (xOf ((float) HearingAssessment::kTestFrequencies[(size_t) start + i]), yOf (values[i]));
        if (points.size() < 2)
            return;
        g.setColour (colour.withAlpha ((juce::uint8) 0xb2));
        g.strokePath (smoothCurve (points), juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        // Fainter level lines carry the first and last values out to the plot's edges, where no
        // frequency was tested.
        g.setColour (colour.withAlpha ((juce::uint8) 0x59));
        g.drawLine ((float) x0, points.front().y, points.front().x, points.front().y, 1.5f);
        g.drawLine (points.back().x, points.back().y, (float) (x0 + w), points.back().y, 1.5f);
        g.setColour (colour);
        for (auto p : points)
            mark (g, p, 4.5f * s, cross);
    };
    // Right goes first, so where both ears share a value the left ear's cross lies on top of the
    // circle.
    drawEar (right, chartColours::rightEar, false);
    drawEar (left, chartColours::leftEar, true);

    // The legend sits in the margin above the plot: at a width of 588, top is 26 and the marks are
    // centred at 12.
    const auto cy = (float) (top - px (14.0f));
    const auto cx = (float) (x0 + px (6.0f));
    const auto cx2 = cx + (float) px (68.0f);
    const auto r = 4.0f * s;
    g.setFont (plain (11.0f * s));
    g.setColour (chartColours::leftEar);
    mark (g, { cx, cy }, r, true);
    g.drawText ("Left", (int) (cx + r + 4.0f * s), (int) (cy - 8.0f * s), px (36.0f), px (16.0f), juce::Justification::centredLeft, true);
    g.setColour (chartColours::rightEar);
    mark (g, { cx2, cy }, r, false);
    g.drawText ("Right", (int) (cx2 + r + 4.0f * s), (int) (cy - 8.0f * s), px (42.0f), px (16.0f), juce::Justification::centredLeft, true);

    g.setColour (chartColours::label);
    g.setFont (plain (10.0f * s));
    g.drawText ("dB", 0, (int) (cy - 8.0f * s), x0 - px (4.0f), px (16.0f), juce::Justification::centredRight, true);

    if (results.monoMode)
    {
        g.setColour (chartColours::rightEar);
        g.drawText ("(Mono)", x0 + w - px (50.0f), top + h + 3, px (50.0f), px (16.0f), juce::Justification::centredRight, true);
    }
}
