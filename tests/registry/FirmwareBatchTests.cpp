/*
 * Follows simulated devices from an outdated arrival through the offer, the transfer and the
 * return on a new build, with the firmware batch and the device registry working together. The
 * fixture builds a batch, a registry that is handed that batch, and a splash-screen manager that
 * the registry owns, then joins them with attach(). Results are read from list sizes, dialog rows,
 * readiness records, stored settings and the log. Device time runs on a manual clock, so a test
 * that waits for a deadline has to move the clock while it pumps the message loop.
 */
#include "BinaryData.h"
#include "EveryFamily.h"
#include "common/SettingsFile.h"
#include "devices/QuickLibUSbFirmwareUpdate.h"
#include "sim/mic/SimLegacyMic.h"
#include "devices/OlvexMicStudioUsbDevice.h"
#include "devices/OlvexMicWinUsbDevice.h"
#include "devices/OlvexMixWinUsbDevice.h"
#include "diagnostics/OlvexLog.h"
#include "headset/OlvexDongleHidDevice.h"
#include "headset/OlvexHeadsetHidDevice.h"
#include "sim/headset/SimHeadset.h"
#include "registry/FirmwareBatch.h"
#include "registry/SplashScreenUpdateManager.h"
#include "sim/mic/SimMic.h"
#include "sim/mic/SimStudio.h"
#include "sim/mix/SimMix.h"
#include "sim/usb/SimUsbBus.h"
#include "support/ComponentImages.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace olvex;

namespace olvex::test
{
struct FirmwareBatchAccess
{
    static WinUsbFirmwareUpdateManager& flasher (FirmwareBatch& b) { return b.bulkFlasher; }
};
} // namespace olvex::test

