/*
 * Turns a table of frequency ranges into labelled boxes and draws them. place() walks the table
 * once, maps each range to x and gives each group or free lane the topmost row where it fits,
 * while parts go inside the group placed before them. The resulting list feeds both
 * excludeFromClip(), meant for the time the grid is drawn, and paint(). Both take a tab's label
 * rectangle from tabLabelArea(), so the gap in the grid, the outline and the text agree.
 */
#include "headphonepages/EQBandLanes.h"

#include "micpages/PanelKit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace
{
using K = EQBandLanes::Kind;

// Order matters in this table and the two below: the group must precede its parts, and an earlier
// free lane wins a contested place over a later one.
constexpr std::array<EQBandLanes::LaneDef, 12> games { {
    { "DIALOGUE / CHAT", 100, 4000, K::group },
    { "LOW", 100, 250, K::part },
    { "MID", 250, 1500, K::part },
    { "CLARITY", 1500, 4000, K::part },
    { "RUMBLE", 30, 80, K::freeLane },
    { "EXPLOSIONS", 50, 120, K::freeLane },
    { "GUNSHOT BODY", 80, 200, K::freeLane },
    { "WEAPON CRACK", 1000, 4000, K::freeLane },
    { "FOOTSTEPS", 1500, 4000, K::freeLane },
    { "UI / ALERTS", 3000, 8000, K::freeLane },
    { "RELOAD CLICKS", 4000, 8000, K::freeLane },
    { "AMBIENCE", 8000, 16000, K::freeLane },
} };

constexpr std::array<EQBandLanes::LaneDef, 13> music { {
    { "VOCALS", 100, 4000, K::group },
    { "LOW", 100, 250, K::part },
    { "MID", 250, 1500, K::part },
    { "CLARITY", 1500, 4000, K::part },
    { "SUB-BASS", 30, 60, K::freeLane },
    { "KICK DRUM", 50, 100, K::freeLane },
    { "BASS GUITAR", 60, 250, K::freeLane },
    { "LOW GUITAR", 120, 300, K::freeLane },
    { "KEYS / SYNTH", 200, 2000, K::freeLane },
    { "SNARE DRUM", 2000, 5000, K::freeLane },
    { "CYMBALS", 4000, 10000, K::freeLane },
    { "HI-HATS", 6000, 12000, K::freeLane },
    { "AIR", 10000, 16000, K::freeLane },
} };

constexpr std::array<EQBandLanes::LaneDef, 11> media { {
    { "DIALOGUE", 100, 4000, K::group },
    { "LOW", 100, 250, K::part },
    { "MID", 250, 1500, K::part },
    { "CLARITY", 1500, 4000, K::part },
    { "LFE", 30, 80, K::freeLane },
    { "ENGINE", 60, 200, K::freeLane },
    { "IMPACTS", 80, 200, K::freeLane },
    { "SIRENS", 700, 2000, K::freeLane },
    { "METAL CLANG", 2000, 5000, K::freeLane },
    { "DETAIL FX", 5000, 10000, K::freeLane },
    { "ROOM / AIR", 10000, 16000, K::freeLane },
} };

const auto base = juce::Colour (0xff23bcba);
const auto labelColour = juce::Colour (0xffa5a2a9);

/** The tab's label width as measured: the plain default face at 14, padded by 12. */
float tabWidthOf (const juce::String& label)
{
    // A fixed face is measured, not the font given to paint(), so the label rectangle is the same
    // for clipping and drawing.
    return olvex::micpages::plainFont (14.0f).getStringWidthFloat (label) + 12.0f;
}
} // namespace

// A Table is only a view; the constexpr arrays behind it last for the whole run, so it can be
// copied and kept freely.
const EQBandLanes::Table EQBandLanes::kGamesLanes { games };
const EQBandLanes::Table EQBandLanes::kMusicLanes { music };
const EQBandLanes::Table EQBandLanes::kMediaLanes { media };
const EQBandLanes::Table EQBandLanes::kEmptyLanes {};

EQBandLanes::Table EQBandLanes::tableFor (EQIconMode mode)
{
    switch (mode)
    {
        case EQIconMode::games: return kGamesLanes;
        case EQIconMode::music: return kMusicLanes;
        case EQIconMode::media: return kMediaLanes;
        case EQIconMode::none: break;
    }
    return kEmptyLanes;
}

