// The vertical mixer fader: the handle's travel, the meter's smoothing, segments, colours and
// dimming against a computation of the meter curve written out here, repaints confined to the meter
// area, and the mute toggles and A/B selector. The poll thread is stopped so that each test sets the
// levels it publishes.
#include "../ui/UiTestHelpers.h"
#include "MixerPagesTestSupport.h"

#include "mixerpages/MixDeviceUIInterfaces.h"
#include "mixerpages/MixerSlider.h"

#include <cmath>

using namespace olvex::test;

// Checks the vertical fader by driving it directly and comparing its handle, meter, repaints and
// reports with figures computed independently here. Levels enter through the stopped poll thread's
// peaks and are smoothed by updatePeak, or are written straight into the displayed pair when only
// the drawing is under test. Drawing then maps the displayed level and the gain through the meter
// curve to fifty segments. Reports collects what the fader tells its owner and accumulates over a
// test, so counts and sizes there are running totals.
struct MixerSliderTestAccess
{
    static MixerSliderDragControl& handle (MixerSlider& f) { return f.dragControl; }
    static juce::DrawableButton& toggle (MixerSlider& f, bool personal) { return personal ? *f.personalMuteButton : *f.audienceMuteButton; }
    static juce::TextButton& selector (MixerSlider& f) { return f.monitorDeviceSelectButton; }
    // Returned by reference so that a test can plant a level without the smoothing. Index 0 is the
    // left channel and index 1 the right.
    static std::array<float, 2>& displayed (MixerSlider& f) { return f.displayedPeaks; }
};
using Access = MixerSliderTestAccess;

namespace
{
// Keeps each kind of callback in its own list in order of arrival, so a test can also prove that a
// callback did not come.
struct Reports : MixerSlider::Listener
{
    std::vector<float> values;
    std::vector<bool> personal, audience, selectors;
    int clicks = 0;
    void sliderValueChanged (float v, MixerSlider*) override { values.push_back (v); }
    void personalMuteStateChange (bool m) override { personal.push_back (m); }
    void audienceMuteStateChange (bool m) override { audience.push_back (m); }
    void sliderClicked (MixerSlider*) override { ++clicks; }
    void monitorDeviceSelectorClicked (bool a) override { selectors.push_back (a); }
};

// Stands in for the device's meter and keeps every level it is sent, including repeated ones.
struct ScreenMeter : IPeakMeterListener
{
    std::vector<float> levels;
    void updateMeterLevel (const float& level) override { levels.push_back (level); }
};

// The meter scale as the fader's design states it, in double precision.
double curve (double x)
{
    // The added term vanishes at 0 and 1, so both ends of the scale stay put and levels in between
    // are lifted: 0.8 becomes about 0.899.
    return x + 7.0 * std::pow (x, 4.667) * (1.0 - x) * (1.0 - x);
}
double percent (double y)
{
    // The lowest tenth of the range counts as nothing and the rest is stretched to 0 to 100, so
    // 0.1 gives 0 and 0.5 gives about 44.4.
    return y < 0.0 ? 0.0 : 100.0 * std::clamp ((std::min (y, 1.0) - 0.1) / 0.9, 0.0, 1.0);
}
double post (double n, double g, double v)
{
    // The level is moved onto the 0.1 to 1 range, scaled by the gain, and moved back. For n = 0.8
    // and g = 0.5 that is 0.5 * 0.82 = 0.41, or about 34.4 percent.
    const double p = 100.0 * std::clamp ((std::clamp (g, 0.0, 1.0) * (0.1 + 0.9 * n) - 0.1) / 0.9, 0.0, 1.0);
    // A gain of 0.1 or less has a percentage of 0, and the guard then avoids a division by zero
    // and gives an empty meter. When gain and fader value are equal the ratio is 1 and has no
    // effect.
    const double ratio = percent (g) > 0.0 ? percent (v) / percent (g) : 0.0;
    return 100.0 * curve (std::clamp (ratio * p / 100.0, 0.0, 1.0));
}

constexpr int faderWidth = 80, faderHeight = 450; // unit d = 40, as a strip lays it out

class MixerFader : public MixerPagesTest
{
protected:
    std::unique_ptr<MixerSlider> make (mixerRecordingDevice output, HardwareType type = HardwareType::Mix)
    {
        // The fader is handed the address of the fixture's look and listener. As a local of the
        // test body it is destroyed before the fixture's members, so neither pointer outlives its
        // target.
        auto f = std::make_unique<MixerSlider> (output, &look, &reports, "Fader", type);
        f->getPeakMeterPollThread().stopThread (1000); // the test publishes the levels
        f->setBounds (0, 0, faderWidth, faderHeight);
        f->setVisible (true);
        return f;
    }
    // Shared by every fader made in one test. GoogleTest builds a new fixture for each test, so
    // nothing carries over between tests.
    Reports reports;
};
} // namespace

