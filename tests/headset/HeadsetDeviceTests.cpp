/*
 * Tests the headset device against a simulated headset, first alone on its cable and then plugged
 * into a simulated USB bus with a registry that files and lists devices. The device reads on its
 * own thread and reports on the message thread, so the tests run the message loop while they wait.
 * A read that gets no reply ends only when the ManualClock moves, so waits on a silent headset
 * also advance the clock, and only while a read is waiting. In the registry tests the constructors
 * are registered before the registry exists and cleared after it is gone.
 */
#include "HeadsetTestSupport.h"

#include "diagnostics/OlvexLog.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "support/MessageLoop.h"
#include "usb/UsbDeviceFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <thread>

using namespace olvex;

namespace
{
/** Runs fn on the calling (message) thread while a helper advances the clock whenever the
    simulated device has a read waiting, so reads that get no reply end at their time-out. */
template <typename Fn>
void whileCrossingSilentReads (test::ManualClock& clock, sim::SimUsbDevice& device, Fn&& fn)
{
    // The helper holds references to the clock, the device and this flag, so it has to be joined
    // before the function returns.
    std::atomic<bool> done { false };
    std::thread helper ([&] {
        while (! done.load())
        {
            // Moving the clock only while a read waits keeps the time passed in step with the
            // number of silent reads.
            if (device.readersWaiting() > 0)
                clock.advance (olvex::usb::hidReadAttemptMs);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });
    fn();
    done = true;
    helper.join();
}

struct ReconnectCounter : IUsbDeviceReconnect
{
    void usbDeviceReconnect (juce::String path) override
    {
        paths.add (path);
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
    juce::StringArray paths;
    bool onMessageThread = false;
};

sim::SimHeadset::Options headsetWithFirmware (std::uint32_t firmware, std::uint32_t profile)
{
    sim::SimHeadset::Options o;
    o.info.firmwareVersion = firmware;
    o.info.profileVersion = profile;
    return o;
}

// The log is started before a test opens the device and shut down after the device is destroyed.
// The clock is declared before the rig, so it is built first and outlives the rig and the device
// in it.
class HeadsetOnCableTest : public ::testing::Test
{
protected:
    void SetUp() override { OlvexLog::start(); }
    void TearDown() override
    {
        rig.device.reset();
        OlvexLog::shutdown();
    }

    sim::SimHeadsetState& headset() { return rig.headset->headset(); }

    test::ManualClock clock;
    // Read as 1, 2, 03 and 002D in hex, this firmware word gives 1.2.3 BUILD 45, as 0x2D = 45.
    test::HeadsetOnCable rig { headsetWithFirmware (0x1203002D, 7) };
};
} // namespace

TEST_F (HeadsetOnCableTest, BringUpReadsEveryParameterOnItsOwnThreadThenSaysSo)
{
    test::seedEveryAddress (headset());
    headset().setBattery (80, true);

    // With its default arguments open returns once the parameters are read, so the checks need no
    // wait of their own.
    auto& device = rig.open();
    ASSERT_EQ (rig.readyCalls, 1);
    EXPECT_TRUE (rig.readOnMessageThread);
    EXPECT_TRUE (device.parametersRead());
    EXPECT_EQ (device.getFirmwareString(), "1.2.3 BUILD 45");
    EXPECT_EQ (device.getProfileVersionOnDevice(), 7u);
    EXPECT_TRUE (test::storeMatchesHeadset (device, headset()));
    EXPECT_EQ (headset().getCount (0x001), 1) << "each parameter is read once";
    EXPECT_EQ (device.getMeterData().batteryLevel, 80);
    EXPECT_TRUE (device.getMeterData().charging);
    EXPECT_FALSE (device.isDongleDevice());
    EXPECT_EQ (device.getDongleSNForDongleDevice(), "");

    int later = 0;
    device.whenParametersRead ([&] { ++later; });
    EXPECT_EQ (later, 1) << "asked after the read: called at once";
}

TEST_F (HeadsetOnCableTest, SilentHeadsetHoldsUpNobodyAndIsAskedOnlyTwice)
{
    rig.headset->silenceInfo (true);
    rig.headset->silenceGets (true);

    // Real time, not the manual clock, which stands still here: a constructor that waited for a
    // reply would go unnoticed on that one.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto& device = rig.open (nullptr, false);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 500.0) << "the constructor reads nothing";
    EXPECT_FALSE (device.parametersRead());

    // Each poll ends at most one silent read, by moving the clock one attempt on. Ready is
    // reported even though nothing was answered, so callers waiting for it are not stuck.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] {
        if (rig.headset->readersWaiting() > 0)
            clock.advance (olvex::usb::hidReadAttemptMs);
        return rig.readyCalls == 1;
    }));
    EXPECT_EQ (device.getFirmwareString(), "");
    EXPECT_EQ (device.getProfileVersionOnDevice(), 0u);
    int gets = 0;
    for (const auto& report : rig.headset->written())
        gets += report[4] == 0x03 ? 1 : 0;
    EXPECT_EQ (gets, 2) << "two silent reads, then the rest is left at 0";
    test::HeadsetCommonAccess::store (device).forEachRecord ([&] (unsigned, const ParameterDataHeadset& r) { EXPECT_EQ (r.value, 0u); });
}

