// The ring frames of themes 1 to 3, rendered and measured on their pixels.
#include "ScreenTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace olvex::test;

// Image pixels per display pixel. Positions below are in display units and have to be multiplied
// by this wherever a pixel is read directly.
constexpr float scale = 4.0f;

/** The angular reach of a rendered ring: scanning the stroke's centre line from `from` clockwise in
    0.1 degree steps, the last painted angle before the first gap. */
double paintedUntil (const juce::Image& image, juce::Point<double> centre, double radius, double from)
{
    // The angle is not wrapped at 360, so an arc past the top reads as 450 rather than 90 and can
    // be compared with start plus sweep. The 360 degree limit ends the scan on a closed ring. If
    // the starting point itself is unpainted, the result is just below it.
    double a = from;
    while (a < from + 360.0 && paintedAt (image, onRing (centre, radius, a), scale))
        a += 0.1;
    return a - 0.1;
}

// One of the default theme's two rings. The flag chooses whether theme1Frame takes volume or meter
// frames, and the rest is the geometry and colour expected of them.
struct Theme1Series
{
    bool volume;
    double stroke;
    juce::Point<double> centre;
    juce::Colour colour;
};
// Each centre is the shared radius plus half the stroke, which makes the outer edge touch the
// canvas at 0: 67.95 + 3 = 70.95 here, and 67.95 + 10.5 = 78.45 for the meter.
const Theme1Series volumeSeries { true, 6.0, { 70.95, 70.95 }, juce::Colour (0xff00ff6d) };
const Theme1Series meterSeries { false, 21.0, { 78.45, 78.45 }, juce::Colour (0xff505668) };

constexpr double radius1 = 67.95;
// Angles run clockwise from the top. The full sweep of 281 degrees ends at 500.5, which is 140.5,
// and leaves a 79 degree gap centred on 180.
constexpr double start1 = 219.5;

juce::Image theme1Frame (const OnDeviceImageProvider& p, const Theme1Series& s, int k)
{
    // A missing frame is recorded as a failure and gives a null image. GoogleTest's fatal checks
    // can't be used in a function that returns a value.
    auto* d = s.volume ? p.getVolumeFrame (k) : p.getMeterFrame (k);
    EXPECT_NE (d, nullptr) << k;
    return d != nullptr ? renderDrawable (*d, scale) : juce::Image();
}

/** The degrees a round cap of the stroke reaches past the arc's end along the centre line. */
double capDegrees (double stroke) { return juce::radiansToDegrees (stroke / 2.0 / radius1); }

TEST (RingFrames, DefaultThemeFramesFollowTheRingGeometry)
{
    const OnDeviceImageProvider p (lumavoThemes::Default, HardwareType::MixScreen);
    for (const auto& s : { volumeSeries, meterSeries })
    {
        SCOPED_TRACE (s.volume ? "volume" : "meter");
        const auto full = theme1Frame (p, s, 100);
        // The full ring touches the canvas's left, top and right edges: centre and radius.
        EXPECT_TRUE (paintedAt (full, { 0.3, s.centre.y }, scale));
        EXPECT_TRUE (paintedAt (full, { s.centre.x, 0.3 }, scale));
        EXPECT_TRUE (paintedAt (full, { 2 * s.centre.x - 0.3, s.centre.y }, scale));
        // Stroke width and colour across the top.
        EXPECT_TRUE (paintedAt (full, { s.centre.x, s.stroke - 0.4 }, scale));
        // Together with the line above, this brackets the stroke's inner edge to 0.4 either side:
        // for the volume ring, painted at 5.6 and clear at 6.4.
        EXPECT_FALSE (paintedAt (full, { s.centre.x, s.stroke + 0.4 }, scale, 1));
        // Sampled halfway through the stroke, away from the blended edges.
        EXPECT_TRUE (sameColour (full.getPixelAt ((int) (s.centre.x * scale), (int) (s.stroke / 2 * scale)), s.colour, 2));
        // 281 degrees from 219.5, with the gap centred on the bottom.
        EXPECT_FALSE (paintedAt (full, onRing (s.centre, radius1, 180.0), scale, 1));
        // The scan runs on through the round cap, so the cap's reach is taken off: about 2.5
        // degrees for the volume's stroke of 6 and 8.9 for the meter's 21.
        EXPECT_NEAR (paintedUntil (full, s.centre, radius1, start1) - capDegrees (s.stroke), start1 + 281.0, 0.5);
        // Frames in steps of 2.81 degrees.
        for (int k : { 10, 57, 77, 99 })
        {
            const auto frame = theme1Frame (p, s, k);
            EXPECT_TRUE (paintedAt (frame, onRing (s.centre, radius1, start1 + 0.5), scale)) << k;
            // Volume frames up to 56 lag one step behind their number. Frame 10 shows 9 steps and
            // ends at 219.5 + 25.29 = 244.79, while frame 57 shows the full 57.
            const int steps = s.volume && k <= 56 ? k - 1 : k;
            EXPECT_NEAR (paintedUntil (frame, s.centre, radius1, start1) - capDegrees (s.stroke), start1 + 2.81 * steps, 0.5) << k;
        }
    }
}

