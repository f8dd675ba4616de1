#include "ProcNodes.h"
#include "PipeWireCounters.h"
#include "PipeWireEndpoint.h"
#include "PipeWireRequests.h"

#include <pipewire/filter.h>
#include <pipewire/pipewire.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>

namespace casim::detail::pw
{
namespace
{
uint64_t nanoseconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (uint64_t) t.tv_sec * 1000000000u + (uint64_t) t.tv_nsec;
}

// PipeWire maps a port's buffers on its loop thread and passes them to the data thread through a
// lock-free queue of its own, which ThreadSanitizer cannot see (the library is not built with it).
// It queues an output buffer before add_buffer tells us of it, so a cycle may take the buffer first
// and its first write looked like a race with the mapping. Under the checker a taken buffer is
// touched only once its port was told of one (a port's buffers are all mapped before the first is
// queued): that count is the hand-over it sees. Other builds touch what PipeWire gives them.
class BufferHandOver
{
public:
    explicit BufferHandOver ([[maybe_unused]] size_t ports)
#if defined(__SANITIZE_THREAD__)
        : buffers (ports)
#endif
    {
    }

    /** Loop thread: `port`, one of `ports`, was told of a buffer added (+1) or removed (-1). */
    void told ([[maybe_unused]] const std::vector<void*>& ports, [[maybe_unused]] void* port, [[maybe_unused]] int change) noexcept
    {
#if defined(__SANITIZE_THREAD__)
        if (auto it = std::find (ports.begin(), ports.end(), port); it != ports.end())
            buffers[(size_t) (it - ports.begin())].fetch_add (change, std::memory_order_acq_rel);
#endif
    }

    /** Data thread, after taking a buffer of port number `port`. */
    bool mayTouch ([[maybe_unused]] size_t port) const noexcept
    {
#if defined(__SANITIZE_THREAD__)
        return buffers[port].load (std::memory_order_acquire) > 0;
#else
        return true;
#endif
    }

private:
#if defined(__SANITIZE_THREAD__)
    std::vector<std::atomic<int>> buffers; // a port's buffers added less those removed
#endif
};
} // namespace

struct ProcNodes::Node
{
    enum class Kind
    {
        capture,
        monitor,
        playback
    };

    /** The device node port one of ours is linked with. */
    struct Target
    {
        std::string nodeName; // empty: a channel of no PipeWire device, left silent
        Kind kind = Kind::capture;
        UInt32 channel = 0;
        bool operator== (const Target&) const = default;
    };

    /** A link we made; the daemon removes it when a port goes. */
    struct Link
    {
        explicit Link (pw_proxy* p) : proxy (p)
        {
            static const pw_proxy_events events = [] {
                pw_proxy_events e {};
                e.version = PW_VERSION_PROXY_EVENTS;
                e.removed = [] (void* data) { static_cast<Link*> (data)->gone = true; };
                return e;
            }();
            pw_proxy_add_listener (proxy, &hook, &events, this);
        }
        ~Link()
        {
            spa_hook_remove (&hook);
            pw_proxy_destroy (proxy);
        }
        pw_proxy* proxy;
        spa_hook hook {};
        bool gone = false;
    };
    using LinkKey = std::array<uint32_t, 4>; // output node, output port, input node, input port

    Node (AudioObjectID d, std::vector<Target> in, std::vector<Target> out)
        : device (d), inputs (std::move (in)), outputs (std::move (out)), inBuffers (inputs.size(), nullptr), outBuffers (outputs.size(), nullptr),
          inHandOver (inputs.size()), outHandOver (outputs.size())
    {
    }

    ~Node()
    {
        links.clear();
        if (filter != nullptr)
            pw_filter_destroy (filter); // after it returns, no process call runs
    }

    bool connect (pw_core* core, UInt32 bufferFrames, Float64 rate)
    {
        char latency[32];
        std::snprintf (latency, sizeof (latency), "%u/%u", bufferFrames, (unsigned) rate);
        // No media class: the session manager leaves the node alone; its links are ours.
        auto* props = pw_properties_new (PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Duplex", PW_KEY_MEDIA_ROLE, "Production",
                                         PW_KEY_NODE_NAME, "OLVEX App", PW_KEY_NODE_LATENCY, latency, nullptr);
        filter = pw_filter_new (core, "OLVEX App", props); // takes props
        if (filter == nullptr)
            return false;
        static const pw_filter_events events = [] {
            pw_filter_events e {};
            e.version = PW_VERSION_FILTER_EVENTS;
            e.process = &Node::onProcess;
            e.add_buffer = [] (void* data, void* port, pw_buffer*) { static_cast<Node*> (data)->buffersTold (port, 1); };
            e.remove_buffer = [] (void* data, void* port, pw_buffer*) { static_cast<Node*> (data)->buffersTold (port, -1); };
            e.state_changed = &Node::onState;
            return e;
        }();
        pw_filter_add_listener (filter, &hook, &events, this);
        auto addPorts = [&] (pw_direction direction, size_t count, std::vector<void*>& ports) {
            for (size_t i = 0; i < count; ++i)
            {
                char name[32];
                std::snprintf (name, sizeof (name), "%s_%zu", direction == PW_DIRECTION_INPUT ? "input" : "output", i + 1);
                auto* portProps = pw_properties_new (PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, name, nullptr);
                if (void* port = pw_filter_add_port (filter, direction, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0, portProps, nullptr, 0))
                    ports.push_back (port);
            }
            return ports.size() == count;
        };
        if (! addPorts (PW_DIRECTION_INPUT, inputs.size(), inPorts) || ! addPorts (PW_DIRECTION_OUTPUT, outputs.size(), outPorts))
            return false;
        return pw_filter_connect (filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) == 0;
    }

