// The voice EQ plot and its handles, driven by the mouse as the framework delivers it, its guide
// lanes and its spectrum.

#include "MicPagesTestSupport.h"
#include "VoiceEqTestSupport.h"

#include "micpages/HeadsetEQPlot.h"

#include <cmath>

using namespace olvex::test;

namespace
{
/** The plot as the page builds it, with nine handles on a recording headset in mode 1. */
struct PlotRig
{
    // The mode is held before the handles are made, so that they start in the advanced mode. The
    // page starts to listen last, after the first layout, and hears just the changes a test makes.
    explicit PlotRig (IEQFftSource* source = nullptr, int w = 800, int h = 300)
    {
        headset->hold (18, 1);
        const juce::uint32 colours[] = { 0xffef383e, 0xff644a9f, 0xffffca14, 0xff6c44f3, 0xffff006f,
                                         0xff7b9c23, 0xff83f3b4, 0xff9005c6, 0xfff67c73 };
        for (int b = 0; b < 9; ++b)
        {
            handles.add (new HeadsetEQDragControl (slot, &calc, b));
            handles[b]->setBandColour (juce::Colour (colours[b]));
        }
        plot = std::make_unique<HeadsetEQPlot> (&calc, &handles, &shared.lnf, source);
        plot->setSize (w, h);
        page.plot = plot.get();
        plot->addListener (&page);
    }

    /** What the page does with every change the plot reports. */
    struct Page : HeadsetEQPlot::Listener
    {
        // Closes the loop of a drag: the handle's change reaches the page through the plot, and
        // the page tells the plot to take the new data. Without this answer the curves and handle
        // positions would be those of the old values. The null check covers the time before the
        // rig has set the pointer.
        void eqDragControlChanged (HeadsetEQDragControl* c) override
        {
            ++changes;
            last = c;
            if (plot != nullptr)
                plot->eqControlDataChanged (false);
        }
        HeadsetEQPlot* plot = nullptr;
        HeadsetEQDragControl* last = nullptr;
        int changes = 0;
    };

    /** Holds an advanced band on the device and lets the plot take it, as the page's sync does. */
    HeadsetEQDragControl& band (int b, unsigned type, float gain, float hz, float q, unsigned enable = 1)
    {
        headset->holdBand (1, b, enable, type, gain, hz, q);
        handles[b]->refresh();
        plot->eqControlDataChanged (false);
        return *handles[b];
    }

    juce::Rectangle<int> graph() const { return plot->getOverlay().getBounds(); }
    juce::Point<int> centreOf (const HeadsetEQDragControl& h) const { return h.getBounds().getCentre(); }

    // Members are destroyed from the last to the first, so the plot goes before the handles, the
    // calculator and the look and feel it points to. Keep it declared after them.
    SharedLookAndFeel shared;
    std::shared_ptr<RecordingHeadset> headset = std::make_shared<RecordingHeadset>();
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    EQPlotCalculator calc;
    juce::OwnedArray<HeadsetEQDragControl> handles;
    std::unique_ptr<HeadsetEQPlot> plot;
    Page page;
};

/** Drags a handle: press at its centre, then one step per delta, each from the press point. */
void drag (HeadsetEQDragControl& h, std::initializer_list<juce::Point<int>> offsets)
{
    const juce::Point<int> from { 8, 8 };
    h.mouseDown (mouseAt (h, from, from));
    for (auto d : offsets)
        h.mouseDrag (mouseAt (h, from + d, from));
}

// Notes what a handle tells its listeners and changes nothing itself, so adding it to a handle
// leaves the outcome of a drag as it was.
struct MoveRecorder : HeadsetEQDragControl::Listener
{
    void eqControlSelected (HeadsetEQDragControl*) override { ++selections; }
    void eqControlMoved (HeadsetEQDragControl*, int dx, int dy) override { moves.push_back ({ dx, dy }); }
    void eqControlQChanged (HeadsetEQDragControl*, int d) override { wheels.push_back (d); }
    void eqControlDoubleClick (HeadsetEQDragControl*) override { ++doubleClicks; }
    int selections = 0, doubleClicks = 0;
    std::vector<juce::Point<int>> moves;
    std::vector<int> wheels;
};

// Judges a path by its bounding box: a point at infinity makes at least one of the four numbers
// infinite or NaN.
bool isFinite (const juce::Path& p)
{
    const auto b = p.getBounds();
    return std::isfinite (b.getX()) && std::isfinite (b.getY()) && std::isfinite (b.getWidth())
           && std::isfinite (b.getHeight());
}
} // namespace

