#pragma once

#include <JuceHeader.h>
#include <functional>
#include <vector>

/** The frequency regions of a voice that the voice EQ graph names behind its curves, per voice
    range (low, mid, high) for speaking and singing, plus the two warning regions of each range. */
struct MicEQVoiceLanes
{
    struct LaneDef
    {
        const char* label;
        float lowHz, highHz;
    };

    using Table = std::vector<LaneDef>;

    static const Table kLowSpeakingPills, kMidSpeakingPills, kHighSpeakingPills;
    static const Table kLowSingingPills, kMidSingingPills, kHighSingingPills;
    static const Table kLowWarningPills, kMidWarningPills, kHighWarningPills;
    static const Table kEmptyPills;

    /** One placed lane. */
    struct Lane
    {
        juce::String label;
        float lowHz, highHz;
        juce::Rectangle<float> bounds;
    };

    /** Lane height and row count for a band of that height: 0.135 of it, limited to 16..22,
        rows of that plus 4 (at least one); no rows below 16 px. */
    struct RowGeometry
    {
        float laneHeight;
        int rowCount;
    };
    static RowGeometry rowGeometry (float available);

    /** Packs the tables of a voice mode (-1 none, 0 low, 1 mid, 2 high) and lane style (-1 none,
        0 speaking, else singing) into rows from 16 px below the graph's top down to 8 px above
        its 0 dB line: the voice table's rows first, then the warning table's, each in the first
        lane row where its inner interval (10 px inside its edges) keeps 3 px from the others;
        rows that fit nowhere are dropped. `graph` is the graph area, `zeroDbY` the 0 dB line's
        y and `xOf` maps a frequency to x. */
    static std::vector<Lane> pack (int voiceMode, int laneStyle, juce::Rectangle<float> graph, float zeroDbY,
                                   const std::function<float (float)>& xOf);
};
