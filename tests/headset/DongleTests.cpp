/*
 * Tests the dongle device against a simulated dongle and headset, with the clock moved by hand.
 * The device's poll thread advances one pass for each interval of the clock, and every fifth pass
 * probes the link and exchanges parameters. What it finds goes to listeners on the message thread,
 * so the tests alternate between stepping passes and running the message loop. State and traffic
 * can be checked right after a pass, but a notice only after the loop has run. Most tests link the
 * headset first, then make the simulator answer busy, unreachable or garbled and count what was
 * sent.
 */
#include "HeadsetTestSupport.h"

#include "diagnostics/OlvexLog.h"
#include "support/MessageLoop.h"
#include "usb/DeviceReportLines.h"

#include <gtest/gtest.h>

#include <bit>
#include <thread>

using namespace olvex;
using Link = sim::SimDongle::Link;

namespace
{
/** Requests of one command byte among the reports written to the device. */
int requestsWithOpcode (sim::SimUsbDevice& device, std::uint8_t opcode)
{
    int n = 0;
    // The command byte is at index 4, and the length is tested first, so a shorter report counts
    // as no match. The conditional covers the whole && expression and adds 1 or 0.
    for (const auto& report : device.written())
        n += report.size() >= 5 && report[4] == opcode ? 1 : 0;
    return n;
}

struct SubwooferRecorder : HeadsetParameterInterface::SubWooferChangeListener
{
    void subWooferAmountChangedFromDevice (float const& amount) override { amounts.push_back (amount); }
    std::vector<float> amounts;
};

class DongleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OlvexLog::start();
        // Gives each address a known value, address * 3 + 1, before the device is opened. For
        // 0x109 that is 265 * 3 + 1 = 796, which later checks compare with.
        test::seedEveryAddress (headset());
        rig.open();
        // The poll thread has to be in step with the clock before a test counts passes. If this
        // fails, the test body is not run.
        ASSERT_TRUE (stepper.first());
        device().addDongleConnectionStateListener (&links);
    }

    void TearDown() override
    {
        // The device goes first, while the log and the output lists its thread may still write to
        // exist.
        rig.device.reset();
        // These switches and lists are not part of the fixture and outlive it, so they are put
        // back for the next test.
        outputDeviceInfo = outputUsbInfo = false;
        deviceInfoOutputItems.take();
        usbInfoOutputItems.take();
        OlvexLog::shutdown();
    }

    OlvexDongleHidDevice& device() { return *rig.device; }
    sim::SimHeadsetState& headset() { return rig.dongle->headset(); }

    /** Runs passes up to and including the next one that probes the link (every fifth). */
    bool nextProbe()
    {
        const auto done = test::DongleAccess::passes (device());
        // Between 1 and 5 and never 0, so a call right after a probe runs on to the next one. With
        // 7 passes done it is 5 - 2 = 3, and with 10 done it is 5.
        const auto toGo = OlvexDongleHidDevice::probeEveryPasses - done % OlvexDongleHidDevice::probeEveryPasses;
        return stepper.passes ((int) toGo, OlvexDongleHidDevice::pollIntervalMs);
    }

    bool probes (int n)
    {
        for (int i = 0; i < n; ++i)
            if (! nextProbe())
                return false;
        return true;
    }

    /** Links the headset and waits for the link notice (two probe passes). */
    bool linkUp()
    {
        rig.dongle->setLink (Link::linked);
        // Earlier events are not cleared here, so an old "connected" would end this wait at once.
        // A test that links again has to take the events first.
        return probes (2) && test::runMessageLoopUntil ([this] { return links.events.contains ("connected"); });
    }

    /** Lets the message thread start the retry queue, then runs its ticks on the clock. */
    void retryTicks (int n)
    {
        // The queue is started from the message thread. If the clock moved before that, the ticks
        // would be lost.
        test::pumpMessageLoop (20);
        for (int i = 0; i < n; ++i)
            clock.advance (HeadsetDongleParmSetQueue::intervalMs);
    }

    // Built before the rig and the stepper, which both work with it, and destroyed after them.
    test::ManualClock clock;
    test::DongleWithHeadset rig;
    test::PassStepper stepper = rig.stepper (clock);
    test::LinkRecorder links;
};
} // namespace

