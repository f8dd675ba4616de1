// The PipeWire backend's publisher: snapshots of the model, USB and hosted plug-in devices joined
// from their nodes, carried into the HAL on a thread of ours so that PipeWire's loop never waits on
// the HAL's lock.
#include "PipeWireBackendInternal.h"

#include <spa/param/audio/raw-types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace casim::detail::pw
{
namespace
{
uint32_t channelPosition (const std::string& name)
{
    for (const auto* t = spa_type_audio_channel; t->name != nullptr; ++t)
        if (const char* shortName = std::strrchr (t->name, ':'); shortName != nullptr && name == shortName + 1)
            return t->type;
    return SPA_AUDIO_CHANNEL_UNKNOWN;
}

// A view of the host that stays short of its whole state this long is bound afresh.
constexpr auto kStaleHostRebind = std::chrono::seconds (1);
} // namespace

/** Loop lock held: the plug-in's devices in the host, each its description over the views of its
    nodes (a sink named by the UID, a source by the UID or, beside a sink, "<UID>:input"). A device
    waits until every side it has is there. */
size_t Backend::joinPlugInDevices (std::vector<NodeView>& views) const
{
    size_t unsettled = 0;
    auto take = [&] (const std::string& name) -> std::optional<NodeView>
    {
        auto it = std::find_if (views.begin(), views.end(), [&] (auto& v) { return v.description.uid == name; });
        if (it == views.end())
            return std::nullopt;
        auto view = std::move (*it);
        views.erase (it);
        return view;
    };
    std::vector<NodeView> joined;
    for (auto& [uid, d] : plugInDevices)
    {
        std::optional<NodeView> sink, source;
        if (d.outputChannels > 0)
            sink = take (uid);
        if (d.inputChannels > 0)
            source = take (d.outputChannels > 0 ? uid + control::kInputNodeSuffix : uid);
        if ((d.outputChannels > 0 && (! sink || sink->layout.outputChannels == 0)) || (d.inputChannels > 0 && (! source || source->layout.inputChannels == 0)))
        {
            ++unsettled;
            continue;
        }
        if ((sink && sink->description.hidden != d.hidden) || (source && source->description.hidden != d.hidden))
            ++unsettled; // the host republishes its nodes in a moment

        NodeView v;
        auto& description = v.description;
        description.uid = uid;
        description.name = d.name;
        description.manufacturer = d.manufacturer;
        description.modelUID = d.modelUID;
        description.transportType = d.transportType;
        description.hidden = d.hidden || (sink && sink->description.hidden) || (source && source->description.hidden);
        description.canBeDefault = d.canBeDefault;
        description.canBeDefaultSystem = d.canBeDefaultSystem;
        // The graph's rate, as for every node: PipeWire converts to and from the plug-in's own.
        const auto rate = sink ? (UInt32) sink->description.sampleRate : source ? (UInt32) source->description.sampleRate : 48000u;
        description.sampleRate = rate;
        description.availableSampleRates = { (Float64) rate };
        description.clockDomain = kPipeWireClockDomain;
        v.layout.nodeName = uid;
        v.layout.rate = rate;
        v.layout.bufferFrames = description.bufferFrameSize;
        // The host's nodes carry the volume and mute of the device's scopes that have them.
        for (auto* side : { sink ? &*sink : nullptr, source ? &*source : nullptr })
        {
            const bool input = side == (source ? &*source : nullptr);
            if (side == nullptr)
                continue;
            const auto& volume = input ? side->inputVolume : side->outputVolume;
            if (! volume.have || ! (input ? d.inputVolume || d.inputMute : d.outputVolume || d.outputMute))
                continue;
            (input ? v.inputVolume : v.outputVolume) = volume;
            const auto& from = input ? side->description.input : side->description.output;
            auto& to = input ? description.input : description.output;
            to.volume = from.volume;
            to.hasMute = from.hasMute;
            to.initialVolume = from.initialVolume;
        }
        if (sink)
        {
            description.output.streams = sink->description.output.streams;
            v.layout.outputChannels = sink->layout.outputChannels;
            v.layout.outputPositions = sink->layout.outputPositions;
            v.layout.monitor = sink->layout.monitor;
        }
        if (source)
        {
            description.input.streams = source->description.input.streams;
            v.layout.inputChannels = source->layout.inputChannels;
            v.layout.inputPositions = source->layout.inputPositions;
            v.layout.captureNodeName = source->description.uid;
        }
        v.customs = d.customProperties;
        joined.push_back (std::move (v));
    }
    views.insert (views.end(), std::make_move_iterator (joined.begin()), std::make_move_iterator (joined.end()));
    return unsettled;
}

/** Loop lock held. */
Snapshot Backend::snapshotLocked() const
{
    Snapshot s;
    s.defaultSink = defaultSink;
    s.defaultSource = defaultSource;
    for (auto& [id, node] : nodes)
    {
        const auto& p = node->props;
        const Props* deviceProps = nullptr;
        if (auto d = devices.find ((uint32_t) std::strtoul (lookup (p, PW_KEY_DEVICE_ID).c_str(), nullptr, 10)); d != devices.end())
            deviceProps = &d->second->props;
        auto prop = [&] (const char* key)
        {
            auto v = lookup (p, key);
            return v.empty() && deviceProps != nullptr ? lookup (*deviceProps, key) : v;
        };
        const auto mediaClass = lookup (p, PW_KEY_MEDIA_CLASS);
        const bool sink = mediaClass.rfind ("Audio/Sink", 0) == 0, source = mediaClass.rfind ("Audio/Source", 0) == 0;

        // Channels in port order. A source's input ports (a virtual source's feed) and a sink's
        // or duplex node's monitor are not the device's streams; a virtual source's captures
        // are monitor ports.
        std::map<uint32_t, std::string> inPorts, outPorts;
        bool hasMonitor = false;
        for (auto& [portId, port] : ports)
            if (port.node == id)
            {
                if (port.output && port.monitor && ! source)
                    hasMonitor = true;
                else
                    (port.output ? outPorts : inPorts)[port.index] = port.channel;
            }
        if (sink)
            outPorts.clear();
        if (source)
            inPorts.clear();

        NodeView v;
        auto& description = v.description;
        const auto nodeName = lookup (p, PW_KEY_NODE_NAME);
        description.uid = nodeName;
        description.name = prop (PW_KEY_NODE_DESCRIPTION);
        if (description.name.empty())
            description.name = prop (PW_KEY_NODE_NICK);
        if (description.name.empty())
            description.name = description.uid;
        description.manufacturer = prop (PW_KEY_DEVICE_VENDOR_NAME);
        const auto product = prop (PW_KEY_DEVICE_PRODUCT_NAME);
        const auto vendorId = prop (PW_KEY_DEVICE_VENDOR_ID), productId = prop (PW_KEY_DEVICE_PRODUCT_ID);
        const auto bus = prop (PW_KEY_DEVICE_BUS);
        if (! vendorId.empty() && ! productId.empty())
            description.modelUID = usbModelUID (product.empty() ? description.name : product, (uint16_t) std::strtoul (vendorId.c_str(), nullptr, 16),
                                         (uint16_t) std::strtoul (productId.c_str(), nullptr, 16));
        else
            description.modelUID = product.empty() ? description.uid : product;
        // The maker's USB devices go by the UID the platform's USB audio driver gives them.
        const auto usb = usbAudioIdentity (prop);
        if (usb.kind == UsbAudioIdentity::Kind::maker)
        {
            description.uid = usb.uid;
            description.name = usb.product;
            description.manufacturer = usb.manufacturer;
            description.modelUID = usb.modelUID;
            v.usb = true;
        }
        reportMalformedLocked (id, nodeName, usb);
        description.transportType = bus == "usb"                                                     ? kAudioDeviceTransportTypeUSB
                           : bus == "pci" || bus == "isa"                                     ? kAudioDeviceTransportTypeBuiltIn
                           : mediaClass.find ("/Virtual") != std::string::npos || bus.empty() ? kAudioDeviceTransportTypeVirtual
                                                                                              : kAudioDeviceTransportTypeUnknown;
        auto rate = (UInt32) std::strtoul (prop (PW_KEY_AUDIO_RATE).c_str(), nullptr, 10);
        if (rate == 0)
            rate = 48000;
        description.sampleRate = rate;
        description.availableSampleRates = { (Float64) rate };
        description.clockDomain = kPipeWireClockDomain;
        // Nodes the session keeps out of its lists (a hosted plug-in's hidden devices).
        description.hidden = mediaClass.size() > 9 && mediaClass.compare (mediaClass.size() - 9, 9, "/Internal") == 0;
        // PipeWire's input ports are what the device plays, its output ports what it captures.
        if (! inPorts.empty())
            description.output.streams = { (UInt32) inPorts.size() };
        if (! outPorts.empty())
            description.input.streams = { (UInt32) outPorts.size() };
        auto& scope = source ? description.input : description.output;
        auto& volume = source ? v.inputVolume : v.outputVolume;
        volume.have = node->haveVolume && ! scope.streams.empty();
        if (volume.have)
        {
            scope.volume = VolumeControls::MainAndPerChannel;
            scope.hasMute = true;
            for (size_t c = 0; c < scope.channelCount(); ++c)
                volume.volumes.push_back (scalarFromLinear (c < node->volumes.size() ? node->volumes[c] : 1.0f));
            scope.initialVolume = *std::max_element (volume.volumes.begin(), volume.volumes.end());
            volume.mute = node->mute;
        }

        v.layout.nodeName = nodeName;
        v.layout.inputChannels = description.input.channelCount();
        v.layout.outputChannels = description.output.channelCount();
        v.layout.monitor = hasMonitor;
        v.layout.rate = rate;
        v.layout.bufferFrames = description.bufferFrameSize;
        for (auto& [index, channel] : inPorts)
            v.layout.outputPositions.push_back (channelPosition (channel));
        for (auto& [index, channel] : outPorts)
            v.layout.inputPositions.push_back (channelPosition (channel));
        if (! description.uid.empty() && (v.layout.inputChannels > 0 || v.layout.outputChannels > 0))
            s.nodes.push_back (std::move (v));
    }
    joinUsbDevices (s.nodes);
    s.unsettled = joinPlugInDevices (s.nodes);
    // The defaults name nodes; the HAL's name devices.
    for (auto* which : { &s.defaultSink, &s.defaultSource })
        for (auto& v : s.nodes)
            if (v.layout.nodeName == *which || v.layout.captureNodeName == *which)
            {
                *which = v.description.uid;
                break;
            }
    for (auto& v : s.nodes)
        if (const auto it = settingWrites.find (v.description.uid); it != settingWrites.end())
        {
            v.writes = it->second.count;
            v.writing = it->second.sync != 0;
        }
    return s;
}

/** A USB device's sink and source nodes are one device of both directions, as the platform
    shows a USB audio device. Any further node under the same UID (another endpoint of the
    device) keeps its node name. */
void Backend::joinUsbDevices (std::vector<NodeView>& views)
{
    for (size_t i = 0; i < views.size(); ++i)
    {
        if (! views[i].usb)
            continue;
        for (size_t j = i + 1; j < views.size();)
        {
            auto& first = views[i];
            auto& other = views[j];
            if (! other.usb || other.description.uid != first.description.uid)
            {
                ++j;
                continue;
            }
            const bool joins = first.layout.captureNodeName.empty()
                               && ((first.layout.outputChannels > 0 && first.layout.inputChannels == 0 && other.layout.inputChannels > 0 && other.layout.outputChannels == 0)
                                   || (first.layout.inputChannels > 0 && first.layout.outputChannels == 0 && other.layout.outputChannels > 0 && other.layout.inputChannels == 0));
            if (! joins)
            {
                other.usb = false;
                other.description.uid = other.layout.nodeName;
                ++j;
                continue;
            }
            const bool firstIsSink = first.layout.outputChannels > 0;
            NodeView sink = std::move (firstIsSink ? first : other);
            NodeView source = std::move (firstIsSink ? other : first);
            sink.description.input = source.description.input;
            sink.inputVolume = source.inputVolume;
            sink.layout.inputChannels = source.layout.inputChannels;
            sink.layout.inputPositions = source.layout.inputPositions;
            sink.layout.captureNodeName = source.layout.nodeName;
            views[i] = std::move (sink);
            views.erase (views.begin() + (std::ptrdiff_t) j);
        }
    }
}

/** Loop lock held: one log line when a USB node's properties stop or start making sense. */
void Backend::reportMalformedLocked (uint32_t id, const std::string& nodeName, const UsbAudioIdentity& usb) const
{
    const bool bad = usb.kind == UsbAudioIdentity::Kind::malformed;
    if (bad == (malformedNodes.count (id) > 0))
        return;
    if (bad)
    {
        malformedNodes.insert (id);
        std::fprintf (stderr, "PipeWire: node %s of a USB device has a malformed %s; it goes by its node name\n",
                      printableProperty (nodeName).c_str(), usb.problem.c_str());
    }
    else
        malformedNodes.erase (id);
}

void Backend::publish()
{
    publishing = true;
    uint64_t seen = 0;
    std::optional<std::chrono::steady_clock::time_point> staleSince; // of our view of the host
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (publishMutex);
            const auto woken = [&] { return stopping || version.load() != seen; };
            if (! staleSince)
                publishWake.wait (lock, woken);
            else
                publishWake.wait_until (lock, *staleSince + kStaleHostRebind, woken);
            if (stopping)
                return;
            if (staleSince && std::chrono::steady_clock::now() >= *staleSince + kStaleHostRebind)
            {
                // What the host wrote while another client bound its metadata never comes by
                // itself (its control device among it, or a device it showed): bound afresh, it
                // does. A second first, as a bind's first dump takes a moment.
                lock.unlock();
                rebindSilentPlugInHost();
                staleSince.reset();
                continue;
            }
            // Ports follow their node in a burst: let it settle before publishing, yet no
            // longer than a bound, or a graph that keeps changing (a volume being dragged)
            // would never be published.
            const auto publishBy = std::chrono::steady_clock::now() + std::chrono::milliseconds (100);
            while (! stopping && std::chrono::steady_clock::now() < publishBy
                   && publishWake.wait_for (lock, std::chrono::milliseconds (15), [&] { return stopping || version.load() != seen; }))
                seen = version.load();
            if (stopping)
                return;
        }
        pw_thread_loop_lock (context.loop);
        seen = version.load();
        auto snapshot = snapshotLocked();
        snapshot.notices.swap (notices);
        auto* watcher = channel->proxy != nullptr && ! plugInDevices.empty() ? supervisor.get() : nullptr; // lives while we run
        const bool stale = connection->open && channel->proxy != nullptr && hostViewStaleLocked();
        pw_thread_loop_unlock (context.loop);
        if (! stale)
            staleSince.reset();
        else if (! staleSince)
            staleSince = std::chrono::steady_clock::now();
        apply (snapshot);
        if (watcher != nullptr && snapshot.unsettled == 0)
            watcher->hostServing();
        {
            std::lock_guard<std::mutex> lock (publishMutex);
            publishedVersion = seen;
            publishedUnsettled = snapshot.unsettled;
        }
        publishedWake.notify_all();
    }
}

