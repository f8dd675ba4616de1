// Workspace sleep and wake notices: the fake trigger, and the logind path through a private
// system bus with a small stand-in for the login manager.

#include "ChildProcess.h"
#include "support/MessageLoop.h"
#include "support/ScratchHome.h"

#include <AVFoundation/AVFoundation.h>
#include <AppEnvironment/EnvironmentTesting.h>
#include <AppKit/AppKit.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

namespace
{

// Counters and not flags, so that a notice delivered twice fails a test as well as one that never
// came.
struct Counts
{
    int willSleep = 0, didWake = 0, screensSleep = 0, screensWake = 0;
};

/** Observes the four workspace notices for the life of the fixture. */
class WorkspaceObserver
{
public:
    // The four handlers are registered under one key, this object, so a single removeObserver in
    // the destructor takes them off together. They capture this and must be gone before the
    // members are.
    WorkspaceObserver()
    {
        auto& centre = NSWorkspace::sharedWorkspace().notificationCenter();
        // The hook runs inside the handler, while the notice is still being delivered. The logind
        // test uses that moment to see whether the delay lock is still held.
        centre.addObserver (this, [this] (auto&) { ++counts.willSleep; onWillSleep(); }, NSWorkspaceWillSleepNotification, nullptr);
        centre.addObserver (this, [this] (auto&) { ++counts.didWake; }, NSWorkspaceDidWakeNotification, nullptr);
        centre.addObserver (this, [this] (auto&) { ++counts.screensSleep; }, NSWorkspaceScreensDidSleepNotification, nullptr);
        centre.addObserver (this, [this] (auto&) { ++counts.screensWake; }, NSWorkspaceScreensDidWakeNotification, nullptr);
    }
    ~WorkspaceObserver() { NSWorkspace::sharedWorkspace().notificationCenter().removeObserver (this); }

