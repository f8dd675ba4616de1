// The audio-device notification hub with the device-list watcher that feeds it, and the
// default-device upkeep thread on the manual clock.
#include "DefaultDevicesTestSupport.h"
#include "SystemAudioTestSupport.h"

#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include "systemaudio/AudioDeviceListWatcher.h"
#include "systemaudio/AudioEndpointNotificationHub.h"
#include "systemaudio/DefaultDeviceSettingThread.h"

#include <mutex>

namespace olvex::test
{
namespace
{
using Notification = AudioDeviceNotificationInterface::Notification;

// Keeps what it hears as pairs of code and name. In the expectations below 0 is a removal, 1 an
// arrival and 2 a change of state. The lock covers both the append and the hand-over.
struct Receiver : AudioDeviceNotificationInterface
{
    void OnAudioDeviceNotification (Notification n, const std::wstring& id) override
    {
        const std::lock_guard<std::mutex> l (lock);
        heard.emplace_back ((int) n, juce::String (id.c_str()));
    }
    std::vector<std::pair<int, juce::String>> take()
    {
        const std::lock_guard<std::mutex> l (lock);
        // Leaves the list empty while handing it over, so an expectation sees just what came since
        // the previous take().
        return std::exchange (heard, {});
    }
    std::mutex lock;
    std::vector<std::pair<int, juce::String>> heard;
};

using Heard = std::vector<std::pair<int, juce::String>>;

struct NotificationHubTest : SystemAudioTest
{
};

// Adding a receiver is idempotent: a is added twice, with b in between, yet hears the notification
// once.
TEST_F (NotificationHubTest, AReceiverRegisteredTwiceHearsOnceUntilItLeaves)
{
    auto& hub = AudioEndpointNotificationHub::get();
    Receiver a, b;
    hub.addReceiver (&a);
    hub.addReceiver (&b);
    hub.addReceiver (&a);
    hub.OnAudioDeviceNotification (Notification::deviceStateChanged, L"Speakers");
    EXPECT_EQ (a.take(), (Heard { { 2, "Speakers" } }));
    EXPECT_EQ (b.take(), (Heard { { 2, "Speakers" } }));

    // One removal undoes both additions, and b goes on hearing.
    hub.removeReceiver (&a);
    hub.OnAudioDeviceNotification (Notification::deviceRemoved, L"Speakers");
    EXPECT_TRUE (a.take().empty());
    EXPECT_EQ (b.take(), (Heard { { 0, "Speakers" } }));
    // The hub is shared and outlives this test, so a receiver on the stack has to leave before it
    // is destroyed.
    hub.removeReceiver (&b);
}

// Follows a device from the simulated audio system through the watcher to the hub and its
// receiver. The name posted is the one people see, "Desk Speakers", not the UID "desk-speakers",
// even on removal, when the device can no longer be asked for it.
TEST_F (NotificationHubTest, TheWatcherPostsADeviceGoingAndComingByItsName)
{
    loadTable ("computer-audio");
    Receiver receiver;
    AudioEndpointNotificationHub::get().addReceiver (&receiver);
    {
        AudioDeviceListWatcher watcher; // posts to the hub

        ASSERT_TRUE (casim::addDevice (casim::stereoDevice ("Desk Speakers", "desk-speakers")) != 0);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! receiver.heard.empty(); })) << "waited for the device's arrival to be posted";
        EXPECT_EQ (receiver.take(), (Heard { { 1, "Desk Speakers" } }));

        ASSERT_TRUE (casim::removeDevice ("desk-speakers"));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! receiver.heard.empty(); })) << "waited for the device's departure to be posted";
        EXPECT_EQ (receiver.take(), (Heard { { 0, "Desk Speakers" } }));
    }
    // Gone with the watcher: nothing more is posted.
    ASSERT_TRUE (casim::addDevice (casim::stereoDevice ("Desk Speakers", "desk-speakers")) != 0);
    // Nothing can be waited for when nothing should come, so the notifications are flushed and the
    // message loop runs for 50 ms to let a stray post arrive before the check.
    casim::waitForNotifications();
    pumpMessageLoop (50);
    EXPECT_TRUE (receiver.take().empty());
    AudioEndpointNotificationHub::get().removeReceiver (&receiver);
}

