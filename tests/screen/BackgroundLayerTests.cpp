// The background layer of a Mix Screen: the fader-page and active-mix indicators and the mute badges.
#include "ScreenTestSupport.h"
#include "screen/LumavoBackgroundLayer.h"

#include <gtest/gtest.h>

namespace
{
using Image = OnDeviceImageProvider::Image;
using R = juce::Rectangle<int>;

// Counts or stores what the layer reports, so a test can check how often it asked for a redraw and
// with which badge or region.
struct Reports : LumavoBackgroundLayer::Listener
{
    void redrawMixIndicatorToScreen() override { ++mixRedraws; }
    void redrawMuteIndicatorToScreen (LumavoMixScreenMuteIndicator* badge) override { badgeRedraws.push_back (badge); }
    void setMuteIndicatorUIChanged() override { ++badgeChanges; }
    void redrawFaderPageIndicatorToScreen (juce::Rectangle<int> r) override { pageRegions.push_back (r); }
    void setFaderPageIndicatorChanged() override { ++pageChanges; }

    int mixRedraws = 0, badgeChanges = 0, pageChanges = 0;
    std::vector<LumavoMixScreenMuteIndicator*> badgeRedraws;
    std::vector<R> pageRegions;
};

// The layer is given pointers to the display and the reports, so both are declared before it and
// are destroyed after it.
struct Layer
{
    explicit Layer (lumavoThemes theme)
        : provider (std::make_shared<OnDeviceImageProvider> (theme, HardwareType::MixScreen)), layer (provider, &display, &reports)
    {
        display.setSize (800, 480);
    }

    // The image starts fully transparent, so a pixel the layer did not touch keeps alpha 0. The
    // checks for empty areas depend on that.
    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, 800, 480, true);
        juce::Graphics g (image);
        layer.paint (g);
        return image;
    }

    /** The provider's image drawn alone, as the layer should draw it. */
    juce::Image expected (Image role, juce::Point<int> at, float opacity = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, 800, 480, true);
        juce::Graphics g (image);
        provider->getImage (role)->draw (g, opacity, juce::AffineTransform::translation (at.toFloat()));
        return image;
    }

    // Badges are numbered from 1, and the pointer is not checked, so set the knob count before
    // asking for one.
    LumavoMixScreenMuteIndicator& badge (int i) { return *layer.getMuteIndicator (i); }

    juce::Component display;
    Reports reports;
    std::shared_ptr<OnDeviceImageProvider> provider;
    LumavoBackgroundLayer layer;
};

