/*
 * Sends firmware images to simulated dongles and headsets through the two update managers and
 * checks both what arrived and what was reported. startUpdate begins a transfer that goes on while
 * the test runs the message loop; the simulated device collects chunks, acknowledges them as
 * scripted and keeps the image. Results hears the start and the outcome on the message thread and
 * can pass them on to the batch dialog. Waits inside a transfer run on the manual clock, so
 * awaitResults has to move that clock and the message loop together.
 */
#include "BinaryData.h"
#include "HeadsetTestSupport.h"
#include "common/FirmwareImageTrailer.h"
#include "diagnostics/OlvexLog.h"
#include "headset/DongleFirmwareUpdateManager.h"
#include "headset/FirmwareUpdateDialog.h"
#include "headset/HeadsetFirmwareUpdateManager.h"
#include "headset/PreFirmwareUpdateDialog.h"
#include "support/ComponentImages.h"
#include "support/MessageLoop.h"
#include "usb/DeviceReadinessRegistry.h"

#include <gtest/gtest.h>

using namespace olvex;
using Status = WirelessFirmwareStatus;

namespace olvex::test
{
struct WirelessFirmwareAccess
{
    // A template because the two managers are separate types. It passes on the vector's own
    // storage and makes no copy, so a temporary must not be given here.
    template <typename Manager>
    static void useImage (Manager& m, const std::vector<std::uint8_t>& image) { m.setImageForTesting (image.data(), image.size()); }
};
} // namespace olvex::test

namespace
{
/** A stand-in image of n bytes ending in its digest, as the built-in ones do. */
std::vector<std::uint8_t> smallImage (size_t n)
{
    std::vector<std::uint8_t> image (n);
    // 13 shares no factor with 256, so the pattern repeats only every 256 bytes. Neighbouring
    // 56-byte chunks therefore differ, and a lost or swapped one changes the image.
    for (size_t i = 0; i < n; ++i)
        image[i] = (std::uint8_t) (i * 13 + 5);
    // Comes last because the digest covers the bytes filled in above; changing them afterwards
    // would make the image count as damaged.
    firmware_image::writeTrailer (image.data(), image.size());
    return image;
}

/** What the connection manager hears, and the batch dialog it keeps up to date. */
struct Results : DongleFirmwareUpdateManager::Listener, HeadsetFirmwareUpdateManager::Listener
{
    void dongleFirmwareUpdateStarted (const juce::String& s) override { note ("Dongle", s, "started"); }
    void dongleFirmwareOperationComplete (const juce::String& s) override { note ("Dongle", s, "complete"); }
    void dongleFirmwareUpdateFailed (const juce::String& s) override { note ("Dongle", s, "failed"); }
    void headsetFirmwareUpdateStarted (const juce::String& s) override { note ("Headset", s, "started"); }
    void headsetFirmwareOperationComplete (const juce::String& s) override { note ("Headset", s, "complete"); }
    void headsetFirmwareUpdateFailed (const juce::String& s) override { note ("Headset", s, "failed"); }

    // Both listener interfaces end up here, so one list holds the events of both managers in the
    // order they were heard, as in "Dongle DG0001 started". onMessageThread starts true and stays
    // false after a single call from another thread.
    void note (const juce::String& kind, const juce::String& serial, const juce::String& what)
    {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        events.add (kind + " " + serial + " " + what);
        if (dialog != nullptr)
            dialog->firmwareDeviceStatusChanged (serial, kind,
                                                 what == "started"  ? FirmwareDeviceUiState::Updating
                                                 : what == "failed" ? FirmwareDeviceUiState::Failed
                                                                    : FirmwareDeviceUiState::Complete, -1);
    }

    // Counts outcomes, not starts: a device that has started and completed adds two events but
    // only 1 here.
    int ended() const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.endsWith ("complete") || e.endsWith ("failed") ? 1 : 0;
        return n;
    }

    juce::StringArray events;
    bool onMessageThread = true;
    PreFirmwareUpdateDialog* dialog = nullptr;
};

