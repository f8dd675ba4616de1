// The screen renderer against a simulated Mix Screen: the start-up release, the push loop, the
// knob count, the overlay and the theme change's fades, on the manual clock.
#include "RendererTestSupport.h"
#include "ScreenTestSupport.h"
#include "screen/OnScreenImageFileSaveAndLoad.h"
#include "support/ComponentImages.h"

#include <gtest/gtest.h>

using namespace olvex;
using namespace olvex::test;

namespace
{
// The renderer's whole picture. A transfer matching it is a complete redraw rather than a strip or
// a knob, and strips that reach past the screen are cut to it before comparison.
const juce::Rectangle<int> fullFrame { 0, 0, 800, 480 };

// The comparison reads a transfer's position and takes the size from the picture itself, so the
// bytes have to be decoded. Bytes that don't decode give a null image of width 0, which can't
// match a non-empty rectangle.
bool isFrame (const RecordingMix::Transfer& t, juce::Rectangle<int> r)
{
    auto image = juce::ImageFileFormat::loadFrom (t.bytes.data(), t.bytes.size());
    return (int) t.x == r.getX() && (int) t.y == r.getY() && image.getWidth() == r.getWidth() && image.getHeight() == r.getHeight();
}

/** Released and loaded with a ready cache, its four knobs in use and pushing: a Mix Screen as the
    mixer page leaves it. */
struct Pushing : ::testing::Test
{
    // The order matters: the theme's cache file has to be on disk before OSDDataLoaded reads it,
    // and the clock then has to pass the restart delay before the knobs are put to use.
    Pushing()
    {
        EXPECT_TRUE (writeSyntheticCache (lumavoThemes::Default));
        r.release();
        r.renderer->OSDDataLoaded();
        RendererRig::settle();
        r.clock.advance (LumavoUIComponent::restartDelayMs);
        r.renderer->setNumberOfKnobs (4);
        // One run of the loop sends what the new knob count left pending, and the list is then
        // emptied, so a test that counts transfers starts from zero.
        r.clock.advance (LumavoUIComponent::pushPeriodMs);
        r.device->transfers.clear();
    }

    /** One run of the push loop. */
    std::vector<RecordingMix::Transfer> push()
    {
        // Emptying the list first means the result holds just what this run sent. It is returned
        // as a copy, so it stays valid when a later run empties the list again.
        r.device->transfers.clear();
        r.clock.advance (LumavoUIComponent::pushPeriodMs);
        return r.device->transfers;
    }

    RendererRig r;
};
} // namespace

class Release : public ::testing::TestWithParam<HardwareType>
{
};

// The name generator makes the cases show up as Mix and MixScreen in the test output instead of as
// 0 and 1.
INSTANTIATE_TEST_SUITE_P (Devices, Release, ::testing::Values (HardwareType::MixScreen, HardwareType::Mix),
                          [] (const auto& info) { return info.param == HardwareType::Mix ? std::string ("Mix") : std::string ("MixScreen"); });

