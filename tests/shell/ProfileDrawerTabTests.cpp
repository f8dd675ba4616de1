/*
 * Drives a drawer tab through hovering, clicking, dragging and locking, with time and pointer in
 * the hands of the test. The fixture puts the tab and its drawer on a desktop page and collects
 * what the three callbacks report. A typical step moves the fake pointer, calls updateHover() by
 * hand and then advances the manual clock, so waits can be checked to the millisecond. The order
 * matters: a wait counts from the clock's time at the update, so the pointer has to move before
 * the clock does.
 */
#include "ShellTestSupport.h"

#include "shell/ProfileDrawerTab.h"
#include "shell/olvex_SidePanel.h"
#include "support/ComponentImages.h"
#include "ui/SnapshotSheet.h"
#include "ui/UiTestHelpers.h"

using olvex::test::mouseAt;

namespace
{
/** A page on screen with the profiles drawer on its right and the tab on the drawer's edge. */
class DrawerTabTest : public ::testing::Test
{
protected:
    DrawerTabTest()
    {
        page.setBounds (40, 40, 1000, 700);
        page.addChildComponent (drawer);
        drawer.setShadowWidth (0);
        // Placed past the page's right edge at x 1000; once slid in, its 200 pixels cover 800 to
        // 1000, right beside the tab at 780 to 800.
        drawer.setBounds (1000, 0, 200, 700);
        page.addAndMakeVisible (tab);
        tab.setBounds (780, 0, 20, 700);
        tab.onLayoutChanged = [this] { ++layouts; };
        tab.onLockChanged = [this] (bool locked) { lockChanges.push_back (locked); };
        tab.onPositionChanged = [this] (float p) { positions.push_back (p); };
        page.addToDesktop (0);
        page.setVisible (true);
    }

    // Moves the pointer first and then has the tab look again; local is relative to c, not to the
    // page.
    void pointAt (juce::Component& c, juce::Point<int> local)
    {
        pointer.moveTo (c, local);
        tab.updateHover();
    }
    void pointAtBand() { pointAt (tab, { 10, 350 }); }
    void pointAway() { pointAt (page, { 100, 100 }); }
    // Presses and releases at one spot without moving the fake pointer, so hover checks still see
    // it where the last pointAt() left it.
    void click (int y = 350)
    {
        tab.mouseDown (mouseAt (tab, { 10, y }, { 10, y }));
        tab.mouseUp (mouseAt (tab, { 10, y }, { 10, y }));
    }
    bool open() const { return drawer.isPanelShowing(); }

    // Declared before the tab, so it outlives the tab and any wait still pending when the tab is
    // destroyed.
    olvex::test::ManualClock clock;
    olvex::test::FakePointer pointer;
    juce::Component page;
    OlvexSidePanel drawer { "Profiles", 200, false };
    ProfileDrawerTab tab { drawer };
    int layouts = 0;
    std::vector<bool> lockChanges;
    std::vector<float> positions;
};
} // namespace

TEST_F (DrawerTabTest, RestingOnTheGripOpensAfter350msLeavingEarlierCancels)
{
    pointAtBand();
    EXPECT_TRUE (tab.isHovering());
    clock.advance (200);
    pointAway();
    EXPECT_FALSE (tab.isHovering());
    clock.advance (1000);
    EXPECT_FALSE (open());
    EXPECT_EQ (layouts, 0) << "closing a closed drawer does nothing";

    pointAtBand();
    clock.advance (349);
    EXPECT_FALSE (open());
    pointAtBand(); // moving on the band does not restart the wait
    // 349 + 1 ms make up the 350, counted from the first arrival on the band.
    clock.advance (1);
    EXPECT_TRUE (open());
    EXPECT_EQ (layouts, 1);
    EXPECT_TRUE (lockChanges.empty());
}

TEST_F (DrawerTabTest, TheDrawerStaysWhileThePointerIsOnTabOrDrawerAndCloses600msAfterLeavingBoth)
{
    pointAtBand();
    clock.advance (350);
    ASSERT_TRUE (open());
    clock.advance (250); // slid in

    pointAt (drawer, { 100, 500 });
    clock.advance (1000);
    EXPECT_TRUE (open());
    pointAt (tab, { 10, 50 }); // anywhere on the tab now, not just the grip
    clock.advance (1000);
    EXPECT_TRUE (open());

    pointAway();
    clock.advance (300);
    pointAway();
    // Unlike the wait for opening, this one restarts with an update outside: 300 + 599 ms after
    // first leaving, the drawer is still open, and it closes 600 ms after the second update.
    clock.advance (599);
    EXPECT_TRUE (open());
    clock.advance (1);
    EXPECT_FALSE (open());
    EXPECT_EQ (layouts, 2);
}

TEST_F (DrawerTabTest, AFocusedEditorInTheDrawerKeepsItOpen)
{
    juce::TextEditor editor;
    // false leaves the editor owned by this function, so the skip and the normal end both take it
    // out of the drawer first.
    drawer.setContent (&editor, false);
    pointAtBand();
    // 350 ms to open and 250 to slide in.
    clock.advance (600);
    ASSERT_TRUE (open());
    editor.grabKeyboardFocus();
    if (! editor.hasKeyboardFocus (false))
    {
        drawer.setContent (nullptr);
        GTEST_SKIP() << "the display gives no keyboard focus";
    }

    pointAway();
    clock.advance (1000);
    EXPECT_TRUE (open());
    drawer.setContent (nullptr);
}