namespace
{
/** The registry's listeners: list changes as words. */
struct Lists : IFirstHardwareCheckCompleteListener,
               IDeviceEnumerationChecker,
               IConnectedMicListChangeListener,
               IConnectedMixListChangeListener,
               IConnectedHeadsetListChangedListener
{
    void setNewConnectedHeadsetList (std::vector<juce::String> list) override { headsets = (int) list.size(); }
    void firstHardwareCheckComplete() override { events.add ("check"); }
    void resetFirstHardwareCheck() override {}
    // Virtual devices count as present at once, so no list announcement is held back for them in
    // these tests.
    bool isVirtualDeviceEnumerationComplete (HardwareType, bool) override { return true; }
    void setNewConnectedMicrophoneList (std::vector<juce::String> list) override { mics = (int) list.size(); }
    void setNewConnectedMixList (std::vector<juce::String> list) override { mixes = (int) list.size(); }
    juce::StringArray events;
    // Sizes of the last list received, not running totals. A 0 means either that nothing was
    // announced yet or that an empty list was sent, so tests first wait for 1 when they want to
    // see a device leave.
    int mics = 0, mixes = 0, headsets = 0;
};

// Splits the dialog's rows in two, keeping their order. With upToDate false it returns rows in any
// other state, so a row that is updating, complete or failed is included as well.
std::vector<juce::String> rowIds (const PreFirmwareUpdateDialog& d, bool upToDate)
{
    std::vector<juce::String> ids;
    for (const auto& row : d.getRows())
        if ((row.state == FirmwareDeviceUiState::UpToDate) == upToDate)
            ids.push_back (row.id);
    return ids;
}

class FirmwareBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OlvexLog::start();
        test::registerEveryFamily();
    }

    void TearDown() override
    {
        // The registry was given a raw pointer to the batch, so it is destroyed while the batch
        // still exists. The splash pointer dangles from here on.
        registry.reset();
        batch.reset();
        test::pumpMessageLoop (50); // closed dialog windows go on the message loop
        sim::withdrawAllDeviceConstructors();
        OlvexLog::shutdown();
    }

    void start()
    {
        // The batch and the registry need each other. The batch is made first because the registry
        // takes its address in the constructor, and attach() then gives the batch the finished
        // registry.
        batch = std::make_unique<FirmwareBatch> (nullptr);
        registry = std::make_unique<WinUsbMultiDeviceConnectionManagement> (&lists, &lists, nullptr, nullptr, nullptr, batch.get());
        batch->attach (*registry);
        auto uploads = std::make_unique<SplashScreenUpdateManager> (nullptr, *registry);
        // Ownership moves to the registry two lines down. This raw pointer is kept only so that
        // tests can look at the window and the queue, and it is valid as long as the registry
        // lives.
        splash = uploads.get();
        registry->setSplashScreenUpdateManager (std::move (uploads));
        registry->addConnectedMicListChangeListener (&lists);
        registry->addConnectedMixListChangeListener (&lists);
        registry->addConnectedHeadsetListChangedListener (&lists);
        // Lets messages posted during construction be delivered before a test plugs its first
        // device.
        test::pumpMessageLoop (30);
    }

    std::shared_ptr<sim::SimMic> plugMic (const std::string& serial, int build)
    {
        sim::SimMic::Options o;
        o.serial = serial;
        // The low 16 bits hold the build and the upper half the version. Build 198 is 0xC6, which
        // gives 0x110200C6, or 1.1.2 BUILD 198.
        o.firmwareVersion = 0x11020000u | (uint32_t) build;
        auto mic = std::make_shared<sim::SimMic> (o);
        bus.plug (mic);
        return mic;
    }

    std::shared_ptr<sim::SimMix> plugMix (const std::string& serial, uint16_t splashVersion = 3)
    {
        sim::SimMix::Options o;
        o.serial = serial;
        o.splashVersion = splashVersion;
        // The build is the expected one, so a Mix from this helper is never the outdated device of
        // a test. With the default splash version 3 it needs no animation upload either and can be
        // listed directly.
        o.firmwareVersion = 0x12050000u | (uint32_t) WinUsbMultiDeviceConnectionManagement::expectedMixBuild;
        auto mix = std::make_shared<sim::SimMix> (o);
        bus.plug (mix);
        return mix;
    }

    /** Runs the message loop; a thread that waits on the test clock gets it moved on. */
    bool runUntil (std::function<bool()> condition, int stepMs = 50)
    {
        return test::runMessageLoopUntil ([&] {
            // Time moves only while some thread waits on the clock, by stepMs per turn. A step of
            // 0 keeps time still while the condition is polled. Where a deadline may have no
            // waiting thread behind it, the tests use their own loop that advances on every turn.
            if (clock.waitingThreads() > 0)
                clock.advance (stepMs);
            return condition();
        }, 20000);
    }

    ReadinessState stateOf (const juce::String& serial)
    {
        // A serial without a record reads as Ready. A device that was never seen and one whose
        // record was removed therefore look the same here, and a test that expects Ready after an
        // update is really checking that the record is gone.
        const auto* record = registry->getReadinessRegistry().find (serial);
        return record != nullptr ? record->state : ReadinessState::Ready;
    }

    // The clock, the bus and the listeners are declared before the batch and the registry, so they
    // outlive both even if TearDown did not reset them explicitly.
    test::ManualClock clock;
    sim::SimUsbBus bus;
    Lists lists;
    std::unique_ptr<FirmwareBatch> batch;
    std::unique_ptr<WinUsbMultiDeviceConnectionManagement> registry;
    SplashScreenUpdateManager* splash = nullptr;
};
} // namespace

