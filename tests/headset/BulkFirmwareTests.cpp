/*
 * Runs firmware updates through the manager on its real threads, with a hand-moved clock in place
 * of real waits. An update for a serial goes through a wait before the upload, the upload, a wait
 * after it if it succeeded, and a last wait before the manager tells its listener on the message
 * thread. The tests therefore first see a thread waiting in a stage, then move the clock, and then
 * run the message loop until the report arrives. Scripted devices cover timing, order and
 * shutdown, and a simulated Mic on a bus covers a whole transfer.
 */
#include "BinaryData.h"
#include "common/FirmwareImageTrailer.h"
#include "devices/OlvexMicWinUsbDevice.h"
#include "headset/WinUsbFirmwareUpdateManager.h"
#include "sim/mic/SimMic.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace olvex;

namespace olvex::test
{
// Looks into the manager's thread map with no lock of its own, so it belongs on the thread that
// also starts the updates and runs the message loop.
struct BulkFirmwareAccess
{
    // False for a serial without an entry too, so false alone does not prove that a thread is
    // still running.
    static bool finished (WinUsbFirmwareUpdateManager& m, const juce::String& serial)
    {
        const auto it = m.threads.find (serial);
        return it != m.threads.end() && it->second->isFinished();
    }

    /** Blocks (real time) until the serial's thread waits on the clock in that stage. The stage
        is set before the wait begins, so seeing both means this wait, not the last one. */
    static bool awaitStage (WinUsbFirmwareUpdateManager& m, const juce::String& serial,
                            WinUsbFirmwareUpdateThread::Stage stage, const ManualClock& clock)
    {
        const auto it = m.threads.find (serial);
        if (it == m.threads.end())
            return false;
        // Real time, because the manual clock stands still while this loop waits for it to be
        // used.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        // The clock counts waiting threads without saying whose they are. With two updates
        // running, another thread's wait can satisfy this, so such a test must also wait for the
        // full count.
        while (! (it->second->getStage() == stage && clock.waitingThreads() >= 1))
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::Thread::yield();
        }
        return true;
    }
};
} // namespace olvex::test

namespace
{
/** A device whose upload is scripted: its delays, its result, whether it waits for a stop
    request (an upload still running when its manager goes), and what it saw. */
class FakeDevice : public IDeviceFirmwareUpdate
{
public:
    FakeDevice (juce::String s, int pre, int post, bool ok) : serial (std::move (s)), pre (pre), post (post), ok (ok) {}

    // Called on the update thread, while the test reads the results from its own.
    bool updateDeviceFirmware() override
    {
        uploadStartedAt = Clock::get().nowMs();
        threadName = juce::Thread::getCurrentThread() != nullptr ? juce::Thread::getCurrentThread()->getThreadName() : juce::String();
        // Counted after the time and the name are stored, so a test that has seen the count rise
        // can also read those two, including the name, which is not atomic.
        ++uploads;
        // Spins until the thread is asked to exit. On a thread that is not a juce::Thread that
        // request never shows, so the flag is only for devices run by the manager.
        while (runsUntilStopped && ! juce::Thread::currentThreadShouldExit())
            juce::Thread::yield();
        return ok;
    }
    juce::String getDeviceSerialNumber() override { return serial; }
    int getPreFlashDelayMs() override { return pre; }
    int getPostFlashDelayMs() override { return post; }

    const juce::String serial;
    const int pre, post;
    const bool ok;
    // Has to be set before the device is handed to the manager, or the upload may already have
    // passed its loop.
    std::atomic<bool> runsUntilStopped { false };
    std::atomic<int> uploads { 0 };
    std::atomic<juce::int64> uploadStartedAt { 0 };
    juce::String threadName;
};

struct Report
{
    juce::String serial;
    bool succeeded;
    juce::String reason;
    juce::int64 atMs;
    bool onMessageThread;
};

struct RecordingListener : WinUsbFirmwareUpdateManager::Listener
{
    void firmwareUpdateComplete (const juce::String& serial) override { add ({ serial, true, {}, 0, false }); }
    void firmwareFlashFailed (const juce::String& serial, const juce::String& reason) override { add ({ serial, false, reason, 0, false }); }

