#include "PipeWireNodes.h"

#include "../src/pipewire/PipeWireRings.h"
#include "../src/pipewire/PipeWireStreamSupport.h"

#include <CoreAudio/CoreAudio.h>
#include <pipewire/impl-metadata.h>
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

AudioObjectPropertyAddress global (AudioObjectPropertySelector selector, AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal)
{
    return { selector, scope, kAudioObjectPropertyElementMain };
}

std::string text (CFStringRef s)
{
    if (s == nullptr)
        return {};
    char buffer[512] = {};
    CFStringGetCString (s, buffer, sizeof (buffer), kCFStringEncodingUTF8);
    return buffer;
}

std::string stringProperty (AudioObjectID object, AudioObjectPropertySelector selector)
{
    auto a = global (selector);
    CFStringRef value = nullptr;
    UInt32 size = sizeof (value);
    if (AudioObjectGetPropertyData (object, &a, 0, nullptr, &size, &value) != kAudioHardwareNoError)
        return {};
    auto result = text (value);
    CFRelease (value);
    return result;
}

UInt32 channels (AudioObjectID device, AudioObjectPropertyScope scope)
{
    auto a = global (kAudioDevicePropertyStreamConfiguration, scope);
    UInt32 size = 0;
    if (AudioObjectGetPropertyDataSize (device, &a, 0, nullptr, &size) != kAudioHardwareNoError || size < sizeof (AudioBufferList))
        return 0;
    std::vector<uint8_t> storage (size);
    auto* list = reinterpret_cast<AudioBufferList*> (storage.data());
    if (AudioObjectGetPropertyData (device, &a, 0, nullptr, &size, list) != kAudioHardwareNoError)
        return 0;
    UInt32 n = 0;
    for (UInt32 b = 0; b < list->mNumberBuffers; ++b)
        n += list->mBuffers[b].mNumberChannels;
    return n;
}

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
    return device.outputChannels > 0 ? device.uid + ":input" : device.uid;
}

std::vector<PublishedDevice> plugInDevices (AudioServerPlugInDriverRef driver)
{
    auto& d = **driver;
    const AudioObjectPropertyAddress list = global (kAudioPlugInPropertyDeviceList);
    UInt32 size = 0;
    if (d.GetPropertyDataSize (driver, kAudioObjectPlugInObject, 0, &list, 0, nullptr, &size) != kAudioHardwareNoError)
        return {};
    std::vector<AudioObjectID> ids (size / sizeof (AudioObjectID));
    if (ids.empty() || d.GetPropertyData (driver, kAudioObjectPlugInObject, 0, &list, 0, nullptr, size, &size, ids.data()) != kAudioHardwareNoError)
        return {};
    ids.resize (size / sizeof (AudioObjectID));

    std::vector<PublishedDevice> result;
    for (auto id : ids)
    {
        const AudioObjectPropertyAddress uidAddress = global (kAudioDevicePropertyDeviceUID);
        CFStringRef uid = nullptr;
        UInt32 uidSize = sizeof (uid);
        if (d.GetPropertyData (driver, id, 0, &uidAddress, 0, nullptr, uidSize, &uidSize, &uid) != kAudioHardwareNoError)
            continue;
        PublishedDevice device;
        device.uid = text (uid);
        CFRelease (uid);
        // The rest as the HAL of this process shows it, which the plug-in's notices keep current.
        const auto hal = deviceForUID (device.uid);
        if (hal == 0)
            continue;
        device.name = stringProperty (hal, kAudioObjectPropertyName);
        device.inputChannels = channels (hal, kAudioObjectPropertyScopeInput);
        device.outputChannels = channels (hal, kAudioObjectPropertyScopeOutput);
        auto r = global (kAudioDevicePropertyNominalSampleRate);
        UInt32 rateSize = sizeof (device.sampleRate);
        AudioObjectGetPropertyData (hal, &r, 0, nullptr, &rateSize, &device.sampleRate);
        UInt32 hidden = 0, hiddenSize = sizeof (hidden);
        auto h = global (kAudioDevicePropertyIsHidden);
        AudioObjectGetPropertyData (hal, &h, 0, nullptr, &hiddenSize, &hidden);
        device.hidden = hidden != 0;
        if (! device.uid.empty() && device.inputChannels + device.outputChannels > 0 && device.sampleRate > 0.0)
            result.push_back (std::move (device));
    }
    return result;
}

