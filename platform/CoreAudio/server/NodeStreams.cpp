#include "NodeStreams.h"

#include "../src/IOEngine.h"
#include "../src/pipewire/PipeWireStreamSupport.h"

#include <pipewire/pipewire.h>

#include <algorithm>

namespace casim::server
{
namespace
{
/** Frames between the graph's side and the plug-in's cycles: a few quanta of either. */
constexpr int64_t kRingMarginFrames = 4096;
/** Largest block converted at once between the rings' planar and the cycles' interleaved form. */
constexpr UInt32 kChunkFrames = 1024;
} // namespace

NodeAudio::NodeAudio (UInt32 outputChannels, UInt32 inputChannels)
    : fromGraph (outputChannels, kRingMarginFrames),
      toGraph (inputChannels, kRingMarginFrames),
      planar ((size_t) std::max<UInt32> ({ outputChannels, inputChannels, 1 }) * kChunkFrames, 0.0f),
      pointers (std::max<UInt32> ({ outputChannels, inputChannels, 1 }), nullptr)
{
    for (size_t c = 0; c < pointers.size(); ++c)
        pointers[c] = planar.data() + c * kChunkFrames;
}

void NodeAudio::render (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 count, float* interleaved) noexcept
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

void NodeAudio::capture (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 count, const float* interleaved) noexcept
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

//==============================================================================
void GraphClock::follow (pw_stream* stream, Follower& me) noexcept
{
    pw_time time {};
    if (pw_stream_get_time_n (stream, &time, sizeof (time)) != 0 || time.rate.denom == 0 || time.rate.num == 0)
        return;
    const Follower before = me;
    me = { time.ticks, time.now };
    const Float64 rate = (Float64) time.rate.denom / time.rate.num;

    uint64_t step = 0;
    const Follower* k = keeper.load (std::memory_order_acquire);
    if (k == &me)
    {
        if (before.now >= 0 && time.ticks > before.ticks)
            step = time.ticks - before.ticks; // the graph's frames since our previous cycle
    }
    else
    {
        // A keeper that ran in our previous cycle has its time at or after ours then.
        const int64_t moved = keeperNow.load (std::memory_order_acquire);
        if (k != nullptr && (before.now < 0 || moved >= before.now))
            return;
        if (! keeper.compare_exchange_strong (k, &me, std::memory_order_acq_rel))
            return;
        if (moved >= 0 && time.now > moved)
            step = (uint64_t) ((double) (time.now - moved) * rate / 1.0e9 + 0.5); // the gap since it moved last
    }
    keeperNow.store (time.now, std::memory_order_release);
    if (step == 0 || step > kLongestStep)
        return;
    counted.fetch_add (1, std::memory_order_relaxed);
    casim::advanceExternalClock ((int64_t) step, rate);
}

void GraphClock::release (const Follower& follower) noexcept
{
    const Follower* k = &follower;
    keeper.compare_exchange_strong (k, nullptr, std::memory_order_acq_rel);
}

//==============================================================================
NodeStream::NodeStream (Role r, std::shared_ptr<NodeAudio> a, UInt32 channelCount, GraphClock& c)
    : role (r), audio (std::move (a)), channels (channelCount), clock (c)
{
}

NodeStream::~NodeStream()
{
    disconnect();
}

bool NodeStream::connect (pw_core* core, const PublishedDevice& device, const std::string& nodeName, const char* mediaClass)
{
    auto* props = pw_properties_new (PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_NODE_NAME, nodeName.c_str(), PW_KEY_NODE_DESCRIPTION, device.name.c_str(),
                                     PW_KEY_NODE_NICK, device.name.c_str(), PW_KEY_NODE_GROUP, kNodeGroup, nullptr);
    if (role == Role::tap)
    {
        // Linked by the host alone, to one client's ports: the session manager leaves it be.
        pw_properties_set (props, PW_KEY_MEDIA_CATEGORY, "Capture");
        pw_properties_set (props, PW_KEY_NODE_AUTOCONNECT, "false");
        pw_properties_set (props, PW_KEY_NODE_DONT_RECONNECT, "true");
    }
    else
    {
        pw_properties_set (props, PW_KEY_MEDIA_CLASS, mediaClass);
        // Its group puts it on the driver of the others; unlinked, it need not be woken each cycle.
        pw_properties_set (props, PW_KEY_NODE_ALWAYS_PROCESS, "false");
    }
    stream = pw_stream_new (core, device.name.c_str(), props); // takes props
    if (stream == nullptr)
        return false;
    pw_stream_add_listener (stream, &hook, &detail::pw::processEvents<&NodeStream::onProcess>(), this);
    const std::vector<uint32_t> stereo { SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR };
    const auto flags = (pw_stream_flags) (PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    // A sink or a tap takes what clients play (its input); a source gives them its output.
    return detail::pw::connectFloatStream (stream, role == Role::source ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, flags,
                                           (uint32_t) device.sampleRate, channels, channels == 2 ? stereo : std::vector<uint32_t> {});
}

void NodeStream::disconnect()
{
    if (stream != nullptr)
        pw_stream_destroy (stream); // no process call runs after it
    stream = nullptr;
    clock.release (follower);
    follower = {};
}

void NodeStream::rename (const std::string& name)
{
    const spa_dict_item items[] = { { PW_KEY_NODE_DESCRIPTION, name.c_str() }, { PW_KEY_NODE_NICK, name.c_str() } };
    const spa_dict dict = SPA_DICT_INIT_ARRAY (items);
    if (stream != nullptr)
        pw_stream_update_properties (stream, &dict);
}

uint32_t NodeStream::nodeID() const
{
    const uint32_t id = stream != nullptr ? pw_stream_get_node_id (stream) : SPA_ID_INVALID;
    return id == SPA_ID_INVALID ? 0 : id;
}

void NodeStream::onProcess (void* data)
{
    // PipeWire's data thread: no lock, no allocation, no log (the real-time check watches it).
    auto& self = *static_cast<NodeStream*> (data);
    detail::IOCycleScope cycle;
    self.clock.follow (self.stream, self.follower);
    const uint32_t stride = (uint32_t) sizeof (float) * self.channels;
    if (self.role == Role::source)
    {
        auto* buffer = pw_stream_dequeue_buffer (self.stream);
        if (buffer == nullptr)
            return;
        auto& d = buffer->buffer->datas[0];
        if (d.data != nullptr && stride > 0)
        {
            uint32_t frames = buffer->requested > 0 ? (uint32_t) buffer->requested : 1024;
            frames = std::min (frames, d.maxsize / stride);
            self.audio->toGraph.pull (static_cast<float*> (d.data), frames, self.channels);
            d.chunk->offset = 0;
            d.chunk->stride = (int32_t) stride;
            d.chunk->size = frames * stride;
        }
        pw_stream_queue_buffer (self.stream, buffer);
        return;
    }
    // Whatever arrived since the last call, so that no buffer waits a cycle (or is dropped).
    while (auto* buffer = pw_stream_dequeue_buffer (self.stream))
    {
        auto& d = buffer->buffer->datas[0];
        // A sink's own input is every client mixed: each client's audio comes through its tap.
        if (self.role == Role::tap && d.data != nullptr && stride > 0)
        {
            const uint32_t offset = std::min (d.chunk->offset, d.maxsize);
            const uint32_t size = std::min (d.chunk->size, d.maxsize - offset);
            self.audio->fromGraph.push (reinterpret_cast<const float*> (static_cast<const uint8_t*> (d.data) + offset), size / stride, self.channels);
        }
        pw_stream_queue_buffer (self.stream, buffer);
    }
}

} // namespace casim::server
