// The headphone EQ's band handles in a window of the test display, driven by mouse and wheel
// events as the display delivers them, their throttle on the manual clock.

#include "PlotTestSupport.h"

#include "support/ManualClock.h"

using namespace olvex::test;

namespace
{
/** What a handle reports, with the clock's time. */
struct Reports : HeadsetHeadphonesEQDragControlLeft::Listener
{
    struct Report
    {
        juce::String kind;
        int a = 0, b = 0;
        juce::int64 at = 0;
        bool operator== (const Report& o) const { return kind == o.kind && a == o.a && b == o.b && at == o.at; }
    };

    void leftEqControlSelected (HeadsetHeadphonesEQDragControlLeft*) override { add ("select"); }
    void leftEqControlMoved (HeadsetHeadphonesEQDragControlLeft*, int dx, int dy) override { add ("move", dx, dy); }
    void leftEqControlQChanged (HeadsetHeadphonesEQDragControlLeft*, int steps) override { add ("q", steps); }
    void leftEqControlDoubleClick (HeadsetHeadphonesEQDragControlLeft*) override { add ("double"); }

    void add (const juce::String& kind, int a = 0, int b = 0) { list.push_back ({ kind, a, b, olvex::Clock::get().nowMs() }); }

    std::vector<Report> list;
};

void PrintTo (const Reports::Report& r, std::ostream* os)
{
    *os << r.kind << "(" << r.a << "," << r.b << ")@" << r.at;
}

struct Handles : ::testing::Test
{
    Handles()
    {
        rig.band (0, 4, 0.0f, 1000.0f, 1.0f);
        rig.plot->setTopLeftPosition (0, 0);
        window.setOpaque (true);
        window.addAndMakeVisible (*rig.plot);
        window.setBounds (20, 20, 800, 300);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        handle().setListener (&reports);
        t0 = clock.nowMs();
    }

    ~Handles() override { window.removeFromDesktop(); }

    HeadsetHeadphonesEQDragControlLeft& handle() { return *rig.owned[0]; }

    /** The pointer at an offset from the handle's centre with these buttons down. */
    void mouse (juce::Point<int> offset, juce::ModifierKeys buttons = {})
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = window.getLocalPoint (rig.plot.get(), LeftPlotRig::centreOf (handle()) + offset).toFloat();
        time += 300; // never a double click
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
    }
    void left (juce::Point<int> offset) { mouse (offset, juce::ModifierKeys::leftButtonModifier); }

    void notch (float deltaY)
    {
        auto* peer = window.getPeer();
        const auto at = window.getLocalPoint (rig.plot.get(), LeftPlotRig::centreOf (handle())).toFloat();
        time += 300;
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, time, wheel (0.0f, deltaY));
    }

    ManualClock clock;
    LeftPlotRig rig;
    juce::Component window;
    Reports reports;
    juce::int64 time = juce::Time::currentTimeMillis();
    juce::int64 t0 = 0;
    using R = Reports::Report;
};
} // namespace

TEST_F (Handles, ADragReportsAtOnceThenOncePerPeriodAndTheReleaseFlushes)
{
    mouse ({});
    left ({});
    left ({ 3, 0 }); // the first drag event: at once
    left ({ 5, 1 });
    left ({ 9, 2 });    // gathered
    clock.advance (15); // one report of what was gathered
    clock.advance (15); // a quiet period ends the throttle...
    EXPECT_FALSE (handle().isThrottling());
    EXPECT_EQ (clock.pendingCalls(), 0) << "an idle handle keeps no timer";
    left ({ 10, 2 }); // ...so the next event reports at once again
    left ({ 14, 4 });
    left ({ 15, 4 });
    mouse ({ 15, 4 }); // the release flushes the rest

    const std::vector<R> expected { { "select", 0, 0, t0 }, { "move", 3, 0, t0 }, { "move", 6, 2, t0 + 15 }, { "move", 1, 0, t0 + 30 }, { "move", 5, 2, t0 + 30 } };
    EXPECT_EQ (reports.list, expected);
    int dx = 0, dy = 0;
    for (const auto& r : reports.list)
        if (r.kind == "move")
            dx += r.a, dy += r.b;
    EXPECT_EQ (juce::Point<int> (dx, dy), juce::Point<int> (15, 4)) << "nothing lost or counted twice";
    EXPECT_FALSE (handle().isThrottling());
    EXPECT_EQ (clock.pendingCalls(), 0);

    // A click without movement reports the selection only.
    reports.list.clear();
    left ({});
    mouse ({});
    EXPECT_EQ (reports.list, (std::vector<R> { { "select", 0, 0, t0 + 30 } }));
}