TEST_F (DongleTest, LinkMachineFollowsLinkUpLossBluetoothModeAndRelink)
{
    auto model = std::make_shared<MicTreeData> (HardwareType::Headset);
    device().setMicTreeData (model);
    EXPECT_EQ (device().getFirmwareString(), "1.2.3 BUILD 7");
    EXPECT_TRUE (device().isDongleDevice());
    EXPECT_EQ (device().getDongleSNForDongleDevice(), "DG0001");

    rig.dongle->setLink (Link::linked);
    // The first probe that sees the link only learns the serial; the parameters are read at the
    // second.
    ASSERT_TRUE (nextProbe());
    EXPECT_EQ (device().getLinkState(), DongleLinkState::Linking);
    EXPECT_EQ (device().getHeadsetSNForDongleDevice(), "HS0001");
    EXPECT_EQ (test::HeadsetCommonAccess::store (device()).size(), 0u) << "the store waits for the link";

    ASSERT_TRUE (nextProbe());
    EXPECT_EQ (device().getLinkState(), DongleLinkState::Linked);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return links.events.contains ("connected"); }));
    EXPECT_TRUE (links.onMessageThread);
    EXPECT_EQ (links.last, static_cast<IRegistryDongleDevice*> (&device()));
    EXPECT_TRUE (test::storeMatchesHeadset (device(), headset()));
    // 252 / 4 = 63 exchanges, with no group left partly filled.
    EXPECT_EQ (rig.dongle->bulkGets(), 63) << "252 values, four per exchange";
    // 0x03 is the request for a single value, so the whole store came from the bulk exchanges
    // counted above.
    EXPECT_EQ (requestsWithOpcode (*rig.dongle, 0x03), 0);
    EXPECT_TRUE (device().areHeadsetParametersRead());
    EXPECT_EQ (model->getBoundValue (0x109), (ParameterWord) (0x109 * 3 + 1)) << "values reach the model";
    EXPECT_EQ (device().getHeadsetFirmwareWord(), 0x11010000u);
    EXPECT_EQ (device().getHeadsetProfileVersion(), 3u);

    // Link lost: one line at once, one notice a probe pass later.
    rig.dongle->setLink (Link::none);
    ASSERT_TRUE (nextProbe());
    EXPECT_EQ (device().getLinkState(), DongleLinkState::LinkLost);
    // The serial is gone at the first failed probe, although listeners hear of the loss only one
    // probe later.
    EXPECT_EQ (device().getConnectedHeadsetSN(), "");
    ASSERT_TRUE (nextProbe());
    EXPECT_EQ (device().getLinkState(), DongleLinkState::Unlinked);
    EXPECT_FALSE (device().areHeadsetParametersRead());

    // Bluetooth mode: one notice, not one per probe.
    rig.dongle->setLink (Link::bluetoothMode);
    ASSERT_TRUE (probes (2));
    // Three events in all since the test began; a notice for each probe would have made it four.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return links.events.size() == 3; }));
    EXPECT_EQ (links.take(), juce::StringArray ("connected", "disconnected", "bluetooth on"));

    // Relink: a store of the new link only.
    device().setParameterU (HeadsetAudioParameters::ExpanderOn, 77);
    ASSERT_TRUE (linkUp());
    EXPECT_EQ (links.take(), juce::StringArray ("bluetooth off", "connected"));
    EXPECT_TRUE (test::storeMatchesHeadset (device(), headset()));
    // 77 was set while no headset was linked. The headset must keep its seeded 259 * 3 + 1 = 778,
    // since linking reads its values and does not push old ones.
    EXPECT_EQ (headset().value (0x103), (std::uint32_t) (0x103 * 3 + 1)) << "the page's value of no link was not sent";

    const auto lines = test::logLines ("dongle");
    EXPECT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], "OlvexDongle_Hid sn=DG0001 headset link up: sn=HS0001 fw=1.1.1 b0 (app expects 1.1.1 b0) after 0 failed reads");
    EXPECT_EQ (lines[1], "OlvexDongle_Hid sn=DG0001 headset link down");
}

