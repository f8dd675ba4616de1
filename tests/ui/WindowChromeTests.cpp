/*
 * Paints title bars, title bar buttons, tab icons and tooltips into off-screen images and checks
 * chosen pixels, then follows the mouse polling behind the tooltip. The painting tests pass size
 * and state straight to the paint code, so they need no mouse. The polling test uses a window on
 * the desktop and sends mouse events through its native peer. Two time sources meet there: the
 * manual clock covers the settling time, while the tip's delay passes in real time, so the test
 * has to advance the one and run the message loop for the other.
 */
#include "UiTestHelpers.h"

#include "support/ComponentImages.h"
#include "support/ManualClock.h"
#include "ui/OLVEXTooltipWindow.h"
#include "ui/TabIconComponent.h"

using olvex::test::pixelIs;
using olvex::test::SharedLookAndFeel;

namespace
{
const juce::Colour nearBlack (0xff0e0e11);
const juce::Colour glyph (0xff0c8279);
// Alpha 0x99 is 153 of 255, or 0.6, so the blend comes to about red 13, green 84, blue 79.
// Blending first gives an opaque colour that can be compared with a painted pixel.
const juce::Colour dimGlyphOnBlack = nearBlack.overlaidWith (juce::Colour (0x990c8279));

// Draws just the title bar of a window that has no buttons and is not on the desktop. The image
// starts out transparent, so a pixel nothing was drawn on keeps alpha 0.
juce::Image titleBar (CustomLookAndFeel& lnf, const juce::String& name, int w, int h)
{
    juce::DocumentWindow window (name, juce::Colours::black, 0, false);
    // An image needs sides of at least 1, but the bar is still drawn with the sizes asked for:
    // height 0 gives an image one row high and a bar of height 0.
    juce::Image image (juce::Image::ARGB, juce::jmax (w, 1), juce::jmax (h, 1), true);
    juce::Graphics g (image);
    lnf.drawDocumentWindowTitleBar (window, g, w, h, 0, w, nullptr, false);
    return image;
}

/** Paints a window button in a given state. */
juce::Image paintButton (juce::Button& b, bool highlighted, bool down)
{
    // The image takes the button's size, so the caller has to call setSize first.
    juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g (image);
    // The cast is unchecked: the button must come from createDocumentWindowButton. The state
    // arrives as plain flags, so hover and press can be painted without a mouse.
    static_cast<CustomLookAndFeel::OLVEX_DocumentWindowButton&> (b).paintButton (g, highlighted, down);
    return image;
}
} // namespace

TEST (WindowTitleBar, OwnNameIsNeverWrittenOtherNamesAre)
{
    SharedLookAndFeel shared;

    const auto own = titleBar (shared.lnf, "OLVEX", 300, 24);
    // The fill must match exactly on 300 * 24 = 7200 pixels, so a single pixel of text would fail
    // the test.
    EXPECT_EQ (olvex::test::countPixels (own, nearBlack, {}, 0), 300 * 24);

    // The name differs from the own one in letter case alone, which shows that the comparison is
    // case-sensitive.
    const auto other = titleBar (shared.lnf, "olvex", 300, 24);
    // The bounds are loose because glyph shapes and their smoothed edges depend on the font in
    // use.
    EXPECT_GT (300 * 24 - olvex::test::countPixels (other, nearBlack, {}, 0), 40);
    // Text in the scheme's default text colour.
    EXPECT_GT (olvex::test::countPixels (other, juce::Colour (0xffdcdcdc), {}, 10), 5);
}