TEST (RingFrames, FiftyStepsEndAtTheTopAndTheVolumeSkipsFiftySixSteps)
{
    const OnDeviceImageProvider p (lumavoThemes::Default, HardwareType::MixScreen);
    // The angle where a frame's arc ends, without its cap, so that the checks below can be written
    // as start plus steps.
    const auto end = [&] (const Theme1Series& s, int k) { return paintedUntil (theme1Frame (p, s, k), s.centre, radius1, start1) - capDegrees (s.stroke); };
    // 219.5 + 50 * 2.81 = 360, the top of the ring.
    EXPECT_NEAR (end (meterSeries, 50), 360.0, 0.5);
    EXPECT_NEAR (end (volumeSeries, 51), 360.0, 0.5); // volume frames 2..56 show one step less
    EXPECT_NEAR (end (volumeSeries, 2), start1 + 2.81, 0.5);
    EXPECT_NEAR (end (volumeSeries, 56), start1 + 2.81 * 55, 0.5);
    // The volume goes from 55 steps in frame 56 to 57 in this one, so its tip jumps 5.62 degrees,
    // and no volume frame ends at 56 steps. The meter's frame 56, checked next, does.
    EXPECT_NEAR (end (volumeSeries, 57), start1 + 2.81 * 57, 0.5);
    EXPECT_NEAR (end (meterSeries, 56), start1 + 2.81 * 56, 0.5);
}

TEST (RingFrames, DefaultThemeStrokesHaveRoundCapsAndVolumeFrameOneIsADot)
{
    const OnDeviceImageProvider p (lumavoThemes::Default, HardwareType::MixScreen);
    // Past the end of meter frame 20, a square cap would fill the corner a round one leaves out.
    const auto meter = theme1Frame (p, meterSeries, 20);
    const auto endAngle = start1 + 2.81 * 20;
    const auto endPoint = onRing (meterSeries.centre, radius1, endAngle);
    // With a centre of 0, 0 and a radius of 1, onRing gives a unit vector, so the offsets below
    // are distances in display pixels along and across the stroke.
    const auto tangent = onRing ({ 0, 0 }, 1.0, endAngle + 90.0); // clockwise direction
    const auto outward = onRing ({ 0, 0 }, 1.0, endAngle);
    // The cap is a half disc of radius 10.5. A point 9 ahead lies inside it, but 8.5 ahead and 9
    // outward is 12.4 from the end point, outside the disc and yet inside the square a flat-ended
    // cap would fill.
    EXPECT_TRUE (paintedAt (meter, endPoint + tangent * 9.0, scale));                     // within the cap
    EXPECT_FALSE (paintedAt (meter, endPoint + tangent * 8.5 + outward * 9.0, scale, 1)); // the corner

    // Frame 1 has no sweep, so the two round caps meet in a disc of radius 3 at the start. Offsets
    // of 2.5 along an axis are inside it, while 2.4 both ways is 3.4 away and outside.
    const auto dot = theme1Frame (p, volumeSeries, 1);
    const auto start = onRing (volumeSeries.centre, radius1, start1);
    EXPECT_TRUE (paintedAt (dot, start, scale));
    EXPECT_TRUE (paintedAt (dot, start + juce::Point<double> (2.5, 0), scale));
    EXPECT_TRUE (paintedAt (dot, start + juce::Point<double> (0, -2.5), scale));
    EXPECT_FALSE (paintedAt (dot, start + juce::Point<double> (2.4, 2.4), scale));
    // A disc of diameter 6: about 28 display pixels.
    EXPECT_NEAR (paintedCount (dot) / (scale * scale), juce::MathConstants<double>::pi * 9.0, 4.0);
}