TEST_F (DongleTest, StatusMetersAndSubwooferWhileLinkedOnly)
{
    SubwooferRecorder subwoofer;
    device().addSubwooferChangeListener (&subwoofer);
    headset().setBattery (100, true);
    // Status byte 45 carries the subwoofer amount, so the 6 stored here is reported below as 6.0.
    headset().setStatusByte (45, 6);
    ASSERT_TRUE (probes (3));
    EXPECT_EQ (headset().statusRequests(), 0) << "no status before the link";

    ASSERT_TRUE (linkUp());
    // Status is requested on ordinary passes, so one pass is enough and no probe is needed.
    ASSERT_TRUE (stepper.pass (OlvexDongleHidDevice::pollIntervalMs));
    EXPECT_EQ (device().getMeterData().batteryLevel, 100);
    EXPECT_TRUE (device().getMeterData().charging);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return subwoofer.amounts.size() == 1; }));
    EXPECT_EQ (subwoofer.amounts[0], 6.0f);

    ASSERT_TRUE (stepper.passes (3, OlvexDongleHidDevice::pollIntervalMs));
    test::pumpMessageLoop (20);
    EXPECT_EQ (subwoofer.amounts.size(), 1u) << "told of changes only";

    rig.dongle->setLink (Link::bluetoothMode);
    ASSERT_TRUE (nextProbe());
    // Taken after the probe that notices the new mode, because the passes leading up to it still
    // ask for the status.
    const auto statuses = headset().statusRequests();
    // Four passes stop just short of the next probe, so the count can be changed by status
    // requests alone.
    ASSERT_TRUE (stepper.passes (4, OlvexDongleHidDevice::pollIntervalMs));
    EXPECT_EQ (headset().statusRequests(), statuses) << "no status in Bluetooth mode";
    // The recorder is a local that goes before the device does, so it must be removed first.
    device().removeSubwooferChangeListener();
}

TEST_F (DongleTest, BusyWritesAreResentThenReportedAndUnreachableOnesWaitInTheQueue)
{
    ASSERT_TRUE (linkUp());
    // Turns on the collection of failure messages, which is checked further down.
    outputDeviceInfo = true;
    headset().clearCounts();

    // Busy twice, then delivered.
    rig.dongle->busyNext (2, 0x04);
    device().setParameterU (HeadsetAudioParameters::NoiseSuppressionOn, 1);
    ASSERT_TRUE (nextProbe());
    // Two busy replies and then a third send that arrives, which the headset counts as one set.
    EXPECT_EQ (headset().setCount (0x002), 1);
    EXPECT_EQ (rig.dongle->busyReplies(), 2);

    // Busy after the last resend: reported as failed, sent again next probe pass.
    rig.dongle->busyNext (4, 0x04);
    // Four busy replies use up the first send and its three resends, so this round delivers
    // nothing.
    device().setParameterU (HeadsetAudioParameters::ExpanderOn, 1);
    ASSERT_TRUE (nextProbe());
    EXPECT_EQ (headset().setCount (0x103), 0);
    // The value stays marked as unsent in the store, and that mark makes the next probe pass send
    // it again. The 259 in the message is 0x103.
    EXPECT_TRUE (test::HeadsetCommonAccess::store (device()).read (9).pendingWrite);
    EXPECT_EQ (deviceInfoOutputItems.take(),
               (std::vector<juce::String> { "Failed to write parameter: 259 to device with value: 1 (headset still busy)" }));
    ASSERT_TRUE (nextProbe());
    EXPECT_EQ (headset().setCount (0x103), 1);

    // Unreachable once: queued, resent 10 ms later.
    rig.dongle->unreachableNext (1, 0x04);
    device().setParameterU (HeadsetAudioParameters::DeEsserOn, 1);
    ASSERT_TRUE (nextProbe());
    // An unreachable write is moved to the retry queue and not resent within the pass, unlike a
    // busy one.
    EXPECT_EQ (device().queuedWrites(), (std::vector<std::pair<unsigned, unsigned>> { { 0x006, 1 } }));
    retryTicks (1);
    EXPECT_EQ (headset().setCount (0x006), 1);
    EXPECT_TRUE (device().queuedWrites().empty());

    // Unreachable for good: given up after three resends with a line, then sent with a pass.
    rig.dongle->unreachableNext (4, 0x04);
    device().setParameterU (HeadsetAudioParameters::BassEnhancerOn, 1);
    ASSERT_TRUE (nextProbe());
    // The four unreachable answers cover the first send and these three ticks, so the queue gives
    // the write up.
    retryTicks (3);
    EXPECT_TRUE (device().queuedWrites().empty());
    // The write has left the queue but keeps its mark in the store, so it is not lost: the next
    // probe pass delivers it.
    EXPECT_TRUE (test::HeadsetCommonAccess::store (device()).read (123).pendingWrite);
    EXPECT_TRUE (test::logLines ("dongle").contains (
        "OlvexDongle_Hid sn=DG0001 write of 0x7 = 1 given up after 3 resends (headset unreachable); it goes out again with the next pass"));
    ASSERT_TRUE (nextProbe());
    EXPECT_EQ (headset().setCount (0x007), 1);

    // Two unreachable writes of one address: one entry, the newer value.
    rig.dongle->unreachableNext (2, 0x04);
    EXPECT_FALSE (device().usbSetParameter (0x208, 1));
    EXPECT_FALSE (device().usbSetParameter (0x208, 2));
    // The second write replaces the value of the waiting entry. With two entries, a resend could
    // put the older value back.
    EXPECT_EQ (device().queuedWrites(), (std::vector<std::pair<unsigned, unsigned>> { { 0x208, 2 } }));
}

