/*
 * Checks the battery meter through its state, its repaint requests and the pixels it draws. Each
 * test sets a level and a charging flag, moves a manual clock when the pulse matters, and then
 * reads the getters or renders the meter over a plain background. The colour predicates and the
 * column scan turn such an image into counts and positions, so the drawing can be judged without a
 * reference picture. Fills and outlines are antialiased, which is why the drawing tests compare
 * with ranges and tolerances.
 */
#include "MicPagesTestSupport.h"

#include "micpages/HeadsetBatteryMeter.h"

using namespace olvex::test;
using Style = HeadsetBatteryMeter::Style;

namespace
{
const juce::Colour background (0xff272629);
const juce::Colour accent (0xff23bcba);

/** Counts the repaints a component asks for (its cached image is told of each). */
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // The comma expression counts first and then yields true, which tells JUCE to pass the repaint
    // on as usual. Returning false would stop it at this component.
    bool invalidateAll() override { return ++count, true; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++count, true; }
    void releaseResources() override {}
    int count = 0;
};

/** The meter on the page background, as it is seen. */
struct Backdrop : juce::Component
{
    // The meter is only referenced, not owned. It must be added here, before any resize, because
    // resized() takes child 0 to be the meter.
    explicit Backdrop (HeadsetBatteryMeter& m) { addAndMakeVisible (m); }
    void paint (juce::Graphics& g) override { g.fillAll (background); }
    void resized() override { getChildComponent (0)->setBounds (getLocalBounds()); }
};

juce::Image render (HeadsetBatteryMeter& meter, int w, int h)
{
    // The backdrop lives for one call, and its destructor detaches the meter. The same meter can
    // therefore be rendered again at another size, with its state untouched.
    Backdrop backdrop (meter);
    return renderComponent (backdrop, w, h);
}

bool isRed (juce::Colour c)
{
    // The limits are loose enough to catch blended edges yet keep the meter's colours apart. The
    // accent (35, 188, 186) counts only as teal, while the text grey (165, 162, 169) passes none
    // of the three tests.
    return c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 110;
}

bool isWhite (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
}

bool isTeal (juce::Colour c)
{
    return c.getGreen() > 150 && c.getRed() < 120;
}