TEST_P (Release, NothingReachesTheDeviceBeforeStartUpThenOneFullFrameAfter400ms)
{
    RendererRig r (GetParam() == HardwareType::MixScreen, GetParam());
    r.renderer->setMixerControlInterface (r.device, r.dimmer);
    r.renderer->setNumberOfKnobs (4);
    RendererRig::settle();
    // Five seconds is far longer than the 400 ms release delay, so an empty list shows that the
    // missing start-up call holds the frame back, not the time.
    r.clock.advance (5000);
    EXPECT_TRUE (r.device->transfers.empty()) << "held until the shell's start-up call";

    LumavoUIComponent::markAppStartupComplete();
    RendererRig::settle();
    // 399 ms and then 1 ms pin the delay exactly: nothing one millisecond early, one full frame at
    // 400.
    r.clock.advance (399);
    EXPECT_TRUE (r.device->transfers.empty());
    r.clock.advance (1);
    ASSERT_EQ (r.device->transfers.size(), 1u);
    EXPECT_TRUE (isFrame (r.device->transfers[0], fullFrame));

    LumavoUIComponent::markAppStartupComplete();
    RendererRig::settle();
    // More than twice the release delay, so a second release started by the repeated call would
    // have shown up as another transfer.
    r.clock.advance (1000);
    EXPECT_EQ (r.device->transfers.size(), 1u) << "a second call does nothing";

    const auto screen = r.deviceScreen();
    // The picture rebuilt from the device's transfers is compared with the renderer's own. The
    // limits on the mean and worst difference leave room for lossy compression, while a missing or
    // misplaced picture would exceed them.
    const auto [mean, worst] = difference (r.renderer->snapshotForDevice (fullFrame, false), screen, 0, 0);
    EXPECT_LT (mean, 3.0);
    EXPECT_LT (worst, 128);
    saveSnapshot (screen, GetParam() == HardwareType::Mix ? "renderer_mix_after_release" : "renderer_device_after_release");
}

TEST (Renderer, WithoutADeviceNothingRunsAndGettersCheckTheirIndex)
{
    RendererRig r;
    r.renderer->resumeDrawing();
    EXPECT_FALSE (r.renderer->isPushing());
    r.renderer->startInternalTimer();
    EXPECT_TRUE (r.device->calls.empty());
    // The valid indexes are 0 to 3, so -1 and 4 give null. The check is against the four knobs
    // that exist, not the number in use: knob 3 is returned although the count is still 0.
    EXPECT_EQ (r.renderer->getMixScreenMuteStateAndTypeListenerForKnob (-1), nullptr);
    EXPECT_EQ (r.renderer->getPeakMeterListenerForKnob (4), nullptr);
    EXPECT_NE (r.renderer->getVolumeAndMuteListenerForKnob (3), nullptr);
    EXPECT_EQ (r.renderer->getTitleSourceColourPaneListenerForKnob (0), &r.renderer->getSourcePanel (0));
    EXPECT_EQ (r.renderer->getNumberOfKnobs(), 0) << "a Mix Screen starts with no knob in use";
}

TEST_F (Pushing, TheFirstDataLoadRestartsTheDisplayOnceAndASecondDoesNothing)
{
    // The fixture has already done the first load, so its calls are on record here, each stamped
    // with the manual clock: the power-up follows the deSuspend by 50 ms.
    EXPECT_EQ (r.device->calls, (std::vector<juce::String> { "deSuspend@1000400", "powerUp 150@1000450" }));
    EXPECT_TRUE (r.renderer->areKnobImagesReady()) << "loaded from the theme's file";
    r.renderer->OSDDataLoaded();
    RendererRig::settle();
    // Longer than the 50 ms between the two restart calls, so both halves of a second restart
    // would have been recorded.
    r.clock.advance (100);
    EXPECT_EQ (r.device->calls.size(), 2u);
}