TEST_F (DongleTest, ChangesMadeOnTheHeadsetAreReadBackIntoTheModel)
{
    auto model = std::make_shared<MicTreeData> (HardwareType::Headset);
    test::VolatileCounter listener;
    device().setMicTreeData (model);
    device().addListener (&listener);
    ASSERT_TRUE (linkUp());

    headset().clearCounts();
    // Changes the value and flags it, which is what makes the next probe fetch it. The headset
    // holds raw words, so the float is passed as its bits.
    headset().changeOnHeadset (0x109, std::bit_cast<std::uint32_t> (7.5f));
    ASSERT_TRUE (nextProbe());
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.calls == 1; }));
    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_EQ (device().getParameterF (HeadsetAudioParameters::BassExtensionAmount), 7.5f);
    EXPECT_EQ (model->getBoundValue (0x109), wordFromFloat (7.5f));

    // Flagged without a new value: the mark stays and the value is read again next time.
    headset().changeOnHeadset (0x300, headset().value (0x300));
    ASSERT_TRUE (nextProbe());
    ASSERT_TRUE (nextProbe());
    // One read for each of the two probes, because the flag is not cleared when the value comes
    // back unchanged.
    EXPECT_EQ (headset().getCount (0x300), 2);
    test::pumpMessageLoop (20);
    // Still the one call from before: a value equal to the stored one is not announced.
    EXPECT_EQ (listener.calls, 1);
    device().removeListener();
}

