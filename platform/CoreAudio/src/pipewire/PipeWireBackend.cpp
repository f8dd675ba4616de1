// The machine's audio devices through PipeWire: the registry's audio nodes become HAL devices of the
// simulation (with PipeWireEndpoint as their hardware), the session manager's default nodes its
// defaults, the nodes' Props their volume and mute. PipeWire's events arrive on its loop thread and
// only update a model there; a publisher thread of ours carries the model into the HAL, so the loop
// never waits on the HAL's lock. The devices of a plug-in that olvex-audio-server hosts are its nodes
// joined under the host's descriptions, their custom properties requests through the host's metadata.
#include "ControlChannel.h"
#include "PipeWireCounters.h"
#include "PipeWireEndpoint.h"
#include "PlugInControl.h"
#include "PlugInHostSupervisor.h"
#include "PipeWireRequests.h"
#include "ProcNodes.h"
#include "UsbAudioUID.h"

#include "../System.h"

#include <CoreAudioSim/AudioBackend.h>

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/raw-types.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>
#include <spa/pod/parser.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace casim::detail::pw
{
namespace
{
using Props = std::map<std::string, std::string>;

Props propsOf (const spa_dict* dict)
{
    Props props;
    if (dict != nullptr)
        for (uint32_t i = 0; i < dict->n_items; ++i)
            if (dict->items[i].key != nullptr && dict->items[i].value != nullptr)
                props[dict->items[i].key] = dict->items[i].value;
    return props;
}

std::string lookup (const Props& props, const char* key)
{
    auto it = props.find (key);
    return it != props.end() ? it->second : std::string();
}

/** The "name" of the session manager's JSON value {"name":"..."}; empty when there is none. */
std::string jsonName (const char* json)
{
    if (json == nullptr)
        return {};
    const char* p = std::strstr (json, "\"name\"");
    if (p == nullptr || (p = std::strchr (p + 6, '"')) == nullptr)
        return {};
    std::string name;
    for (++p; *p != '\0' && *p != '"'; ++p)
    {
        if (*p == '\\' && p[1] != '\0')
            ++p;
        name += *p;
    }
    return name;
}

std::string jsonNameValue (const std::string& name)
{
    std::string json = "{\"name\":\"";
    for (char c : name)
    {
        if (c == '"' || c == '\\')
            json += '\\';
        json += c;
    }
    return json + "\"}";
}

uint32_t channelPosition (const std::string& name)
{
    for (const auto* t = spa_type_audio_channel; t->name != nullptr; ++t)
        if (const char* shortName = std::strrchr (t->name, ':'); shortName != nullptr && name == shortName + 1)
            return t->type;
    return SPA_AUDIO_CHANNEL_UNKNOWN;
}

bool isAudioDeviceClass (const std::string& mediaClass)
{
    return mediaClass.rfind ("Audio/Sink", 0) == 0 || mediaClass.rfind ("Audio/Source", 0) == 0 || mediaClass.rfind ("Audio/Duplex", 0) == 0;
}

Float32 scalarFromLinear (float linear)
{
    return std::cbrt (std::clamp (linear, 0.0f, 1.0f));
}

float linearFromScalar (Float32 scalar)
{
    return scalar * scalar * scalar;
}

thread_local bool publishing = false; // the publisher sets defaults: not a client's choice

constexpr UInt32 kPipeWireClockDomain = 'pwgr'; // one graph clock: one IO thread for every node

// A view of the host that stays short of its whole state this long is bound afresh.
constexpr auto kStaleHostRebind = std::chrono::seconds (1);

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

/** Everything the daemon told about one audio node, kept on the loop thread. */
struct NodeState
{
    uint32_t id = 0;
    Props props;
    pw_proxy* proxy = nullptr;
    spa_hook hook {};
    std::vector<float> volumes; // linear, per channel
    bool mute = false;
    bool haveVolume = false;
    class Backend* backend = nullptr;
};

/** Our clients' writes of a device's volume or mute, by the device's UID. */
struct SettingWrites
{
    uint64_t count = 0;
    int sync = 0; // the core sync sent after the last of them, until the daemon answers it
};

struct DeviceState
{
    Props props;
    pw_proxy* proxy = nullptr;
    spa_hook hook {};
    class Backend* backend = nullptr;
};

struct PortState
{
    uint32_t node = 0;
    bool output = false;
    bool monitor = false;
    uint32_t index = 0;
    std::string channel;
};

/** A node's volume and mute, on the scope of the device that it carries. */
struct NodeVolume
{
    bool have = false;
    std::vector<Float32> volumes;
    bool mute = false;
};

/** One device as the publisher sees it: one node, or a USB device's sink and source together. */
struct NodeView
{
    DeviceSpec description;
    NodeLayout layout;
    NodeVolume inputVolume, outputVolume;
    bool usb = false; // a UID of the USB audio driver's, which its nodes may share
    // The clients' writes these values follow; whether the daemon has yet to answer one (the HAL
    // shows it already).
    uint64_t writes = 0;
    bool writing = false;
    std::vector<control::CustomPropertyInfo> customs; // a hosted plug-in's device's
};

struct Snapshot
{
    std::vector<NodeView> nodes;
    std::string defaultSink, defaultSource;
    std::vector<std::pair<std::string, AudioObjectPropertySelector>> notices; // custom properties the host says changed
    size_t unsettled = 0; // the host's devices whose nodes are not all there as described
};

class Backend final : public NodeSettings,
                      public DefaultDeviceObserver,
                      public ControlChannel::Owner,
                      public PlugInHostSupervisor::Host,
                      public PortDirectory
{
public:
    ~Backend() override { stop(); }

    bool start (int timeoutMs, std::string& error)
    {
        connection = std::make_shared<Connection>();
        connection->settings = this;
        context.loop = pw_thread_loop_new ("olvex-pipewire", nullptr);
        if (context.loop == nullptr)
            return fail (error, "PipeWire: no loop");
        connection->loop = context.loop;
        // The real-time client configuration: the data thread, where IO cycles run, gets a
        // real-time priority where the system grants one.
        context.context = pw_context_new (pw_thread_loop_get_loop (context.loop), pw_properties_new (PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
        if (context.context == nullptr || pw_thread_loop_start (context.loop) != 0)
            return fail (error, "PipeWire: no context");
        pw_thread_loop_lock (context.loop);
        context.core = pw_context_connect (context.context, nullptr, 0);
        if (context.core == nullptr)
        {
            pw_thread_loop_unlock (context.loop);
            return fail (error, "no PipeWire daemon answers in this session");
        }
        connection->core = context.core;
        connection->open = true;
        channel = std::make_shared<ControlChannel> (connection, *this);
        static const pw_core_events coreEvents = [] {
            pw_core_events e {};
            e.version = PW_VERSION_CORE_EVENTS;
            e.done = &Backend::onCoreDone;
            e.error = &Backend::onCoreError;
            return e;
        }();
        pw_core_add_listener (context.core, &coreHook, &coreEvents, this);
        static const pw_registry_events registryEvents = [] {
            pw_registry_events e {};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = &Backend::onGlobal;
            e.global_remove = &Backend::onGlobalRemove;
            return e;
        }();
        registry = pw_core_get_registry (context.core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener (registry, &registryHook, &registryEvents, this);
        const bool answered = roundTripLocked (timeoutMs) && roundTripLocked (timeoutMs);
        pw_thread_loop_unlock (context.loop);
        if (! answered)
            return fail (error, "the PipeWire daemon does not answer");

        auto made = std::make_unique<ProcNodes> (connection, *this);
        pw_thread_loop_lock (context.loop); // the loop thread reads it
        procs = std::move (made);
        pw_thread_loop_unlock (context.loop);
        engine().setGraphDomain (kPipeWireClockDomain, procs.get());
        publisher = std::thread ([this] { publish(); });
        System::get().defaultObserver.store (this);
        if (! waitForSync (timeoutMs))
            return fail (error, "PipeWire's devices were not published in time");
        return true;
    }

    void stop()
    {
        if (connection == nullptr)
            return;
        DefaultDeviceObserver* self = this;
        System::get().defaultObserver.compare_exchange_strong (self, nullptr);
        {
            std::lock_guard<std::mutex> lock (publishMutex);
            stopping = true;
        }
        publishWake.notify_all();
        if (publisher.joinable())
            publisher.join();
        if (context.loop != nullptr)
        {
            // No try to start the host again from here on (one under way ends first).
            pw_thread_loop_lock (context.loop);
            auto ended = std::move (supervisor);
            pw_thread_loop_unlock (context.loop);
            ended.reset();
        }
        if (channel != nullptr)
            channel->close();
        if (returning.joinable())
            returning.join(); // its writes give up now
        for (auto& [uid, entry] : published)
            casim::removeDevice (uid); // their IO stops; the nodes that ran it go
        published.clear();
        engine().setGraphDomain (0, nullptr);
        if (procs != nullptr)
            procs->closeAll();

        if (context.loop != nullptr)
        {
            pw_thread_loop_lock (context.loop);
            connection->open = false;
            for (auto& [id, node] : nodes)
                dropProxy (node->proxy, node->hook);
            for (auto& [id, device] : devices)
                dropProxy (device->proxy, device->hook);
            dropProxy (metadata, metadataHook);
            if (channel != nullptr && channel->proxy != nullptr)
            {
                // This connection's keys go with it.
                for (const char* prefix : { control::kRequestPrefix, control::kReplyPrefix })
                    pw_metadata_set_property (reinterpret_cast<pw_metadata*> (channel->proxy), PW_ID_CORE, (prefix + channel->tag).c_str(), nullptr,
                                              nullptr);
                dropProxy (channel->proxy, controlHook);
            }
            nodes.clear();
            devices.clear();
            if (registry != nullptr)
            {
                spa_hook_remove (&registryHook);
                pw_proxy_destroy (reinterpret_cast<pw_proxy*> (registry));
                registry = nullptr;
            }
            if (context.core != nullptr)
            {
                spa_hook_remove (&coreHook);
                pw_core_disconnect (context.core);
                context.core = nullptr;
            }
            pw_thread_loop_unlock (context.loop);
            pw_thread_loop_stop (context.loop);
        }
        if (context.context != nullptr)
            pw_context_destroy (context.context);
        context.context = nullptr;
        procs.reset();
        connection.reset(); // the loop goes with the last endpoint that holds it
    }

    /** Every change announced before the call is in the HAL. */
    bool waitForSync (int timeoutMs)
    {
        if (connection == nullptr)
            return false;
        pw_thread_loop_lock (context.loop);
        // Two trips: the first brings the globals, the second what the proxies bound to them said.
        const bool answered = roundTripLocked (timeoutMs) && roundTripLocked (timeoutMs);
        const uint64_t target = version.load();
        pw_thread_loop_unlock (context.loop);
        if (! answered)
            return false;
        std::unique_lock<std::mutex> lock (publishMutex);
        publishWake.notify_all();
        return publishedWake.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return publishedVersion >= target || stopping; })
            && ! stopping;
    }

    /** Until the HAL shows every device the host describes as the host describes it (its nodes
        there, hidden or not): the host's nodes follow a write a little after its answer. */
    bool waitForPlugInDevices (int timeoutMs) override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (waitForSync (timeoutMs))
        {
            std::unique_lock<std::mutex> lock (publishMutex);
            if (publishedUnsettled == 0)
                return true;
            // The publisher runs again when the daemon announces more.
            if (! publishedWake.wait_until (lock, deadline, [&] { return publishedUnsettled == 0 || stopping; }))
                return false;
            if (stopping)
                return false;
        }
        return false;
    }

    // NodeSettings: a client writes volume, mute or the rate of a node's device.
    OSStatus setNodeSetting (const std::string& deviceNodeName, const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data) override
    {
        if (data == nullptr)
            return kAudioHardwareIllegalOperationError;
        // The device the endpoint serves, and the node that carries the scope (a USB device's
        // input is its source node).
        std::string uid, nodeName;
        UInt32 deviceRate = 0;
        {
            std::lock_guard<std::mutex> lock (publishedMutex);
            const auto it = std::find_if (published.begin(), published.end(), [&] (auto& p) { return p.second.view.layout.nodeName == deviceNodeName; });
            if (it == published.end())
                return kAudioHardwareBadDeviceError;
            uid = it->first;
            const auto& layout = it->second.view.layout;
            nodeName = address.mScope == kAudioObjectPropertyScopeInput && ! layout.captureNodeName.empty() ? layout.captureNodeName : layout.nodeName;
            deviceRate = layout.rate;
        }
        const auto selector = address.mSelector;
        if (selector == kAudioDevicePropertyNominalSampleRate)
        {
            Float64 rate = 0;
            if (dataSize != sizeof (rate))
                return kAudioHardwareBadPropertySizeError;
            std::memcpy (&rate, data, sizeof (rate));
            // PipeWire converts every stream to the graph's rate: the node's rate is the one on offer.
            return rate == (Float64) deviceRate ? kAudioHardwareNoError : kAudioDeviceUnsupportedFormatError;
        }
        if (dataSize != sizeof (UInt32))
            return kAudioHardwareBadPropertySizeError;

        uint8_t podBuffer[1024];
        spa_pod_builder builder {};
        spa_pod_builder_init (&builder, podBuffer, sizeof (podBuffer));
        std::vector<float> volumes;
        bool muted = false;
        UInt32 channels = 0;
        pw_thread_loop_lock (context.loop);
        // A plug-in device's input side is its source node, "<UID>:input" beside a sink.
        NodeState* node = nullptr;
        const auto inputNode = nodeName + control::kInputNodeSuffix;
        for (auto& [id, n] : nodes)
            if (const auto name = lookup (n->props, PW_KEY_NODE_NAME);
                name == nodeName || (address.mScope == kAudioObjectPropertyScopeInput && name == inputNode))
                if (node == nullptr || name == inputNode)
                    node = n.get();
        OSStatus status = kAudioHardwareNoError;
        if (node == nullptr || node->proxy == nullptr || ! connection->open)
            status = kAudioHardwareBadDeviceError;
        else if (selector == kAudioDevicePropertyVolumeScalar)
        {
            Float32 scalar = 0;
            std::memcpy (&scalar, data, sizeof (scalar));
            volumes = node->volumes;
            if (! std::isfinite (scalar))
                status = kAudioHardwareIllegalOperationError;
            else if (address.mElement > volumes.size())
                status = kAudioHardwareUnknownPropertyError;
            else
            {
                const float linear = linearFromScalar (std::clamp (scalar, 0.0f, 1.0f));
                for (size_t c = 0; c < volumes.size(); ++c)
                    if (address.mElement == 0 || address.mElement == c + 1)
                        volumes[c] = linear;
                auto* pod = static_cast<spa_pod*> (spa_pod_builder_add_object (
                    &builder, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props, SPA_PROP_channelVolumes,
                    SPA_POD_Array (sizeof (float), SPA_TYPE_Float, (uint32_t) volumes.size(), volumes.data())));
                pw_node_set_param (reinterpret_cast<pw_node*> (node->proxy), SPA_PARAM_Props, 0, pod);
            }
        }
        else if (selector == kAudioDevicePropertyMute)
        {
            UInt32 value = 0;
            std::memcpy (&value, data, sizeof (value));
            muted = value != 0;
            channels = (UInt32) node->volumes.size();
            if (address.mElement > channels)
                status = kAudioHardwareUnknownPropertyError;
            else
            {
                auto* pod = static_cast<spa_pod*> (
                    spa_pod_builder_add_object (&builder, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props, SPA_PROP_mute, SPA_POD_Bool (muted)));
                pw_node_set_param (reinterpret_cast<pw_node*> (node->proxy), SPA_PARAM_Props, 0, pod);
            }
        }
        else
            status = kAudioHardwareUnknownPropertyError;
        if (status != kAudioHardwareNoError)
        {
            pw_thread_loop_unlock (context.loop);
            return status;
        }
        // Until the daemon answers this sync, what it reports of the node may predate the write.
        auto& written = settingWrites[uid];
        const uint64_t writes = ++written.count;
        written.sync = std::max (pw_core_sync (context.core, PW_ID_CORE, 0), 0);

        // The daemon applies it in a moment; the HAL shows it at once, as the hardware's answer will.
        // The loop stays locked until then: no answer is heard before the HAL shows the write.
        const bool input = address.mScope == kAudioObjectPropertyScopeInput;
        std::lock_guard<std::mutex> shownLock (controlsMutex);
        std::vector<Float32> scalars;
        if (selector == kAudioDevicePropertyVolumeScalar)
        {
            for (auto v : volumes)
                scalars.push_back (scalarFromLinear (v));
            mirrorVolumes (uid, input, scalars);
        }
        else
            mirrorMute (uid, input, muted, channels);
        std::lock_guard<std::mutex> lock (publishedMutex);
        if (auto it = published.find (uid); it != published.end())
        {
            auto& shown = input ? it->second.view.inputVolume : it->second.view.outputVolume;
            if (selector == kAudioDevicePropertyVolumeScalar)
                shown.volumes = scalars;
            else
                shown.mute = muted;
            it->second.view.writes = writes;
        }
        pw_thread_loop_unlock (context.loop);
        return kAudioHardwareNoError;
    }

    /** Loop lock held: the host's metadata, bound (again) by its global id; the daemon sends every
        key it holds on a bind. */
    void bindControlLocked()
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
    void controlDumpEndedLocked()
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
    void rebindSilentPlugInHost()
    {
        pw_thread_loop_lock (context.loop);
        if (connection->open && channel->proxy != nullptr && hostViewStaleLocked())
            bindControlLocked();
        pw_thread_loop_unlock (context.loop);
    }

    // ControlChannel::Owner: a reply is late.
    void resyncControl() override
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
    void superviseHost (std::vector<std::string> arguments)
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
    bool launch (std::string& error) override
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

    bool launchedRunning() override
    {
        const bool runs = processRuns (launchedHost.load());
        if (runs)
            rebindSilentPlugInHost(); // a bind made while it filled its metadata may have missed it all
        return runs;
    }

    /** The publisher's thread: the writes go from a thread of their own, as each waits until the
        HAL shows what it changed, which the publisher publishes. */
    void announceReturn() override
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
    bool describedWholeLocked() const
    {
        return ! plugInListed.empty()
               && std::all_of (plugInListed.begin(), plugInListed.end(), [&] (auto& uid) { return plugInDevices.count (uid) != 0; });
    }

    /** Loop lock held: what we hold of the host's descriptions is not its whole, latest state. */
    bool hostViewStaleLocked() const
    {
        return ! describedWholeLocked() || (! hostDigest.empty() && control::stateDigest (plugInTexts, plugInListText) != hostDigest);
    }

    /** Whether the host's metadata is there, and how many plug-in devices it describes (0 until
        the description of each device its list names is here). */
    bool plugInHost (size_t* devicesDescribed)
    {
        pw_thread_loop_lock (context.loop);
        const bool there = channel != nullptr && channel->proxy != nullptr;
        if (devicesDescribed != nullptr)
            *devicesDescribed = describedWholeLocked() ? plugInDevices.size() : 0;
        pw_thread_loop_unlock (context.loop);
        return there;
    }

    // DefaultDeviceObserver: a client of this process chose a default device.
    void defaultChosen (AudioObjectPropertySelector which, const std::string& uid) override
    {
        if (publishing)
            return;
        const bool input = which == kAudioHardwarePropertyDefaultInputDevice;
        std::string nodeName; // the node of that direction
        {
            std::lock_guard<std::mutex> lock (publishedMutex);
            const auto it = published.find (uid);
            if (it == published.end())
                return;
            const auto& layout = it->second.view.layout;
            nodeName = input && ! layout.captureNodeName.empty() ? layout.captureNodeName : layout.nodeName;
        }
        const char* key = input ? "default.configured.audio.source" : "default.configured.audio.sink";
        const auto value = jsonNameValue (nodeName);
        pw_thread_loop_lock (context.loop);
        if (metadata != nullptr && connection->open)
            pw_metadata_set_property (reinterpret_cast<pw_metadata*> (metadata), PW_ID_CORE, key, "Spa:String:JSON", value.c_str());
        // The model takes the choice at once: a publish before the session manager's answer (which
        // now and then never reaches us) must not put the previous default back.
        (input ? defaultSource : defaultSink) = nodeName;
        pw_thread_loop_unlock (context.loop);
    }

    // PortDirectory, loop lock held: the ports of a device node as the snapshot reads them (a
    // source's outputs are all captures; a sink's or duplex node's monitors are the taps').
    NodePorts portsOf (const std::string& nodeName) const override
    {
        NodePorts result;
        auto node = std::find_if (nodes.begin(), nodes.end(), [&] (auto& n) { return lookup (n.second->props, PW_KEY_NODE_NAME) == nodeName; });
        if (node == nodes.end())
            return result;
        result.node = node->first;
        const bool source = lookup (node->second->props, PW_KEY_MEDIA_CLASS).rfind ("Audio/Source", 0) == 0;
        std::map<uint32_t, uint32_t> playback, capture, monitor; // by port index
        for (auto& [id, port] : ports)
            if (port.node == node->first)
            {
                auto& kind = ! port.output ? playback : port.monitor && ! source ? monitor
                                                                                 : capture;
                kind[port.index] = id;
            }
        const bool sink = lookup (node->second->props, PW_KEY_MEDIA_CLASS).rfind ("Audio/Sink", 0) == 0;
        if (source)
            playback.clear(); // a virtual source's feed
        if (sink)
            capture.clear();
        for (auto& [from, to] : { std::pair { &playback, &result.playback }, { &capture, &result.capture }, { &monitor, &result.monitor } })
            for (auto& [index, id] : *from)
                to->push_back (id);
        return result;
    }

    std::vector<uint32_t> portsOfNode (uint32_t nodeId, bool output) const override
    {
        std::map<uint32_t, uint32_t> byIndex;
        for (auto& [id, port] : ports)
            if (port.node == nodeId && port.output == output)
                byIndex[port.index] = id;
        std::vector<uint32_t> result;
        for (auto& [index, id] : byIndex)
            result.push_back (id);
        return result;
    }

private:
    struct Published
    {
        NodeView view;
        std::shared_ptr<PipeWireEndpoint> endpoint;
    };

    bool fail (std::string& error, const char* why)
    {
        error = why;
        stop();
        return false;
    }

    static void dropProxy (pw_proxy*& proxy, spa_hook& hook)
    {
        if (proxy == nullptr)
            return;
        spa_hook_remove (&hook);
        pw_proxy_destroy (proxy);
        proxy = nullptr;
    }

    /** Loop lock held: a core sync and its answer. */
    bool roundTripLocked (int timeoutMs)
    {
        return pw::roundTripLocked (context.loop, context.core, lastDone, timeoutMs, [this] { return coreFailed; });
    }

    void changed()
    {
        version.fetch_add (1);
        publishWake.notify_all();
    }

    // --- PipeWire's loop thread ------------------------------------------------------------------

    static void onCoreDone (void* data, uint32_t id, int seq)
    {
        auto& self = *static_cast<Backend*> (data);
        if (id == PW_ID_CORE)
        {
            self.lastDone = seq;
            if (self.procs != nullptr)
                self.procs->coreDoneLocked (seq);
            for (auto& [uid, written] : self.settingWrites)
                if (written.sync != 0 && written.sync <= seq)
                {
                    written.sync = 0; // what the daemon said before this answer includes the write
                    self.changed();
                }
            if (self.controlDump.sync != 0 && self.controlDump.sync <= seq)
                self.controlDumpEndedLocked();
            pw_thread_loop_signal (self.context.loop, false);
        }
    }

    static void onCoreError (void* data, uint32_t id, int seq, int res, const char* message)
    {
        auto& self = *static_cast<Backend*> (data);
        if (id != PW_ID_CORE || res != -EPIPE)
            return;
        // The daemon is gone: so are its devices.
        std::fprintf (stderr, "PipeWire: the daemon went away (%s)\n", message != nullptr ? message : "");
        self.coreFailed = true;
        self.nodes.clear(); // their proxies died with the connection
        self.devices.clear();
        self.ports.clear();
        self.defaultSink.clear();
        self.defaultSource.clear();
        self.plugInDevices.clear();
        self.plugInListed.clear();
        self.changed();
        pw_thread_loop_signal (self.context.loop, false);
    }

    static void onGlobal (void* data, uint32_t id, uint32_t permissions, const char* type, uint32_t version, const spa_dict* dict)
    {
        auto& self = *static_cast<Backend*> (data);
        const auto props = propsOf (dict);
        if (std::strcmp (type, PW_TYPE_INTERFACE_Node) == 0 && isAudioDeviceClass (lookup (props, PW_KEY_MEDIA_CLASS)))
        {
            auto node = std::make_unique<NodeState>();
            node->id = id;
            node->props = props;
            node->backend = &self;
            node->proxy = static_cast<pw_proxy*> (pw_registry_bind (self.registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
            if (node->proxy != nullptr)
            {
                static const pw_node_events events = [] {
                    pw_node_events e {};
                    e.version = PW_VERSION_NODE_EVENTS;
                    e.info = &Backend::onNodeInfo;
                    e.param = &Backend::onNodeParam;
                    return e;
                }();
                pw_node_add_listener (reinterpret_cast<pw_node*> (node->proxy), &node->hook, &events, node.get());
                uint32_t ids[] = { SPA_PARAM_Props };
                pw_node_subscribe_params (reinterpret_cast<pw_node*> (node->proxy), ids, 1);
            }
            self.nodes[id] = std::move (node);
            self.changed();
        }
        else if (std::strcmp (type, PW_TYPE_INTERFACE_Port) == 0)
        {
            PortState port;
            port.node = (uint32_t) std::strtoul (lookup (props, PW_KEY_NODE_ID).c_str(), nullptr, 10);
            port.output = lookup (props, PW_KEY_PORT_DIRECTION) == "out";
            port.monitor = lookup (props, PW_KEY_PORT_MONITOR) == "true";
            port.index = (uint32_t) std::strtoul (lookup (props, PW_KEY_PORT_ID).c_str(), nullptr, 10);
            port.channel = lookup (props, PW_KEY_AUDIO_CHANNEL);
            self.ports[id] = port;
            self.changed();
            if (self.procs != nullptr)
                self.procs->graphChangedLocked(); // the IO nodes link to ports as they come
        }
        else if (std::strcmp (type, PW_TYPE_INTERFACE_Device) == 0)
        {
            auto device = std::make_unique<DeviceState>();
            device->props = props;
            device->backend = &self;
            device->proxy = static_cast<pw_proxy*> (pw_registry_bind (self.registry, id, PW_TYPE_INTERFACE_Device, PW_VERSION_DEVICE, 0));
            if (device->proxy != nullptr)
            {
                static const pw_device_events events = [] {
                    pw_device_events e {};
                    e.version = PW_VERSION_DEVICE_EVENTS;
                    e.info = &Backend::onDeviceInfo;
                    return e;
                }();
                pw_device_add_listener (reinterpret_cast<pw_device*> (device->proxy), &device->hook, &events, device.get());
            }
            self.devices[id] = std::move (device);
            self.changed();
        }
        else if (std::strcmp (type, PW_TYPE_INTERFACE_Metadata) == 0 && lookup (props, PW_KEY_METADATA_NAME) == control::kMetadataName
                 && self.channel->proxy == nullptr)
        {
            self.controlId = id;
            self.bindControlLocked();
        }
        else if (std::strcmp (type, PW_TYPE_INTERFACE_Metadata) == 0 && lookup (props, PW_KEY_METADATA_NAME) == "default"
                 && self.metadata == nullptr)
        {
            self.metadata = static_cast<pw_proxy*> (pw_registry_bind (self.registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
            self.metadataId = id;
            if (self.metadata != nullptr)
            {
                static const pw_metadata_events events = [] {
                    pw_metadata_events e {};
                    e.version = PW_VERSION_METADATA_EVENTS;
                    e.property = &Backend::onMetadataProperty;
                    return e;
                }();
                pw_metadata_add_listener (reinterpret_cast<pw_metadata*> (self.metadata), &self.metadataHook, &events, &self);
            }
        }
    }

    static void onGlobalRemove (void* data, uint32_t id)
    {
        auto& self = *static_cast<Backend*> (data);
        if (self.procs != nullptr)
            self.procs->graphChangedLocked(); // a link of ours may have gone with a port
        if (auto it = self.nodes.find (id); it != self.nodes.end())
        {
            dropProxy (it->second->proxy, it->second->hook);
            self.nodes.erase (it);
            self.malformedNodes.erase (id);
        }
        else if (auto d = self.devices.find (id); d != self.devices.end())
        {
            dropProxy (d->second->proxy, d->second->hook);
            self.devices.erase (d);
        }
        else if (self.ports.erase (id) == 0)
        {
            if (id == self.metadataId && self.metadata != nullptr)
            {
                dropProxy (self.metadata, self.metadataHook);
                self.defaultSink.clear();
                self.defaultSource.clear();
            }
            else if (id == self.controlId && self.channel->proxy != nullptr)
            {
                dropProxy (self.channel->proxy, self.controlHook); // the host went: its devices go with it
                self.forgetHostLocked();
                if (self.supervisor != nullptr)
                    self.supervisor->hostEnded();
            }
            else
                return;
        }
        self.changed();
    }

    static void onNodeInfo (void* data, const pw_node_info* info)
    {
        auto& node = *static_cast<NodeState*> (data);
        if ((info->change_mask & PW_NODE_CHANGE_MASK_PROPS) != 0 && info->props != nullptr)
        {
            node.props = propsOf (info->props);
            node.backend->changed();
        }
    }

    static void onNodeParam (void* data, int seq, uint32_t id, uint32_t index, uint32_t next, const spa_pod* param)
    {
        auto& node = *static_cast<NodeState*> (data);
        if (id != SPA_PARAM_Props || param == nullptr || ! spa_pod_is_object_type (param, SPA_TYPE_OBJECT_Props))
            return;
        float volumes[SPA_AUDIO_MAX_CHANNELS];
        uint32_t count = 0;
        bool mute = node.mute;
        bool sawVolumes = false, sawMute = false;
        const auto* object = reinterpret_cast<const spa_pod_object*> (param);
        const spa_pod_prop* prop = nullptr;
        SPA_POD_OBJECT_FOREACH (object, prop)
        {
            if (prop->key == SPA_PROP_channelVolumes)
            {
                count = spa_pod_copy_array (&prop->value, SPA_TYPE_Float, volumes, SPA_AUDIO_MAX_CHANNELS);
                sawVolumes = true;
            }
            else if (prop->key == SPA_PROP_mute)
                sawMute = spa_pod_get_bool (&prop->value, &mute) == 0;
        }
        if (sawVolumes)
            node.volumes.assign (volumes, volumes + count);
        if (sawMute)
            node.mute = mute;
        if (sawVolumes || sawMute)
        {
            node.haveVolume = node.haveVolume || sawVolumes;
            node.backend->changed();
        }
    }

    static void onDeviceInfo (void* data, const pw_device_info* info)
    {
        auto& device = *static_cast<DeviceState*> (data);
        if ((info->change_mask & PW_DEVICE_CHANGE_MASK_PROPS) != 0 && info->props != nullptr)
        {
            device.props = propsOf (info->props);
            device.backend->changed();
        }
    }

    static int onMetadataProperty (void* data, uint32_t subject, const char* key, const char* type, const char* value)
    {
        auto& self = *static_cast<Backend*> (data);
        if (subject != PW_ID_CORE)
            return 0;
        if (key == nullptr) // everything cleared
        {
            self.defaultSink.clear();
            self.defaultSource.clear();
        }
        else if (std::strcmp (key, "default.audio.sink") == 0)
            self.defaultSink = jsonName (value);
        else if (std::strcmp (key, "default.audio.source") == 0)
            self.defaultSource = jsonName (value);
        else
            return 0;
        self.changed();
        return 0;
    }

    /** Loop lock held: nothing of a host that went or cleared its metadata stays. */
    void forgetHostLocked()
    {
        plugInDevices.clear();
        plugInTexts.clear();
        plugInListed.clear();
        plugInListText.clear();
        hostDigest.clear();
        changeCounts.clear();
    }

    /** The host's metadata: descriptions of the plug-in's devices, replies, change notices. */
    static int onControlProperty (void* data, uint32_t subject, const char* key, const char* type, const char* value)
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

    /** Loop lock held: the plug-in's devices in the host, each its description over the views of its
        nodes (a sink named by the UID, a source by the UID or, beside a sink, "<UID>:input"). A device
        waits until every side it has is there. */
    size_t joinPlugInDevices (std::vector<NodeView>& views) const
    {
        size_t unsettled = 0;
        auto take = [&] (const std::string& name) -> std::optional<NodeView>
        {
            auto it = std::find_if (views.begin(), views.end(), [&] (auto& v) { return v.description.uid == name; });
            if (it == views.end())
                return std::nullopt;
            auto view = std::move (*it);
            views.erase (it);
            return view;
        };
        std::vector<NodeView> joined;
        for (auto& [uid, d] : plugInDevices)
        {
            std::optional<NodeView> sink, source;
            if (d.outputChannels > 0)
                sink = take (uid);
            if (d.inputChannels > 0)
                source = take (d.outputChannels > 0 ? uid + control::kInputNodeSuffix : uid);
            if ((d.outputChannels > 0 && (! sink || sink->layout.outputChannels == 0)) || (d.inputChannels > 0 && (! source || source->layout.inputChannels == 0)))
            {
                ++unsettled;
                continue;
            }
            if ((sink && sink->description.hidden != d.hidden) || (source && source->description.hidden != d.hidden))
                ++unsettled; // the host republishes its nodes in a moment

            NodeView v;
            auto& description = v.description;
            description.uid = uid;
            description.name = d.name;
            description.manufacturer = d.manufacturer;
            description.modelUID = d.modelUID;
            description.transportType = d.transportType;
            description.hidden = d.hidden || (sink && sink->description.hidden) || (source && source->description.hidden);
            description.canBeDefault = d.canBeDefault;
            description.canBeDefaultSystem = d.canBeDefaultSystem;
            // The graph's rate, as for every node: PipeWire converts to and from the plug-in's own.
            const auto rate = sink ? (UInt32) sink->description.sampleRate : source ? (UInt32) source->description.sampleRate : 48000u;
            description.sampleRate = rate;
            description.availableSampleRates = { (Float64) rate };
            description.clockDomain = kPipeWireClockDomain;
            v.layout.nodeName = uid;
            v.layout.rate = rate;
            v.layout.bufferFrames = description.bufferFrameSize;
            // The host's nodes carry the volume and mute of the device's scopes that have them.
            for (auto* side : { sink ? &*sink : nullptr, source ? &*source : nullptr })
            {
                const bool input = side == (source ? &*source : nullptr);
                if (side == nullptr)
                    continue;
                const auto& volume = input ? side->inputVolume : side->outputVolume;
                if (! volume.have || ! (input ? d.inputVolume || d.inputMute : d.outputVolume || d.outputMute))
                    continue;
                (input ? v.inputVolume : v.outputVolume) = volume;
                const auto& from = input ? side->description.input : side->description.output;
                auto& to = input ? description.input : description.output;
                to.volume = from.volume;
                to.hasMute = from.hasMute;
                to.initialVolume = from.initialVolume;
            }
            if (sink)
            {
                description.output.streams = sink->description.output.streams;
                v.layout.outputChannels = sink->layout.outputChannels;
                v.layout.outputPositions = sink->layout.outputPositions;
                v.layout.monitor = sink->layout.monitor;
            }
            if (source)
            {
                description.input.streams = source->description.input.streams;
                v.layout.inputChannels = source->layout.inputChannels;
                v.layout.inputPositions = source->layout.inputPositions;
                v.layout.captureNodeName = source->description.uid;
            }
            v.customs = d.customProperties;
            joined.push_back (std::move (v));
        }
        views.insert (views.end(), std::make_move_iterator (joined.begin()), std::make_move_iterator (joined.end()));
        return unsettled;
    }

    /** Loop lock held. */
    Snapshot snapshotLocked() const
    {
        Snapshot s;
        s.defaultSink = defaultSink;
        s.defaultSource = defaultSource;
        for (auto& [id, node] : nodes)
        {
            const auto& p = node->props;
            const Props* deviceProps = nullptr;
            if (auto d = devices.find ((uint32_t) std::strtoul (lookup (p, PW_KEY_DEVICE_ID).c_str(), nullptr, 10)); d != devices.end())
                deviceProps = &d->second->props;
            auto prop = [&] (const char* key)
            {
                auto v = lookup (p, key);
                return v.empty() && deviceProps != nullptr ? lookup (*deviceProps, key) : v;
            };
            const auto mediaClass = lookup (p, PW_KEY_MEDIA_CLASS);
            const bool sink = mediaClass.rfind ("Audio/Sink", 0) == 0, source = mediaClass.rfind ("Audio/Source", 0) == 0;

            // Channels in port order. A source's input ports (a virtual source's feed) and a sink's
            // or duplex node's monitor are not the device's streams; a virtual source's captures
            // are monitor ports.
            std::map<uint32_t, std::string> inPorts, outPorts;
            bool hasMonitor = false;
            for (auto& [portId, port] : ports)
                if (port.node == id)
                {
                    if (port.output && port.monitor && ! source)
                        hasMonitor = true;
                    else
                        (port.output ? outPorts : inPorts)[port.index] = port.channel;
                }
            if (sink)
                outPorts.clear();
            if (source)
                inPorts.clear();

            NodeView v;
            auto& description = v.description;
            const auto nodeName = lookup (p, PW_KEY_NODE_NAME);
            description.uid = nodeName;
            description.name = prop (PW_KEY_NODE_DESCRIPTION);
            if (description.name.empty())
                description.name = prop (PW_KEY_NODE_NICK);
            if (description.name.empty())
                description.name = description.uid;
            description.manufacturer = prop (PW_KEY_DEVICE_VENDOR_NAME);
            const auto product = prop (PW_KEY_DEVICE_PRODUCT_NAME);
            const auto vendorId = prop (PW_KEY_DEVICE_VENDOR_ID), productId = prop (PW_KEY_DEVICE_PRODUCT_ID);
            const auto bus = prop (PW_KEY_DEVICE_BUS);
            if (! vendorId.empty() && ! productId.empty())
                description.modelUID = usbModelUID (product.empty() ? description.name : product, (uint16_t) std::strtoul (vendorId.c_str(), nullptr, 16),
                                             (uint16_t) std::strtoul (productId.c_str(), nullptr, 16));
            else
                description.modelUID = product.empty() ? description.uid : product;
            // The maker's USB devices go by the UID the platform's USB audio driver gives them.
            const auto usb = usbAudioIdentity (prop);
            if (usb.kind == UsbAudioIdentity::Kind::maker)
            {
                description.uid = usb.uid;
                description.name = usb.product;
                description.manufacturer = usb.manufacturer;
                description.modelUID = usb.modelUID;
                v.usb = true;
            }
            reportMalformedLocked (id, nodeName, usb);
            description.transportType = bus == "usb"                                                     ? kAudioDeviceTransportTypeUSB
                               : bus == "pci" || bus == "isa"                                     ? kAudioDeviceTransportTypeBuiltIn
                               : mediaClass.find ("/Virtual") != std::string::npos || bus.empty() ? kAudioDeviceTransportTypeVirtual
                                                                                                  : kAudioDeviceTransportTypeUnknown;
            auto rate = (UInt32) std::strtoul (prop (PW_KEY_AUDIO_RATE).c_str(), nullptr, 10);
            if (rate == 0)
                rate = 48000;
            description.sampleRate = rate;
            description.availableSampleRates = { (Float64) rate };
            description.clockDomain = kPipeWireClockDomain;
            // Nodes the session keeps out of its lists (a hosted plug-in's hidden devices).
            description.hidden = mediaClass.size() > 9 && mediaClass.compare (mediaClass.size() - 9, 9, "/Internal") == 0;
            // PipeWire's input ports are what the device plays, its output ports what it captures.
            if (! inPorts.empty())
                description.output.streams = { (UInt32) inPorts.size() };
            if (! outPorts.empty())
                description.input.streams = { (UInt32) outPorts.size() };
            auto& scope = source ? description.input : description.output;
            auto& volume = source ? v.inputVolume : v.outputVolume;
            volume.have = node->haveVolume && ! scope.streams.empty();
            if (volume.have)
            {
                scope.volume = VolumeControls::MainAndPerChannel;
                scope.hasMute = true;
                for (size_t c = 0; c < scope.channelCount(); ++c)
                    volume.volumes.push_back (scalarFromLinear (c < node->volumes.size() ? node->volumes[c] : 1.0f));
                scope.initialVolume = *std::max_element (volume.volumes.begin(), volume.volumes.end());
                volume.mute = node->mute;
            }

            v.layout.nodeName = nodeName;
            v.layout.inputChannels = description.input.channelCount();
            v.layout.outputChannels = description.output.channelCount();
            v.layout.monitor = hasMonitor;
            v.layout.rate = rate;
            v.layout.bufferFrames = description.bufferFrameSize;
            for (auto& [index, channel] : inPorts)
                v.layout.outputPositions.push_back (channelPosition (channel));
            for (auto& [index, channel] : outPorts)
                v.layout.inputPositions.push_back (channelPosition (channel));
            if (! description.uid.empty() && (v.layout.inputChannels > 0 || v.layout.outputChannels > 0))
                s.nodes.push_back (std::move (v));
        }
        joinUsbDevices (s.nodes);
        s.unsettled = joinPlugInDevices (s.nodes);
        // The defaults name nodes; the HAL's name devices.
        for (auto* which : { &s.defaultSink, &s.defaultSource })
            for (auto& v : s.nodes)
                if (v.layout.nodeName == *which || v.layout.captureNodeName == *which)
                {
                    *which = v.description.uid;
                    break;
                }
        for (auto& v : s.nodes)
            if (const auto it = settingWrites.find (v.description.uid); it != settingWrites.end())
            {
                v.writes = it->second.count;
                v.writing = it->second.sync != 0;
            }
        return s;
    }

    /** A USB device's sink and source nodes are one device of both directions, as the platform
        shows a USB audio device. Any further node under the same UID (another endpoint of the
        device) keeps its node name. */
    static void joinUsbDevices (std::vector<NodeView>& views)
    {
        for (size_t i = 0; i < views.size(); ++i)
        {
            if (! views[i].usb)
                continue;
            for (size_t j = i + 1; j < views.size();)
            {
                auto& first = views[i];
                auto& other = views[j];
                if (! other.usb || other.description.uid != first.description.uid)
                {
                    ++j;
                    continue;
                }
                const bool joins = first.layout.captureNodeName.empty()
                                   && ((first.layout.outputChannels > 0 && first.layout.inputChannels == 0 && other.layout.inputChannels > 0 && other.layout.outputChannels == 0)
                                       || (first.layout.inputChannels > 0 && first.layout.outputChannels == 0 && other.layout.outputChannels > 0 && other.layout.inputChannels == 0));
                if (! joins)
                {
                    other.usb = false;
                    other.description.uid = other.layout.nodeName;
                    ++j;
                    continue;
                }
                const bool firstIsSink = first.layout.outputChannels > 0;
                NodeView sink = std::move (firstIsSink ? first : other);
                NodeView source = std::move (firstIsSink ? other : first);
                sink.description.input = source.description.input;
                sink.inputVolume = source.inputVolume;
                sink.layout.inputChannels = source.layout.inputChannels;
                sink.layout.inputPositions = source.layout.inputPositions;
                sink.layout.captureNodeName = source.layout.nodeName;
                views[i] = std::move (sink);
                views.erase (views.begin() + (std::ptrdiff_t) j);
            }
        }
    }

    /** Loop lock held: one log line when a USB node's properties stop or start making sense. */
    void reportMalformedLocked (uint32_t id, const std::string& nodeName, const UsbAudioIdentity& usb) const
    {
        const bool bad = usb.kind == UsbAudioIdentity::Kind::malformed;
        if (bad == (malformedNodes.count (id) > 0))
            return;
        if (bad)
        {
            malformedNodes.insert (id);
            std::fprintf (stderr, "PipeWire: node %s of a USB device has a malformed %s; it goes by its node name\n",
                          printableProperty (nodeName).c_str(), usb.problem.c_str());
        }
        else
            malformedNodes.erase (id);
    }

    // --- the publisher thread --------------------------------------------------------------------

    void publish()
    {
        publishing = true;
        uint64_t seen = 0;
        std::optional<std::chrono::steady_clock::time_point> staleSince; // of our view of the host
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock (publishMutex);
                const auto woken = [&] { return stopping || version.load() != seen; };
                if (! staleSince)
                    publishWake.wait (lock, woken);
                else
                    publishWake.wait_until (lock, *staleSince + kStaleHostRebind, woken);
                if (stopping)
                    return;
                if (staleSince && std::chrono::steady_clock::now() >= *staleSince + kStaleHostRebind)
                {
                    // What the host wrote while another client bound its metadata never comes by
                    // itself (its control device among it, or a device it showed): bound afresh, it
                    // does. A second first, as a bind's first dump takes a moment.
                    lock.unlock();
                    rebindSilentPlugInHost();
                    staleSince.reset();
                    continue;
                }
                // Ports follow their node in a burst: let it settle before publishing, yet no
                // longer than a bound, or a graph that keeps changing (a volume being dragged)
                // would never be published.
                const auto publishBy = std::chrono::steady_clock::now() + std::chrono::milliseconds (100);
                while (! stopping && std::chrono::steady_clock::now() < publishBy
                       && publishWake.wait_for (lock, std::chrono::milliseconds (15), [&] { return stopping || version.load() != seen; }))
                    seen = version.load();
                if (stopping)
                    return;
            }
            pw_thread_loop_lock (context.loop);
            seen = version.load();
            auto snapshot = snapshotLocked();
            snapshot.notices.swap (notices);
            auto* watcher = channel->proxy != nullptr && ! plugInDevices.empty() ? supervisor.get() : nullptr; // lives while we run
            const bool stale = connection->open && channel->proxy != nullptr && hostViewStaleLocked();
            pw_thread_loop_unlock (context.loop);
            if (! stale)
                staleSince.reset();
            else if (! staleSince)
                staleSince = std::chrono::steady_clock::now();
            apply (snapshot);
            if (watcher != nullptr && snapshot.unsettled == 0)
                watcher->hostServing();
            {
                std::lock_guard<std::mutex> lock (publishMutex);
                publishedVersion = seen;
                publishedUnsettled = snapshot.unsettled;
            }
            publishedWake.notify_all();
        }
    }

    static bool sameLayout (const NodeLayout& a, const NodeLayout& b)
    {
        return a.inputChannels == b.inputChannels && a.outputChannels == b.outputChannels && a.monitor == b.monitor && a.rate == b.rate
               && a.inputPositions == b.inputPositions && a.outputPositions == b.outputPositions && a.nodeName == b.nodeName
               && a.captureNodeName == b.captureNodeName;
    }

    void apply (const Snapshot& snapshot)
    {
        std::vector<std::string> gone;
        {
            std::lock_guard<std::mutex> lock (publishedMutex);
            for (auto& [uid, entry] : published)
                if (std::none_of (snapshot.nodes.begin(), snapshot.nodes.end(), [&] (auto& n) { return n.description.uid == uid; }))
                    gone.push_back (uid);
        }
        for (auto& uid : gone)
        {
            casim::removeDevice (uid);
            std::lock_guard<std::mutex> lock (publishedMutex);
            published.erase (uid);
        }

        for (auto& view : snapshot.nodes)
        {
            Published* entry = nullptr;
            {
                std::lock_guard<std::mutex> lock (publishedMutex);
                if (auto it = published.find (view.description.uid); it != published.end())
                    entry = &it->second;
            }
            if (entry != nullptr && ! sameLayout (entry->view.layout, view.layout))
            {
                casim::removeDevice (view.description.uid); // a new channel layout: the device comes back anew
                std::lock_guard<std::mutex> lock (publishedMutex);
                published.erase (view.description.uid);
                entry = nullptr;
            }
            if (entry == nullptr)
            {
                auto endpoint = std::make_shared<PipeWireEndpoint> (connection, view.layout);
                const auto added = casim::addDevice (view.description, endpoint);
                if (added == 0)
                    continue;
                registerCustoms (added, view);
                std::lock_guard<std::mutex> lock (publishedMutex);
                published[view.description.uid] = { view, endpoint };
                continue;
            }
            const auto& before = entry->view;
            if (before.description.name != view.description.name || before.description.manufacturer != view.description.manufacturer
                || before.description.modelUID != view.description.modelUID || before.description.transportType != view.description.transportType
                || before.description.hidden != view.description.hidden || before.description.canBeDefault != view.description.canBeDefault
                || before.description.canBeDefaultSystem != view.description.canBeDefaultSystem || before.inputVolume.have != view.inputVolume.have
                || before.outputVolume.have != view.outputVolume.have)
                casim::updateDevice (view.description);
            if (before.customs != view.customs)
                registerCustoms (casim::deviceForUID (view.description.uid), view);
            // Against what the HAL shows, a client's writes included: the daemon may report a
            // node back where it was before the last publication, as another client sets it back.
            std::lock_guard<std::mutex> shownLock (controlsMutex);
            auto next = view;
            if (view.writing || before.writes != view.writes)
            {
                // A write is under way (or came after this snapshot): the HAL shows it already.
                for (const bool input : { true, false })
                {
                    auto& shown = input ? next.inputVolume : next.outputVolume;
                    const auto& was = input ? before.inputVolume : before.outputVolume;
                    shown.volumes = was.volumes;
                    shown.mute = was.mute;
                }
                next.writes = before.writes;
            }
            else
                for (const bool input : { true, false })
                {
                    const auto& was = input ? before.inputVolume : before.outputVolume;
                    const auto& is = input ? view.inputVolume : view.outputVolume;
                    if (! is.have)
                        continue;
                    if (was.volumes != is.volumes || ! was.have)
                        mirrorVolumes (view.description.uid, input, is.volumes);
                    if (was.mute != is.mute || ! was.have)
                        mirrorMute (view.description.uid, input, is.mute, (UInt32) is.volumes.size());
                }
            std::lock_guard<std::mutex> lock (publishedMutex);
            entry->view = std::move (next);
        }

        for (auto& [uid, selector] : snapshot.notices)
            if (const auto device = casim::deviceForUID (uid); device != 0)
                casim::notifyPropertyChanged (device, { selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain });

        setDefault (kAudioHardwarePropertyDefaultOutputDevice, snapshot.defaultSink);
        setDefault (kAudioHardwarePropertyDefaultSystemOutputDevice, snapshot.defaultSink);
        setDefault (kAudioHardwarePropertyDefaultInputDevice, snapshot.defaultSource);
    }

    /** The custom properties of a hosted plug-in's device: requests to the host. */
    void registerCustoms (AudioObjectID device, const NodeView& view)
    {
        for (auto& [selector, type, settable] : view.customs)
        {
            CustomProperty property;
            property.selector = selector;
            property.dataType = type;
            property.settable = settable;
            property.get = [c = channel, uid = view.description.uid, selector = selector] (CFTypeRef* out) { return c->get (uid, selector, out); };
            property.set = [c = channel, uid = view.description.uid, selector = selector] (CFTypeRef in) { return c->set (uid, selector, in); };
            casim::addCustomProperty (device, std::move (property));
        }
    }

    static void mirrorVolumes (const std::string& uid, bool input, const std::vector<Float32>& scalars)
    {
        if (scalars.empty())
            return;
        casim::setVolume (uid, input, kAudioObjectPropertyElementMain, *std::max_element (scalars.begin(), scalars.end()));
        for (size_t c = 0; c < scalars.size(); ++c)
            casim::setVolume (uid, input, (AudioObjectPropertyElement) c + 1, scalars[c]);
    }

    static void mirrorMute (const std::string& uid, bool input, bool muted, UInt32 channels)
    {
        for (UInt32 element = 0; element <= channels; ++element)
            casim::setMute (uid, input, element, muted);
    }

    static void setDefault (AudioObjectPropertySelector which, const std::string& uid)
    {
        if (uid.empty())
            return;
        AudioObjectID id = casim::deviceForUID (uid);
        if (id == 0)
            return;
        const AudioObjectPropertyAddress address { which, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
        AudioObjectSetPropertyData (kAudioObjectSystemObject, &address, 0, nullptr, sizeof (id), &id);
    }

    struct Context
    {
        pw_thread_loop* loop = nullptr;
        pw_context* context = nullptr;
        pw_core* core = nullptr;
    } context;
    std::shared_ptr<Connection> connection;
    spa_hook coreHook {}, registryHook {}, metadataHook {}, controlHook {};
    pw_registry* registry = nullptr;
    pw_proxy* metadata = nullptr;
    uint32_t metadataId = SPA_ID_INVALID;
    std::shared_ptr<ControlChannel> channel; // its proxy: the host's metadata
    uint32_t controlId = SPA_ID_INVALID;
    std::unique_ptr<PlugInHostSupervisor> supervisor; // set under the loop's lock, gone once the publisher ended
    std::mutex hostMutex;
    std::vector<std::string> hostArguments;
    std::atomic<pid_t> launchedHost { 0 };
    std::unique_ptr<ProcNodes> procs; // the HAL's running procs as nodes of the graph
    std::thread returning;            // writes our state again to a host that came back

    // The model, on the loop thread (or under its lock).
    int lastDone = -1;
    bool coreFailed = false;
    std::map<uint32_t, std::unique_ptr<NodeState>> nodes;
    std::map<uint32_t, std::unique_ptr<DeviceState>> devices;
    std::map<uint32_t, PortState> ports;
    mutable std::set<uint32_t> malformedNodes; // USB nodes whose properties were reported
    std::string defaultSink, defaultSource;
    std::map<std::string, control::DeviceDescription> plugInDevices; // the host's descriptions, by UID
    std::vector<std::string> plugInListed;                           // the UIDs the host lists
    std::map<std::string, std::string> plugInTexts;                  // the descriptions' texts, by UID
    std::string plugInListText, hostDigest;                          // the list's text, the host's latest digest
    std::map<std::string, std::string> changeCounts;                 // the host's change counts, by property key
    std::chrono::steady_clock::time_point lastResync;
    struct
    {
        int sync = 0; // the core sync sent after a bind of the host's metadata, until its answer
        std::set<std::string> described;
        bool listed = false;
    } controlDump; // what a fresh bind's first dump brought
    std::map<std::string, SettingWrites> settingWrites;
    std::vector<std::pair<std::string, AudioObjectPropertySelector>> notices;
    std::atomic<uint64_t> version { 0 };

    // The publisher.
    std::thread publisher;
    std::mutex publishMutex;
    std::condition_variable publishWake, publishedWake;
    bool stopping = false;
    uint64_t publishedVersion = 0;
    size_t publishedUnsettled = 0; // of the host's devices, those whose nodes do not agree yet
    std::mutex publishedMutex; // published is written by the publisher, read by clients' threads
    std::map<std::string, Published> published;
    std::mutex controlsMutex; // a client's write and the publisher each set the HAL's volume and mute, and the published values, in one go
};

namespace
{
std::mutex backendMutex;
std::unique_ptr<Backend> running;
}

} // namespace casim::detail::pw

namespace casim
{
using namespace casim::detail::pw;

static void initialisePipeWire()
{
    static std::once_flag once;
    std::call_once (once, [] { pw_init (nullptr, nullptr); });
}

bool startPipeWireBackend (std::string* error, int timeoutMs)
{
    initialisePipeWire();
    std::lock_guard<std::mutex> lock (backendMutex);
    if (running != nullptr)
        running->stop();
    running.reset();
    setIOMode (IOMode::RealTime);
    auto backend = std::make_unique<Backend>();
    std::string why;
    if (! backend->start (timeoutMs, why))
    {
        if (error != nullptr)
            *error = why;
        return false;
    }
    running = std::move (backend);
    counters.cycles = counters.busyNanoseconds = 0;
    return true;
}

void stopAudioBackend()
{
    std::unique_ptr<Backend> stopped;
    {
        std::lock_guard<std::mutex> lock (backendMutex);
        stopped = std::move (running);
    }
    if (stopped != nullptr)
        stopped->stop();
}

AudioBackend audioBackend()
{
    std::lock_guard<std::mutex> lock (backendMutex);
    return running != nullptr ? AudioBackend::PipeWire : AudioBackend::Simulation;
}

bool waitForPipeWireSync (int timeoutMs)
{
    std::lock_guard<std::mutex> lock (backendMutex);
    return running != nullptr && running->waitForSync (timeoutMs);
}

bool pipeWireAnswers (int timeoutMs)
{
    initialisePipeWire();
    auto* loop = pw_thread_loop_new ("olvex-pipewire-probe", nullptr);
    if (loop == nullptr)
        return false;
    auto* context = pw_context_new (pw_thread_loop_get_loop (loop), nullptr, 0);
    bool answered = false;
    if (context != nullptr && pw_thread_loop_start (loop) == 0)
    {
        pw_thread_loop_lock (loop);
        if (auto* core = pw_context_connect (context, nullptr, 0))
        {
            struct Probe
            {
                pw_thread_loop* loop;
                int done = -1;
            } probe { loop };
            spa_hook hook {};
            static const pw_core_events events = [] {
                pw_core_events e {};
                e.version = PW_VERSION_CORE_EVENTS;
                e.done = [] (void* data, uint32_t id, int seq) {
                    auto& p = *static_cast<Probe*> (data);
                    p.done = seq;
                    pw_thread_loop_signal (p.loop, false);
                };
                return e;
            }();
            pw_core_add_listener (core, &hook, &events, &probe);
            const int seq = pw_core_sync (core, PW_ID_CORE, 0);
            timespec deadline {};
            pw_thread_loop_get_time (loop, &deadline, (int64_t) timeoutMs * SPA_NSEC_PER_MSEC);
            while (probe.done < seq && pw_thread_loop_timed_wait_full (loop, &deadline) == 0)
            {
            }
            answered = probe.done >= seq;
            spa_hook_remove (&hook);
            pw_core_disconnect (core);
        }
        pw_thread_loop_unlock (loop);
        pw_thread_loop_stop (loop);
    }
    if (context != nullptr)
        pw_context_destroy (context);
    pw_thread_loop_destroy (loop);
    return answered;
}

bool plugInHostRunning()
{
    std::lock_guard<std::mutex> lock (backendMutex);
    return running != nullptr && running->plugInHost (nullptr);
}

bool startPlugInHost (const std::string& serverPath, const std::string& bundlePath, const std::string& controllerBundleID, std::string* error,
                      int timeoutMs)
{
    auto fail = [&] (std::string why)
    {
        if (error != nullptr)
            *error = std::move (why);
        return false;
    };
    if (audioBackend() != AudioBackend::PipeWire)
        return fail ("the PipeWire backend does not run");
    {
        std::lock_guard<std::mutex> lock (backendMutex);
        if (running == nullptr)
            return fail ("the PipeWire backend stopped");
        running->superviseHost ({ serverPath, bundlePath, "--controller", controllerBundleID });
        // One that serves already is not started again, but its devices are awaited all the same.
        if (std::string why; ! running->plugInHost (nullptr) && ! running->launch (why))
            return fail (why);
    }

    // Its metadata first, then the descriptions of its devices, then those devices in the HAL.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds (timeoutMs);
    auto nextRebind = start + std::chrono::seconds (1);
    while (std::chrono::steady_clock::now() < deadline)
    {
        size_t described = 0;
        {
            std::lock_guard<std::mutex> lock (backendMutex);
            if (running == nullptr)
                return fail ("the PipeWire backend stopped");
            if (running->plugInHost (&described) && described > 0)
                return running->waitForSync (timeoutMs);
            // The host describes its devices within moments of serving; silence this long is a bind
            // that lost them.
            if (std::chrono::steady_clock::now() > nextRebind)
            {
                running->rebindSilentPlugInHost();
                nextRebind = std::chrono::steady_clock::now() + std::chrono::seconds (1);
            }
        }
        waitForPipeWireSync (100);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return fail ("olvex-audio-server did not appear in time");
}

PipeWireStats pipeWireStats()
{
    PipeWireStats s;
    s.cycles = counters.cycles.load();
    s.busyNanoseconds = counters.busyNanoseconds.load();
    return s;
}

AudioBackend startAudioBackend()
{
    const char* forced = std::getenv ("OLVEX_AUDIO_BACKEND");
    const std::string choice = forced != nullptr ? forced : "";
    if (choice != "simulation")
    {
        std::string error;
        if (startPipeWireBackend (&error, 1000))
        {
            std::fprintf (stderr, "Audio: the machine's audio devices, through PipeWire\n");
            return AudioBackend::PipeWire;
        }
        if (choice == "pipewire")
            std::fprintf (stderr, "Audio: PipeWire was asked for but %s; the simulated audio system stands in\n", error.c_str());
    }
    setIOMode (IOMode::RealTime);
    std::fprintf (stderr, "Audio: the simulated audio system (no sound reaches the machine's devices)\n");
    return AudioBackend::Simulation;
}

} // namespace casim
