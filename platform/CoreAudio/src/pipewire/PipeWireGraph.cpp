// The PipeWire backend's model of the graph, on PipeWire's loop thread: the registry's audio nodes,
// their devices and ports, the core's answers, and the ports the IO nodes link to.
#include "PipeWireBackendInternal.h"

#include <spa/param/audio/raw-types.h>
#include <spa/param/props.h>
#include <spa/pod/parser.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace casim::detail::pw
{
namespace
{
bool isAudioDeviceClass (const std::string& mediaClass)
{
    // Searching backwards from position 0 can match only at the start, so each test is for a
    // prefix: "Audio/Source/Virtual" passes, "Stream/Output/Audio" does not.
    return mediaClass.rfind ("Audio/Sink", 0) == 0 || mediaClass.rfind ("Audio/Source", 0) == 0 || mediaClass.rfind ("Audio/Duplex", 0) == 0;
}
} // namespace

void Backend::onCoreDone (void* data, uint32_t id, int seq)
{
    auto& self = *static_cast<Backend*> (data);
    if (id == PW_ID_CORE)
    {
        // Stored before the signal at the end, so a thread that it wakes finds the new number.
        self.lastDone = seq;
        if (self.procs != nullptr)
            self.procs->coreDoneLocked (seq);
        // Answers come in the order of the requests, so one answer settles each earlier sync too:
        // a write waiting on 12 is settled by 12 or 14, not by 11. Zero means that nothing is
        // awaited.
        for (auto& [uid, written] : self.settingWrites)
            if (written.sync != 0 && written.sync <= seq)
            {
                written.sync = 0; // what the daemon said before this answer includes the write
                self.changed();
            }
        if (self.controlDump.sync != 0 && self.controlDump.sync <= seq)
            self.controlDumpEndedLocked();
        pw_thread_loop_signal (self.context.loop, false);
    }
}

void Backend::onCoreError (void* data, uint32_t id, int seq, int res, const char* message)
{
    auto& self = *static_cast<Backend*> (data);
    // Only a broken pipe on the core itself means that the connection is lost; an error on another
    // object, or of another kind, leaves the model as it is.
    if (id != PW_ID_CORE || res != -EPIPE)
        return;
    // The daemon is gone: so are its devices.
    std::fprintf (stderr, "PipeWire: the daemon went away (%s)\n", message != nullptr ? message : "");
    self.coreFailed = true;
    self.nodes.clear(); // their proxies died with the connection
    self.devices.clear();
    self.ports.clear();
    self.defaultSink.clear();
    self.defaultSource.clear();
    self.plugInDevices.clear();
    self.plugInListed.clear();
    self.changed();
    // Wakes threads waiting on the loop, which would otherwise sit out their timeout for an answer
    // that cannot come.
    pw_thread_loop_signal (self.context.loop, false);
}

void Backend::onGlobal (void* data, uint32_t id, uint32_t permissions, const char* type, uint32_t version, const spa_dict* dict)
{
    auto& self = *static_cast<Backend*> (data);
    const auto props = propsOf (dict);
    if (std::strcmp (type, PW_TYPE_INTERFACE_Node) == 0 && isAudioDeviceClass (lookup (props, PW_KEY_MEDIA_CLASS)))
    {
        // On the heap, because the listener keeps the addresses of the node and of its hook: they
        // must not move when the pointer goes into the map.
        auto node = std::make_unique<NodeState>();
        node->id = id;
        node->props = props;
        node->backend = &self;
        node->proxy = static_cast<pw_proxy*> (pw_registry_bind (self.registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
        if (node->proxy != nullptr)
        {
            // Static because the listener keeps a pointer to the table rather than a copy, so it
            // must outlive this call.
            static const pw_node_events events = [] {
                pw_node_events e {};
                e.version = PW_VERSION_NODE_EVENTS;
                e.info = &Backend::onNodeInfo;
                e.param = &Backend::onNodeParam;
                return e;
            }();
            pw_node_add_listener (reinterpret_cast<pw_node*> (node->proxy), &node->hook, &events, node.get());
            // Subscribing brings the current Props as well as each later change, all through
            // onNodeParam.
            uint32_t ids[] = { SPA_PARAM_Props };
            pw_node_subscribe_params (reinterpret_cast<pw_node*> (node->proxy), ids, 1);
        }
        // A node whose bind failed is kept too, with the registry's properties but no events to
        // update them.
        self.nodes[id] = std::move (node);
        self.changed();
    }
    else if (std::strcmp (type, PW_TYPE_INTERFACE_Port) == 0)
    {
        // Ports of all nodes are recorded, not just those of audio devices, so portsOfNode can
        // also answer for other nodes.
        PortState port;
        // A missing property reads as empty text, which converts to 0.
        port.node = (uint32_t) std::strtoul (lookup (props, PW_KEY_NODE_ID).c_str(), nullptr, 10);
        port.output = lookup (props, PW_KEY_PORT_DIRECTION) == "out";
        port.monitor = lookup (props, PW_KEY_PORT_MONITOR) == "true";
        port.index = (uint32_t) std::strtoul (lookup (props, PW_KEY_PORT_ID).c_str(), nullptr, 10);
        port.channel = lookup (props, PW_KEY_AUDIO_CHANNEL);
        self.ports[id] = port;
        self.changed();
        if (self.procs != nullptr)
            self.procs->graphChangedLocked(); // the IO nodes link to ports as they come
    }
    else if (std::strcmp (type, PW_TYPE_INTERFACE_Device) == 0)
    {
        auto device = std::make_unique<DeviceState>();
        device->props = props;
        device->backend = &self;
        device->proxy = static_cast<pw_proxy*> (pw_registry_bind (self.registry, id, PW_TYPE_INTERFACE_Device, PW_VERSION_DEVICE, 0));
        if (device->proxy != nullptr)
        {
            static const pw_device_events events = [] {
                pw_device_events e {};
                e.version = PW_VERSION_DEVICE_EVENTS;
                e.info = &Backend::onDeviceInfo;
                return e;
            }();
            pw_device_add_listener (reinterpret_cast<pw_device*> (device->proxy), &device->hook, &events, device.get());
        }
        self.devices[id] = std::move (device);
        self.changed();
    }
    else if (std::strcmp (type, PW_TYPE_INTERFACE_Metadata) == 0 && lookup (props, PW_KEY_METADATA_NAME) == control::kMetadataName
             && self.channel->proxy == nullptr)
    {
        // Remembered so that onGlobalRemove can tell when this object goes. While one is bound,
        // another of the same name is ignored.
        self.controlId = id;
        self.bindControlLocked();
    }
    else if (std::strcmp (type, PW_TYPE_INTERFACE_Metadata) == 0 && lookup (props, PW_KEY_METADATA_NAME) == "default"
             && self.metadata == nullptr)
    {
        self.metadata = static_cast<pw_proxy*> (pw_registry_bind (self.registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
        self.metadataId = id;
        if (self.metadata != nullptr)
        {
            static const pw_metadata_events events = [] {
                pw_metadata_events e {};
                e.version = PW_VERSION_METADATA_EVENTS;
                e.property = &Backend::onMetadataProperty;
                return e;
            }();
            pw_metadata_add_listener (reinterpret_cast<pw_metadata*> (self.metadata), &self.metadataHook, &events, &self);
        }
    }
}

void Backend::onGlobalRemove (void* data, uint32_t id)
{
    auto& self = *static_cast<Backend*> (data);
    if (self.procs != nullptr)
        self.procs->graphChangedLocked(); // a link of ours may have gone with a port
    // An id stands for one global of whatever kind, so the maps are tried in turn and the first
    // that holds it ends the search.
    if (auto it = self.nodes.find (id); it != self.nodes.end())
    {
        // The proxy goes first, since its hook lives inside the state that the next line frees.
        dropProxy (it->second->proxy, it->second->hook);
        self.nodes.erase (it);
        // The daemon may give this id to another node later, which must not count as already
        // reported.
        self.malformedNodes.erase (id);
    }
    else if (auto d = self.devices.find (id); d != self.devices.end())
    {
        dropProxy (d->second->proxy, d->second->hook);
        // Erasing the port is itself the test: a count of 0 means that the id was no port either,
        // which leaves the two metadata objects.
        self.devices.erase (d);
    }
    else if (self.ports.erase (id) == 0)
    {
        if (id == self.metadataId && self.metadata != nullptr)
        {
            dropProxy (self.metadata, self.metadataHook);
            // The default names came from this metadata and lose their source with it.
            self.defaultSink.clear();
            self.defaultSource.clear();
        }
        else if (id == self.controlId && self.channel->proxy != nullptr)
        {
            dropProxy (self.channel->proxy, self.controlHook); // the host went: its devices go with it
            self.forgetHostLocked();
            if (self.supervisor != nullptr)
                self.supervisor->hostEnded();
        }
        else
            return;
    }
    self.changed();
}

void Backend::onNodeInfo (void* data, const pw_node_info* info)
{
    auto& node = *static_cast<NodeState*> (data);
    // Info events also come for other changes, such as the node's state, so the mask decides. The
    // full set replaces the registry's, which holds only some of the properties.
    if ((info->change_mask & PW_NODE_CHANGE_MASK_PROPS) != 0 && info->props != nullptr)
    {
        node.props = propsOf (info->props);
        node.backend->changed();
    }
}

void Backend::onNodeParam (void* data, int seq, uint32_t id, uint32_t index, uint32_t next, const spa_pod* param)
{
    auto& node = *static_cast<NodeState*> (data);
    if (id != SPA_PARAM_Props || param == nullptr || ! spa_pod_is_object_type (param, SPA_TYPE_OBJECT_Props))
        return;
    float volumes[SPA_AUDIO_MAX_CHANNELS];
    uint32_t count = 0;
    // Starts from the known value, and the flags record what the object really carried: an update
    // with volumes alone leaves the mute untouched, and the reverse.
    bool mute = node.mute;
    bool sawVolumes = false, sawMute = false;
    const auto* object = reinterpret_cast<const spa_pod_object*> (param);
    const spa_pod_prop* prop = nullptr;
    SPA_POD_OBJECT_FOREACH (object, prop)
    {
        if (prop->key == SPA_PROP_channelVolumes)
        {
            count = spa_pod_copy_array (&prop->value, SPA_TYPE_Float, volumes, SPA_AUDIO_MAX_CHANNELS);
            sawVolumes = true;
        }
        else if (prop->key == SPA_PROP_mute)
            sawMute = spa_pod_get_bool (&prop->value, &mute) == 0;
    }
    if (sawVolumes)
        node.volumes.assign (volumes, volumes + count);
    if (sawMute)
        node.mute = mute;
    if (sawVolumes || sawMute)
    {
        // Once set it stays set, and a mute alone does not set it: it tells whether volumes have
        // ever arrived.
        node.haveVolume = node.haveVolume || sawVolumes;
        node.backend->changed();
    }
}

void Backend::onDeviceInfo (void* data, const pw_device_info* info)
{
    auto& device = *static_cast<DeviceState*> (data);
    if ((info->change_mask & PW_DEVICE_CHANGE_MASK_PROPS) != 0 && info->props != nullptr)
    {
        device.props = propsOf (info->props);
        device.backend->changed();
    }
}

// PortDirectory, loop lock held: the ports of a device node as the snapshot reads them (a
// source's outputs are all captures; a sink's or duplex node's monitors are the taps').
NodePorts Backend::portsOf (const std::string& nodeName) const
{
    NodePorts result;
    // Should several nodes share the name, the one with the lowest id is taken, as the map is
    // ordered by id.
    auto node = std::find_if (nodes.begin(), nodes.end(), [&] (auto& n) { return lookup (n.second->props, PW_KEY_NODE_NAME) == nodeName; });
    if (node == nodes.end())
        return result;
    result.node = node->first;
    const bool source = lookup (node->second->props, PW_KEY_MEDIA_CLASS).rfind ("Audio/Source", 0) == 0;
    // Keyed by index so that the lists come out in port order whatever the ids: port 73 at index 0
    // and port 71 at index 1 give 73, 71.
    std::map<uint32_t, uint32_t> playback, capture, monitor; // by port index
    for (auto& [id, port] : ports)
        if (port.node == node->first)
        {
            // Inputs are playback. An output is a monitor only if marked so on a node that is no
            // source; any other output is a capture.
            auto& kind = ! port.output ? playback : port.monitor && ! source ? monitor
                                                                             : capture;
            kind[port.index] = id;
        }
    const bool sink = lookup (node->second->props, PW_KEY_MEDIA_CLASS).rfind ("Audio/Sink", 0) == 0;
    if (source)
        playback.clear(); // a virtual source's feed
    // A sink offers its sound through monitors alone, so its other outputs are dropped. A duplex
    // node is neither source nor sink here and keeps all three lists.
    if (sink)
        capture.clear();
    for (auto& [from, to] : { std::pair { &playback, &result.playback }, { &capture, &result.capture }, { &monitor, &result.monitor } })
        for (auto& [index, id] : *from)
            to->push_back (id);
    return result;
}

// Takes a node of any class by its id and splits by direction only, so monitor ports count among
// the outputs.
std::vector<uint32_t> Backend::portsOfNode (uint32_t nodeId, bool output) const
{
    // Sorts by index, as portsOf does; of two ports with the same index, the one with the higher
    // id stays.
    std::map<uint32_t, uint32_t> byIndex;
    for (auto& [id, port] : ports)
        if (port.node == nodeId && port.output == output)
            byIndex[port.index] = id;
    std::vector<uint32_t> result;
    for (auto& [index, id] : byIndex)
        result.push_back (id);
    return result;
}

} // namespace casim::detail::pw