TEST_F (HeadsetOnCableTest, StatusEveryPassAndParametersEverySeventhPass)
{
    auto& device = rig.open();
    auto stepper = rig.stepper (clock);
    // Passes are counted from here: first() is pass 1, the single pass below is 2, four more reach
    // 6, and the next is 7, where writes go out and changed values are read.
    ASSERT_TRUE (stepper.first());

    auto model = std::make_shared<MicTreeData> (HardwareType::Headset);
    test::VolatileCounter listener;
    device.setMicTreeData (model);
    device.addListener (&listener);

    headset().clearCounts();
    headset().setBattery (50, false);
    headset().setStatusByte (4, 40);
    device.setParameterU (HeadsetAudioParameters::NoiseSuppressionOn, 1);
    headset().changeOnHeadset (0x109, std::bit_cast<std::uint32_t> (4.0f));
    headset().changeOnHeadset (0x300, 0); // the store's own value: still reported

    ASSERT_TRUE (stepper.pass (OlvexHeadsetHidDevice::pollIntervalMs));
    EXPECT_EQ (device.getMeterData().batteryLevel, 50);
    EXPECT_FALSE (device.getMeterData().charging);
    EXPECT_NEAR (device.getMeterData().micLevel, 0.1f, 1e-6f);

    ASSERT_TRUE (stepper.passes (4, OlvexHeadsetHidDevice::pollIntervalMs));
    EXPECT_EQ (headset().setCount (0x002), 0) << "pass 6 writes nothing";
    EXPECT_EQ (headset().statusRequests(), 5);

    ASSERT_TRUE (stepper.pass (OlvexHeadsetHidDevice::pollIntervalMs));
    EXPECT_EQ (headset().writes(), (std::vector<std::pair<std::uint32_t, std::uint32_t>> { { 0x002, 1 } }));
    EXPECT_EQ (headset().getCount (0x300), 1);
    EXPECT_EQ (headset().getCount (0x109), 1);

    // Two addresses changed, yet the listener is called once, and on the message thread, so the
    // loop has to run before the count is checked.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.calls == 1; }));
    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_EQ (device.getParameterF (HeadsetAudioParameters::BassExtensionAmount), 4.0f);
    EXPECT_EQ (model->getBoundValue (0x109), wordFromFloat (4.0f));
    EXPECT_EQ (device.getParameterU (HeadsetAudioParameters::MicMonitorLevel), 0u) << "the headset's own value";
    EXPECT_FALSE (test::HeadsetCommonAccess::store (device).read (242).changedOnDevice);

    // Passes 8 to 14 take in the next seventh pass, so a change reported twice would raise the
    // count.
    ASSERT_TRUE (stepper.passes (7, OlvexHeadsetHidDevice::pollIntervalMs));
    test::pumpMessageLoop (20);
    EXPECT_EQ (listener.calls, 1) << "nothing more to report";
    // The listener is local to this test while the device lives until TearDown, so it must be
    // taken off first.
    device.removeListener();
}