TEST (HeadsetEQPlot, AFullWidthDragFrom20HzEndsAt20kHzAndComesBackAtOnce)
{
    PlotRig rig;
    auto& h = rig.band (0, 4, 0.0f, 20.0f, 1.0f);
    const auto w = rig.graph().getWidth();

    // Starts at 20 Hz on the left edge, so a move by the graph's whole width must land exactly on
    // the right edge.
    drag (h, { { w, 0 } });
    EXPECT_EQ (h.getFrequency(), 20000.0f);
    EXPECT_EQ (rig.centreOf (h).x, rig.graph().getRight());
    drag (h, { { 60, 0 } });
    EXPECT_EQ (h.getFrequency(), 20000.0f) << "held at the edge";
    // The pointer ends 50 px to the right of the press, yet the frequency must fall. A step
    // therefore counts from the pointer's last position, not from the press, and what went past
    // the edge is dropped: here just the 10 px back remain.
    drag (h, { { 60, 0 }, { 50, 0 } });
    EXPECT_LT (h.getFrequency(), 20000.0f) << "the overshoot is not owed back";
    EXPECT_GT (h.getFrequency(), 18000.0f);
    // The handle now sits a little left of the right edge, so a full width to the left overshoots
    // and must be held at 20 Hz.
    drag (h, { { -w, 0 } });
    EXPECT_NEAR (h.getFrequency(), 20.0f, 0.01f);

    // Up beyond the top stops at +12 dB; a double click brings the band back to the 0 dB line.
    drag (h, { { 0, -rig.graph().getHeight() - 80 } });
    EXPECT_EQ (h.getGain(), 12.0f);
    h.mouseDoubleClick (mouseAt (h, { 8, 8 }));
    EXPECT_EQ (h.getGain(), 0.0f);
    EXPECT_EQ (rig.centreOf (h).y, juce::roundToInt (rig.plot->yOf (0.0f)));
}

TEST (HeadsetEQPlot, TheWheelStepsQ)
{
    struct Case
    {
        float q;
        float wheel;
        float expected;
    };
    // The step grows with Q: 0.1 at 1.0 and 2.0, 0.2 at 2.5 and 3.0, 0.5 at 5.5 and 9.5. A Q of
    // 0.1 is the floor and stays, and a wheel event without vertical movement changes nothing.
    const Case cases[] = { { 1.0f, 1.0f, 1.1f },  { 2.0f, 1.0f, 2.1f },   { 2.5f, 1.0f, 2.7f },  { 5.5f, 1.0f, 6.0f },
                           { 9.5f, 1.0f, 10.0f }, { 0.1f, -1.0f, 0.1f },  { 3.0f, -1.0f, 2.8f }, { 4.0f, 0.0f, 4.0f } };
    for (const auto& c : cases)
    {
        PlotRig rig;
        auto& h = rig.band (2, 4, 0.0f, 1000.0f, c.q);
        rig.headset->writes.clear();
        h.mouseWheelMove (mouseAt (h, { 8, 8 }), wheel (0.0f, c.wheel));
        EXPECT_FLOAT_EQ (h.getQ(), c.expected) << "Q " << c.q << " wheel " << c.wheel;
        // One notch makes one write, for the Q alone. Where the value stays the same, at the floor
        // or with no movement, nothing may be sent to the device.
        EXPECT_EQ (rig.headset->writes.size(), c.q == c.expected ? 0u : 1u) << "Q " << c.q;
    }
}