    /** PipeWire's data thread, once per graph cycle: the plan runs for the cycle's frames. */
    static void onProcess (void* data, spa_io_position* position)
    {
        auto& self = *static_cast<Node*> (data);
        IOCycleScope cycle; // the real-time check watches PipeWire's data thread too
        const auto began = nanoseconds();
        if (position == nullptr || position->clock.duration == 0)
            return;
        const auto frames = (UInt32) std::min<uint64_t> (position->clock.duration, UINT32_MAX);
        for (size_t i = 0; i < self.inPorts.size(); ++i)
        {
            const auto* in = static_cast<const float*> (pw_filter_get_dsp_buffer (self.inPorts[i], frames)); // null: not linked
            self.inBuffers[i] = self.inHandOver.mayTouch (i) ? in : nullptr;
        }
        for (size_t i = 0; i < self.outPorts.size(); ++i)
        {
            auto* out = static_cast<float*> (pw_filter_get_dsp_buffer (self.outPorts[i], frames));
            if (! self.outHandOver.mayTouch (i))
                out = nullptr;
            if (out != nullptr)
                std::fill (out, out + frames, 0.0f);
            self.outBuffers[i] = out;
        }
        engine().runGraphCycle (self.device, frames, (int64_t) position->clock.position, self.inBuffers.data(), self.inBuffers.size(),
                                self.outBuffers.data(), self.outBuffers.size());
        counters.cycles.fetch_add (1, std::memory_order_relaxed);
        counters.busyNanoseconds.fetch_add (nanoseconds() - began, std::memory_order_relaxed);
    }

    void buffersTold (void* port, int change) noexcept
    {
        inHandOver.told (inPorts, port, change);
        outHandOver.told (outPorts, port, change);
    }

    static void onState (void* data, pw_filter_state, pw_filter_state state, const char* error)
    {
        auto& self = *static_cast<Node*> (data);
        if (state == PW_FILTER_STATE_ERROR)
            std::fprintf (stderr, "PipeWire: the IO node of device %u failed (%s)\n", (unsigned) self.device, error != nullptr ? error : "");
    }

    /** Loop lock held: links to every target port that is there, once ours are. Taps come last: a
        sink's monitor read by the node that plays into the sink closes a loop, and PipeWire lets the
        link that closes it carry the previous cycle, so the tap hears what the sink took in the
        cycle before while the playback itself loses nothing. */
    /** Makes at most `budget` new links (counting it down). */
    void link (pw_core* core, const PortDirectory& directory, size_t& budget)
    {
        for (auto it = links.begin(); it != links.end();)
            it = it->second->gone ? links.erase (it) : std::next (it);
        const uint32_t self = filter != nullptr ? pw_filter_get_node_id (filter) : SPA_ID_INVALID;
        if (self == SPA_ID_INVALID)
            return;
        const auto mineIn = directory.portsOfNode (self, false), mineOut = directory.portsOfNode (self, true);
        if (mineIn.size() != inputs.size() || mineOut.size() != outputs.size())
            return; // our ports are not all announced yet

        std::map<std::string, NodePorts> known;
        auto portOf = [&] (const Target& t, uint32_t& node) -> uint32_t {
            if (t.nodeName.empty())
                return SPA_ID_INVALID;
            auto it = known.find (t.nodeName);
            if (it == known.end())
                it = known.emplace (t.nodeName, directory.portsOf (t.nodeName)).first;
            const auto& ports = t.kind == Kind::playback ? it->second.playback : t.kind == Kind::monitor ? it->second.monitor
                                                                                                         : it->second.capture;
            node = it->second.node;
            return t.channel < ports.size() ? ports[t.channel] : SPA_ID_INVALID;
        };
        std::vector<LinkKey> wanted;
        auto wantInputs = [&] (Kind kind) {
            for (size_t i = 0; i < inputs.size(); ++i)
                if (uint32_t node = 0, port = inputs[i].kind == kind ? portOf (inputs[i], node) : SPA_ID_INVALID; port != SPA_ID_INVALID)
                    wanted.push_back ({ node, port, self, mineIn[i] });
        };
        wantInputs (Kind::capture);
        for (size_t i = 0; i < outputs.size(); ++i)
            if (uint32_t node = 0, port = portOf (outputs[i], node); port != SPA_ID_INVALID)
                wanted.push_back ({ self, mineOut[i], node, port });
        wantInputs (Kind::monitor);

        for (auto it = links.begin(); it != links.end();)
            it = std::find (wanted.begin(), wanted.end(), it->first) == wanted.end() ? links.erase (it) : std::next (it);
        for (const auto& key : wanted)
        {
            if (links.count (key) != 0)
                continue;
            if (budget == 0)
                return;
            --budget;
            if (auto* proxy = makeLink (core, key[0], key[1], key[2], key[3]))
                links.emplace (key, std::make_unique<Link> (proxy));
        }
    }