/** Runs the message loop, moving the clock 10 ms at a time (a transfer waiting for an answer
    waits on it), until n results are in. */
bool awaitResults (test::ManualClock& clock, Results& results, int n)
{
    // The limit is real time. The manual clock moves only because of this loop, so it could not
    // tell that a transfer is stuck.
    const auto limit = juce::Time::getMillisecondCounter() + 60000;
    while (results.ended() < n)
    {
        if (juce::Time::getMillisecondCounter() > limit)
            return false;
        // Both steps are needed: the clock lets a waiting transfer go on or time out, and the
        // message loop delivers the outcome to the listener that ended() counts from.
        clock.advance (10);
        test::pumpMessageLoop (1);
    }
    return true;
}

/** A further dongle on a rig's bus (one simulated bus serves the process at a time). */
struct ExtraDongle
{
    // The simulated dongle is plugged in before the device object is made, as that one is opened
    // by path. The tests declare this after the rig that owns the bus, so it is destroyed first,
    // while the bus still exists.
    ExtraDongle (sim::SimUsbBus& bus, const char* serial)
    {
        sim::SimDongle::Options o;
        o.usbSerial = serial;
        dongle = std::make_shared<sim::SimDongle> (o);
        bus.plug (dongle);
        device = std::make_shared<OlvexDongleHidDevice> (juce::String (dongle->devicePath()), juce::String (serial), nullptr);
    }

    std::shared_ptr<sim::SimDongle> dongle;
    std::shared_ptr<OlvexDongleHidDevice> device;
};

class WirelessFirmware : public ::testing::Test
{
protected:
    void SetUp() override { OlvexLog::start(); }
    void TearDown() override { OlvexLog::shutdown(); }

    test::ManualClock clock; // the devices' own polling waits on it and stays out of the way
    // Declared before the managers, which hold its address: members are destroyed in reverse
    // order, so the listener outlives both.
    Results results;
    DongleFirmwareUpdateManager dongles { &results };
    HeadsetFirmwareUpdateManager headsets { &results };
};
} // namespace

TEST_F (WirelessFirmware, TheBuiltInImagesReachADongleAndAHeadsetOnItsCableIntact)
{
    test::HeadsetOnCable headsetRig;
    headsetRig.open();
    ExtraDongle dongleRig (headsetRig.bus, "DG0001");

    // A device that merely needs an update already counts as firmware activity, before any
    // transfer runs. The same question is asked again at the end, when upToDate has to turn it
    // off.
    dongles.setStatus ("DG0001", dongleRig.device, Status::updateNeeded);
    EXPECT_TRUE (dongles.isFirmwareActivityInProgress());
    ASSERT_TRUE (dongles.startUpdate (dongleRig.device));
    EXPECT_FALSE (dongles.startUpdate (dongleRig.device)) << "one transfer per device";
    ASSERT_TRUE (headsets.startUpdate (headsetRig.device));
    Status s {};
    ASSERT_TRUE (dongles.findStatus ("DG0001", s));
    EXPECT_EQ (s, Status::transferRunning);

    ASSERT_TRUE (awaitResults (clock, results, 2));
    // The two transfers run at the same time and may finish in either order, so the events are
    // sorted before they are compared.
    results.events.sort (false);
    EXPECT_EQ (results.events, juce::StringArray ({ "Dongle DG0001 complete", "Dongle DG0001 started",
                                                    "Headset HS0001 complete", "Headset HS0001 started" }));
    EXPECT_TRUE (results.onMessageThread);

    struct Expect
    {
        sim::SimWirelessFirmware& received;
        const char* image;
        int size, chunks, acknowledgements;
        const char* key;
    };
    // The acknowledgement counts agree with one for each full 4096 bytes and one after the end of
    // the file. 18441 chunks of at most 56 bytes make about 1032696 bytes, which is 252 full
    // blocks, so 253; 43327 chunks make 592 blocks, so 593.
    const Expect expected[] = {
        { dongleRig.dongle->firmware(), BinaryData::DongleFirmware_bin, BinaryData::DongleFirmware_binSize, 18441, 253, "Dongle" },
        { headsetRig.headset->firmware(), BinaryData::HeadsetFirmware_bin, BinaryData::HeadsetFirmware_binSize, 43327, 593, "Headset" },
    };
    for (const auto& e : expected)
    {
        const auto image = e.received.intactImage();
        ASSERT_TRUE (image.has_value()) << e.key;
        // With both ends given, std::equal also fails on a different length. The size check after
        // it adds the actual number to the failure text.
        EXPECT_TRUE (std::equal (image->begin(), image->end(), reinterpret_cast<const std::uint8_t*> (e.image), reinterpret_cast<const std::uint8_t*> (e.image) + e.size)) << e.key;
        EXPECT_EQ ((int) image->size(), e.size) << e.key;
        EXPECT_EQ (e.received.chunks(), e.chunks) << e.key;
        EXPECT_EQ (e.received.acknowledgements(), e.acknowledgements) << e.key;
        EXPECT_TRUE (e.received.finalSeen()) << e.key;
        // Progress is shared under the kind of device, not its serial, so all dongles have one
        // value between them.
        EXPECT_EQ (FirmwareUpdateDialog::getSharedProgress (e.key), 1.0) << e.key;
    }
    ASSERT_TRUE (dongles.findStatus ("DG0001", s));
    EXPECT_EQ (s, Status::upToDate);
    EXPECT_FALSE (dongles.isFirmwareActivityInProgress());
    EXPECT_FALSE (dongles.isTransferring ("DG0001"));
    juce::int64 pulse = 0;
    // Only whether the transfer left a progress pulse for this serial matters here, not its time.
    EXPECT_TRUE (DeviceReadinessRegistry::lastProgressPulse ("HS0001", pulse));
}

