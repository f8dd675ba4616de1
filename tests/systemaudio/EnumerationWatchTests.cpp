// The endpoint watch after a driver change: progress as a family's endpoints leave, poll by poll on
// the manual clock, its completion and its two time-outs with their log lines and crash-report
// event, and the progress dialog's window.
#include "SystemAudioTestSupport.h"
#include "support/ComponentImages.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include "../diagnostics/LogLines.h"
#include "../diagnostics/LoopbackHttpServer.h"
#include "common/SettingsFile.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/MessageThreadWatchdog.h"
#include "systemaudio/DeviceEnumerationProgress.h"
#include "ui/CustomLookAndFeel.h"

#include <dispatch/dispatch_testing.h>
#include <sentry.h>

using namespace olvex::test;

namespace
{
// Counts notifications whatever their family. A watch that completes brings enumerated to 2, while
// one that times out leaves it at 1 with timedOut at 1, so the tests wait for these exact numbers.
struct RecordingListener : IDeviceEnumerationProgressListener
{
    int enumerated = 0, timedOut = 0;
    void notifyDevicesEnumerated (HardwareType) override { ++enumerated; }
    void notifyEnumerationTimedOut (HardwareType) override { ++timedOut; }
};

/** Endpoints named "<n> (<family>)": stereo devices count twice (a capture and a render name). */
class EnumerationWatch : public SystemAudioTest
{
protected:
    void SetUp() override
    {
        SystemAudioTest::SetUp();
        parent.setLookAndFeel (&lookAndFeel);
        // The parent sits away from the origin, so a window placed without the parent's offset
        // would fail the position check.
        parent.setBounds (100, 50, 1000, 700);
    }

    void TearDown() override
    {
        // The watch goes first, while the listener, the parent, the look and feel and the clock
        // that it uses are still there.
        progress.reset();
        parent.setLookAndFeel (nullptr);
        CrashReporting::shutdown();
        SystemAudioTest::TearDown();
    }

    /** Crash reporting to a loopback server, without its message-thread watchdog (which would wait
        on the test's clock beside the poller). */
    void startCrashReporting()
    {
        CrashReporting::resetForTesting();
        SettingsFile::set ("crashReportDsn", "http://0123456789abcdef0123456789abcdef@127.0.0.1:" + juce::String (server.port()) + "/7");
        SettingsFile::set ("sendCrashAndDiagnosticReports", true);
        CrashReporting::start();
        MessageThreadWatchdog::getInstance().stopWatching();
    }

    /** Stereo endpoint devices, and one of a single direction when count is odd. */
    void addEndpoints (const std::string& family, int count)
    {
        // Half the count, rounded down, is made of stereo devices. For 13 that is six devices with
        // 12 names, and the single one below adds the 13th.
        for (int i = 0; i < count / 2; ++i)
            ASSERT_NE (casim::addDevice (casim::stereoDevice ("Endpoint " + std::to_string (i) + " (" + family + ")", uidOf (i))), 0u);
        if (count % 2 == 1)
        {
            auto single = casim::stereoDevice ("Single (" + family + ")", "single");
            // Without output streams the device has only its capture name and counts once.
            single.output.streams.clear();
            ASSERT_NE (casim::addDevice (single), 0u);
        }
    }
    // Takes a whole stereo device away, so the family's count drops by two.
    void removeEndpoint (int i) { ASSERT_TRUE (casim::removeDevice (uidOf (i))); }
    static std::string uidOf (int i) { return "endpoint-" + std::to_string (i); }

    /** Arms a de-enumeration off the main thread, as the change queue's worker does, and shows the
        family's dialog. */
    DeviceEnumerationProgressThread& startDeEnumeration (HardwareType type)
    {
        progress = std::make_unique<DeviceEnumerationProgress> (&parent, &lookAndFeel, &listener);
        std::atomic<bool> done { false };
        std::thread worker ([&] {
            progress->isDeviceEnumerationAsExpected (type, false, false);
            done = true;
        });
        // The loop has to run before the join: the worker's call may need the main queue, and
        // joining first would leave nobody to serve it.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return done.load(); }));
        worker.join();
        progress->showProgressDialog (type);
        // The thread belongs to progress, so the reference is good only until progress is reset or
        // replaced.
        return *progress->getThread (type);
    }

