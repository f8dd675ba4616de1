/*
 * Follows the PipeWire graph and gives every process that plays into one of the given sinks its
 * own client process object, with one tap stream per device. Registry events fill the model and
 * call graphChanged(), while sync() compares the model with the taps: it ends those whose links
 * are gone, starts those that are missing and copies the clients' links onto them. The model is
 * shared with the loop thread and read under the loop's lock. Taps and clients also change outside
 * that lock, so sync() and withdraw() must not run at the same time. unwatch() has to come before
 * destruction.
 */
#include "GraphClients.h"
#include "../src/pipewire/PipeWireRequests.h"

#include <pipewire/pipewire.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <unistd.h>

namespace casim::server
{
namespace
{
const char* lookup (const spa_dict* props, const char* key)
{
    return props != nullptr ? spa_dict_lookup (props, key) : nullptr;
}

// Parses a property as an id, with SPA_ID_INVALID for anything unusable. The first character must
// be a digit because strtoul would accept blanks and signs: "-1" would otherwise wrap to a huge
// value. "42" gives 42; "42x", an empty text, a missing key and 4294967295 or more all give
// SPA_ID_INVALID.
uint32_t number (const spa_dict* props, const char* key)
{
    const char* text = lookup (props, key);
    if (text == nullptr || *text < '0' || *text > '9')
        return SPA_ID_INVALID;
    char* end = nullptr;
    const unsigned long value = std::strtoul (text, &end, 10);
    return *end == '\0' && value < SPA_ID_INVALID ? (uint32_t) value : SPA_ID_INVALID;
}

/** What a client or node says about itself that we use. */
constexpr const char* kClientKeys[] = { PW_KEY_SEC_PID, PW_KEY_APP_PROCESS_ID, PW_KEY_APP_ID, PW_KEY_APP_PROCESS_BINARY };
constexpr const char* kNodeKeys[] = { PW_KEY_APP_ID };
} // namespace

/** A bound client or node, with the properties its info gave. */
struct GraphClients::Global
{
    GraphClients* owner = nullptr;
    bool isNode = false;
    // Stays SPA_ID_INVALID when the node names no client; sync() then finds no client for it and
    // passes over its links.
    uint32_t client = SPA_ID_INVALID; // a node's
    pw_proxy* proxy = nullptr;
    spa_hook hook {};
    bool known = false; // its info arrived
    // Holds copies, because the dictionary handed to the callback belongs to PipeWire.
    std::map<std::string, std::string> props;

    const char* get (const char* key) const
    {
        auto it = props.find (key);
        return it != props.end() ? it->second.c_str() : nullptr;
    }

    // Merges the keys of interest into props; a key that a later info leaves out keeps its earlier
    // value. Even an info without properties marks the object as known and reports a change, since
    // sync() skips links whose client or node is not known yet.
    void onInfo (const spa_dict* info)
    {
        if (info != nullptr)
            for (const char* key : isNode ? std::vector<const char*> (std::begin (kNodeKeys), std::end (kNodeKeys))
                                          : std::vector<const char*> (std::begin (kClientKeys), std::end (kClientKeys)))
                if (const char* value = spa_dict_lookup (info, key))
                    props[key] = value;
        known = true;
        owner->listener.graphChanged();
    }
};

struct GraphClients::Model
{
    struct Port
    {
        uint32_t node = 0;
        bool output = false;
        // The port's number within its node, unlike the map's key, which is its id in the whole
        // graph. It is what pairs a sink's port with the tap's port.
        uint32_t index = 0;
    };
    struct Link
    {
        // Graph-wide ids. sync() looks inPort up in ports to get its index: a link into sink port
        // 57 with index 1 is mirrored to the tap's own port with index 1, whatever id that one
        // has.
        uint32_t outNode = 0, outPort = 0, inNode = 0, inPort = 0;
    };
    std::map<uint32_t, std::unique_ptr<Global>> clients, nodes;
    std::map<uint32_t, Port> ports;
    std::map<uint32_t, Link> links;
};

namespace
{
/** A link of ours from a client's port to its tap; one the daemon refused or removed is made again
    at the next sync while the client's own link stays. The loop thread's, under its lock. */
struct MirrorLink
{
    // PipeWire keeps the addresses of the hook, the events and this object, hence the static table
    // and the deleted copies. The callbacks only set gone; the object itself is destroyed later by
    // sync(), never from within its own event.
    explicit MirrorLink (pw_proxy* p) : proxy (p)
    {
        static const pw_proxy_events events = [] {
            pw_proxy_events e {};
            e.version = PW_VERSION_PROXY_EVENTS;
            e.removed = [] (void* m) { static_cast<MirrorLink*> (m)->gone = true; };
            e.error = [] (void* m, int, int, const char*) { static_cast<MirrorLink*> (m)->gone = true; };
            return e;
        }();
        pw_proxy_add_listener (proxy, &hook, &events, this);
    }
    ~MirrorLink()
    {
        // The hook goes first, so that destroying the proxy cannot call back into an object that
        // is being destroyed.
        spa_hook_remove (&hook);
        pw_proxy_destroy (proxy);
    }
    MirrorLink (const MirrorLink&) = delete;
    MirrorLink& operator= (const MirrorLink&) = delete;