TEST_F (Pushing, AKnobChangeCostsOneCachedTransferAndOnlyAVolumeOrMuteWakesTheDimmer)
{
    auto& knob = *r.renderer->getVolumeAndMuteListenerForKnob (1);
    auto& meter = *r.renderer->getPeakMeterListenerForKnob (1);
    const auto& ring = r.renderer->getKnob (1);
    // The level is looked up in hundredths: 0.8 becomes 80 in the cache key below. The meter loop
    // runs from 10 to 59, and its last value is the other half of the key.
    knob.setVolumeLevel (0.8f);
    for (int i = 0; i < 50; ++i)
        meter.updateMeterLevel ((float) (i + 10));
    auto sent = push();
    ASSERT_EQ (sent.size(), 1u) << "fifty changes between two runs: one transfer";
    const auto cached = r.renderer->getKnobImageCache()->find (false, MuteModes::MuteToAll, 80, 59);
    // Equal bytes, not just equal pixels, prove that the cached picture went out without being
    // decoded and compressed again.
    EXPECT_EQ (juce::MemoryBlock (sent[0].bytes.data(), sent[0].bytes.size()), cached.toMemoryBlock())
        << "the table's bytes, unchanged";
    EXPECT_EQ ((int) sent[0].x, ring.getKnobRegion().getX());
    EXPECT_EQ ((int) sent[0].y, ring.getKnobRegion().getY());
    EXPECT_TRUE (push().empty()) << "nothing changed since";

    // Dim the display, then a meter change alone: sent, but the display stays dimmed.
    r.clock.advance (180'000);
    // Fatal, because the checks after it mean nothing if the display is still awake.
    ASSERT_TRUE (r.dimmer->isDimmed());
    r.device->transfers.clear();
    meter.updateMeterLevel (30.0f);
    sent = push();
    EXPECT_EQ (sent.size(), 1u);
    EXPECT_TRUE (r.dimmer->isDimmed());
    knob.setMute (true);
    // The run of the loop belongs between the mute change and the check that the dimmer is awake;
    // the test does not claim that setMute wakes it by itself.
    push();
    EXPECT_FALSE (r.dimmer->isDimmed()) << "a mute change wakes it";
    EXPECT_FALSE (r.renderer->getKnobImageCache()->find (true, MuteModes::MuteToAll, 80, 30).isEmpty());
}

TEST_F (Pushing, WithTwoKnobsThePictureShowsTwoButTheLoopStillVisitsAllFour)
{
    // Knobs 2 and 3 get a name and a source first, so that the empty texts checked below show they
    // were cleared by the lower count and were not empty all along.
    r.renderer->getSourcePanel (2).setNewKnobName ("Music");
    r.renderer->getSourcePanel (3).setListOfSources ({ "Radio" });
    r.device->transfers.clear();
    r.renderer->setNumberOfKnobs (2);
    // The clock has not moved since the list was emptied, so the full frame comes from
    // setNumberOfKnobs itself and not from a run of the loop.
    ASSERT_FALSE (r.device->transfers.empty());
    EXPECT_TRUE (isFrame (r.device->transfers[0], fullFrame));
    EXPECT_EQ (r.renderer->getSourcePanel (2).getNameLabel().getText(), "");
    EXPECT_TRUE (r.renderer->getSourcePanel (3).getSourceLabels().empty());
    EXPECT_EQ (r.renderer->getBackgroundLayer().getKnobCount(), 2);
    EXPECT_EQ (r.renderer->getBackgroundLayer().getMuteIndicator (3)->getLabel().getText(), "");

    // Sends whatever the count change left pending. Without it the next run could carry more than
    // the one transfer expected for knob 3.
    push();
    r.renderer->getVolumeAndMuteListenerForKnob (3)->setVolumeLevel (0.5f);
    const auto sent = push();
    ASSERT_EQ (sent.size(), 1u);
    // Knob 3 lies beyond the count of two, yet its volume change is still sent to its own region.
    EXPECT_EQ ((int) sent[0].x, r.renderer->getKnob (3).getKnobRegion().getX());
}

TEST_F (Pushing, PanelBadgeAndPageChangesGoOutAsTheirStripsOnTheNextRun)
{
    // Three changes in three separate regions, made without moving the clock, so that a single run
    // has to carry them all.
    r.renderer->getTitleSourceColourPaneListenerForKnob (0)->setNewKnobName ("Game");
    r.renderer->getMixScreenMuteStateAndTypeListenerForKnob (1)->setMuteState (true, MuteModes::MuteToChat, true);
    r.renderer->getFaderPageInfoChangeListner()->setFaderPageInfo (3, 1);
    const auto sent = push();
    std::vector<juce::Rectangle<int>> areas;
    for (auto& t : sent)
    {
        auto image = juce::ImageFileFormat::loadFrom (t.bytes.data(), t.bytes.size());
        areas.push_back ({ (int) t.x, (int) t.y, image.getWidth(), image.getHeight() });
    }
    const auto variables = LumavoUIComponentVariablesFactory::getUIComponentVariablesForTheme (lumavoThemes::Default);
    const auto& ui = *variables;
    // The areas are searched for rather than compared by position, so neither the order of the
    // strips nor additional transfers matter.
    EXPECT_NE (std::find (areas.begin(), areas.end(), ui.sourcePanelsArea), areas.end());
    // The strip is cut to the screen before it is sent, so the theme's area has to be cut the same
    // way to match.
    EXPECT_NE (std::find (areas.begin(), areas.end(), ui.muteIndicatorsArea.getIntersection (fullFrame)), areas.end());
    EXPECT_NE (std::find (areas.begin(), areas.end(), r.renderer->getBackgroundLayer().getPageBox()), areas.end());

    // Each strip on the device shows the renderer's picture of it.
    const auto screen = r.deviceScreen();
    for (auto area : { ui.sourcePanelsArea, ui.muteIndicatorsArea.getIntersection (fullFrame), r.renderer->getBackgroundLayer().getPageBox() })
    {
        SCOPED_TRACE (area.toString());
        // An empty area would leave no pixels to compare, and the check would say nothing.
        ASSERT_FALSE (area.isEmpty());
        const auto [mean, worst] = difference (r.renderer->snapshotForDevice (area, true), screen, area.getX(), area.getY());
        EXPECT_LT (mean, area.getHeight() < 32 ? 8.0 : 4.0) << "JPEG's error is larger on a small region of fine lines";
        EXPECT_LT (worst, 128);
    }
}

TEST (Renderer, ASnapshotReachingPastTheScreenIsTransparentBeyondIt)
{
    RendererRig r;
    // The area starts at 700, 400, so 100 columns and 80 rows of it lie on the 800 by 480 screen.
    // Pixel 99, 79 is the last one inside (799, 479 on the screen), while column 100 and row 80
    // are the first ones past the edges.
    const auto image = r.renderer->snapshotForDevice ({ 700, 400, 200, 160 }, false);
    // The image keeps the size asked for and is not cropped to the part on the screen.
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 200, 160));
    for (auto [x, y, onScreen] : std::vector<std::tuple<int, int, bool>> { { 0, 0, true }, { 99, 79, true }, { 100, 0, false },
                                                                         { 0, 80, false }, { 199, 159, false } })
        EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), onScreen ? 255 : 0) << x << "," << y;
}

