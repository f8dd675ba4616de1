// The compensation EQ of a hearing result: per ear, boosts where the thresholds (corrected by the
// headphone curve) lie above the ear's median, merged into a few broad bands and shelves.
#include "common/HearingAssessmentResults.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using olvex::hearing::testFrequencies;
constexpr int noPosition = -1;

// Boost in dB per dB above the median: 8 dB above gives 2 dB, and the cap of 6 dB is reached at 24
// dB above.
constexpr float gainFactor = 0.25f;
constexpr float gainCap = 6.0f;
constexpr float mergeTolerance = 1.5f;
// Lets gains that differ only by rounding count as level when runs are followed.
constexpr float runTolerance = 0.0001f;
// Counted in steps between test frequencies, so a shelf covers at least three of them.
constexpr int smallestShelfSpan = 2;
constexpr float peakQ = 0.7f;
constexpr float shelfQ = 0.707f;
constexpr int peakType = 0, lowShelfType = 5, highShelfType = 6;

int positionOf (int frequencyHz)
{
    for (int i = 0; i < (int) std::size (testFrequencies); ++i)
        if (testFrequencies[i] == frequencyHz)
            return i;
    return noPosition;
}

// A boost point, or several merged into one. The positions are indexes into testFrequencies and
// give the stretch it covers.
struct CompPoint
{
    float frequency;
    float gain;
    int firstPos;
    int lastPos;
};

// Points without a boost are left out earlier, so a gap shows here: 1000 Hz (position 3) and 2000
// Hz (position 5) are not neighbours.
bool adjacent (const CompPoint& a, const CompPoint& b)
{
    return b.firstPos == a.lastPos + 1;
}

/** The headphone curve's error at f: linear in frequency, the ends held; an error missing at an
    index reads as 0. */
float curveError (float f, const juce::Array<float>& freqs, const juce::Array<float>& errors)
{
    const int n = freqs.size();
    auto errorAt = [&errors] (int i) { return i < errors.size() ? errors.getUnchecked (i) : 0.0f; };
    if (n < 2)
        return 0.0f;
    if (f <= freqs[0])
        return errors.isEmpty() ? 0.0f : errors.getFirst();
    if (f >= freqs[n - 1])
        return errors.isEmpty() ? 0.0f : errors.getLast();
    int k = 0;
    while (k + 1 < n - 1 && freqs[k + 1] < f)
        ++k;
    // Two equal curve frequencies would divide by zero, so t is then 0. With 2 dB at 1000 Hz and 4
    // dB at 2000 Hz, 1500 Hz gives t = 0.5 and 3 dB.
    const float t = freqs[k + 1] > freqs[k] ? (f - freqs[k]) / (freqs[k + 1] - freqs[k]) : 0.0f;
    return errorAt (k) + (errorAt (k + 1) - errorAt (k)) * t;
}

// The valid flag tells an ear without thresholds from one whose median happens to be 0.
struct EarOutcome
{
    float median = 0.0f;
    bool valid = false;
};

// Each gain is compared with the first of its group, not the previous one, so a slow climb cannot
// drift into one group: of 1.0, 2.0 and 2.6 dB the first two merge, with gain 2.0, and the third
// starts anew.
std::vector<CompPoint> mergeNeighbours (const std::vector<CompPoint>& points)
{
    std::vector<CompPoint> merged;
    for (size_t s = 0; s < points.size();)
    {
        size_t last = s;
        float maximum = points[s].gain;
        while (last + 1 < points.size() && adjacent (points[last], points[last + 1])
               && std::abs (points[last + 1].gain - points[s].gain) <= mergeTolerance)
        {
            ++last;
            maximum = std::max (maximum, points[last].gain);
        }
        if (last == s)
            merged.push_back (points[s]);
        else
        {
            // The merged frequency is the geometric mean, the middle on a pitch scale: 1000, 1500
            // and 2000 Hz give about 1442 Hz.
            double logSum = 0.0;
            for (size_t i = s; i <= last; ++i)
                logSum += std::log ((double) points[i].frequency);
            merged.push_back ({ (float) std::exp (logSum / (double) (last - s + 1)), maximum, points[s].firstPos, points[last].lastPos });
        }
        s = last + 1;
    }
    return merged;
}

