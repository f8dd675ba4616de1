/*
 * Checks the custom-drawn buttons and mode toggles by handing them mouse events built in code and
 * by rendering them into images. A test sets public fields or presses the control, then looks at
 * its state, at the calls its callback recorded, or at pixel colours in a fresh render. A control
 * is often reused within a test, so later checks build on the state left by earlier steps.
 */
#include "UiTestHelpers.h"

#include "support/ComponentImages.h"
#include "ui/OlvexEQModeToggle.h"
#include "ui/OlvexExitButton.h"
#include "ui/OlvexMicEQModeToggle.h"
#include "ui/OlvexNextButton.h"
#include "ui/OlvexPrevButton.h"
#include "ui/OlvexQuestionmarkButton.h"
#include "ui/OlvexSimpleButton.h"
#include "ui/OlvexToggleButton.h"
#include "ui/OlvexYoutubeButton.h"
#include "ui/SimpleButton.h"

#include <AppEnvironment/EnvironmentTesting.h>

using olvex::test::mouseAt;
using olvex::test::pixelIs;

namespace
{
// Calls mouseDown directly and sends no mouseUp, so a counted click is one taken on the press
// itself. JUCE asks hitTest only when it routes real pointer events, so a press here reaches the
// control whatever its hit area.
void press (juce::Component& c, juce::Point<int> p) { c.mouseDown (mouseAt (c, p, p)); }
} // namespace

TEST (SimpleButtons, SelectedLookAndClicks)
{
    SimpleButton button ("Simple");
    int clicks = 0;
    // The first press comes before onClick is set, so a button with no callback has to accept it
    // quietly.
    press (button, { 2, 2 });
    button.onClick = [&] { ++clicks; };
    press (button, { 2, 2 });
    EXPECT_EQ (clicks, 1);

    auto image = olvex::test::renderComponent (button, 80, 24);
    EXPECT_TRUE (pixelIs (image, 3, 12, juce::Colour (0xff1e1d1f)));
    button.selected = true;
    image = olvex::test::renderComponent (button, 80, 24);
    EXPECT_TRUE (pixelIs (image, 3, 12, juce::Colour (0xff23bcba)));
    // Glyph edges are antialiased and blend with the box, so a caption is tested by counting
    // pixels of its colour rather than by sampling one spot.
    EXPECT_GT (olvex::test::countPixels (image, juce::Colour (0xffeeeef3), {}, 10), 5) << "light caption";

    // Selected while its feature is off: a dark box with a teal caption.
    button.active = false;
    image = olvex::test::renderComponent (button, 80, 24);
    EXPECT_TRUE (pixelIs (image, 3, 12, juce::Colour (0xff1e1d1f)));
    EXPECT_GT (olvex::test::countPixels (image, juce::Colour (0xff23bcba), {}, 10), 5) << "teal caption";
    EXPECT_EQ (olvex::test::countPixels (image, juce::Colour (0xffeeeef3), {}, 10), 0);
}