std::vector<EQBandLanes::PlacedLane> EQBandLanes::place (Table table, juce::Rectangle<float> plotArea, float yZero,
                                                         const std::function<float (float)>& xOf)
{
    std::vector<PlacedLane> lanes;
    if (table.empty())
        return lanes;
    // The 16 pixels above the first row hold the tab of a group lane placed there.
    const auto top = plotArea.getY() + 16.0f;
    const auto room = yZero - 8.0f - top;
    // Written as a negation so that a NaN from the caller's geometry is refused as well.
    if (! (room >= 16.0f))
        return lanes;
    // Rows are 25 apart, and the last needs no 3 pixel gap below it, hence the + 3. With 76 pixels
    // of room, floor (79 / 25) gives 3 rows, and 0.135 * 76 = 10.26 is raised to a lane height of
    // 16.
    const auto rows = juce::jmax (1, (int) std::floor ((room + 3.0f) / 25.0f));
    const auto laneHeight = juce::jlimit (16.0f, 22.0f, 0.135f * room);

    std::vector<std::vector<juce::Range<float>>> occupied ((size_t) rows);
    struct Group
    {
        float left, right;
        int row;
    };
    std::optional<Group> group;

    for (const auto& def : table)
    {
        // Clipping to the plot comes before the width test, so a range mostly outside the plot is
        // judged by its visible piece.
        auto left = juce::jmax (xOf (def.lowHz), plotArea.getX());
        auto right = juce::jmin (xOf (def.highHz), plotArea.getRight());
        if (! (right - left >= 6.0f))
            continue;

        int row = 0;
        if (def.kind == K::freeLane || def.kind == K::group)
        {
            // Occupied spans are 10 pixels shorter at each end than their lanes and need 3 pixels
            // between them, so neighbours in a row may overlap slightly. A lane ending at 100 is
            // stored as ending at 90, and the next one may start at 83, since 90 + 3 is not
            // greater than 83 + 10.
            const auto collides = [&] (const juce::Range<float>& r) { return r.getEnd() + 3.0f > left + 10.0f && r.getStart() - 3.0f < right - 10.0f; };
            row = -1;
            for (int r = 0; r < rows && row < 0; ++r)
                if (std::none_of (occupied[(size_t) r].begin(), occupied[(size_t) r].end(), collides))
                    row = r;
            if (row < 0)
                continue;
            occupied[(size_t) row].push_back ({ left + 10.0f, right - 10.0f });
            if (def.kind == K::group)
                group = Group { left, right, row };
        }
        else
        {
            if (! group)
                continue;
            row = group->row;
            // A part sharing an edge with its group is pulled in by 4 so that the two outlines
            // stay apart. LOW starts at 100 Hz like the group and moves on the left, CLARITY ends
            // at 4000 Hz like it and moves on the right. Edges clipped to the same plot border
            // coincide too.
            if (std::abs (right - group->right) <= 1.5f)
                right = group->right - 4.0f;
            if (std::abs (left - group->left) <= 1.5f)
                left = group->left + 4.0f;
        }

        // One pixel off each side leaves 2 between lanes that meet at the same frequency, such as
        // LOW and MID at 250 Hz.
        const auto x = left + 1.0f, w = right - left - 2.0f;
        const auto r = (float) row;
        juce::Rectangle<float> area;
        // The group area starts 16 above the row, and its body fills the remaining 22. A part is
        // 16 high and starts 3 below the row's top, which leaves 3 pixels of body above and below
        // it.
        if (def.kind == K::group)
            area = { x, plotArea.getY() + 25.0f * r, w, 38.0f };
        else if (def.kind == K::freeLane)
            area = { x, top + 25.0f * r, w, laneHeight };
        else
            area = { x, top + 25.0f * r + 3.0f, w, 16.0f };
        lanes.push_back ({ def.label, def.lowHz, def.highHz, area, def.kind == K::group });
    }
    return lanes;
}

juce::Rectangle<float> EQBandLanes::tabLabelArea (const PlacedLane& lane)
{
    const auto a = lane.area;
    const auto t = tabWidthOf (lane.label);
    const auto c = a.getX() + a.getWidth() / 2.0f;
    // The label is centred but kept 6 pixels inside the lane. With a lane from 0 to 60 and a
    // measured width of 100, the ideal span of -20 to 80 is cut to 6 to 54.
    const auto labelLeft = juce::jmax (c - t / 2.0f, a.getX() + 6.0f);
    const auto labelRight = juce::jmin (c + t / 2.0f, a.getRight() - 6.0f);
    return { labelLeft, a.getY() + 2.0f, labelRight - labelLeft, 14.0f };
}