EarOutcome compensateEar (const juce::Array<HearingThreshold>& thresholds, const juce::Array<float>& curveFreqs,
                          const juce::Array<float>& curveErrors, juce::Array<HearingCompensationBand>& bands)
{
    if (thresholds.isEmpty())
        return {};

    std::vector<float> corrected;
    for (const auto& t : thresholds)
        corrected.push_back (t.thresholdDb + curveError ((float) t.frequencyHz, curveFreqs, curveErrors));
    // Sorts a copy, because corrected must keep the order of thresholds for the indexing below.
    auto sorted = corrected;
    std::sort (sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const float median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5f;
    const EarOutcome outcome { median, true };

    std::vector<CompPoint> points;
    // These ends cover every listed frequency that was tested, boosted or not. A shelf must reach
    // one of them.
    int lowest = (int) std::size (testFrequencies), highest = -1;
    for (int i = 0; i < thresholds.size(); ++i)
    {
        const auto& t = thresholds.getReference (i);
        const int position = positionOf (t.frequencyHz);
        if (position != noPosition)
        {
            lowest = std::min (lowest, position);
            highest = std::max (highest, position);
        }
        const float g = (corrected[(size_t) i] - median) * gainFactor;
        if (g > 0.0f)
            points.push_back ({ (float) t.frequencyHz, std::min (g, gainCap), position, position });
    }
    if (points.empty())
        return outcome;

    // Thresholds may arrive in any order, while merging and run finding compare each point with
    // the next higher one.
    std::stable_sort (points.begin(), points.end(), [] (const CompPoint& a, const CompPoint& b) { return a.frequency < b.frequency; });
    const auto m = mergeNeighbours (points);
    const size_t count = m.size();

    // From each start, l follows gains that rise or stay level and i follows gains that fall or
    // stay level.
    for (size_t s = 0; s < count;)
    {
        size_t l = s;
        while (l + 1 < count && adjacent (m[l], m[l + 1]) && m[l + 1].gain >= m[l].gain - runTolerance)
            ++l;
        size_t i = s;
        while (i + 1 < count && adjacent (m[i], m[i + 1]) && m[i + 1].gain <= m[i].gain + runTolerance)
            ++i;

        // Gains of 1, 3 and 5 dB at 6000, 8000 and 10000 Hz become one high shelf at 6000 Hz with
        // 5 dB, if 10000 Hz is the highest tested.
        if (l > s && m[l].lastPos - m[s].firstPos >= smallestShelfSpan && m[l].lastPos >= highest && l >= i)
        {
            bands.add ({ m[s].frequency, m[l].gain, shelfQ, highShelfType });
            s = l + 1;
        }
        else if (i > s && m[i].lastPos - m[s].firstPos >= smallestShelfSpan && m[s].firstPos <= lowest)
        {
            // The mirror case: 5, 3 and 1 dB at 250, 500 and 750 Hz give a low shelf at 750 Hz
            // with 5 dB.
            bands.add ({ m[i].frequency, m[s].gain, shelfQ, lowShelfType });
            s = i + 1;
        }
        else
        {
            // Uses up one point only, so a shelf can still start at the next.
            bands.add ({ m[s].frequency, m[s].gain, peakQ, peakType });
            ++s;
        }
    }
    return outcome;
}
} // namespace

void HearingAssessmentResults::recomputeCompensation()
{
    // compensateEar() appends, so old bands must go first.
    leftCompensation.clear();
    rightCompensation.clear();
    const auto left = compensateEar (leftThresholds, headphoneCurveFreqHz, headphoneCurveErrorDb, leftCompensation);
    const auto right = compensateEar (rightThresholds, headphoneCurveFreqHz, headphoneCurveErrorDb, rightCompensation);
    interauralMedianDeltaDb = left.valid && right.valid ? left.median - right.median : 0.0f;
}
