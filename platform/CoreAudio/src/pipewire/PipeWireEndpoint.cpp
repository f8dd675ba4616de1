#include "PipeWireEndpoint.h"
#include "PipeWireStreamSupport.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <cstdio>
#include <ctime>

namespace casim::detail::pw
{

struct PipeWireEndpoint::Stream
{
    enum class Kind
    {
        capture,
        monitor,
        playback
    };

    Stream (Kind k, PipeWireEndpoint& e, UInt32 channelCount) : kind (k), owner (e), channels (channelCount) {}

    ~Stream()
    {
        if (stream != nullptr)
            pw_stream_destroy (stream); // after it returns, no process call runs
        const void* self = this;
        owner.connection->clockStream.compare_exchange_strong (self, nullptr);
    }

    /** The graph moved on by a quantum: the HAL's cycles that fell due run here, on PipeWire's data
        thread, when this stream keeps the clock (the first one running does). */
    void tick (uint32_t frames) noexcept
    {
        auto& clock = owner.connection->clockStream;
        const void* keeper = clock.load (std::memory_order_acquire);
        if (keeper == nullptr && clock.compare_exchange_strong (keeper, this))
            keeper = this;
        if (keeper == this)
        {
            counters.cycles.fetch_add (1, std::memory_order_relaxed);
            engine().advanceExternal (frames, owner.layout.rate);
        }
    }

    static void onProcess (void* data)
    {
        auto& s = *static_cast<Stream*> (data);
        IOCycleScope cycle; // the real-time check watches PipeWire's data thread too
        const auto began = nanoseconds();
        auto* buffer = pw_stream_dequeue_buffer (s.stream);
        if (buffer == nullptr)
            return;
        auto& d = buffer->buffer->datas[0];
        const uint32_t stride = (uint32_t) sizeof (float) * s.channels;
        if (d.data != nullptr && stride > 0)
        {
            if (s.kind == Kind::playback)
            {
                uint32_t frames = buffer->requested > 0 ? (uint32_t) buffer->requested : s.owner.layout.bufferFrames;
                if (frames > d.maxsize / stride)
                    frames = d.maxsize / stride;
                s.tick (frames); // what falls due now is written before it is taken
                s.owner.playing.pull (static_cast<float*> (d.data), frames, s.channels);
                d.chunk->offset = 0;
                d.chunk->stride = (int32_t) stride;
                d.chunk->size = frames * stride;
            }
            else
            {
                const uint32_t offset = d.chunk->offset < d.maxsize ? d.chunk->offset : d.maxsize;
                uint32_t size = d.chunk->size;
                if (size > d.maxsize - offset)
                    size = d.maxsize - offset;
                const auto* from = reinterpret_cast<const float*> (static_cast<const uint8_t*> (d.data) + offset);
                auto& ring = s.kind == Kind::monitor ? s.owner.monitored : s.owner.captured;
                ring.push (from, size / stride, s.channels);
                s.tick (size / stride);
            }
        }
        pw_stream_queue_buffer (s.stream, buffer);
        counters.busyNanoseconds.fetch_add (nanoseconds() - began, std::memory_order_relaxed);
    }