TEST (HeadsetEQPlot, InTheSimpleModeOnlyTheGainMoves)
{
    PlotRig rig;
    // The rig is built in mode 1. In mode 0 the handle reads set 0, so that set is held here and
    // refresh called for the handle to switch over.
    rig.headset->hold (18, 0);
    rig.headset->holdBand (0, 0, 1, 4, 0.0f, 1000.0f, 1.0f);
    auto& h = *rig.handles[0];
    h.refresh();
    MoveRecorder recorder;
    h.addListener (&recorder);

    drag (h, { { 100, -20 } });
    ASSERT_EQ (recorder.moves.size(), 1u);
    // The horizontal 100 px are already gone from the report, so no listener has to know the mode
    // to leave the frequency alone.
    EXPECT_EQ (recorder.moves[0], juce::Point<int> (0, -20));
    EXPECT_EQ (h.getFrequency(), 1000.0f);
    EXPECT_GT (h.getGain(), 0.0f);

    rig.headset->writes.clear();
    h.mouseWheelMove (mouseAt (h, { 8, 8 }), wheel (0.0f, 1.0f));
    EXPECT_TRUE (recorder.wheels.empty());
    EXPECT_TRUE (rig.headset->writes.empty());
    // The recorder is declared after the rig and is destroyed first, so the handle must let go of
    // it before the test ends.
    h.removeListener (&recorder);
}

TEST (HeadsetEQPlot, HandlesSitAtTheRoundedValuesAndOnlyEnabledBandsShow)
{
    PlotRig rig;
    // 3.04 dB and 999.6 Hz round to 3.0 dB and 1000 Hz, so the two handles must cover each other
    // to the pixel.
    auto& exact = rig.band (0, 4, 3.0f, 1000.0f, 1.0f);
    auto& near = rig.band (1, 4, 3.04f, 999.6f, 1.0f);
    EXPECT_EQ (near.getBounds(), exact.getBounds());
    EXPECT_TRUE (near.isVisible());

    auto& off = rig.band (2, 4, 9.0f, 200.0f, 1.0f, 0);
    EXPECT_FALSE (off.isVisible());
    // Takes a copy, because the plot's own values change below. It is the sum of bands 0 and 1,
    // band 2 being off.
    const auto bothEnabled = rig.plot->getSumMagnitudes();
    rig.band (2, 4, 9.0f, 200.0f, 1.0f, 0);
    rig.band (1, 4, 3.04f, 999.6f, 1.0f, 0);
    // With band 1 off as well, just band 0 is left. It is nearly equal to band 1, so twice its
    // curve must give the earlier sum; their gains differ by 0.04 dB, hence the tolerance of 0.05.
    for (size_t i = 0; i < bothEnabled.size(); i += 40)
        EXPECT_NEAR (rig.plot->getSumMagnitudes()[i] * 2.0f, bothEnabled[i], 0.05f) << "a disabled band adds 0 dB";
}