TEST_F (Handles, WheelNotchesWithinAPeriodAreOneReport)
{
    mouse ({});
    notch (0.2f); // at once
    for (int i = 0; i < 5; ++i)
        notch (0.5f);
    clock.advance (15);
    clock.advance (15); // quiet: the throttle ends
    notch (-0.1f);
    notch (0.0f); // no direction
    clock.advance (15);
    clock.advance (15);
    EXPECT_EQ (reports.list, (std::vector<R> { { "q", 1, 0, t0 }, { "q", 5, 0, t0 + 15 }, { "q", -1, 0, t0 + 30 } }));
    EXPECT_EQ (clock.pendingCalls(), 0);

    // A band without a device has a read-only Q: the wheel reports nothing.
    reports.list.clear();
    rig.slot.reset();
    notch (1.0f);
    EXPECT_TRUE (reports.list.empty());
}

TEST_F (Handles, ARightPressNeitherSelectsNorResetsTheBaseline)
{
    mouse ({});
    left ({});
    left ({ 4, 0 });
    mouse ({ 4, 0 });
    reports.list.clear();

    // The right press starts from where the pointer is; the drag is still counted from the left
    // drag's offset, which only a left press resets.
    mouse ({ 4, 0 }, juce::ModifierKeys::rightButtonModifier);
    mouse ({ 6, 0 }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (reports.list, (std::vector<R> { { "move", -2, 0, t0 } }));
}

TEST_F (Handles, ADoubleClickIsReported)
{
    mouse ({});
    const auto at = window.getLocalPoint (rig.plot.get(), LeftPlotRig::centreOf (handle())).toFloat();
    auto* peer = window.getPeer();
    for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys(),
                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time += 50);
    ASSERT_FALSE (reports.list.empty());
    EXPECT_EQ (reports.list.back().kind, "double");
}

TEST_F (Handles, ManagedAndFollowerHandlesAreNeitherDrawnNorHit)
{
    auto& h = handle();
    const auto drawn = [&h] {
        const auto image = renderComponent (h, 16, 16);
        return countPixels (image, h.getColour(), { 0, 0, 16, 16 }, 8) > 0;
    };
    EXPECT_TRUE (drawn());
    EXPECT_TRUE (h.hitTest (8, 8));

    h.managed = true;
    rig.plot->eqControlDataChanged (false);
    EXPECT_FALSE (h.isVisible()) << "a managed band is hidden";
    EXPECT_FALSE (h.hitTest (8, 8));
    EXPECT_FALSE (drawn());

    h.managed = false;
    h.follower = true;
    rig.plot->eqControlDataChanged (false);
    EXPECT_TRUE (h.isVisible()) << "visible, yet nothing to see or hit";
    EXPECT_FALSE (h.hitTest (8, 8));
    EXPECT_FALSE (drawn());

    // The selection ring is drawn only on a drawn handle.
    h.follower = false;
    h.selected = true;
    const auto ring = renderComponent (h, 16, 16).getPixelAt (8, 0);
    EXPECT_TRUE (sameColour (ring.withAlpha (1.0f), juce::Colour (0xffa5a2a9), 4)) << ring.toDisplayString (true);
    EXPECT_GT (ring.getAlpha(), 0x60);
}