    /** One poll: the clock moves a second once the poller waits, and the poll's update arrives. */
    void poll (DeviceEnumerationProgressThread& watch)
    {
        // The wait below looks for a different count, not a higher one, because a watch that
        // completes sets its count back to 0.
        const int before = watch.getPollCount();
        ASSERT_TRUE (clock.awaitWaitingThreads (1)) << "the poller never waited for its next poll";
        // A second waiting thread would make the count ambiguous, as the poll's end is recognised
        // by exactly one thread waiting again.
        ASSERT_EQ (clock.waitingThreads(), 1) << "only the poller waits on the clock";
        clock.advance (1000);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return watch.getPollCount() != before; }))
            << "poll " << before + 1 << " never came";
        // A poll ends in one of four ways: the poller waits for the next one, progress is full,
        // the watch has timed out, or the listener has been told. Looking only for a waiting
        // poller would hang on the last poll.
        ASSERT_TRUE (runMessageLoopUntil ([&] {
            return clock.waitingThreads() == 1 || watch.getProgress() >= 1.0 || watch.hasTimedOut() || listener.enumerated > 0;
        })) << "the poll never ended";
        // Lets the update posted by the poll reach the dialog before the caller reads it.
        pumpMessageLoop (5);
    }

    bool windowShown() const
    {
        // A window may still be in the list after it was closed, so being on the desktop is what
        // counts.
        for (auto& window : progress->getWindows())
            if (window->isOnDesktop())
                return true;
        return false;
    }

    std::vector<juce::var> sentEvents()
    {
        // Sending is asynchronous; the flush waits up to 5000 ms for the events to reach the
        // server.
        sentry_flush (5000);
        std::vector<juce::var> events;
        for (auto& r : server.requests())
            if (auto lines = juce::StringArray::fromLines (juce::String (r.body)); lines.size() >= 3)
                events.push_back (juce::JSON::parse (lines[2]));
        return events;
    }

    LoopbackHttpServer server { [] (const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response { 200, "{}", {}, -1 }; } };
    LogSession log;
    ManualClock clock;
    CustomLookAndFeel lookAndFeel;
    juce::Component parent;
    RecordingListener listener;
    // Declared last, so it is also destroyed before the members it points to.
    std::unique_ptr<DeviceEnumerationProgress> progress;
};
} // namespace

TEST_F (EnumerationWatch, AMicLeavingItsMixerEndpointsCompletesAtTheFirstPollThatCountsTwo)
{
    // Seven stereo devices. Progress is the share of 12 endpoints that have gone: 14 left is 0, 12
    // left is 2/12, and so on until 2 are left.
    addEndpoints ("OLVEX Mic", 14);
    auto& watch = startDeEnumeration (HardwareType::Mic);
    EXPECT_EQ (watch.getProgress(), 0.0);
    EXPECT_TRUE (windowShown());

    std::vector<double> seen;
    // These five polls see 12, 10, 8, 6 and 4 endpoints, none of them low enough to finish.
    for (int i = 0; i < 5; ++i)
    {
        removeEndpoint (i);
        poll (watch);
        seen.push_back (progress->getDialog (HardwareType::Mic)->getDisplayedProgress());
        EXPECT_TRUE (windowShown()) << "at " << 12 - 2 * i << " endpoints";
    }
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT (seen[i], seen[i - 1]);
    EXPECT_EQ (listener.enumerated, 0);

    // The sixth removal leaves endpoint-6 alone, and its two names complete the watch.
    removeEndpoint (5);
    poll (watch);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.enumerated == 2; }));
    EXPECT_FALSE (windowShown());
    EXPECT_EQ (listener.timedOut, 0);
    const auto lines = logLines ("enumeration");
    EXPECT_TRUE (lines.contains ("OLVEX Mic audio endpoint enumeration started"));
    EXPECT_TRUE (lines.contains ("OLVEX Mic audio endpoints enumerated"));
    EXPECT_EQ (watch.getPollCount(), 0) << "stopped and reset";
}