TEST_F (DrawerTabTest, ClicksOpenUnlockedAndCloseEndingALock)
{
    click();
    EXPECT_TRUE (open()) << "a click opens a hidden drawer";
    EXPECT_EQ (layouts, 1);
    pointAway();
    clock.advance (600);
    EXPECT_FALSE (open()) << "not locked: it closes by itself";

    // Locking from code opens the drawer without a report: the list checked below holds just the
    // false from the closing click.
    tab.setLockedOpen (true);
    EXPECT_TRUE (open());
    pointAway();
    clock.advance (1000);
    EXPECT_TRUE (open()) << "locked: the pointer does not close it";
    click();
    EXPECT_FALSE (open());
    EXPECT_FALSE (tab.isLockedOpen());
    EXPECT_EQ (lockChanges, std::vector<bool> { false });

    // After a click closed it, the grip cannot reopen it until the pointer left the band once.
    pointAtBand();
    clock.advance (1000);
    EXPECT_FALSE (open());
    pointAway();
    pointAtBand();
    clock.advance (350);
    EXPECT_TRUE (open());
    click();
    EXPECT_FALSE (open());
    EXPECT_EQ (lockChanges.size(), 1u) << "closing a drawer opened by hover is no lock change";
}

TEST_F (DrawerTabTest, ADragMovesTheGripWithinItsMarginsASmallMoveIsAClick)
{
    tab.setBounds (780, 0, 20, 800);
    tab.mouseDown (mouseAt (tab, { 10, 400 }, { 10, 400 }));
    tab.mouseDrag (mouseAt (tab, { 10, 403 }, { 10, 400 }));
    EXPECT_FLOAT_EQ (tab.getTabPosition(), 0.5f) << "3 pixels are not a drag";
    // The grip's centre stops 34 pixels from either end, its half height of 32 and 2 more: 34 /
    // 800 = 0.0425, and at the bottom 766 / 800 = 0.9575.
    tab.mouseDrag (mouseAt (tab, { 10, 0 }, { 10, 400 }));
    EXPECT_FLOAT_EQ (tab.getTabPosition(), 0.0425f);
    tab.mouseDrag (mouseAt (tab, { 10, 800 }, { 10, 400 }));
    EXPECT_FLOAT_EQ (tab.getTabPosition(), 0.9575f);
    tab.mouseDrag (mouseAt (tab, { 10, 200 }, { 10, 400 }));
    tab.mouseUp (mouseAt (tab, { 10, 200 }, { 10, 400 }));
    // One report for the whole drag, with the final 200 / 800; the stops on the way are not
    // reported.
    EXPECT_EQ (positions, std::vector<float> { 0.25f });
    EXPECT_FALSE (open()) << "a drag is not a click";

    // Released with the drawer hidden, the grip does not open it under the pointer.
    pointAt (tab, { 10, 200 });
    clock.advance (1000);
    EXPECT_FALSE (open());
}

TEST_F (DrawerTabTest, TheBandIsAtLeast12PixelsAndTheHitAreaFollowsTheCurve)
{
    tab.setBounds (780, 0, 20, 50);
    const auto onBand = [this] (int y)
    {
        pointer.moveTo (tab, { 10, y });
        return tab.isPointerOverBand();
    };
    // Rows 19 to 30 are 12 pixels around the middle of the 50, at 25.
    EXPECT_TRUE (onBand (19));
    EXPECT_TRUE (onBand (30));
    EXPECT_FALSE (onBand (18));
    EXPECT_FALSE (onBand (31));

    tab.setBounds (780, 0, 20, 800); // grip centre 400, half height min (80, 32)
    EXPECT_FALSE (tab.hitTest (5, 400)) << "left of the bulge";
    EXPECT_TRUE (tab.hitTest (6, 400));
    EXPECT_FALSE (tab.hitTest (10, 367));
    EXPECT_TRUE (tab.hitTest (10, 368));
    EXPECT_TRUE (tab.hitTest (10, 432));
    EXPECT_FALSE (tab.hitTest (10, 433));
}

TEST_F (DrawerTabTest, PendingHoverActionsGoWithTheTab)
{
    auto second = std::make_unique<ProfileDrawerTab> (drawer);
    page.addAndMakeVisible (*second);
    second->setBounds (780, 0, 20, 700);
    pointer.moveTo (*second, { 10, 350 });
    second->updateHover();
    EXPECT_GT (clock.pendingCalls(), 0);
    // A wait left behind would call into a deleted tab. The fixture's own tab was not hovered
    // here, so the count belongs to the second one.
    second.reset();
    EXPECT_EQ (clock.pendingCalls(), 0);
}

TEST_F (DrawerTabTest, Snapshot)
{
    olvex::test::SharedLookAndFeel lnf;
    olvex::test::SnapshotSheet sheet ("Profile drawer tab, on the right of the page");
    const auto addPage = [&] (const juce::String& caption)
    {
        sheet.addPainted (caption, 320, 700, [this] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (0xff1e1d1f));
            // Shifts the page left so that its last 320 pixels, x 680 to 1000, fill the picture.
            g.setOrigin (-680, 0);
            page.paintEntireComponent (g, true);
        });
    };

    // The pictures share one live page, so the state has to be set up before each addPage().
    tab.setBounds (980, 0, 20, 700);
    addPage ("closed");
    pointAtBand();
    addPage ("the grip under the pointer");
    clock.advance (600);
    tab.setBounds (780, 0, 20, 700);
    tab.setTabPosition (0.3f);
    addPage ("open, the grip moved up");
    EXPECT_TRUE (sheet.save ("shell_drawer_tab").existsAsFile());
}