    Counts counts;
    // Starts as a function that does nothing, because calling an empty std::function throws.
    std::function<void()> onWillSleep = [] {};
};

// No message loop runs between the triggers and the checks, so the counts are right only if each
// notice is delivered within the call that triggers it.
TEST (SystemPower, FakeEventsReachWorkspaceObserversOnTheCallingThread)
{
    olvex::appenv::FakeSystemPower power;
    WorkspaceObserver observer;
    power.willSleep();
    power.screensDidSleep();
    power.screensDidWake();
    power.didWake();
    EXPECT_EQ (observer.counts.willSleep, 1);
    EXPECT_EQ (observer.counts.screensSleep, 1);
    EXPECT_EQ (observer.counts.screensWake, 1);
    EXPECT_EQ (observer.counts.didWake, 1);

    // Removal by name takes off one of the observer's four registrations. The next wake leaves
    // didWake at 1, while the next sleep still raises willSleep to 2.
    NSWorkspace::sharedWorkspace().notificationCenter().removeObserver (&observer, NSWorkspaceDidWakeNotification, nullptr);
    power.didWake();
    power.willSleep();
    EXPECT_EQ (observer.counts.didWake, 1) << "removed for did-wake only";
    EXPECT_EQ (observer.counts.willSleep, 2);
}

TEST (SystemPower, NotificationCentreMatchesNameAndSenderAndLetsHandlersRemoveThemselves)
{
    NSNotificationCenter centre;
    int any = 0, named = 0, fromA = 0;
    // Only the addresses of a and b matter: they stand for two senders.
    int a = 0, b = 0;
    centre.addObserver (&any, [&] (auto&) { ++any; }, nullptr, nullptr);
    // Removes itself from inside its own call, so the centre's list changes while a post is going
    // through it.
    centre.addObserver (&named, [&] (auto&) { ++named; centre.removeObserver (&named); }, CFSTR ("N"), nullptr);
    centre.addObserver (&fromA, [&] (auto&) { ++fromA; }, CFSTR ("N"), &a);
    centre.postNotificationName (CFSTR ("N"), &b);
    centre.postNotificationName (CFSTR ("N"), &a);
    centre.postNotificationName (CFSTR ("other"), &a);
    // Three posts: N from b, N from a, other from a. The observer without name or sender hears all
    // three, named hears the first and is gone, and fromA hears the second, where both name and
    // sender match.
    EXPECT_EQ (any, 3);
    EXPECT_EQ (named, 1) << "removed itself while being told";
    EXPECT_EQ (fromA, 1);
    // Just fromA is left under N; the observer registered without a name is not counted here.
    EXPECT_EQ (centre.observerCount (CFSTR ("N")), 1);
}

// The callbacks arrive on another thread and write the observer's fields without a lock, so
// waitForCompletions has to come before any field is read.
TEST (SystemPower, MicrophoneModeChangesReachKeyValueObserversOffTheMessageThread)
{
    struct Observer : NSObject
    {
        void observeValueForKeyPath (const std::string& keyPath, const void*, CFDictionaryRef, void* context) override
        {
            paths.push_back (keyPath);
            contexts.push_back (context);
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        }
        std::vector<std::string> paths;
        std::vector<void*> contexts;
        // Starts as true, so the check below passes only if a callback ran and found itself on
        // another thread.
        bool onMessageThread = true;
    } observer;

    olvex::appenv::FakeCaptureAuthorization capture (AVAuthorizationStatusAuthorized);
    EXPECT_EQ (AVCaptureDevice::activeMicrophoneMode(), AVCaptureMicrophoneModeStandard);
    int context = 0;
    AVCaptureDevice::addObserver (&observer, "activeMicrophoneMode", NSKeyValueObservingOptionNew, &context);
    capture.setMicrophoneMode (AVCaptureMicrophoneModeVoiceIsolation);
    capture.setMicrophoneMode (AVCaptureMicrophoneModeVoiceIsolation); // unchanged: no call
    capture.waitForCompletions();
    EXPECT_EQ (AVCaptureDevice::activeMicrophoneMode(), AVCaptureMicrophoneModeVoiceIsolation);
    // One entry for two calls shows that setting the same mode again told nobody. It also guards
    // the index into contexts.
    ASSERT_EQ (observer.paths, std::vector<std::string> { "activeMicrophoneMode" });
    EXPECT_EQ (observer.contexts[0], &context);
    EXPECT_FALSE (observer.onMessageThread);

    AVCaptureDevice::removeObserver (&observer, "activeMicrophoneMode");
    // A real change of mode, waited for as before, so that a late callback after the removal would
    // still be counted.
    capture.setMicrophoneMode (AVCaptureMicrophoneModeWideSpectrum);
    capture.waitForCompletions();
    EXPECT_EQ (observer.paths.size(), 1u);
}

// ---- logind over a private bus ------------------------------------------------------------------

/** A dbus-daemon of its own, configured like a system bus that lets anyone own any name. */
class PrivateBus
{
public:
    // Writes a configuration into the scratch home and starts the daemon as a child. With --nofork
    // the child is the daemon itself, and --print-address=1 sends its address to standard output,
    // where the first line is read. The address stays empty if no line comes, so a test must check
    // it before use.
    PrivateBus()
    {
        const auto folder = olvex::test::scratchHome().getChildFile ("bus");
        folder.createDirectory();
        const auto config = folder.getChildFile ("bus.conf");
        config.replaceWithText (
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>system</type><listen>unix:tmpdir=/tmp</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
            "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n");
        daemon = std::make_unique<olvex::test::Child> (std::vector<std::string> {
            "/usr/bin/dbus-daemon", "--config-file=" + config.getFullPathName().toStdString(), "--nofork", "--print-address=1" });
        address = daemon->readLine (10000);
    }