TEST (SimpleButtons, OlvexSimpleButtonEnabledHoverAndFilled)
{
    OlvexSimpleButton button ("Add Band");
    button.backgroundColour = juce::Colour (0xff0e0e11);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    const auto e = mouseAt (button, { 3, 3 });

    // Without hover highlighting the pointer changes nothing.
    button.mouseEnter (e);
    EXPECT_FALSE (button.hovered);

    button.hoverHighlight = true;
    button.mouseEnter (e);
    EXPECT_TRUE (button.hovered);
    auto image = olvex::test::renderComponent (button, 100, 30);
    // White at alpha 0x0f (15 of 255) over 0x0e0e11 raises each channel by about 14, giving
    // roughly 0x1c1c1f. The cast picks the withAlpha overload that takes 0 to 255 rather than the
    // one taking a float from 0 to 1.
    const auto lightened = juce::Colour (0xff0e0e11).overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    EXPECT_TRUE (pixelIs (image, 3, 15, lightened));
    EXPECT_GT (olvex::test::countPixels (image, juce::Colour (0xffa5a2a9), {}, 10), 5);

    // The button is still hovered here, so the next render shows that being disabled wins over the
    // highlight. The caption is turned teal because its starting colour is the same 0xffa5a2a9
    // used for a disabled one, and greying could not be told apart otherwise.
    button.enabled = false;
    button.textColour = juce::Colour (0xff23bcba);
    press (button, { 3, 3 });
    EXPECT_EQ (clicks, 0);
    image = olvex::test::renderComponent (button, 100, 30);
    EXPECT_TRUE (pixelIs (image, 3, 15, juce::Colour (0xff0e0e11))) << "disabled never lightens";
    EXPECT_EQ (olvex::test::countPixels (image, juce::Colour (0xff23bcba), {}, 10), 0) << "caption greyed";
    EXPECT_GT (olvex::test::countPixels (image, juce::Colour (0xffa5a2a9), {}, 10), 5);

    button.mouseExit (e);
    EXPECT_FALSE (button.hovered);

    button.enabled = true;
    press (button, { 3, 3 });
    EXPECT_EQ (clicks, 1);

    button.filled = true;
    image = olvex::test::renderComponent (button, 100, 30);
    EXPECT_TRUE (pixelIs (image, 3, 15, juce::Colour (0xff23bcba)));
    button.enabled = false;
    image = olvex::test::renderComponent (button, 100, 30);
    EXPECT_TRUE (pixelIs (image, 3, 15, juce::Colour (0xff1e1d1f)));
}

TEST (ToggleSwitch, FlipsOnPressAndDrawsTheThumbAtItsEnd)
{
    OlvexToggleButton toggle;
    int calls = 0;
    bool seenInCallback = false;
    toggle.onClick = [&] { ++calls; seenInCallback = toggle.on; };

    auto image = olvex::test::renderComponent (toggle, 80, 20);
    EXPECT_TRUE (pixelIs (image, 8, 10, juce::Colour (0xffc1bec7)));
    EXPECT_FALSE (pixelIs (image, 24, 10, juce::Colour (0xffc1bec7)));
    EXPECT_TRUE (pixelIs (image, 18, 10, juce::Colour (0xff1e1d1f)));

    press (toggle, { 5, 5 });
    EXPECT_TRUE (toggle.on);
    EXPECT_TRUE (seenInCallback) << "state flips before the callback";
    image = olvex::test::renderComponent (toggle, 80, 20);
    EXPECT_TRUE (pixelIs (image, 24, 10, juce::Colour (0xffc1bec7)));
    EXPECT_TRUE (pixelIs (image, 14, 10, juce::Colour (0xff23bcba)));

    press (toggle, { 5, 5 });
    EXPECT_FALSE (toggle.on);
    EXPECT_EQ (calls, 2);

    // Setting the state directly does not call back.
    toggle.on = true;
    EXPECT_EQ (calls, 2);
}

TEST (RoundButtons, OnlyTheInscribedCircleTakesClicks)
{
    OlvexNextButton next;
    next.setSize (30, 30);
    // The circle has its centre at 15, 15 and radius 15: (15, 1) is 14 away and inside, while (0,
    // 0) and (29, 29) are about 21 and 20 away.
    EXPECT_FALSE (next.hitTest (0, 0));
    EXPECT_TRUE (next.hitTest (15, 1));
    EXPECT_TRUE (next.hitTest (15, 15));
    EXPECT_FALSE (next.hitTest (29, 29));

    int clicks = 0;
    press (next, { 15, 15 });
    next.onClick = [&] { ++clicks; };
    press (next, { 15, 15 });
    EXPECT_EQ (clicks, 1);
}

