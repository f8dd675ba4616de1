// The monitor panels' horizontal fader: handle placement and dragging, the meter's smoothing on
// the manual clock, and its drawing checked pixel by pixel against the meter curve worked out
// here on its own.
#include "mixerpages/FaderMeterScale.h"
#include "mixerpages/HorizontalSlider.h"

#include "MixerPagesTestSupport.h"

#include <cmath>

// Tests the horizontal fader from three sides. The volume and drag tests read the handle's bounds
// and a log of listener calls. The meter test steps the timer with the manual clock while a real
// poll thread supplies the peaks, so it waits for that thread before reading levels. The drawing
// test bypasses both by writing the displayed levels directly, renders the slider, and compares
// one pixel per segment with a separate calculation of how far the meter should reach before and
// after the fader.
struct HorizontalSliderTestAccess
{
    static std::array<float, 2> displayed (HorizontalSlider& s) { return s.displayedPeaks; }
    static void setDisplayed (HorizontalSlider& s, float l, float r) { s.displayedPeaks = { l, r }; }
    static HorizontalSliderDragControl& handle (HorizontalSlider& s) { return s.dragControl; }
};

namespace olvex::test
{
namespace
{
using Access = HorizontalSliderTestAccess;

// Keeps each reported volume in order, so a missing or extra notification fails a comparison as
// well as a wrong value.
struct VolumeLog : HorizontalSlider::Listener
{
    void volumeLevelSliderChanged (float v) override { volumes.push_back (v); }
    std::vector<float> volumes;
};

struct FixedMeter : IPeakMeter
{
    explicit FixedMeter (float level) : peak (level) {}
    void getChannelsPeaks (float& l, float& r) override { l = r = peak.load(); }
    float getPeakValue() override { return peak.load(); }
    juce::String getName() override { return "Speakers"; }
    bool representsThisAudioSource (const juce::String& s) override { return s == getName(); }
    juce::String getAudioSourceName() override { return getName(); }
    std::atomic<float> peak;
};

struct HalfGain : HorizontalSlider::GainMapping
{
    float postFaderGain (float position) override { return position * 0.5f; }
};

// Positions are in c's own coordinates. The last argument marks the event as a drag whenever the
// pointer has left the press point.
juce::MouseEvent leftMouse (juce::Component& c, juce::Point<int> pos, juce::Point<int> down)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, now, down.toFloat(), now, 1, pos != down);
}

/** Presses the handle at its middle and drags it by delta. */
void dragHandle (HorizontalSlider& s, juce::Point<int> delta)
{
    auto& handle = Access::handle (s);
    const juce::Point<int> from { handle.getWidth() / 2, handle.getHeight() / 2 };
    handle.mouseDown (leftMouse (handle, from, from));
    handle.mouseDrag (leftMouse (handle, from + delta, from));
}

class HorizontalSliderTest : public MixerPagesTest
{
protected:
    VolumeLog log;
    HorizontalSlider slider { &log };
};

TEST_F (HorizontalSliderTest, SetVolumePlacesTheHandleWithoutTellingTheListener)
{
    slider.setBounds (0, 0, 225, 30);
    slider.setVolume (0.5f);
    // The 10-pixel handle leaves 225 - 10 = 215 pixels of travel; half of that is 107.5, placed at
    // 108.
    EXPECT_EQ (Access::handle (slider).getBounds(), juce::Rectangle<int> (108, 3, 10, 24));
    EXPECT_TRUE (log.volumes.empty());

    slider.setVolume (1.0f);
    EXPECT_EQ (Access::handle (slider).getRight(), 225);
    slider.setVolume (0.0f);
    EXPECT_EQ (Access::handle (slider).getX(), 0);
    EXPECT_EQ (slider.getPollThread().volumeScale.load(), 0.0f);
}

TEST_F (HorizontalSliderTest, DraggingMovesHorizontallyAndClampsToTheEnds)
{
    slider.setBounds (0, 0, 225, 30);
    const auto y = Access::handle (slider).getY();

    dragHandle (slider, { 43, 17 });
    EXPECT_EQ (Access::handle (slider).getX(), 43);
    EXPECT_EQ (Access::handle (slider).getY(), y) << "the handle never moves vertically";

    dragHandle (slider, { 1000, -9 });
    EXPECT_EQ (Access::handle (slider).getRight(), 225);
    dragHandle (slider, { -1000, 0 });
    EXPECT_EQ (Access::handle (slider).getX(), 0);
    EXPECT_EQ (Access::handle (slider).getY(), y);

    EXPECT_EQ (log.volumes, (std::vector<float> { 0.2f, 1.0f, 0.0f })) << "43 of 215 px is 20";
    EXPECT_EQ (slider.getPollThread().volumeScale.load(), 0.0f);
}