//==============================================================================
constexpr juce::Point<double> volumeCentre2 { 60.37, 60.37 }, meterCentre2 { 69.3, 69.3 };
// The volume's centre less its radius is 4.5, half its stroke of 9, so the ring touches the canvas
// edge. For the meter it is 2.2 with a half stroke of 2, so its outer edge is at 0.2.
constexpr double volumeRadius2 = 55.87, meterRadius2 = 67.1;

// The same area is passed for each frame, which the tests comparing two frames pixel by pixel rely
// on.
juce::Image frameOf (const juce::Drawable* d)
{
    EXPECT_NE (d, nullptr);
    return d != nullptr ? renderDrawable (*d, scale, { 0, 0, 121, 121 }) : juce::Image();
}

TEST (RingFrames, NeumorphicFramesRunClockwiseFromTheBottom)
{
    for (auto theme : { lumavoThemes::Neumorphic, lumavoThemes::NeumorphicDark })
    {
        SCOPED_TRACE ((int) theme);
        const OnDeviceImageProvider p (theme, HardwareType::MixScreen);
        // Half the stroke as an angle along the centre line: about 4.6 degrees for the volume and
        // 1.7 for the meter.
        const auto capV = juce::radiansToDegrees (4.5 / volumeRadius2), capM = juce::radiansToDegrees (2.0 / meterRadius2);
        // Each level adds 3.6 degrees from the bottom at 180, so level 10 ends at 216 and level 75
        // at 450, a quarter turn past the top.
        for (auto [k, endAngle] : { std::pair { 25, 270.0 }, std::pair { 50, 360.0 }, std::pair { 75, 450.0 }, std::pair { 10, 216.0 } })
        {
            EXPECT_NEAR (paintedUntil (frameOf (p.getVolumeFrame (k)), volumeCentre2, volumeRadius2, 180.5) - capV, endAngle, 0.6) << k;
            EXPECT_NEAR (paintedUntil (frameOf (p.getMeterFrame (k)), meterCentre2, meterRadius2, 180.5) - capM, endAngle, 0.6) << k;
        }
        // Level 100: a closed circle, every angle painted.
        const auto full = frameOf (p.getVolumeFrame (100));
        // Fatal, so a broken ring stops at its first gap instead of reporting each missing angle.
        for (double a = 0; a < 360.0; a += 1.0)
            ASSERT_TRUE (paintedAt (full, onRing (volumeCentre2, volumeRadius2, a), scale)) << a;
        // Stroke 9 reaching the canvas edge; the meter's 4 wide.
        EXPECT_TRUE (paintedAt (full, { 0.3, volumeCentre2.y }, scale));
        EXPECT_FALSE (paintedAt (full, { 9.5, volumeCentre2.y }, scale, 1));
        const auto meter = frameOf (p.getMeterFrame (99));
        // The meter's stroke is centred on x = 2.2 and runs from 0.2 to 4.2. The point at 0.6 must
        // be painted, the one at 4.8 must not, and the colour is read on the centre itself.
        EXPECT_TRUE (paintedAt (meter, { 69.3 - 67.1 - 1.6, 69.3 }, scale));
        EXPECT_FALSE (paintedAt (meter, { 69.3 - 67.1 + 2.6, 69.3 }, scale, 1));
        EXPECT_TRUE (sameColour (meter.getPixelAt ((int) (2.2 * scale), (int) (69.3 * scale)), juce::Colour (0xff3e3e54), 2));
        // Frame 0 holds a document that draws nothing.
        EXPECT_EQ (paintedCount (frameOf (p.getVolumeFrame (0))), 0);
        EXPECT_EQ (paintedCount (frameOf (p.getMeterFrame (0))), 0);
    }
}