TEST_F (WirelessFirmware, EveryRefusedMissingOrDrownedAcknowledgementEndsAsAFailure)
{
    // 100 full chunks: acknowledgement 0 after chunk 74, acknowledgement 1 after the end-of-file word.
    const auto image = smallImage (5600);
    struct Case
    {
        const char* what;
        std::function<void (sim::SimWirelessFirmware&)> script;
        bool endOfFileSent, finalSent, succeeds;
    };
    // A failure at acknowledgement 0 stops the transfer in the data, so neither closing word is
    // sent. At acknowledgement 1 the whole image has arrived and the final word still goes out,
    // yet the update has to be reported as failed.
    const Case cases[] = {
        { "acknowledged", [] (auto&) {}, true, true, true },
        { "refused during the data", [] (auto& f) { f.refuseAcknowledgement (0); }, false, false, false },
        { "refused after the end of file", [] (auto& f) { f.refuseAcknowledgement (1); }, true, true, false },
        { "never answered", [] (auto& f) { f.silenceAcknowledgement (0); }, false, false, false },
        { "drowned in other transfer words", [] (auto& f) { f.strayWordsBeforeAcknowledgement (0, 6); }, false, false, false },
    };
    for (const auto& c : cases)
    {
        // The managers and the listener serve all the cases, so the list is emptied here and the
        // status erased at the end of the round. That makes events[0] this round's start and
        // events[1] its outcome.
        results.events.clear();
        test::DongleWithHeadset rig;
        rig.open();
        auto& received = rig.dongle->firmware();
        c.script (received);
        test::WirelessFirmwareAccess::useImage (dongles, image);

        const auto start = clock.nowMs();
        ASSERT_TRUE (dongles.startUpdate (rig.device)) << c.what;
        ASSERT_TRUE (awaitResults (clock, results, 1)) << c.what;
        EXPECT_EQ (results.events[1], c.succeeds ? "Dongle DG0001 complete" : "Dongle DG0001 failed") << c.what;
        EXPECT_EQ (received.endOfFileSeen(), c.endOfFileSent) << c.what;
        EXPECT_EQ (received.finalSeen(), c.finalSent) << c.what;
        EXPECT_EQ (received.intactImage().has_value(), c.endOfFileSent) << c.what;
        if (c.succeeds)
        {
            EXPECT_EQ (FirmwareUpdateDialog::getSharedProgress ("Dongle"), 1.0);
        }
        if (juce::String (c.what).startsWith ("drowned"))
        {
            // Stray words at 30, 60, 90 and 120 ms: the fourth comes after the 100 ms.
            const auto waited = clock.nowMs() - start;
            EXPECT_GE (waited, 100) << "gives up 100 ms after the wait began";
            EXPECT_LT (waited, 1000) << "not at the transport's read time-out";
        }
        if (! c.succeeds)
        {
            EXPECT_TRUE (test::logLines ("firmware").contains ("dongle sn=DG0001 FOTA transfer failed")) << c.what;
            Status s {};
            // s means something only if an entry was found; having no entry at all is accepted
            // too.
            EXPECT_FALSE (dongles.findStatus ("DG0001", s) && s == Status::upToDate) << "a failure is left to the listener";
        }
        dongles.eraseStatus ("DG0001", rig.device);
    }
}