TEST_F (Pushing, TheWarningOverlayIsSentWholeAndKnobsAreThenRenderedLive)
{
    r.renderer->setAudienceMuteWarning (true);
    // The clock has not moved since the fixture emptied the list, so the setter itself sent this
    // frame.
    ASSERT_EQ (r.device->transfers.size(), 1u);
    EXPECT_TRUE (isFrame (r.device->transfers[0], fullFrame));
    r.renderer->setAudienceMuteWarning (true);
    EXPECT_EQ (r.device->transfers.size(), 1u) << "the same value again does nothing";

    // Read before push() below, which empties the list of transfers.
    const auto screen = r.deviceScreen();
    saveSnapshot (screen, "renderer_device_audience_warning");
    // A 400 by 100 box around the middle of the screen, 400, 240.
    const auto centre = juce::Rectangle<int> (200, 190, 400, 100);
    const auto [mean, worst] = difference (r.renderer->snapshotForDevice (centre, false), screen, centre.getX(), centre.getY());
    EXPECT_LT (mean, 4.0);
    EXPECT_LT (worst, 128);

    r.renderer->getVolumeAndMuteListenerForKnob (0)->setVolumeLevel (0.3f);
    const auto sent = push();
    ASSERT_EQ (sent.size(), 1u);
    // The picture the cache would have given: volume 0.3 as 30, and meter 0 because no meter level
    // was set. Just the byte counts are compared, which is enough to show that other bytes were
    // sent.
    const auto cached = r.renderer->getKnobImageCache()->find (false, MuteModes::MuteToAll, 30, 0);
    EXPECT_NE (sent[0].bytes.size(), cached.getDataSize()) << "rendered live, not the cached picture";
}

