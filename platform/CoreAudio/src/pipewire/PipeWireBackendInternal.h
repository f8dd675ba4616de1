// The PipeWire backend's one class and the model it keeps, shared by the files that implement it:
// PipeWireBackend.cpp (start, stop, the application's calls), PipeWireGraph.cpp (the registry's
// events), PipeWireSettings.cpp (volume, mute, rate and default writes), PipeWireHostControl.cpp
// (the hosted plug-in's metadata and the host's supervision), PipeWirePublisher.cpp (the model
// carried into the HAL).
#pragma once

#include "ControlChannel.h"
#include "PipeWireEndpoint.h"
#include "PlugInControl.h"
#include "PlugInHostSupervisor.h"
#include "ProcNodes.h"
#include "UsbAudioUID.h"

#include "../System.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace casim::detail::pw
{
using Props = std::map<std::string, std::string>;

inline Props propsOf (const spa_dict* dict)
{
    Props props;
    if (dict != nullptr)
        for (uint32_t i = 0; i < dict->n_items; ++i)
            if (dict->items[i].key != nullptr && dict->items[i].value != nullptr)
                props[dict->items[i].key] = dict->items[i].value;
    return props;
}

inline std::string lookup (const Props& props, const char* key)
{
    auto it = props.find (key);
    return it != props.end() ? it->second : std::string();
}

inline Float32 scalarFromLinear (float linear)
{
    return std::cbrt (std::clamp (linear, 0.0f, 1.0f));
}

inline thread_local bool publishing = false; // the publisher sets defaults: not a client's choice

inline constexpr UInt32 kPipeWireClockDomain = 'pwgr'; // one graph clock: one IO thread for every node

/** Everything the daemon told about one audio node, kept on the loop thread. */
struct NodeState
{
    uint32_t id = 0;
    Props props;
    pw_proxy* proxy = nullptr;
    spa_hook hook {};
    std::vector<float> volumes; // linear, per channel
    bool mute = false;
    bool haveVolume = false;
    class Backend* backend = nullptr;
};

/** Our clients' writes of a device's volume or mute, by the device's UID. */
struct SettingWrites
{
    uint64_t count = 0;
    int sync = 0; // the core sync sent after the last of them, until the daemon answers it
};

struct DeviceState
{
    Props props;
    pw_proxy* proxy = nullptr;
    spa_hook hook {};
    class Backend* backend = nullptr;
};

struct PortState
{
    uint32_t node = 0;
    bool output = false;
    bool monitor = false;
    uint32_t index = 0;
    std::string channel;
};

/** A node's volume and mute, on the scope of the device that it carries. */
struct NodeVolume
{
    bool have = false;
    std::vector<Float32> volumes;
    bool mute = false;
};

/** One device as the publisher sees it: one node, or a USB device's sink and source together. */
struct NodeView
{
    DeviceSpec description;
    NodeLayout layout;
    NodeVolume inputVolume, outputVolume;
    bool usb = false; // a UID of the USB audio driver's, which its nodes may share
    // The clients' writes these values follow; whether the daemon has yet to answer one (the HAL
    // shows it already).
    uint64_t writes = 0;
    bool writing = false;
    std::vector<control::CustomPropertyInfo> customs; // a hosted plug-in's device's
};

struct Snapshot
{
    std::vector<NodeView> nodes;
    std::string defaultSink, defaultSource;
    std::vector<std::pair<std::string, AudioObjectPropertySelector>> notices; // custom properties the host says changed
    size_t unsettled = 0; // the host's devices whose nodes are not all there as described
};

class Backend final : public NodeSettings,
                      public DefaultDeviceObserver,
                      public ControlChannel::Owner,
                      public PlugInHostSupervisor::Host,
                      public PortDirectory
{
public:
    ~Backend() override { stop(); }

    bool start (int timeoutMs, std::string& error);
    void stop();
    bool waitForSync (int timeoutMs);
    bool waitForPlugInDevices (int timeoutMs) override;
    OSStatus setNodeSetting (const std::string& deviceNodeName, const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data) override;
    void bindControlLocked();
    void controlDumpEndedLocked();
    void rebindSilentPlugInHost();
    void resyncControl() override;
    void superviseHost (std::vector<std::string> arguments);
    bool launch (std::string& error) override;
    bool launchedRunning() override;
    void announceReturn() override;
    bool describedWholeLocked() const;
    bool hostViewStaleLocked() const;
    bool plugInHost (size_t* devicesDescribed);
    void defaultChosen (AudioObjectPropertySelector which, const std::string& uid) override;
    NodePorts portsOf (const std::string& nodeName) const override;
    std::vector<uint32_t> portsOfNode (uint32_t nodeId, bool output) const override;

private:
    struct Published
    {
        NodeView view;
        std::shared_ptr<PipeWireEndpoint> endpoint;
    };

    bool fail (std::string& error, const char* why);
    static void dropProxy (pw_proxy*& proxy, spa_hook& hook);
    bool roundTripLocked (int timeoutMs);
    void changed();

    // --- PipeWire's loop thread ------------------------------------------------------------------

    static void onCoreDone (void* data, uint32_t id, int seq);
    static void onCoreError (void* data, uint32_t id, int seq, int res, const char* message);
    static void onGlobal (void* data, uint32_t id, uint32_t permissions, const char* type, uint32_t version, const spa_dict* dict);
    static void onGlobalRemove (void* data, uint32_t id);
    static void onNodeInfo (void* data, const pw_node_info* info);
    static void onNodeParam (void* data, int seq, uint32_t id, uint32_t index, uint32_t next, const spa_pod* param);
    static void onDeviceInfo (void* data, const pw_device_info* info);
    static int onMetadataProperty (void* data, uint32_t subject, const char* key, const char* type, const char* value);
    void forgetHostLocked();
    static int onControlProperty (void* data, uint32_t subject, const char* key, const char* type, const char* value);
    size_t joinPlugInDevices (std::vector<NodeView>& views) const;
    Snapshot snapshotLocked() const;
    static void joinUsbDevices (std::vector<NodeView>& views);
    void reportMalformedLocked (uint32_t id, const std::string& nodeName, const UsbAudioIdentity& usb) const;

    // --- the publisher thread --------------------------------------------------------------------

    void publish();
    static bool sameLayout (const NodeLayout& a, const NodeLayout& b);
    void apply (const Snapshot& snapshot);
    void registerCustoms (AudioObjectID device, const NodeView& view);
    static void mirrorVolumes (const std::string& uid, bool input, const std::vector<Float32>& scalars);
    static void mirrorMute (const std::string& uid, bool input, bool muted, UInt32 channels);
    static void setDefault (AudioObjectPropertySelector which, const std::string& uid);

    struct Context
    {
        pw_thread_loop* loop = nullptr;
        pw_context* context = nullptr;
        pw_core* core = nullptr;
    } context;
    std::shared_ptr<Connection> connection;
    spa_hook coreHook {}, registryHook {}, metadataHook {}, controlHook {};
    pw_registry* registry = nullptr;
    pw_proxy* metadata = nullptr;
    uint32_t metadataId = SPA_ID_INVALID;
    std::shared_ptr<ControlChannel> channel; // its proxy: the host's metadata
    uint32_t controlId = SPA_ID_INVALID;
    std::unique_ptr<PlugInHostSupervisor> supervisor; // set under the loop's lock, gone once the publisher ended
    std::mutex hostMutex;
    std::vector<std::string> hostArguments;
    std::atomic<pid_t> launchedHost { 0 };
    std::unique_ptr<ProcNodes> procs; // the HAL's running procs as nodes of the graph
    std::thread returning;            // writes our state again to a host that came back

    // The model, on the loop thread (or under its lock).
    int lastDone = -1;
    bool coreFailed = false;
    std::map<uint32_t, std::unique_ptr<NodeState>> nodes;
    std::map<uint32_t, std::unique_ptr<DeviceState>> devices;
    std::map<uint32_t, PortState> ports;
    mutable std::set<uint32_t> malformedNodes; // USB nodes whose properties were reported
    std::string defaultSink, defaultSource;
    std::map<std::string, control::DeviceDescription> plugInDevices; // the host's descriptions, by UID
    std::vector<std::string> plugInListed;                           // the UIDs the host lists
    std::map<std::string, std::string> plugInTexts;                  // the descriptions' texts, by UID
    std::string plugInListText, hostDigest;                          // the list's text, the host's latest digest
    std::map<std::string, std::string> changeCounts;                 // the host's change counts, by property key
    std::chrono::steady_clock::time_point lastResync;
    struct
    {
        int sync = 0; // the core sync sent after a bind of the host's metadata, until its answer
        std::set<std::string> described;
        bool listed = false;
    } controlDump; // what a fresh bind's first dump brought
    std::map<std::string, SettingWrites> settingWrites;
    std::vector<std::pair<std::string, AudioObjectPropertySelector>> notices;
    std::atomic<uint64_t> version { 0 };

    // The publisher.
    std::thread publisher;
    std::mutex publishMutex;
    std::condition_variable publishWake, publishedWake;
    bool stopping = false;
    uint64_t publishedVersion = 0;
    size_t publishedUnsettled = 0; // of the host's devices, those whose nodes do not agree yet
    std::mutex publishedMutex; // published is written by the publisher, read by clients' threads
    std::map<std::string, Published> published;
    std::mutex controlsMutex; // a client's write and the publisher each set the HAL's volume and mute, and the published values, in one go
};

} // namespace casim::detail::pw
