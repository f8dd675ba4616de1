// The host's PipeWire streams and the audio they exchange with the plug-in's cycles. Every stream
// runs on PipeWire's data thread and moves the plug-in's clock on with the graph's, so the plug-in's
// IO cycles run in step with the graph; between a stream and the cycles, samples cross through
// lock-free rings.
#pragma once

#include "ClientIdentity.h"

#include <CoreAudioSim/PlugInServer.h>

#include "../src/pipewire/PipeWireRings.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <spa/utils/hook.h>

struct pw_core;
struct pw_stream;

namespace casim::server
{

/** Every node of the host is in this group, so one driver runs them all in each graph cycle. */
inline constexpr const char* kNodeGroup = "olvex-audio-server";

/** Audio between PipeWire's data thread and a device's cycles as one client's: what the graph
    plays into the device (render) and what the device's input gives the graph (capture). */
class NodeAudio final : public ClientAudio
{
public:
    NodeAudio (UInt32 outputChannels, UInt32 inputChannels);

    void render (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 count, float* interleaved) noexcept override;
    void capture (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 count, const float* interleaved) noexcept override;

    detail::pw::CaptureRing fromGraph; // pushed by a capture stream, read by the device's cycles
    detail::pw::PlaybackRing toGraph;  // added by the device's cycles, pulled by a source node

private:
    // Only the device's IO thread uses them.
    std::vector<float> planar;
    std::vector<float*> pointers;
};

/** The plug-in's clock domain follows the graph's clock. One of our streams keeps it: in each graph
    cycle it moves the domain on by the graph's time since its previous cycle (a stream's own count
    of the graph's frames). Another takes over when the keeper goes, or misses a cycle in which
    that other one ran (nothing links to it any more). */
class GraphClock
{
public:
    /** A stream's view of the graph's clock (its data thread's alone). */
    struct Follower
    {
        uint64_t ticks = 0;
        int64_t now = -1; // the graph's cycle time, ns; -1 before the first
    };

    /** PipeWire's data thread, inside a stream's process call. */
    void follow (pw_stream* stream, Follower& follower) noexcept;
    /** Any thread: the follower's stream is going. */
    void release (const Follower& follower) noexcept;
    /** Graph cycles that moved the plug-in's clock. */
    uint64_t cycles() const noexcept { return counted.load (std::memory_order_relaxed); }

private:
    /** A step longer than this (the graph stood still, or its rate changed) restarts the count
        instead of running a burst of cycles. */
    static constexpr uint64_t kLongestStep = 16384;
    std::atomic<const Follower*> keeper { nullptr };
    std::atomic<int64_t> keeperNow { -1 }; // the cycle the clock was last moved for
    std::atomic<uint64_t> counted { 0 };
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
        sink,   // a device's output side as an Audio/Sink node: what clients play lands here, and is
                // taken from each client's own tap instead
        source, // a device's input side as an Audio/Source node
        tap     // one client's links into a sink, mirrored: that client's audio alone
    };

    NodeStream (Role role, std::shared_ptr<NodeAudio> audio, UInt32 channels, GraphClock& clock);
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

private:
    static void onProcess (void* data);

    const Role role;
    const std::shared_ptr<NodeAudio> audio;
    const UInt32 channels;
    GraphClock& clock;
    GraphClock::Follower follower;
    pw_stream* stream = nullptr;
    spa_hook hook {};
};

} // namespace casim::server
