// The threshold chart: its relative levels and range, and what it draws, by pixel probes.
#include "hearing/HearingThresholdDisplay.h"
#include "support/ComponentImages.h"

#include <gtest/gtest.h>

namespace
{
using Chart = HearingThresholdDisplay;

// Checks the threshold chart in two ways: its arithmetic is called directly, and its drawing is
// judged by reading pixels of a rendered image. A drawing test builds left and right ear lists,
// renders them on a new chart and then asks a second, independent copy of the layout where a
// frequency or level should fall. The probes compare colours by channel distance, so small
// blending differences pass. That layout copy must follow the chart's own margins and axes, or the
// probes will look in the wrong places.
const juce::Colour plotColour (0xff242227);
const juce::Colour backgroundColour (0xff1c1a1f);
const juce::Colour leftColour (0xff23bcba);

// Keeps the entries in the order given, repeats and out-of-range values included, because some
// cases depend on how the chart treats them.
juce::Array<HearingThreshold> thresholds (std::initializer_list<std::pair<int, float>> entries)
{
    juce::Array<HearingThreshold> list;
    for (auto [hz, db] : entries)
        list.add ({ hz, db });
    return list;
}

// Sums the differences of the three colour channels and ignores alpha. The plot and background
// colours are 8 apart in each channel, so their distance is 24.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

// The expected layout for one image size: the plot rectangle in pixels, the scale s, and the
// mapping from frequency and level to pixels.
struct Plot
{
    int left, top, w, h;
    float s;
    // The axis is logarithmic: 1.30103 is log10 of 20, and three decades reach 20 kHz. At width
    // 588, 1000 Hz falls at 38 + 536 * 1.69897 / 3, about 341.5.
    float x (float f) const { return (float) left + (float) w * (std::log10 (f) - 1.30103f) / 3.0f; }
    // Levels grow downwards: -R is the top edge, 0 the middle and +R the bottom edge.
    float y (float r, float R) const { return (float) top + (float) h * (r + R) / (2.0f * R); }
};

Plot plotOf (int W, int H)
{
    // Only the width sets the scale. Each margin is cut to whole pixels before it is subtracted:
    // 588 x 300 gives a plot of 536 x 254 at (38, 26), and 294 x 300 gives 268 x 277 at (19, 13).
    const auto s = (float) W / 588.0f;
    return { (int) (38 * s), (int) (26 * s), W - ((int) (38 * s) + (int) (14 * s)), H - ((int) (20 * s) + (int) (26 * s)), s };
}

// The greys used here have channels within 5 of each other, while the left ear's red and green
// differ by 153, so a gap of 25 separates them.
bool coloured (juce::Colour c) { return std::abs (c.getRed() - c.getGreen()) > 25 || std::abs (c.getGreen() - c.getBlue()) > 25; }

/** The grey horizontal lines crossing column x: the centre row and peak brightness of each run of
    rows that differ from the plot colour. Runs touched by an ear's colour are left out. */
std::vector<std::pair<float, int>> linesAt (const juce::Image& image, const Plot& p, int x)
{
    std::vector<std::pair<float, int>> lines;
    int runStart = -1, peak = 0;
    bool ear = false;
    for (int y = p.top; y <= p.top + p.h; ++y)
    {
        // Below the plot counts as a gap, closing a line on the bottom edge.
        const auto pixel = image.getPixelAt (x, y);
        const auto d = y < p.top + p.h ? distance (pixel, plotColour) : 0;
        if (d > 6)
        {
            if (runStart < 0)
                runStart = y, peak = 0, ear = false;
            peak = std::max (peak, d);
            ear = ear || coloured (pixel);
        }
        else if (runStart >= 0)
        {
            // y is already the first row after the run, so the centre lies between runStart and y
            // - 1: rows 110 and 111 give 110.5.
            if (! ear)
                lines.push_back ({ (float) (runStart + y - 1) / 2.0f, peak });
            runStart = -1;
        }
    }
    return lines;
}

// The plot's own fill is 24 from the background and would count as drawn, so the area has to lie
// outside the plot.
bool drawnIn (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (distance (image.getPixelAt (x, y), backgroundColour) > 20)
                return true;
    return false;
}

bool anyNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (distance (image.getPixelAt (x, y), colour) <= tolerance)
                return true;
    return false;
}

// Each image comes from a new chart, so no setting or result carries over from one render to the
// next.
juce::Image render (const HearingAssessmentResults& r, int W, int H, bool skipLowest = false)
{
    Chart chart;
    chart.skipLowestTestFrequency = skipLowest;
    chart.results = r;
    return olvex::test::renderComponent (chart, W, H);
}
} // namespace

