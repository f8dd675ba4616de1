// The headphone EQ plots' guide lanes: each table placed at two sizes, what is left out, and
// the grid they cut.

#include "PlotTestSupport.h"

using namespace olvex::test;

namespace
{
/** A lane expected in a row; its rectangle follows from the row, the kind and the plot. */
struct Expected
{
    const char* label;
    // Counted from 0 at the top. Parts in row 0 lie inside the group lane, which is in row 0 as
    // well.
    int row;
};

struct Lanes : ::testing::Test
{
    /** The rectangle the placement gives a lane of that table row in that row of the plot. */
    juce::Rectangle<float> areaOf (const EQBandLanes::LaneDef& def, int row)
    {
        auto& p = *rig.plot;
        const auto area = p.getPlotArea();
        // Rows start 16 px down, leaving a strip for the group's tab label, and end 8 px above the
        // zero line.
        const auto top = area.getY() + 16.0f;
        const auto room = p.yZero() - 8.0f - top;
        auto left = juce::jmax (p.xOf (def.lowHz), area.getX()), right = juce::jmin (p.xOf (def.highHz), area.getRight());
        const auto r = (float) row;
        if (def.kind == EQBandLanes::group)
            return { left + 1.0f, area.getY() + 25.0f * r, right - left - 2.0f, 38.0f };
        // The height is 13.5 % of the room, held between 16 and 22 px. An 800 x 300 plot has a
        // room of 113, which gives 15.3 and so 16 px; 22 is reached from a room of about 163.
        if (def.kind == EQBandLanes::freeLane)
            return { left + 1.0f, top + 25.0f * r, right - left - 2.0f, juce::jlimit (16.0f, 22.0f, 0.135f * room) };
        // Parts meeting the group lane's edge keep 4 px inside it.
        const auto groupLeft = juce::jmax (p.xOf (100.0f), area.getX()), groupRight = juce::jmin (p.xOf (4000.0f), area.getRight());
        // An edge counts as shared if it lies within 1.5 px of the group's. Both lanes also lose 1
        // px per side when their rectangles are made, so moving the part's edge by 4 leaves
        // exactly 4 px between the drawn edges.
        if (std::abs (right - groupRight) <= 1.5f)
            right = groupRight - 4.0f;
        if (std::abs (left - groupLeft) <= 1.5f)
            left = groupLeft + 4.0f;
        return { left + 1.0f, top + 25.0f * r + 3.0f, right - left - 2.0f, 16.0f };
    }

    // Compares the plot's lanes with the expected ones in placement order, including their number,
    // so a lane too many fails as surely as a missing one. The rectangles are worked out
    // separately by areaOf.
    void expectPlaced (EQIconMode mode, std::initializer_list<Expected> expected, const char* what)
    {
        rig.plot->laneMode = mode;
        // Setting laneMode only changes a field; the lanes follow when they are rebuilt.
        rig.plot->rebuildLanes();
        const auto& lanes = rig.plot->getLanes();
        const auto table = EQBandLanes::tableFor (mode);
        // Stops the helper on a wrong count, which keeps the indexing below in range. The message
        // lists what was placed.
        ASSERT_EQ (lanes.size(), expected.size()) << what << ": " << describe();
        size_t i = 0;
        for (const auto& e : expected)
        {
            // Lanes are looked up by label, so a label may occur only once in a table.
            const auto def = std::find_if (table.begin(), table.end(), [&] (const auto& d) { return juce::String (d.label) == e.label; });
            ASSERT_NE (def, table.end()) << e.label;
            const auto& lane = lanes[i++];
            EXPECT_EQ (lane.label, e.label) << what;
            EXPECT_EQ (lane.isTab, def->kind == EQBandLanes::group) << what << " " << e.label;
            const auto want = areaOf (*def, e.row);
            EXPECT_NEAR (lane.area.getX(), want.getX(), 1e-3) << what << " " << e.label;
            EXPECT_NEAR (lane.area.getY(), want.getY(), 1e-3) << what << " " << e.label;
            EXPECT_NEAR (lane.area.getWidth(), want.getWidth(), 1e-3) << what << " " << e.label;
            EXPECT_NEAR (lane.area.getHeight(), want.getHeight(), 1e-3) << what << " " << e.label;
        }
    }

    juce::String describe()
    {
        juce::String s;
        for (const auto& l : rig.plot->getLanes())
            s << l.label << "@" << l.area.toString() << "; ";
        return s;
    }

    LeftPlotRig rig;
};
} // namespace