    const AudioObjectID device;
    const std::vector<Target> inputs, outputs; // our ports, in the plan's channel order
    pw_filter* filter = nullptr;
    spa_hook hook {};
    std::vector<void*> inPorts, outPorts;
    std::vector<const float*> inBuffers; // the data thread's, sized once
    std::vector<float*> outBuffers;
    BufferHandOver inHandOver, outHandOver;
    std::map<LinkKey, std::unique_ptr<Link>> links;
};

namespace
{
using Target = ProcNodes::Node::Target;
using Kind = ProcNodes::Node::Kind;

std::vector<Target> targetsOf (const std::vector<GraphPlan::Range>& ranges, bool output)
{
    std::vector<Target> targets;
    for (const auto& range : ranges)
    {
        const auto* endpoint = dynamic_cast<const PipeWireEndpoint*> (range.endpoint.get());
        for (UInt32 c = 0; c < range.channels; ++c)
        {
            Target t;
            t.channel = range.firstChannel + c;
            if (endpoint != nullptr)
            {
                const auto& layout = endpoint->layout;
                t.kind = output ? Kind::playback : range.fromPlayed ? Kind::monitor
                                                                    : Kind::capture;
                t.nodeName = t.kind == Kind::capture && ! layout.captureNodeName.empty() ? layout.captureNodeName : layout.nodeName;
            }
            targets.push_back (std::move (t));
        }
    }
    return targets;
}
} // namespace

ProcNodes::ProcNodes (std::shared_ptr<Connection> c, const PortDirectory& d) : connection (std::move (c)), directory (d)
{
}

ProcNodes::~ProcNodes()
{
    closeAll();
}

void ProcNodes::plansChanged (const std::vector<GraphPlan>& plans)
{
    pw_thread_loop_lock (connection->loop);
    for (auto it = nodes.begin(); it != nodes.end();)
    {
        auto plan = std::find_if (plans.begin(), plans.end(), [&] (const GraphPlan& p) { return p.device == it->first; });
        const bool same = connection->open && plan != plans.end() && targetsOf (plan->inputs, false) == it->second->inputs
                          && targetsOf (plan->outputs, true) == it->second->outputs;
        it = same ? std::next (it) : nodes.erase (it);
    }
    if (connection->open)
        for (const auto& plan : plans)
        {
            if (nodes.count (plan.device) != 0)
                continue;
            auto node = std::make_unique<Node> (plan.device, targetsOf (plan.inputs, false), targetsOf (plan.outputs, true));
            if (! node->connect (connection->core, plan.bufferFrames, plan.sampleRate))
            {
                std::fprintf (stderr, "PipeWire: no IO node for device %u\n", (unsigned) plan.device);
                continue;
            }
            nodes.emplace (plan.device, std::move (node));
        }
    graphChangedLocked();
    pw_thread_loop_unlock (connection->loop);
}

void ProcNodes::graphChangedLocked()
{
    if (! connection->open || linkRound != 0)
        return; // the daemon's answer to the last links re-runs this
    // A few links at a time, then a round trip: the daemon's answers to many new links at once
    // (buffers, activations) carry more descriptors than one write of its connection takes, and
    // the library (0.3.65) can then hand a port a descriptor that is not its own.
    size_t budget = kLinksPerRound;
    for (auto& [device, node] : nodes)
        node->link (connection->core, directory, budget);
    if (budget < kLinksPerRound)
        linkRound = std::max (pw_core_sync (connection->core, PW_ID_CORE, 0), 1);
}

void ProcNodes::coreDoneLocked (int seq)
{
    if (linkRound == 0 || seq < linkRound)
        return;
    linkRound = 0;
    graphChangedLocked();
}

void ProcNodes::closeAll()
{
    pw_thread_loop_lock (connection->loop);
    nodes.clear();
    pw_thread_loop_unlock (connection->loop);
}

} // namespace casim::detail::pw