TEST_F (MixerFader, TheHandleFollowsTheValueAndDragsStayInItsTravelVertically)
{
    auto fader = make (mixerRecordingDevice::PersonalMix);
    auto& handle = Access::handle (*fader);
    // The handle's top travels 333 pixels, from 343 at value 0 up to 10 at value 1. Half way is
    // 176.5, which lands on 177.
    const std::tuple<float, int> placements[] { { 0.0f, 343 }, { 0.5f, 177 }, { 1.0f, 10 } };
    for (auto [value, y] : placements)
    {
        fader->setValue (value);
        EXPECT_EQ (handle.getBounds(), juce::Rectangle<int> (10, y, 60, 20)) << value;
        EXPECT_FLOAT_EQ (fader->getPeakMeterPollThread().volumeScale.load(), value);
    }
    EXPECT_TRUE (reports.values.empty()) << "the owner's setter tells nobody";

    const struct
    {
        juce::Point<int> move;
        int y;
        float value;
    } drags[] { { { 25, -1000 }, 10, 1.0f }, { { -40, 2000 }, 343, 0.0f }, { { 7, -166 }, 177, 1.0f - 167.0f / 333.0f } };
    // Each drag starts where the last one ended. The first two overshoot and stop at the ends, and
    // the third goes up 166 from 343 to 177. The sideways part of each move must leave x at 10.
    for (const auto& drag : drags)
    {
        const juce::Point<int> grip { 30, 10 };
        pressAndDrag (handle, grip, drag.move);
        EXPECT_EQ (handle.getPosition(), juce::Point<int> (10, drag.y));
        ASSERT_FALSE (reports.values.empty());
        // The value is read back from the whole-pixel position, so the third drag reports 1 - 167
        // / 333, about 0.4985, and not 0.5.
        EXPECT_NEAR (reports.values.back(), drag.value, 1e-5f);
        EXPECT_NEAR (fader->getValue(), drag.value, 1e-5f);
    }
    EXPECT_EQ (reports.clicks, 3) << "each press on the handle selects the fader";
    fader->mouseDown (mouseAt (*fader, { 5, 400 }));
    EXPECT_EQ (reports.clicks, 4) << "so does a press on the body";

    // Values outside 0 to 1 are clamped before they are reported.
    fader->mixerSliderValueChanged (1.2f);
    EXPECT_EQ (reports.values.back(), 1.0f);
    fader->mixerSliderValueChanged (-0.5f);
    EXPECT_EQ (reports.values.back(), 0.0f);
}