TEST (ThresholdChart, RelativeLevelsAgainstTheMedian)
{
    struct Case
    {
        const char* what;
        juce::Array<HearingThreshold> list;
        bool skipLowest;
        std::vector<std::pair<int, float>> expected; // chart index, relative value
    };
    // Values are the threshold minus the median of the usable ones, and a frequency without one
    // reads 0. In the third case only 12 at 1000 Hz and 20 at 3000 Hz count, so the median is 16
    // and the values are -4 and 4. In the last, 250 Hz is dropped before the median is taken (15,
    // from 10 and 20), and the indices shift down by one.
    const Case cases[] = {
        { "even count: median -25", thresholds ({ { 500, -40 }, { 1000, -30 }, { 2000, -20 }, { 4000, -10 } }), false, { { 1, -15 }, { 3, -5 }, { 5, 5 }, { 7, 15 }, { 0, 0 }, { 10, 0 } } },
        { "odd count: the middle value", thresholds ({ { 250, 10 }, { 500, 30 }, { 750, 20 } }), false, { { 0, -10 }, { 1, 10 }, { 2, 0 } } },
        { "outside the table, a repeat and -999 are ignored",
          thresholds ({ { 125, 80 }, { 12000, 80 }, { 1000, 12 }, { 1000, 50 }, { 2000, -999 }, { 3000, 20 } }),
          false,
          { { 3, -4 }, { 5, 0 }, { 6, 4 } } },
        { "250 Hz left out", thresholds ({ { 250, 90 }, { 500, 10 }, { 10000, 20 } }), true, { { 0, -5 }, { 9, 5 } } },
    };
    for (const auto& c : cases)
    {
        const auto values = Chart::relativeThresholds (c.list, c.skipLowest);
        ASSERT_EQ (values.size(), c.skipLowest ? 10u : 11u) << c.what;
        for (auto [i, v] : c.expected)
            EXPECT_FLOAT_EQ (values[(size_t) i], v) << c.what << " at " << i;
    }
    EXPECT_EQ (Chart::relativeThresholds ({}, false), std::vector<float> (11, 0.0f));
}

TEST (ThresholdChart, LevelRangeRoundsUpToFive)
{
    // The largest absolute value of both ears is rounded up to a multiple of 5, with 30 as the
    // least range: 31 and -33 both give 35.
    for (auto [largest, range] : std::vector<std::pair<float, float>> { { 10, 30 }, { 30, 30 }, { 31, 35 }, { -33, 35 }, { 41, 45 } })
        EXPECT_FLOAT_EQ (Chart::levelRange ({ 0, largest }, { 1 }), range) << largest;
}

TEST (ThresholdChart, WithoutResultsOnlyTheMessage)
{
    const auto image = render ({}, 588, 300);
    EXPECT_TRUE (anyNear (image, { 244, 140, 100, 20 }, juce::Colour (0xffa5a2a9), 30));
    // These points would touch the plot or its margins if a chart were drawn, so exact background
    // colour shows that the plot is left out too.
    for (auto [x, y] : std::vector<std::pair<int, int>> { { 20, 20 }, { 100, 100 }, { 500, 250 }, { 40, 150 } })
        EXPECT_EQ (image.getPixelAt (x, y), backgroundColour) << x << "," << y;
}

TEST (ThresholdChart, SevenLinesAtThirtyWithZeroEmphasisedEightAtThirtyFive)
{
    struct Case
    {
        float largest;
        float R;
        size_t lines;
        bool zeroLine;
    };
    // Lines start at -R and step by 10. R = 30 gives -30 to 30, seven lines with one on 0; R = 35
    // gives -35 to 35, eight lines that pass 0 at -5 and 5.
    for (auto c : { Case { 28, 30, 7, true }, Case { 33, 35, 8, false } })
    {
        // The zeros keep each ear's median at 0, so the relative levels equal the numbers entered
        // and c.largest alone decides the range.
        HearingAssessmentResults r;
        // Both ears 3 dB off any line at 250 Hz, where their flat ends cross the probed column.
        r.rightThresholds = thresholds ({ { 250, 3 }, { 1000, 0 }, { 2000, 0 }, { 4000, c.largest }, { 10000, 0 } });
        r.leftThresholds = thresholds ({ { 250, -3 }, { 1000, 0 }, { 2000, 0 } });
        const auto image = render (r, 588, 300);
        const auto p = plotOf (588, 300);
        const auto lines = linesAt (image, p, 50);
        ASSERT_EQ (lines.size(), c.lines) << c.R;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const auto d = -c.R + 10.0f * (float) i;
            EXPECT_NEAR (lines[i].first, p.y (d, c.R), 1.0f) << d;
            const auto labelRow = (int) p.y (d, c.R);
            EXPECT_TRUE (drawnIn (image, { 0, labelRow - 5, p.left - 4, 10 })) << "label " << d;
            // The ±R lines share their rows with the border; of the others only 0 dB is brighter.
            if (i == 0 || i + 1 == lines.size())
                continue;
            // The second line is an ordinary grid line in both cases and serves as the measure of
            // normal brightness.
            const auto emphasised = lines[i].second > 2 * lines[1].second;
            EXPECT_EQ (emphasised, c.zeroLine && std::abs (d) < 0.5f) << d;
        }
    }
}