// --- default-device upkeep ------------------------------------------------------------------------

using CountingDefaults = RecordingDefaults;

/** The thread books its next cycle on the clock before it waits. */
bool upkeepBooked (DefaultDeviceSettingThread& thread, int cycles)
{
    // The count runs on across a stop and restart, so callers pass the total so far. Advancing the
    // clock before the booking would make the thread count its 2000 ms from the later time and
    // miss the expected moment.
    return runMessageLoopUntil ([&] { return thread.getCyclesBooked() >= cycles; });
}

// On the manual clock the runs fall at 2000, 4000 and 6000 ms. The next period is counted from the
// run before it, and starting does not itself reset the defaults.
TEST (DefaultDeviceSettingThreadTest, PutsTheDefaultsBack2000MsAfterStartAndAfterEachRunUntilStopped)
{
    ManualClock clock;
    auto defaults = std::make_shared<CountingDefaults>();
    auto thread = std::make_shared<DefaultDeviceSettingThread> (HardwareType::MixScreen, defaults, nullptr);
    EXPECT_EQ (thread->getThreadName(), "ResetDefaultDeviceAutomaticallyTimer");
    EXPECT_EQ (thread->getDefaultDeviceManagement(), defaults);

    thread->startUpkeep();
    ASSERT_TRUE (upkeepBooked (*thread, 1)) << "the thread booked no cycle";
    clock.advance (1999);
    EXPECT_EQ (defaults->resets.load(), 0);
    clock.advance (1);
    // Read straight after advance() with no wait, so the test relies on the woken run being
    // finished when advance() returns.
    EXPECT_EQ (defaults->resets.load(), 1);

    for (int run = 2; run <= 3; ++run)
    {
        ASSERT_TRUE (upkeepBooked (*thread, run)) << "no cycle booked after run " << run - 1;
        clock.advance (1999);
        EXPECT_EQ (defaults->resets.load(), run - 1);
        clock.advance (1);
        EXPECT_EQ (defaults->resets.load(), run);
    }

    // Waits for the fourth cycle to be booked, so that the stop has a pending cycle to cancel. The
    // 10 seconds that follow would otherwise cover several runs, yet the count stays at 3.
    ASSERT_TRUE (upkeepBooked (*thread, 4));
    thread->stopUpkeepTimer();
    thread->stopUpkeepThread (2000);
    EXPECT_FALSE (thread->isThreadRunning());
    clock.advance (10'000);
    EXPECT_EQ (defaults->resets.load(), 3);

    thread->startUpkeep(); // the setting back on
    // The fifth booking overall, the first since the restart. A full 2000 ms has to pass again
    // before the fourth reset.
    ASSERT_TRUE (upkeepBooked (*thread, 5));
    clock.advance (2000);
    EXPECT_EQ (defaults->resets.load(), 4);
    thread.reset(); // wakes and joins the waiting thread
}

// A null pointer is a regular answer from the factory, given for Mix, so callers have to check the
// result before starting it.
TEST (DefaultDeviceSettingThreadTest, EveryFamilyButTheMixHasAnUpkeepThread)
{
    DefaultDeviceSettingThreadFactory factory;
    for (auto type : { HardwareType::Mic, HardwareType::MixScreen, HardwareType::Studio, HardwareType::Headset, HardwareType::Dongle })
        EXPECT_NE (factory.makeDefaultDeviceSettingThread (type), nullptr) << (int) type;
    EXPECT_EQ (factory.makeDefaultDeviceSettingThread (HardwareType::Mix), nullptr);
}

} // namespace
} // namespace olvex::test