TEST_F (DongleTest, ABulkReadAskedForOnTheMessageThreadRunsOnThePollThreadAndIsReported)
{
    auto model = std::make_shared<MicTreeData> (HardwareType::Headset);
    test::VolatileCounter listener;
    device().setMicTreeData (model);
    device().addListener (&listener);
    ASSERT_TRUE (linkUp());

    // Asked for while the poll thread waits: the caller's thread exchanges nothing.
    headset().setValue (0x109, std::bit_cast<std::uint32_t> (2.5f));
    // The value above was set without a flag, so no ordinary probe would fetch it and only a bulk
    // read can bring it in.
    const auto before = rig.dongle->bulkGets();
    device().getAllParametersFromDevice();
    // The request is only noted here. The poll thread does the exchange, so the caller does not
    // wait and two threads do not mix their replies.
    EXPECT_EQ (rig.dongle->bulkGets(), before);
    // Still the seeded word, read as a float.
    EXPECT_EQ (device().getParameterF (HeadsetAudioParameters::BassExtensionAmount), std::bit_cast<float> (0x109u * 3 + 1));

    ASSERT_TRUE (stepper.pass (OlvexDongleHidDevice::pollIntervalMs));
    EXPECT_EQ (rig.dongle->bulkGets(), before + 63);
    EXPECT_EQ (device().getParameterF (HeadsetAudioParameters::BassExtensionAmount), 2.5f);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.calls == 1; }));
    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_EQ (model->getBoundValue (0x109), wordFromFloat (2.5f));

    // Once per request; one made while the link is down is dropped.
    ASSERT_TRUE (stepper.pass (OlvexDongleHidDevice::pollIntervalMs));
    EXPECT_EQ (rig.dongle->bulkGets(), before + 63);
    rig.dongle->setLink (Link::none);
    ASSERT_TRUE (probes (2));
    // Asked for after two probes without a link, when the device is unlinked, so there is nothing
    // to read from.
    device().getAllParametersFromDevice();
    rig.dongle->setLink (Link::linked);
    // The first pass after a probe and so not one itself: the new link has not been noticed yet,
    // and its own bulk read cannot add to the count.
    ASSERT_TRUE (stepper.pass (OlvexDongleHidDevice::pollIntervalMs));
    EXPECT_EQ (rig.dongle->bulkGets(), before + 63);
    device().removeListener();
}

TEST_F (DongleTest, BulkReadStillBusyReadsNothingAndIsRepeatedEveryNinthProbe)
{
    // Eight busy replies are enough for two failed rounds: the first group is sent and resent
    // three times in each.
    rig.dongle->busyNext (8, 0x05);
    ASSERT_TRUE (linkUp());
    EXPECT_FALSE (device().areHeadsetParametersRead()) << "a reply still busy reads nothing";
    EXPECT_EQ (requestsWithOpcode (*rig.dongle, 0x05), 4) << "the first group, sent and resent three times";

    ASSERT_TRUE (nextProbe());
    EXPECT_EQ (requestsWithOpcode (*rig.dongle, 0x05), 8) << "read again at the first probe while linked";
    // None of these eight probes repeats the read, so the count stays at 8. The ninth does, and by
    // then the busy replies are used up.
    ASSERT_TRUE (probes (8));
    EXPECT_EQ (requestsWithOpcode (*rig.dongle, 0x05), 8);

    ASSERT_TRUE (nextProbe());
    EXPECT_TRUE (device().areHeadsetParametersRead());
    EXPECT_TRUE (test::storeMatchesHeadset (device(), headset()));
}

TEST_F (DongleTest, UnreachableBulkReplyReadsNothingAndBusyOnesAreResent)
{
    // A single unreachable reply ends the bulk read without a resend, unlike a busy one.
    rig.dongle->unreachableNext (1, 0x05);
    ASSERT_TRUE (linkUp());
    EXPECT_FALSE (device().areHeadsetParametersRead());
    EXPECT_EQ (device().getParameterU (HeadsetAudioParameters::MicGain), 0u);

    // Three busy replies are the most one group can take: the first send and two resends fail, and
    // the third resend gets the data.
    rig.dongle->busyNext (3, 0x05);
    ASSERT_TRUE (nextProbe());
    EXPECT_TRUE (device().areHeadsetParametersRead());
    EXPECT_TRUE (test::storeMatchesHeadset (device(), headset()));
}

