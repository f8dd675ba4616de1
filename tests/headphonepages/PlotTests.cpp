// The headphone EQ plots: their geometry, the summed curve, what the handles' reports do to the
// bands, the personalisation curves, and bands that a device reports badly.

#include "PlotTestSupport.h"

#include "micpages/PanelKit.h"

#include <limits>

using namespace olvex::test;

namespace
{
// Each test gets a fresh fixture and so a fresh rig, which keeps bands, flags and listener counts
// from leaking between tests.
struct Plot : ::testing::Test
{
    LeftPlotRig rig;
    HeadsetHeadphoneEQPlot& plot() { return *rig.plot; }
};

// The width of the logarithmic frequency axis, which is three decades. 1 kHz lies log10 (50) / 3,
// about 0.57, of the way across.
float log20k() { return std::log10 (20000.0f) - std::log10 (20.0f); }
} // namespace

TEST_F (Plot, GeometryFollowsTheSize)
{
    struct Case
    {
        int w, h;
    };
    for (const auto& c : { Case { 800, 300 }, Case { 420, 180 } })
    {
        rig.plot->setSize (c.w, c.h);
        // The left margin is measured from the font rather than fixed, so the expectation holds
        // whatever width the font gives the text.
        const auto margin = juce::roundToInt (1.5f * olvex::micpages::plainFont (21.0f).getStringWidthFloat ("-12"));
        const auto g = rig.graph();
        // The graph leaves 21 pixels above and 5 below: at a height of 300 it runs from y = 21 to
        // 295. It reaches the right edge of the plot.
        EXPECT_EQ (g, juce::Rectangle<int> (margin, 21, c.w - margin, c.h - 26)) << c.w;
        EXPECT_EQ (plot().getPlotArea(), g.toFloat());

        const auto& f = plot().getFrequencyLabels();
        ASSERT_EQ (f.size(), 10u);
        EXPECT_EQ (f.front().text, "30");
        EXPECT_EQ (f.back().text, "16000");
        // The label is centred on its frequency on the log axis: log10 (800) / 3 puts 16 kHz about
        // 0.968 of the way across.
        const auto x16k = (float) g.getX() + (float) g.getWidth() * (std::log10 (16000.0f) - std::log10 (20.0f)) / log20k();
        EXPECT_NEAR (f.back().area.getCentreX(), x16k, 1e-3);
        EXPECT_EQ (f.back().area.getY(), (float) g.getY() - 24.0f);
        EXPECT_EQ (f.back().area.getHeight(), 21.0f);

        const auto& l = plot().getLevelLabels();
        // The checked labels are 3 dB apart starting from -12 dB, so index 4 is 0 dB and index 5
        // is 3 dB.
        ASSERT_EQ (l.size(), 9u);
        EXPECT_EQ (l.front().text, "-12dB");
        EXPECT_EQ (l[4].text, "0dB");
        EXPECT_EQ (l[5].text, "3dB");
        EXPECT_EQ (l[5].area.getRight(), (float) g.getX() - 3.0f);
        // The scale spans 24 dB with +12 at the top, so 3 dB lies 9/24 of the height down. With a
        // height of 274 that is 102.75 pixels below the graph's top.
        EXPECT_NEAR (l[5].area.getCentreY(), (float) g.getY() + (float) g.getHeight() * 9.0f / 24.0f, 1e-3);

        const auto& s = plot().getStripes();
        // One more stripe than there are frequency labels: the first starts at the 20 Hz edge, and
        // the last runs from 16 kHz to the right edge.
        ASSERT_EQ (s.size(), 11u);
        EXPECT_EQ (s.front().lowHz, 20.0f);
        EXPECT_EQ (s.front().area.getX(), (float) g.getX());
        EXPECT_EQ (s[1].colour, juce::Colour (0x05ffffffu));
        EXPECT_EQ (s.back().lowHz, 16000.0f);
        EXPECT_EQ (s.back().colour, juce::Colour (0x1a000000u));
        EXPECT_NEAR (s.back().area.getRight(), (float) g.getRight(), 1e-3);
        EXPECT_EQ (s.back().area.getHeight(), (float) g.getHeight());

        const auto& caption = plot().getSideLabel();
        EXPECT_EQ (caption.getText(), "LEFT");
        EXPECT_EQ (caption.getName(), "leftlabel");
        EXPECT_EQ (caption.getBounds(), juce::Rectangle<int> (c.w - 80, c.h - 50, 80, 50));
    }
    // The right plot is built without handles or listener, which is enough for reading its
    // caption.
    HeadsetHeadphoneEQPlotRight right (&rig.calc, nullptr, nullptr, &rig.shared.lnf);
    EXPECT_EQ (right.getSideLabel().getText(), "RIGHT");
    EXPECT_EQ (right.getSideLabel().getName(), "rightlabel");
}