TEST_F (HeadsetOnCableTest, FailedStatusOnTheFirstPassAsksForOneReconnectAndEndsTheThread)
{
    // The owner is local and the device outlives it until TearDown, so the test waits below until
    // the device's thread has ended.
    ReconnectCounter owner;
    rig.headset->silenceStatus (true);
    auto& device = rig.open (&owner, false);

    ASSERT_TRUE (test::runMessageLoopUntil ([&] {
        if (rig.headset->readersWaiting() > 0)
            clock.advance (olvex::usb::hidReadAttemptMs);
        return owner.paths.size() == 1;
    }));
    EXPECT_TRUE (owner.onMessageThread);
    EXPECT_EQ (owner.paths[0], juce::String (rig.headset->devicePath()));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! device.isThreadRunning(); }));
    test::pumpMessageLoop (20);
    EXPECT_EQ (owner.paths.size(), 1);
    EXPECT_EQ (test::HeadsetAccess::passes (device), 1);
}

TEST_F (HeadsetOnCableTest, WriteThatFailsGoesOutAgainAndNothingIsReadBehindIt)
{
    auto& device = rig.open();
    auto stepper = rig.stepper (clock);
    ASSERT_TRUE (stepper.first());
    headset().clearCounts();

    device.setParameterU (HeadsetAudioParameters::NoiseSuppressionOn, 1);
    device.setParameterU (HeadsetAudioParameters::ExpanderOn, 1);
    headset().changeOnHeadset (0x300, 5);
    ASSERT_TRUE (stepper.passes (5, OlvexHeadsetHidDevice::pollIntervalMs)); // passes 2-6; the mask arrives
    // Scripted just before pass 7, so that the failure meets a write and not a request of an
    // earlier pass.
    rig.headset->script ({ sim::SimReply::fail() });                          // the first write of pass 7
    ASSERT_TRUE (stepper.pass (OlvexHeadsetHidDevice::pollIntervalMs));
    // The failed write ends the work of this pass: the second write is not tried, the changed
    // value is not read, and both records stay pending.
    EXPECT_TRUE (headset().writes().empty());
    EXPECT_EQ (headset().getCount (0x300), 0);
    EXPECT_TRUE (test::HeadsetCommonAccess::store (device).read (2).pendingWrite);
    EXPECT_TRUE (test::HeadsetCommonAccess::store (device).read (9).pendingWrite);

    // Passes 8 to 14: the writes wait for the next seventh pass, and the change at 0x300 noted
    // earlier is still read, so the failure lost nothing.
    ASSERT_TRUE (stepper.passes (7, OlvexHeadsetHidDevice::pollIntervalMs));
    EXPECT_EQ (headset().writes().size(), 2u);
    EXPECT_EQ (headset().getCount (0x300), 1);
}

