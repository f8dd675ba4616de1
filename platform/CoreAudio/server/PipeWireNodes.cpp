#include "PipeWireNodes.h"
#include "../src/pipewire/PipeWireRequests.h"

#include <CoreAudio/CoreAudio.h>
#include <pipewire/pipewire.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace casim::server
{
namespace
{

/** Above the kernel's largest process id, so never a real process: the client that reads the
    devices' inputs for every PipeWire client of the source nodes. */
constexpr pid_t kGraphClientPid = kLargestPid + 1;
constexpr const char* kGraphClientBundleID = "org.pipewire.graph";

} // namespace

/** A published device: its sink node (output channels) and its source node (input channels), whose
    callbacks read the device's input as the graph's own client of it. */
class Node
{
public:
    Node (PublishedDevice d, GraphTime& time, std::shared_ptr<HostedIO> input, GraphListener& listener) : device (std::move (d))
    {
        if (device.outputChannels > 0)
            sink = std::make_unique<NodeStream> (NodeStream::Role::sink, nullptr, device.outputChannels, device.sampleRate, time, &listener);
        if (device.inputChannels > 0)
            source = std::make_unique<NodeStream> (NodeStream::Role::source, std::move (input), device.inputChannels, device.sampleRate, time,
                                                   &listener);
    }

    /** Under the loop's lock. */
    bool connect (pw_core* core)
    {
        const bool h = device.hidden;
        return (sink == nullptr || sink->connect (core, device, device.uid, h ? kHiddenSinkClass : kSinkClass))
            && (source == nullptr || source->connect (core, device, sourceNodeName (device), h ? kHiddenSourceClass : kSourceClass));
    }
    void disconnect()
    {
        for (auto* side : { sink.get(), source.get() })
            if (side != nullptr)
                side->disconnect();
    }
    void rename (const std::string& name)
    {
        device.name = name;
        for (auto* side : { sink.get(), source.get() })
            if (side != nullptr)
                side->rename (name);
    }
    /** Under the loop's lock. */
    void activate (bool sinkLinked, bool sourceLinked)
    {
        if (sink != nullptr)
            sink->setActive (sinkLinked);
        if (source != nullptr)
            source->setActive (sourceLinked);
    }
    /** Under the loop's lock: the nodes' ids, 0 without one. */
    uint32_t sinkNode() const { return sink != nullptr ? sink->nodeID() : 0; }
    uint32_t sourceNode() const { return source != nullptr ? source->nodeID() : 0; }

    /** The device's volume and mute of a scope shown as its node's own, both ways. The control thread. */
    void syncControls (pw_thread_loop* loop, bool input)
    {
        auto* side = input ? source.get() : sink.get();
        auto& state = input ? inputControls : outputControls;
        const AudioObjectPropertyScope scope = input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
        const AudioObjectPropertyAddress volumeAddress { kAudioDevicePropertyVolumeScalar, scope, kAudioObjectPropertyElementMain };
        const AudioObjectPropertyAddress muteAddress { kAudioDevicePropertyMute, scope, kAudioObjectPropertyElementMain };
        const auto hal = deviceForUID (device.uid);
        Float32 scalar = 1.0f;
        UInt32 muted = 0, size = sizeof (scalar);
        const bool hasVolume = side != nullptr && hal != 0 && AudioObjectGetPropertyData (hal, &volumeAddress, 0, nullptr, &size, &scalar) == noErr;
        size = sizeof (muted);
        const bool hasMute = side != nullptr && hal != 0 && AudioObjectGetPropertyData (hal, &muteAddress, 0, nullptr, &size, &muted) == noErr;
        if (! hasVolume && ! hasMute)
            return;
        pw_thread_loop_lock (loop);
        const auto node = side->controls();
        pw_thread_loop_unlock (loop);
        if (! node.known)
            return; // its Props are on the way
        const float nodeVolume = *std::max_element (node.volumes.begin(), node.volumes.end());
        const auto near = [] (float x, float y) { return std::fabs (x - y) < 1.0e-4f; };

        // Someone set the node (not our own setting coming back): the device takes it.
        if (state.synced && node.reports != state.reports)
        {
            bool changed = false;
            if (hasVolume && ! near (nodeVolume, state.volume) && ! near (scalarFromLinear (nodeVolume), scalar))
            {
                const Float32 wanted = scalarFromLinear (nodeVolume);
                changed = AudioObjectSetPropertyData (hal, &volumeAddress, 0, nullptr, sizeof (wanted), &wanted) == noErr;
                size = sizeof (scalar);
                AudioObjectGetPropertyData (hal, &volumeAddress, 0, nullptr, &size, &scalar);
            }
            if (hasMute && node.mute != state.mute && node.mute != (muted != 0))
            {
                const UInt32 wanted = node.mute ? 1 : 0;
                changed = AudioObjectSetPropertyData (hal, &muteAddress, 0, nullptr, sizeof (wanted), &wanted) == noErr || changed;
                size = sizeof (muted);
                AudioObjectGetPropertyData (hal, &muteAddress, 0, nullptr, &size, &muted);
            }
            if (changed)
                std::fprintf (stderr, "olvex-audio-server: %s %s volume %.3f%s from its node\n", device.uid.c_str(), input ? "input" : "output",
                              (double) scalar, muted != 0 ? ", muted" : "");
        }
        state.reports = node.reports;
        // The node shows the device's (the plug-in may refuse or round what was set).
        const float volume = hasVolume ? linearFromScalar (scalar) : nodeVolume;
        const bool mute = hasMute ? muted != 0 : node.mute;
        if (! near (volume, nodeVolume) || mute != node.mute)
        {
            pw_thread_loop_lock (loop);
            side->setControls (volume, mute);
            pw_thread_loop_unlock (loop);
        }
        state.volume = volume;
        state.mute = mute;
        state.synced = true;
    }

    PublishedDevice device;
    bool reading = false; // the graph's client does IO on the device: something links to its source node

private:
    /** The node's volume is the cube of the device's volume scalar, as the application's backend reads nodes. */
    static float linearFromScalar (float scalar) { return scalar * scalar * scalar; }
    static float scalarFromLinear (float linear) { return std::cbrt (std::max (linear, 0.0f)); }

    struct ControlsState
    {
        bool synced = false;  // the node showed the device's controls once
        uint64_t reports = 0; // the node's reports taken
        float volume = 1.0f;  // what the node was last given
        bool mute = false;
    };
    ControlsState inputControls, outputControls;
    std::unique_ptr<NodeStream> sink, source;
};

//==============================================================================
std::string sourceNodeName (const PublishedDevice& device)
{
    return device.outputChannels > 0 ? device.uid + control::kInputNodeSuffix : device.uid;
}

std::vector<PublishedDevice> plugInDevices (const std::vector<control::DeviceDescription>& described)
{
    std::vector<PublishedDevice> result;
    for (auto& d : described)
    {
        if (d.inputChannels + d.outputChannels == 0 || ! (d.sampleRate > 0.0))
            continue;
        PublishedDevice device { d.uid, d.name, d.inputChannels, d.outputChannels, d.sampleRate, 0, d.hidden };
        const AudioObjectPropertyAddress domain { kAudioDevicePropertyClockDomain, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
        UInt32 size = sizeof (device.clockDomain);
        AudioObjectGetPropertyData (deviceForUID (d.uid), &domain, 0, nullptr, &size, &device.clockDomain);
        result.push_back (std::move (device));
    }
    return result;
}

//==============================================================================
NodePublisher::NodePublisher (AudioServerPlugInDriverRef plugIn)
    : driver (plugIn), control (plugIn, *this), doneHook (std::make_unique<spa_hook>()), clients (std::make_unique<GraphClients> (*this, time))
{
}

NodePublisher::~NodePublisher()
{
    for (auto& [uid, node] : nodes)
    {
        if (loop != nullptr)
            clients->withdraw (loop, uid);
        if (graph != nullptr)
            graph->stopIO (uid); // its source node reads silence from here on
    }
    if (graph != nullptr)
        graph->exit();
    if (loop != nullptr)
    {
        pw_thread_loop_lock (loop);
        clients->unwatch();
        for (auto& [uid, node] : nodes)
            node->disconnect();
        if (core != nullptr)
            spa_hook_remove (doneHook.get());
        control.destroy();
        if (core != nullptr)
            pw_core_disconnect (core);
        pw_thread_loop_unlock (loop);
        pw_thread_loop_stop (loop);
        if (context != nullptr)
            pw_context_destroy (context);
        pw_thread_loop_destroy (loop);
    }
    clients.reset();
    nodes.clear();
    setExternalClockDomain (0);
}

bool NodePublisher::connect (std::string& error)
{
    loop = pw_thread_loop_new ("olvex-audio-server", nullptr);
    if (loop == nullptr)
        return (error = "PipeWire: no loop"), false;
    // The real-time client configuration: the data thread gets a real-time priority where granted.
    context = pw_context_new (pw_thread_loop_get_loop (loop), pw_properties_new (PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (context == nullptr || pw_thread_loop_start (loop) != 0)
        return (error = "PipeWire: no context"), false;

    pw_thread_loop_lock (loop);
    core = pw_context_connect (context, nullptr, 0);
    if (core != nullptr)
    {
        static const pw_core_events events = [] {
            pw_core_events e {};
            e.version = PW_VERSION_CORE_EVENTS;
            e.done = &NodePublisher::onCoreDone;
            return e;
        }();
        pw_core_add_listener (core, doneHook.get(), &events, this);
    }
    const bool controlMade = core != nullptr && control.create (context, core);
    pw_thread_loop_unlock (loop);
    if (core == nullptr)
        return (error = "no PipeWire daemon answers in this session"), false;
    if (! controlMade)
        return (error = "PipeWire: the control metadata cannot be made"), false;

    pw_thread_loop_lock (loop);
    const bool watching = clients->watch (core);
    pw_thread_loop_unlock (loop);
    if (! watching)
        return (error = "PipeWire: the graph's registry cannot be read"), false;

    graph = startClientProcess (kGraphClientPid, kGraphClientBundleID);
    if (graph == nullptr)
        return (error = "the graph's client process cannot be made"), false;
    return true;
}

bool NodePublisher::connected() const
{
    return core != nullptr && ! control.lost();
}

void NodePublisher::wake()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        woken = true;
    }
    changed.notify_all();
}

void NodePublisher::waitForWork (int timeoutMs)
{
    std::unique_lock<std::mutex> lock (mutex);
    changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return woken; });
    woken = false;
}