TEST (ThresholdChart, AnEmptyEarLiesFlatOnZeroWithMarkers)
{
    HearingAssessmentResults r;
    r.rightThresholds = thresholds ({ { 250, 0 }, { 1000, 20 }, { 4000, -20 } });
    const auto image = render (r, 588, 300);
    const auto p = plotOf (588, 300);
    // The right ear's relative level is 0 at these four frequencies as well, so the left colour
    // must stay visible where both ears coincide.
    for (auto f : { 250, 750, 3000, 10000 })
        EXPECT_TRUE (anyNear (image, { (int) p.x ((float) f) - 2, (int) p.y (0, 30) - 4, 5, 9 }, leftColour, 20)) << f;
}

TEST (ThresholdChart, SkippingTheLowestStartsTheBandAt500)
{
    HearingAssessmentResults r;
    r.leftThresholds = thresholds ({ { 250, 80 }, { 500, 0 }, { 1000, 0 } });
    for (auto skip : { false, true })
    {
        // Skipping changes the range as well: with 250 Hz the relative 80 sets R to 80, without it
        // R is 30. The probe's row is computed for 30 in both images and falls between two grid
        // lines either way.
        const auto image = render (r, 588, 300, skip);
        const auto p = plotOf (588, 300);
        // Below the zero line, between 250 and 500 Hz: inside the band only when 250 Hz is charted.
        const auto probe = image.getPixelAt ((int) ((p.x (250) + p.x (500)) / 2) + 4, (int) p.y (25, 30));
        EXPECT_EQ (probe == plotColour, skip) << skip;
        EXPECT_EQ (anyNear (image, { (int) p.x (250) - 2, p.top + 2, 5, p.h - 4 }, leftColour, 20), ! skip) << skip;
    }
}

TEST (ThresholdChart, HalfTheWidthHalvesEveryLengthButTheLabelGap)
{
    HearingAssessmentResults shown;
    shown.leftThresholds = thresholds ({ { 250, -30 }, { 500, -35 }, { 1000, -42 }, { 2000, -40 }, { 4000, -25 }, { 8000, -5 }, { 10000, 0 } });
    shown.rightThresholds = thresholds ({ { 250, -38 }, { 750, -40 }, { 1500, -44 }, { 3000, -30 }, { 6000, -20 }, { 10000, -12 } });
    shown.monoMode = true;
    // The two snapshots are saved for looking at; the assertions use the plainer chart below.
    olvex::test::saveSnapshot (render (shown, 588, 300), "hearing_chart_588");
    olvex::test::saveSnapshot (render (shown, 294, 150), "hearing_chart_294");

    HearingAssessmentResults r;
    r.leftThresholds = thresholds ({ { 1000, 0 } });
    // The height stays at 300, so whatever halves here follows from the width alone.
    for (auto [W, left, top] : std::vector<std::tuple<int, int, int>> { { 588, 38, 26 }, { 294, 19, 13 } })
    {
        const auto image = render (r, W, 300);
        const auto p = plotOf (W, 300);
        EXPECT_EQ (p.left, left);
        EXPECT_EQ (p.top, top);
        EXPECT_NE (image.getPixelAt (left - 1, 150), image.getPixelAt (left + 3, 150)) << W;
        EXPECT_EQ (image.getPixelAt (left - 2, 150), backgroundColour) << W;
        // "1k" sits 3 px below the plot at either width.
        EXPECT_TRUE (drawnIn (image, { (int) p.x (1000) - 8, p.top + p.h + 3, 16, (int) (14 * p.s) })) << W;
        EXPECT_FALSE (drawnIn (image, { (int) p.x (1000) - 8, p.top + p.h + 1, 16, 2 })) << W;
    }
    // At 40 x 40 the scale is about 0.07; a chart without results must still leave its lower edge
    // plain.
    EXPECT_EQ (render ({}, 40, 40).getPixelAt (20, 38), backgroundColour);
}