    // Fills in the time and the thread at the moment of the call; the zeros and false passed by
    // the two callbacks are overwritten here.
    void add (Report r)
    {
        r.atMs = Clock::get().nowMs();
        r.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        // Stored before the hook runs, so that the hook already finds this report in the list and
        // can tell the first from later ones.
        reports.push_back (r);
        if (onReport)
            onReport (r);
    }

    std::vector<Report> reports;
    std::function<void (const Report&)> onReport;
};

using Stage = WinUsbFirmwareUpdateThread::Stage;

class BulkFirmware : public ::testing::Test
{
protected:
    /** Moves the clock by ms once the serial's thread waits in that stage. */
    void advanceIn (const juce::String& serial, Stage stage, int ms)
    {
        // A fatal check leaves only this helper. After a timeout the clock is not moved and the
        // calling test goes on to its next line.
        ASSERT_TRUE (test::BulkFirmwareAccess::awaitStage (manager, serial, stage, clock));
        clock.advance (ms);
    }

    bool nothingReportedFor (int ms)
    {
        // Runs the message loop in real time, to give a report that was wrongly posted the chance
        // to arrive.
        test::pumpMessageLoop (ms);
        return listener.reports.empty();
    }

    // Declared before the manager and so destroyed after it: the update threads wait on this
    // clock, and the manager holds the listener's address.
    test::ManualClock clock;
    RecordingListener listener;
    WinUsbFirmwareUpdateManager manager { &listener };
};
} // namespace

TEST (FirmwareImages, EveryBuiltInImageHasItsSizeAndEndsInItsDigest)
{
    struct Image
    {
        const char* data;
        int size, expected;
    };
    // The sizes are exact, so replacing a built-in image means changing its number here as well.
    const Image images[] = {
        { BinaryData::MicFirmware_bin, BinaryData::MicFirmware_binSize, 114388 },
        { BinaryData::StudioFirmware_bin, BinaryData::StudioFirmware_binSize, 280644 },
        { BinaryData::MixFirmware_bin, BinaryData::MixFirmware_binSize, 206676 },
        { BinaryData::DongleFirmware_bin, BinaryData::DongleFirmware_binSize, 1032672 },
        { BinaryData::HeadsetFirmware_bin, BinaryData::HeadsetFirmware_binSize, 2426288 },
    };
    for (const auto& image : images)
    {
        EXPECT_EQ (image.size, image.expected);
        const auto* bytes = reinterpret_cast<const std::uint8_t*> (image.data);
        EXPECT_TRUE (firmware_image::trailerMatches (bytes, (size_t) image.size)) << image.expected;
        std::vector<std::uint8_t> damaged (bytes, bytes + image.size);
        // Flips one bit in the middle, for the first image at byte 57194. Size and trailer stay as
        // they were, so only the content can make the check fail.
        damaged[(size_t) image.size / 2] ^= 1;
        EXPECT_FALSE (firmware_image::trailerMatches (damaged.data(), damaged.size())) << image.expected;
    }
}