/** The colour of the strongest pixel in a column. */
juce::Colour strongestInColumn (const juce::Image& image, int x)
{
    // Starts fully transparent, so an empty column returns alpha 0. On equal alpha the topmost
    // pixel is kept.
    juce::Colour best;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
            best = image.getPixelAt (x, y);
    return best;
}

TEST (RingFrames, TheGradientSpansThePaintedRingFromItsLeftmostToItsRightmostPixel)
{
    struct Variant
    {
        lumavoThemes theme;
        juce::Colour first, last;
    };
    for (const auto& v : { Variant { lumavoThemes::Neumorphic, juce::Colour (0xffdd00ff), juce::Colour (0xff1cacff) },
                           Variant { lumavoThemes::NeumorphicDark, juce::Colour (0xfff15d47), juce::Colour (0xffee2964) } })
    {
        const OnDeviceImageProvider p (v.theme, HardwareType::MixScreen);
        // The short frames matter most here: a gradient laid over the full ring instead of the
        // painted part would show hardly any colour change across frame 1.
        for (int k : { 1, 20, 40, 60, 100 })
        {
            const auto image = frameOf (p.getVolumeFrame (k));
            // The starting values make the check after the loop fail if no column is solid enough,
            // so an empty frame can't pass.
            int left = image.getWidth(), right = -1;
            for (int x = 0; x < image.getWidth(); ++x)
                if (strongestInColumn (image, x).getAlpha() >= 200)
                {
                    left = std::min (left, x);
                    // Columns are visited from left to right, so the last one to qualify is the
                    // rightmost.
                    right = x;
                }
            ASSERT_LT (left, right) << k;
            EXPECT_TRUE (sameColour (strongestInColumn (image, left), v.first, 12)) << k << " " << strongestInColumn (image, left).toDisplayString (true);
            EXPECT_TRUE (sameColour (strongestInColumn (image, right), v.last, 12)) << k << " " << strongestInColumn (image, right).toDisplayString (true);
        }
    }
}

TEST (RingFrames, NarrowedVolumeFramesAreDrawnInPlaceAndMetersAreTheSameInBothVariants)
{
    const OnDeviceImageProvider light (lumavoThemes::Neumorphic, HardwareType::MixScreen);
    const OnDeviceImageProvider dark (lumavoThemes::NeumorphicDark, HardwareType::MixScreen);
    for (const auto* p : { &light, &dark })
    {
        const auto full = frameOf (p->getVolumeFrame (100));
        for (int k = 49; k <= 75; ++k)
        {
            const auto frame = frameOf (p->getVolumeFrame (k));
            // Counts pixels that are mostly opaque in this frame where the full ring has nothing
            // at all. Edge pixels that are merely blended differently don't count.
            int outside = 0;
            for (int y = 0; y < frame.getHeight(); ++y)
                for (int x = 0; x < frame.getWidth(); ++x)
                    outside += frame.getPixelAt (x, y).getAlpha() > 128 && full.getPixelAt (x, y).getAlpha() == 0 ? 1 : 0;
            EXPECT_EQ (outside, 0) << "frame " << k << " leaves the full ring's place";
            // Its tip is where the full ring has it.
            EXPECT_TRUE (paintedAt (frame, onRing (volumeCentre2, volumeRadius2, 180.0 + 3.6 * k - 1.0), scale)) << k;
        }
    }
    for (int k : { 1, 33, 99, 100 })
    {
        const auto a = frameOf (light.getMeterFrame (k)), b = frameOf (dark.getMeterFrame (k));
        // Compared without tolerance: a single pixel that differs between the two variants fails
        // the test.
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << k;
    }
}
} // namespace
