/*
 * Tests the Mix device's own poll thread, which runs against a manual clock and a simulated
 * device. PollStepper moves the clock and waits for passes, so a test decides how many polls
 * happen and how much time lies between them. Results are read from the simulator's counters, the
 * device's getters, the log lines and a listener. Listener calls arrive through the message loop,
 * so a test must pump that loop before it looks at them.
 */
#include "DeviceTestSupport.h"
#include "MixTestSupport.h"

#include "diagnostics/OlvexLog.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace olvex;
using olvex::test::MixDeviceAccess;
using olvex::test::MixOnBus;
using olvex::test::PollStepper;

namespace
{
/** Counts the listener's calls and where they ran, and what the device showed then. */
struct InputListener : MixParameterInterface::Listener
{
    explicit InputListener (MixParameterInterface& d) : device (d) {}

    void mixerDeviceStatusChanged() override
    {
        // One call on a wrong thread makes this false for good, so a single check at the end
        // covers all calls.
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        // The values are read during the call, which shows that the new state is already visible
        // to a listener when it is told of the change.
        seen.push_back ({ device.getEncoderValue (0), device.getEncoderValue (1), device.getButtonState (0), device.getButtonState (9) });
    }

    MixParameterInterface& device;
    std::vector<std::array<int, 4>> seen;
    bool onMessageThread = true;
};

class MixPoll : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log has to run before the device opens, since two of the tests read back lines
        // written by the device.
        OlvexLog::start();
        ASSERT_FALSE (rig.openAndInitialize().connectionFailed);
        ASSERT_TRUE (stepper.start());
        // Starting the stepper runs one pass. Its poll is removed from the counts here, but the
        // device's own pass counter and heartbeat count keep it.
        rig.mix->clearCounts();
    }

    void TearDown() override
    {
        // The device goes before the log shuts down, so whatever it does while closing still finds
        // a running log.
        rig.device.reset();
        OlvexLog::shutdown();
    }

    // The order of these members matters: the stepper is built from the clock and the rig, so both
    // must be declared before it.
    test::ManualClock clock;
    MixOnBus rig { screenOptions() };
    PollStepper stepper { clock, rig };

    static sim::SimMix::Options screenOptions()
    {
        sim::SimMix::Options o;
        o.screen = true;
        return o;
    }
};
} // namespace

TEST_F (MixPoll, PassesFollowTheClockOnePollEach)
{
    // Real time passes here while the manual clock stands still, so a thread sleeping on real time
    // would show up as a poll.
    test::pumpMessageLoop (30);
    EXPECT_EQ (rig.mix->polls(), 0) << "no pass before the clock moves";

    clock.advance (12);
    test::pumpMessageLoop (20);
    EXPECT_EQ (rig.mix->polls(), 0);

    ASSERT_TRUE (stepper.passes (10));
    EXPECT_EQ (rig.mix->polls(), 10);
    // Ten passes from this test plus the one made when the stepper started.
    EXPECT_EQ (MixDeviceAccess::passes (*rig.device), 11);
}

TEST_F (MixPoll, TurnsAndPressesReachTheListenerOnTheMessageThreadOncePerChange)
{
    InputListener listener (*rig.device);
    rig.device->addListener (&listener);

    rig.mix->turn (1, -3);
    rig.mix->setButton (9, true);
    ASSERT_TRUE (stepper.pass());
    // The pass ends on the device thread and the call follows later on the message thread, so the
    // test waits for it instead of checking at once.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.seen.size() == 1; }));
    EXPECT_EQ (listener.seen[0], (std::array<int, 4> { 0, -3, 0, 1 }));
    EXPECT_TRUE (listener.onMessageThread);

    // The knob back at rest is a change; the same words again (button still held) are not.
    ASSERT_TRUE (stepper.passes (3));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.seen.size() == 2; }));
    // Gives a surplus call time to arrive; without the wait the count could look right too early.
    test::pumpMessageLoop (20);
    EXPECT_EQ (listener.seen.size(), 2u);
    EXPECT_EQ (listener.seen[1], (std::array<int, 4> { 0, 0, 0, 1 }));
    rig.mix->setButton (9, false);
    ASSERT_TRUE (stepper.pass());
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.seen.size() == 3; }));

    // A held non-zero encoder word is news once.
    rig.mix->holdEncoderWord (0x00000002);
    ASSERT_TRUE (stepper.passes (2));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.seen.size() == 4; }));
    test::pumpMessageLoop (20);
    EXPECT_EQ (listener.seen.size(), 4u);

    // A listener that was replaced is not cleared by its removal; the current one is.
    InputListener other (*rig.device);
    // The device holds one listener, so this replaces the first. Removing the old one afterwards
    // must leave the new one in place.
    rig.device->addListener (&other);
    rig.device->removeListener (&listener);
    rig.mix->holdEncoderWord (0x00000004);
    ASSERT_TRUE (stepper.pass());
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return other.seen.size() == 1; }));
    EXPECT_EQ (listener.seen.size(), 4u);
    // The listener is a local and the device lives on until TearDown, so it has to be removed
    // before it goes out of scope.
    rig.device->removeListener (&other);
}