TEST_F (BulkFirmware, WaitsBeforeAndAfterOnTheClockThenReportsOnTheMessageThread)
{
    const auto start = clock.nowMs();
    auto device = std::make_shared<FakeDevice> ("MIX01", 8000, 3000, true);
    manager.updateFirmware (device);
    manager.updateFirmware (device); // a second request while it is flashed is dropped
    EXPECT_TRUE (manager.isUpdating ("MIX01"));

    // One millisecond short of the 8000, to show that the upload does not start early; the single
    // step below completes the wait.
    advanceIn ("MIX01", Stage::waitingBeforeUpload, 7999);
    EXPECT_EQ (device->uploads.load(), 0);
    clock.advance (1);
    // The stage is reached only after the upload has returned, so the start time and thread name
    // can be read after this line.
    advanceIn ("MIX01", Stage::waitingAfterUpload, 2999);
    EXPECT_EQ (device->uploadStartedAt.load() - start, 8000);
    EXPECT_EQ (device->threadName, "firmwareUpdateMIX01");
    clock.advance (1);
    // A third wait, of 1000 ms, follows the device's own two. Stopping at 999 puts the clock at
    // 11999, where nothing may be reported yet.
    advanceIn ("MIX01", Stage::waitingToReport, 999);
    EXPECT_TRUE (nothingReportedFor (20));
    clock.advance (1);

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! listener.reports.empty(); }));
    ASSERT_EQ (listener.reports.size(), 1u);
    EXPECT_EQ (listener.reports[0].serial, "MIX01");
    EXPECT_TRUE (listener.reports[0].succeeded);
    EXPECT_TRUE (listener.reports[0].onMessageThread);
    EXPECT_EQ (listener.reports[0].atMs - start, 8000 + 3000 + 1000);
    EXPECT_FALSE (manager.isUpdating ("MIX01"));
    EXPECT_EQ (device->uploads.load(), 1) << "one thread for the two requests";
    // Only the test's own pointer is left, so neither the manager nor a thread still holds the
    // device.
    EXPECT_EQ (device.use_count(), 1) << "the thread let the device go";
}

TEST_F (BulkFirmware, AFailedUploadSkipsThePostFlashWait)
{
    const auto start = clock.nowMs();
    manager.updateFirmware (std::make_shared<FakeDevice> ("MIX02", 0, 3000, false));
    // The device asks for 3000 ms after flashing, yet the thread goes straight to the reporting
    // wait. With the skipped wait the report would come at 4000 and not at 1000.
    advanceIn ("MIX02", Stage::waitingToReport, 1000);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! listener.reports.empty(); }));
    EXPECT_FALSE (listener.reports[0].succeeded);
    EXPECT_EQ (listener.reports[0].reason, "flash transfer failed");
    EXPECT_EQ (listener.reports[0].atMs - start, 1000);
}

TEST_F (BulkFirmware, ResultsFinishedTogetherAreAllReportedInSerialOrder)
{
    // Started before "A" on purpose: the reports must follow the serials and not the order of the
    // requests.
    manager.updateFirmware (std::make_shared<FakeDevice> ("B", 0, 0, false));
    manager.updateFirmware (std::make_shared<FakeDevice> ("A", 0, 0, true));
    ASSERT_TRUE (test::BulkFirmwareAccess::awaitStage (manager, "A", Stage::waitingToReport, clock));
    ASSERT_TRUE (test::BulkFirmwareAccess::awaitStage (manager, "B", Stage::waitingToReport, clock));
    // Either stage check above can be met by the other thread's wait, so both waits are confirmed
    // before the clock moves. Otherwise one thread could start its wait after the advance and
    // never finish.
    ASSERT_TRUE (clock.awaitWaitingThreads (2));
    clock.advance (1000);
    // Both are finished before the manager's update runs.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // Only yields and does not run the message loop. Running it here could report one result
    // before the other was ready, and the order would prove nothing.
    while (! (test::BulkFirmwareAccess::finished (manager, "A") && test::BulkFirmwareAccess::finished (manager, "B"))
           && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::yield();

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.reports.size() == 2; }));
    EXPECT_EQ (listener.reports[0].serial, "A");
    EXPECT_TRUE (listener.reports[0].succeeded);
    EXPECT_EQ (listener.reports[1].serial, "B");
    EXPECT_FALSE (listener.reports[1].succeeded);
}

TEST_F (BulkFirmware, AListenerMayFlashTheSameSerialAgainFromItsReport)
{
    auto device = std::make_shared<FakeDevice> ("MIC9", 0, 0, true);
    // Starts a second flash from the first report only; without the size check each report would
    // start another.
    listener.onReport = [&] (const Report&) {
        if (listener.reports.size() == 1)
            manager.updateFirmware (device);
    };
    manager.updateFirmware (device);
    advanceIn ("MIC9", Stage::waitingToReport, 1000);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.reports.size() == 1; }));
    // A request for a serial still in progress is dropped, so this holds only if the first flash
    // was cleared away before the listener was called.
    EXPECT_TRUE (manager.isUpdating ("MIC9")) << "a new thread for the second flash";
    advanceIn ("MIC9", Stage::waitingToReport, 1000);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.reports.size() == 2; }));
    EXPECT_EQ (device->uploads.load(), 2);
}