TEST_F (EnumerationWatch, AHeadsetsProgressCountsFromItsFirstUpdate)
{
    addEndpoints ("OLVEX Headset", 10);
    auto& watch = startDeEnumeration (HardwareType::Headset);
    // The Headset starts at 0 with 10 endpoints, where the Mic starts at 14: the baseline is the
    // first count and not a fixed mixer count.
    EXPECT_EQ (watch.getProgress(), 0.0) << "the first count is 10";
    for (int i = 0; i < 3; ++i)
    {
        removeEndpoint (i);
        poll (watch);
        // The counts 8, 6 and 4 give 2/12, 4/12 and 6/12.
        EXPECT_DOUBLE_EQ (progress->getDialog (HardwareType::Headset)->getDisplayedProgress(), (10.0 - (8 - 2 * i)) / 12.0);
    }
    // At 2 endpoints the formula above would give only 8/12, so it is the count, not a full bar,
    // that ends the watch.
    removeEndpoint (3);
    poll (watch);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.enumerated == 2; })) << "2 endpoints left: done";
}

// The match works on the name alone, so no simulated device is needed. The progress and the
// endpoint counts in the time-out lines rest on it.
TEST_F (EnumerationWatch, EndpointsNamedForAnotherFamilyOrAHeadsetsChatDoNotCount)
{
    EXPECT_TRUE (DeviceEnumerationProgressThread::countsFor (HardwareType::Headset, "Headphones (OLVEX Headset)"));
    EXPECT_FALSE (DeviceEnumerationProgressThread::countsFor (HardwareType::Headset, "OLVEX Headset Chat"));
    EXPECT_FALSE (DeviceEnumerationProgressThread::countsFor (HardwareType::Dongle, "OLVEX Headset Wireless Chat"));
    EXPECT_FALSE (DeviceEnumerationProgressThread::countsFor (HardwareType::Headset, "Speakers (OLVEX Headset Hands-Free)"));
    EXPECT_FALSE (DeviceEnumerationProgressThread::countsFor (HardwareType::Mic, "Microphone (olvex mic)")) << "case-sensitive";
    EXPECT_FALSE (DeviceEnumerationProgressThread::countsFor (HardwareType::Mix, "Microphone (OLVEX Mic)"));
}

TEST_F (EnumerationWatch, AMixScreenThatNeverGetsBelowItsMixerCountTimesOutWithNoProgress)
{
    startCrashReporting();
    addEndpoints ("OLVEX Mix Screen", 13);
    auto& watch = startDeEnumeration (HardwareType::MixScreen);
    // Progress is measured down from 12 here, so 13 endpoints give (12 - 13) / 12, about -8%, the
    // figure in the log line below.
    EXPECT_LT (watch.getProgress(), 0.0);
    // Each poll moves the clock one second, so these ten make up the 10 s after which a watch
    // without any progress gives up.
    for (int i = 0; i < 10; ++i)
        poll (watch);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.timedOut == 1; }));
    EXPECT_EQ (listener.enumerated, 1) << "the removal tells it first";
    EXPECT_FALSE (windowShown());

    const juce::String detail = "de-enumerate no progress after 10 s, progress -8%, 13 endpoints matched";
    EXPECT_TRUE (logLines ("enumeration").contains ("OLVEX Mix Screen audio endpoint enumeration TIMED OUT: " + detail));
    const auto events = sentEvents();
    // The time-out is told to the listener once and must be reported once as well.
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0]["level"].toString(), "warning");
    EXPECT_EQ (events[0]["message"]["formatted"].toString(), "Audio endpoint enumeration timed out: OLVEX Mix Screen");
    // Events with the same fingerprint are grouped together, so putting the family in it keeps
    // each family's time-outs in a group of their own.
    auto* fingerprint = events[0]["fingerprint"].getArray();
    ASSERT_NE (fingerprint, nullptr);
    EXPECT_EQ (juce::StringArray ((*fingerprint)[0].toString(), (*fingerprint)[1].toString()),
               juce::StringArray ("enumeration-timeout", "OLVEX Mix Screen"));
    EXPECT_EQ (events[0]["tags"]["enum.detail"].toString(), detail);
    EXPECT_EQ (events[0]["tags"]["device.model"].toString(), "OLVEX Mix Screen");
}