TEST (RoundButtons, IconsAreRecolouredAndFillTheButton)
{
    OlvexNextButton next;
    OlvexPrevButton prev;
    OlvexExitButton exit;
    OlvexQuestionmarkButton help;
    OlvexYoutubeButton video;
    struct Case { const char* name; juce::Component& button; juce::Colour colour; };
    const Case cases[] = {
        { "next", next, juce::Colour (0xff23bcba) },
        { "prev", prev, juce::Colour (0xff23bcba) },
        { "exit", exit, juce::Colour (0xffef383e) },
        { "help", help, juce::Colour (0xffa5a2a9) },
        { "video", video, juce::Colour (0xff23bcba) },
    };
    for (const auto& c : cases)
    {
        const auto image = olvex::test::renderComponent (c.button, 60, 60);
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << c.name << ": corner outside the disc";
        // A full disc 60 wide covers about 2800 pixels, so 300 is a low floor that leaves room for
        // the cut-outs.
        EXPECT_GT (olvex::test::countPixels (image, c.colour, {}, 4), 300) << c.name;
        EXPECT_EQ (olvex::test::countPixels (image, juce::Colours::black, {}, 4), 0) << c.name;
    }

    // The cut-outs show through: the centre of the next button is its arrow, left transparent.
    const auto image = olvex::test::renderComponent (next, 60, 60);
    EXPECT_EQ (image.getPixelAt (30, 30).getAlpha(), 0);
    EXPECT_TRUE (pixelIs (image, 30, 5, juce::Colour (0xff23bcba)));
}

TEST (RoundButtons, VideoButtonOpensItsLinkOnlyWhenSetThroughTheSystemOpener)
{
    OlvexYoutubeButton video;
    video.setSize (40, 40);
    // Created before the first press so that an unwanted opening would be recorded too.
    olvex::appenv::FakeURLOpener browser;

    press (video, { 20, 20 });
    EXPECT_TRUE (browser.opened().empty());

    // Characters a shell would act on reach the opener unchanged, as one argument.
    const std::string address = "https://example.invalid/help/eq;x='y'";
    video.url = juce::URL (address);
    press (video, { 20, 20 });
    EXPECT_EQ (browser.opened(), std::vector<std::string> { address });
}

TEST (ModeToggles, HeadphoneSegmentsByIntegerThirds)
{
    OlvexEQModeToggle toggle;
    toggle.setSize (300, 30);
    struct Case { int x; int segment; };
    // With W / 3 = 100 the segment is x / 100. Integer division would turn x = -1 into segment 0,
    // so positions outside need a check of their own; y = 30 is likewise one row below the last.
    for (auto c : { Case { 0, 0 }, Case { 99, 0 }, Case { 100, 1 }, Case { 199, 1 }, Case { 200, 2 }, Case { 299, 2 },
                    Case { 300, -1 }, Case { -1, -1 } })
        EXPECT_EQ (toggle.segmentAt ({ c.x, 10 }), c.segment) << c.x;
    EXPECT_EQ (toggle.segmentAt ({ 50, 30 }), -1);

    // 301 wide: W / 3 = 100, so x = 300 clamps into segment 2.
    toggle.setSize (301, 30);
    EXPECT_EQ (toggle.segmentAt ({ 300, 10 }), 2);

    std::vector<int> sent;
    // 2 / 3 is 0 in integers, so there is no segment width to divide by and the press must be
    // ignored.
    toggle.setSize (2, 30);
    toggle.onModeChanged = [&] (int m) { sent.push_back (m); };
    press (toggle, { 1, 10 });
    EXPECT_TRUE (sent.empty()) << "too narrow to have segments";
}