bool Backend::sameLayout (const NodeLayout& a, const NodeLayout& b)
{
    return a.inputChannels == b.inputChannels && a.outputChannels == b.outputChannels && a.monitor == b.monitor && a.rate == b.rate
           && a.inputPositions == b.inputPositions && a.outputPositions == b.outputPositions && a.nodeName == b.nodeName
           && a.captureNodeName == b.captureNodeName;
}

void Backend::apply (const Snapshot& snapshot)
{
    std::vector<std::string> gone;
    {
        std::lock_guard<std::mutex> lock (publishedMutex);
        for (auto& [uid, entry] : published)
            if (std::none_of (snapshot.nodes.begin(), snapshot.nodes.end(), [&] (auto& n) { return n.description.uid == uid; }))
                gone.push_back (uid);
    }
    for (auto& uid : gone)
    {
        casim::removeDevice (uid);
        std::lock_guard<std::mutex> lock (publishedMutex);
        published.erase (uid);
    }

    for (auto& view : snapshot.nodes)
    {
        Published* entry = nullptr;
        {
            std::lock_guard<std::mutex> lock (publishedMutex);
            if (auto it = published.find (view.description.uid); it != published.end())
                entry = &it->second;
        }
        if (entry != nullptr && ! sameLayout (entry->view.layout, view.layout))
        {
            casim::removeDevice (view.description.uid); // a new channel layout: the device comes back anew
            std::lock_guard<std::mutex> lock (publishedMutex);
            published.erase (view.description.uid);
            entry = nullptr;
        }
        if (entry == nullptr)
        {
            auto endpoint = std::make_shared<PipeWireEndpoint> (connection, view.layout);
            const auto added = casim::addDevice (view.description, endpoint);
            if (added == 0)
                continue;
            registerCustoms (added, view);
            std::lock_guard<std::mutex> lock (publishedMutex);
            published[view.description.uid] = { view, endpoint };
            continue;
        }
        const auto& before = entry->view;
        if (before.description.name != view.description.name || before.description.manufacturer != view.description.manufacturer
            || before.description.modelUID != view.description.modelUID || before.description.transportType != view.description.transportType
            || before.description.hidden != view.description.hidden || before.description.canBeDefault != view.description.canBeDefault
            || before.description.canBeDefaultSystem != view.description.canBeDefaultSystem || before.inputVolume.have != view.inputVolume.have
            || before.outputVolume.have != view.outputVolume.have)
            casim::updateDevice (view.description);
        if (before.customs != view.customs)
            registerCustoms (casim::deviceForUID (view.description.uid), view);
        // Against what the HAL shows, a client's writes included: the daemon may report a
        // node back where it was before the last publication, as another client sets it back.
        std::lock_guard<std::mutex> shownLock (controlsMutex);
        auto next = view;
        if (view.writing || before.writes != view.writes)
        {
            // A write is under way (or came after this snapshot): the HAL shows it already.
            for (const bool input : { true, false })
            {
                auto& shown = input ? next.inputVolume : next.outputVolume;
                const auto& was = input ? before.inputVolume : before.outputVolume;
                shown.volumes = was.volumes;
                shown.mute = was.mute;
            }
            next.writes = before.writes;
        }
        else
            for (const bool input : { true, false })
            {
                const auto& was = input ? before.inputVolume : before.outputVolume;
                const auto& is = input ? view.inputVolume : view.outputVolume;
                if (! is.have)
                    continue;
                if (was.volumes != is.volumes || ! was.have)
                    mirrorVolumes (view.description.uid, input, is.volumes);
                if (was.mute != is.mute || ! was.have)
                    mirrorMute (view.description.uid, input, is.mute, (UInt32) is.volumes.size());
            }
        std::lock_guard<std::mutex> lock (publishedMutex);
        entry->view = std::move (next);
    }

    for (auto& [uid, selector] : snapshot.notices)
        if (const auto device = casim::deviceForUID (uid); device != 0)
            casim::notifyPropertyChanged (device, { selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain });

    setDefault (kAudioHardwarePropertyDefaultOutputDevice, snapshot.defaultSink);
    setDefault (kAudioHardwarePropertyDefaultSystemOutputDevice, snapshot.defaultSink);
    setDefault (kAudioHardwarePropertyDefaultInputDevice, snapshot.defaultSource);
}

