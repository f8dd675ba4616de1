// The notification centre, and the workspace's sleep and wake notices from logind.

#include "Internal.h"

#include <AppEnvironment/EnvironmentTesting.h>
#include <AppKit/AppKit.h>
#include <dispatch/dispatch.h>
#include <os/log.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

using olvex::appenv::detail::toStd;

// ---- NSNotificationCenter -----------------------------------------------------------------------

NSNotificationCenter& NSNotificationCenter::defaultCenter()
{
    static auto* center = new NSNotificationCenter(); // process lifetime: observers may outlive statics
    return *center;
}

void NSNotificationCenter::addObserver (const void* observer, Handler handler, NSNotificationName name, const void* object)
{
    {
        // The block ends before observersChanged(), whose override counts observers and so takes
        // the same lock again.
        std::lock_guard<std::mutex> guard (lock);
        // A NULL name is stored as an empty string and matches every notification; a NULL object
        // matches every sender. The handler is shared so that a post in progress can keep it
        // alive.
        registrations.push_back ({ observer, std::make_shared<Handler> (std::move (handler)), toStd (name), object });
    }
    observersChanged();
}

void NSNotificationCenter::removeObserver (const void* observer) { removeObserver (observer, nullptr, nullptr); }

// A NULL name or object is a wildcard: with both NULL, every registration of the observer goes. A
// given object is compared exactly, so a registration for any sender survives a call that names
// one.
void NSNotificationCenter::removeObserver (const void* observer, NSNotificationName name, const void* object)
{
    const std::string wanted = toStd (name);
    {
        std::lock_guard<std::mutex> guard (lock);
        registrations.erase (std::remove_if (registrations.begin(), registrations.end(),
                                             [&] (const Registration& r) {
                                                 return r.observer == observer && (wanted.empty() || r.name == wanted)
                                                        && (object == nullptr || r.object == object);
                                             }),
                             registrations.end());
    }
    observersChanged();
}

void NSNotificationCenter::postNotificationName (NSNotificationName name, const void* object)
{
    const std::string posted = toStd (name);
    // Handlers are collected under the lock and called without it, in order of registration on the
    // posting thread, so they may add or remove observers or post again. One removed after this
    // point still runs for this post.
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        std::lock_guard<std::mutex> guard (lock);
        for (auto& r : registrations)
            if ((r.name.empty() || r.name == posted) && (r.object == nullptr || r.object == object))
                handlers.push_back (r.handler);
    }
    const NSNotification notification { name, object };
    for (auto& h : handlers)
        (*h) (notification);
}

int NSNotificationCenter::observerCount (NSNotificationName name) const
{
    const std::string wanted = toStd (name);
    std::lock_guard<std::mutex> guard (lock);
    return (int) std::count_if (registrations.begin(), registrations.end(),
                                [&] (const Registration& r) { return wanted.empty() || r.name == wanted; });
}

// ---- Workspace notifications ----------------------------------------------------------------------

const NSNotificationName NSWorkspaceWillSleepNotification = CFSTR ("NSWorkspaceWillSleepNotification");
const NSNotificationName NSWorkspaceDidWakeNotification = CFSTR ("NSWorkspaceDidWakeNotification");
const NSNotificationName NSWorkspaceScreensDidSleepNotification = CFSTR ("NSWorkspaceScreensDidSleepNotification");
const NSNotificationName NSWorkspaceScreensDidWakeNotification = CFSTR ("NSWorkspaceScreensDidWakeNotification");

namespace
{
// Passes the shared workspace as the sender, so registrations made for that object match.
void postFromWorkspace (NSNotificationName name)
{
    auto& workspace = NSWorkspace::sharedWorkspace();
    workspace.notificationCenter().postNotificationName (name, &workspace);
}

/** Listens for logind's PrepareForSleep on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set) on a
    thread of its own and posts will-sleep and did-wake on the main queue. Holds a "delay"
    inhibitor while awake and hands it to the will-sleep post, which releases it once the
    observers have run. Destroying it wakes the thread, which ends by itself. */
class LogindSleepSource
{
public:
    LogindSleepSource()
    {
        // Without the pipe the thread could not be woken to stop, so none is started and no
        // notices come.
        if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) == 0)
            thread = std::thread ([this] { run(); });
    }

    ~LogindSleepSource()
    {
        // Set before the write, so the woken thread finds the flag at its next loop test.
        stopping = true;
        if (thread.joinable())
        {
            [[maybe_unused]] auto written = ::write (wakePipe[1], "x", 1);
            thread.join();
        }
        // Closed only after the join, as the thread polls wakePipe[0] while it runs.
        for (int fd : wakePipe)
            if (fd >= 0) ::close (fd);
    }

    LogindSleepSource (const LogindSleepSource&) = delete;
    LogindSleepSource& operator= (const LogindSleepSource&) = delete;