// Covers the full successful round: offer, Continue, transfer, restart and release of the parked
// device. The Mix is plugged first and must be listed before the Mic arrives; otherwise the later
// drop from 1 to 0 would not prove that it was parked.
TEST_F (FirmwareBatchTest, AnOutdatedMicIsOfferedFlashedAndBackWhileTheUpToDateMixWaitsThenBothAreListed)
{
    start();
    plugMix ("0000000000091");
    ASSERT_TRUE (runUntil ([&] { return lists.mixes == 1; }));

    // Build 198 differs from expectedMicBuild, which is enough to open the offer.
    auto oldMic = plugMic ("0000000000011", 198);
    ASSERT_TRUE (runUntil ([&] { return batch->getDialog() != nullptr; }));
    auto* dialog = batch->getDialog();
    EXPECT_EQ (rowIds (*dialog, false), std::vector<juce::String> { "0000000000011" });
    EXPECT_EQ (rowIds (*dialog, true), std::vector<juce::String> { "0000000000091" }) << "the parked Mix is shown up to date";
    EXPECT_EQ (lists.mixes, 0) << "parked while the batch is offered";
    EXPECT_EQ (stateOf ("0000000000091"), ReadinessState::ReadyDeferred);
    EXPECT_TRUE (registry->isFirmwareUpdateInProgress());
    test::saveSnapshot (test::renderComponent (*dialog, dialog->getWidth(), dialog->getHeight()), "firmware_batch_flow_offer");

    // Stands for the user pressing Continue. The next checks run without pumping the message loop,
    // so the state, the stored flag and the watchdog must all be set before onContinue() returns.
    batch->onContinue();
    EXPECT_EQ (stateOf ("0000000000011"), ReadinessState::Updating);
    // The flag is stored in the settings under the serial, since the device object is replaced
    // when the Mic restarts and the returning one can only be matched by serial.
    EXPECT_TRUE (SettingsFile::getBool ("micDriverModeRestorePending_0000000000011", false)) << "a Mic in its driver mode";
    EXPECT_TRUE (registry->getFirmwareGate().firmwareWatchdogArmed);

    // PostReset is reached once the image has been sent and the device is expected to restart. The
    // image is checked now, while the first simulated Mic is still the one on the bus.
    ASSERT_TRUE (runUntil ([&] { return stateOf ("0000000000011") == ReadinessState::PostReset; }));
    EXPECT_TRUE (oldMic->imageReceivedIntact());
    EXPECT_EQ (lists.mixes, 0) << "the Mix waits for the Mic to come back";

    // The Mic restarts on its new firmware.
    bus.unplug (oldMic);
    // A restart is played by removing the old object and plugging a new one with the same serial
    // and the expected build. The PostReset record is what links the two.
    plugMic ("0000000000011", WinUsbMultiDeviceConnectionManagement::expectedMicBuild);
    // Both counts have to reach 1: the Mic's return settles the update, and only that lets the
    // parked Mix back into its list.
    ASSERT_TRUE (runUntil ([&] { return lists.mics == 1 && lists.mixes == 1; }));
    EXPECT_FALSE (registry->isFirmwareUpdateInProgress());
    ASSERT_TRUE (runUntil ([&] { return batch->getDialog() == nullptr; })) << "settled, then closed 3 s later";
    EXPECT_FALSE (batch->isBatchAccepted());
}

// A refusal has to release the devices that were parked for the offer without bringing in the
// refused one.
TEST_F (FirmwareBatchTest, NotNowDeclinesTheMicAndFilesTheMixAtOnce)
{
    start();
    plugMix ("0000000000092");
    plugMic ("0000000000012", 198);
    // The Mix may have been listed and then parked, or held back before it was ever listed.
    // Checking its record along with the count accepts both orders but not a Mix that has yet to
    // be handled.
    ASSERT_TRUE (runUntil ([&] { return batch->getDialog() != nullptr && lists.mixes == 0 && stateOf ("0000000000092") == ReadinessState::ReadyDeferred; }));

    batch->onNotNow();
    EXPECT_EQ (stateOf ("0000000000012"), ReadinessState::Declined);
    EXPECT_FALSE (registry->isFirmwareUpdateInProgress()) << "a declined Mic holds nothing back";
    ASSERT_TRUE (runUntil ([&] { return lists.mixes == 1; }));
    EXPECT_EQ (lists.mics, 0) << "the declined Mic stays out until it is unplugged";
}