juce::Path EQBandLanes::tabOutline (const PlacedLane& lane)
{
    const auto a = lane.area;
    const auto x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    const auto label = tabLabelArea (lane);
    const auto ll = label.getX(), lr = label.getRight();
    // For a lane 38 high the tab spans y + 2 to y + 16, the same 14 pixels as the label, and the
    // body spans y + 16 to y + 38.
    const auto top = y + 2.0f, body = y + 16.0f, bottom = juce::jmax (y + 2.0f, y + h);
    juce::Path p;
    p.startNewSubPath (x + 4.0f, body);
    p.lineTo (ll - 4.0f, body);
    // Here and on the tab's right side the curve bends outwards, blending the tab into the body;
    // the other corners are ordinary rounded ones of radius 4.
    p.quadraticTo (ll, body, ll, body - 4.0f);
    p.lineTo (ll, top + 4.0f);
    p.quadraticTo (ll, top, ll + 4.0f, top);
    p.lineTo (lr - 4.0f, top);
    p.quadraticTo (lr, top, lr, top + 4.0f);
    p.lineTo (lr, body - 4.0f);
    p.quadraticTo (lr, body, lr + 4.0f, body);
    p.lineTo (x + w - 4.0f, body);
    p.quadraticTo (x + w, body, x + w, body + 4.0f);
    p.lineTo (x + w, bottom - 4.0f);
    p.quadraticTo (x + w, bottom, x + w - 4.0f, bottom);
    p.lineTo (x + 4.0f, bottom);
    p.quadraticTo (x, bottom, x, bottom - 4.0f);
    p.lineTo (x, body + 4.0f);
    p.quadraticTo (x, body, x + 4.0f, body);
    p.closeSubPath();
    return p;
}

void EQBandLanes::excludeFromClip (juce::Graphics& g, const std::vector<PlacedLane>& lanes)
{
    for (const auto& lane : lanes)
    {
        // An area can end up without width: a part 6 pixels wide loses 4 to the group's edge and 2
        // to the side gaps.
        if (! (lane.area.getWidth() > 0.0f && lane.area.getHeight() > 0.0f))
            continue;
        if (lane.isTab)
        {
            const auto label = tabLabelArea (lane);
            // Only the label is cut out, because the group's body is never filled and the grid may
            // show through it. The exclusion lasts until the graphics state is restored, which
            // must happen before paint() or the lanes themselves are clipped away.
            g.excludeClipRegion ({ juce::roundToInt (label.getX()), juce::roundToInt (label.getY()),
                                   juce::roundToInt (label.getWidth()), 14 });
        }
        else
        {
            g.excludeClipRegion (lane.area.toNearestInt());
        }
    }
}

void EQBandLanes::paint (juce::Graphics& g, const std::vector<PlacedLane>& lanes, const juce::Font& font)
{
    if (lanes.empty())
        return;
    // Alpha 0x80 is about half transparent, so grid lines would show through the boxes if they
    // were not excluded.
    const auto fill = base.interpolatedWith (juce::Colours::black, 0.85f).withAlpha ((juce::uint8) 0x80);
    const auto edge = base.interpolatedWith (juce::Colours::black, 0.5f);
    g.setFont (font);
    for (const auto& lane : lanes)
    {
        if (! (lane.area.getWidth() > 0.0f && lane.area.getHeight() > 0.0f))
            continue;
        if (lane.isTab)
        {
            g.setColour (edge);
            g.strokePath (tabOutline (lane), juce::PathStrokeType (1.0f));
            g.setColour (labelColour);
            g.drawText (lane.label, tabLabelArea (lane), juce::Justification::centred, false);
        }
        else
        {
            g.setColour (fill);
            g.fillRoundedRectangle (lane.area, 4.0f);
            g.setColour (labelColour);
            g.drawText (lane.label, lane.area, juce::Justification::centred, false);
            g.setColour (edge);
            g.drawRoundedRectangle (lane.area, 4.0f, 1.0f);
        }
    }
}