TEST (WindowTitleBar, ZeroHeightDrawsNothing)
{
    SharedLookAndFeel shared;
    // The helper returns a 300 x 1 image here, so a bar that filled even one row would show at (0,
    // 0).
    const auto image = titleBar (shared.lnf, "Settings", 300, 0);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (WindowButtons, CreatedForTheThreeTypesOnly)
{
    CustomLookAndFeel lnf;
    struct Case { int type; const char* name; };
    for (auto c : { Case { juce::DocumentWindow::closeButton, "close" },
                    Case { juce::DocumentWindow::minimiseButton, "minimise" },
                    Case { juce::DocumentWindow::maximiseButton, "maximise" } })
    {
        // The factory hands back a raw pointer that the caller owns.
        std::unique_ptr<juce::Button> b (lnf.createDocumentWindowButton (c.type));
        ASSERT_NE (dynamic_cast<CustomLookAndFeel::OLVEX_DocumentWindowButton*> (b.get()), nullptr) << c.name;
        EXPECT_EQ (b->getName(), c.name);
    }
    // The button types are single bits, 1, 2 and 4, so 3 is minimise and maximise together and 0
    // is none. Neither names one button, and the factory returns null.
    EXPECT_EQ (lnf.createDocumentWindowButton (3), nullptr);
    EXPECT_EQ (lnf.createDocumentWindowButton (0), nullptr);
}

TEST (WindowButtons, CloseButtonColoursPerState)
{
    CustomLookAndFeel lnf;
    std::unique_ptr<juce::Button> close (lnf.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    close->setSize (100, 100);
    // The cross passes through the centre; the corner is background.
    const int cx = 50, cy = 50;

    struct Case { const char* state; bool enabled, highlighted, down; juce::Colour centre, corner; };
    // Hover swaps the two colours of the rest state. Pressed keeps the dark cross and dims the
    // background, while disabled dims the cross and leaves the background dark.
    const Case cases[] = {
        { "rest", true, false, false, glyph, nearBlack },
        { "hover", true, true, false, nearBlack, glyph },
        { "pressed", true, true, true, nearBlack, dimGlyphOnBlack },
        { "disabled", false, false, false, dimGlyphOnBlack, nearBlack },
    };
    for (const auto& c : cases)
    {
        // One button serves all the rows, so the enabled state is set anew each time. Highlighted
        // and down are passed to the paint call instead.
        close->setEnabled (c.enabled);
        const auto image = paintButton (*close, c.highlighted, c.down);
        EXPECT_TRUE (pixelIs (image, cx, cy, c.centre)) << c.state;
        EXPECT_TRUE (pixelIs (image, 1, 1, c.corner)) << c.state;
    }
}

TEST (WindowButtons, MaximiseShowsPlusOffAndFullScreenShapeOn)
{
    CustomLookAndFeel lnf;
    std::unique_ptr<juce::Button> maximise (lnf.createDocumentWindowButton (juce::DocumentWindow::maximiseButton));
    maximise->setSize (100, 100);

    // Glyph square (30, 30, 40, 40): the plus leaves its top-left corner empty, the full-screen
    // shape's frame passes through it.
    const auto plus = paintButton (*maximise, false, false);
    // (32, 32) lies 2 pixels inside the glyph square's corner, where the plus has nothing. (50,
    // 34) is on its vertical bar, at the middle of the width and 4 pixels below the square's top.
    EXPECT_TRUE (pixelIs (plus, 32, 32, nearBlack));
    EXPECT_TRUE (pixelIs (plus, 50, 34, glyph));

    // The toggle state selects the shape, and dontSendNotification changes it without telling
    // listeners.
    maximise->setToggleState (true, juce::dontSendNotification);
    const auto full = paintButton (*maximise, false, false);
    EXPECT_TRUE (pixelIs (full, 32, 32, glyph));
}

TEST (WindowButtons, WindowUsesThemInItsTitleBar)
{
    SharedLookAndFeel shared;
    juce::DocumentWindow window ("Settings", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    // JUCE creates and draws its own title bar buttons only when the native title bar is off;
    // otherwise getCloseButton returns null.
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (26);
    const auto image = olvex::test::renderComponent (window, 400, 200);
    // The window owns this button, so the pointer must not be deleted.
    auto* close = window.getCloseButton();
    ASSERT_NE (dynamic_cast<CustomLookAndFeel::OLVEX_DocumentWindowButton*> (close), nullptr);
    // Title bar fill and window body.
    EXPECT_TRUE (pixelIs (image, 2, 12, nearBlack));
    EXPECT_TRUE (pixelIs (image, 200, 150, juce::Colour (0xff272629)));
}

TEST (TabIcon, LaysOutIconAndCaption)
{
    SharedLookAndFeel shared;
    TabIconComponent tab;
    auto square = std::make_unique<juce::DrawableRectangle>();
    square->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f)));
    square->setFill (juce::Colours::white);
    tab.icon = std::move (square);
    tab.labelText = "System";

    // 40 x 40: icon within (5, 5, 30, 18), a square so 18 x 18 centred; caption within (1, 29, 38, 10).
    const auto image = olvex::test::renderComponent (tab, 40, 40);
    // The 10 x 10 square is scaled to 18 x 18 and centred in the 30 wide area: x runs from 5 + (30
    // - 18) / 2 = 11 to 29, y from 5 to 23. So (12, 6) is just inside the corner, (9, 14) is left
    // of the icon but within its area, and (20, 25) is in the gap above the caption.
    EXPECT_TRUE (pixelIs (image, 20, 14, juce::Colours::white));
    EXPECT_TRUE (pixelIs (image, 12, 6, juce::Colours::white));
    EXPECT_EQ (image.getPixelAt (9, 14).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 25).getAlpha(), 0);
    EXPECT_GT (olvex::test::countPixels (image, juce::Colours::white, { 1, 29, 38, 10 }, 60), 5);
    // Red is the colour of the highlight frame, so none of it may appear before highlighted is
    // set.
    EXPECT_EQ (olvex::test::countPixels (image, juce::Colour (0xffff0000), {}, 10), 0);

    tab.highlighted = true;
    const auto framed = olvex::test::renderComponent (tab, 40, 40);
    EXPECT_TRUE (pixelIs (framed, 0, 20, juce::Colour (0xffff0000)));
    EXPECT_TRUE (pixelIs (framed, 39, 39, juce::Colour (0xffff0000)));
}

