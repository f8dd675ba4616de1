// The plug-in's clients from the graph: each PipeWire client whose streams are linked to one of the
// host's sink nodes is a client process of the plug-in (its process id and application id), and its
// audio alone reaches the device through a tap: a capture stream of the host to which the client's
// links into the sink are mirrored. A client that unlinks leaves the device; one that leaves every
// device ends as a process of the plug-in.
#pragma once

#include "ClientIdentity.h"
#include "NodeStreams.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct pw_core;
struct pw_proxy;
struct pw_registry;
struct pw_thread_loop;
struct spa_dict;

namespace casim::server
{

class GraphClients
{
public:
    GraphClients (GraphListener& listener, GraphTime& time);
    ~GraphClients();

    /** Under the loop's lock: starts following the graph's clients, nodes, ports and links. */
    bool watch (pw_core* core);
    /** Under the loop's lock, before the core goes: taps and mirrored links go, the registry is
        let go. The clients' processes end with the destructor. */
    void unwatch();

    /** The devices whose nodes something links to. */
    struct Linked
    {
        std::set<std::string> sinks, sources;
    };
    /** Which sink and source nodes (node id -> device, node id -> UID) something links to. */
    Linked linked (pw_thread_loop* loop, const std::map<uint32_t, PublishedDevice>& sinks, const std::map<uint32_t, std::string>& sources) const;
    /** The control thread: clients, taps and mirrored links follow the links into the sinks
        (node id -> device). */
    void sync (pw_thread_loop* loop, pw_core* core, const std::map<uint32_t, PublishedDevice>& sinks);
    /** The control thread, before a device's nodes go: its clients leave it. */
    void withdraw (pw_thread_loop* loop, const std::string& uid);

private:
    struct Global;
    struct Tap;
    struct Model;

    static void onGlobal (void* data, uint32_t id, uint32_t permissions, const char* type, uint32_t version, const spa_dict* props);
    static void onGlobalRemove (void* data, uint32_t id);
    void endTap (pw_thread_loop* loop, Tap& tap);
    void leave (pid_t pid, const std::string& uid);

    GraphListener& listener;
    GraphTime& time;
    pw_registry* registry = nullptr;
    std::unique_ptr<spa_hook> registryHook;
    std::unique_ptr<Model> model; // the loop thread's view of the graph, under the loop's lock

    // The control thread's.
    std::map<std::pair<pid_t, std::string>, std::unique_ptr<Tap>> taps; // by process and device
    struct Client
    {
        std::shared_ptr<ClientProcess> process;
        std::string bundleID;
    };
    std::map<pid_t, Client> clients;
};

} // namespace casim::server
