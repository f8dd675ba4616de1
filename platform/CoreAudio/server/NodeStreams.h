// The host's PipeWire streams. Each runs its part of the plug-in's IO cycle in its own process
// callback, on PipeWire's data thread, for exactly the frames the graph gives: a client's tap hands
// that client's output to the device at the cycle's sample time, a source node reads the device's
// input a quantum behind that (its writers run later in the same cycle, or late into the next).
// The plug-in's sample times are the graph's cycles, so nothing lies between the two clocks.
#pragma once

#include <CoreAudioSim/PlugInServer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <spa/utils/hook.h>

struct pw_core;
struct pw_stream;
struct spa_io_position;

namespace casim::server
{

/** Every node of the host is in this group, so one driver runs them all in each graph cycle. */
inline constexpr const char* kNodeGroup = "olvex-audio-server";

/** The graph's cycles as one timeline of the cycles the host ran in: every stream of a graph
    cycle finds the same start (a new position of the driver is a new cycle), and each cycle goes on
    where the one before ended, so a stream that goes on from its last block stays on time. A
    driver cycle that no node of the host ran in (its thread woke late, and PipeWire ran its nodes
    once for both cycles) is not a gap: the clients' audio of it comes a cycle late (it waits in
    their queues) and the readers were not run in it either, so nothing of it was lost. Such a
    cycle's trigger may still come as a late call at the next position: a stream called again
    there after a whole quantum takes the cycle the driver left behind (lateCycle). A new driver or
    rate, a position that runs back or leaps goes on from where the last cycle ended. Only
    PipeWire's data thread uses it, but for the counters. */
class GraphTime
{
public:
    struct Cycle
    {
        int64_t start = 0;    // timeline ticks (casim's: every common rate divides a second of them)
        int64_t duration = 0; // ticks of the quantum
        int64_t tpf = 0;      // ticks per frame of the graph's rate
    };

    /** The cycle the driver's position describes; false before the graph runs. */
    bool cycle (const spa_io_position* position, Cycle& out) noexcept;
    /** A stream called again at the driver's position after a whole quantum in `after`: the
        cycle after it, when the driver's leap to this position left one that no stream took
        (a late call of a cycle the host's thread woke too late for); false otherwise. */
    bool lateCycle (const Cycle& after, Cycle& out) noexcept;

    /** A stream's callback was not at its cycle's time (it ran late into the next cycle, or twice
        in one). */
    void noteOutOfStep() noexcept { outOfStep.fetch_add (1, std::memory_order_relaxed); }
    /** A stream could not go on from its last block and went on at the cycle's time instead: a
        gap or an overlap on the plug-in's timeline. */
    void noteRealigned() noexcept { realigned.fetch_add (1, std::memory_order_relaxed); }

    struct Counts
    {
        uint64_t cycles = 0, rebases = 0, outOfStep = 0, realigned = 0;
        uint64_t missed = 0; // cycles of the driver that no node of the host ran in, not even late
    };
    Counts counts() const noexcept;

private:
    uint64_t driver = ~0ull;
    uint64_t position = 0;
    int64_t tpf = 0;
    Cycle last {};     // the first cycle of the driver's latest position
    uint64_t leap = 1; // driver cycles since the position before it (cycles late calls may take)
    int64_t end = 0;   // where the latest cycle handed out ends
    bool running = false;
    std::atomic<uint64_t> cycleCount { 0 }, rebaseCount { 0 }, outOfStep { 0 }, realigned { 0 }, missedCount { 0 };
};

/** Told when the graph changed in a way that may need a sync (any thread). */
class GraphListener
{
public:
    virtual ~GraphListener() = default;
    virtual void graphChanged() {}
    /** Loop lock held, not on the loop thread: the daemon has answered everything asked before,
        or timeoutMs passed (false). */
    virtual bool roundTripLocked (int /*timeoutMs*/) { return true; }
};

/** What a device needs published in the graph. */
struct PublishedDevice
{
    std::string uid, name;
    UInt32 inputChannels = 0, outputChannels = 0;
    Float64 sampleRate = 48000.0;
    UInt32 clockDomain = 0;
    bool hidden = false;
};

/** One stream of the host. */
class NodeStream
{
public:
    enum class Role
    {
        sink,   // a device's output side as an Audio/Sink node: what every client plays lands here,
                // and is taken from each client's own tap instead
        source, // a device's input side as an Audio/Source node
        tap     // one client's links into a sink, mirrored: that client's audio alone
    };

