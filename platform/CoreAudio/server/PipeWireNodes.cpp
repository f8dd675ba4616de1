#include "PipeWireNodes.h"

#include <CoreAudio/CoreAudio.h>
#include <pipewire/pipewire.h>

#include <algorithm>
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

/** A published device: its sink node (output channels), its source node (input channels), and
    the audio its source exchanges with the device's cycles. */
class Node
{
public:
    Node (PublishedDevice d, GraphClock& clock)
        : device (std::move (d)), audio (std::make_shared<NodeAudio> (0, device.inputChannels))
    {
        if (device.outputChannels > 0)
            sink = std::make_unique<NodeStream> (NodeStream::Role::sink, audio, device.outputChannels, clock);
        if (device.inputChannels > 0)
            source = std::make_unique<NodeStream> (NodeStream::Role::source, audio, device.inputChannels, clock);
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
    /** Under the loop's lock: the sink node's id, 0 without one. */
    uint32_t sinkNode() const { return sink != nullptr ? sink->nodeID() : 0; }

    PublishedDevice device;
    const std::shared_ptr<NodeAudio> audio;

private:
    std::unique_ptr<NodeStream> sink, source;
};

//==============================================================================
std::string sourceNodeName (const PublishedDevice& device)
{
    return device.outputChannels > 0 ? device.uid + control::kInputNodeSuffix : device.uid;
}

std::vector<PublishedDevice> plugInDevices (AudioServerPlugInDriverRef driver)
{
    std::vector<PublishedDevice> result;
    for (auto& d : describePlugInDevices (driver))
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
    : driver (plugIn), control (plugIn, *this), clients (std::make_unique<GraphClients> (*this, clock))
{
}

NodePublisher::~NodePublisher()
{
    for (auto& [uid, node] : nodes)
    {
        if (loop != nullptr)
            clients->withdraw (loop, uid);
        if (graph != nullptr)
            graph->stopIO (uid); // no cycle uses the node's audio once this returns
    }
    if (graph != nullptr)
        graph->exit();
    if (loop != nullptr)
    {
        pw_thread_loop_lock (loop);
        clients->unwatch();
        for (auto& [uid, node] : nodes)
            node->disconnect();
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
    auto devices = plugInDevices (driver);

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
        graph->stopIO (uid);
        pw_thread_loop_lock (loop);
        nodes[uid]->disconnect();
        pw_thread_loop_unlock (loop);
        nodes.erase (uid);
        std::fprintf (stderr, "olvex-audio-server: withdrew %s\n", uid.c_str());
    }

    // The plug-in's cycles follow the graph's clock (its devices share one clock domain), from
    // before any of them does IO.
    if (! devices.empty() && externalDomain == 0)
    {
        externalDomain = devices.front().clockDomain;
        setExternalClockDomain (externalDomain);
    }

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
        auto node = std::make_unique<Node> (d, clock);
        pw_thread_loop_lock (loop);
        const bool made = node->connect (core);
        pw_thread_loop_unlock (loop);
        // The source node's clients all hear the same input: one client reads it for them.
        if (! made || (d.inputChannels > 0 && ! graph->startIO (d.uid, node->audio)))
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
    pw_thread_loop_lock (loop);
    for (auto& [uid, node] : nodes)
        if (const auto id = node->sinkNode())
            sinks.emplace (id, node->device);
    pw_thread_loop_unlock (loop);
    clients->sync (loop, core, sinks);
}

void NodePublisher::graphChanged()
{
    wake();
}

} // namespace casim::server