TEST_F (MixPoll, PageWritesAreSentByTheNextPass)
{
    rig.device->setParameter (OlvexMixParameters::LightingWord7, 0x123456);
    rig.device->setParameter (0x400u, 1u);
    ASSERT_TRUE (stepper.pass());
    EXPECT_EQ (rig.mix->deviceValue (0x601), 0x123456u);
    EXPECT_EQ (rig.mix->deviceValue (0x400), 1u);
    // The table keeps the value after the row has been sent.
    EXPECT_EQ (rig.device->getParameter (0x400u), 1u);
}

TEST_F (MixPoll, HeartbeatGoesOutOnThe75thGoodPass)
{
    // The pass of start() counted one already.
    ASSERT_TRUE (stepper.passes (73));
    EXPECT_EQ (rig.mix->heartbeats(), 0);
    ASSERT_TRUE (stepper.pass());
    EXPECT_EQ (rig.mix->heartbeats(), 1);
    const auto written = rig.mix->written();
    EXPECT_EQ (written.back(), sim::words ({ 0xF1000000u })) << "right after the poll";

    // When the 75th pass fails its poll, the first good pass after it sends the heartbeat.
    ASSERT_TRUE (stepper.passes (74));
    EXPECT_EQ (rig.mix->heartbeats(), 1);
    rig.mix->emptyPollReplies (true);
    ASSERT_TRUE (stepper.passes (2));
    EXPECT_EQ (rig.mix->heartbeats(), 1);
    rig.mix->emptyPollReplies (false);
    ASSERT_TRUE (stepper.pass());
    EXPECT_EQ (rig.mix->heartbeats(), 2);
}

TEST_F (MixPoll, AFailedPollWriteReadsNothingAndKeepsTheInputs)
{
    rig.mix->turn (2, 4);
    ASSERT_TRUE (stepper.pass());
    ASSERT_EQ (rig.device->getEncoderValue (2), 4);

    rig.mix->failAllWrites (true);
    rig.mix->turn (2, 9);
    ASSERT_TRUE (stepper.pass());
    EXPECT_EQ (rig.device->getEncoderValue (2), 4);
    // This is the poll of the first pass. With its write failed, the second pass must not start a
    // read, which would wait for a reply nobody asked for.
    EXPECT_EQ (rig.mix->polls(), 1) << "the poll went out only once";
    EXPECT_EQ (rig.mix->readersWaiting(), 0);
}

