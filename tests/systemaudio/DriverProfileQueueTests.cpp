// The driver-profile change queue over the real plug-in: every code's change and watch, actions run
// back to back, the drained queue's two reports, the family's dialog while endpoints remain, and a
// queue destroyed while its worker waits for the main queue.
#include "DriverModesTestSupport.h"

#include "../diagnostics/LogLines.h"
#include "systemaudio/DriverProfileChangeActionQueue.h"
#include "ui/CustomLookAndFeel.h"

using namespace olvex::test;
using Codes = DriverProfileChangeActionCodes;

namespace
{
// Besides counting the reports, it notes which device was on record at the moment of each. Reading
// the record later could not show whether a change came before or after its report.
struct CountingListener : IDriverProfileChangeActionQueueListener
{
    int calls = 0;
    std::vector<HardwareType> recordedAtCall; // the mixing device the driver record named at each call
    void allDriverProfileActionsComplete() override
    {
        ++calls;
        recordedAtCall.push_back (gCurrentMixerHardwareType);
    }
};

class DriverProfileQueue : public DriverModesTest
{
protected:
    void SetUp() override
    {
        DriverModesTest::SetUp();
        parent.setLookAndFeel (&lookAndFeel);
        parent.setBounds (0, 0, 1000, 700);
        // Gives the Mix Screen actions a serial to fall back on, since they take it from this
        // record and not from the queued action.
        handles->setNewConnectedMixScreen ("MS-1");
        queue = std::make_unique<DriverProfileChangeActionQueue> (handles, &parent, &listener);
    }

    void TearDown() override
    {
        // The queue goes first, while the parent, the listener and the hubs that its worker uses
        // still exist; the base TearDown then takes the hubs away.
        queue.reset();
        parent.setLookAndFeel (nullptr);
        DriverModesTest::TearDown();
    }

    /** Queues one action and serves the main queue until the queue reports it has nothing left. */
    void perform (Codes::driverAction code, const juce::String& serial)
    {
        // The count runs on through the whole test, so completion is seen as a rise from here and
        // not as a fixed number.
        const int before = listener.calls;
        queue->addActionToQueue (code, serial);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.calls > before; })) << "code " << (int) code << " never completed";
        settle();
    }

    LogSession log;
    CustomLookAndFeel lookAndFeel;
    juce::Component parent;
    CountingListener listener;
    std::unique_ptr<DriverProfileChangeActionQueue> queue;
};
} // namespace

TEST_F (DriverProfileQueue, EachCodeMakesItsChangeAndCompletesWithoutADialogWhenTheEndpointsAgree)
{
    struct Case
    {
        // A plain int, so that the table can also hold 12; it is cast to the enum when it is
        // queued.
        int code;
        const char* mode;
        HardwareType recorded;
        const char* serial;
    };
    // The cases share one queue and run in order. Each mixer case is followed by a no-mixer case,
    // so every "off" up to code 11 is a real change from a mode that was on.
    const Case cases[] = {
        { 2, "mic", HardwareType::Mic, "SN-1" },
        { 0, "off", HardwareType::None, "" },
        { 1, "mixScreen", HardwareType::MixScreen, "MS-1" }, // the device-handle record's serial
        { 3, "off", HardwareType::None, "" },
        { 6, "studio", HardwareType::Studio, "SN-1" },
        { 4, "off", HardwareType::None, "" },
        { 7, "studio", HardwareType::Studio, "SN-1" },
        { 5, "off", HardwareType::None, "" },
        { 9, "mixScreen", HardwareType::Headset, "SN-1" },
        { 8, "off", HardwareType::None, "" },
        { 10, "mixScreen", HardwareType::Dongle, "SN-1" },
        { 11, "off", HardwareType::None, "" },
        { 12, "off", HardwareType::None, "" }, // no such change: completes, changes nothing
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        // SN-1 is passed for each code, yet code 1 must record MS-1: the queued serial plays no
        // part in a Mix Screen change.
        perform ((Codes::driverAction) c.code, "SN-1");
        EXPECT_EQ (pluginMode(), c.mode);
        EXPECT_EQ (record(), std::make_pair (c.recorded, juce::String (c.serial)));
    }
    EXPECT_TRUE (logLines ("enumeration").isEmpty()) << "no dialog was shown";
}