// Takes the wireless route, where the dongle has its own status table and a rescan, not a
// PostReset record, finds the device again.
TEST_F (FirmwareBatchTest, AnOutdatedDongleIsHandedToItsTransferAndFoundAgainByTheRescan4sLater)
{
    start();
    auto headset = std::make_shared<sim::SimHeadset> (sim::SimHeadset::Options { "1001", {} });
    bus.plug (headset);
    ASSERT_TRUE (runUntil ([&] { return lists.headsets == 1; }));

    sim::SimDongle::Options old;
    old.usbSerial = "2001"; // 1.2.3 BUILD 7: another build than the built-in one
    auto dongle = std::make_shared<sim::SimDongle> (old);
    bus.plug (dongle);
    ASSERT_TRUE (runUntil ([&] { return batch->getDialog() != nullptr; }));
    auto& connections = registry->getConnectionManager();
    // Dialog rows of these devices carry the family as a prefix, while the readiness registry, the
    // parked devices and the open devices are keyed by the bare serial.
    EXPECT_EQ (rowIds (*batch->getDialog(), false), std::vector<juce::String> { "Dongle:2001" });
    EXPECT_EQ (rowIds (*batch->getDialog(), true), std::vector<juce::String> { "Headset:1001" });
    EXPECT_EQ (lists.headsets, 0) << "the headset is parked while the batch is offered";
    EXPECT_EQ (connections.getParkedHidDevices().count ("1001"), 1u);

    batch->onContinue();
    auto& dongles = connections.getDongleFirmwareUpdateManager();
    // Asserted before the next line dereferences the iterator, because a missing entry would be
    // end().
    ASSERT_NE (dongles.findSerial ("2001"), dongles.statusTable.end());
    EXPECT_EQ (dongles.findSerial ("2001")->second, firmwareStatus::confirmed);
    EXPECT_EQ (stateOf ("2001"), ReadinessState::Updating);

    // The transfer ends: the entry and the record go, and the rescan is due 4 s later.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] {
        // The clock advances on every turn, in small steps. The rescan falls due 4 s after the
        // transfer ends and must still be pending when the loop stops, so a step of several
        // seconds would spoil the check below.
        clock.advance (10);
        return dongles.findSerial ("2001") == dongles.statusTable.end();
    }, 30000));
    EXPECT_TRUE (dongle->firmware().intactImage().has_value());
    // Ready comes from the missing record, as stateOf() has no other way to report a removed one.
    // The dialog row is separate and stays, now marked Complete.
    EXPECT_EQ (stateOf ("2001"), ReadinessState::Ready);
    EXPECT_EQ (batch->getDialog()->findRow ("2001", "Dongle")->state, FirmwareDeviceUiState::Complete);
    EXPECT_TRUE (connections.isRescanPending());

    // The dongle restarts on its new firmware; the rescan finds it and brings the headset back.
    bus.unplug (dongle);
    sim::SimDongle::Options current = old;
    // This is 1.1.0 BUILD 2, the version of the built-in image, so the returning dongle is filed
    // instead of being offered again. The copied options keep the serial.
    current.firmwareVersion = 0x11000002u;
    bus.plug (std::make_shared<sim::SimDongle> (current));
    // Jumps the whole delay at once, which makes the pending rescan due. That rescan has to open
    // the dongle and also bring back the parked headset.
    clock.advance (UsbDeviceConnectionManager::wirelessSettleRescanMs);
    ASSERT_TRUE (runUntil ([&] { return lists.headsets == 1 && connections.getOpenDevices().count ("2001") == 1; }));
    EXPECT_TRUE (connections.getParkedHidDevices().empty());
    ASSERT_TRUE (runUntil ([&] { return batch->getDialog() == nullptr; }));
}

// No device is plugged here. The record is planted by hand and the handler called directly, so
// that each return can be counted.
TEST_F (FirmwareBatchTest, ADeviceBackOnTheWrongBuildIsGivenUpOnItsSixthReturn)
{
    start();
    auto& readiness = registry->getReadinessRegistry();
    // Indexing creates the record if it is missing, whereas find() returns a null pointer. That is
    // why the test indexes to plant it and uses find() to check that it is gone.
    readiness["0000000000013"].hardwareType = HardwareType::Mic;
    readiness["0000000000013"].state = ReadinessState::PostReset;

    // Returns one to five each raise the counter, keep the record in PostReset and schedule
    // another rescan. The sixth call, after the loop, removes the record and logs the failure with
    // "after 6 checks".
    for (int check = 1; check <= 5; ++check)
    {
        batch->handleFailedFlashReEnumeration ("0000000000013", nullptr, "Mic", 198, 199);
        ASSERT_EQ (stateOf ("0000000000013"), ReadinessState::PostReset) << check;
        EXPECT_EQ (readiness.find ("0000000000013")->reEnumerationChecks, check);
        EXPECT_TRUE (registry->getConnectionManager().isRescanPending());
    }
    batch->handleFailedFlashReEnumeration ("0000000000013", nullptr, "Mic", 198, 199);
    EXPECT_EQ (readiness.find ("0000000000013"), nullptr);
    EXPECT_TRUE (OlvexLog::logFileAt (0).loadFileAsString().contains (
        "Mic sn=0000000000013 FAILED (re-enumerated on build 198 (expected 199) after 6 checks)"));
    EXPECT_FALSE (registry->isFirmwareUpdateInProgress()) << "a failed device holds nothing back";
}