TEST_F (MixPoll, RecoveryStartsOnTheThirdFailedPassOnceFiveSecondsHavePassed)
{
    rig.mix->emptyPollReplies (true);
    // The first failure happens when the clock reaches the next poll interval, not now, so the
    // five seconds are counted from there.
    const auto firstFailure = clock.nowMs() + OlvexMixWinUsbDevice::pollIntervalMs;
    ASSERT_TRUE (stepper.passes (3));
    EXPECT_EQ (MixDeviceAccess::recoveryAttempts (*rig.device), 0) << "three failed passes within 5 s";

    // Steps of 100 ms bring the attempt at most one step after the limit, which gives the upper
    // bound of 5100.
    while (MixDeviceAccess::recoveryAttempts (*rig.device) == 0)
        ASSERT_TRUE (stepper.pass (100));
    const auto at = clock.nowMs() - firstFailure;
    EXPECT_GE (at, 5000);
    EXPECT_LT (at, 5100);

    const auto lines = test::logLines ("usb-recovery");
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "OlvexMixScreen_WinUsb sn=0000000000401: USB I/O failing - attempting handle rebuild");
    EXPECT_EQ (lines[1], "OlvexMixScreen_WinUsb sn=0000000000401: handle rebuild FAILED (Mac handle rebuild not implemented)"
                         " - device not present, waiting for reconnect");

    // A good pass ends the run: failures start counting again from there.
    rig.mix->emptyPollReplies (false);
    ASSERT_TRUE (stepper.pass (6000));
    rig.mix->emptyPollReplies (true);
    // The two failures lie 6 s apart, so the time condition is met, but two are fewer than three
    // and the count of attempts stays at 1.
    ASSERT_TRUE (stepper.passes (2, 6000));
    EXPECT_EQ (MixDeviceAccess::recoveryAttempts (*rig.device), 1);
}

TEST_F (MixPoll, RecoveriesAreRateLimitedByADoublingBackOff)
{
    // The transport asks for a recovery before every pass; the back-off decides.
    std::vector<juce::int64> attempts;
    const auto start = clock.nowMs();
    while (attempts.size() < 7)
    {
        rig.device->requestConnectionRecovery();
        // The request by itself rebuilds nothing; the next pass acts on it or holds it back.
        // Comparing the counter around the pass finds the passes that made an attempt.
        const auto before = MixDeviceAccess::recoveryAttempts (*rig.device);
        ASSERT_TRUE (stepper.pass (250));
        if (MixDeviceAccess::recoveryAttempts (*rig.device) > before)
            attempts.push_back (clock.nowMs() - start);
    }
    // The wait doubles from 2 s to 16 s; the next step would be 32 s and is capped at 30 s. The
    // gaps are exact because each is a multiple of the 250 ms step.
    const juce::int64 expectedGaps[] = { 2000, 4000, 8000, 16000, 30000, 30000 };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (attempts[i + 1] - attempts[i], expectedGaps[i]) << i;
    EXPECT_EQ (rig.device->getRecoveryBackoffMs(), 30000);
}

TEST_F (MixPoll, ResumeProbeFindsTheOriginalHandleOrAttemptsARecovery)
{
    rig.device->requestPostResumeProbe();
    ASSERT_TRUE (stepper.pass());
    EXPECT_EQ (rig.mix->polls(), 1) << "the pass goes on after the probe";
    EXPECT_EQ (MixDeviceAccess::recoveryAttempts (*rig.device), 0);

    rig.mix->script ({}); // the device does not answer the probe
    rig.device->requestPostResumeProbe();
    ASSERT_TRUE (stepper.pass());
    // A silent probe leads to an attempt in the same pass, without the three failures and five
    // seconds that failed polls need.
    EXPECT_EQ (MixDeviceAccess::recoveryAttempts (*rig.device), 1);

    const auto lines = test::logLines ("usb-resume");
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "OlvexMixScreen_WinUsb sn=0000000000401: post-resume probe OK - original handle answered CMD_INFO_GET");
    EXPECT_EQ (lines[1], "OlvexMixScreen_WinUsb sn=0000000000401: post-resume probe NO ANSWER on original handle - rebuilding");
}

TEST_F (MixPoll, ResumeReopensAndRestartsOnlyARunningThread)
{
    // The rebuild fails, yet the thread runs again afterwards, and the pass below shows that it
    // still polls.
    EXPECT_FALSE (rig.device->reopenHandlesAfterResume());
    EXPECT_TRUE (rig.device->isThreadRunning());
    EXPECT_EQ (rig.device->connectionErrorText, "Mac handle rebuild not implemented");
    ASSERT_TRUE (stepper.pass());

    rig.device->closeConnection();
    EXPECT_FALSE (rig.device->isThreadRunning());
    EXPECT_EQ (rig.mix->openHandles(), 0);
    // After closeConnection there is no running thread to restart, so a resume must not bring one
    // back.
    EXPECT_FALSE (rig.device->reopenHandlesAfterResume());
    EXPECT_FALSE (rig.device->isThreadRunning());
}