    static uint64_t nanoseconds() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_MONOTONIC, &t);
        return (uint64_t) t.tv_sec * 1000000000u + (uint64_t) t.tv_nsec;
    }

    bool connect (pw_core* core, const NodeLayout& layout)
    {
        const auto& target = kind == Kind::capture && ! layout.captureNodeName.empty() ? layout.captureNodeName : layout.nodeName;
        char latency[32];
        std::snprintf (latency, sizeof (latency), "%u/%u", layout.bufferFrames, layout.rate);
        auto* props = pw_properties_new (PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, kind == Kind::playback ? "Playback" : "Capture",
                                         PW_KEY_MEDIA_ROLE, "Production", PW_KEY_NODE_NAME, "OLVEX App", PW_KEY_NODE_GROUP, "olvex-app", PW_KEY_TARGET_OBJECT, target.c_str(),
                                         PW_KEY_NODE_LATENCY, latency, PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
        if (kind == Kind::monitor)
            pw_properties_set (props, PW_KEY_STREAM_CAPTURE_SINK, "true");
        stream = pw_stream_new (core, "OLVEX App", props); // takes props
        if (stream == nullptr)
            return false;
        pw_stream_add_listener (stream, &hook, &processEvents<&Stream::onProcess>(), this);
        const auto& positions = kind == Kind::capture ? layout.inputPositions : layout.outputPositions;
        const auto flags = (pw_stream_flags) (PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
        return connectFloatStream (stream, kind == Kind::playback ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, flags, layout.rate, channels, positions);
    }

    const Kind kind;
    PipeWireEndpoint& owner;
    const UInt32 channels;
    pw_stream* stream = nullptr;
    spa_hook hook {};
};

PipeWireEndpoint::PipeWireEndpoint (std::shared_ptr<Connection> c, NodeLayout l)
    : layout (std::move (l)),
      connection (std::move (c)),
      captured (layout.inputChannels, marginFor (layout.bufferFrames)),
      monitored (layout.outputChannels, marginFor (layout.bufferFrames)),
      playing (layout.outputChannels, marginFor (layout.bufferFrames))
{
}

PipeWireEndpoint::~PipeWireEndpoint()
{
    closeStreams();
}

Connection::~Connection()
{
    if (loop != nullptr)
        pw_thread_loop_destroy (loop);
}

void PipeWireEndpoint::readInput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, float* const* dest) noexcept
{
    captured.read (sampleTime, frames, firstChannel, channels, dest);
}

void PipeWireEndpoint::writeOutput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, const float* const* src,
                                    AudioDeviceIOProcID) noexcept
{
    playing.add (sampleTime, frames, firstChannel, channels, src);
}

void PipeWireEndpoint::readPlayed (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, float* const* dest) noexcept
{
    monitored.read (sampleTime, frames, firstChannel, channels, dest);
}

OSStatus PipeWireEndpoint::setSetting (const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data)
{
    // Held throughout (it is recursive): the backend cannot stop and go while it hears the write.
    pw_thread_loop_lock (connection->loop);
    const OSStatus status = connection->open && connection->settings != nullptr
                              ? connection->settings->setNodeSetting (layout.nodeName, address, dataSize, data)
                              : kAudioHardwareNotRunningError;
    pw_thread_loop_unlock (connection->loop);
    return status;
}

void PipeWireEndpoint::ioStarted()
{
    std::lock_guard<std::mutex> lock (streamsMutex);
    pw_thread_loop_lock (connection->loop);
    if (connection->open)
    {
        captured.restart();
        monitored.restart();
        playing.restart();
        auto open = [&] (std::unique_ptr<Stream>& slot, Stream::Kind kind, UInt32 channels)
        {
            if (channels == 0 || slot != nullptr)
                return;
            slot = std::make_unique<Stream> (kind, *this, channels);
            if (! slot->connect (connection->core, layout))
                std::fprintf (stderr, "PipeWire: no stream to %s\n", layout.nodeName.c_str());
        };
        open (capture, Stream::Kind::capture, layout.inputChannels);
        open (playback, Stream::Kind::playback, layout.outputChannels);
        if (layout.monitor)
            open (monitorCapture, Stream::Kind::monitor, layout.outputChannels);
    }
    pw_thread_loop_unlock (connection->loop);
}

void PipeWireEndpoint::ioStopped()
{
    closeStreams();
}

void PipeWireEndpoint::closeStreams()
{
    std::lock_guard<std::mutex> lock (streamsMutex);
    closeStreamsLocked();
}

void PipeWireEndpoint::closeStreamsLocked()
{
    if (capture == nullptr && playback == nullptr && monitorCapture == nullptr)
        return;
    pw_thread_loop_lock (connection->loop);
    capture.reset();
    playback.reset();
    monitorCapture.reset();
    pw_thread_loop_unlock (connection->loop);
}

} // namespace casim::detail::pw