// The first Mix holds the upload window while the second queues behind it. The second one's first
// packet is refused, which shows that a failed upload neither blocks the queue nor keeps the
// device out of its list.
TEST_F (FirmwareBatchTest, BootAnimationsAreUploadedOneDeviceAtATimeAndAFailedUploadLeavesTheMixListed)
{
    start();
    auto first = plugMix ("0000000000081", 2);
    ASSERT_TRUE (runUntil ([&] { return splash->getWindow() != nullptr; }));
    EXPECT_EQ (splash->getWindow()->getName(), "Updating Animation...");
    auto second = plugMix ("0000000000082", 25945);
    second->rejectUploadPacket (0);
    // A step of 0 stops the clock, so the first upload cannot finish its 8 s wait and free the
    // queue before the second has been seen in it.
    ASSERT_TRUE (runUntil ([&] { return splash->queuedUploads() == 1; }, 0)) << "the second waits its turn";
    EXPECT_EQ (lists.mixes, 0);

    // 8 s, the transfer, 3 s: the first is done and restarts with the new animation.
    ASSERT_TRUE (runUntil ([&] { return first->uploadIntact (sim::SimMix::Scheme::animation) && splash->queuedUploads() == 0; }, 500));
    EXPECT_FALSE (second->uploadIntact (sim::SimMix::Scheme::animation));
    bus.unplug (first);
    // The old object must have left the open devices before a new one with the same serial is
    // plugged, or the return could be taken for the device that is still open.
    ASSERT_TRUE (runUntil ([&] { return registry->getConnectionManager().getOpenDevices().count ("0000000000081") == 0; }));
    plugMix ("0000000000081", 4);

    // The second's upload is refused: it is listed with the animation it has, and not offered again.
    ASSERT_TRUE (runUntil ([&] { return lists.mixes == 2; }, 500));
    EXPECT_EQ (splash->getWindow(), nullptr);
    EXPECT_EQ (splash->queuedUploads(), 0);
}

//==============================================================================
namespace
{
struct LegacyCase
{
    const char* serial;
    int refuse;   // chunk refused (-1 none, 2043 the end of image)
    int silentAt; // chunk from which nothing answers (-1 none)
    bool succeeds, finishSent;
};
} // namespace

