/*
 * Checks the welcome page by rendering it off screen and looking at pixels, and at the scaled
 * artwork the page keeps between paints. Layout is tested through the rows where each text colour
 * appears. The cache is tested across scale changes, repeated paints and hiding. The pages are
 * made visible before painting, since hiding one drops its artwork.
 */
#include "ShellTestSupport.h"

#include "shell/WelcomeLandingComponent.h"
#include "support/ComponentImages.h"
#include "ui/UiTestHelpers.h"

#include <BinaryData.h>

namespace
{
/** Rows of the image in which some pixel has the colour. */
std::pair<int, int> rowsWith (const juce::Image& image, juce::Colour colour, int fromY)
{
    // Both stay -1 when no row matches, so a missing text fails the lower-bound checks of the
    // callers. The last row is inclusive.
    int first = -1, last = -1;
    for (int y = fromY; y < image.getHeight(); ++y)
        if (olvex::test::countPixels (image, colour, { 0, y, image.getWidth(), 1 }, 6) > 0)
        {
            first = first < 0 ? y : first;
            last = y;
        }
    return { first, last };
}
} // namespace

TEST (WelcomeLanding, ArtworkSizeComesFromThePngHeader)
{
    EXPECT_EQ (WelcomeLandingComponent::readPngSize (BinaryData::WelcomeArtwork_png, (size_t) BinaryData::WelcomeArtwork_pngSize),
               juce::Point<int> (1200, 800));
    // A PNG's width ends at byte 20 and its height at byte 24, so 20 bytes cannot hold the full
    // size; the result is then (0, 0).
    const char tooShort[20] = {};
    EXPECT_EQ (WelcomeLandingComponent::readPngSize (tooShort, sizeof tooShort), juce::Point<int>());
}

TEST (WelcomeLanding, ArtworkTitleAndRequestSitWhereThePageSizeSays)
{
    olvex::test::SharedLookAndFeel lnf;
    WelcomeLandingComponent page (&lnf.lnf);
    page.setVisible (true);

    // 1000 x 700: the artwork box is 233.3 high (350 wide) around (500, 280); the title band
    // starts at 434 (38.9-pixel text), the request's at 500.1 (23.3-pixel text).
    const auto image = olvex::test::renderComponent (page, 1000, 700);
    // The box is a third of 700 high, and the 1200 x 800 artwork is 1.5 times as wide as high:
    // 233.3 x 1.5 = 350.
    EXPECT_EQ (page.getCachedArtwork().getWidth(), 350);
    EXPECT_EQ (page.getCachedArtwork().getHeight(), 233);
    EXPECT_TRUE (olvex::test::pixelIs (image, 5, 5, juce::Colour (0xff272629)));
    EXPECT_TRUE (olvex::test::pixelIs (image, 320, 160, juce::Colour (0xff272629))) << "above the artwork box";

    // The search starts at 400 because the artwork box ends at about 396.7, so its pixels cannot
    // be taken for title text.
    const auto title = rowsWith (image, juce::Colour (0xffe4e0eb), 400);
    EXPECT_GE (title.first, 434);
    EXPECT_LE (title.second, 489);
    EXPECT_GT (title.second - title.first, 20) << "a 38.9-pixel font";
    // Row 495 lies between the lowest row allowed for the title, 489, and the request's band.
    const auto request = rowsWith (image, juce::Colour (0xffa5a2a9), 495);
    EXPECT_GE (request.first, 500);
    EXPECT_LE (request.second, 538);
    EXPECT_GT (request.second - request.first, 10);
    EXPECT_TRUE (olvex::test::saveSnapshot (image, "shell_welcome_page").existsAsFile());
}

TEST (WelcomeLanding, TheArtworkIsResampledPerScaleAndDroppedWhenHidden)
{
    olvex::test::SharedLookAndFeel lnf;
    WelcomeLandingComponent page (&lnf.lnf);
    page.setVisible (true);

    olvex::test::renderComponent (page, 1000, 700, 2.0f);
    // Twice 233.3 is 466.7, rounded to 467.
    EXPECT_EQ (page.getCachedArtwork().getHeight(), 467) << "physical pixels on a scale-2 display";
    EXPECT_EQ (page.getCachedArtwork().getWidth(), 700);

    // Comparing JUCE images compares the pixel data they share, not the pixels. Holding this copy
    // keeps the old data alive, so equality proves that the same bitmap was reused.
    const auto cached = page.getCachedArtwork();
    olvex::test::renderComponent (page, 1000, 700, 2.0f);
    EXPECT_TRUE (page.getCachedArtwork() == cached) << "the same size is not decoded again";

    page.setVisible (false);
    EXPECT_FALSE (page.getCachedArtwork().isValid());
    page.setVisible (true);
    olvex::test::renderComponent (page, 1000, 700);
    EXPECT_EQ (page.getCachedArtwork().getHeight(), 233);
}

TEST (WelcomeLanding, AZeroHeightPageShowsOnlyItsBackground)
{
    WelcomeLandingComponent page (nullptr);
    page.setVisible (true);
    page.setSize (300, 0);
    juce::Image image (juce::Image::ARGB, 300, 10, true);
    juce::Graphics g (image);
    // Paints straight into a 10-pixel-high image, as a page without height has no area of its own
    // to render. The image starts transparent, so the colour at row 5 must come from this call.
    page.paint (g);
    EXPECT_FALSE (page.getCachedArtwork().isValid());
    EXPECT_TRUE (olvex::test::pixelIs (image, 150, 5, juce::Colour (0xff272629)));
}