TEST_F (Plot, OnlyAnAudibleSumDrawsTheSummedCurve)
{
    EXPECT_TRUE (plot().getSummedPath().isEmpty()) << "no bands";
    rig.band (0, 4, 0.09f, 1000.0f, 1.0f);
    EXPECT_TRUE (plot().getSummedPath().isEmpty()) << "within 0.1 dB everywhere";
    rig.band (1, 4, 0.5f, 1000.0f, 1.0f);
    EXPECT_FALSE (plot().getSummedPath().isEmpty());
    // Gains in dB add up, and both bands share frequency and Q, so their peaks coincide: 0.09 +
    // 0.5 = 0.59. The tolerance allows for no calculated point falling exactly on 1 kHz.
    EXPECT_NEAR (*std::max_element (plot().getSummedMagnitudes().begin(), plot().getSummedMagnitudes().end()), 0.59f, 0.01f);

    // Cancelling bands draw nothing either.
    rig.band (1, 4, -0.09f, 1000.0f, 1.0f);
    EXPECT_TRUE (plot().getSummedPath().isEmpty());

    // A managed band is left out of the sum, unless it is also a follower.
    rig.band (2, 4, 6.0f, 1000.0f, 1.0f);
    auto& h = *rig.owned[2];
    // Bands 0 and 1 still cancel, so band 2 alone decides whether there is a curve. The flag is a
    // plain field, and the plot takes it up only with the following eqControlDataChanged.
    h.managed = true;
    plot().eqControlDataChanged (false);
    EXPECT_TRUE (plot().getSummedPath().isEmpty());
    h.follower = true;
    plot().eqControlDataChanged (false);
    EXPECT_FALSE (plot().getSummedPath().isEmpty());
    h.managed = false;
    plot().eqControlDataChanged (false);
    EXPECT_FALSE (plot().getSummedPath().isEmpty()) << "a follower counts";
}

