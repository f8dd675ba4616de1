// The PipeWire backend's side of olvex-audio-server: the host's metadata (descriptions of the
// plug-in's devices, replies, change notices), binding it afresh when it falls silent, and starting
// the host again when it ends.
#include "PipeWireBackendInternal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace casim::detail::pw
{
namespace
{
/** Starts the argument vector (no shell) as the child of a child that ends at once, in a session of
    its own: it belongs to no one here, keeps running when this process quits, and leaves no zombie
    behind. Its process id, or 0 with the reason. */
pid_t launchDetached (std::vector<std::string> arguments, std::string& error)
{
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
    {
        error = "no pipe";
        return 0;
    }
    const pid_t child = ::fork();
    if (child == 0)
    {
        // Only async-signal-safe calls from here on.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }
        [[maybe_unused]] const auto written = ::write (fds[1], &grandchild, sizeof (grandchild));
        ::_exit (0);
    }
    ::close (fds[1]);
    pid_t started = 0;
    if (child > 0)
    {
        int status = 0;
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
        {
        }
        if (::read (fds[0], &started, sizeof (started)) != (ssize_t) sizeof (started))
            started = 0;
    }
    ::close (fds[0]);
    if (started <= 0)
    {
        error = "fork failed";
        return 0;
    }
    return started;
}
/** Whether the process runs: one that ended but is not yet reaped by its new parent (the host is
    no child of ours) does not. */
bool processRuns (pid_t pid)
{
    if (pid <= 0 || ::kill (pid, 0) != 0)
        return false;
    char path[32];
    std::snprintf (path, sizeof (path), "/proc/%d/stat", (int) pid);
    std::FILE* file = std::fopen (path, "r");
    if (file == nullptr)
        return false;
    char state = '?';
    // "<pid> (<name>) <state> ...": the name may hold anything, so the state follows the last ')'.
    char line[512] = {};
    const size_t n = std::fread (line, 1, sizeof (line) - 1, file);
    std::fclose (file);
    if (const char* close = std::strrchr (line, ')'); close != nullptr && close + 2 < line + n)
        state = close[2];
    return state != 'Z' && state != 'X';
}
} // namespace

/** Loop lock held: the host's metadata, bound (again) by its global id; the daemon sends every
    key it holds on a bind. */
void Backend::bindControlLocked()
{
    if (channel->proxy != nullptr)
        dropProxy (channel->proxy, controlHook);
    channel->proxy = static_cast<pw_proxy*> (pw_registry_bind (registry, controlId, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    if (channel->proxy == nullptr)
        return;
    static const pw_metadata_events events = [] {
        pw_metadata_events e {};
        e.version = PW_VERSION_METADATA_EVENTS;
        e.property = &Backend::onControlProperty;
        return e;
    }();
    pw_metadata_add_listener (reinterpret_cast<pw_metadata*> (channel->proxy), &controlHook, &events, this);
    // The daemon answers this once the bind's first dump is here (the bind holds our later
    // messages until then).
    controlDump = {};
    controlDump.sync = std::max (pw_core_sync (context.core, PW_ID_CORE, 0), 1);
}

/** Loop lock held: a fresh bind's first dump is whole: what it did not bring, the host deleted
    while its writes went to another bind alone. */
void Backend::controlDumpEndedLocked()
{
    for (auto it = plugInTexts.begin(); it != plugInTexts.end();)
        if (controlDump.described.count (it->first) == 0)
        {
            plugInDevices.erase (it->first);
            it = plugInTexts.erase (it);
        }
        else
            ++it;
    if (! controlDump.listed)
    {
        plugInListed.clear();
        plugInListText.clear();
    }
    controlDump = {};
    changed();
}

/** While any client binds a metadata object, the daemon hands what its owner writes to that
    bind alone (so that the binds made before do not see its first dump twice): whatever the
    host wrote then never reaches us. A host whose list and descriptions we do not hold whole,
    or not as its latest digest says, is bound afresh; the bind's first dump is the whole. */
void Backend::rebindSilentPlugInHost()
{
    pw_thread_loop_lock (context.loop);
    if (connection->open && channel->proxy != nullptr && hostViewStaleLocked())
        bindControlLocked();
    pw_thread_loop_unlock (context.loop);
}

// ControlChannel::Owner: a reply is late.
void Backend::resyncControl()
{
    pw_thread_loop_lock (context.loop);
    const auto now = std::chrono::steady_clock::now();
    if (connection->open && channel->proxy != nullptr && now - lastResync > std::chrono::milliseconds (kReplyResyncMs))
    {
        lastResync = now;
        bindControlLocked();
    }
    pw_thread_loop_unlock (context.loop);
}

/** The host as the application starts it (server, bundle and controller): started again whenever
    it ends from now on. */
void Backend::superviseHost (std::vector<std::string> arguments)
{
    {
        std::lock_guard<std::mutex> lock (hostMutex);
        hostArguments = std::move (arguments);
    }
    pw_thread_loop_lock (context.loop);
    if (supervisor == nullptr)
        supervisor = std::make_unique<PlugInHostSupervisor> (*this);
    changed(); // the publisher tells it whether the host serves already
    pw_thread_loop_unlock (context.loop);
}

// PlugInHostSupervisor::Host
bool Backend::launch (std::string& error)
{
    std::vector<std::string> arguments;
    {
        std::lock_guard<std::mutex> lock (hostMutex);
        arguments = hostArguments;
    }
    if (arguments.empty() || ::access (arguments[0].c_str(), X_OK) != 0)
    {
        error = (arguments.empty() ? std::string ("olvex-audio-server") : arguments[0]) + " cannot be run";
        return false;
    }
    const pid_t pid = launchDetached (std::move (arguments), error);
    launchedHost.store (pid);
    return pid > 0;
}

bool Backend::launchedRunning()
{
    const bool runs = processRuns (launchedHost.load());
    if (runs)
        rebindSilentPlugInHost(); // a bind made while it filled its metadata may have missed it all
    return runs;
}

/** The publisher's thread: the writes go from a thread of their own, as each waits until the
    HAL shows what it changed, which the publisher publishes. */
void Backend::announceReturn()
{
    if (returning.joinable())
        returning.join(); // an earlier return's writes, bounded by their replies
    returning = std::thread ([c = channel] {
        c->writeAgain();
        if (c->isClosed())
            return; // the backend stops: no restart to announce
        constexpr auto global = kAudioObjectPropertyScopeGlobal;
        System::get().notifier.post ({ { kAudioObjectSystemObject, { kAudioHardwarePropertyServiceRestarted, global, kAudioObjectPropertyElementMain } },
                                       { kAudioObjectSystemObject, { kAudioHardwarePropertyDevices, global, kAudioObjectPropertyElementMain } } });
    });
}

/** Loop lock held: the host's list of devices is here, and a description of each. */
bool Backend::describedWholeLocked() const
{
    return ! plugInListed.empty()
           && std::all_of (plugInListed.begin(), plugInListed.end(), [&] (auto& uid) { return plugInDevices.count (uid) != 0; });
}

/** Loop lock held: what we hold of the host's descriptions is not its whole, latest state. */
bool Backend::hostViewStaleLocked() const
{
    return ! describedWholeLocked() || (! hostDigest.empty() && control::stateDigest (plugInTexts, plugInListText) != hostDigest);
}

/** Whether the host's metadata is there, and how many plug-in devices it describes (0 until
    the description of each device its list names is here). */
bool Backend::plugInHost (size_t* devicesDescribed)
{
    pw_thread_loop_lock (context.loop);
    const bool there = channel != nullptr && channel->proxy != nullptr;
    if (devicesDescribed != nullptr)
        *devicesDescribed = describedWholeLocked() ? plugInDevices.size() : 0;
    pw_thread_loop_unlock (context.loop);
    return there;
}

/** Loop lock held: nothing of a host that went or cleared its metadata stays. */
void Backend::forgetHostLocked()
{
    plugInDevices.clear();
    plugInTexts.clear();
    plugInListed.clear();
    plugInListText.clear();
    hostDigest.clear();
    changeCounts.clear();
}

/** The host's metadata: descriptions of the plug-in's devices, replies, change notices. */
int Backend::onControlProperty (void* data, uint32_t subject, const char* key, const char* type, const char* value)
{
    auto& self = *static_cast<Backend*> (data);
    if (subject != PW_ID_CORE)
        return 0;
    if (key == nullptr) // everything cleared
    {
        self.forgetHostLocked();
        self.changed();
        return 0;
    }
    const std::string k = key;
    std::string rest;
    if (self.controlDump.sync != 0)
    {
        self.controlDump.listed = self.controlDump.listed || k == control::kDeviceListKey;
        if (control::hasPrefix (k, control::kDevicePrefix, &rest))
            self.controlDump.described.insert (rest);
    }
    if (k == control::kStateKey)
    {
        const bool wasStale = self.hostViewStaleLocked();
        if (value == nullptr || ! control::decodeState (value, self.hostDigest))
            self.hostDigest.clear();
        if (wasStale || self.hostViewStaleLocked())
            self.changed(); // the publisher keeps the time
    }
    else if (k == control::kDeviceListKey)
    {
        self.plugInListText = value != nullptr ? value : "";
        self.plugInListed.clear();
        for (const char* line = value; line != nullptr && *line != '\0';)
        {
            const char* end = std::strchr (line, '\n');
            self.plugInListed.emplace_back (line, end != nullptr ? (size_t) (end - line) : std::strlen (line));
            line = end != nullptr ? end + 1 : nullptr;
        }
    }
    else if (control::hasPrefix (k, control::kDevicePrefix, &rest))
    {
        control::DeviceDescription device;
        if (value != nullptr && control::decode (value, device) && device.uid == rest)
        {
            self.plugInDevices[rest] = std::move (device);
            self.plugInTexts[rest] = value;
        }
        else
        {
            self.plugInDevices.erase (rest);
            self.plugInTexts.erase (rest);
        }
        self.changed();
    }
    else if (control::hasPrefix (k, control::kReplyPrefix, &rest))
    {
        control::Reply reply;
        if (rest == self.channel->tag && value != nullptr && control::decode (value, reply))
            self.channel->replyArrived (reply);
    }
    else if (control::hasPrefix (k, control::kChangedPrefix, &rest))
    {
        std::string uid;
        AudioObjectPropertySelector selector = 0;
        // A fresh bind's dump brings every count again: only a count we have not seen is news.
        if (value != nullptr && control::parsePropertyKey (rest, uid, selector) && std::exchange (self.changeCounts[rest], value) != value)
        {
            self.notices.emplace_back (uid, selector);
            self.changed();
        }
    }
    (void) type;
    return 0;
}

} // namespace casim::detail::pw
