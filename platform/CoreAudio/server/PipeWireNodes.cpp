#include "PipeWireNodes.h"

#include "../src/pipewire/PipeWireRings.h"
#include "../src/pipewire/PipeWireStreamSupport.h"

#include <CoreAudio/CoreAudio.h>
#include <pipewire/pipewire.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace casim::server
{
namespace
{

/** Above the kernel's largest process id, so never a real process: the client that stands for
    every PipeWire client of the published nodes. */
constexpr pid_t kGraphClientPid = 4194304 + 1;
constexpr const char* kGraphClientBundleID = "org.pipewire.graph";

/** Frames between the graph's side and the plug-in's cycles: a few quanta of either. */
constexpr int64_t kRingMarginFrames = 4096;
/** Largest block converted at once between the rings' planar and the cycles' interleaved form. */
constexpr UInt32 kChunkFrames = 1024;

/** The audio of one node between PipeWire's data thread and the device's IO thread: a sink's
    clients arrive from the graph and are the client's output; a source's input goes to the graph. */
class NodeAudio final : public ClientAudio
{
public:
    NodeAudio (UInt32 outputChannels, UInt32 inputChannels)
        : fromGraph (outputChannels, kRingMarginFrames),
          toGraph (inputChannels, kRingMarginFrames),
          planar ((size_t) std::max (outputChannels, inputChannels) * kChunkFrames, 0.0f),
          pointers (std::max (outputChannels, inputChannels), nullptr)
    {
        for (size_t c = 0; c < pointers.size(); ++c)
            pointers[c] = planar.data() + c * kChunkFrames;
    }

    void render (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 count, float* interleaved) noexcept override
    {
        const UInt32 used = std::min (count, (UInt32) pointers.size());
        for (UInt32 done = 0; done < frames;)
        {
            const UInt32 n = std::min (frames - done, kChunkFrames);
            fromGraph.read (sampleTime + done, n, firstChannel, used, pointers.data());
            for (UInt32 i = 0; i < n; ++i)
                for (UInt32 c = 0; c < count; ++c)
                    interleaved[(size_t) (done + i) * count + c] = c < used ? pointers[c][i] : 0.0f;
            done += n;
        }
    }

    void capture (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 count, const float* interleaved) noexcept override
    {
        const UInt32 used = std::min (count, (UInt32) pointers.size());
        for (UInt32 done = 0; done < frames;)
        {
            const UInt32 n = std::min (frames - done, kChunkFrames);
            for (UInt32 i = 0; i < n; ++i)
                for (UInt32 c = 0; c < used; ++c)
                    pointers[c][i] = interleaved[(size_t) (done + i) * count + c];
            toGraph.add (sampleTime + done, n, firstChannel, used, pointers.data());
            done += n;
        }
    }

    detail::pw::CaptureRing fromGraph; // what the sink's clients play: PipeWire pushes, the device's cycles read
    detail::pw::PlaybackRing toGraph;  // the source's sound: the device's cycles add, PipeWire pulls

private:
    // Only the device's IO thread uses them.
    std::vector<float> planar;
    std::vector<float*> pointers;
};

} // namespace

/** One side of a published device: a PipeWire stream exported as a sink or a source node. */
class NodeSide
{
public:
    NodeSide (std::shared_ptr<NodeAudio> a, bool isSink, UInt32 channelCount) : audio (std::move (a)), sink (isSink), channels (channelCount) {}
    ~NodeSide() { disconnect(); }

    /** Under the loop's lock. */
    bool connect (pw_core* core, const PublishedDevice& device)
    {
        const auto name = sink ? device.uid : sourceNodeName (device);
        const char* mediaClass = sink ? (device.hidden ? kHiddenSinkClass : kSinkClass) : (device.hidden ? kHiddenSourceClass : kSourceClass);
        auto* props = pw_properties_new (PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CLASS, mediaClass, PW_KEY_NODE_NAME, name.c_str(),
                                         PW_KEY_NODE_DESCRIPTION, device.name.c_str(), PW_KEY_NODE_NICK, device.name.c_str(), nullptr);
        stream = pw_stream_new (core, device.name.c_str(), props);
        if (stream == nullptr)
            return false;
        pw_stream_add_listener (stream, &hook, &detail::pw::processEvents<&NodeSide::onProcess>(), this);
        const std::vector<uint32_t> stereo { SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR };
        const auto flags = (pw_stream_flags) (PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
        // A sink node takes what its clients play (its input); a source gives them its output.
        return detail::pw::connectFloatStream (stream, sink ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT, flags, (uint32_t) device.sampleRate,
                                               channels, channels == 2 ? stereo : std::vector<uint32_t> {});
    }

    /** Under the loop's lock; after it returns no process call runs. */
    void disconnect()
    {
        if (stream != nullptr)
            pw_stream_destroy (stream);
        stream = nullptr;
    }

    /** Under the loop's lock. */
    void rename (const std::string& name)
    {
        const spa_dict_item items[] = { { PW_KEY_NODE_DESCRIPTION, name.c_str() }, { PW_KEY_NODE_NICK, name.c_str() } };
        const spa_dict dict = SPA_DICT_INIT_ARRAY (items);
        if (stream != nullptr)
            pw_stream_update_properties (stream, &dict);
    }

private:
    /** PipeWire's data thread: no lock, no allocation, no log. */
    static void onProcess (void* data)
    {
        auto& self = *static_cast<NodeSide*> (data);
        auto* buffer = pw_stream_dequeue_buffer (self.stream);
        if (buffer == nullptr)
            return;
        auto& d = buffer->buffer->datas[0];
        const uint32_t stride = (uint32_t) sizeof (float) * self.channels;
        if (d.data != nullptr && stride > 0)
        {
            if (self.sink)
            {
                const uint32_t offset = std::min (d.chunk->offset, d.maxsize);
                const uint32_t size = std::min (d.chunk->size, d.maxsize - offset);
                self.audio->fromGraph.push (reinterpret_cast<const float*> (static_cast<const uint8_t*> (d.data) + offset), size / stride,
                                            self.channels);
            }
            else
            {
                uint32_t frames = buffer->requested > 0 ? (uint32_t) buffer->requested : 1024;
                frames = std::min (frames, d.maxsize / stride);
                self.audio->toGraph.pull (static_cast<float*> (d.data), frames, self.channels);
                d.chunk->offset = 0;
                d.chunk->stride = (int32_t) stride;
                d.chunk->size = frames * stride;
            }
        }
        pw_stream_queue_buffer (self.stream, buffer);
    }

    const std::shared_ptr<NodeAudio> audio;
    const bool sink;
    const UInt32 channels;
    pw_stream* stream = nullptr;
    spa_hook hook {};
};

/** A published device: its sink node (output channels), its source node (input channels), and
    the audio both exchange with the device's cycles. */
class Node
{
public:
    explicit Node (PublishedDevice d)
        : device (std::move (d)), audio (std::make_shared<NodeAudio> (device.outputChannels, device.inputChannels))
    {
        if (device.outputChannels > 0)
            sides.push_back (std::make_unique<NodeSide> (audio, true, device.outputChannels));
        if (device.inputChannels > 0)
            sides.push_back (std::make_unique<NodeSide> (audio, false, device.inputChannels));
    }

    /** Under the loop's lock. */
    bool connect (pw_core* core)
    {
        for (auto& side : sides)
            if (! side->connect (core, device))
                return false;
        return true;
    }
    void disconnect()
    {
        for (auto& side : sides)
            side->disconnect();
    }
    void rename (const std::string& name)
    {
        device.name = name;
        for (auto& side : sides)
            side->rename (name);
    }

    PublishedDevice device;
    const std::shared_ptr<NodeAudio> audio;

private:
    std::vector<std::unique_ptr<NodeSide>> sides;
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
        if (d.inputChannels + d.outputChannels > 0 && d.sampleRate > 0.0)
            result.push_back ({ d.uid, d.name, d.inputChannels, d.outputChannels, d.sampleRate, d.hidden });
    return result;
}

//==============================================================================
NodePublisher::NodePublisher (AudioServerPlugInDriverRef plugIn) : driver (plugIn), control (plugIn, *this) {}

NodePublisher::~NodePublisher()
{
    for (auto& [uid, node] : nodes)
        if (graph != nullptr)
            graph->stopIO (uid); // no cycle uses the node's audio once this returns
    if (graph != nullptr)
        graph->exit();
    if (loop != nullptr)
    {
        pw_thread_loop_lock (loop);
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
    nodes.clear();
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
        graph->stopIO (uid);
        pw_thread_loop_lock (loop);
        nodes[uid]->disconnect();
        pw_thread_loop_unlock (loop);
        nodes.erase (uid);
        std::fprintf (stderr, "olvex-audio-server: withdrew %s\n", uid.c_str());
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
        auto node = std::make_unique<Node> (d);
        pw_thread_loop_lock (loop);
        const bool made = node->connect (core);
        pw_thread_loop_unlock (loop);
        if (! made || ! graph->startIO (d.uid, node->audio))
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
}

} // namespace casim::server