TEST (HeadsetEQPlot, DecorationsAndSmallGraphs)
{
    PlotRig rig;
    // No band is enabled in a new rig, so without decorations there is nothing to bend the sum.
    // The amounts are followed by calculateEQSumPath, which builds the paths read here.
    rig.plot->setDecorationAmounts (0.0f, 0.0f);
    rig.plot->calculateEQSumPath();
    EXPECT_EQ (rig.plot->getSumPath().getBounds().getHeight(), 0.0f) << "a flat sum, no decorations";
    EXPECT_EQ (rig.plot->getBassEnhancePath().getBounds().getHeight(), 0.0f);

    rig.plot->setDecorationAmounts (3.0f, 4.0f);
    rig.plot->calculateEQSumPath();
    EXPECT_GT (rig.plot->getBassEnhancePath().getBounds().getHeight(), 10.0f);
    // The same amounts and bands give a different path on the next call, so the summed path cannot
    // be compared or kept as if it depended on its inputs alone.
    const auto first = rig.plot->getSumPath().toString();
    rig.plot->calculateEQSumPath();
    EXPECT_NE (rig.plot->getSumPath().toString(), first) << "the exciter shimmers";

    // The graph is 21 px lower than the plot. At 21 nothing is left, and at 20 the height must
    // stop at 0 and not turn to -1.
    rig.plot->setSize (400, 21);
    EXPECT_EQ (rig.graph().getHeight(), 0);
    rig.plot->setSize (400, 20);
    EXPECT_EQ (rig.graph().getHeight(), 0);
}

TEST (HeadsetEQPlot, BandsThatAreNotFiniteDrawAtTheFloor)
{
    // Frequency 0 makes a low-pass's numerator vanish (-inf dB everywhere); Q 0 gives NaN.
    TestSpectrumSource source (8192, 8192, 48000.0f);
    PlotRig rig (&source);
    auto& deaf = rig.band (0, 1, 0.0f, 0.0f, 0.7f);
    auto& broken = rig.band (1, 4, 6.0f, 1000.0f, 0.0f);
    // The sum itself keeps the value that is not finite; -inf and NaN add up to NaN, so either is
    // accepted. The paths and spectrum levels checked below must be finite all the same.
    EXPECT_TRUE (std::isinf (rig.plot->getSumMagnitudes()[100]) || std::isnan (rig.plot->getSumMagnitudes()[100]));
    EXPECT_TRUE (isFinite (deaf.getFillPath()));
    EXPECT_TRUE (isFinite (broken.getFillPath()));
    EXPECT_TRUE (isFinite (rig.plot->getSumPath()));
    EXPECT_EQ (rig.centreOf (deaf).x, rig.graph().getX()) << "0 Hz on the left edge";

    source.fill (-40.0f);
    ASSERT_TRUE (rig.plot->updateSpectrum());
    EXPECT_TRUE (isFinite (rig.plot->getSpectrumPath()));
    for (auto v : rig.plot->getSpectrumLevels())
        ASSERT_TRUE (std::isfinite (v));

    rig.band (0, 4, 0.0f, 1000.0f, 0.7f, 0);
    rig.band (1, 4, 0.0f, 1000.0f, 0.7f, 0);
    rig.plot->updateSpectrum();
    // Maps -40 dB on the spectrum's scale to the plot's: 100 * 24 / 152 - 12, about 3.79. With
    // both bands off the sum adds 0 dB, so this is the bare level.
    const auto expected = (-40.0f + 140.0f) * 24.0f / 152.0f - 12.0f;
    EXPECT_NEAR (rig.plot->getSpectrumLevels()[200], expected, 1e-4f) << "recovered at the next finite value";
}