TEST_F (WirelessFirmware, TwoDonglesAtOnceHaveTheirOwnImagesAndBothResultsAreReported)
{
    // The 32 bytes beyond 100 full chunks make the last chunk a short one.
    const auto image = smallImage (5600 + 32);
    test::WirelessFirmwareAccess::useImage (dongles, image);
    test::DongleWithHeadset a;
    a.open();
    ExtraDongle b (a.bus, "DG0002");
    // Acknowledgement 1 follows the end of the file, so this dongle fails with the complete image
    // in hand. That is why the loop at the end can expect an intact image from both.
    b.dongle->firmware().refuseAcknowledgement (1);

    ASSERT_TRUE (dongles.startUpdate (a.device));
    ASSERT_TRUE (dongles.startUpdate (b.device));
    ASSERT_TRUE (awaitResults (clock, results, 2));
    EXPECT_TRUE (results.events.contains ("Dongle DG0001 complete"));
    EXPECT_TRUE (results.events.contains ("Dongle DG0002 failed"));
    EXPECT_FALSE (dongles.isTransferring ("DG0001"));
    EXPECT_FALSE (dongles.isTransferring ("DG0002")) << "no thread is left behind";
    for (auto* dongle : { a.dongle.get(), b.dongle.get() })
    {
        const auto got = dongle->firmware().intactImage();
        ASSERT_TRUE (got.has_value());
        EXPECT_EQ (*got, image) << "each transfer streams its own copy";
    }
}

TEST_F (WirelessFirmware, TheBatchDialogFollowsAWirelessTransferToItsFailure)
{
    test::HeadsetOnCable rig;
    rig.open();
    rig.headset->firmware().refuseAcknowledgement (1);
    const auto image = smallImage (5600);   // the manager streams from this storage: it must outlive the transfer
    test::WirelessFirmwareAccess::useImage (headsets, image);

    // The row carries the serial and kind that Results passes on with each event, which is how the
    // dialog finds the row to change.
    PreFirmwareUpdateDialog dialog ({ { "Headset:HS0001", "Headset", "HS0001", false } }, {}, {}, {}, nullptr);
    dialog.setSize (600, 260);
    results.dialog = &dialog;
    for (auto* b : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (b); button != nullptr && button->getButtonText() == "Continue")
            button->triggerClick();
    // The click on Continue is only posted, so the loop has to run before the transfer starts for
    // the dialog to be past its question.
    test::pumpMessageLoop (20);

    ASSERT_TRUE (headsets.startUpdate (rig.device));
    ASSERT_TRUE (awaitResults (clock, results, 1));
    ASSERT_EQ (dialog.getRows().size(), 1u);
    // The state got here through the listener alone: the test never sets it on the dialog itself.
    EXPECT_EQ (dialog.getRows()[0].state, FirmwareDeviceUiState::Failed);
    EXPECT_EQ (PreFirmwareUpdateDialog::stateText (dialog.getRows()[0].state, dialog.getRows()[0].percent), "Failed - Reconnect to Retry");
    EXPECT_TRUE (test::saveSnapshot (test::renderComponent (dialog, 600, 260), "firmware_batch_wireless_failed").existsAsFile());
}