TEST (BulkFirmwareShutdown, DestroyingTheManagerStopsItsThreadsAndReportsNothing)
{
    test::ManualClock clock;
    RecordingListener listener;
    auto waiting = std::make_shared<FakeDevice> ("WAIT", 8000, 0, true);
    auto uploading = std::make_shared<FakeDevice> ("BUSY", 0, 0, true);
    // Keeps this upload running until its thread is told to stop, which happens when the manager
    // is destroyed.
    uploading->runsUntilStopped = true;
    {
        WinUsbFirmwareUpdateManager manager (&listener);
        manager.updateFirmware (waiting);
        manager.updateFirmware (uploading);
        // Both threads must be where the test wants them before the scope ends, one waiting on the
        // clock and one inside its upload. Otherwise the shutdown would meet them at an earlier
        // point.
        ASSERT_TRUE (clock.awaitWaitingThreads (1));
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return uploading->uploads.load() == 1; }));
    } // the wait ends at once; the running upload is waited for

    // Lets anything posted before the manager went be delivered while the listener still exists.
    test::pumpMessageLoop (20);
    EXPECT_TRUE (listener.reports.empty());
    EXPECT_EQ (waiting->uploads.load(), 0) << "stopped in its pre-flash wait, the device untouched";
    EXPECT_EQ (waiting.use_count(), 1);
    EXPECT_EQ (uploading.use_count(), 1) << "the upload thread was joined";
}

//==============================================================================
namespace
{
/** A Mic on its own simulated bus, flashed through the manager. */
class BulkFirmwareOnTheBus : public BulkFirmware
{
protected:
    BulkFirmwareOnTheBus()
    {
        // Plugged in first, because the device is then built on this Mic's path.
        bus.plug (mic);
        device = std::make_shared<OlvexMicWinUsbDevice> (juce::String (mic->devicePath()), juce::String (mic->identity().serial), nullptr, false);
    }

    // Drops the test's hold on the device while the Mic and its bus still exist.
    ~BulkFirmwareOnTheBus() override { device.reset(); }

    // Moves the clock for the reporting stage only, so it suits a device that asks for no wait
    // before or after the upload; any other would never reach that stage.
    Report flash()
    {
        manager.updateFirmware (device);
        advanceIn (device->getDeviceSerialNumber(), Stage::waitingToReport, 1000);
        // Not a fatal check, since those cannot be used in a function that returns a value. On a
        // timeout the caller gets an empty report with succeeded false.
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return ! listener.reports.empty(); }, 20000));
        return listener.reports.empty() ? Report {} : listener.reports[0];
    }

    sim::SimUsbBus bus;
    std::shared_ptr<sim::SimMic> mic = std::make_shared<sim::SimMic>();
    std::shared_ptr<OlvexMicWinUsbDevice> device;
};
} // namespace

TEST_F (BulkFirmwareOnTheBus, AMicIsFlashedIntact)
{
    ASSERT_FALSE (device->connectionFailed);
    const auto r = flash();
    EXPECT_TRUE (r.succeeded);
    EXPECT_EQ (r.serial, "MIC0001");
    EXPECT_TRUE (mic->imageReceivedIntact());
}

TEST_F (BulkFirmwareOnTheBus, AMicLeavingMidUploadIsReportedAsFailed)
{
    ASSERT_FALSE (device->connectionFailed);
    // Takes the Mic off the bus during the transfer, so the failure comes from the upload itself
    // and not from opening the device.
    mic->unplugAtChunk (100);
    const auto r = flash();
    EXPECT_FALSE (r.succeeded);
    EXPECT_EQ (r.reason, "flash transfer failed");
    EXPECT_FALSE (mic->imageReceivedIntact());
    // The entry is cleared after a failure too, so the serial could be flashed again.
    EXPECT_FALSE (manager.isUpdating ("MIC0001"));
}
