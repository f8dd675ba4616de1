// The headset microphone's page container: binding the headset shown, the 40 ms tick, the
// spectrum source and its per-serial recorders, profiles waiting for their headset, headsets
// leaving and dongle usage; and a profile reaching headsets on the simulated bus.

#include "HeadphoneHostTestSupport.h"

#include "../headset/HeadsetTestSupport.h"
#include "../micpages/DeviceLookup.h"
#include "diagnostics/OlvexLog.h"
#include "headphonepages/HeadsetContainerComponent.h"
#include "micpages/HeadsetAudioComponent.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <bit>

using namespace olvex::test;

namespace
{
// A visible page with two headsets in its registry, HS1 on a cable and DG1 behind a dongle.
// Neither is bound until a test shows its serial or reports its dongle in use.
struct HeadsetPage : ::testing::Test
{
    HeadsetPage()
    {
        lookup.headsets["HS1"] = cable;
        dongle->dongle = true;
        lookup.dongles["DG1"] = dongle;
        page.setBounds (0, 0, 1100, 700);
        page.setVisible (true);
    }

    // Returns only the reads made while the clock moves on by that many tick periods, so reads
    // from binding the headset or from earlier steps do not count.
    int meterReadsAfterTicks (BindingHeadset& headset, int ticks)
    {
        const auto before = headset.meterReads;
        clock.advance (ticks * HeadsetContainerComponent::tickMs);
        return headset.meterReads - before;
    }

    // Declaration order matters: the capture factory is installed and the lookup exists before the
    // page is built with a pointer to it, and the page is destroyed before all of them.
    ManualClock clock;
    SharedLookAndFeel shared;
    NotingCaptureFactory captures;
    DeviceLookup lookup;
    std::shared_ptr<BindingHeadset> cable = std::make_shared<BindingHeadset>();
    std::shared_ptr<BindingHeadset> dongle = std::make_shared<BindingHeadset>();
    HeadsetContainerComponent page { &shared.lnf, &lookup, nullptr };
};
} // namespace

TEST_F (HeadsetPage, ShowsAHeadsetAndTicksItsPageWhileShown)
{
    // Being visible is not enough to tick; the page also needs a headset.
    EXPECT_FALSE (page.isTicking());
    ASSERT_TRUE (page.makeHeadsetAudioComponentVisible ("HS1"));
    EXPECT_EQ (page.getDevice(), cable.get());
    EXPECT_EQ (cable->listener, &page);
    EXPECT_EQ (cable->model.get(), &page.getTreeData());
    EXPECT_EQ (page.getShownSerial(), "HS1");
    EXPECT_EQ (page.getAudioProcess().getActiveSerial(), "HS1");
    EXPECT_TRUE (page.getAudioComponent().isVisible());
    EXPECT_EQ (page.getAudioComponent().getBounds(), page.getLocalBounds());
    EXPECT_EQ (meterReadsAfterTicks (*cable, 3), 3) << "one meter read a tick";

    page.setVisible (false);
    EXPECT_FALSE (page.isTicking());
    EXPECT_FALSE (page.getAudioComponent().isVisible());
    EXPECT_EQ (meterReadsAfterTicks (*cable, 3), 0);

    // A serial the registry does not have: nothing is shown, the old headset is let go.
    page.setVisible (true);
    EXPECT_FALSE (page.makeHeadsetAudioComponentVisible ("HS9"));
    EXPECT_EQ (page.getDevice(), nullptr);
    EXPECT_EQ (cable->listener, nullptr);
    EXPECT_EQ (page.getShownSerial(), "HS1") << "the serial shown is kept until another shows";

    // After the wake: ticking again only with a headset.
    page.resumeAfterAppResume();
    EXPECT_FALSE (page.isTicking());
    ASSERT_TRUE (page.makeHeadsetAudioComponentVisible ("DG1"));
    // Stopped by hand first, so that the tick found running below can only come from the resume.
    page.stopTick();
    page.resumeAfterAppResume();
    EXPECT_TRUE (page.isTicking());
    EXPECT_EQ (meterReadsAfterTicks (*dongle, 2), 2);
}

