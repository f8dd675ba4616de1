// A PipeWire node as the hardware behind a HAL device: while IO procs of this process use the
// device, a capture stream from the node (and from a sink's monitor, for taps) and a playback stream
// to it carry its samples through rings; the simulation's IO engine runs the procs.
#pragma once

#include "../IOEngine.h"
#include "PipeWireRings.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct pw_thread_loop;
struct pw_core;
struct pw_stream;

namespace casim::detail::pw
{

/** The settings a node keeps (volume and mute); the backend writes them to the daemon. */
class NodeSettings
{
public:
    virtual ~NodeSettings() = default;
    virtual OSStatus setNodeSetting (const std::string& nodeName, const AudioObjectPropertyAddress& address, UInt32 dataSize,
                                     const void* data) = 0;
};

/** The connection's loop and core, shared by the endpoints; gone once the backend stops. */
struct Connection
{
    ~Connection();
    pw_thread_loop* loop = nullptr;
    pw_core* core = nullptr;
    bool open = false; // under the loop's lock
    NodeSettings* settings = nullptr;
    /** The stream whose process calls move the HAL's clock for every PipeWire device: all our streams
        are in one node group, so one driver runs them all, once per quantum. */
    std::atomic<const void*> clockStream { nullptr };
};

struct NodeLayout
{
    std::string nodeName;
    std::string captureNodeName; // when the input comes from a node of its own (a hosted plug-in's duplex device)
    UInt32 inputChannels = 0;  // a source's (or duplex node's) captured channels
    UInt32 outputChannels = 0; // a sink's (or duplex node's) played channels
    bool monitor = false;      // a sink: taps read its monitor
    UInt32 rate = 48000;
    UInt32 bufferFrames = 512;
    std::vector<uint32_t> inputPositions, outputPositions; // the node's channel positions, port order
};

class PipeWireEndpoint final : public Endpoint
{
public:
    PipeWireEndpoint (std::shared_ptr<Connection> connection, NodeLayout layout);
    ~PipeWireEndpoint() override;

    // IO threads.
    void readInput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, float* const* dest) noexcept override;
    void writeOutput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, const float* const* src,
                      AudioDeviceIOProcID client) noexcept override;
    void readPlayed (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, float* const* dest) noexcept override;

    // Control threads.
    bool ownsSettings() const override { return true; }
    OSStatus setSetting (const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data) override;
    void ioStarted() override;
    void ioStopped() override;
    /** Its streams end (the backend disconnects). */
    void closeStreams();

    const NodeLayout layout;

    /** Frames between a stream and the HAL's cycles, each way: the callbacks of one graph cycle
        come in any order, and a loaded machine makes one late now and then (two buffers were too
        few there). */
    static int64_t marginFor (UInt32 bufferFrames) { return 3 * (int64_t) bufferFrames; }

    struct Stream; // one PipeWire stream with its ring

private:
    void closeStreamsLocked();

    std::shared_ptr<Connection> connection;
    CaptureRing captured, monitored;
    PlaybackRing playing;
    std::mutex streamsMutex; // control threads only
    std::unique_ptr<Stream> capture, monitorCapture, playback;
};

} // namespace casim::detail::pw
