#include "NodeStreams.h"

#include "../src/IOEngine.h"
#include "../src/pipewire/PipeWireStreamSupport.h"

#include <pipewire/pipewire.h>
#include <spa/node/io.h>
#include <spa/param/props.h>

#include <algorithm>
#include <cstdlib>

namespace casim::server
{
namespace
{
/** Where the timeline starts: a second in, so the quanta before the first cycle have times too. */
constexpr int64_t kTimelineOrigin = detail::kTicksPerSecond;

/** A leap of the driver's position beyond this many cycles is a restart of its clock, not cycles
    the host missed. */
constexpr uint64_t kLongestMiss = 64;

/** How far a source node reads behind the cycle's writers: a quantum, so that a client's tap that
    runs late into the next cycle still hands its audio over before it is read. Up to quanta of
    4096 frames (PipeWire's default largest is 2048): the plug-in's rings hold 16384 frames, and
    writer and reader then span three quanta of them. */
int64_t readMargin (int64_t quantumFrames)
{
    return quantumFrames <= 4096 ? quantumFrames : 0;
}
} // namespace

bool GraphTime::cycle (const spa_io_position* p, Cycle& out) noexcept
{
    if (p == nullptr || p->clock.rate.num == 0 || p->clock.rate.denom == 0 || p->clock.duration == 0)
        return false;
    const auto& clock = p->clock;
    const int64_t t = detail::ticksPerFrame ((Float64) clock.rate.denom / clock.rate.num);
    if (t <= 0)
        return false;
    if (running && clock.id == driver && clock.position == position && t == tpf)
    {
        out = last; // another stream of the same cycle
        return true;
    }
    // Each cycle goes on where the latest one ended: a driver cycle that none of the host's nodes
    // ran in (this thread woke late, and PipeWire ran its nodes once for both) lost nothing, its
    // clients' audio waits in their queues and comes a cycle late. The cycles such a leap left
    // behind may still be taken by late calls at this position (lateCycle); those that are not
    // are counted as missed once the driver moves on. Another driver or rate, or a position that
    // ran back or leapt, goes on the same way, counted as a restart of the clock.
    int64_t start = kTimelineOrigin;
    uint64_t cycles = 1;
    if (running)
    {
        start = end;
        const uint64_t taken = (uint64_t) ((end - last.start) / std::max<int64_t> (1, last.duration));
        if (leap > taken)
            missedCount.fetch_add (leap - taken, std::memory_order_relaxed);
        const uint64_t expected = (uint64_t) (last.duration / tpf);
        if (clock.id != driver || t != tpf || clock.position < position + expected
            || clock.position - position - expected > kLongestMiss * (uint64_t) clock.duration)
            rebaseCount.fetch_add (1, std::memory_order_relaxed);
        else
            cycles = 1 + (clock.position - position - expected) / clock.duration;
    }
    driver = clock.id;
    tpf = t;
    running = true;
    position = clock.position;
    leap = cycles;
    last = { start, (int64_t) clock.duration * t, t };
    end = start + last.duration;
    cycleCount.fetch_add (1, std::memory_order_relaxed);
    out = last;
    return true;
}

bool GraphTime::lateCycle (const Cycle& after, Cycle& out) noexcept
{
    const int64_t next = after.start + after.duration;
    if (! running || after.start < last.start || after.duration != last.duration || next >= last.start + (int64_t) leap * last.duration)
        return false;
    out = { next, last.duration, last.tpf };
    end = std::max (end, next + last.duration);
    return true;
}

GraphTime::Counts GraphTime::counts() const noexcept
{
    return { cycleCount.load (std::memory_order_relaxed), rebaseCount.load (std::memory_order_relaxed),
             outOfStep.load (std::memory_order_relaxed), realigned.load (std::memory_order_relaxed),
             missedCount.load (std::memory_order_relaxed) };
}

//==============================================================================
NodeStream::NodeStream (Role r, std::shared_ptr<HostedIO> hosted, UInt32 channelCount, Float64 sampleRate, GraphTime& t, GraphListener* l)
    : role (r), io (std::move (hosted)), channels (channelCount), tpf (detail::ticksPerFrame (sampleRate)), time (t), listener (l)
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
        // Its group puts it on the driver of the others; unlinked, it is not woken each cycle (it
        // is inactive then, see setActive).
        pw_properties_set (props, PW_KEY_NODE_ALWAYS_PROCESS, "false");
    }
    stream = pw_stream_new (core, device.name.c_str(), props); // takes props
    if (stream == nullptr)
        return false;
    static const pw_stream_events events = [] {
        pw_stream_events e {};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.process = &NodeStream::onProcess;
        e.state_changed = [] (void* data, pw_stream_state, pw_stream_state state, const char*) { onStateChanged (data, state == PW_STREAM_STATE_STREAMING); };
        e.io_changed = &NodeStream::onIOChanged;
        e.control_info = [] (void* data, uint32_t id, const pw_stream_control* control) {
            if (control != nullptr)
                onControl (data, id, control->values, control->n_values);
        };
        return e;
    }();
    pw_stream_add_listener (stream, &hook, &events, this);
    const std::vector<uint32_t> stereo { SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR };
    active = role == Role::tap;
    const auto flags = (pw_stream_flags) (PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS | (active ? 0 : PW_STREAM_FLAG_INACTIVE));
    // A sink or a tap takes what clients play (its input); a source gives them its output.
    return detail::pw::connectFloatStream (stream, role == Role::source ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, flags,
                                           (uint32_t) device.sampleRate, channels, channels == 2 ? stereo : std::vector<uint32_t> {});
}