bool parseControlKey (const std::string& key, std::string& uid, AudioObjectPropertySelector& selector)
{
    const auto slash = key.rfind ('/');
    if (slash == std::string::npos || slash == 0 || key.size() - slash - 1 != 4)
        return false;
    uid = key.substr (0, slash);
    selector = 0;
    for (size_t i = slash + 1; i < key.size(); ++i)
        selector = selector << 8 | (unsigned char) key[i];
    return true;
}

//==============================================================================
NodePublisher::NodePublisher (AudioServerPlugInDriverRef plugIn) : driver (plugIn), metadataHook (std::make_unique<spa_hook>()) {}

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
        if (metadata != nullptr)
            pw_proxy_destroy (metadata);
        if (metadataImpl != nullptr)
        {
            spa_hook_remove (metadataHook.get());
            pw_impl_metadata_destroy (metadataImpl);
        }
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
    if (core != nullptr)
    {
        // Our own metadata, exported: writes by other clients reach it through the daemon.
        metadataImpl = pw_context_create_metadata (context, kControlMetadataName, nullptr, 0);
        if (metadataImpl != nullptr)
        {
            static const pw_impl_metadata_events events = [] {
                pw_impl_metadata_events e {};
                e.version = PW_VERSION_IMPL_METADATA_EVENTS;
                e.property = [] (void* data, uint32_t subject, const char* key, const char* type, const char* value) -> int {
                    onMetadataProperty (data, subject, key, type, value);
                    return 0;
                };
                return e;
            }();
            pw_impl_metadata_add_listener (metadataImpl, metadataHook.get(), &events, this);
            auto* props = pw_properties_new (PW_KEY_METADATA_NAME, kControlMetadataName, nullptr);
            metadata = static_cast<pw_proxy*> (
                pw_core_export (core, PW_TYPE_INTERFACE_Metadata, &props->dict, pw_impl_metadata_get_implementation (metadataImpl), 0));
            pw_properties_free (props);
        }
    }
    pw_thread_loop_unlock (loop);
    if (core == nullptr)
        return (error = "no PipeWire daemon answers in this session"), false;
    if (metadata == nullptr)
        return (error = "PipeWire: the control metadata cannot be made"), false;

    graph = startClientProcess (kGraphClientPid, kGraphClientBundleID);
    if (graph == nullptr)
        return (error = "the graph's client process cannot be made"), false;
    return true;
}

bool NodePublisher::connected() const
{
    return core != nullptr;
}

void NodePublisher::onMetadataProperty (void* data, uint32_t subject, const char* key, const char* type, const char* value)
{
    auto& self = *static_cast<NodePublisher*> (data);
    if (subject != 0 || key == nullptr || value == nullptr)
        return; // a key removed, or the whole object cleared: nothing to write
    {
        std::lock_guard<std::mutex> lock (self.mutex);
        self.writes.emplace_back (key, value);
        self.woken = true;
    }
    self.changed.notify_all();
    (void) type;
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

void NodePublisher::applyControlWrites()
{
    std::vector<std::pair<std::string, std::string>> pending;
    {
        std::lock_guard<std::mutex> lock (mutex);
        pending.swap (writes);
    }
    for (auto& [key, value] : pending)
    {
        std::string uid;
        AudioObjectPropertySelector selector = 0;
        if (! parseControlKey (key, uid, selector))
        {
            std::fprintf (stderr, "olvex-audio-server: ignored control key \"%s\"\n", key.c_str());
            continue;
        }
        const auto device = deviceForUID (uid);
        auto* bytes = CFDataCreate (nullptr, reinterpret_cast<const UInt8*> (value.data()), (CFIndex) value.size());
        CFPropertyListRef list = CFPropertyListCreateWithData (nullptr, bytes, kCFPropertyListImmutable, nullptr, nullptr);
        CFRelease (bytes);
        if (device == 0 || list == nullptr)
        {
            std::fprintf (stderr, "olvex-audio-server: ignored control write to \"%s\": %s\n", key.c_str(),
                          device == 0 ? "no such device" : "not a property list");
            if (list != nullptr)
                CFRelease (list);
            continue;
        }
        auto a = global (selector);
        const OSStatus status = AudioObjectSetPropertyData (device, &a, 0, nullptr, sizeof (list), &list);
        CFRelease (list);
        if (status != kAudioHardwareNoError)
            std::fprintf (stderr, "olvex-audio-server: control write to \"%s\" refused (%d)\n", key.c_str(), (int) status);
    }
}

void NodePublisher::sync()
{
    applyControlWrites();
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
}

} // namespace casim::server
