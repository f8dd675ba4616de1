/*
 * Drives a side panel through sliding, pushing, resizing and painting, with time moved by hand so
 * that positions can be checked at exact milliseconds. The fixture holds the page, the panel and a
 * list that collects what the panel's show/hide callback reports. A test first puts the panel in
 * the page, then starts a slide and advances the clock, since the slide's length is 250 ms of that
 * clock. Drags are passed straight to the panel's mouse methods in page coordinates.
 */
#include "ShellTestSupport.h"

#include "shell/olvex_SidePanel.h"
#include "support/ComponentImages.h"
#include "ui/UiTestHelpers.h"

using olvex::test::mouseAt;

namespace
{
/** A page area 1000 x 700 with a 200-wide profiles-like panel on the right, on the manual clock. */
class SidePanelTest : public ::testing::Test
{
protected:
    SidePanelTest()
    {
        page.setSize (1000, 700);
        panel.onPanelShowHide = [this] (bool shown) { ends.push_back (shown); };
    }

    // Kept out of the constructor so that a test can first call showOrHide() on a panel with no
    // parent.
    void addPanel()
    {
        page.addChildComponent (panel);
        panel.setBounds (1000, 0, 200, 700); // where a hidden right-hand panel sits
    }

    /** A drag across the page from `from` to `to` (page coordinates), released there. */
    void pushFromTo (juce::Point<int> from, juce::Point<int> to)
    {
        // The first move stops halfway in x but already at the target's y. From 700 to 899 that is
        // x 799, one pixel short of the open panel's left edge at 800, so the second move is the
        // one that enters it.
        panel.mouseDrag (mouseAt (page, { (from.x + to.x) / 2, to.y }, from));
        panel.mouseDrag (mouseAt (page, to, from));
        panel.mouseUp (mouseAt (page, to, from));
    }

    olvex::test::ManualClock clock;
    juce::Component page;
    OlvexSidePanel panel { "Profiles", 200, false };
    std::vector<bool> ends;
};
} // namespace

TEST_F (SidePanelTest, SlidesIn250msOnceItHasAParent)
{
    panel.showOrHide (true);
    EXPECT_FALSE (panel.isPanelShowing()) << "no parent: nothing happens";
    EXPECT_FALSE (panel.isVisible());

    addPanel();
    panel.showOrHide (true);
    EXPECT_TRUE (panel.isVisible()) << "visible as it starts sliding";
    // Half the time has passed. The checks ask for a place strictly between 1000 and 800, so they
    // hold for any easing curve.
    clock.advance (125);
    EXPECT_GT (panel.getX(), 800);
    EXPECT_LT (panel.getX(), 1000);
    EXPECT_TRUE (ends.empty());
    clock.advance (125);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (800, 0, 200, 700));
    EXPECT_EQ (ends, std::vector<bool> { true });
    EXPECT_FALSE (panel.isSliding());

    // triggerClick() posts the click, so the messages must run before the panel's state can have
    // changed.
    panel.getDismissButton().triggerClick();
    olvex::test::flushMessages();
    EXPECT_FALSE (panel.isPanelShowing());
    clock.advance (250);
    EXPECT_EQ (panel.getX(), 1000);
    EXPECT_FALSE (panel.isVisible()) << "made invisible once out";
    EXPECT_EQ (ends, (std::vector<bool> { true, false }));
}

TEST_F (SidePanelTest, ANewSlideRestartsFromWhereThePanelIs)
{
    addPanel();
    panel.showOrHide (true);
    clock.advance (100);
    const auto halfway = panel.getX();
    panel.showOrHide (false);
    clock.advance (20);
    EXPECT_GT (panel.getX(), halfway) << "turned back at once";
    // 20 + 230 makes 250 ms counted from the second showOrHide(): the reversed slide gets the full
    // time although it has less way to go. The first slide was replaced and never reports its end.
    clock.advance (230);
    EXPECT_EQ (panel.getX(), 1000);
    EXPECT_EQ (ends, std::vector<bool> { false }) << "only the last slide ends";
}

TEST_F (SidePanelTest, FollowsItsParentAndNeverExceedsIt)
{
    addPanel();
    panel.showOrHide (true);
    clock.advance (250);
    // The width is the smaller of 200 and the parent's 150, so x is 150 - 150 = 0. At 1200 wide
    // the panel gets its 200 back and sits at 1200 - 200 = 1000.
    page.setSize (150, 500);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 150, 500)) << "a narrow parent: full width";
    page.setSize (1200, 800);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (1000, 0, 200, 800));

    OlvexSidePanel left ("Left", 200, true);
    page.addChildComponent (left);
    // This panel was never given bounds, so hiding it must itself place it one width to the left
    // of the page.
    left.showOrHide (false);
    clock.advance (250);
    EXPECT_EQ (left.getBounds(), juce::Rectangle<int> (-200, 0, 200, 800));
}

