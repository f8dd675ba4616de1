/*
 * Checks that a cached layer runs its paint callback only when it has to and otherwise copies the
 * stored image. The rig draws the layer into a fresh canvas each time, so the pixels read come
 * from that draw, and its paint counter tells a copy from a repaint.
 */
#include "ui/CachedLayer.h"

#include <gtest/gtest.h>

namespace
{
/** Draws the layer of a 40 x 20 component into a canvas at `scale`, counting the content's paints. */
struct LayerRig
{
    juce::Image draw (float scale = 1.0f, juce::Rectangle<int> bounds = { 40, 20 })
    {
        juce::Image canvas (juce::Image::ARGB, juce::roundToInt (40 * scale), juce::roundToInt (20 * scale), true);
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (scale));
        layer.draw (g, bounds, juce::Colours::black, [this] (juce::Graphics& lg) {
            ++paints;
            lg.setColour (colour);
            lg.fillRect (10, 5, 20, 10);
        });
        return canvas;
    }

    olvex::ui::CachedLayer layer;
    juce::Colour colour = juce::Colours::red;
    int paints = 0;
};
} // namespace

TEST (CachedLayer, PaintsOnceUntilInvalidatedOrTheScaleChanges)
{
    LayerRig rig;
    auto first = rig.draw();
    EXPECT_EQ (first.getPixelAt (15, 10), juce::Colours::red);
    EXPECT_EQ (first.getPixelAt (2, 2), juce::Colours::black) << "opaque in the background colour";

    rig.colour = juce::Colours::blue;
    EXPECT_EQ (rig.draw().getPixelAt (15, 10), juce::Colours::red) << "a repaint copies the layer";
    EXPECT_EQ (rig.paints, 1);

    rig.layer.invalidate();
    EXPECT_EQ (rig.draw().getPixelAt (15, 10), juce::Colours::blue);
    EXPECT_EQ (rig.paints, 2);

    // A screen of another scale gets a layer painted at its pixels, not the old one stretched.
    const auto doubled = rig.draw (2.0f);
    EXPECT_EQ (rig.paints, 3);
    EXPECT_EQ (rig.layer.getImage().getWidth(), 80);
    // The content's corner at (10, 5) lands on (20, 10) at scale 2, and the pixel diagonally
    // before it is still pure background. A stretched layer would blend the two.
    EXPECT_EQ (doubled.getPixelAt (20, 10), juce::Colours::blue);
    EXPECT_EQ (doubled.getPixelAt (19, 9), juce::Colours::black);
}

TEST (CachedLayer, AnEmptyComponentDrawsNothing)
{
    LayerRig rig;
    // Empty bounds must leave the layer without an image at all, not just skip the copy.
    const auto canvas = rig.draw (1.0f, {});
    EXPECT_FALSE (rig.layer.getImage().isValid());
    EXPECT_EQ (canvas.getPixelAt (15, 10).getAlpha(), 0);
}
