// The audio server's host on Linux: the devices a loaded plug-in shows are published as PipeWire
// nodes, so that every application of the session can choose them; the plug-in's control goes
// through the host's metadata object (ControlMetadata).
#pragma once

#include "ControlMetadata.h"
#include "GraphClients.h"
#include "NodeStreams.h"

#include <CoreAudioSim/PlugInServer.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct spa_hook;

namespace casim::server
{

/** Media classes of the nodes. A hidden device's nodes carry a class of their own, which the
    session's device lists and default choices do not take, while a client can still link to them
    by name (the application's relays). */
inline constexpr const char* kSinkClass = "Audio/Sink";
inline constexpr const char* kSourceClass = "Audio/Source";
inline constexpr const char* kHiddenSinkClass = "Audio/Sink/Internal";
inline constexpr const char* kHiddenSourceClass = "Audio/Source/Internal";
/** Node name of a duplex device's source side (its sink side is named by the UID). */
std::string sourceNodeName (const PublishedDevice& device);

/** The described devices that have streams, in the plug-in's order. */
std::vector<PublishedDevice> plugInDevices (const std::vector<control::DeviceDescription>& described);

class Node;

class NodePublisher final : public ControlMetadata::Waker, public GraphListener
{
public:
    explicit NodePublisher (AudioServerPlugInDriverRef plugIn);
    ~NodePublisher() override;

    /** Connects to the session's daemon and creates the control metadata; false with the reason. */
    bool connect (std::string& error);

    /** Brings the nodes in line with the HAL's visible devices; serves the control metadata. The
        control thread. */
    void sync();

    /** Wakes a sync waiting in waitForWork. Any thread. */
    void wake() override;
    /** Waits until something may have changed or timeoutMs passed. */
    void waitForWork (int timeoutMs);

    bool connected() const;
    /** The graph's cycles the nodes ran, and how often their callbacks or the graph's clock were out of step. */
    GraphTime::Counts graphCounts() const;

private:
    const AudioServerPlugInDriverRef driver;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    ControlMetadata control;

    bool roundTripLocked (int timeoutMs) override;
    static void onCoreDone (void* data, uint32_t id, int seq);
    std::unique_ptr<spa_hook> doneHook;
    int lastDone = -1; // the loop thread's, read under its lock

    void graphChanged() override;
    GraphTime time;
    UInt32 externalDomain = 0; // the plug-in's clock domain, once it follows the graph
    std::unique_ptr<GraphClients> clients;
    std::shared_ptr<ClientProcess> graph; // reads the devices' inputs for every client of the source nodes
    std::map<std::string, std::unique_ptr<Node>> nodes;

    std::mutex mutex; // guards what follows (the loop thread and the control thread)
    std::condition_variable changed;
    bool woken = false;
};

} // namespace casim::server