private:
    static constexpr const char* service = "org.freedesktop.login1";
    static constexpr const char* path = "/org/freedesktop/login1";
    static constexpr const char* interface = "org.freedesktop.login1.Manager";

    void run()
    {
        sd_bus* bus = nullptr;
        int r = sd_bus_open_system (&bus);
        sd_bus_slot* slot = nullptr;
        if (r >= 0)
            r = sd_bus_match_signal (bus, &slot, service, path, interface, "PrepareForSleep", &LogindSleepSource::onPrepareForSleep, this);
        if (r < 0)
        {
            os_log_error (OS_LOG_DEFAULT, "logind is not reachable (%s): no sleep and wake notices", std::strerror (-r));
            sd_bus_flush_close_unref (bus);
            return;
        }
        // Must be set before takeInhibitor(), which makes its call on this connection.
        bus_ = bus;
        takeInhibitor();

        while (! stopping)
        {
            r = sd_bus_process (bus, nullptr);
            if (r < 0)
            {
                os_log_error (OS_LOG_DEFAULT, "system bus connection lost (%s): no further sleep and wake notices", std::strerror (-r));
                break;
            }
            // A positive result means work was done and more may be queued already; polling now
            // could sleep while a message waits in memory.
            if (r > 0) continue;
            pollfd fds[2] = { { sd_bus_get_fd (bus), (short) sd_bus_get_events (bus), 0 }, { wakePipe[0], POLLIN, 0 } };
            ::poll (fds, 2, pollTimeoutMs (bus));
        }

        // Also reached after a lost connection, so a held descriptor is closed either way.
        releaseInhibitor();
        sd_bus_slot_unref (slot);
        bus_ = nullptr;
        sd_bus_flush_close_unref (bus);
    }

    // Converts the bus's absolute deadline, in monotonic microseconds, to a wait for poll; -1
    // means wait without limit. Rounding up avoids waking just too early: 1500 microseconds left
    // give (1500 + 999) / 1000 = 2 ms. The cap of 60000 ms keeps the value within an int.
    static int pollTimeoutMs (sd_bus* bus)
    {
        uint64_t due = 0;
        if (sd_bus_get_timeout (bus, &due) < 0 || due == UINT64_MAX) return -1;
        timespec ts {};
        ::clock_gettime (CLOCK_MONOTONIC, &ts);
        const uint64_t now = (uint64_t) ts.tv_sec * 1000000u + (uint64_t) ts.tv_nsec / 1000u;
        return due <= now ? 0 : (int) std::min<uint64_t> ((due - now + 999) / 1000, 60000);
    }

    // Called from sd_bus_process on the source's own thread, so observers are reached through the
    // main queue.
    static int onPrepareForSleep (sd_bus_message* message, void* userData, sd_bus_error*)
    {
        auto& self = *static_cast<LogindSleepSource*> (userData);
        int sleeping = 0;
        if (sd_bus_message_read (message, "b", &sleeping) < 0) return 0;
        if (sleeping)
        {
            // Moves ownership of the descriptor into the block, so releaseInhibitor() cannot close
            // it a second time. The block captures the number and not the object, and stays valid
            // if the source is destroyed before the main queue runs it.
            const int inhibitor = self.inhibitorFd.exchange (-1);
            dispatch_async (dispatch_get_main_queue(), [inhibitor] {
                postFromWorkspace (NSWorkspaceWillSleepNotification);
                if (inhibitor >= 0) ::close (inhibitor); // the system may sleep now
            });
        }
        else
        {
            // Taken for the next sleep; the earlier one was given away at will-sleep.
            self.takeInhibitor();
            dispatch_async (dispatch_get_main_queue(), [] { postFromWorkspace (NSWorkspaceDidWakeNotification); });
        }
        return 0;
    }

    void takeInhibitor()
    {
        // One inhibitor at a time: a second would overwrite the first and leak its descriptor.
        if (inhibitorFd.load() >= 0) return;
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const std::string who = NSProcessInfo::processInfo().processName();
        int fd = -1;
        // Each step runs only if the one before succeeded. The call can block this thread for up
        // to 2,000,000 microseconds, or 2 seconds. On failure fd stays -1 and sleep notices can
        // still come, but without the delay.
        if (sd_bus_message_new_method_call (bus_, &call, service, path, interface, "Inhibit") >= 0
            && sd_bus_message_append (call, "ssss", "sleep", who.c_str(), "Puts its devices to sleep first", "delay") >= 0
            && sd_bus_call (bus_, call, 2'000'000, &error, &reply) >= 0)
        {
            int received = -1;
            // Duplicated before the reply is released, which closes its own descriptor. The new
            // one is at least 3, clear of the standard streams, and is closed in programs started
            // by exec.
            if (sd_bus_message_read (reply, "h", &received) >= 0)
                fd = ::fcntl (received, F_DUPFD_CLOEXEC, 3); // the reply owns the received one
        }
        else if (sd_bus_error_is_set (&error))
        {
            os_log_info (OS_LOG_DEFAULT, "no sleep delay from logind: %s", error.message != nullptr ? error.message : error.name);
        }
        sd_bus_error_free (&error);
        sd_bus_message_unref (reply);
        sd_bus_message_unref (call);
        inhibitorFd = fd;
    }

    void releaseInhibitor()
    {
        const int fd = inhibitorFd.exchange (-1);
        if (fd >= 0) ::close (fd);
    }

    int wakePipe[2] = { -1, -1 };
    std::atomic<bool> stopping { false };
    std::atomic<int> inhibitorFd { -1 };
    sd_bus* bus_ = nullptr; // the thread's own connection, while it runs
    std::thread thread;
};