TEST_F (MixerFader, TheMeterRisesFastFallsSlowlyAndDropsToZeroBelowHalfAPercent)
{
    auto fader = make (mixerRecordingDevice::PersonalMix);
    auto& poll = fader->getPeakMeterPollThread();
    auto& shown = Access::displayed (*fader);
    poll.leftPeak = 100.0f;
    poll.rightPeak = 0.8f;
    fader->updatePeak();
    // A rising level covers 60 percent of the remaining distance in each step: 0 to 60, then 60 +
    // 0.6 * 40 = 84.
    EXPECT_FLOAT_EQ (shown[0], 60.0f);
    EXPECT_FLOAT_EQ (shown[1], 0.0f) << "0.48 reads as silence";
    fader->updatePeak();
    EXPECT_FLOAT_EQ (shown[0], 84.0f);
    poll.leftPeak = 0.0f;
    fader->updatePeak();
    // A falling level covers only 8 percent of the distance, so towards 0 it keeps 0.92 of its
    // value in each step.
    EXPECT_FLOAT_EQ (shown[0], 84.0f * 0.92f);
    // Chosen to end just under the threshold: 0.54 * 0.92 is 0.4968, which is below 0.5 and snaps
    // to 0.
    shown[0] = 0.54f;
    fader->updatePeak();
    EXPECT_FLOAT_EQ (shown[0], 0.0f);
}

TEST_F (MixerFader, SegmentsColoursAndDimmingFollowTheCurveForLevelsGainsAndMutes)
{
    const juce::Colour well (0xff0e0e11), meter (0xff31b3aa), top (0xffffca14), grey (0xff7b797f), monitor (0xff6cc16d);
    // level is the displayed percentage and value the fader position. The fader at 0.05 lies below
    // the bottom tenth of the scale, so its post-fader level is 0 and its lit segments are all
    // dimmed.
    const struct Case
    {
        float level, value;
        bool muted, ignoresMute;
        mixerRecordingDevice output;
        bool selector;
    } cases[] {
        { 80.0f, 1.0f, false, false, mixerRecordingDevice::PersonalMix, false },
        { 80.0f, 0.5f, false, false, mixerRecordingDevice::PersonalMix, false },
        { 99.0f, 0.3f, false, false, mixerRecordingDevice::AudienceMix, false },
        { 80.0f, 0.5f, true, false, mixerRecordingDevice::PersonalMix, false },
        { 80.0f, 0.5f, true, true, mixerRecordingDevice::PersonalMix, false },
        { 97.0f, 0.05f, false, false, mixerRecordingDevice::PersonalMix, false },
        { 60.0f, 0.7f, false, false, mixerRecordingDevice::ChatMix, false },
        { 70.0f, 0.6f, false, false, mixerRecordingDevice::PersonalMix, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.level) + " at " + juce::String (c.value) + (c.muted ? " muted" : "") + (c.selector ? " selector" : ""));
        // A new fader for each case keeps the mute and selector state of one case out of the next.
        auto fader = make (c.output);
        fader->setValue (c.value);
        fader->setMuteToggleState (c.muted);
        fader->setMeterIgnoresMute (c.ignoresMute);
        if (c.selector)
            fader->setMonitorSelectorMode (true); // not selected: grey
        Access::displayed (*fader) = { c.level, 0.0f };
        const auto image = renderComponent (*fader, faderWidth, faderHeight);

        const double d = faderHeight / 11.25;
        // A mute takes the gain to 0 but leaves the fader value alone, so the segments stay
        // visible and are only dimmed, unless the meter is told to ignore the mute.
        const double g = c.muted && ! c.ignoresMute ? 0.0 : c.value;
        // The pre-fader level sets how many segments show at all. For 80 the curve gives 89.9,
        // rounded to 90.
        const int pre = (int) (100.0 * curve (c.level / 100.0) + 0.5);
        const double postLevel = post (c.level / 100.0, g, c.value);
        // The level is rounded first and then halved as an integer, two percent to a segment. For
        // 80 at 0.5 it is about 36.5, giving segment 18 as the last bright one. With no level, -1
        // leaves even segment 0 dimmed.
        const int postSegment = postLevel > 0.0 ? (int) (postLevel + 0.5) / 2 : -1;
        const double wellX = faderWidth / 2.0 - 0.375 * d, wellBottom = 0.5 * d + 0.5 + 8.325 * d + 0.5;
        // Fifty segments share the height with 51 one-pixel gaps, which gives (333.5 - 51) / 50 =
        // 5.65 pixels each and a pitch of 6.65.
        const double s = (8.325 * d + 0.5 - 51.0) / 50.0;
        const auto handle = Access::handle (*fader).getBounds().expanded (1);
        for (int i = 0; i < 50; ++i)
        {
            const int x = (int) (wellX + (0.25 * d + 0.5) / 2.0);
            // Samples the middle of the segment, counted upwards from the bottom: y is 350 for
            // segment 0 and 24 for segment 49. The middle keeps the sample away from blended
            // edges.
            const int y = (int) (wellBottom - (i + 1) * (s + 1.0) + s / 2.0);
            if (handle.contains (x, y))
                continue; // the handle is drawn over the meter
            juce::Colour expected = well;
            // The comparison is inclusive, so a level of 90 lights segments 0 to 45, of which 43
            // to 45 take the top colour.
            if (i <= pre / 2)
            {
                const auto colour = c.selector ? grey : (i >= 43 ? top : meter);
                // Segments between the post-fader and pre-fader levels are drawn at a quarter
                // opacity over the well.
                expected = i > postSegment ? well.overlaidWith (colour.withMultipliedAlpha (0.25f)) : colour;
            }
            const auto got = image.getPixelAt (x, y);
            // The allowance of 6 over the three channels together absorbs rounding in the blending
            // while still telling the colours apart.
            EXPECT_LE (std::abs (got.getRed() - expected.getRed()) + std::abs (got.getGreen() - expected.getGreen())
                           + std::abs (got.getBlue() - expected.getBlue()),
                       6)
                << "segment " << i << ": " << got.toDisplayString (false) << " not " << expected.toDisplayString (false);
        }
        // The silent right channel still shows its bottom segment, dimmed.
        const int rx = (int) (faderWidth / 2.0 + 0.125 * d + (0.25 * d + 0.5) / 2.0);
        // At level 0 the rounded index is still 0 and the comparison is inclusive, so one segment
        // remains on the silent side. Testing for any colour but the well is enough here.
        EXPECT_NE (image.getPixelAt (rx, (int) (wellBottom - (s + 1.0) + s / 2.0)), well);
        if (c.level == 80.0f && c.value == 0.5f && ! c.muted)
            saveSnapshot (image, "mixer_fader_meter");
    }
    juce::ignoreUnused (monitor);
}