void NodeStream::disconnect()
{
    if (stream != nullptr)
        pw_stream_destroy (stream); // no process call runs after it
    stream = nullptr;
    position.store (nullptr);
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

void NodeStream::onStateChanged (void* data, bool)
{
    static_cast<NodeStream*> (data)->fresh.store (true, std::memory_order_relaxed);
}

void NodeStream::onIOChanged (void* data, uint32_t id, void* area, uint32_t size)
{
    if (id == SPA_IO_Position)
        static_cast<NodeStream*> (data)->position.store (area != nullptr && size >= sizeof (spa_io_position) ? static_cast<spa_io_position*> (area)
                                                                                                             : nullptr,
                                                         std::memory_order_release);
}

void NodeStream::onControl (void* data, uint32_t id, const float* values, uint32_t count)
{
    // The loop thread: someone (a mixer application, the session manager, we) set the node's Props.
    auto& self = *static_cast<NodeStream*> (data);
    if (id == SPA_PROP_channelVolumes && count > 0)
        self.reported.volumes.assign (values, values + count);
    else if (id == SPA_PROP_mute && count > 0)
        self.reported.mute = values[0] >= 0.5f;
    else
        return;
    self.reported.known = ! self.reported.volumes.empty();
    ++self.reported.reports;
    if (self.listener != nullptr)
        self.listener->graphChanged();
}

void NodeStream::setActive (bool wanted)
{
    if (stream == nullptr || wanted == active)
        return;
    active = wanted;
    pw_stream_set_active (stream, wanted);
}

void NodeStream::setControls (float volume, bool mute)
{
    if (stream == nullptr || channels == 0)
        return;
    std::vector<float> volumes (channels, volume);
    float muted = mute ? 1.0f : 0.0f;
    pw_stream_set_control (stream, SPA_PROP_channelVolumes, (uint32_t) volumes.size(), volumes.data(), SPA_PROP_mute, 1u, &muted, 0);
}

NodeStream::Placement NodeStream::place (int64_t due, UInt32 frames, int64_t margin, bool exactRate) noexcept
{
    Placement p { due, 0 };
    const int64_t tolerance = exactRate ? 0 : std::max<int64_t> (8, frames / 8);
    const bool writer = role != Role::source;
    const bool restarted = fresh.exchange (false, std::memory_order_relaxed);
    if (restarted)
        lag = 0;
    else if (next != due)
    {
        // A stream goes on from its last block while that stays within the readers' margin
        // behind its cycle's time: a writer (a client that ran late into this cycle hands its last
        // cycle's audio over now and may catch up with a second block in it, one whose queue holds
        // a block stays a quantum behind) and a reader (called once for two cycles) alike, so a
        // path keeps its delay and nothing is lost or played twice. Neither goes ahead of its
        // cycle's time: a reader ahead would read where a writer a margin behind writes later,
        // and a writer ahead for good would move its path's delay. A converting adapter hands
        // over a frame more or less now and then: a jitter's width more is allowed. Beyond that,
        // a cycle of this stream's was really lost: it realigns, counted. A writer that fell
        // further behind goes on at the back of the margin (a jitter's width inside it: further
        // back, the readers would find the end of their block unwritten in every cycle), leaving
        // silence in the gap; one ahead leaves out what it handed over already (the plug-in adds
        // a client's writes of one time), and a whole block so, it still goes on from where it
        // ended; a reader behind goes on at its cycle's time, one ahead hands over silence and
        // waits for its time (it never reads a time twice).
        const int64_t off = next - due;
        if (off >= -margin - (writer ? 0 : tolerance) && off <= tolerance)
            p.start = next;
        else
        {
            time.noteRealigned();
            if (writer && off > 0)
            {
                p.skip = (UInt32) std::min<int64_t> (frames, off);
                p.start = due + p.skip;
            }
            else if (writer)
                p.start = due - margin + tolerance;
            else if (off > 0)
            {
                p.start = next;
                p.silent = true;
                return p;
            }
        }
    }
    // A callback out of step: its block's distance from the cycle's time changed (it ran late, or
    // twice in a cycle), beyond a conversion's jitter.
    const int64_t off = p.start - (int64_t) p.skip - due;
    if (std::abs (off - lag) > tolerance)
        time.noteOutOfStep();
    lag = off;
    // Only a restart goes back over what the stream handed over.
    next = restarted ? p.start + (frames - p.skip) : std::max (next, p.start + (int64_t) (frames - p.skip));
    return p;
}

void NodeStream::onProcess (void* data)
{
    // PipeWire's data thread: no lock, no allocation, no log (the real-time check watches it).
    auto& self = *static_cast<NodeStream*> (data);
    detail::IOCycleScope cycle;
    GraphTime::Cycle first;
    const bool timed = self.time.cycle (self.position.load (std::memory_order_acquire), first);
    const int64_t tpf = self.tpf;
    const bool exact = first.tpf == tpf;
    const uint32_t stride = (uint32_t) sizeof (float) * self.channels;
    if (self.role == Role::source)
    {
        auto* buffer = pw_stream_dequeue_buffer (self.stream);
        if (buffer == nullptr)
            return;
        auto& d = buffer->buffer->datas[0];
        if (d.data != nullptr && stride > 0)
        {
            uint32_t frames = buffer->requested > 0 ? (uint32_t) buffer->requested : timed ? (uint32_t) (first.duration / tpf)
                                                                                           : 1024;
            frames = std::min (frames, d.maxsize / stride);
            auto* out = static_cast<float*> (d.data);
            if (timed && self.io != nullptr)
            {
                const auto pl = self.placeBlock (first, frames, exact);
                if (pl.silent)
                    std::fill (out, out + (size_t) frames * self.channels, 0.0f);
                else
                    self.io->input (pl.start, frames, out);
            }
            else
                std::fill (out, out + (size_t) frames * self.channels, 0.0f);
            d.chunk->offset = 0;
            d.chunk->stride = (int32_t) stride;
            d.chunk->size = frames * stride;
        }
        pw_stream_queue_buffer (self.stream, buffer);
        return;
    }
    // A sink's own input is every client mixed: each client's audio comes through its tap, which
    // hands it to the device as the client's output at this cycle's time.
    while (auto* buffer = pw_stream_dequeue_buffer (self.stream))
    {
        auto& d = buffer->buffer->datas[0];
        if (self.role == Role::tap && timed && self.io != nullptr && d.data != nullptr && stride > 0)
        {
            const uint32_t offset = std::min (d.chunk->offset, d.maxsize);
            const uint32_t frames = std::min (d.chunk->size, d.maxsize - offset) / stride;
            const auto* samples = reinterpret_cast<const float*> (static_cast<const uint8_t*> (d.data) + offset);
            const auto p = self.placeBlock (first, frames, exact);
            if (p.skip < frames)
                self.io->output (p.start, frames - p.skip, samples + (size_t) p.skip * self.channels);
        }
        pw_stream_queue_buffer (self.stream, buffer);
    }
}

NodeStream::Placement NodeStream::placeBlock (const GraphTime::Cycle& first, uint32_t frames, bool exactRate) noexcept
{
    if (first.start != positionStart)
        positionStart = first.start, slot = first, cycleFrames = 0;
    takeLateCycle (frames, exactRate);
    // A source reads the quantum before the last one: this cycle's writers (the clients' taps) run
    // later in it, and the last cycle's may still be running (a client that ran late into this one).
    const int64_t margin = readMargin (slot.duration / tpf);
    const int64_t due = role == Role::source ? (slot.start - slot.duration) / tpf - margin + cycleFrames : slot.start / tpf + cycleFrames;
    const auto p = place (due, frames, margin, exactRate);
    cycleFrames += frames;
    return p;
}

void NodeStream::takeLateCycle (uint32_t frames, bool exactRate) noexcept
{
    // A converting adapter may call more than once in a cycle, each for a part of its quantum. A
    // call after a whole quantum is one the host's thread woke too late for: it takes the cycle
    // the driver left behind, when the leap to this position left one.
    const int64_t quantum = slot.duration / tpf;
    const int64_t tolerance = exactRate ? 0 : std::max<int64_t> (8, quantum / 8);
    GraphTime::Cycle later;
    if (quantum > 0 && cycleFrames + (int64_t) frames > quantum + tolerance && time.lateCycle (slot, later))
        slot = later, cycleFrames = 0;
}

} // namespace casim::server