/** Runs the logind source while sleep or wake is observed and no test fakes the events. */
class SystemPower
{
public:
    static SystemPower& get()
    {
        static auto* power = new SystemPower();
        return *power;
    }

    void setObserved (bool isObserved)
    {
        std::lock_guard<std::mutex> guard (lock);
        observed = isObserved;
        apply();
    }

    void setFaked (bool isFaked)
    {
        std::lock_guard<std::mutex> guard (lock);
        faked = isFaked;
        apply();
    }

private:
    // Called with the lock held after either flag is set; repeating it with the same flags changes
    // nothing. reset() joins the source's thread inside the lock, which works because that thread
    // does not take it.
    void apply()
    {
        const bool wanted = observed && ! faked;
        if (wanted && source == nullptr) source = std::make_unique<LogindSleepSource>();
        if (! wanted) source.reset();
    }

    std::mutex lock;
    bool observed = false, faked = false;
    std::unique_ptr<LogindSleepSource> source;
};

class WorkspaceNotificationCenter final : public NSNotificationCenter
{
    // Runs after observers are added or removed. Only will-sleep and did-wake count: observing the
    // screen notifications starts no thread.
    void observersChanged() override
    {
        SystemPower::get().setObserved (observerCount (NSWorkspaceWillSleepNotification) + observerCount (NSWorkspaceDidWakeNotification) > 0);
    }
};
} // namespace

NSNotificationCenter& NSWorkspace::notificationCenter() const
{
    // A centre separate from defaultCenter(), so workspace notices do not reach observers
    // registered there.
    static auto* center = new WorkspaceNotificationCenter();
    return *center;
}

// ---- Fake ---------------------------------------------------------------------------------------

namespace olvex::appenv
{
// Stops a running logind source; the destructor starts one again if sleep or wake is still
// observed.
FakeSystemPower::FakeSystemPower() { SystemPower::get().setFaked (true); }
FakeSystemPower::~FakeSystemPower() { SystemPower::get().setFaked (false); }
// Unlike the logind path, this posts on the calling thread, so the observers have run when it
// returns.
void FakeSystemPower::willSleep() { postFromWorkspace (NSWorkspaceWillSleepNotification); }
void FakeSystemPower::didWake() { postFromWorkspace (NSWorkspaceDidWakeNotification); }
void FakeSystemPower::screensDidSleep() { postFromWorkspace (NSWorkspaceScreensDidSleepNotification); }
void FakeSystemPower::screensDidWake() { postFromWorkspace (NSWorkspaceScreensDidWakeNotification); }
} // namespace olvex::appenv