TEST_F (MixerFader, TheDeviceMeterGetsTheSameLevelAndRepaintsStayInTheMeterAreaOnlyOnChange)
{
    auto fader = make (mixerRecordingDevice::PersonalMix, HardwareType::MixScreen);
    fader->setValue (0.5f);
    ScreenMeter screen;
    fader->setPeakMeterListener (&screen);
    RepaintLog* log = new RepaintLog();
    // The component takes ownership of the log, hence the plain new with no matching delete.
    fader->setCachedComponentImage (log);
    // Drops the repaints caused by the set-up, so that the next count covers updatePeak alone.
    log->areas.clear();

    auto& poll = fader->getPeakMeterPollThread();
    fader->updatePeak();
    EXPECT_TRUE (screen.levels.empty()) << "only the active fader feeds the device";
    ASSERT_EQ (log->areas.size(), 1u) << "the first step always repaints";
    const double d = faderHeight / 11.25;
    const auto area = juce::Rectangle<double> (faderWidth / 2.0 - 0.375 * d, 0.5 * d + 0.5, 0.75 * d + 0.5, 8.325 * d + 0.5);
    // The meter area is rounded outwards to whole pixels and widened by 2 on each side: 23, 18, 35
    // by 338. The width of 35 stays below half the fader's 80.
    EXPECT_EQ (log->areas[0], area.getSmallestIntegerContainer().expanded (2));
    EXPECT_LT (log->areas[0].getWidth(), faderWidth / 2);

    fader->setActiveFader (true);
    log->areas.clear();
    fader->updatePeak();
    EXPECT_TRUE (log->areas.empty()) << "nothing changed";
    // The device gets a level on each step while the fader is active, even when nothing changed
    // and no repaint was needed.
    ASSERT_EQ (screen.levels.size(), 1u);
    EXPECT_EQ (screen.levels[0], 0.0f);

    poll.leftPeak = poll.rightPeak = 50.0f;
    fader->updatePeak(); // displayed 30
    // Both channels moved, yet the step asks for a single repaint.
    ASSERT_EQ (log->areas.size(), 1u);
    // The peak of 50 is smoothed to 30 in its first step, so the expected level uses 0.3 and comes
    // to about 9.45 on the 0 to 100 scale. The device is sent the post-fader level.
    EXPECT_NEAR (screen.levels.back(), post (0.3, 0.5, 0.5), 1e-3);
    // Detaching destroys the log, so the pointer must not be used after this line.
    fader->setCachedComponentImage (nullptr);
}

