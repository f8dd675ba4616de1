// The screen dimmer (of the mixer pages, tested beside the renderer that takes its redraws) against
// a simulated Mix Screen: what reaches the device's wire, on the manual clock.

#include "devices/MixTestSupport.h"
#include "mixerpages/MixerScreenDimmer.h"
#include "common/SettingsFile.h"

#include <gtest/gtest.h>

using namespace olvex;

namespace
{
using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t dimmedAddress = MixerScreenDimmer::dimmedAddress;
constexpr uint32_t ledAddress = MixerScreenDimmer::ledBrightnessAddress;

class ScreenDimmer : public ::testing::Test
{
protected:
    ScreenDimmer()
    {
        // The level the device holds before the dimmer is attached. With no setting stored, this
        // is what the dimmer takes over, and the 40 and 10 in the tests below follow from it.
        rig.mix->setDeviceValue (ledAddress, 40);
    }

    // The device has to be opened before the dimmer gets it. The last flush sends out whatever
    // attaching left pending, so a test's first flushWrites() shows just what the test caused.
    void attach()
    {
        rig.openAndInitialize();
        dimmer.setMixParameterInterface (rig.device);
        rig.mix->clearWritten();
        rig.mix->clearCounts();
        flushWrites();
    }

    /** One poll pass: the device writes what is pending. Returns the parameter writes it made. */
    Writes flushWrites()
    {
        // The simulated device keeps a growing list of writes, so the number before the pass marks
        // where the new ones begin.
        const auto before = rig.mix->parameterWrites().size();
        test::MixDeviceAccess::pollPass (*rig.device);
        const auto all = rig.mix->parameterWrites();
        return Writes (all.begin() + (long) before, all.end());
    }

    // Static because it supplies the rig's initialiser, which runs before the fixture is fully
    // built.
    static sim::SimMix::Options screen()
    {
        sim::SimMix::Options o;
        o.screen = true;
        return o;
    }

    // The order of these members counts: they are built from top to bottom and destroyed in
    // reverse, so the dimmer goes before the device and clock it works with.
    test::ManualClock clock;
    test::MixOnBus rig { screen() };
    MixerScreenDimmer dimmer;
};
} // namespace

