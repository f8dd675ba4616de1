// A PipeWire node as the hardware behind a HAL device: its layout (node names, channels, rate) and
// its settings. Its samples never pass through here: the procs that use the device run in the
// graph's own cycles, in a node of ours linked to this one (ProcNodes).
#pragma once

#include "../IOEngine.h"

#include <atomic>
#include <string>
#include <vector>

struct pw_thread_loop;
struct pw_core;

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

    // IO threads: only plans outside the graph would call these (none: every plan of a PipeWire
    // device is the graph's), and they hear silence.
    void readInput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, float* const* dest) noexcept override;
    void writeOutput (int64_t, UInt32, UInt32, UInt32, const float* const*, AudioDeviceIOProcID) noexcept override {}

    // Control threads.
    bool ownsSettings() const override { return true; }
    OSStatus setSetting (const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data) override;

    const NodeLayout layout;

private:
    std::shared_ptr<Connection> connection;
};

} // namespace casim::detail::pw