TEST_F (HeadsetOnCableTest, DebugAudioSnapshotAndHearingTestMute)
{
    auto& device = rig.open();

    device.performCommand (HeadsetCommands::ReadDebugAudio);
    const auto audio = device.lastDebugAudio();
    ASSERT_EQ (audio.size(), 4096u);
    bool same = true;
    for (int i = 0; i < 4096; ++i)
        same = same && audio[(size_t) i] == sim::SimHeadset::debugAudioByte (i);
    EXPECT_TRUE (same);

    // A wrong tag on the first chunk ends the transfer and also empties the good snapshot from
    // before, so old audio is not returned as new.
    rig.headset->wrongDebugTagAtChunk (0);
    rig.headset->clearWritten();
    device.performCommand (HeadsetCommands::ReadDebugAudio);
    EXPECT_TRUE (device.lastDebugAudio().empty());
    EXPECT_EQ (rig.headset->written().size(), 2u) << "the start word and one chunk";

    device.performCommand (HeadsetCommands::TakeNoiseSnapshot);
    // Command 9 takes no noise snapshot, so the count is 1 after both calls.
    device.performCommand ((HeadsetCommands) 9);
    EXPECT_EQ (headset().noiseSnapshots(), 1);

    // A headset that does not answer the reads: both saved values are 0.
    headset().clearCounts();
    // A value other than 0, so the last write of 0 shows that unmuting restores what was saved and
    // not what the headset held.
    headset().setValue (0x300, 0x41200000);
    rig.headset->silenceGets (true);
    // The mute reads the old values first and blocks on this thread, so a helper has to move the
    // clock. The unmute runs without one, as it needs no reply to a read.
    whileCrossingSilentReads (clock, *rig.headset, [&] { device.muteMicForHearingTest (true); });
    device.muteMicForHearingTest (false);
    EXPECT_EQ (headset().writes(), (std::vector<std::pair<std::uint32_t, std::uint32_t>> {
                                       { 0x000, 1 }, { 0x300, 0xC2C80000 }, { 0x000, 0 }, { 0x300, 0 } }));
}

//==============================================================================
namespace
{
// Writes the registry's calls as text into one list, so a test can check what was reported and in
// which order. Virtual device enumeration is answered as complete at once, so it holds nothing up.
// The methods with empty bodies leave no event.
struct RegistryRecorder : IFirstHardwareCheckCompleteListener,
                          IDeviceEnumerationChecker,
                          IDongleWithoutHeadsetListener,
                          IConnectedHeadsetListChangedListener,
                          IConnectedDongleListChangedListener
{
    void firstHardwareCheckComplete() override { events.add ("first hardware check"); }
    void resetFirstHardwareCheck() override {}
    bool isVirtualDeviceEnumerationComplete (HardwareType, bool) override { return true; }
    void dongleWithoutHeadsetConnected (const juce::String& s) override { events.add ("dongle without headset " + s); }
    void dongleWithoutHeadsetDisconnected (const juce::String& s) override { events.add ("dongle gone " + s); }
    void thisDongleHasHeadsetConnectionNow (const juce::String&) override {}
    void headsetDisconnectedFromConnectedDongle (const juce::String&) override {}
    void setDongleBluetoothMode (const juce::String&, bool) override {}
    void setNewConnectedHeadsetList (std::vector<juce::String> list) override
    {
        juce::StringArray a;
        for (auto& s : list)
            a.add (s);
        events.add ("headsets [" + a.joinIntoString (",") + "]");
    }
    void setNewConnectedDongleList (std::map<juce::String, juce::String> links) override
    {
        events.add ("dongles " + juce::String ((int) links.size()));
    }
    juce::StringArray events;
};
} // namespace