    std::string address;
    std::unique_ptr<olvex::test::Child> daemon;
};

/** The login manager's part that matters here: Inhibit hands out a pipe end whose closing it
    notices, and PrepareForSleep is sent on request. Runs on a thread of its own. */
class FakeLogin1
{
public:
    // The connection, the name and the object are set up on the calling thread, and the service
    // thread starts last. From then on the bus is used by run() alone until the destructor has
    // joined the thread, so sd-bus is not entered from two threads.
    explicit FakeLogin1 (const std::string& address)
    {
        wake = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
        sd_bus_new (&bus);
        sd_bus_set_address (bus, address.c_str());
        sd_bus_set_bus_client (bus, 1);
        // The chain stops at the first step that fails, so ready means connected, named and
        // served.
        ready = sd_bus_start (bus) >= 0 && sd_bus_request_name (bus, "org.freedesktop.login1", 0) >= 0
                && sd_bus_add_object_vtable (bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", vtable, this) >= 0;
        thread = std::thread ([this] { run(); });
    }

    // Stopping is set before the poke, so the woken loop sees it. The join comes before the
    // descriptors and the bus are closed, because the thread still uses them until then.
    ~FakeLogin1()
    {
        stopping = true;
        poke();
        thread.join();
        for (int fd : inhibitors) ::close (fd);
        sd_bus_flush_close_unref (bus);
        ::close (wake);
    }

    // Called from the test's thread: it just counts a request and wakes run(), which sends the
    // signal from the thread that uses the bus.
    void emitPrepareForSleep (bool sleeping)
    {
        (sleeping ? sleepRequests : wakeRequests)++;
        poke();
    }

    // Counts the locks ever handed out, released ones included, unlike inhibitorsHeld().
    int inhibitorsTaken() const { return taken.load(); }

    /** Delay locks whose holder still has its end open. */
    int inhibitorsHeld() const
    {
        std::lock_guard<std::mutex> guard (lock);
        int held = 0;
        for (int fd : inhibitors)
        {
            // With a timeout of 0 poll returns at once. An open and silent pipe gives 0; after the
            // last write end is closed it reports a hang-up, though just POLLIN was asked for, and
            // gives 1.
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, 0) == 0) ++held; // readable means the writer closed it
        }
        return held;
    }

    bool ready = false;

private:
    // Answers a request for a lock with the write end of a new pipe and keeps the read end. The
    // lock counts as held for as long as the caller keeps its end open.
    static int inhibit (sd_bus_message* m, void* userData, sd_bus_error*)
    {
        auto& self = *static_cast<FakeLogin1*> (userData);
        const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        if (sd_bus_message_read (m, "ssss", &what, &who, &why, &mode) < 0) return -EINVAL;
        int fds[2];
        if (::pipe2 (fds, O_CLOEXEC) != 0) return -errno;
        {
            // Stored before the reply goes out, so a caller that has its lock is already counted.
            std::lock_guard<std::mutex> guard (self.lock);
            self.inhibitors.push_back (fds[0]);
        }
        // sd-bus puts a duplicate of the descriptor into the reply. Our own copy must be closed
        // afterwards, or the pipe would never hang up and the lock would seem held for good.
        const int r = sd_bus_reply_method_return (m, "h", fds[1]);
        ::close (fds[1]);
        self.taken++;
        return r;
    }