TEST_F (EnumerationWatch, AWatchThatMovesOnceAndThenStandsStillTimesOutAsStalled)
{
    addEndpoints ("OLVEX Mic", 14);
    auto& watch = startDeEnumeration (HardwareType::Mic);
    // One device leaves, which takes progress to 2/12, the 17% in the log line. That single step
    // moves the watch from the 10 s limit to the longer one for a stall.
    removeEndpoint (0);
    poll (watch);
    // One second for the poll that moved and 20 for those that did not make the 21 s in the log
    // line. The loop also stops early, since a finished watch has no poller left to wait for.
    for (int i = 0; i < 20 && listener.timedOut == 0; ++i)
        poll (watch);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.timedOut == 1; }));
    EXPECT_TRUE (logLines ("enumeration").contains ("OLVEX Mic audio endpoint enumeration TIMED OUT: de-enumerate stalled after 21 s, progress 17%, 12 endpoints matched"));
}

TEST_F (EnumerationWatch, TheDialogIsCentredOnItsParentAtAQuarterOfItsHeight)
{
    // The odd height tests the rounding: in whole numbers both heights give 50 + 350 - 87 = 313
    // for the top edge, and 425 for the left.
    for (int height : { 700, 701 })
    {
        SCOPED_TRACE (height);
        parent.setBounds (100, 50, 1000, height);
        progress = std::make_unique<DeviceEnumerationProgress> (&parent, &lookAndFeel, &listener);
        // Shown without arming a watch, so no poller runs and the dialog's progress is set by
        // hand.
        progress->showProgressDialog (HardwareType::Mic);
        ASSERT_EQ (progress->getWindows().size(), 1u);
        auto& window = *progress->getWindows().front();
        EXPECT_EQ (window.getName(), "OLVEX Mic Setup");
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (100 + 500 - 175, 50 + height / 2 - height / 8, 350, 175));
        auto* dialog = progress->getDialog (HardwareType::Mic);
        EXPECT_EQ (dialog->getWidth(), 350);
        EXPECT_EQ (dialog->getHeight(), 175);
        EXPECT_EQ (dialog->getLabel().getText(), "Getting Your Audio Devices Ready...");
        EXPECT_FLOAT_EQ (dialog->getLabel().getFont().getHeight(), 17.5f);
        dialog->updateProgress (0.4);
        pumpMessageLoop (200); // the bar follows its value on a timer
        saveSnapshot (renderComponent (*dialog, 350, 175), "enumeration-progress-dialog");
        progress.reset();
    }
}

TEST_F (EnumerationWatch, APollerStoppedInItsMainQueueFetchLeavesWithoutTheMessageThread)
{
    addEndpoints ("OLVEX Mic", 14);
    // The same moment is met in two ways, by cancelling, which keeps the watch object for
    // inspection, and by destroying it.
    for (bool destroy : { false, true })
    {
        SCOPED_TRACE (destroy ? "watch destroyed" : "watch cancelled");
        startDeEnumeration (HardwareType::Mic);
        ASSERT_TRUE (clock.awaitWaitingThreads (1));
        clock.advance (1000);
        // The poller now waits for the main queue, which this thread does not serve.
        const auto limit = juce::Time::getMillisecondCounter() + 5000;
        // Real time limits this wait, because the manual clock moves only when told to.
        while (olvex::dispatch::pendingMainQueueBlocks() == 0 && juce::Time::getMillisecondCounter() < limit)
            juce::Thread::sleep (1);
        ASSERT_GT (olvex::dispatch::pendingMainQueueBlocks(), 0) << "the poller never asked the main queue";
        if (destroy)
            progress.reset();
        else
        {
            // Has to stop the poller and reset its count before returning, although the block it
            // waits for has not run.
            progress->cancelProgress (HardwareType::Mic);
            EXPECT_FALSE (progress->getThread (HardwareType::Mic)->isThreadRunning());
            EXPECT_EQ (progress->getThread (HardwareType::Mic)->getPollCount(), 0);
            EXPECT_FALSE (windowShown());
        }
        // The block is still queued after its poller has left, and in the second round after its
        // watch is gone too, so running it must touch neither.
        olvex::dispatch::drainMainQueue(); // the given-up fetch runs nothing
        pumpMessageLoop (5);
        // The listener is shared by both rounds, so a late notification from the first would also
        // show up in the second.
        EXPECT_EQ (listener.enumerated + listener.timedOut, 0) << "a cancelled watch tells nobody";
    }
}