    /** io: the client's hosted IO on the device (a source: the graph client's; a sink: none).
        listener: told when the node's volume or mute changed. */
    NodeStream (Role role, std::shared_ptr<HostedIO> io, UInt32 channels, Float64 sampleRate, GraphTime& time,
                GraphListener* listener = nullptr);
    ~NodeStream();
    NodeStream (const NodeStream&) = delete;
    NodeStream& operator= (const NodeStream&) = delete;

    /** Under the loop's lock. nodeName and mediaClass are those of the node (sink and source). */
    bool connect (pw_core* core, const PublishedDevice& device, const std::string& nodeName, const char* mediaClass);
    /** Under the loop's lock; after it returns no process call runs. */
    void disconnect();
    /** Under the loop's lock. */
    void rename (const std::string& name);
    /** Under the loop's lock: the node's id in the graph, 0 until it is there. */
    uint32_t nodeID() const;

    /** The node's volume (linear, per channel) and mute as the graph last reported them. */
    struct Controls
    {
        std::vector<float> volumes;
        bool mute = false;
        bool known = false;   // reported at least once
        uint64_t reports = 0; // moves on with each report
    };
    /** Under the loop's lock. */
    Controls controls() const { return reported; }
    /** Under the loop's lock: sets the node's volume on every channel, and its mute. */
    void setControls (float volume, bool mute);
    /** Under the loop's lock: a sink or source node is processed only while active, which it is
        while something links to it (it starts inactive); a tap always is. */
    void setActive (bool active);

private:
    friend struct NodeStreamTestAccess;
    static void onProcess (void* data);
    static void onStateChanged (void* data, bool streaming);
    static void onIOChanged (void* data, uint32_t id, void* area, uint32_t size);
    static void onControl (void* data, uint32_t id, const float* values, uint32_t count);
    /** Where a block due at `due` goes on the device's timeline: on from the previous block while
        that stays within the readers' margin (and a rate conversion's jitter) of it either way,
        else at `due` (a writer behind: at the back of the margin), its first `skip` frames left
        out where a writer wrote those times already. */
    struct Placement
    {
        int64_t start;
        UInt32 skip;
        bool silent = false; // a reader ahead beyond the margin: silence, and it waits
    };
    Placement place (int64_t due, UInt32 frames, int64_t margin, bool exactRate) noexcept;
    /** A callback's block of `frames` at the driver's position whose first cycle is `first`: its
        cycle (a late one, see takeLateCycle), its time in that cycle, and where it goes. */
    Placement placeBlock (const GraphTime::Cycle& first, uint32_t frames, bool exactRate) noexcept;
    /** Before a block of `frames`: a call after a whole quantum in its cycle takes a late cycle. */
    void takeLateCycle (uint32_t frames, bool exactRate) noexcept;

    const Role role;
    const std::shared_ptr<HostedIO> io;
    const UInt32 channels;
    const int64_t tpf; // ticks per frame of the device's rate
    GraphTime& time;
    GraphListener* const listener;
    Controls reported; // the loop thread's
    bool active = false; // under the loop's lock
    pw_stream* stream = nullptr;
    spa_hook hook {};
    std::atomic<const spa_io_position*> position { nullptr };
    std::atomic<bool> fresh { true }; // (re)started: its next block begins afresh
    // The data thread's.
    int64_t next = 0;                  // where its next block would follow on
    int64_t lag = 0;                   // its latest block's distance from its cycle's time
    int64_t positionStart = INT64_MIN; // the first cycle of the driver's position of its latest call
    GraphTime::Cycle slot {};          // the cycle its latest call ran in (a late one, or that first)
    int64_t cycleFrames = 0;           // frames it handled in that cycle
};

} // namespace casim::server