/** The custom properties of a hosted plug-in's device: requests to the host. */
void Backend::registerCustoms (AudioObjectID device, const NodeView& view)
{
    for (auto& [selector, type, settable] : view.customs)
    {
        CustomProperty property;
        property.selector = selector;
        property.dataType = type;
        property.settable = settable;
        property.get = [c = channel, uid = view.description.uid, selector = selector] (CFTypeRef* out) { return c->get (uid, selector, out); };
        property.set = [c = channel, uid = view.description.uid, selector = selector] (CFTypeRef in) { return c->set (uid, selector, in); };
        casim::addCustomProperty (device, std::move (property));
    }
}

void Backend::mirrorVolumes (const std::string& uid, bool input, const std::vector<Float32>& scalars)
{
    if (scalars.empty())
        return;
    casim::setVolume (uid, input, kAudioObjectPropertyElementMain, *std::max_element (scalars.begin(), scalars.end()));
    for (size_t c = 0; c < scalars.size(); ++c)
        casim::setVolume (uid, input, (AudioObjectPropertyElement) c + 1, scalars[c]);
}

void Backend::mirrorMute (const std::string& uid, bool input, bool muted, UInt32 channels)
{
    for (UInt32 element = 0; element <= channels; ++element)
        casim::setMute (uid, input, element, muted);
}

void Backend::setDefault (AudioObjectPropertySelector which, const std::string& uid)
{
    if (uid.empty())
        return;
    AudioObjectID id = casim::deviceForUID (uid);
    if (id == 0)
        return;
    const AudioObjectPropertyAddress address { which, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
    AudioObjectSetPropertyData (kAudioObjectSystemObject, &address, 0, nullptr, sizeof (id), &id);
}

} // namespace casim::detail::pw