// Rows are 25 px apart and a lane is 16 px high. A room of 113 takes four, since 3 x 25 + 16 = 91
// fits and 116 does not; the 63 of a plot 200 px high takes two, since 41 fits and 66 does not.
TEST_F (Lanes, EachTableIsPlacedInRowsAtTwoSizes)
{
    // 800 x 300: room for four rows.
    rig.plot->setSize (800, 300);
    expectPlaced (EQIconMode::games,
                  { { "DIALOGUE / CHAT", 0 }, { "LOW", 0 }, { "MID", 0 }, { "CLARITY", 0 }, { "RUMBLE", 0 }, { "EXPLOSIONS", 1 }, { "GUNSHOT BODY", 2 }, { "WEAPON CRACK", 1 }, { "FOOTSTEPS", 2 }, { "UI / ALERTS", 3 }, { "RELOAD CLICKS", 0 }, { "AMBIENCE", 0 } },
                  "games 800");
    expectPlaced (EQIconMode::music,
                  { { "VOCALS", 0 }, { "LOW", 0 }, { "MID", 0 }, { "CLARITY", 0 }, { "SUB-BASS", 0 }, { "KICK DRUM", 1 }, { "BASS GUITAR", 2 }, { "LOW GUITAR", 1 }, { "KEYS / SYNTH", 3 }, { "SNARE DRUM", 1 }, { "CYMBALS", 0 }, { "HI-HATS", 1 }, { "AIR", 0 } },
                  "music 800");
    expectPlaced (EQIconMode::media,
                  { { "DIALOGUE", 0 }, { "LOW", 0 }, { "MID", 0 }, { "CLARITY", 0 }, { "LFE", 0 }, { "ENGINE", 1 }, { "IMPACTS", 2 }, { "SIRENS", 1 }, { "METAL CLANG", 1 }, { "DETAIL FX", 0 }, { "ROOM / AIR", 0 } },
                  "media 800");

    // 520 x 200: two rows; what collides in both is left out.
    rig.plot->setSize (520, 200);
    expectPlaced (EQIconMode::games,
                  { { "DIALOGUE / CHAT", 0 }, { "LOW", 0 }, { "MID", 0 }, { "CLARITY", 0 }, { "RUMBLE", 0 }, { "EXPLOSIONS", 1 }, { "WEAPON CRACK", 1 }, { "RELOAD CLICKS", 0 }, { "AMBIENCE", 0 } },
                  "games 520");
    // The smaller plot does more than cut off the lower rows: KICK DRUM moves from row 1 to 0 and
    // KEYS / SYNTH from 3 to 1, while LOW GUITAR finds no place.
    expectPlaced (EQIconMode::music,
                  { { "VOCALS", 0 }, { "LOW", 0 }, { "MID", 0 }, { "CLARITY", 0 }, { "SUB-BASS", 0 }, { "KICK DRUM", 0 }, { "BASS GUITAR", 1 }, { "KEYS / SYNTH", 1 }, { "SNARE DRUM", 1 }, { "CYMBALS", 0 }, { "HI-HATS", 1 }, { "AIR", 0 } },
                  "music 520");
    expectPlaced (EQIconMode::media,
                  { { "DIALOGUE", 0 }, { "LOW", 0 }, { "MID", 0 }, { "CLARITY", 0 }, { "LFE", 0 }, { "ENGINE", 1 }, { "SIRENS", 1 }, { "METAL CLANG", 1 }, { "DETAIL FX", 0 }, { "ROOM / AIR", 0 } },
                  "media 520");
}

// With a single row, what remains is what stood in row 0 on the 800 x 300 plot: the group with its
// parts, and the free lanes that do not overlap it or each other.
TEST_F (Lanes, OneRowKeepsTheGroupLaneAndDropsWhatOverlapsIt)
{
    rig.plot->setSize (800, 134); // room 30: one row
    expectPlaced (EQIconMode::games,
                  { { "DIALOGUE / CHAT", 0 }, { "LOW", 0 }, { "MID", 0 }, { "CLARITY", 0 }, { "RUMBLE", 0 }, { "RELOAD CLICKS", 0 }, { "AMBIENCE", 0 } },
                  "games, one row");
    // Too narrow a plot: lanes under 6 px are left out ("AIR" spans 10-16 kHz).
    rig.plot->setSize (120, 300);
    rig.plot->laneMode = EQIconMode::music;
    rig.plot->rebuildLanes();
    // No full list is expected at this width; the loop only makes sure that this one label is
    // absent.
    for (const auto& lane : rig.plot->getLanes())
        EXPECT_NE (lane.label, "AIR");
}