    pw_proxy* const proxy;
    spa_hook hook {};
    bool gone = false;
};
} // namespace

/** One client's audio into one device: a capture stream of the host, linked to the client's ports
    as the session linked them to the device's sink. */
struct GraphClients::Tap
{
    std::unique_ptr<NodeStream> stream;
    /** Our links, by the client's output node and port and the tap's port index. */
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::unique_ptr<MirrorLink>> mirrors;
};

//==============================================================================
GraphClients::GraphClients (GraphListener& l, GraphTime& t) : listener (l), time (t), registryHook (std::make_unique<spa_hook>()), model (std::make_unique<Model>()) {}

// Taps go before the clients, since each tap's stream was built on I/O obtained from a client's
// process.
GraphClients::~GraphClients()
{
    taps.clear(); // unwatched already: their streams are gone
    clients.clear(); // each process exits, leaving its devices
}

// Starts the registry events that fill the model. The listener gets this object's address, so the
// object must stay in place until unwatch().
bool GraphClients::watch (pw_core* core)
{
    registry = pw_core_get_registry (core, PW_VERSION_REGISTRY, 0);
    if (registry == nullptr)
        return false;
    static const pw_registry_events events = [] {
        pw_registry_events e {};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = &GraphClients::onGlobal;
        e.global_remove = &GraphClients::onGlobalRemove;
        return e;
    }();
    pw_registry_add_listener (registry, registryHook.get(), &events, this);
    return true;
}

// Takes the graph side down: links, streams, bound proxies and the registry. It takes no lock
// itself, unlike withdraw(). The entries in taps and clients stay, so no client process leaves its
// device here; that happens in the destructor.
void GraphClients::unwatch()
{
    for (auto& [key, tap] : taps)
    {
        tap->mirrors.clear();
        tap->stream->disconnect();
    }
    for (auto* globals : { &model->clients, &model->nodes })
    {
        for (auto& [id, global] : *globals)
        {
            // Each hook lives inside its Global, so it is unlinked before clear() frees that
            // memory.
            spa_hook_remove (&global->hook);
            pw_proxy_destroy (global->proxy);
        }
        globals->clear();
    }
    model->ports.clear();
    model->links.clear();
    // Null after a failed watch(), when no listener was added that could be removed.
    if (registry != nullptr)
    {
        spa_hook_remove (registryHook.get());
        pw_proxy_destroy (reinterpret_cast<pw_proxy*> (registry));
    }
    registry = nullptr;
}

void GraphClients::onGlobal (void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props)
{
    auto& self = *static_cast<GraphClients*> (data);
    auto& m = *self.model;
    const bool isClient = std::strcmp (type, PW_TYPE_INTERFACE_Client) == 0;
    const bool isNode = std::strcmp (type, PW_TYPE_INTERFACE_Node) == 0;
    // Clients and nodes are bound because the properties sync() needs are taken from their info
    // events. This branch returns without graphChanged(): nothing can be done with the object
    // before its info arrives, and onInfo() reports that.
    if (isClient || isNode)
    {
        auto global = std::make_unique<Global>();
        global->owner = &self;
        global->isNode = isNode;
        global->client = isNode ? number (props, PW_KEY_CLIENT_ID) : SPA_ID_INVALID;
        global->proxy = static_cast<pw_proxy*> (
            pw_registry_bind (self.registry, id, type, isNode ? PW_VERSION_NODE : PW_VERSION_CLIENT, 0));
        // No listener is attached yet, so the new Global can simply be dropped.
        if (global->proxy == nullptr)
            return;
        if (isNode)
        {
            static const pw_node_events events = [] {
                pw_node_events e {};
                e.version = PW_VERSION_NODE_EVENTS;
                e.info = [] (void* g, const pw_node_info* info) { static_cast<Global*> (g)->onInfo (info->props); };
                return e;
            }();
            // The raw pointer stays valid when the unique_ptr moves into the map below: ownership
            // moves, the object does not.
            pw_node_add_listener (reinterpret_cast<pw_node*> (global->proxy), &global->hook, &events, global.get());
        }
        else
        {
            static const pw_client_events events = [] {
                pw_client_events e {};
                e.version = PW_VERSION_CLIENT_EVENTS;
                e.info = [] (void* g, const pw_client_info* info) { static_cast<Global*> (g)->onInfo (info->props); };
                return e;
            }();
            pw_client_add_listener (reinterpret_cast<pw_client*> (global->proxy), &global->hook, &events, global.get());
        }
        (isNode ? m.nodes : m.clients)[id] = std::move (global);
        return;
    }
    if (std::strcmp (type, PW_TYPE_INTERFACE_Port) == 0)
    {
        const char* direction = lookup (props, PW_KEY_PORT_DIRECTION);
        const uint32_t node = number (props, PW_KEY_NODE_ID), index = number (props, PW_KEY_PORT_ID);
        // A port lacking any of the three is left out; sync() then treats links that end at it as
        // not ready.
        if (direction != nullptr && node != SPA_ID_INVALID && index != SPA_ID_INVALID)
            m.ports[id] = { node, std::strcmp (direction, "out") == 0, index };
    }
    else if (std::strcmp (type, PW_TYPE_INTERFACE_Link) == 0)
    {
        const Model::Link link { number (props, PW_KEY_LINK_OUTPUT_NODE), number (props, PW_KEY_LINK_OUTPUT_PORT),
                                 number (props, PW_KEY_LINK_INPUT_NODE), number (props, PW_KEY_LINK_INPUT_PORT) };
        if (link.outNode != SPA_ID_INVALID && link.outPort != SPA_ID_INVALID && link.inNode != SPA_ID_INVALID && link.inPort != SPA_ID_INVALID)
            m.links[id] = link;
    }
    else
    {
        return;
    }
    self.listener.graphChanged();
}

// An id belongs to one object at a time, so it is simply tried in each map. Removing a client or
// node reports nothing by itself; only a port or link that was in the model does.
void GraphClients::onGlobalRemove (void* data, uint32_t id)
{
    auto& self = *static_cast<GraphClients*> (data);
    auto& m = *self.model;
    for (auto* globals : { &m.clients, &m.nodes })
        if (auto it = globals->find (id); it != globals->end())
        {
            spa_hook_remove (&it->second->hook);
            pw_proxy_destroy (it->second->proxy);
            globals->erase (it);
        }
    if (m.ports.erase (id) + m.links.erase (id) > 0)
        self.listener.graphChanged();
}

//==============================================================================
GraphClients::Linked GraphClients::linked (pw_thread_loop* loop, const std::map<uint32_t, PublishedDevice>& sinks,
                                           const std::map<uint32_t, std::string>& sources) const
{
    // Collects the UIDs of devices with at least one link: out of a source's node, or into a
    // sink's node. Any link counts here, even one whose client is not known yet, so a sink can be
    // listed before sync() has a tap for it.
    Linked linked;
    pw_thread_loop_lock (loop);
    for (auto& [id, link] : model->links)
    {
        if (auto source = sources.find (link.outNode); source != sources.end())
            linked.sources.insert (source->second);
        if (auto sink = sinks.find (link.inNode); sink != sinks.end())
            linked.sinks.insert (sink->second.uid);
    }
    pw_thread_loop_unlock (loop);
    return linked;
}

void GraphClients::sync (pw_thread_loop* loop, pw_core* core, const std::map<uint32_t, PublishedDevice>& sinks)
{
    using Key = std::pair<pid_t, std::string>;
    using Mirror = std::tuple<uint32_t, uint32_t, uint32_t>; // client's node and port, tap's port index
    // Keyed by process and device, so all streams of one process into one device share a tap. Two
    // stereo streams of process 4711 into the same sink give one key with four mirrors, two for
    // each tap port index, and PipeWire mixes the links that meet at a port.
    std::map<Key, std::set<Mirror>> wanted;
    std::map<pid_t, ClientIdentity> identities;
    std::map<Key, std::map<uint32_t, uint32_t>> tapPorts; // a tap's input ports by index

    pw_thread_loop_lock (loop);
    // The taps' own nodes, so that a link leaving one of them is not taken for a client's.
    std::set<uint32_t> ours;
    for (auto& [key, tap] : taps)
        if (const auto node = tap->stream->nodeID())
        {
            ours.insert (node);
            for (auto& [id, port] : model->ports)
                if (port.node == node && ! port.output)
                    tapPorts[key][port.index] = id;
        }
    for (auto& [id, link] : model->links)
    {
        auto sink = sinks.find (link.inNode);
        auto inPort = model->ports.find (link.inPort);
        auto node = model->nodes.find (link.outNode);
        // Registry events arrive one by one, so a link may be known before its node or port. Such
        // a link is passed over and looked at again at the next sync.
        if (sink == sinks.end() || inPort == model->ports.end() || node == model->nodes.end() || ours.count (link.outNode) != 0)
            continue;
        auto client = model->clients.find (node->second->client);
        if (! node->second->known || client == model->clients.end() || ! client->second->known)
            continue; // its info is on the way: the next sync takes it
        const auto& c = *client->second;
        // Holds pointers into the props maps, null for absent keys. They are valid only while the
        // lock keeps the loop thread from changing those maps.
        const ClientProperties props { c.get (PW_KEY_SEC_PID), c.get (PW_KEY_APP_PROCESS_ID), node->second->get (PW_KEY_APP_ID),
                                       c.get (PW_KEY_APP_ID), c.get (PW_KEY_APP_PROCESS_BINARY) };
        const auto identity = clientIdentity (props, client->first, getpid());
        // emplace keeps the first identity found for a process, so later links of the same process
        // do not change its bundle id within this sync.
        identities.emplace (identity.pid, identity);
        wanted[{ identity.pid, sink->second.uid }].insert ({ link.outNode, link.outPort, inPort->second.index });
    }
    pw_thread_loop_unlock (loop);

    // Clients that left a device.
    for (auto it = taps.begin(); it != taps.end();)
    {
        if (wanted.count (it->first) != 0)
        {
            ++it;
            continue;
        }
        // A copy, because erase() destroys the key. The tap has to be erased before leave(), which
        // searches taps to see whether the process still uses another device.
        const auto key = it->first;
        endTap (loop, *it->second);
        it = taps.erase (it);
        leave (key.first, key.second);
    }

    // Clients that joined one.
    for (auto& [key, mirrors] : wanted)
    {
        if (taps.count (key) != 0)
            continue;
        const auto& identity = identities[key.first];
        auto client = clients.find (key.first);
        // One process object serves all devices of a client. It is started with the first one, and
        // leave() ends it with the last.
        if (client == clients.end())
        {
            auto process = startClientProcess (identity.pid, identity.bundleID);
            // Nothing was recorded, so the next sync that still finds the link tries again.
            if (process == nullptr)
                continue;
            client = clients.emplace (key.first, Client { std::move (process), identity.bundleID }).first;
        }
        // The search always succeeds, since the key's UID was taken from this same map of sinks.
        const auto& device = std::find_if (sinks.begin(), sinks.end(), [&] (auto& s) { return s.second.uid == key.second; })->second;
        auto io = client->second.process->hostedIO (key.second);
        auto tap = std::make_unique<Tap>();
        tap->stream = std::make_unique<NodeStream> (NodeStream::Role::tap, io, device.outputChannels, device.sampleRate, time);
        pw_thread_loop_lock (loop);
        const bool connected = io != nullptr && tap->stream->connect (core, device, device.uid + ":client-" + std::to_string (key.first), nullptr);
        if (connected)
            listener.roundTripLocked (2000); // one new node's descriptors at a time (see NodePublisher::sync)
        pw_thread_loop_unlock (loop);
        // I/O starts only once the stream is connected, and with the loop's lock released. On
        // failure the tap was never put in taps, so leave() closes the device and also ends the
        // process unless it has a tap on another device.
        if (! connected || ! client->second.process->startHostedIO (key.second))
        {
            endTap (loop, *tap);
            leave (key.first, key.second);
            std::fprintf (stderr, "olvex-audio-server: the client %d cannot play into %s\n", (int) key.first, key.second.c_str());
            continue;
        }
        std::fprintf (stderr, "olvex-audio-server: client %d (%s) joined %s\n", (int) key.first, identity.bundleID.c_str(), key.second.c_str());
        taps.emplace (key, std::move (tap));
    }

    // Each tap's links follow the client's links into the sink.
    constexpr size_t kLinksPerRound = 8;
    // Counts attempts across all taps, including those where makeLink() gave nothing. With ten
    // links to make, one round trip follows the eighth.
    size_t made = 0;
    pw_thread_loop_lock (loop);
    for (auto& [key, tap] : taps)
    {
        // Every tap left at this point has an entry: those without one were ended above, and new
        // ones came from wanted itself.
        const auto& want = wanted[key];
        for (auto it = tap->mirrors.begin(); it != tap->mirrors.end();)
        {
            // A mirror is dropped when the client's link went away or its own link is gone. In the
            // second case it is still wanted, so the loop below makes it again in the same pass.
            if (want.count (it->first) != 0 && ! it->second->gone)
            {
                ++it;
                continue;
            }
            it = tap->mirrors.erase (it);
        }
        // Gathered before the joins, so a tap created in this call has no ports here and gets its
        // links at a later sync.
        const auto& ports = tapPorts[key];
        const auto tapNode = tap->stream->nodeID();
        for (auto& mirror : want)
        {
            const auto port = ports.find (std::get<2> (mirror));
            if (tap->mirrors.count (mirror) != 0 || port == ports.end() || tapNode == 0)
                continue; // made already, or the tap's ports are not there yet
            if (auto* proxy = casim::detail::pw::makeLink (core, std::get<0> (mirror), std::get<1> (mirror), tapNode, port->second))
                tap->mirrors[mirror] = std::make_unique<MirrorLink> (proxy);
            // A few links at a time: the daemon's answers carry descriptors (buffers, activations).
            if (++made % kLinksPerRound == 0)
                listener.roundTripLocked (2000);
        }
    }
    pw_thread_loop_unlock (loop);
}

// Ends every client's tap on one device. Keys sort by process first, so the whole map is searched.
// The model keeps the clients' links: a later sync() that is still given this device among its
// sinks would join them again.
void GraphClients::withdraw (pw_thread_loop* loop, const std::string& uid)
{
    for (auto it = taps.begin(); it != taps.end();)
    {
        if (it->first.second != uid)
        {
            ++it;
            continue;
        }
        const auto key = it->first;
        endTap (loop, *it->second);
        it = taps.erase (it);
        leave (key.first, key.second);
    }
}

// Takes the loop's lock itself, and removes the links before the node they lead to. The tap stays
// in the map; erasing it is up to the caller.
void GraphClients::endTap (pw_thread_loop* loop, Tap& tap)
{
    pw_thread_loop_lock (loop);
    tap.mirrors.clear();
    tap.stream->disconnect();
    pw_thread_loop_unlock (loop);
}

// Closes the device for the process and ends the process when no tap of it remains. The tap must
// already be out of taps, or it would count as still in use. A process with taps on A and B
// survives leaving A and exits on leaving B.
void GraphClients::leave (pid_t pid, const std::string& uid)
{
    auto client = clients.find (pid);
    if (client == clients.end())
        return;
    client->second.process->close (uid);
    std::fprintf (stderr, "olvex-audio-server: client %d (%s) left %s\n", (int) pid, client->second.bundleID.c_str(), uid.c_str());
    const bool elsewhere = std::any_of (taps.begin(), taps.end(), [&] (auto& t) { return t.first.first == pid; });
    if (! elsewhere)
    {
        client->second.process->exit();
        clients.erase (client);
    }
}

} // namespace casim::server