// The right and bottom edges are exclusive. JUCE returns a transparent colour for pixels outside
// an image, so an area lying off both images would count as equal.
bool sameIn (const juce::Image& a, const juce::Image& b, R area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Looks at alpha alone; a wrong area outside the image would pass as empty.
bool emptyIn (const juce::Image& a, R area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

TEST (BackgroundLayer, ThreePagesMakeABoxCentredOnFourHundredWithTheMiddleDotCurrent)
{
    Layer l (lumavoThemes::Default);
    l.layer.setFaderPageInfo (3, 2);
    // The width is 23 plus 16 for each page: 23 + 3 * 16 = 71. Centred on 400 with integer
    // division, the left edge is 400 - 71 / 2 = 365.
    EXPECT_EQ (l.layer.getPageBox(), R (365, 399, 71, 23));
    ASSERT_EQ (l.reports.pageRegions.size(), 1u);
    // 200 wide and centred on 400, this covers x 300 to 499 whatever the count, so it also takes
    // in what a wider box left behind.
    EXPECT_EQ (l.reports.pageRegions[0], R (300, 399, 200, 23)) << "always the full width the box can take";
    EXPECT_EQ (l.reports.pageChanges, 1);

    // Dot centres at x 384, 400, 416 on y 410: the current dot's image at 400, the others at 384 and 416.
    const auto image = l.paint();
    // The offsets of 7 and 5 lead from a dot's centre to the top left corner of its image, the
    // current dot being the larger one.
    const auto current = l.expected (Image::currentPageDotImage, { 400 - 7, 410 - 7 });
    const auto other = l.expected (Image::otherPageDotImage, { 384 - 5, 410 - 5 });
    // Single centre pixels are compared, because the expected image has no pill behind the dot and
    // soft edges would blend differently.
    EXPECT_EQ (image.getPixelAt (400, 410), current.getPixelAt (400, 410));
    EXPECT_EQ (image.getPixelAt (384, 410), other.getPixelAt (384, 410));
    // Both outer dots use the same image, so the one drawn at 384 also serves as the reference for
    // 416.
    EXPECT_EQ (image.getPixelAt (416, 410), other.getPixelAt (384, 410));
    EXPECT_NE (image.getPixelAt (400, 410), image.getPixelAt (384, 410));
    // The pill's fill between the dots, its outline at the edge.
    EXPECT_EQ (image.getPixelAt (392, 410), juce::Colour (0xff0a0a0b));
    // Row 399 is the top row of the box. The outline is compared with a tolerance, the fill
    // exactly.
    EXPECT_TRUE (olvex::test::sameColour (image.getPixelAt (400, 399), juce::Colour (0xff6d7591), 20));

    // Another theme keeps the count and rebuilds the box from its own sizes.
    l.provider->switchTheme (lumavoThemes::Analogue);
    // The provider switches first, so that the layer finds the new theme's sizes when it rebuilds.
    // With three pages the width becomes 22 + 3 * 16 = 70.
    l.layer.handleThemeChange();
    EXPECT_EQ (l.layer.getPageBox(), R (400 - (22 + 48) / 2, 407, 70, 22));
}

TEST (BackgroundLayer, PagesOutsideTheCountShowOnlySmallDotsAndNoPagesAnEmptyBox)
{
    // Valid pages here are 1 to 3, so 0 and 4 lie just outside at either end. The dot at 400
    // belongs to page 2 and must look like an ordinary one.
    for (int current : { 0, 4 })
    {
        Layer l (lumavoThemes::Default);
        l.layer.setFaderPageInfo (3, current);
        const auto image = l.paint();
        const auto other = l.expected (Image::otherPageDotImage, { 400 - 5, 410 - 5 });
        EXPECT_EQ (image.getPixelAt (400, 410), other.getPixelAt (400, 410)) << current;
    }
    Layer l (lumavoThemes::Default);
    l.layer.setFaderPageInfo (0, 0);
    // With no pages the width formula leaves 23 + 0 * 16 = 23, and the left edge is 400 - 23 / 2 =
    // 389.
    EXPECT_EQ (l.layer.getPageBox(), R (389, 399, 23, 23));
    EXPECT_EQ (l.paint().getPixelAt (400, 410), juce::Colour (0xff0a0a0b));
}

TEST (BackgroundLayer, TheActiveMixShowsItsIconInTheFrame)
{
    Layer l (lumavoThemes::Default);
    // The two icon places lie side by side inside the frame. Comparing each with the bare frame
    // tells which icon was drawn.
    const R personal (375, 73, 23, 23), audience (401, 73, 23, 23);
    l.layer.setCurrentMix (2);
    const auto frameOnly = l.paint(); // another value: the frame without an icon
    EXPECT_FALSE (emptyIn (frameOnly, l.layer.getMixIndicatorRegion()));
    EXPECT_EQ (l.layer.getMixIndicatorRegion(), R (370, 69, 59, 33));

    l.layer.setCurrentMix (0);
    auto image = l.paint();
    EXPECT_FALSE (sameIn (image, frameOnly, personal));
    EXPECT_TRUE (sameIn (image, frameOnly, audience));

    l.layer.setCurrentMix (1);
    image = l.paint();
    EXPECT_TRUE (sameIn (image, frameOnly, personal));
    EXPECT_FALSE (sameIn (image, frameOnly, audience));
    // Three calls, three redraws: the value 2, which has no icon, is reported as well.
    EXPECT_EQ (l.reports.mixRedraws, 3);
}

TEST (BackgroundLayer, BadgesNameTheMuteModeAndReportThroughTheLayer)
{
    Layer l (lumavoThemes::Default);
    l.layer.setKnobCount (4);
    auto& badge = l.badge (1);
    EXPECT_EQ (badge.getLabel().getText(), "") << "mode 47 at first";
    // The word is a child of the display, not something the layer paints, so it does not appear in
    // the images made by paint().
    EXPECT_EQ (badge.getLabel().getParentComponent(), &l.display);
    struct Case
    {
        int mode;
        bool onMixScreen;
        const char* word;
    };
    // Mode 44 is the one tried both ways: MUTE on a Mix Screen, SELF otherwise. The unlisted value
    // 99 gets the same word as 46, while 47 clears the word.
    for (const auto& c : { Case { 42, true, "ALL" }, Case { 43, true, "AUDIENCE" }, Case { 44, true, "MUTE" }, Case { 44, false, "SELF" },
                           Case { 45, true, "CHAT" }, Case { 46, true, "VOD" }, Case { 99, true, "VOD" }, Case { 47, true, "" } })
    {
        badge.setMuteState (true, (MuteModes) c.mode, c.onMixScreen);
        EXPECT_EQ (badge.getLabel().getText(), juce::String (c.word)) << c.mode;
    }
    // One report for each of the eight calls, including the second one with mode 44.
    EXPECT_EQ (l.reports.badgeChanges, 8);
    l.layer.drawMuteIndicatorToScreen (&badge);
    ASSERT_EQ (l.reports.badgeRedraws.size(), 1u);
    EXPECT_EQ (l.reports.badgeRedraws[0], &badge);
}

TEST (BackgroundLayer, MutedAndUnmutedBadgesLookAsTheirThemeSays)
{
    struct Case
    {
        lumavoThemes theme;
        bool muted;
        // The enum's count value names no image, so it can mark the cases where a filled pill
        // replaces the plate.
        Image plate; // count: the pill
        float opacity;
        juce::uint32 text;
    };
    const auto pill = Image::count;
    for (const auto& c : { Case { lumavoThemes::Default, true, Image::badgeImageB, 1.0f, 0xffff0000 },
                           Case { lumavoThemes::Default, false, Image::badgeImageA, 1.0f, 0xff8e9bc1 },
                           Case { lumavoThemes::Neumorphic, true, Image::badgeImageA, 1.0f, 0xffffffff },
                           Case { lumavoThemes::Neumorphic, false, pill, 1.0f, 0xff3d4a61 },
                           Case { lumavoThemes::NeumorphicDark, false, pill, 1.0f, 0xff7d88a9 },
                           Case { lumavoThemes::Analogue, true, Image::badgeImageB, 1.0f, 0xffff1c1c },
                           Case { lumavoThemes::AnalogueDark, false, Image::badgeImageA, 1.0f, 0xffd8e3e8 } })
    {
        const auto where = "theme " + std::to_string ((int) c.theme) + (c.muted ? " muted" : " unmuted");
        Layer l (c.theme);
        l.layer.setKnobCount (1);
        l.badge (1).setMuteState (c.muted, MuteModes::MuteToAll, true);
        EXPECT_EQ (l.badge (1).getLabel().findColour (juce::Label::textColourId), juce::Colour (c.text)) << where;
        const auto& v = l.badge (1).getVariables();
        const auto region = l.badge (1).getBadgeRegion();
        EXPECT_EQ (region, R (v.badgePosition.x, v.badgePosition.y, v.badgeSize.x, v.badgeSize.y));
        // The badge's word is missing from this image, which is why the plate can be compared with
        // the provider's image alone.
        const auto image = l.paint();
        if (c.plate == pill)
        {
            // The pill takes its size from badge image B although that image is not drawn. Its
            // middle must have the fill colour, and one pixel beyond its width must be untouched.
            const auto b = OnDeviceImageProvider::naturalBounds (*l.provider->getImage (Image::badgeImageB));
            EXPECT_EQ (image.getPixelAt (region.getX() + (int) b.getWidth() / 2, region.getY() + (int) b.getHeight() / 2), v.pillColour) << where;
            EXPECT_EQ (image.getPixelAt (region.getX() + (int) b.getWidth() + 1, region.getY() + 10).getAlpha(), 0) << where;
        }
        else
            EXPECT_TRUE (sameIn (image, l.expected (c.plate, v.badgePosition, c.opacity), region)) << where;
    }
    // Theme 2's muted plate ignores the muted opacity of 0.2.
    Layer l (lumavoThemes::Neumorphic);
    l.layer.setKnobCount (1);
    l.badge (1).setMuteState (true, MuteModes::MuteToAll, true);
    // Place and size are written out here instead of being taken from the badge, so a shifted
    // table entry would show up.
    EXPECT_TRUE (sameIn (l.paint(), l.expected (Image::badgeImageA, { 64, 426 }), R (64, 426, 113, 36)));
}

TEST (BackgroundLayer, OnlyTheBadgesOfKnobsInUseAreDrawnAndWorded)
{
    Layer l (lumavoThemes::Default);
    l.layer.setKnobCount (4);
    // Badges 2 and 4 are muted, 1 and 3 are not, so the later cut to two knobs leaves one of each
    // kind on both sides.
    for (int i = 1; i <= 4; ++i)
        l.badge (i).setMuteState (i % 2 == 0, MuteModes::MuteToChat, true);
    // Lowering the count empties the words of badges 3 and 4 but keeps the objects, which are
    // still used below.
    l.layer.setKnobCount (2);
    EXPECT_EQ (l.badge (1).getLabel().getText(), "CHAT");
    EXPECT_EQ (l.badge (2).getLabel().getText(), "CHAT");
    EXPECT_EQ (l.badge (3).getLabel().getText(), "");
    EXPECT_EQ (l.badge (4).getLabel().getText(), "");
    EXPECT_EQ (l.badge (2).getLabel().getBounds(), R (259, 435, 84, 27));
    const auto image = l.paint();
    EXPECT_FALSE (emptyIn (image, l.badge (2).getBadgeRegion()));
    EXPECT_TRUE (emptyIn (image, l.badge (3).getBadgeRegion()));
    EXPECT_TRUE (emptyIn (image, l.badge (4).getBadgeRegion()));

    // The page info re-places the words of the badges in use.
    l.layer.setFaderPageInfo (2, 1);
    // Badge 1's word starts at x 61 and badge 2's at 259, a step of 198 from knob to knob.
    EXPECT_EQ (l.badge (1).getLabel().getBounds(), R (61, 435, 84, 27));
    EXPECT_EQ (l.badge (3).getLabel().getText(), "");
}
} // namespace