TEST_F (Lanes, TooLittleRoomPlacesNone)
{
    // room = yZero - 8 - (top + 16): the graph is H - 26 high with its zero line in the middle.
    rig.plot->setSize (800, 104); // room 15
    // (104 - 26) / 2 - 24 = 15, one less than the lowest lane height of 16; two more pixels of
    // plot height give the one that is needed. Resizing alone rebuilds the lanes here.
    EXPECT_TRUE (rig.plot->getLanes().empty());
    rig.plot->setSize (800, 106); // room 16
    EXPECT_FALSE (rig.plot->getLanes().empty());

    HeadsetHeadphoneEQPlotLeft unsized (&rig.calc, nullptr, nullptr, &rig.shared.lnf);
    EXPECT_TRUE (unsized.getLanes().empty()) << "before the first layout";
}

// Calls the placement directly with a table of its own, so that each reason for leaving a lane out
// occurs once in a known order.
TEST_F (Lanes, NarrowCollidingAndOrphanedLanesAreLeftOut)
{
    // The order of entries matters. A part is placed only after its group, which is why ORPHAN is
    // dropped although it lies within the group's 100 to 4000 Hz. A, B and C overlap each other
    // but end below 100 Hz, so they do not touch the group.
    const EQBandLanes::LaneDef table[] = {
        { "ORPHAN", 200, 400, EQBandLanes::part },       // no group lane placed yet
        { "NARROW", 1000, 1015, EQBandLanes::freeLane }, // under 6 px
        { "GROUP", 100, 4000, EQBandLanes::group },
        { "INSIDE", 250, 1500, EQBandLanes::part },
        { "A", 30, 80, EQBandLanes::freeLane },
        { "B", 35, 90, EQBandLanes::freeLane },
        { "C", 40, 95, EQBandLanes::freeLane },
    };
    rig.plot->setSize (800, 134); // one row
    auto& p = *rig.plot;
    const auto lanes = EQBandLanes::place (table, p.getPlotArea(), p.yZero(), [&p] (float hz) { return p.xOf (hz); });
    juce::StringArray labels;
    for (const auto& l : lanes)
        labels.add (l.label);
    // A takes row 0 beside the group lane; B and C collide with A in the only row.
    EXPECT_EQ (labels, juce::StringArray ("GROUP", "INSIDE", "A"));
}

TEST_F (Lanes, TheGridStopsAtLaneBoxesAndTabLabelsAndModeSevenRemovesThem)
{
    rig.plot->setSize (800, 300);
    const auto lanes = rig.plot->getLanes();
    ASSERT_FALSE (lanes.empty());
    // Starts fully transparent, so alpha 0 afterwards means that the fill was kept out of that
    // pixel.
    juce::Image image (juce::Image::ARGB, 800, 300, true);
    {
        // The inner scope ends the drawing before pixels are read.
        juce::Graphics g (image);
        EQBandLanes::excludeFromClip (g, lanes);
        g.fillAll (juce::Colours::white);
    }
    for (const auto& lane : lanes)
    {
        // A tab lane is cut only at its label, of which the top 14 px are sampled; other lanes are
        // cut over their whole box.
        const auto cut = lane.isTab ? EQBandLanes::tabLabelArea (lane).withHeight (14.0f) : lane.area;
        const auto inside = cut.getCentre().roundToInt();
        EXPECT_EQ (image.getPixelAt (inside.x, inside.y).getAlpha(), 0) << lane.label << (lane.isTab ? " tab label" : " box");
    }
    // Below the lanes the grid is drawn.
    EXPECT_EQ (image.getPixelAt (400, 290).getAlpha(), 255);
    const auto& group = lanes.front();
    ASSERT_TRUE (group.isTab);
    // This point lies 36 px below the group's top and 3 px in from its left edge. The parts end at
    // 35 px and start 4 px in, so it hits the body and none of their boxes.
    EXPECT_EQ (image.getPixelAt ((int) group.area.getX() + 3, (int) group.area.getBottom() - 2).getAlpha(), 255)
        << "the tab lane's body is not cut, only its label";

    // A mode without lanes has to clear those of the mode before it, not leave them standing.
    rig.plot->laneMode = static_cast<EQIconMode> (7);
    rig.plot->rebuildLanes();
    EXPECT_TRUE (rig.plot->getLanes().empty());
}