// Runs a successful, a refused and a silent transfer one after the other, with a normal Mic
// plugged throughout to show that it is left alone.
TEST_F (FirmwareBatchTest, ALegacyHidMicIsFlashedOnArrivalAndOnlyItIsWritten)
{
    // Installed before the registry exists, so the flasher is in place when the first legacy Mic
    // arrives. It is process-wide state and is taken out again at the end of the test.
    ILegacyMicFlash::install (&QuickLibUSbFirmwareUpdate::instance());
    start();
    auto normal = plugMic ("0000000000014", WinUsbMultiDeviceConnectionManagement::expectedMicBuild);
    ASSERT_TRUE (runUntil ([&] { return lists.mics == 1; }));

    // Rounds up to whole chunks of 56 bytes: 100 bytes would give 155 / 56 = 2, one full chunk and
    // one of 44. Chunks are counted from 0, so the index equal to this count is the end of image
    // that follows the data.
    constexpr int chunks = (BinaryData::MicFirmware_binSize + 55) / 56; // the last one short
    const LegacyCase cases[] = {
        { "LEG0001", -1, -1, true, true },
        { "LEG0002", chunks, -1, false, true },  // the end of image refused: finish still sent
        { "LEG0003", -1, 5, false, false },      // silent from chunk 5: 100 ms on the clock, then given up
    };
    for (const auto& c : cases)
    {
        auto legacy = std::make_shared<sim::SimLegacyMic> (c.serial);
        legacy->refuseChunk (c.refuse);
        legacy->silenceFromChunk (c.silentAt);
        bus.plug (legacy);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] {
            clock.advance (20); // the acceptance deadlines run on the clock
            // The flasher is also idle before it has started, so at least one received chunk is
            // required as proof that the transfer began.
            return legacy->chunksReceived() > 0 && QuickLibUSbFirmwareUpdate::instance().idle();
        }, 20000)) << c.serial;
        // The log keeps growing over all cases, so the texts searched for contain the serial and
        // cannot match an earlier case.
        const auto log = OlvexLog::logFileAt (0).loadFileAsString();
        EXPECT_EQ (log.contains (juce::String ("legacy Mic sn=") + c.serial + " complete"), c.succeeds) << c.serial;
        EXPECT_TRUE (log.contains (juce::String ("legacy Mic sn=") + c.serial + " fw=0x10000042 updating")) << c.serial;
        EXPECT_EQ (legacy->finishReceived(), c.finishSent) << c.serial;
        // The mark is expected in all three cases, including the two whose transfer does not
        // succeed.
        EXPECT_TRUE (SettingsFile::getBool (juce::String ("micDriverModeRestorePending_") + c.serial, false)) << c.serial;
        if (c.succeeds)
        {
            const auto image = legacy->receivedImage();
            EXPECT_EQ (legacy->chunksReceived(), chunks);
            EXPECT_EQ (legacy->chunkErrors(), 0);
            // Guards the comparison below, which reads MicFirmware_binSize bytes from the received
            // image.
            ASSERT_GE (image.size(), (size_t) BinaryData::MicFirmware_binSize);
            EXPECT_TRUE (std::equal (image.begin(), image.begin() + BinaryData::MicFirmware_binSize,
                                     reinterpret_cast<const uint8_t*> (BinaryData::MicFirmware_bin)));
            // The last chunk is short, so the received image can be longer than the binary.
            // Whatever follows the real data has to be zero.
            EXPECT_TRUE (std::all_of (image.begin() + BinaryData::MicFirmware_binSize, image.end(), [] (uint8_t b) { return b == 0; }));
        }
        bus.unplug (legacy);
    }
    EXPECT_FALSE (OlvexLog::logFileAt (0).loadFileAsString().contains ("legacy Mic sn=0000000000014"))
        << "a Mic in its normal mode is never written";
    EXPECT_EQ (lists.mics, 1);
    ILegacyMicFlash::install (nullptr);
}

//==============================================================================
namespace
{
struct FlashModeCase
{
    const char* serial;
    int refuse; // chunk refused (-1 none)
    FirmwareDeviceUiState row;
};
} // namespace