TEST_F (DongleTest, SingleGetResendsAreBounded)
{
    ASSERT_TRUE (linkUp());
    rig.dongle->clearWritten();
    rig.dongle->alwaysBusy (true);
    unsigned value = 0;
    EXPECT_FALSE (device().usbGetParameter (0x300, value));
    // One request and three resends, so a headset that stays busy cannot hold the caller for ever.
    EXPECT_EQ (requestsWithOpcode (*rig.dongle, 0x03), 4);
    rig.dongle->alwaysBusy (false);

    // Unreachable: a 10 ms pause before each resend, crossed on the clock from here.
    rig.dongle->clearWritten();
    // Far more than the four requests expected, so the bound on resends ends the call and not the
    // end of the script.
    rig.dongle->unreachableNext (1000, 0x03);
    // Starts as true, so the false checked at the end must have come from the call.
    bool got = true;
    // Runs on its own thread because the pauses wait on the clock, and this thread has to move it.
    std::thread reader ([&] { got = device().usbGetParameter (0x300, value); });
    // The poll thread normally waits on the clock, so one waiting thread is the resting state. A
    // second one is the reader still in a pause, and the clock must go on moving until it is out.
    while (requestsWithOpcode (*rig.dongle, 0x03) < 4 || clock.waitingThreads() > 1)
    {
        clock.advance (1);
        // A short real pause, to let the reader run between two steps of the clock.
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    reader.join();
    EXPECT_FALSE (got);
    EXPECT_EQ (requestsWithOpcode (*rig.dongle, 0x03), 4);
}

TEST_F (DongleTest, UnreadableHeadsetInformationKeepsTheLinkPendingAndIsLoggedEveryTwentiethTry)
{
    rig.dongle->headsetInfoUnreadable (true);
    rig.dongle->setLink (Link::linked);
    // The first probe only sees the link, so 22 probes make 21 tries. The lines come at try 1 and
    // try 21.
    ASSERT_TRUE (probes (22));
    EXPECT_EQ (device().getLinkState(), DongleLinkState::Linking);
    EXPECT_EQ (device().getConnectedHeadsetSN(), "");
    EXPECT_EQ (test::logLines ("dongle"),
               juce::StringArray ("OlvexDongle_Hid sn=DG0001 headset linked but app_info read failed (1 tries)",
                                  "OlvexDongle_Hid sn=DG0001 headset linked but app_info read failed (21 tries)"));

    rig.dongle->headsetInfoUnreadable (false);
    ASSERT_TRUE (nextProbe());
    EXPECT_EQ (device().getLinkState(), DongleLinkState::Linked);
    // The count in the link-up line is the number of failed tries, and it lets the log show how
    // long the link was pending.
    EXPECT_TRUE (test::logLines ("dongle")[2].endsWith ("after 21 failed reads"));
}

TEST_F (DongleTest, ProbeAnsweredWithTheWrongCommandByteFailsOnUsbAndDropsTheLink)
{
    ASSERT_TRUE (linkUp());
    EXPECT_FALSE (device().lastProbeUsbFailed());
    rig.dongle->garbleProbes (true);
    ASSERT_TRUE (nextProbe());
    EXPECT_TRUE (device().lastProbeUsbFailed());
    EXPECT_EQ (device().getLinkState(), DongleLinkState::LinkLost);

    rig.dongle->garbleProbes (false);
    ASSERT_TRUE (nextProbe());
    EXPECT_FALSE (device().lastProbeUsbFailed());
    // The headset was linked all the time, yet one good probe does not restore the link. The loss
    // is completed first, so listeners hear "disconnected" before any new connection.
    EXPECT_EQ (device().getLinkState(), DongleLinkState::Unlinked);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return links.events.contains ("disconnected"); }));
}

TEST_F (DongleTest, RecheckOnRequestReportsAChangedHeadsetAgainWithinItsBudget)
{
    ASSERT_TRUE (linkUp());
    links.take();

    // The first recheck finds the same headset, which is logged but sends no new "connected"
    // notice.
    device().requestHeadsetInfoRecheck();
    ASSERT_TRUE (nextProbe());
    auto info = headset().info();
    info.serial = "HS0002";
    // Changed while the link stays up, so nothing but a recheck would notice the new serial.
    headset().setInfo (info);
    device().requestHeadsetInfoRecheck();
    ASSERT_TRUE (nextProbe());
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return links.events.contains ("connected"); }));
    EXPECT_EQ (device().getConnectedHeadsetSN(), "HS0002");

    const auto lines = test::logLines ("dongle");
    EXPECT_TRUE (lines.contains ("OlvexDongle_Hid sn=DG0001 headset info recheck: was sn=HS0001 fw=1.1.1 b0, now sn=HS0001 fw=1.1.1 b0 -- unchanged"));
    EXPECT_TRUE (lines.contains ("OlvexDongle_Hid sn=DG0001 headset info recheck: was sn=HS0001 fw=1.1.1 b0, now sn=HS0002 fw=1.1.1 b0 -- re-running connect"));

    // The budget is five rechecks per link.
    for (int i = 0; i < 4; ++i)
    {
        device().requestHeadsetInfoRecheck();
        ASSERT_TRUE (nextProbe());
    }
    int rechecks = 0;
    for (const auto& line : test::logLines ("dongle"))
        rechecks += line.contains ("recheck") ? 1 : 0;
    // Two rechecks above and four here make six requests, of which the last is refused. The new
    // headset found along the way did not refill the budget, or there would be six lines.
    EXPECT_EQ (rechecks, 5);
}