TEST_F (HeadsetPage, TheSpectrumListensToTheHeadsetsOwnInput)
{
    auto& process = page.getAudioProcess();
    process.attachMicCapture();
    EXPECT_TRUE (captures.log.isEmpty()) << "no headset, no capture";
    EXPECT_FALSE (process.isFFTSourceActive());
    // Read while nothing is attached, so these are the values the process gives without a running
    // capture.
    EXPECT_EQ (process.getSampleRate(), 96000.0f);
    EXPECT_EQ (process.getFFTSize(), 8192);
    EXPECT_EQ (process.getMaxFFTSize(), 8192);

    struct Case
    {
        const char* serial;
        const char* input;
    };
    for (auto c : { Case { "HS1", "attach OLVEX Headset" }, Case { "DG1", "attach OLVEX Headset Wireless" } })
    {
        captures.log.clear();
        ASSERT_TRUE (page.makeHeadsetAudioComponentVisible (c.serial));
        process.attachMicCapture();
        // Only the last entry counts, since showing the headset may log entries of its own. An
        // empty log yields an empty string here, which fails the comparison.
        EXPECT_EQ (captures.log.strings.getLast(), c.input) << c.serial;
        EXPECT_TRUE (process.isFFTSourceActive());
        // The result tells whether a capture was running: true for the first call, false for the
        // second.
        EXPECT_TRUE (process.detachMicCapture());
        EXPECT_FALSE (process.isFFTSourceActive());
        EXPECT_FALSE (process.detachMicCapture()) << "already stopped";
    }
}

TEST_F (HeadsetPage, EachSerialKeepsItsRecorderUntilAnotherSerialTookOver)
{
    // No headset is shown in this test and HS2 is not even in the registry: recorders depend on
    // the serial alone.
    auto& process = page.getAudioProcess();
    EXPECT_EQ (process.getCallback ("HS1"), nullptr);
    process.setActiveDeviceSN ("HS1");
    auto* first = process.getCallback ("HS1");
    auto* manager = process.getDeviceManager ("HS1");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (first->getCapacity(), 960000);
    process.setActiveDeviceSN ("HS1");
    EXPECT_EQ (process.getCallback ("HS1"), first) << "the same serial again: kept";
    EXPECT_EQ (process.getDeviceManager ("HS1"), manager);

    // Recorders are replaced for the serial that becomes active, not for the one being left. HS1
    // to HS2 therefore keeps HS1's recorder, and only the return to HS1 makes a new one.
    process.setActiveDeviceSN ("HS2");
    EXPECT_EQ (process.getCallback ("HS1"), first) << "another serial leaves the first one's alone";
    ASSERT_NE (process.getCallback ("HS2"), nullptr);
    process.setActiveDeviceSN ("HS1");
    EXPECT_NE (process.getCallback ("HS1"), first) << "back: made afresh";
    EXPECT_EQ (process.getActiveSerial(), "HS1");
}

TEST_F (HeadsetPage, AProfileWaitsForItsHeadsetToBeShown)
{
    // The model holds words, so the float is stored as its bit pattern, 0x40E80000 for 7.25f.
    auto profile = profileWith (HardwareType::Headset, 0x109, std::bit_cast<std::uint32_t> (7.25f));
    page.updateProfileSelection ("HS1", "Game", "", profile, HardwareType::Headset);
    // Same serial and address but another hardware type. Were the type ignored, this later profile
    // would replace the first, and the bound value checked below would be 1.
    page.updateProfileSelection ("HS1", "Mic", "", profileWith (HardwareType::Mic, 0x109, 1), HardwareType::Mic);
    EXPECT_TRUE (page.isPending ("HS1"));
    EXPECT_TRUE (cable->writes.empty()) << "not shown: nothing is sent";

    // Shown: the stored profile goes out through the pusher and stays pending.
    ASSERT_TRUE (page.makeHeadsetAudioComponentVisible ("HS1"));
    EXPECT_EQ (page.getTreeData().getBoundValue (0x109), (ParameterWord) std::bit_cast<std::uint32_t> (7.25f));
    EXPECT_GT (cable->writes.size(), 200u) << "every bound id";
    EXPECT_TRUE (page.isPending ("HS1"));

    // The headset asks for its settings again: sent once more, and no longer pending.
    cable->writes.clear();
    // Called through the listener the page registered, the way the headset itself asks. This
    // request is what clears the pending mark; sending on show does not.
    cable->listener->updateFromVolatile();
    EXPECT_GT (cable->writes.size(), 200u);
    EXPECT_FALSE (page.isPending ("HS1"));
    cable->writes.clear();
    page.updateFromVolatile();
    EXPECT_LT (cable->writes.size(), 10u) << "nothing pending: the page reloads, no profile goes out";

    // The dongle's headset gets the dongle's bulk write; a profile for the shown headset goes at once.
    ASSERT_TRUE (page.makeHeadsetAudioComponentVisible ("DG1"));
    // The dongle's headset is already shown, so nothing waits. The bulk write is counted by the
    // test headset, which puts no parameters on a device.
    page.updateProfileSelection ("DG1", "Chat", "", profile, HardwareType::Headset);
    EXPECT_EQ (dongle->bulkProfileWrites, 1);
    EXPECT_FALSE (page.isPending ("DG1"));

    // The shown headset has left the registry: its profile waits.
    lookup.dongles.clear();
    page.updateProfileSelection ("DG1", "Chat", "", profile, HardwareType::Headset);
    EXPECT_EQ (page.getDevice(), nullptr);
    EXPECT_TRUE (page.isPending ("DG1"));
    EXPECT_EQ (dongle->bulkProfileWrites, 1);
}