// One starting brightness of the device, with the levels the theme change must write while fading
// out and then while fading in.
struct FadeCase
{
    unsigned brightness;
    std::vector<int> out, in;
};

TEST (RendererTheme, TheChangeFadesOutInTwentyMillisecondStepsRebuildsAndFadesIn)
{
    // From 3 the levels run 3, 2, 1, 0 and back 1, 2, 3. From 0 there is a single write of 0 and
    // nothing to fade back to. For 0xffffffff no level is written at all. The empty lists of 250
    // are not used as expectations: that case is checked separately below.
    const FadeCase cases[] = { { 3, { 3, 2, 1, 0 }, { 1, 2, 3 } }, { 0, { 0 }, {} }, { 0xffffffffu, {}, {} }, { 250, {}, {} } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.brightness);
        // Both caches are written because the renderer loads the first theme at start-up and the
        // second during the change.
        EXPECT_TRUE (writeSyntheticCache (lumavoThemes::Default));
        EXPECT_TRUE (writeSyntheticCache (lumavoThemes::Neumorphic));
        RendererRig r;
        r.release();
        r.renderer->OSDDataLoaded();
        RendererRig::settle();
        r.clock.advance (1000);
        // Set before the change, because the fade takes its starting level from the device.
        r.device->brightnessOverride = c.brightness;
        r.device->transfers.clear();
        const auto start = r.clock.nowMs();
        r.renderer->OSDThemeChanged (lumavoThemes::Neumorphic);
        if (! c.out.empty())
        {
            EXPECT_FALSE (r.renderer->isPushing()) << "paused for the change";
        }
        // Covers the longest fade: from 100, with the timing checked below, the last level comes
        // at 101 * 20 + 80 + 99 * 20 = 4080 ms.
        r.clock.advance (5000);
        RendererRig::settle();

        std::vector<int> levels;
        std::vector<juce::int64> times;
        for (auto [level, at] : r.device->brightness)
        {
            levels.push_back (level);
            times.push_back (at - start);
        }
        // 101 levels from 100 down to 0 and another 100 from 1 up to 100 make 201, which puts the
        // 0 at index 100.
        if (c.brightness == 250)
        {
            // Above the display's 100: the fade starts from 100.
            ASSERT_EQ (levels.size(), 201u);
            EXPECT_EQ (levels.front(), 100);
            EXPECT_EQ (levels[100], 0);
            EXPECT_EQ (levels.back(), 100);
            continue;
        }
        std::vector<int> expected = c.out;
        expected.insert (expected.end(), c.in.begin(), c.in.end());
        EXPECT_EQ (levels, expected);
        // The frame follows one step after the last fade-out level. From 3, the levels go out at
        // 0, 20, 40 and 60 ms and the frame at 80. With no fade it goes out at once, at 0.
        const auto frameAt = (juce::int64) c.out.size() * LumavoUIComponent::fadeStepMs;
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_EQ (times[i], (juce::int64) i * 20);
        // Fading in starts 80 ms after the frame, so from 3 its levels come at 160, 180 and 200
        // ms.
        for (size_t i = 0; i < c.in.size(); ++i)
            EXPECT_EQ (times[c.out.size() + i], frameAt + 80 + (juce::int64) i * 20);
        const auto frame = std::find_if (r.device->transfers.begin(), r.device->transfers.end(),
                                         [] (auto& t) { return isFrame (t, fullFrame); });
        // Fatal, because the next line reads through the iterator.
        ASSERT_NE (frame, r.device->transfers.end());
        EXPECT_EQ (frame->atMs - start, frameAt) << "the whole picture once faded out";
        EXPECT_EQ (r.renderer->getTheme(), lumavoThemes::Neumorphic);
        EXPECT_TRUE (r.renderer->isPushing());
    }
}