int count (const juce::Image& image, bool (*is) (juce::Colour), juce::Rectangle<int> area = {})
{
    // An empty area stands for the whole image, so an area that comes out empty by accident would
    // count everything instead of nothing.
    if (area.isEmpty())
        area = image.getBounds();
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += is (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

/** First and last columns holding anything but the background. */
juce::Range<int> drawnColumns (const juce::Image& image)
{
    // Both stay at -1 if nothing was drawn. The end of the returned range is the last drawn column
    // itself, not one past it as is usual for a range.
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (! sameColour (image.getPixelAt (x, y), background, 6))
            {
                first = first < 0 ? x : first;
                last = x;
                // One differing pixel settles the column, so the scan moves on to the next x.
                break;
            }
    return { first, last };
}

struct BatteryMeter : ::testing::Test
{
    // The clock comes before the meter, so it exists when the meter is built and is still there
    // when the meter is destroyed.
    ManualClock clock;
    SharedLookAndFeel shared;
    HeadsetBatteryMeter meter;
};
} // namespace

TEST_F (BatteryMeter, ClampsTheLevelAndShowsItAsText)
{
    EXPECT_EQ (meter.getLevel(), -1);
    EXPECT_EQ (meter.getLevelText(), "--");
    EXPECT_FALSE (meter.isPulsing());
    EXPECT_EQ (meter.getStyle(), Style::Standard);
    // Both flags start as true, so the check passes only if the meter really reports false for
    // itself and its children.
    bool self = true, children = true;
    meter.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "clicks pass through the meter";

    struct Case
    {
        int level;
        int stored;
        const char* text;
    };
    // A level of -1 passed in is clamped to 0 like any negative number. The -1 of a fresh meter
    // means no state, and no level given to setBatteryState can bring it back.
    const Case cases[] = { { 150, 100, "100%" }, { -5, 0, "0%" }, { -1, 0, "0%" }, { 57, 57, "57%" }, { 0, 0, "0%" } };
    for (const auto& c : cases)
    {
        meter.setBatteryState (c.level, false);
        EXPECT_EQ (meter.getLevel(), c.stored) << c.level;
        EXPECT_EQ (meter.getLevelText(), c.text) << c.level;
    }
}

TEST_F (BatteryMeter, RepaintsOnlyWhenTheStateChanges)
{
    auto* counter = new RepaintCounter;
    // The component takes ownership of the counter, so the test never deletes it. The pointer is
    // good until the image is replaced at the end.
    meter.setCachedComponentImage (counter);
    meter.setVisible (true);
    // Installing the image and showing the meter may ask for repaints of their own. The count
    // starts after them, so the totals below come from state changes alone.
    counter->count = 0;

    meter.setBatteryState (40, false);
    meter.setBatteryState (40, false);
    EXPECT_EQ (counter->count, 1) << "the same state twice repaints once";
    // 140 is stored as 100 and repaints once. The 100 that follows equals the stored level, so the
    // comparison has to be made after clamping.
    meter.setBatteryState (140, false);
    meter.setBatteryState (100, false);
    EXPECT_EQ (counter->count, 2) << "150 and 100 are both 100";
    meter.setStyle (Style::Standard);
    EXPECT_EQ (counter->count, 2) << "the style it has already";
    meter.setStyle (Style::Compact);
    EXPECT_EQ (counter->count, 3);

    meter.setBatteryState (100, true);
    EXPECT_EQ (counter->count, 4);
    // Three ticks take the count from 4 to 7. The stop that follows adds one for the changed flag,
    // and the next 1000 ms add none.
    clock.advance (HeadsetBatteryMeter::pulseIntervalMs * 3);
    EXPECT_EQ (counter->count, 7) << "each pulse tick repaints";
    meter.setBatteryState (100, false);
    clock.advance (1000);
    EXPECT_EQ (counter->count, 8) << "no ticks once charging stops";

    meter.clearBatteryState();
    meter.clearBatteryState();
    EXPECT_EQ (counter->count, 9) << "clearing a cleared meter repaints nothing";
    // This deletes the counter, so its count must not be read any more.
    meter.setCachedComponentImage (nullptr);
}

TEST_F (BatteryMeter, PulsesOnTheClockFromTheFirstPhaseWhileCharging)
{
    meter.setBatteryState (50, true);
    EXPECT_TRUE (meter.isPulsing());
    EXPECT_EQ (meter.getPulsePhase(), 0.0f);

    // One millisecond short of the interval must not tick. The next millisecond completes it and
    // moves the phase by 1/45.
    clock.advance (HeadsetBatteryMeter::pulseIntervalMs - 1);
    EXPECT_EQ (meter.getPulsePhase(), 0.0f);
    clock.advance (1);
    EXPECT_FLOAT_EQ (meter.getPulsePhase(), 1.0f / 45.0f);

    meter.setBatteryState (51, true);
    EXPECT_FLOAT_EQ (meter.getPulsePhase(), 1.0f / 45.0f) << "a new level while charging keeps the pulse going";

    // With the tick already made, these 44 complete a cycle of 45. Steps of 1/45 do not add up
    // exactly in floating point, hence the tolerance around 0.
    clock.advance (HeadsetBatteryMeter::pulseIntervalMs * 44);
    EXPECT_NEAR (meter.getPulsePhase(), 0.0f, 1e-4) << "45 ticks make one cycle and the phase wraps";
    EXPECT_LT (meter.getPulsePhase(), 1.0f);
    clock.advance (HeadsetBatteryMeter::pulseIntervalMs * 10);
    EXPECT_NEAR (meter.getPulsePhase(), 10.0f / 45.0f, 1e-4);

    meter.setBatteryState (51, false);
    EXPECT_FALSE (meter.isPulsing());
    clock.advance (HeadsetBatteryMeter::pulseIntervalMs * 5);
    // Stopping freezes the phase where it was. The reset belongs to the next start of charging,
    // not to the stop.
    EXPECT_NEAR (meter.getPulsePhase(), 10.0f / 45.0f, 1e-4);

    meter.setBatteryState (51, true);
    EXPECT_EQ (meter.getPulsePhase(), 0.0f) << "charging again starts from phase 0";
}

TEST_F (BatteryMeter, ClearingReturnsToNoStateAndStopsThePulse)
{
    meter.setBatteryState (30, true);
    meter.clearBatteryState();
    EXPECT_EQ (meter.getLevel(), -1);
    EXPECT_EQ (meter.getLevelText(), "--");
    EXPECT_FALSE (meter.isCharging());
    EXPECT_FALSE (meter.isPulsing());
    // No tick may remain scheduled after clearing, even though the meter was charging a moment
    // ago.
    EXPECT_EQ (clock.pendingCalls(), 0);

    meter.setBatteryState (30, false);
    EXPECT_EQ (meter.getLevel(), 30) << "a state after clearing shows again";
}

TEST_F (BatteryMeter, StandardStyleFillsTheBodyByTheLevel)
{
    // 200 x 40: body height 27.6, outline 1.38; the inner fill spans x 4.1..52.4, y 11.7..33.8,
    // the bolt is centred on (10.8, 20), the text starts at x 69.
    const juce::Rectangle<int> inner (5, 13, 47, 20);
    const juce::Rectangle<int> text (69, 0, 131, 40);
    const juce::Colour grey (0xffa5a2a9);

    auto image = render (meter, 200, 40);
    EXPECT_EQ (countPixels (image, accent, inner), 0) << "fresh: no fill";
    EXPECT_EQ (count (image, isWhite), 0) << "fresh: no bolt";
    EXPECT_GT (countPixels (image, grey, text), 8) << "fresh: grey \"--\"";

    struct Case
    {
        int level;
        int minFill, maxFill;
    };
    // The fill does not shrink in proportion near the bottom. At 1% it still shows at least 90
    // pixels, the shortest pill that fits its rounded corners, while 0% draws none.
    const Case cases[] = { { 100, 800, 880 }, { 50, 380, 440 }, { 19, 120, 160 }, { 1, 90, 115 }, { 0, 0, 0 } };
    for (const auto& c : cases)
    {
        meter.setBatteryState (c.level, false);
        image = render (meter, 200, 40);
        const auto fill = countPixels (image, accent, inner, 4);
        EXPECT_GE (fill, c.minFill) << c.level << "%";
        EXPECT_LE (fill, c.maxFill) << c.level << "% (a low charge still shows a pill of twice its corner)";
        EXPECT_GT (countPixels (image, grey, text), 20) << c.level;
    }

    meter.setBatteryState (100, true);
    image = render (meter, 200, 40);
    EXPECT_TRUE (pixelIs (image, 40, 20, juce::Colour (59, 195, 193), 1)) << "phase 0 of the pulse";
    EXPECT_TRUE (isWhite (image.getPixelAt (11, 20))) << "the bolt over the fill";
    // 11 of 45 ticks is the whole tick nearest to a quarter cycle, 11 / 45 = 0.244.
    clock.advance (HeadsetBatteryMeter::pulseIntervalMs * 11);
    image = render (meter, 200, 40);
    EXPECT_TRUE (pixelIs (image, 40, 20, juce::Colour (79, 201, 199), 2)) << "a quarter cycle on: the lightest teal";
    meter.setBatteryState (100, false);
    EXPECT_TRUE (pixelIs (render (meter, 200, 40), 40, 20, accent, 1)) << "back to the accent";

    meter.setBatteryState (0, true);
    image = render (meter, 200, 40);
    EXPECT_TRUE (isWhite (image.getPixelAt (11, 20))) << "charging at 0%: the bolt";
    // The pulse changes the fill's shade, so a search for the exact accent could miss a fill that
    // is there. The wider teal test would find it.
    EXPECT_EQ (count (image, isTeal, inner), 0)
        << "charging at 0%: no fill";
}

TEST_F (BatteryMeter, CompactStyleTurnsRedBelowTwentyPercent)
{
    meter.setStyle (Style::Compact);
    const int w = 120, h = 40;
    // Body height 15.5, width 29.4; the group is right-aligned, so the body starts at the first
    // drawn column; its fill at 100% reaches from about 3 px to 26 px into it.
    auto fillAt = [] (const juce::Image& image, int dx) {
        const auto x0 = drawnColumns (image).getStart();
        return image.getPixelAt (x0 + dx, 20);
    };

    auto image = render (meter, w, h);
    EXPECT_GT (count (image, isWhite), 10) << "fresh: white \"--\" and outline";
    EXPECT_EQ (count (image, isRed), 0);
    EXPECT_TRUE (sameColour (fillAt (image, 15), background, 6)) << "fresh: no fill";

    struct Case
    {
        int level;
        bool red;
        int filledAt, emptyAt;
    };
    // 19 and 20 sit on either side of the colour change. An offset of -1 skips that sample: a full
    // body has no empty spot to check, and an empty one has no fill.
    const Case cases[] = { { 19, true, 5, 15 }, { 20, false, 5, 15 }, { 100, false, 22, -1 }, { 0, true, -1, 5 } };
    for (const auto& c : cases)
    {
        meter.setBatteryState (c.level, false);
        image = render (meter, w, h);
        // Outline, text and fill change colour together, so an image holds either red or white,
        // never both.
        EXPECT_EQ (count (image, isRed) > 0, c.red) << c.level << "%";
        EXPECT_EQ (count (image, isWhite) > 0, ! c.red) << c.level << "%";
        if (c.filledAt >= 0)
        {
            EXPECT_TRUE ((c.red ? isRed : isWhite) (fillAt (image, c.filledAt))) << c.level << "%";
        }
        if (c.emptyAt >= 0)
        {
            EXPECT_TRUE (sameColour (fillAt (image, c.emptyAt), background, 6)) << c.level << "%";
        }
    }

    meter.setBatteryState (0, true);
    image = render (meter, w, h);
    EXPECT_TRUE (isRed (fillAt (image, 15))) << "charging at 0%: the opaque red bolt in the middle";
    EXPECT_TRUE (sameColour (fillAt (image, 5), background, 6)) << "and no fill";

    meter.setBatteryState (100, true);
    image = render (meter, w, h);
    // Offset 5 lies left of the bolt in the middle of the body, so the sample shows the fill
    // alone.
    const auto pulsing = fillAt (image, 5);
    // The white fill is blended over the background, whose red is 0x27 = 39. Alpha 0.3 gives 39 +
    // 216 * 0.3 = 104, and the idle 0.9 gives about 233.
    EXPECT_NEAR (pulsing.getRed(), 0x27 + (0xff - 0x27) * 0.3, 3) << "fill at alpha 0x4d (phase 0)";
    meter.setBatteryState (100, false);
    EXPECT_NEAR (fillAt (render (meter, w, h), 5).getRed(), 0x27 + (0xff - 0x27) * 0.9, 3) << "alpha 0xe6 again";
}

TEST_F (BatteryMeter, CompactGroupIsRightAlignedAndStartsAtZeroWhenTooWide)
{
    meter.setStyle (Style::Compact);
    meter.setBatteryState (100, false);

    const auto wide = drawnColumns (render (meter, 200, 40));
    EXPECT_GE (wide.getEnd(), 194) << "the text ends at the right edge";
    EXPECT_GT (wide.getStart(), 100);

    // At 40 px the body and its text do not fit. Right alignment alone would push the start below
    // 0 and cut off the body, so the text has to lose its end instead.
    const auto narrow = drawnColumns (render (meter, 40, 40));
    EXPECT_LE (narrow.getStart(), 1) << "the group starts at x 0";
}

TEST_F (BatteryMeter, Screenshots)
{
    // Both looks at 0, 19, 20 and 100 %, idle and charging, after a fresh "--".
    const int levels[] = { -1, 0, 19, 20, 100 };
    for (auto style : { Style::Standard, Style::Compact })
    {
        const int cw = style == Style::Standard ? 200 : 120, ch = 40;
        juce::Image sheet (juce::Image::ARGB, cw * 5, ch * 2, true);
        juce::Graphics g (sheet);
        g.fillAll (background);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 5; ++col)
            {
                // Each cell gets a new meter, so the charging row is drawn at phase 0 and nothing
                // carries over from the cell before.
                HeadsetBatteryMeter cell;
                cell.setStyle (style);
                if (levels[col] >= 0)
                    cell.setBatteryState (levels[col], row == 1);
                else if (row == 1)
                    continue;
                g.drawImageAt (render (cell, cw, ch), col * cw, row * ch);
            }
        saveSnapshot (sheet, style == Style::Standard ? "micpages_battery_meter_standard"
                                                      : "micpages_battery_meter_compact");
    }
}