TEST_F (HorizontalSliderTest, ATrackNoWiderThanTheHandleReportsOnlyTheEnds)
{
    // With no travel left there is no fraction to report, so the direction of the drag alone picks
    // 1 or 0 while the handle stays at 0.
    for (int width : { 5, 3 })
    {
        log.volumes.clear();
        slider.setBounds (0, 0, width, 30);
        dragHandle (slider, { 2, 0 });
        dragHandle (slider, { -4, 0 });
        EXPECT_EQ (log.volumes, (std::vector<float> { 1.0f, 0.0f })) << width << " px";
        EXPECT_EQ (Access::handle (slider).getX(), 0);
    }
}

TEST_F (HorizontalSliderTest, MeterRisesQuicklyFallsSlowlyAndStopsWhenItsMeterIsRemoved)
{
    using olvex::faderMeter::smooth;
    // A rise covers 60 % of the gap: 48 of 80, then 0.6 x 32 = 19.2 more. A fall covers 8 %: 4 of
    // 50. Results under 0.5 become 0, as with 0.6 x 0.8 = 0.48.
    EXPECT_FLOAT_EQ (smooth (0.0f, 80.0f), 48.0f);
    EXPECT_FLOAT_EQ (smooth (48.0f, 80.0f), 67.2f);
    EXPECT_FLOAT_EQ (smooth (50.0f, 0.0f), 46.0f);
    EXPECT_EQ (smooth (0.0f, 0.8f), 0.0f) << "below half a percent is silence";
    EXPECT_EQ (smooth (0.54f, 0.0f), 0.0f);

    slider.setBounds (0, 0, 225, 30);
    auto meter = std::make_shared<FixedMeter> (80.0f);
    slider.addPeakForDevice (meter);
    ASSERT_TRUE (slider.isMeterRunning());

    // Each step shows what the last poll found, then wakes the poll thread for the next.
    clock.advance (HorizontalSlider::meterIntervalMs);
    // The manual clock drives the timer but not the poll thread, so the thread's result has to be
    // awaited in real time.
    ASSERT_TRUE (waitForOtherThread ([&] { return slider.getPollThread().leftPeak.load() == 80.0f; })) << "the poll thread did not poll";
    // The thread may have made its first poll before that step read it, or only after.
    if (Access::displayed (slider)[0] == 0.0f) clock.advance (HorizontalSlider::meterIntervalMs);
    EXPECT_FLOAT_EQ (Access::displayed (slider)[0], 48.0f);
    clock.advance (HorizontalSlider::meterIntervalMs);
    EXPECT_FLOAT_EQ (Access::displayed (slider)[1], 67.2f);

    slider.removePeakForDevice ("Speakers");
    EXPECT_FALSE (slider.isMeterRunning());
    // Removal clears the levels at once instead of letting them fall 8 % a step, and the second of
    // clock time that follows must not bring them back.
    EXPECT_EQ (Access::displayed (slider), (std::array<float, 2> { 0.0f, 0.0f }));
    clock.advance (1000);
    EXPECT_EQ (Access::displayed (slider), (std::array<float, 2> { 0.0f, 0.0f }));
}

// --- drawing -------------------------------------------------------------------------------------

// The meter curve and the post-fader level, worked out from their definitions in double precision.
double refCurve (double x) { return x + 7.0 * std::pow (x, 4.667) * std::pow (1.0 - x, 2.0); }
// Maps a handle position or gain to percent: anything up to 0.1 is 0, 0.55 is 50, and 1 or more is
// 100.
double refPct (double y) { return y < 0 ? 0 : 100.0 * std::clamp ((std::min (y, 1.0) - 0.1) / 0.9, 0.0, 1.0); }
// n is the pre-fader level, v the handle position and g the gain after the fader. The gain is
// applied to the level on the 0.1 to 1 scale, then the result is rescaled by handle percent over
// gain percent. For n 0.6, v 1 and g 0.5, 0.5 x 0.64 = 0.32 gives p 24.4 and the ratio is 2.25, so
// the curve is taken at 0.55 and the result is about 63.7.
double refPost (double n, double v, double g)
{
    const double p = 100.0 * std::clamp ((std::clamp (g, 0.0, 1.0) * (0.1 + 0.9 * n) - 0.1) / 0.9, 0.0, 1.0);
    const double ratio = refPct (g) > 0 ? refPct (v) / refPct (g) : 0.0;
    return 100.0 * refCurve (std::clamp (ratio * p / 100.0, 0.0, 1.0));
}

