#pragma once

#include <JuceHeader.h>

#include <functional>
#include <span>
#include <vector>

/** Which guide-lane table a headphone EQ plot shows; any other value shows none. */
enum class EQIconMode : int
{
    games = 0,
    music = 1,
    media = 2,
    none = -1
};

/** The guide lanes of the headphone EQ plots: labelled boxes naming the frequency ranges of
    typical sound sources (games, music, media), placed in rows above the zero line. */
struct EQBandLanes
{
    enum Kind : int
    {
        part = 0,     // a part of the group lane, drawn inside it
        freeLane = 1, // a lane of its own
        group = 2     // the table's wide group lane, drawn with a tab
    };

    struct LaneDef
    {
        const char* label;
        float lowHz, highHz;
        int kind;
    };

    using Table = std::span<const LaneDef>;

    static const Table kGamesLanes, kMusicLanes, kMediaLanes, kEmptyLanes;

    /** The table of a mode: games, music, media, else the empty one. */
    static Table tableFor (EQIconMode mode);

    /** One lane as placed. */
    struct PlacedLane
    {
        juce::String label;
        float lowHz, highHz;
        juce::Rectangle<float> area;
        bool isTab;
    };

    /** Places a table's lanes in a plot whose graph is plotArea with its zero line at yZero; xOf
        maps a frequency to x. Lanes too narrow, colliding in every row, or parts whose group
        lane was not placed are left out; with less than 16 px of room none is placed. */
    static std::vector<PlacedLane> place (Table table, juce::Rectangle<float> plotArea, float yZero,
                                          const std::function<float (float)>& xOf);

    /** The label rectangle of a tab lane (its label t wide before the 12 px padding). */
    static juce::Rectangle<float> tabLabelArea (const PlacedLane& lane);

    /** Removes from the clip region what the grid must not cross: tab labels and lane boxes. */
    static void excludeFromClip (juce::Graphics& g, const std::vector<PlacedLane>& lanes);

    /** Draws the lanes in that font (the look and feel's display font at 14). */
    static void paint (juce::Graphics& g, const std::vector<PlacedLane>& lanes, const juce::Font& font);

    /** The outline of a tab lane: the body with the tab rising from its top edge. */
    static juce::Path tabOutline (const PlacedLane& lane);
};