TEST (ModeToggles, ClickingTheSelectedSegmentClearsIt)
{
    OlvexEQModeToggle toggle;
    toggle.setSize (300, 30);
    EXPECT_EQ (toggle.selectedMode, 0);
    std::vector<int> sent;
    toggle.onModeChanged = [&] (int m) { sent.push_back (m); };

    // From mode 0 the presses select 1, clear it, select 1 again and move on to 2. Clearing is
    // reported as -1, while going from one segment to another sends only the new mode.
    press (toggle, { 150, 10 });
    press (toggle, { 150, 10 });
    press (toggle, { 150, 10 });
    press (toggle, { 250, 10 });
    EXPECT_EQ (sent, (std::vector<int> { 1, -1, 1, 2 }));
    EXPECT_EQ (toggle.selectedMode, 2);
}

TEST (ModeToggles, VoiceSegmentsByWeightWithRoundingGaps)
{
    OlvexMicEQModeToggle toggle;
    EXPECT_EQ (toggle.selectedMode, 1);
    struct Case { int width, x, segment; };
    // The segments split 330 into 100, 130 and 100. At width 100 those shares are 30.3, 39.4 and
    // 30.3; cut to 30, 39 and 30 they leave one pixel over, x = 69, which belongs to no segment.
    const Case cases[] = {
        { 330, 0, 0 }, { 330, 99, 0 }, { 330, 100, 1 }, { 330, 229, 1 }, { 330, 230, 2 }, { 330, 329, 2 },
        { 330, 330, -1 }, { 100, 29, 0 }, { 100, 30, 1 }, { 100, 68, 1 }, { 100, 69, -1 }, { 100, 70, 2 },
        { 100, 99, 2 },
    };
    for (const auto& c : cases)
    {
        toggle.setSize (c.width, 30);
        EXPECT_EQ (toggle.hitTestSegment ({ c.x, 10 }), c.segment) << c.width << " @ " << c.x;
    }

    std::vector<int> sent;
    toggle.onModeChanged = [&] (int m) { sent.push_back (m); };
    // Relies on the last case having left the toggle 100 wide. Missing every segment must leave
    // the selection alone rather than clear it.
    press (toggle, { 69, 10 });
    EXPECT_TRUE (sent.empty()) << "a rounding gap does nothing";
    EXPECT_EQ (toggle.selectedMode, 1);
}

TEST (ModeToggles, HoverTracksTheSegmentAndPaintsSelectionAndLabels)
{
    olvex::test::SharedLookAndFeel shared;
    OlvexEQModeToggle toggle (&shared.lnf);
    toggle.setSize (300, 30);
    toggle.mouseMove (mouseAt (toggle, { 250, 10 }));
    EXPECT_EQ (toggle.hoveredSegment, 2);
    toggle.mouseExit (mouseAt (toggle, { 400, 10 }));
    EXPECT_EQ (toggle.hoveredSegment, -1);

    // Set by hand because the exit cleared it; painting reads this field and selectedMode, which
    // is still 0.
    toggle.hoveredSegment = 2;
    const auto image = olvex::test::renderComponent (toggle, 300, 30);
    EXPECT_TRUE (pixelIs (image, 10, 4, juce::Colour (0xff23bcba))) << "selected segment 0";
    EXPECT_TRUE (pixelIs (image, 110, 4, juce::Colour (0xff1e1d1f)));
    const auto hover = juce::Colour (0xff1e1d1f).overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    EXPECT_TRUE (pixelIs (image, 210, 4, hover));
    EXPECT_TRUE (pixelIs (image, 150, 0, juce::Colour (0xff0e0e11))) << "outline";
    EXPECT_GT (olvex::test::countPixels (image, juce::Colour (0xff272629), { 0, 0, 100, 30 }, 10), 10) << "dark label";
    // Alpha 0xb2 is about 70 percent, so the label on the dark box comes out near 0xffafafb3. Only
    // segment 1 is counted, since the hovered one blends with a lighter box.
    const auto label = juce::Colour (0xff1e1d1f).overlaidWith (juce::Colour (0xb2eeeef3));
    EXPECT_GT (olvex::test::countPixels (image, label, { 100, 0, 100, 30 }, 6), 10) << "light label";
}