// A Mic that arrives in flash mode is offered without a serial, so the reminder to restore its
// driver mode is stored without one and is claimed later by the Mic that comes back.
TEST_F (FirmwareBatchTest, AFlashModeMicIsFlashedAfterContinueAndComesBackFlaggedForItsDriverMode)
{
    start();
    // Unlike runUntil(), this moves the clock on every turn, whether or not a thread is waiting.
    const auto onTheClock = [&] (std::function<bool()> condition) {
        return test::runMessageLoopUntil ([&] {
            clock.advance (50); // the chunk deadlines, the rescan and the dialog's close run on it
            return condition();
        }, 20000);
    };
    const FlashModeCase cases[] = {
        { "0000000000041", -1, FirmwareDeviceUiState::Complete },
        { "0000000000042", 7, FirmwareDeviceUiState::Failed },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.serial);
        auto loader = std::make_shared<sim::SimLegacyMic> (c.serial, 0x10000042u, true);
        loader->refuseChunk (c.refuse);
        bus.plug (loader);
        ASSERT_TRUE (runUntil ([&] { return batch->getDialog() != nullptr; }));
        // The row goes by the family name alone, and findRow() below is given an empty serial. In
        // the second case the Mic from the first is still plugged, but it is up to date and so not
        // among these rows.
        EXPECT_EQ (rowIds (*batch->getDialog(), false), std::vector<juce::String> { "Mic" });

        batch->onContinue();
        EXPECT_NE (SettingsFile::getString ("micDfuDriverModeRestorePendingSince", {}), juce::String());
        EXPECT_FALSE (registry->getConnectionManager().micFlashModePending);
        ASSERT_TRUE (onTheClock ([&] { return batch->getDialog()->findRow ({}, "Mic")->state == c.row; }));
        EXPECT_TRUE (registry->getConnectionManager().isRescanPending());
        if (c.row == FirmwareDeviceUiState::Failed)
        {
            // Chunks count from 0, so a refusal of chunk 7 comes after 8 chunks were received, and
            // nothing more may be sent after it.
            EXPECT_EQ (loader->chunksReceived(), c.refuse + 1);
            EXPECT_TRUE (OlvexLog::logFileAt (0).loadFileAsString().contains ("Mic sn= FAILED (flash transfer failed)"));
            bus.unplug (loader);
            ASSERT_TRUE (onTheClock ([&] { return batch->getDialog() == nullptr; })) << "the failure settles the batch";
            continue;
        }
        const auto image = loader->receivedImage();
        ASSERT_GE (image.size(), (size_t) BinaryData::MicFirmware_binSize);
        EXPECT_TRUE (std::equal (image.begin(), image.begin() + BinaryData::MicFirmware_binSize,
                                 reinterpret_cast<const uint8_t*> (BinaryData::MicFirmware_bin)));
        EXPECT_TRUE (loader->finishReceived());

        // The Mic restarts on its new firmware in compatibility mode: its arrival takes the mark.
        bus.unplug (loader);
        sim::SimMic::Options o;
        o.serial = c.serial;
        // Only the compatibility product id makes the arriving Mic take the general mark, which
        // then becomes a flag under its own serial.
        o.productId = sim::SimMic::compatibilityProductId;
        o.firmwareVersion = 0x11020000u | (uint32_t) WinUsbMultiDeviceConnectionManagement::expectedMicBuild;
        bus.plug (std::make_shared<sim::SimMic> (o));
        ASSERT_TRUE (onTheClock ([&] { return lists.mics == 1; })) << "found by the rescan 4 s later";
        EXPECT_TRUE (SettingsFile::getBool (juce::String ("micDriverModeRestorePending_") + c.serial, false));
        EXPECT_EQ (SettingsFile::getString ("micDfuDriverModeRestorePendingSince", {}), juce::String()) << "consumed";
        ASSERT_TRUE (onTheClock ([&] { return batch->getDialog() == nullptr; }));
    }
}

TEST_F (FirmwareBatchTest, AnOutdatedStudioIsFlashedWithItsPhantomPowerKeptAndComesBack)
{
    start();
    auto options = sim::SimStudio::defaults();
    options.serial = "0000000000051";
    options.firmwareVersion = 0x12030000u | 124;
    auto old = std::make_shared<sim::SimStudio> (options);
    // Set before the Studio is plugged, so that Continue finds phantom power on and stores the
    // flag to restore it.
    old->setDeviceValue (FirmwareBatch::studioPhantomAddress, 1);
    bus.plug (old);
    ASSERT_TRUE (runUntil ([&] { return batch->getDialog() != nullptr; }));
    EXPECT_EQ (rowIds (*batch->getDialog(), false), std::vector<juce::String> { "0000000000051" });

    batch->onContinue();
    EXPECT_EQ (stateOf ("0000000000051"), ReadinessState::Updating);
    EXPECT_TRUE (SettingsFile::getBool ("studioPhantomRestorePending_0000000000051", false)) << "phantom power was on";
    ASSERT_TRUE (runUntil ([&] { return stateOf ("0000000000051") == ReadinessState::PostReset; }));
    EXPECT_TRUE (old->imageReceivedIntact());

    bus.unplug (old);
    // Only the version changes. The reused options keep the serial, which ties the new object to
    // the PostReset record.
    options.firmwareVersion = 0x12030000u | (uint32_t) WinUsbMultiDeviceConnectionManagement::expectedStudioBuild;
    bus.plug (std::make_shared<sim::SimStudio> (options));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] {
        clock.advance (50);
        // The record's removal shows that the return was accepted, and the missing dialog that the
        // batch has closed. Both are needed before the gate is checked.
        return registry->getReadinessRegistry().find ("0000000000051") == nullptr && batch->getDialog() == nullptr;
    }, 20000)) << "back on the expected build, the batch settled and closed";
    EXPECT_FALSE (registry->isFirmwareUpdateInProgress());
}