TEST_F (HeadsetPage, FollowsHeadsetsLeavingAndDongleUsage)
{
    ASSERT_TRUE (page.makeHeadsetAudioComponentVisible ("HS1"));
    // A list that still names the shown serial changes nothing, whatever else is in it.
    page.setListOfConnectedHeadsets ({ "HS0", "HS1" });
    EXPECT_EQ (page.getDevice(), cable.get());
    EXPECT_TRUE (page.isTicking());

    page.setListOfConnectedHeadsets ({ "HS0" });
    EXPECT_EQ (page.getDevice(), nullptr);
    EXPECT_EQ (cable->listener, nullptr);
    // Leaving clears the serial, unlike a failed attempt to show another headset, which keeps it.
    EXPECT_EQ (page.getShownSerial(), "");
    EXPECT_FALSE (page.isTicking());

    // A dongle used: its headset is bound and ticked; a serial with no headset leaves the tick off.
    page.dongleUsageEventOccurred ("DG1");
    EXPECT_EQ (page.getDevice(), dongle.get());
    EXPECT_EQ (dongle->listener, &page);
    EXPECT_EQ (dongle->model.get(), &page.getTreeData());
    EXPECT_TRUE (page.isTicking());
    page.dongleUsageEventOccurred ("DG7");
    EXPECT_EQ (page.getDevice(), nullptr);
    EXPECT_EQ (dongle->listener, nullptr);
    EXPECT_FALSE (page.isTicking());
}

TEST (HeadsetPageOnTheBus, AProfileReachesTheHeadsetOnItsCableAndBehindItsDongle)
{
    OlvexLog::start();
    ManualClock clock;
    SharedLookAndFeel shared;
    const auto word = std::bit_cast<std::uint32_t> (7.25f);
    const auto profile = profileWith (HardwareType::Headset, 0x109, word);

    {
        // Each rig has its own block, and the page is declared after it, so the page goes before
        // the device it is bound to and the first rig is gone before the second is made.
        HeadsetOnCable rig;
        auto& device = rig.open();
        juce::ignoreUnused (device);
        auto stepper = rig.stepper (clock);
        ASSERT_TRUE (stepper.first());
        DeviceLookup lookup;
        lookup.headsets["HS1"] = rig.device;
        HeadsetContainerComponent page (&shared.lnf, &lookup, nullptr);
        // The profile comes before the headset is shown here, so it is the stored one that goes
        // out on show; the dongle's block below takes the other order.
        page.updateProfileSelection ("HS1", "Game", "", profile, HardwareType::Headset);
        ASSERT_TRUE (page.makeHeadsetAudioComponentVisible ("HS1"));
        // The writes reach the simulated headset as the device polls, so the clock has to be
        // stepped through a round of passes before the value is read.
        ASSERT_TRUE (stepper.passes (OlvexHeadsetHidDevice::checkEveryPasses, OlvexHeadsetHidDevice::pollIntervalMs));
        EXPECT_EQ (rig.headset->headset().value (0x109), word) << "on the cable";
    }
    {
        DongleWithHeadset rig;
        auto& device = rig.open();
        auto stepper = rig.stepper (clock);
        ASSERT_TRUE (stepper.first());
        // The link comes up after the first step, and the passes that follow let the device read
        // the headset's parameters. That must be done before the page binds it, hence the
        // assertion below.
        rig.dongle->setLink (olvex::sim::SimDongle::Link::linked);
        ASSERT_TRUE (stepper.passes (9, OlvexDongleHidDevice::pollIntervalMs));
        ASSERT_TRUE (device.areHeadsetParametersRead());
        pumpMessageLoop (20);
        DeviceLookup lookup;
        lookup.dongles["DG1"] = rig.device;
        HeadsetContainerComponent page (&shared.lnf, &lookup, nullptr);
        ASSERT_TRUE (page.makeHeadsetAudioComponentVisible ("DG1"));
        page.updateProfileSelection ("DG1", "Game", "", profile, HardwareType::Headset);
        // No passes are stepped after the profile is handed over: the bulk write must have arrived
        // by the time updateProfileSelection returns.
        EXPECT_EQ (rig.dongle->headset().value (0x109), word) << "behind the dongle, in the bulk write";
    }
    OlvexLog::shutdown();
}