TEST (HeadsetFiling, ArrivalOpensBothAndTheRegistryListsTheHeadsetOnceItsParametersAreRead)
{
    OlvexLog::start();
    test::ManualClock clock;
    sim::SimUsbBus bus;
    // Registered before the bus has a device, so that an arrival finds a constructor for it.
    OlvexHeadsetHidDevice::registerWithFactory();
    OlvexDongleHidDevice::registerWithFactory();

    RegistryRecorder recorder;
    // The registry is given raw pointers to the recorder, so the recorder is declared first and
    // the registry is reset before it goes.
    auto registry = std::make_unique<WinUsbMultiDeviceConnectionManagement> (&recorder, &recorder, nullptr, nullptr, &recorder);
    registry->addConnectedHeadsetListChangedListener (&recorder);
    registry->addConnectedDongleListChangedListener (&recorder);
    test::pumpMessageLoop (30);

    // The connection manager's arrival opens and files them: one device object per headset.
    // (Serials are digits only: the arrival drops the letters of a path's serial.)
    auto headset = std::make_shared<sim::SimHeadset> (sim::SimHeadset::Options { "1001", {} });
    headset->silenceGets (true);
    bus.plug (headset);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->isHeadsetPending ("1001"); }))
        << "handed over once its information is read, listed once its parameters are";
    EXPECT_EQ (registry->getHeadsetParameterInterfaceForSN ("1001"), nullptr);

    // The read already waiting stays unanswered and has to time out; the ones after it get
    // replies.
    headset->silenceGets (false);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] {
        if (headset->readersWaiting() > 0)
            clock.advance (olvex::usb::hidReadAttemptMs);
        return recorder.events.contains ("headsets [1001]");
    }));
    EXPECT_FALSE (registry->isHeadsetPending ("1001"));
    auto interface = registry->getHeadsetParameterInterfaceForSN ("1001");
    ASSERT_NE (interface, nullptr);
    EXPECT_EQ (interface->getFirmwareString(), "1.1.1 BUILD 0");
    EXPECT_EQ (headset->openHandles(), 1);

    sim::SimDongle::Options current;
    current.usbSerial = "2001";
    current.firmwareVersion = 0x11000002u; // the built-in 1.1.0 BUILD 2: nothing to offer
    auto dongleSim = std::make_shared<sim::SimDongle> (current);
    bus.plug (dongleSim);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return recorder.events.contains ("dongle without headset 2001"); }));
    auto viaDongle = registry->getHeadsetParameterInterfaceForSN ("2001");
    ASSERT_NE (viaDongle, nullptr);
    EXPECT_TRUE (viaDongle->isDongleDevice());
    EXPECT_EQ (dongleSim->openHandles(), 1);

    // A headset is handed over only once its information block was asked for; one that never
    // answers cannot be judged and is handed over when the request times out.
    auto second = std::make_shared<sim::SimHeadset> (sim::SimHeadset::Options { "1002", {} });
    second->silenceInfo (true);
    second->silenceGets (true);
    bus.plug (second);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return second->readersWaiting() > 0; }));
    test::pumpMessageLoop (20);
    EXPECT_FALSE (registry->isHeadsetPending ("1002"));
    // The clock stops as soon as the headset is pending. Advancing further would time out its
    // parameter reads too, and they must still be open for the removal below.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] {
        if (second->readersWaiting() > 0 && ! registry->isHeadsetPending ("1002"))
            clock.advance (olvex::usb::hidReadAttemptMs);
        return registry->isHeadsetPending ("1002");
    }));

    // Removed while its parameters are read: dropped from the pending list and never listed, also
    // once the read completes.
    auto secondDevice = registry->getConnectionManager().getOpenDevices().at ("1002");
    // secondDevice shares ownership, so the device lives on after the registry drops it and its
    // read can finish.
    registry->removeUsbDevice (secondDevice);
    EXPECT_FALSE (registry->isHeadsetPending ("1002"));
    auto& secondHeadset = dynamic_cast<OlvexHeadsetHidDevice&> (*secondDevice);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] {
        if (second->readersWaiting() > 0)
            clock.advance (olvex::usb::hidReadAttemptMs);
        return secondHeadset.parametersRead();
    }));
    test::pumpMessageLoop (20);
    EXPECT_FALSE (recorder.events.contains ("headsets [1001,1002]"));
    EXPECT_EQ (registry->getHeadsetParameterInterfaceForSN ("1002"), nullptr);
    secondDevice.reset();
    bus.unplug (second);

    bus.unplug (headset);
    bus.unplug (dongleSim);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getConnectedDeviceCount() == 0; }));
    // The interfaces are released before the registry, and the log is shut down last, when these
    // devices are no longer there to write to it.
    interface.reset();
    viaDongle.reset();
    registry.reset();
    // The factory is shared by the whole program, so empty constructors are put back for the tests
    // that follow.
    UsbDeviceFactory::registerConstructor (UsbDeviceId::Headset, {});
    UsbDeviceFactory::registerConstructor (UsbDeviceId::Dongle, {});
    OlvexLog::shutdown();
}

