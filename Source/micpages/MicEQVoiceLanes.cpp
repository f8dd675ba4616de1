/*
 * Turns a voice range and a speaking or singing style into labelled rectangles for the graph. pack
 * picks one voice table and one warning table, asks rowGeometry how many rows fit above the 0 dB
 * line, then places the regions one by one, trying the top row first. Table order is therefore
 * priority: of two regions that collide, the later one moves down or is left out. Nothing is kept
 * between calls, so a resized graph needs a new call.
 */
#include "micpages/MicEQVoiceLanes.h"

const MicEQVoiceLanes::Table MicEQVoiceLanes::kLowSpeakingPills {
    { "FUNDAMENTAL", 85, 180 },
    { "WARMTH", 120, 250 },
    { "BOXY", 300, 500 },
    { "NASAL", 600, 1000 },
    { "CLARITY", 2000, 4000 },
    { "SIBILANCE", 3500, 6000 },
    { "AIR/SHIMMER", 8000, 14000 },
};
const MicEQVoiceLanes::Table MicEQVoiceLanes::kMidSpeakingPills {
    { "FUNDAMENTAL", 150, 300 },
    { "WARMTH", 150, 280 },
    { "BOXY", 350, 600 },
    { "NASAL", 700, 1200 },
    { "CLARITY", 2000, 4000 },
    { "SIBILANCE", 4000, 8000 },
    { "AIR/SHIMMER", 8000, 16000 },
};
const MicEQVoiceLanes::Table MicEQVoiceLanes::kHighSpeakingPills {
    { "FUNDAMENTAL", 220, 500 },
    { "WARMTH", 180, 320 },
    { "BOXY", 400, 700 },
    { "NASAL", 800, 1500 },
    { "CLARITY", 2000, 5000 },
    { "SIBILANCE", 5000, 9000 },
    { "AIR/SHIMMER", 10000, 16000 },
};
// Neighbours that share an edge, as at 200 and 400 Hz here, have inner intervals 20 px apart and
// so do not push each other into another row.
const MicEQVoiceLanes::Table MicEQVoiceLanes::kLowSingingPills {
    { "FUNDAMENTAL", 80, 200 },
    { "WARMTH", 200, 400 },
    { "WEIGHT", 400, 800 },
    { "POWER", 2000, 3500 },
    { "PROJECTION", 3500, 6000 },
    { "AIR/SHIMMER", 10000, 15000 },
};
const MicEQVoiceLanes::Table MicEQVoiceLanes::kMidSingingPills {
    { "FUNDAMENTAL", 150, 400 },
    { "WARMTH", 400, 800 },
    { "POWER", 2000, 3500 },
    { "PROJECTION", 3500, 6000 },
    { "AIR/SHIMMER", 10000, 15000 },
};
const MicEQVoiceLanes::Table MicEQVoiceLanes::kHighSingingPills {
    { "FUNDAMENTAL", 250, 600 },
    { "HEAD", 1200, 2500 },
    { "PROJECTION", 2500, 4500 },
    { "BRILLIANCE", 4500, 9000 },
    { "AIR/SHIMMER", 10000, 15000 },
};
const MicEQVoiceLanes::Table MicEQVoiceLanes::kLowWarningPills { { "RUMBLE", 20, 80 }, { "HARSHNESS", 2000, 4000 } };
const MicEQVoiceLanes::Table MicEQVoiceLanes::kMidWarningPills { { "RUMBLE", 20, 100 }, { "HARSHNESS", 2500, 4500 } };
const MicEQVoiceLanes::Table MicEQVoiceLanes::kHighWarningPills { { "RUMBLE", 20, 100 }, { "HARSHNESS", 3000, 5000 } };
// Stands in where the mode names no range, so the table pointers in pack are never null.
const MicEQVoiceLanes::Table MicEQVoiceLanes::kEmptyPills {};

MicEQVoiceLanes::RowGeometry MicEQVoiceLanes::rowGeometry (float available)
{
    // The negated test also turns away a NaN height, which a plain less-than test would let
    // through.
    if (! (available >= 16.0f))
        return { 0.0f, 0 };
    const auto height = juce::jlimit (16.0f, 22.0f, 0.135f * available);
    // n rows need n heights but only n - 1 gaps of 4, hence the 4 added to the band. For 100 px
    // the height is 13.5 raised to 16, and 104 / 20 gives 5 rows, which fill 96 px.
    return { height, juce::jmax (1, (int) ((available + 4.0f) / (height + 4.0f))) };
}

std::vector<MicEQVoiceLanes::Lane> MicEQVoiceLanes::pack (int voiceMode, int laneStyle, juce::Rectangle<float> graph,
                                                          float zeroDbY, const std::function<float (float)>& xOf)
{
    std::vector<Lane> lanes;
    if (voiceMode == -1 || laneStyle == -1)
        return lanes;

    const Table* voice = &kEmptyPills;
    const Table* warning = &kEmptyPills;
    const bool speaking = laneStyle == 0;
    switch (voiceMode)
    {
        case 0:
            voice = speaking ? &kLowSpeakingPills : &kLowSingingPills;
            warning = &kLowWarningPills;
            break;
        case 1:
            voice = speaking ? &kMidSpeakingPills : &kMidSingingPills;
            warning = &kMidWarningPills;
            break;
        case 2:
            voice = speaking ? &kHighSpeakingPills : &kHighSingingPills;
            warning = &kHighWarningPills;
            break;
        default: break;
    }
    if (voice->empty() && warning->empty())
        return lanes;

    const auto top = graph.getY() + 16.0f;
    const auto [height, rowCount] = rowGeometry (zeroDbY - 8.0f - top);
    if (rowCount == 0)
        return lanes;
    const auto pitch = height + 4.0f;

    struct PackedRect
    {
        float left, right;
    };
    std::vector<std::vector<PackedRect>> rows ((size_t) rowCount);

    for (const auto* table : { voice, warning })
        for (const auto& def : *table)
        {
            // A region that runs past the graph is cut at its edge; one wholly outside gets no
            // positive width and is skipped below.
            const auto left = juce::jmax (graph.getX(), xOf (def.lowHz));
            const auto right = juce::jmin (graph.getRight(), xOf (def.highHz));
            const auto w = right - left;
            if (! (w >= 6.0f))
                continue;
            const auto a = left + 10.0f, b = right - 10.0f;
            for (int r = 0; r < rowCount; ++r)
            {
                auto& row = rows[(size_t) r];
                // Only the inner intervals must keep their distance, so the edges of two lanes in
                // one row, each at least 20 px wide, may overlap by up to 17 px.
                const auto collides = std::any_of (row.begin(), row.end(), [&] (const PackedRect& p) { return p.right + 3.0f > a && b > p.left - 3.0f; });
                if (collides)
                    continue;
                row.push_back ({ a, b });
                // The rectangle is the whole clipped region less 1 px a side, not the inner
                // interval used for the collision test.
                lanes.push_back ({ def.label, def.lowHz, def.highHz, { left + 1.0f, top + (float) r * pitch, w - 2.0f, height } });
                break;
            }
        }
    return lanes;
}