// Half of the 200 wide panel is 100. A push to 899 moves it by 99 and springs back, while a push
// to 900 moves it by exactly 100 and closes it, so the limit itself counts as closing.
TEST_F (SidePanelTest, APushShorterThanHalfTheWidthSpringsBackALongerOneCloses)
{
    addPanel();
    panel.showOrHide (true);
    clock.advance (250);

    // Starting outside and entering the panel pushes it towards closed.
    pushFromTo ({ 700, 300 }, { 800 + 99, 300 });
    EXPECT_TRUE (panel.isPanelShowing());
    clock.advance (250);
    EXPECT_EQ (panel.getX(), 800);

    pushFromTo ({ 700, 300 }, { 800 + 100, 300 });
    EXPECT_FALSE (panel.isPanelShowing());
    clock.advance (250);
    EXPECT_FALSE (panel.isVisible());
}

TEST_F (SidePanelTest, ADragThatStartsInsideNeverPushes)
{
    addPanel();
    panel.showOrHide (true);
    clock.advance (250);

    // The press was at 850, inside the open panel, so the move to 950 must leave it at 800.
    panel.mouseDrag (mouseAt (page, { 950, 300 }, { 850, 300 }));
    EXPECT_EQ (panel.getX(), 800);
    panel.mouseUp (mouseAt (page, { 950, 300 }, { 850, 300 }));
    EXPECT_TRUE (panel.isPanelShowing());

    // While a push is under way the panel only moves towards closed.
    panel.mouseDrag (mouseAt (page, { 810, 300 }, { 700, 300 }));
    // The pointer goes back to 760, left of the open position, and the panel stops at 800 instead
    // of following it. The next move to 840 shows that the same push is still live.
    panel.mouseDrag (mouseAt (page, { 760, 300 }, { 700, 300 }));
    EXPECT_EQ (panel.getX(), 800);
    panel.mouseDrag (mouseAt (page, { 840, 300 }, { 700, 300 }));
    EXPECT_EQ (panel.getX(), 840);
}

TEST_F (SidePanelTest, LayoutAndPaintWithAndWithoutShadow)
{
    olvex::test::SharedLookAndFeel lnf;
    juce::Component content;
    panel.setContent (&content, false);
    addPanel();
    panel.setBounds (800, 0, 200, 700);

    // The shadow takes the left 15 pixels, so the content is 200 - 15 = 185 wide, and 700 - 40 =
    // 660 high below the title row.
    EXPECT_EQ (panel.getShadowArea(), juce::Rectangle<int> (0, 0, 15, 700));
    EXPECT_EQ (panel.getDismissButton().getBounds(), juce::Rectangle<int> (25, 0, 20, 40));
    EXPECT_EQ (panel.getTitleLabel().getBounds(), juce::Rectangle<int> (85, 0, 115, 40));
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (15, 40, 185, 660));

    auto image = olvex::test::renderComponent (panel, 200, 700);
    const auto body = lnf.lnf.findColour (juce::SidePanel::backgroundColour);
    EXPECT_TRUE (olvex::test::pixelIs (image, 100, 600, body));
    EXPECT_LT (image.getPixelAt (1, 600).getAlpha(), image.getPixelAt (13, 600).getAlpha()) << "the shadow fades outwards";

    panel.setShadowWidth (0);
    image = olvex::test::renderComponent (panel, 200, 700);
    EXPECT_TRUE (panel.getShadowArea().isEmpty());
    EXPECT_TRUE (olvex::test::pixelIs (image, 0, 600, body));
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 40, 200, 660));

    juce::Component titleBar;
    // Without the dismiss button the title bar gets the whole 200. With it, the bar starts at 30
    // and keeps 170.
    panel.setTitleBarComponent (&titleBar, false, false);
    EXPECT_EQ (titleBar.getBounds(), juce::Rectangle<int> (0, 0, 200, 40));
    EXPECT_FALSE (panel.getDismissButton().isVisible());
    panel.setTitleBarComponent (&titleBar, true, false);
    EXPECT_EQ (titleBar.getBounds(), juce::Rectangle<int> (30, 0, 170, 40));
    // The title bar and the content are locals while the panel belongs to the fixture and outlives
    // them, so both are detached before they go out of scope.
    panel.setTitleBarComponent (nullptr, true);
    panel.setContent (nullptr);
}