TEST_F (DongleTest, Latin1HeadsetSerialIsConvertedAndMadeSafe)
{
    auto info = headset().info();
    // 0xE9 is é in Latin-1 and becomes the two bytes C3 A9 in UTF-8. The slash and the line break
    // each become an underscore, and the zero ends the text.
    info.rawSerial = { 'H', 0xE9, '/', '1', '\n', 0 };
    headset().setInfo (info);
    ASSERT_TRUE (linkUp());
    const auto expected = juce::String (juce::CharPointer_UTF8 ("H\xc3\xa9_1_"));
    EXPECT_EQ (device().getConnectedHeadsetSN(), expected);
    EXPECT_TRUE (test::logLines ("dongle")[0].contains ("sn=" + expected + " fw="));
}

TEST_F (DongleTest, WorkPostedBeforeTheDongleWentAwayDoesNothing)
{
    rig.dongle->setLink (Link::linked);
    ASSERT_TRUE (probes (2)); // the link notice is posted, not yet delivered
    // Destroyed before the message loop runs, so the posted notice is delivered to a device that
    // no longer exists and must not reach the listener.
    rig.device.reset();
    test::pumpMessageLoop (30);
    EXPECT_TRUE (links.events.isEmpty());
}

TEST_F (DongleTest, ResumeReopensTheHandleAndTheThreadGoesOn)
{
    ASSERT_TRUE (linkUp());
    const auto opens = rig.dongle->openCount();
    EXPECT_TRUE (device().reopenHandlesAfterResume());
    // Exactly one new open, so the handle is replaced once and not opened again for each later
    // pass.
    EXPECT_EQ (rig.dongle->openCount(), opens + 1);
    EXPECT_TRUE (device().isThreadRunning());
    const auto probesBefore = rig.dongle->probes();
    // Moves the clock on every try and does not count passes, so it holds wherever the reopening
    // left the poll thread in its cycle.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] {
        clock.advance (OlvexDongleHidDevice::pollIntervalMs);
        return rig.dongle->probes() > probesBefore;
    }));
}

TEST_F (DongleTest, NoiseSnapshotAndHearingTestMuteGoThroughTheDongle)
{
    ASSERT_TRUE (linkUp());
    device().performCommand (HeadsetCommands::TakeNoiseSnapshot);
    // This command must not be taken for a snapshot, so the count below stays at 1.
    device().performCommand (HeadsetCommands::ReadDebugAudio);
    EXPECT_EQ (headset().noiseSnapshots(), 1);

    headset().clearCounts();
    // Set on the headset alone, so the device's store still has the seeded value. Unmuting can
    // bring this one back only if it was read from the headset when muting.
    headset().setValue (0x300, 0x41200000);
    device().muteMicForHearingTest (true);
    device().muteMicForHearingTest (true);
    device().muteMicForHearingTest (false);
    // Muting writes 0x000 and then 0x300; the second mute call adds nothing. Had it saved the
    // value again, it would have kept the muted one and unmuting could not restore the setting.
    EXPECT_EQ (headset().writes(), (std::vector<std::pair<std::uint32_t, std::uint32_t>> {
                                       { 0x000, 1 }, { 0x300, 0xC2C80000 }, { 0x000, 0 }, { 0x300, 0x41200000 } }));
}