TEST (HeadsetFiling, TheFirstHardwareCheckWaitsForAHeadsetStillReadingItsParameters)
{
    // On a loaded machine a headset present at start may still read its parameters when the
    // connection manager reports its first pass: the check must wait for it, as for a Mic, or the
    // program restores its pages without it and never completes the check once it is listed.
    OlvexLog::start();
    test::ManualClock clock;
    sim::SimUsbBus bus;
    OlvexHeadsetHidDevice::registerWithFactory();

    RegistryRecorder recorder;
    auto registry = std::make_unique<WinUsbMultiDeviceConnectionManagement> (&recorder, &recorder, nullptr, nullptr, &recorder);
    registry->addConnectedHeadsetListChangedListener (&recorder);
    // The check of the empty start is let through first, so the counts below start from a known
    // number.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return recorder.events.contains ("first hardware check"); }))
        << "waited for the check of a start without devices";
    const auto checks = [&] {
        int n = 0;
        for (auto& e : recorder.events)
            n += e == "first hardware check";
        return n;
    };

    // The removal case runs first because it leaves no "headsets [1001]" event behind. The second
    // case waits for that text, and the event list is not cleared between the two.
    for (const bool removedWhilePending : { true, false })
    {
        SCOPED_TRACE (removedWhilePending ? "removed while its parameters are read" : "listed once they are read");
        const int checksBefore = checks();
        auto headset = std::make_shared<sim::SimHeadset> (sim::SimHeadset::Options { "1001", {} });
        headset->silenceGets (true);
        bus.plug (headset);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->isHeadsetPending ("1001"); })) << "waited for the headset's filing";
        test::pumpMessageLoop (20);
        EXPECT_EQ (checks(), checksBefore) << "no check while the headset reads its parameters: " << recorder.events.joinIntoString (", ");

        if (removedWhilePending)
        {
            // (An unplug would end its reads first, which lists it before it is removed.)
            registry->removeUsbDevice (registry->getConnectionManager().getOpenDevices().at ("1001"));
            EXPECT_FALSE (registry->isHeadsetPending ("1001"));
            // Looked at without running the loop: the check is reported within the removal call
            // itself.
            EXPECT_EQ (checks(), checksBefore + 1) << "the check runs again once nothing is pending: " << recorder.events.joinIntoString (", ");
            bus.unplug (headset);
            // The registry has dropped the headset already, so the wait is on the connection
            // manager, which still has it open.
            ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getConnectionManager().getOpenDevices().empty(); }))
                << "waited for the unplugged headset to be closed";
            continue;
        }
        headset->silenceGets (false);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] {
            if (headset->readersWaiting() > 0)
                clock.advance (olvex::usb::hidReadAttemptMs);
            return recorder.events.contains ("headsets [1001]");
        })) << "waited for the headset's listing";
        EXPECT_EQ (checks(), checksBefore + 1);
        // The search starts at the listing, so an earlier check does not count. The one found must
        // be the last event: with the listing at index 3, the check is at 4 and the size is 5. If
        // none follows, indexOf gives -1 and the comparison fails.
        EXPECT_EQ (recorder.events.indexOf ("first hardware check", false, recorder.events.indexOf ("headsets [1001]")),
                   recorder.events.size() - 1)
            << "the check reported after the headset was listed: " << recorder.events.joinIntoString (", ");
        bus.unplug (headset);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getConnectedDeviceCount() == 0; }));
    }
    registry.reset();
    UsbDeviceFactory::registerConstructor (UsbDeviceId::Headset, {});
    OlvexLog::shutdown();
}