TEST_F (DriverProfileQueue, QueuedActionsRunBackToBackAndTheDrainedQueueReportsAgain2000msLater)
{
    std::thread caller ([this] {
        queue->addActionToQueue (Codes::micToMixerMode, "M1");
        queue->addActionToQueue (Codes::micToNoMixerMode, "M1");
        queue->addActionToQueue (Codes::headsetToMixerMode, "H1");
    });
    // Joining while nobody serves the main queue shows that adding an action returns without
    // waiting for it to be performed.
    caller.join();
    // A report alone is not enough, as the worker may empty the queue between two additions; the
    // headset on record shows that the third action has been made.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.calls > 0 && record().first == HardwareType::Headset; }));
    settle();
    pumpMessageLoop (20);
    // The checks below are relative to this count, since the number of immediate reports depends
    // on how the additions and the worker interleave.
    const int atOnce = listener.calls;
    EXPECT_EQ (pluginMode(), "mixScreen");

    // 1999 ms and then 1 ms pin the second report to exactly 2000 ms.
    clock.advance (1999);
    EXPECT_EQ (listener.calls, atOnce);
    clock.advance (1);
    EXPECT_EQ (listener.calls, atOnce + 1);
    // Another 5000 ms would hold two more periods if the wait repeated.
    clock.advance (5000);
    EXPECT_EQ (listener.calls, atOnce + 1) << "once again, not every 2000 ms";

    // A new action restarts the wait.
    perform (Codes::headsetToNoMixerMode, "H1");
    const int afterNew = listener.calls;
    clock.advance (1999);
    EXPECT_EQ (listener.calls, afterNew);
    clock.advance (1);
    EXPECT_EQ (listener.calls, afterNew + 1);
}

TEST_F (DriverProfileQueue, TheDrainedQueueIsReportedOnlyOnceItsLastActionHasBeenPerformed)
{
    // Only the main queue's blocks run until the queue says nothing is pending: the last action's
    // change must be made by then, as the mixing-device manager relies on that answer.
    queue->addActionToQueue (Codes::micToMixerMode, "M1");
    queue->addActionToQueue (Codes::micToNoMixerMode, "M1");
    queue->addActionToQueue (Codes::mixScreenToMixerMode, {});
    // The limit is in real time, because the manual clock stands still unless a test moves it.
    const auto limit = juce::Time::getMillisecondCounter() + 5000;
    while (queue->hasPendingActions() && juce::Time::getMillisecondCounter() < limit)
    {
        // Runs the blocks the worker hands over but no message loop, so the changes are made while
        // the report to the listener stays outstanding; its count is therefore still 0 after the
        // loop.
        olvex::dispatch::drainMainQueue();
        juce::Thread::sleep (1);
    }
    ASSERT_FALSE (queue->hasPendingActions()) << "the worker never took the last action";
    EXPECT_EQ (record().first, HardwareType::MixScreen) << "nothing is pending only once the last change is made";
    EXPECT_EQ (listener.calls, 0);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.calls > 0; })) << "the queue never reported";
    settle();
    pumpMessageLoop (20);
    EXPECT_EQ (listener.recordedAtCall, (std::vector<HardwareType> { HardwareType::MixScreen })) << "once, with all three applied";
    clock.advance (2000);
    EXPECT_EQ (listener.calls, 2) << "and once more 2000 ms later";
}