TEST (TabIcon, ClickCallsOnClickOnlyWhenSet)
{
    TabIconComponent tab;
    tab.setSize (40, 40);
    // onClick is still unset, so this call passes only if the component checks the callback before
    // using it.
    tab.mouseDown (olvex::test::mouseAt (tab, { 3, 3 }, { 3, 3 }));

    int clicks = 0;
    tab.onClick = [&] { ++clicks; };
    // There is no mouse-up, so the count of 1 shows that the click is reported on the press.
    tab.mouseDown (olvex::test::mouseAt (tab, { 3, 3 }, { 3, 3 }));
    EXPECT_EQ (clicks, 1);
}

TEST (TooltipWindow, DrawsWithTheLookAndFeel)
{
    SharedLookAndFeel shared;
    OLVEXTooltipWindow tip (nullptr, 100);

    juce::Image image (juce::Image::ARGB, 120, 24, true);
    {
        // The inner scope ends the Graphics before pixels are read, so drawing that its context
        // holds back has reached the image.
        juce::Graphics g (image);
        shared.lnf.drawTooltip (g, "Tip text", 120, 24);
    }
    EXPECT_TRUE (pixelIs (image, 4, 12, shared.lnf.findColour (juce::TooltipWindow::backgroundColourId)));
    // The corner pixel may be partly covered by the smoothed curve, so the test asks for less than
    // full alpha, not for 0.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha() < 255, true) << "rounded corner";
}

namespace
{
/** A window on the display with a button that has a tip; the mouse reaches it as the window
    system's events do, through its native window. */
struct HoverWindow
{
    HoverWindow()
    {
        content.setBounds (40, 40, 240, 160);
        button.setTooltip ("Mute");
        button.setBounds (20, 20, 80, 30);
        content.addAndMakeVisible (button);
        // This creates the native peer that mouseTo sends its events through, so it has to come
        // before the first call.
        content.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        content.setVisible (true);
        content.toFront (true); // the foreground application, whose tips show
    }

    // Sends a move with no buttons held, at a position relative to the content. The peer handles
    // it before the call returns, so a test can check the effect on the next line.
    void mouseTo (juce::Point<int> local)
    {
        content.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local.toFloat(), {}, 0.0f,
                                             0.0f, juce::Time::currentTimeMillis());
    }

    /** Only the foreground application's tips show, and other tests on the same display may take
        the focus: while waiting for a tip, take it back. */
    void keepInFront()
    {
        if (! juce::Process::isForegroundProcess()) content.toFront (true);
    }

    // Desktop inherits Timer privately. The C-style cast can reach such a base, where static_cast
    // would not compile.
    static bool desktopPolls() { return ((juce::Timer&) juce::Desktop::getInstance()).isTimerRunning(); }

    // The content is declared before the button, so the button is destroyed first and removes
    // itself from a parent that still exists.
    juce::Component content;
    juce::TextButton button { "Mute" };
};
} // namespace

TEST (TooltipWindow, PollsTheMouseFromAMouseEventUntilItsTipHasShownOrGone)
{
    olvex::test::ManualClock clock; // the settling; the tip's own delay is the framework's, in real time
    HoverWindow window;
    // The tip is declared after the window it has as its parent, so it is destroyed before it.
    OLVEXTooltipWindow tip (&window.content, 50);
    // The sum is 746 ms, crossed in one step each time.
    constexpr int settled = 500 + 2 * 123;
    using olvex::test::runMessageLoopUntil;

    ASSERT_TRUE (tip.isPollingMouse()) << "the framework starts polling with the window";
    clock.advance (settled);
    // Advancing the clock stops nothing by itself. The message loop has to run so that a frame can
    // notice the time that has passed.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! tip.isPollingMouse() && ! window.desktopPolls(); }))
        << "nothing moved: the window's frames stop both polls";

    // The button's centre is (60, 35) within the content.
    window.mouseTo (window.button.getBounds().getCentre());
    EXPECT_TRUE (tip.isPollingMouse()) << "a mouse event starts the tooltip's poll again";
    ASSERT_TRUE (runMessageLoopUntil ([&] { window.keepInFront(); return tip.isVisible(); })) << "the tip shows after its delay";

    clock.advance (settled);
    ASSERT_TRUE (runMessageLoopUntil ([&] { window.keepInFront(); return ! window.desktopPolls(); })) << "a frame after settling";
    // The two polls end on different conditions: the desktop's stops once the mouse has settled,
    // the tooltip's only after the tip has gone.
    EXPECT_TRUE (tip.isPollingMouse()) << "while the tip shows, its poll goes on to take it away";

    window.mouseTo ({ -30, -30 }); // off the window
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! tip.isVisible(); })) << "the tip goes with the mouse";
    clock.advance (settled);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! tip.isPollingMouse() && ! window.desktopPolls(); }))
        << "both polls stop again";

    window.mouseTo (window.button.getBounds().getCentre());
    ASSERT_TRUE (runMessageLoopUntil ([&] { window.keepInFront(); return tip.isVisible(); })) << "and the next hover shows the tip again";
}