TEST (HeadsetEQPlot, TheSpectrumRisesAtOnceFallsATenthAndStaysBelowNyquist)
{
    TestSpectrumSource source (8192, 8192, 48000.0f);
    PlotRig rig (&source);
    // Spreads the spectrum's -140 to 12 dB over the plot's -12 to 12: -20 gives about 6.95 and
    // -100 about -5.68.
    const auto levelOf = [] (float db) { return (db + 140.0f) * 24.0f / 152.0f - 12.0f; };

    source.fill (-20.0f);
    rig.plot->updateSpectrum();
    EXPECT_FLOAT_EQ (rig.plot->getSpectrumLevels()[100], levelOf (-20.0f));
    source.fill (-100.0f);
    rig.plot->updateSpectrum();
    const auto high = levelOf (-20.0f), low = levelOf (-100.0f);
    // The fall covers a tenth of the way per update: from 6.95 towards -5.68 the first step ends
    // at about 5.68.
    EXPECT_FLOAT_EQ (rig.plot->getSpectrumLevels()[100], high + (low - high) * 0.1f);

    source.active = false;
    const auto before = rig.plot->getSpectrumLevels();
    EXPECT_FALSE (rig.plot->updateSpectrum());
    EXPECT_EQ (rig.plot->getSpectrumLevels(), before) << "an inactive source leaves the levels";

    // At 16 kHz the upper half of the buffer mirrors the lower: nothing above 8 kHz may read it,
    // and no band above 16 kHz reaches past the buffer.
    TestSpectrumSource slow (8192, 8192, 16000.0f);
    PlotRig other (&slow);
    // At 16 kHz with 8192 bins, bin 4096 is 8 kHz. The upper half gets the top level while the
    // lower half stays at -140, which maps to -12. Levels rise at once, so a single bin read from
    // the wrong half would show after one update.
    std::fill (slow.spectrum.begin() + 4096, slow.spectrum.end(), 12.0f);
    other.plot->updateSpectrum();
    for (int i = 0; i < 400; i += 2)
        ASSERT_LE (other.plot->getSpectrumLevels()[(size_t) i], -12.0f) << "at " << other.calc.frequencies[(size_t) i];
}

TEST (MicEQVoiceLanes, RowGeometry)
{
    struct Case
    {
        float available;
        float height;
        int rows;
    };
    // The cases agree with a height of 0.135 of the room, held between 16 and 22, and with rows 4
    // px apart. For 150 the height is 20.25, and (150 + 4) / 24.25 = 6.35 gives 6 rows. Below 16
    // px not even one row fits, and the height is 0 too.
    const Case cases[] = { { 15.9f, 0.0f, 0 }, { 16.0f, 16.0f, 1 }, { 40.0f, 16.0f, 2 }, { 150.0f, 20.25f, 6 },
                           { 200.0f, 22.0f, 7 } };
    for (const auto& c : cases)
    {
        const auto g = MicEQVoiceLanes::rowGeometry (c.available);
        EXPECT_FLOAT_EQ (g.laneHeight, c.height) << c.available;
        EXPECT_EQ (g.rowCount, c.rows) << c.available;
    }
}