TEST_F (DriverProfileQueue, ADeEnumerationWithEndpointsLeftShowsTheFamilysDialogUntilTheyLeave)
{
    perform (Codes::micToMixerMode, "M1");
    // Each stereo device counts once as capture and once as render, so seven of them make 14
    // endpoints.
    for (int i = 0; i < 7; ++i)
        ASSERT_NE (casim::addDevice (casim::stereoDevice ("Endpoint " + std::to_string (i) + " (OLVEX Mic)", "endpoint-" + std::to_string (i))), 0u);
    settle();

    const int before = listener.calls;
    queue->addActionToQueue (Codes::micToNoMixerMode, "M1");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return logLines ("enumeration").contains ("OLVEX Mic audio endpoint enumeration started"); }));
    EXPECT_EQ (listener.calls, before) << "not done while 14 endpoints are listed";
    // The plug-in is already off although the action is not complete: the mode changes first, and
    // only then does the queue wait for the endpoints to go.
    EXPECT_EQ (pluginMode(), "off");

    // endpoint-0 stays. Its two names are the count at which a Mic without its mixer is done.
    for (int i = 1; i < 7; ++i)
        ASSERT_TRUE (casim::removeDevice ("endpoint-" + std::to_string (i)));
    // The clock may only move once the poller is waiting on it; an earlier advance could pass
    // before the wait began, and the poll would not come.
    ASSERT_TRUE (clock.awaitWaitingThreads (1)) << "the watch's poller never waited for its poll";
    clock.advance (1000);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.calls > before; })) << "the watch never saw the endpoints leave";
    EXPECT_TRUE (logLines ("enumeration").contains ("OLVEX Mic audio endpoints enumerated"));
}

TEST_F (DriverProfileQueue, AStudioChangeWhoseLayoutIsNotMetWaitsForIt)
{
    for (int i = 0; i < 8; ++i)
        ASSERT_NE (casim::addDevice (casim::stereoDevice ("Endpoint " + std::to_string (i) + " (OLVEX Studio)", "endpoint-" + std::to_string (i))), 0u);
    settle();
    const int before = listener.calls;
    queue->addActionToQueue (Codes::studioToNoMixerModeOneStereoUsb, "ST1"); // 16 listed, 4 expected
    ASSERT_TRUE (runMessageLoopUntil ([&] { return logLines ("enumeration").contains ("OLVEX Studio audio endpoint enumeration started"); }));
    EXPECT_EQ (listener.calls, before);
    // Starts at 2, where the Mic test starts at 1: two stereo devices stay and make the 4
    // endpoints this layout expects.
    for (int i = 2; i < 8; ++i)
        ASSERT_TRUE (casim::removeDevice ("endpoint-" + std::to_string (i)));
    ASSERT_TRUE (clock.awaitWaitingThreads (1));
    clock.advance (1000);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.calls > before; }));
}

TEST_F (DriverProfileQueue, DestroyingTheQueueWhileItsWorkerWaitsForTheMainQueueEndsTheWorker)
{
    queue->addActionToQueue (Codes::mixScreenToMixerMode, {});
    // The worker now waits for the main queue, which this thread does not serve.
    const auto limit = juce::Time::getMillisecondCounter() + 5000;
    // Waits until the worker's block is queued, so that the reset below is sure to meet a worker
    // in the middle of its wait.
    while (olvex::dispatch::pendingMainQueueBlocks() == 0 && juce::Time::getMillisecondCounter() < limit)
        juce::Thread::sleep (1);
    ASSERT_GT (olvex::dispatch::pendingMainQueueBlocks(), 0) << "the worker never asked the main queue";
    // Must return although the main queue is not being served, so the worker has to give up its
    // wait instead of waiting for its block.
    queue.reset();
    // Now the queue does run, which gives the abandoned block its chance to act; the mode and the
    // record must still be untouched afterwards.
    settle();
    EXPECT_EQ (pluginMode(), "off") << "the abandoned Mix Screen change never ran";
    EXPECT_EQ (record().first, HardwareType::None);
}