void NodePublisher::sync()
{
    control.serve (loop);
    // Described once a sync, for the control metadata and the nodes alike.
    auto devices = plugInDevices (control.descriptions());

    // A device that went, or whose layout, rate or visibility changed, is withdrawn (and published
    // again below as it is now).
    std::vector<std::string> gone;
    for (auto& [uid, node] : nodes)
    {
        auto now = std::find_if (devices.begin(), devices.end(), [&] (auto& d) { return d.uid == uid; });
        const auto& was = node->device;
        if (now == devices.end() || now->hidden != was.hidden || now->inputChannels != was.inputChannels
            || now->outputChannels != was.outputChannels || now->sampleRate != was.sampleRate)
            gone.push_back (uid);
    }
    for (auto& uid : gone)
    {
        clients->withdraw (loop, uid);
        pw_thread_loop_lock (loop);
        nodes[uid]->disconnect();
        pw_thread_loop_unlock (loop);
        graph->close (uid);
        nodes.erase (uid);
        std::fprintf (stderr, "olvex-audio-server: withdrew %s\n", uid.c_str());
    }

    // The plug-in's devices (they share one clock domain) follow the graph's clock: no thread of
    // the engine runs them, the nodes' callbacks run their IO.
    if (! devices.empty() && externalDomain == 0)
    {
        externalDomain = devices.front().clockDomain;
        setExternalClockDomain (externalDomain);
    }

    constexpr size_t kNodesPerRound = 4;
    size_t unanswered = 0;
    for (auto& d : devices)
    {
        auto existing = nodes.find (d.uid);
        if (existing != nodes.end())
        {
            auto& node = *existing->second;
            if (node.device.name != d.name)
            {
                pw_thread_loop_lock (loop);
                node.rename (d.name);
                pw_thread_loop_unlock (loop);
            }
            continue;
        }
        if (d.clockDomain != externalDomain)
            std::fprintf (stderr, "olvex-audio-server: %s keeps a clock of its own (domain %u)\n", d.uid.c_str(), (unsigned) d.clockDomain);
        // The source node's clients all hear the same input: one client reads it for them, while
        // something links to the node.
        auto input = d.inputChannels > 0 ? graph->hostedIO (d.uid) : nullptr;
        auto node = std::make_unique<Node> (d, time, input, *this);
        pw_thread_loop_lock (loop);
        const bool made = (d.inputChannels == 0 || input != nullptr) && node->connect (core);
        // A few nodes at a time: the daemon's answers to many new nodes at once carry more
        // descriptors (three a node) than one write of its connection takes (28), and the library
        // (0.3.65) can then pair a message with a stale descriptor: an activation that cannot be
        // mapped, the node silent for good.
        unanswered += made ? (d.inputChannels > 0) + (d.outputChannels > 0) : 0;
        if (unanswered >= kNodesPerRound)
        {
            unanswered = 0;
            if (! roundTripLocked (2000))
                std::fprintf (stderr, "olvex-audio-server: the daemon did not answer within 2 s after publishing %s\n", d.uid.c_str());
        }
        pw_thread_loop_unlock (loop);
        if (! made)
        {
            pw_thread_loop_lock (loop);
            node->disconnect();
            pw_thread_loop_unlock (loop);
            std::fprintf (stderr, "olvex-audio-server: %s cannot be published\n", d.uid.c_str());
            continue;
        }
        std::fprintf (stderr, "olvex-audio-server: published \"%s\" (%s)%s\n", d.name.c_str(), d.uid.c_str(), d.hidden ? ", hidden" : "");
        nodes.emplace (d.uid, std::move (node));
    }
    control.answerSets (loop);

    std::map<uint32_t, PublishedDevice> sinks;
    std::map<uint32_t, std::string> sources;
    pw_thread_loop_lock (loop);
    for (auto& [uid, node] : nodes)
    {
        if (const auto id = node->sinkNode())
            sinks.emplace (id, node->device);
        if (const auto id = node->sourceNode())
            sources.emplace (id, uid);
    }
    pw_thread_loop_unlock (loop);
    // A node is processed, and a device's input runs in the plug-in, only while something links to
    // it. A sink is active before its clients' taps are linked: its start does not disturb theirs.
    const auto linked = clients->linked (loop, sinks, sources);
    pw_thread_loop_lock (loop);
    for (auto& [uid, node] : nodes)
        node->activate (linked.sinks.count (uid) != 0, linked.sources.count (uid) != 0);
    pw_thread_loop_unlock (loop);
    clients->sync (loop, core, sinks);
    for (auto& [uid, node] : nodes)
    {
        node->syncControls (loop, false);
        node->syncControls (loop, true);
        const bool wanted = linked.sources.count (uid) != 0;
        if (wanted == node->reading)
            continue;
        node->reading = wanted && graph->startHostedIO (uid);
        if (! wanted)
            graph->stopIO (uid);
        if (wanted == node->reading)
            std::fprintf (stderr, "olvex-audio-server: %s %s's input\n", wanted ? "reading" : "stopped reading", uid.c_str());
    }
}

bool NodePublisher::roundTripLocked (int timeoutMs)
{
    return casim::detail::pw::roundTripLocked (loop, core, lastDone, timeoutMs, [this] { return control.lost(); });
}

void NodePublisher::onCoreDone (void* data, uint32_t id, int seq)
{
    auto& self = *static_cast<NodePublisher*> (data);
    if (id != PW_ID_CORE)
        return;
    self.lastDone = seq;
    pw_thread_loop_signal (self.loop, false);
}

GraphTime::Counts NodePublisher::graphCounts() const
{
    return time.counts();
}

void NodePublisher::graphChanged()
{
    wake();
}

} // namespace casim::server