TEST_F (MixerFader, OnlyTheOwnOutputsToggleShowsAndTheSelectorReportsAnAssignedUnselectedDevice)
{
    for (int o = 1; o <= 6; ++o)
    {
        auto fader = make ((mixerRecordingDevice) o);
        EXPECT_EQ (Access::toggle (*fader, true).isVisible(), o == 1) << o;
        EXPECT_EQ (Access::toggle (*fader, false).isVisible(), o == 2) << o;
        fader->setMuteToggleState (true);
        // The mute state blanks the gain only for the two outputs that have a toggle. The other
        // four keep the fader's value although the same call was made.
        EXPECT_EQ (fader->getPostFaderGain(), o <= 2 ? 0.0f : fader->getValue()) << o;
    }

    auto personal = make (mixerRecordingDevice::PersonalMix);
    EXPECT_EQ (Access::toggle (*personal, true).getBounds(), juce::Rectangle<int> (5, 370, 70, 70));
    // Synchronous notification makes the listener run before the next line reads its report.
    Access::toggle (*personal, true).setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (reports.personal, std::vector<bool> { true });
    EXPECT_EQ (Access::toggle (*personal, true).getTooltip(), "Toggle personal mix mute state");

    auto fader = make (mixerRecordingDevice::PersonalMix, HardwareType::MixScreen);
    // On this fader the selector takes the place of the mute toggle. False picks device B, as the
    // tooltip shows, and the same false comes back in the click report.
    fader->setMonitorSelectorMode (false);
    auto& selector = Access::selector (*fader);
    EXPECT_TRUE (selector.isVisible());
    EXPECT_FALSE (Access::toggle (*fader, true).isVisible());
    EXPECT_EQ (selector.getTooltip(), "Switch to Listening Device B");

    // The last field is the total number of reports so far, not the number per click: the first
    // click reports, the next meets a selected device and the third an unassigned one, so it stays
    // at 1.
    const struct
    {
        bool selected, assigned;
        size_t reports;
    } clicks[] { { false, true, 1 }, { true, true, 1 }, { false, false, 1 } };
    for (const auto& click : clicks)
    {
        fader->setMonitorDeviceState (click.selected, click.assigned, false);
        fader->buttonClicked (&selector);
        EXPECT_EQ (reports.selectors.size(), click.reports);
    }
    EXPECT_EQ (reports.selectors, std::vector<bool> { false });

    fader->setMonitorDeviceState (true, true, true);
    EXPECT_EQ (fader->getPostFaderGain(), 0.0f) << "a muted monitor device blanks the meter";
    fader->setMonitorDeviceState (true, true, false);
    // Once set, the function supplies the post-fader gain from the fader value, so 0.8 yields 0.4.
    fader->setPostFaderGainFunction ([] (float v) { return v / 2.0f; });
    fader->setValue (0.8f);
    EXPECT_FLOAT_EQ (fader->getPostFaderGain(), 0.4f);
    Access::displayed (*fader) = { 70.0f, 70.0f };
    const auto image = renderComponent (*fader, faderWidth, faderHeight);
    saveSnapshot (image, "mixer_fader_selector_b");
    int letter = 0;
    for (int y = 370; y < 440; ++y)
        for (int x = 5; x < 75; ++x)
            letter += image.getPixelAt (x, y) == juce::Colour (0xff6cc16d) ? 1 : 0;
    EXPECT_GT (letter, 200) << "the selected device's letter and outline in the monitor colour";
}