TEST_F (ScreenDimmer, ThreeMinutesWithoutActivityDimAndActivityWakes)
{
    attach();
    // One millisecond short of the three minutes; the single step below then crosses the limit
    // exactly.
    clock.advance (179'999);
    EXPECT_TRUE (flushWrites().empty());
    EXPECT_FALSE (dimmer.isDimmed());

    clock.advance (1);
    EXPECT_TRUE (dimmer.isDimmed());
    // Dimming sets the flag and quarters the button level, 40 / 4 = 10. Waking writes the full 40
    // again.
    EXPECT_EQ (flushWrites(), (Writes { { dimmedAddress, 1 }, { ledAddress, 10 } }));
    EXPECT_TRUE (dimmer.takeRedrawRequest());
    EXPECT_FALSE (dimmer.takeRedrawRequest()) << "taking the request clears it";

    clock.advance (600'000);
    EXPECT_TRUE (flushWrites().empty()) << "no countdown runs while dimmed";

    dimmer.screenChanged();
    EXPECT_FALSE (dimmer.isDimmed());
    EXPECT_EQ (flushWrites(), (Writes { { dimmedAddress, 0 }, { ledAddress, 40 } }));
    EXPECT_TRUE (dimmer.takeRedrawRequest());
    EXPECT_EQ (SettingsFile::getInt ("mixScreenButtonBrightness", 0), 40) << "the device's level became the setting";

    clock.advance (179'000);
    dimmer.screenChanged(); // activity restarts the countdown
    // 358 seconds after waking but 179 after the last activity, so the display is still awake only
    // because the countdown was restarted. The next second completes 180.
    clock.advance (179'000);
    EXPECT_FALSE (dimmer.isDimmed());
    clock.advance (1'000);
    EXPECT_TRUE (dimmer.isDimmed());
}

TEST_F (ScreenDimmer, TheStateIsWrittenAgainOnTheHundredAndFirstCallAfterAWrite)
{
    attach();
    clock.advance (180'000);
    // This wake-up write is where the count of calls starts.
    dimmer.screenChanged(); // wakes: a write
    flushWrites();
    for (int i = 0; i < 100; ++i)
        dimmer.screenChanged();
    EXPECT_TRUE (flushWrites().empty());
    // Clears the request left by the wake-up, so the one found at the end must come from the 101st
    // call.
    dimmer.takeRedrawRequest();
    dimmer.screenChanged();
    EXPECT_EQ (flushWrites(), (Writes { { dimmedAddress, 0 }, { ledAddress, 40 } }));
    EXPECT_TRUE (dimmer.takeRedrawRequest());
}

TEST_F (ScreenDimmer, TheBrightnessIsClampedStoredAndQuarteredWhileDimmed)
{
    attach();
    // Levels are held between 4 and 40, with both limits tested on either side. The largest
    // unsigned value counts as too high, not as -1.
    const std::pair<unsigned, unsigned> cases[] = { { 0, 4 }, { 3, 4 }, { 4, 4 }, { 5, 5 }, { 40, 40 }, { 41, 40 }, { 0xffffffffu, 40 } };
    for (auto [given, stored] : cases)
    {
        SCOPED_TRACE (given);
        dimmer.setLEDbrightness (given);
        EXPECT_EQ (dimmer.getLEDbrightness(), stored);
        EXPECT_EQ (SettingsFile::getInt ("mixScreenButtonBrightness", 0), (int) stored);
        // The level is written even if it is unchanged: 0, 3 and 4 all store 4, and each causes a
        // write.
        EXPECT_EQ (flushWrites(), (Writes { { ledAddress, stored } }));
    }
    clock.advance (180'000);
    flushWrites();
    // 7 / 4 rounds down to 1. There is no write to the dimmed flag, so setting a level does not
    // wake the display.
    dimmer.setLEDbrightness (7);
    EXPECT_EQ (flushWrites(), (Writes { { ledAddress, 1 } }));
}

TEST_F (ScreenDimmer, AZeroSettingReadsADimmedDevicesLevelTimesFour)
{
    // A stored 0 counts as no setting, so the level comes from the device. As that reports itself
    // dimmed, its 10 is a quarter of the real level, giving 40.
    SettingsFile::set ("mixScreenButtonBrightness", 0);
    rig.mix->setDeviceValue (ledAddress, 10);
    rig.mix->setDeviceValue (dimmedAddress, 1);
    attach();
    EXPECT_EQ (dimmer.getLEDbrightness(), 40u);
    EXPECT_EQ (SettingsFile::getInt ("mixScreenButtonBrightness", 0), 40);
}

TEST_F (ScreenDimmer, WithoutADeviceNothingIsWrittenAndTheStateStays)
{
    // Nothing is attached in this test, so the 40 is the dimmer's own default and not the device's
    // level.
    EXPECT_EQ (dimmer.getLEDbrightness(), 40u);
    EXPECT_FALSE (SettingsFile::contains ("mixScreenButtonBrightness")) << "40 is answered, not remembered";
    clock.advance (180'000);
    EXPECT_FALSE (dimmer.isDimmed());
    EXPECT_FALSE (dimmer.takeRedrawRequest());
}

TEST_F (ScreenDimmer, ADimTimeOfZeroCountsDownOneMillisecond)
{
    attach();
    // The delay is given in seconds, as the 30 below shows by running out at 30'000 ms. Zero still
    // takes one millisecond instead of dimming at once.
    dimmer.setDimTime (0);
    clock.advance (1);
    EXPECT_TRUE (dimmer.isDimmed());
    dimmer.setDimTime (30);
    EXPECT_FALSE (dimmer.isDimmed()) << "a new delay is activity";
    clock.advance (29'999);
    EXPECT_FALSE (dimmer.isDimmed());
    clock.advance (1);
    EXPECT_TRUE (dimmer.isDimmed());
}

TEST_F (ScreenDimmer, TheFullScreenClockKeepsTheDimmedPicture)
{
    attach();
    dimmer.setFullScreenClockWhenDimmed (true);
    // Taking the request here also clears it, so the check after dimming sees just what dimming
    // itself asked for.
    EXPECT_TRUE (dimmer.takeRedrawRequest()) << "a change while awake redraws";
    clock.advance (180'000);
    EXPECT_TRUE (dimmer.isDimmed());
    EXPECT_FALSE (dimmer.takeRedrawRequest()) << "dimming with the clock on asks for no redraw";

    dimmer.setFullScreenClockWhenDimmed (true);
    EXPECT_FALSE (dimmer.takeRedrawRequest()) << "no change";
    // While dimmed, the two directions differ: switching the clock off asks for a redraw,
    // switching it on does not.
    dimmer.setFullScreenClockWhenDimmed (false);
    EXPECT_TRUE (dimmer.takeRedrawRequest()) << "turned off while dimmed: redraw";
    dimmer.setFullScreenClockWhenDimmed (true);
    EXPECT_FALSE (dimmer.takeRedrawRequest()) << "turned on while dimmed: no redraw";
}