enum class Seg
{
    none,
    dim,
    lit
};

/** What each segment of one channel should show: none beyond the pre-fader level, lit up to the
    post-fader level, dim between. */
std::vector<Seg> expectedSegments (double level, double otherLevel, double v, double g)
{
    const auto pre = [] (double d) { return (int) (100.0 * refCurve (std::clamp (d / 100.0, 0.0, 1.0)) + 0.5); };
    std::vector<Seg> segs (50, Seg::none);
    // Silence in both channels draws no segments. If only one is silent it still gets segment 0,
    // because the loop below includes index 0.
    if (pre (level) <= 0 && pre (otherLevel) <= 0)
        return segs;
    const auto post = refPost (level / 100.0, v, g);
    // Each segment spans 2 percent. The -1 keeps segment 0 dim when nothing passes the fader;
    // rounding 0 would give index 0 and light it. For level 60 with the handle at 1 and half gain,
    // 63.7 rounds to 64 and lights up to segment 32, while the pre-fader 70.3 dims the rest up to
    // 35.
    const int lit = post > 0 ? (int) (post + 0.5) / 2 : -1;
    for (int i = 0; i <= pre (level) / 2 && i < 50; ++i)
        segs[(size_t) i] = i > lit ? Seg::dim : Seg::lit;
    return segs;
}

TEST_F (HorizontalSliderTest, DrawsPreFaderSegmentsDimAndPostFaderSegmentsLit)
{
    struct Case
    {
        float left, right, handle;
        bool halfGain;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, false },   // only the wells
        { 50.0f, 0.0f, 1.0f, false },  // the silent channel shows its first segment dim
        { 50.0f, 50.0f, 0.5f, false }, // handle at half: the top of the range dim
        { 70.0f, 30.0f, 0.0f, false }, // handle at 0: everything dim
        { 97.0f, 95.0f, 1.0f, false }, // into the top colour
        { 60.0f, 40.0f, 1.0f, true },  // the gain after the fader is half the handle
        { 60.0f, 40.0f, 0.3f, true },
    };

    constexpr int width = 551, height = 40; // 10-px segments, 1 px apart
    const auto accent = juce::Colour (0xff6cc16d);
    slider.setMeterColour (accent);
    // A visible handle would cover some of the sampled pixels.
    slider.setHandleVisible (false);
    HalfGain half;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.left) + "/" + juce::String (c.right) + " at " + juce::String (c.handle)
                      + (c.halfGain ? " half gain" : ""));
        slider.setPostFaderGainMapping (c.halfGain ? &half : nullptr);
        slider.setBounds (0, 0, width, height);
        slider.setVolume (c.handle);
        Access::setDisplayed (slider, c.left, c.right);
        const auto image = renderComponent (slider, width, height);

        const double g = c.halfGain ? c.handle * 0.5 : c.handle;
        const std::array<double, 2> levels { c.left, c.right };
        // One sample row inside each channel: y 9 and y 31 at this size, once cut to whole pixels.
        const std::array<double, 2> rowY { 0.3 * height - width / 90.0 + 4.0, 0.5 * height + width / 90.0 + 5.0 };
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto expected = expectedSegments (levels[ch], levels[1 - ch], c.handle, g);
            for (int i = 0; i < 50; ++i)
            {
                const auto px = image.getPixelAt (i * 11 + 5, (int) rowY[ch]);
                const auto colour = i >= 43 ? juce::Colour (HorizontalSlider::defaultMeterTopColour) : accent;
                const auto dim = juce::Colour (0xff0e0e11).interpolatedWith (colour, 0.25f);
                const auto near = [&] (juce::Colour a) {
                    return std::abs (a.getRed() - px.getRed()) <= 2 && std::abs (a.getGreen() - px.getGreen()) <= 2
                           && std::abs (a.getBlue() - px.getBlue()) <= 2;
                };
                // A colour matching none of the three becomes -1, which equals no expected value,
                // so it fails instead of passing as unlit.
                const auto seen = near (colour) ? Seg::lit : near (dim)                     ? Seg::dim
                                                         : near (juce::Colour (0xff0e0e11)) ? Seg::none
                                                                                            : Seg (-1);
                EXPECT_EQ ((int) seen, (int) expected[(size_t) i]) << "channel " << ch << " segment " << i;
            }
        }
    }
    // Still holds the last case, handle 0.3 and gain 0.15. For the left level, 0.15 x 0.64 = 0.096
    // is below 0.1, so nothing passes the fader and its segments are dim; the lower right level
    // fares the same.
    saveSnapshot (renderComponent (slider, width, height), "horizontal_slider_half_gain");
}

} // namespace
} // namespace olvex::test