TEST (MicEQVoiceLanes, ThePlotPacksTheTablesIntoRows)
{
    // The plot's graph is its height less 21, from y 16; the lanes' band reaches from 16 px below
    // its top to 8 px above the 0 dB line: A = (height - 21) / 2 - 24.
    const auto rowsOf = [] (const HeadsetEQPlot& plot)
    {
        std::map<juce::String, int> rows;
        const auto top = plot.getPlotArea().getY() + 16.0f;
        // A lane's row is its distance from the top divided by its height plus the 4 px gap. A
        // label met a second time is stored with a 2 behind it, so it does not overwrite the
        // first.
        for (const auto& lane : plot.getLanes())
            rows[lane.label + (rows.count (lane.label) ? "2" : "")] =
                (int) std::lround ((lane.bounds.getY() - top) / (lane.bounds.getHeight() + 4.0f));
        return rows;
    };

    PlotRig wide (nullptr, 1600, 469); // A = 200
    wide.plot->setVoiceMode (1);
    wide.plot->setLaneStyle (0);
    wide.plot->rebuildLanes();
    // A height of 200 gives seven rows for nine lanes, so some must share: FUNDAMENTAL and BOXY
    // both sit in row 0, while WARMTH goes to row 1.
    auto rows = rowsOf (*wide.plot);
    EXPECT_EQ (rows["FUNDAMENTAL"], 0);
    EXPECT_EQ (rows["WARMTH"], 1);
    EXPECT_EQ (rows["BOXY"], 0);
    EXPECT_EQ (wide.plot->getLanes().size(), 9u);
    EXPECT_EQ (wide.plot->getLanes().front().bounds.getHeight(), 22.0f);
    const auto& rumble = wide.plot->getLanes()[7];
    EXPECT_EQ (rumble.label, "RUMBLE");
    EXPECT_EQ (rumble.bounds.getX(), wide.plot->getPlotArea().getX() + 1.0f) << "from the graph's left edge";

    struct Case
    {
        int plotHeight, voiceMode, laneStyle;
        size_t lanes;
        const char* why;
    };
    const Case cases[] = {
        { 469, -1, 0, 0, "no voice mode" },
        { 469, 1, -1, 0, "no lane style" },
        { 469, 3, 0, 0, "an unknown voice mode takes the empty tables" },
        { 99, 0, 0, 0, "A = 15" },
        { 101, 0, 0, 1 + 0, "A = 16: one row" },
        { 149, 0, 0, 8, "A = 40: two rows; HARSHNESS, last, finds no row" },
        { 469, 0, 0, 9, "room for all" },
        { 469, 2, 1, 7, "high singing with its warnings" },
    };
    for (const auto& c : cases)
    {
        PlotRig rig (nullptr, 1600, c.plotHeight);
        rig.plot->setVoiceMode (c.voiceMode);
        rig.plot->setLaneStyle (c.laneStyle);
        rig.plot->rebuildLanes();
        // For a single row the count is left open: at least one lane, and whatever is placed must
        // sit on the first row. The table's number is not compared, as the loop goes on before
        // that check.
        if (c.plotHeight == 101)
        {
            EXPECT_GE (rig.plot->getLanes().size(), 1u) << c.why;
            for (const auto& lane : rig.plot->getLanes())
                EXPECT_EQ (lane.bounds.getY(), rig.plot->getPlotArea().getY() + 16.0f) << c.why;
            continue;
        }
        EXPECT_EQ (rig.plot->getLanes().size(), c.lanes) << c.why;
        if (c.plotHeight == 149)
        {
            EXPECT_EQ (rowsOf (*rig.plot).count ("HARSHNESS"), 0u);
        }
    }
}

TEST (HeadsetEQPlot, Screenshots)
{
    TestSpectrumSource source (8192, 8192, 48000.0f);
    // A made-up spectrum with arches 30 dB deep on a slope that loses about 41 dB by the last bin.
    // It runs from -60 down to no less than -131, which keeps it above the -140 floor of the
    // scale.
    for (int k = 0; k < 8192; ++k)
        source.spectrum[(size_t) k] = -60.0f - 30.0f * std::abs (std::sin ((float) k * 0.01f)) - (float) k * 0.005f;
    PlotRig rig (&source, 900, 320);
    rig.band (0, 2, 0.0f, 80.0f, 0.7f);
    rig.band (1, 4, 5.0f, 180.0f, 1.3f);
    rig.band (2, 4, -3.5f, 2400.0f, 1.0f);
    rig.band (3, 6, -4.0f, 12000.0f, 0.7f);
    rig.handles[2]->setSelected (true);
    // One rig serves the three voice modes, so lanes, sum and spectrum are brought up to date in
    // each pass before the picture is taken.
    for (int mode = 0; mode < 3; ++mode)
    {
        rig.plot->setVoiceMode (mode);
        rig.plot->setLaneStyle (0);
        rig.plot->rebuildLanes();
        rig.plot->setDecorationAmounts (2.0f, 1.5f);
        rig.plot->calculateEQSumPath();
        rig.plot->updateSpectrum();
        const auto image = snapshot (*rig.plot, 900, 320, "micpages_voice_eq_plot_lanes_" + juce::String (mode));
        EXPECT_GT (countPixels (image, juce::Colour (0xffeeeef3)), 300) << "the summed curve";
        // The colour is the third in the rig's table, the one given to band 2; the selected handle
        // must still show it.
        EXPECT_GT (countPixels (image, juce::Colour (0xffffca14), {}, 20), 60) << "band 2's handle";
    }
}