TEST_F (Plot, HandlesSitOnTheirRoundedBandAndDragsStopAtTheEdges)
{
    const auto g = rig.graph();
    // Works out the expected centre independently of the plot. Gain is limited at the bottom only,
    // so a value above 12 dB gives a point above the graph. With a height of 274, 0 dB is 137
    // pixels below the top.
    const auto centreFor = [&] (float hz, float db) {
        return juce::Point<int> (g.getX() + juce::roundToInt ((float) g.getWidth() * (std::log10 (hz) - std::log10 (20.0f)) / log20k()),
                                 g.getY() + juce::roundToInt ((float) g.getHeight() - (float) g.getHeight() * (juce::jmax (db, -12.0f) + 12.0f) / 24.0f));
    };
    // Centred on the frequency in whole Hz and the gain in tenths of a dB.
    auto& h = rig.band (0, 4, 2.04f, 1000.4f, 1.0f);
    EXPECT_EQ (LeftPlotRig::centreOf (h), centreFor (1000.0f, 2.0f));
    EXPECT_TRUE (h.isVisible());
    rig.band (0, 4, 2.06f, 999.5f, 1.0f);
    EXPECT_EQ (LeftPlotRig::centreOf (h), centreFor (1000.0f, 2.1f));
    rig.band (0, 4, -20.0f, 1000.0f, 1.0f);
    EXPECT_EQ (LeftPlotRig::centreOf (h).y, g.getBottom()) << "pinned to the bottom edge";
    rig.band (0, 4, 14.0f, 1000.0f, 1.0f);
    EXPECT_LT (LeftPlotRig::centreOf (h).y, g.getY()) << "above the top: not limited";
    rig.band (0, 4, 0.0f, 1000.0f, 1.0f, 0);
    EXPECT_FALSE (h.isVisible()) << "disabled";

    struct Drag
    {
        int dx, dy;
        float hz, db;
    };
    // Every drag starts at 1 kHz and 0 dB and goes far beyond the graph, so one coordinate must
    // stop at its limit while the other stays put. Screen y grows downwards, so a negative dy
    // raises the gain.
    const Drag drags[] = { { -5000, 0, 20.0f, 0.0f }, { 5000, 0, 20000.0f, 0.0f }, { 0, -5000, 1000.0f, 12.0f }, { 0, 5000, 1000.0f, -12.0f } };
    for (const auto& d : drags)
    {
        // The band is held anew each time so the drags don't add up, and the counters are cleared
        // after that, so they count only the drag.
        rig.band (0, 4, 0.0f, 1000.0f, 1.0f);
        rig.listener.changes = rig.listener.userModified = 0;
        rig.plot->leftEqControlMoved (&h, d.dx, d.dy);
        EXPECT_NEAR (h.getFrequency(), d.hz, d.hz * 0.01f) << d.dx << "," << d.dy;
        EXPECT_NEAR (h.getGain(), d.db, 1e-4f) << d.dx << "," << d.dy;
        EXPECT_EQ (LeftPlotRig::centreOf (h), centreFor (d.hz, d.db)) << "on the edge";
        EXPECT_EQ (rig.listener.userModified, 1);
        EXPECT_EQ (rig.listener.changes, 1);
        EXPECT_EQ (rig.listener.last, &h);
    }

    // A small drag moves the band by the pixels' worth.
    rig.band (0, 4, 0.0f, 1000.0f, 1.0f);
    // An eighth of the height is an eighth of 24 dB, or 3 dB. In whole pixels 274 / 8 is 34, which
    // gives 2.98 dB, hence the tolerance of one pixel's worth.
    rig.plot->leftEqControlMoved (&h, 0, -g.getHeight() / 8);
    EXPECT_NEAR (h.getGain(), 3.0f, 24.0f / (float) g.getHeight());
}

TEST_F (Plot, TheWheelStepsQByItsSize)
{
    struct Case
    {
        float q;
        int steps;
        float expected;
    };
    // Q stays within 0.1 and 10. One step up adds 0.1 at 2.0, 0.2 at 2.1 and at 5.0, and 0.5 at
    // 5.5. Five steps down from 8.5 take off 1.0 in total, not five times 0.5, and zero steps
    // change nothing.
    const Case cases[] = { { 10.0f, 1, 10.0f }, { 0.1f, -1, 0.1f }, { 2.0f, 1, 2.1f }, { 2.1f, 1, 2.3f }, { 5.0f, 1, 5.2f }, { 5.5f, 1, 6.0f }, { 8.5f, -5, 7.5f }, { 3.0f, 0, 3.0f } };
    // band() returns the rig's own handle, so this reference stays valid while the loop holds new
    // values in the same band.
    auto& h = rig.band (3, 4, 3.0f, 500.0f, 1.0f);
    for (const auto& c : cases)
    {
        rig.band (3, 4, 3.0f, 500.0f, c.q);
        rig.plot->leftEqControlQChanged (&h, c.steps);
        EXPECT_NEAR (h.getQ(), c.expected, 1e-5f) << c.q << " by " << c.steps;
    }
}

