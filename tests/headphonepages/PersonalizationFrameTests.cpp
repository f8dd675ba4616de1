// The "Binaural Personalization" frame of the headphone EQ page: its two columns and divider.

#include "headphonepages/HeadsetBinauralPersonalizationContainerPanel.h"
#include "headphonepages/HeadsetHeadphonePersonalizationPanel.h"
#include "support/ComponentImages.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

using namespace olvex::test;

namespace
{
using Frame = HeadsetBinauralPersonalizationContainerPanel;
using R = juce::Rectangle<int>;
const juce::Colour face (0xff1e1d1f);

/** The page's side of the bargain: the divider for the width, a layout, then the bounds. */
void layOut (Frame& frame, int w, int h)
{
    // The divider has to be set before the layout reads it. JUCE's setBounds calls resized() only
    // when the size changes, so the explicit call is what moves the columns when just the divider
    // changed.
    frame.dividerX = Frame::dividerFor (w);
    frame.resized();
    frame.setBounds (0, 0, w, h);
}

// The frame is the last member, so it is destroyed before the columns and the look and feel it
// points to.
struct FrameTest : ::testing::Test
{
    SharedLookAndFeel shared;
    juce::Component picker, knobs;
    Frame frame { &shared.lnf };
};
} // namespace

TEST_F (FrameTest, ColumnsTitleAndDividerByTheSize)
{
    frame.setContentPanels (&picker, &knobs);
    EXPECT_TRUE (picker.isVisible());
    EXPECT_EQ (knobs.getParentComponent(), &frame);
    EXPECT_EQ (frame.getTitle().getText(), "Binaural Personalization");

    struct Case
    {
        int w, h, divider;
        R title, left, right;
    };
    // The title starts at y 3 and gets up to 15 px; the columns take what is left below it. For
    // 314 x 120 that is 120 - 18 = 102 px, and the right column starts 1 px past the divider: 314
    // - 184 = 130 wide. Too small a frame gives empty rectangles, not negative ones.
    const Case cases[] = {
        { 314, 120, 183, { 0, 3, 314, 15 }, { 0, 18, 183, 102 }, { 184, 18, 130, 102 } },
        { 314, 3, 183, { 0, 3, 314, 0 }, { 0, 3, 183, 0 }, { 184, 3, 130, 0 } },
        { 1, 40, 0, { 0, 3, 1, 15 }, { 0, 18, 0, 22 }, { 1, 18, 0, 22 } },
    };
    for (const auto& c : cases)
    {
        layOut (frame, c.w, c.h);
        EXPECT_EQ (frame.dividerX, c.divider) << c.w;
        EXPECT_EQ (frame.getTitle().getBounds(), c.title) << c.w << "x" << c.h;
        EXPECT_EQ (picker.getBounds(), c.left) << c.w << "x" << c.h;
        EXPECT_EQ (knobs.getBounds(), c.right) << c.w << "x" << c.h;
    }

    // A divider past the width: the left column takes it all.
    frame.dividerX = 400;
    // The last case left the frame at 1 x 40, so this change of size brings the layout by itself.
    frame.setBounds (0, 0, 314, 120);
    EXPECT_EQ (picker.getBounds(), R (0, 18, 314, 102));
    EXPECT_EQ (knobs.getWidth(), 0);
}

TEST_F (FrameTest, TheDividerIsDrawnFrom27PxHigh)
{
    // Below the title's 18 px these heights leave columns of 9 and 8 px; row 22, sampled below,
    // lies inside both.
    for (auto [h, divider] : std::vector<std::pair<int, bool>> { { 27, true }, { 26, false } })
    {
        layOut (frame, 314, h);
        const auto image = renderComponent (frame, 314, h);
        // The 1 px line straddles two columns, darkening both.
        EXPECT_EQ (! sameColour (image.getPixelAt (183, 22), face, 4), divider) << h;
        EXPECT_TRUE (sameColour (image.getPixelAt (100, h / 2 + 1), face, 4) || h / 2 + 1 < 18) << h;
    }
}

TEST_F (FrameTest, WithoutChildrenOrOnThePageScreenshots)
{
    // No content panels are set yet: layout and painting must cope without columns.
    layOut (frame, 314, 120);
    saveSnapshot (renderComponent (frame, 314, 120), "headphonepages_personalization_frame_empty");

    HeadsetHeadphonePersonalizationPanel personalization (&shared.lnf, nullptr);
    personalization.setFramed (false);
    personalization.setSingleKnobPersonalizationMode (HeadsetHeadphonePersonalizationPanel::lowZone, 2.0f);
    frame.setContentPanels (&picker, &personalization);
    layOut (frame, 314, 120);
    EXPECT_EQ (personalization.getBounds(), R (184, 18, 130, 102));
    saveSnapshot (renderComponent (frame, 314, 120), "headphonepages_personalization_frame_knobs");
}