    static constexpr sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START (0),
        SD_BUS_METHOD ("Inhibit", "ssss", "h", &FakeLogin1::inhibit, 0),
        SD_BUS_SIGNAL ("PrepareForSleep", "b", 0),
        SD_BUS_VTABLE_END
    };

    // Adds one to the eventfd, which makes it readable and ends the poll in run(). Several pokes
    // before a read merge into one wake-up; none is lost, because the requests are counted apart.
    void poke()
    {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write (wake, &one, sizeof one);
    }

    // Each turn sends the signals due, then handles the bus, and sleeps only when neither has
    // work. Sleep requests go out before wake requests if both are waiting, so a test that cares
    // for the order waits between them.
    void run()
    {
        while (! stopping)
        {
            for (; sleepRequests > 0; --sleepRequests)
                sd_bus_emit_signal (bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 1);
            for (; wakeRequests > 0; --wakeRequests)
                sd_bus_emit_signal (bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 0);
            // More may already lie in sd-bus's own queue, which the descriptor does not show, so
            // the loop goes round again without polling.
            if (sd_bus_process (bus, nullptr) > 0) continue;
            pollfd fds[2] = { { sd_bus_get_fd (bus), (short) sd_bus_get_events (bus), 0 }, { wake, POLLIN, 0 } };
            ::poll (fds, 2, 1000);
            // Empties the eventfd, or the next poll would return at once. It is non-blocking, so
            // the read also returns when the bus ended the wait. A request is counted before its
            // poke, so the next turn finds it even if its wake-up is drained here.
            uint64_t drained;
            [[maybe_unused]] auto n = ::read (wake, &drained, sizeof drained);
        }
    }

    sd_bus* bus = nullptr;
    int wake = -1;
    std::atomic<bool> stopping { false };
    std::atomic<int> sleepRequests { 0 }, wakeRequests { 0 }, taken { 0 };
    mutable std::mutex lock;
    // Read ends of the pipes. They stay here after the lock is released and are closed in the
    // destructor; poll tells the held from the released.
    std::vector<int> inhibitors;
    std::thread thread;
};

// Follows the number of held locks: 1 once sleep is observed, still 1 during the notice, 0 after
// it, 1 again after waking and 0 once the observer is gone.
TEST (SystemPower, LogindPrepareForSleepBecomesWillSleepAndDidWakeAndTheDelayLockSpansTheObservers)
{
    PrivateBus bus;
    ASSERT_FALSE (bus.address.empty()) << "dbus-daemon did not start";
    FakeLogin1 login1 (bus.address);
    ASSERT_TRUE (login1.ready);
    ::setenv ("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);

    // Starts at -1, so a hook that never ran cannot pass for a lock already released, which would
    // be 0.
    int heldDuringWillSleep = -1;
    {
        WorkspaceObserver observer;
        observer.onWillSleep = [&] { heldDuringWillSleep = login1.inhibitorsHeld(); };
        ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return login1.inhibitorsHeld() == 1; }))
            << "observing sleep starts the source, which takes a delay lock";

        login1.emitPrepareForSleep (true);
        ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return observer.counts.willSleep == 1; }));
        EXPECT_EQ (heldDuringWillSleep, 1) << "the system waits for the observers";
        EXPECT_TRUE (olvex::test::runMessageLoopUntil ([&] { return login1.inhibitorsHeld() == 0; })) << "released after them";

        login1.emitPrepareForSleep (false);
        ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return observer.counts.didWake == 1; }));
        EXPECT_TRUE (olvex::test::runMessageLoopUntil ([&] { return login1.inhibitorsHeld() == 1; })) << "a new lock for the next sleep";
        EXPECT_EQ (observer.counts.willSleep, 1);
    }
    EXPECT_TRUE (olvex::test::runMessageLoopUntil ([&] { return login1.inhibitorsHeld() == 0; }))
        << "the last observer gone, the source ends and lets its lock go";
    // One taken when observing began and one after the wake; the announced sleep itself takes
    // none.
    EXPECT_EQ (login1.inhibitorsTaken(), 2);
    ::unsetenv ("DBUS_SYSTEM_BUS_ADDRESS");
}

// The address names a socket that does not exist. Three observers made and destroyed in turn must
// together take less than a second, so the failed connection may not hold up the caller.
TEST (SystemPower, WithoutASystemBusObserversComeAndGoWithoutWaiting)
{
    ::setenv ("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + olvex::test::scratchHome().getChildFile ("none").getFullPathName()).toRawUTF8(), 1);
    const auto started = juce::Time::getMillisecondCounter();
    for (int i = 0; i < 3; ++i)
        WorkspaceObserver observer;
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 1000u);
    ::unsetenv ("DBUS_SYSTEM_BUS_ADDRESS");
}

} // namespace