TEST_F (Plot, SelectionAndDoubleClickReachTheEditor)
{
    auto& h = rig.band (1, 4, 5.0f, 2000.0f, 1.0f);
    rig.plot->leftEqControlSelected (&h);
    // Selecting is reported as a change but not as a modification by the user, unlike a drag,
    // which reports both.
    EXPECT_EQ (rig.listener.changes, 1);
    EXPECT_EQ (rig.listener.userModified, 0);

    // The editor keeps the default: gain 0, then a change.
    rig.plot->leftEqControlDoubleClick (&h);
    EXPECT_EQ (h.getGain(), 0.0f);
    EXPECT_EQ (rig.listener.changes, 2);
}

TEST_F (Plot, AClickOnAHandleThatTakesNoMouseReachesThePlot)
{
    juce::Component window;
    window.addAndMakeVisible (*rig.plot);
    window.setBounds (20, 20, 800, 300);
    // Mouse events are delivered through a native peer, which exists only while the window is on
    // the desktop.
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    auto time = juce::Time::currentTimeMillis();
    // A hover, a press and a release. The clock moves 300 ms for each event, so two presses are
    // 900 ms apart and don't merge into a double click.
    const auto click = [&] (juce::Point<int> at, juce::ModifierKeys button) {
        for (auto mods : { juce::ModifierKeys(), button, juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 300);
    };

    auto& h = rig.band (0, 4, 3.0f, 1000.0f, 1.0f);
    // The plot sits at the window's origin, so a point in the plot is also the window point that
    // the peer expects. It is taken once and reused for all the clicks below.
    const auto spot = LeftPlotRig::centreOf (h);
    click (spot, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (rig.listener.clicks, 0) << "the handle took it";
    EXPECT_EQ (rig.listener.changes, 1);

    for (auto flag : { &HeadsetHeadphonesEQDragControl::managed, &HeadsetHeadphonesEQDragControl::follower })
    {
        // Both flags are cleared first, so each pass shows that one flag alone is enough to let
        // the click through.
        h.managed = h.follower = false;
        h.*flag = true;
        rig.plot->eqControlDataChanged (false);
        // The listener's count keeps growing over the passes, so each pass compares with its own
        // starting value.
        const auto before = rig.listener.clicks;
        click (spot, juce::ModifierKeys::leftButtonModifier);
        EXPECT_EQ (rig.listener.clicks, before + 1);
        click (spot, juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (rig.listener.clicks, before + 1) << "only the left button";
    }
    // Still the one change from the first click: none of the clicks on the flagged handle was
    // reported as a change.
    EXPECT_EQ (rig.listener.changes, 1);
    window.removeFromDesktop();
}

TEST_F (Plot, PersonalisationCurvesFollowTheTarget)
{
    // Without target bands, no current curve.
    const juce::Array<HearingCompensationBand> current { { 1000.0f, 6.0f, 2.0f, 0 } };
    plot().setPersonalizationCurrentBands (current);
    EXPECT_FALSE (plot().hasCurrentCurve());
    EXPECT_TRUE (plot().getCurrentPath().isEmpty());

    // A narrow target around 1 kHz (type 0 counts as peaking).
    const juce::Array<HearingCompensationBand> target { { 1000.0f, 4.0f, 8.0f, 0 } };
    plot().setPersonalizationGhostBands (target);
    EXPECT_TRUE (plot().hasGhostCurve());
    // The curve has 400 points, so 399 lines follow its starting point.
    EXPECT_EQ (lineCount (plot().getGhostPath()), 399);

    plot().setPersonalizationCurrentBands (current);
    ASSERT_TRUE (plot().hasCurrentCurve());
    // One run of points where the target differs from flat, rising and falling over 20 points.
    std::array<float, 400> response {};
    EQPlotCalculator::Coefficients c;
    // Type 4 is passed where the target band says 0. Both must give the same response for the
    // comparison below to hold.
    rig.calc.calculateCoefficients (4, 1000.0f, 4.0f, 8.0f, &c);
    rig.calc.calculateMagnitude (&c, response.data());
    int a = -1, e = -1;
    // Finds the first and last points where the target is more than 0.05 dB from flat. If there
    // were none, a would stay -1 and the check below would stop the test.
    for (int i = 0; i < 400; ++i)
        if (std::abs (response[(size_t) i]) > 0.05f)
        {
            if (a < 0)
                a = i;
            e = i;
        }
    // Leaves room for the 20 points on either side, so the indices a - 20 and e + 20 used below
    // stay inside the 400 points.
    ASSERT_GT (a, 20);
    ASSERT_LT (e, 379);
    // With a = 200 and e = 240, for example, the path would run from point 180 to point 260, which
    // is 81 points and 80 lines.
    EXPECT_EQ (lineCount (plot().getCurrentPath()), 20 + (e - a) + 20);
    const auto bounds = plot().getCurrentPath().getBounds();
    EXPECT_NEAR (bounds.getX(), plot().xOf (rig.calc.frequencies[(size_t) a - 20]), 1e-3);
    EXPECT_NEAR (bounds.getRight(), plot().xOf (rig.calc.frequencies[(size_t) e + 20]), 1e-3);
    // The current band only boosts, so its curve lies above the zero line and the lowest part of
    // its bounds is the zero line itself.
    EXPECT_NEAR (bounds.getBottom(), plot().yZero(), 1e-3) << "starts and ends on the zero line";

    // A resize rebuilds both from the stored lists; no bands clear them.
    rig.plot->setSize (600, 240);
    EXPECT_TRUE (plot().hasCurrentCurve());
    EXPECT_NEAR (plot().getCurrentPath().getBounds().getBottom(), plot().yZero(), 1e-3);
    plot().setPersonalizationGhostBands ({});
    EXPECT_FALSE (plot().hasGhostCurve());
    // With the target gone, the same current bands that made a curve before make none, as at the
    // start of the test.
    plot().setPersonalizationCurrentBands (current);
    EXPECT_FALSE (plot().hasCurrentCurve());
}

TEST_F (Plot, ABandWithoutAUsableFrequencyOrGainSitsOnTheEdge)
{
    const auto g = rig.graph();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float hz, db;
        // A coordinate of -1 means that this axis is not checked for the case. The expected edges
        // are not negative, so the two can't be confused.
        juce::Point<int> centre;
    };
    // Zero, negative and NaN frequencies go to the left edge and a NaN gain to the bottom. The
    // logarithm of such a frequency is not finite, so it must not reach a position or a path.
    const Case cases[] = { { 0.0f, 3.0f, { g.getX(), -1 } }, { -50.0f, 3.0f, { g.getX(), -1 } }, { nan, 3.0f, { g.getX(), -1 } }, { 1000.0f, nan, { -1, g.getBottom() } }, { 0.0f, nan, { g.getX(), g.getBottom() } } };
    for (const auto& c : cases)
    {
        // Note the order: band() takes the gain before the frequency, while Case stores the
        // frequency first.
        auto& h = rig.band (0, 4, c.db, c.hz, 1.0f);
        const auto centre = LeftPlotRig::centreOf (h);
        if (c.centre.x >= 0)
        {
            EXPECT_EQ (centre.x, c.centre.x) << c.hz << " Hz";
        }
        if (c.centre.y >= 0)
        {
            EXPECT_EQ (centre.y, c.centre.y) << c.db << " dB";
        }
        EXPECT_TRUE (isFinite (h.getBandPath()));
        EXPECT_TRUE (isFinite (plot().getSummedPath()));
        // A drag from there lands inside the ranges.
        rig.plot->leftEqControlMoved (&h, 3, 3);
        EXPECT_TRUE (std::isfinite (h.getFrequency()) && std::isfinite (h.getGain()));
    }
    // The last case, with neither a usable frequency nor gain, was dragged just before, and the
    // resize must still lay out a finite curve.
    rig.plot->setSize (800, 300);
    EXPECT_TRUE (isFinite (plot().getSummedPath()));
}
