// The PipeWire backend's settings: a client's volume, mute and rate writes to a node's Props, its
// choice of default devices to the session manager's metadata, and that metadata's defaults.
#include "PipeWireBackendInternal.h"

#include <spa/param/props.h>
#include <spa/pod/builder.h>

#include <cstring>

namespace casim::detail::pw
{
namespace
{
/** The "name" of the session manager's JSON value {"name":"..."}; empty when there is none. */
std::string jsonName (const char* json)
{
    if (json == nullptr)
        return {};
    const char* p = std::strstr (json, "\"name\"");
    if (p == nullptr || (p = std::strchr (p + 6, '"')) == nullptr)
        return {};
    std::string name;
    for (++p; *p != '\0' && *p != '"'; ++p)
    {
        if (*p == '\\' && p[1] != '\0')
            ++p;
        name += *p;
    }
    return name;
}

std::string jsonNameValue (const std::string& name)
{
    std::string json = "{\"name\":\"";
    for (char c : name)
    {
        if (c == '"' || c == '\\')
            json += '\\';
        json += c;
    }
    return json + "\"}";
}

float linearFromScalar (Float32 scalar)
{
    return scalar * scalar * scalar;
}
} // namespace

// NodeSettings: a client writes volume, mute or the rate of a node's device.
OSStatus Backend::setNodeSetting (const std::string& deviceNodeName, const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data)
{
    if (data == nullptr)
        return kAudioHardwareIllegalOperationError;
    // The device the endpoint serves, and the node that carries the scope (a USB device's
    // input is its source node).
    std::string uid, nodeName;
    UInt32 deviceRate = 0;
    {
        std::lock_guard<std::mutex> lock (publishedMutex);
        const auto it = std::find_if (published.begin(), published.end(), [&] (auto& p) { return p.second.view.layout.nodeName == deviceNodeName; });
        if (it == published.end())
            return kAudioHardwareBadDeviceError;
        uid = it->first;
        const auto& layout = it->second.view.layout;
        nodeName = address.mScope == kAudioObjectPropertyScopeInput && ! layout.captureNodeName.empty() ? layout.captureNodeName : layout.nodeName;
        deviceRate = layout.rate;
    }
    const auto selector = address.mSelector;
    if (selector == kAudioDevicePropertyNominalSampleRate)
    {
        Float64 rate = 0;
        if (dataSize != sizeof (rate))
            return kAudioHardwareBadPropertySizeError;
        std::memcpy (&rate, data, sizeof (rate));
        // PipeWire converts every stream to the graph's rate: the node's rate is the one on offer.
        return rate == (Float64) deviceRate ? kAudioHardwareNoError : kAudioDeviceUnsupportedFormatError;
    }
    if (dataSize != sizeof (UInt32))
        return kAudioHardwareBadPropertySizeError;

    uint8_t podBuffer[1024];
    spa_pod_builder builder {};
    spa_pod_builder_init (&builder, podBuffer, sizeof (podBuffer));
    std::vector<float> volumes;
    bool muted = false;
    UInt32 channels = 0;
    pw_thread_loop_lock (context.loop);
    // A plug-in device's input side is its source node, "<UID>:input" beside a sink.
    NodeState* node = nullptr;
    const auto inputNode = nodeName + control::kInputNodeSuffix;
    for (auto& [id, n] : nodes)
        if (const auto name = lookup (n->props, PW_KEY_NODE_NAME);
            name == nodeName || (address.mScope == kAudioObjectPropertyScopeInput && name == inputNode))
            if (node == nullptr || name == inputNode)
                node = n.get();
    OSStatus status = kAudioHardwareNoError;
    if (node == nullptr || node->proxy == nullptr || ! connection->open)
        status = kAudioHardwareBadDeviceError;
    else if (selector == kAudioDevicePropertyVolumeScalar)
    {
        Float32 scalar = 0;
        std::memcpy (&scalar, data, sizeof (scalar));
        volumes = node->volumes;
        if (! std::isfinite (scalar))
            status = kAudioHardwareIllegalOperationError;
        else if (address.mElement > volumes.size())
            status = kAudioHardwareUnknownPropertyError;
        else
        {
            const float linear = linearFromScalar (std::clamp (scalar, 0.0f, 1.0f));
            for (size_t c = 0; c < volumes.size(); ++c)
                if (address.mElement == 0 || address.mElement == c + 1)
                    volumes[c] = linear;
            auto* pod = static_cast<spa_pod*> (spa_pod_builder_add_object (
                &builder, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props, SPA_PROP_channelVolumes,
                SPA_POD_Array (sizeof (float), SPA_TYPE_Float, (uint32_t) volumes.size(), volumes.data())));
            pw_node_set_param (reinterpret_cast<pw_node*> (node->proxy), SPA_PARAM_Props, 0, pod);
        }
    }
    else if (selector == kAudioDevicePropertyMute)
    {
        UInt32 value = 0;
        std::memcpy (&value, data, sizeof (value));
        muted = value != 0;
        channels = (UInt32) node->volumes.size();
        if (address.mElement > channels)
            status = kAudioHardwareUnknownPropertyError;
        else
        {
            auto* pod = static_cast<spa_pod*> (
                spa_pod_builder_add_object (&builder, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props, SPA_PROP_mute, SPA_POD_Bool (muted)));
            pw_node_set_param (reinterpret_cast<pw_node*> (node->proxy), SPA_PARAM_Props, 0, pod);
        }
    }
    else
        status = kAudioHardwareUnknownPropertyError;
    if (status != kAudioHardwareNoError)
    {
        pw_thread_loop_unlock (context.loop);
        return status;
    }
    // Until the daemon answers this sync, what it reports of the node may predate the write.
    auto& written = settingWrites[uid];
    const uint64_t writes = ++written.count;
    written.sync = std::max (pw_core_sync (context.core, PW_ID_CORE, 0), 0);

    // The daemon applies it in a moment; the HAL shows it at once, as the hardware's answer will.
    // The loop stays locked until then: no answer is heard before the HAL shows the write.
    const bool input = address.mScope == kAudioObjectPropertyScopeInput;
    std::lock_guard<std::mutex> shownLock (controlsMutex);
    std::vector<Float32> scalars;
    if (selector == kAudioDevicePropertyVolumeScalar)
    {
        for (auto v : volumes)
            scalars.push_back (scalarFromLinear (v));
        mirrorVolumes (uid, input, scalars);
    }
    else
        mirrorMute (uid, input, muted, channels);
    std::lock_guard<std::mutex> lock (publishedMutex);
    if (auto it = published.find (uid); it != published.end())
    {
        auto& shown = input ? it->second.view.inputVolume : it->second.view.outputVolume;
        if (selector == kAudioDevicePropertyVolumeScalar)
            shown.volumes = scalars;
        else
            shown.mute = muted;
        it->second.view.writes = writes;
    }
    pw_thread_loop_unlock (context.loop);
    return kAudioHardwareNoError;
}

// DefaultDeviceObserver: a client of this process chose a default device.
void Backend::defaultChosen (AudioObjectPropertySelector which, const std::string& uid)
{
    if (publishing)
        return;
    const bool input = which == kAudioHardwarePropertyDefaultInputDevice;
    std::string nodeName; // the node of that direction
    {
        std::lock_guard<std::mutex> lock (publishedMutex);
        const auto it = published.find (uid);
        if (it == published.end())
            return;
        const auto& layout = it->second.view.layout;
        nodeName = input && ! layout.captureNodeName.empty() ? layout.captureNodeName : layout.nodeName;
    }
    const char* key = input ? "default.configured.audio.source" : "default.configured.audio.sink";
    const auto value = jsonNameValue (nodeName);
    pw_thread_loop_lock (context.loop);
    if (metadata != nullptr && connection->open)
        pw_metadata_set_property (reinterpret_cast<pw_metadata*> (metadata), PW_ID_CORE, key, "Spa:String:JSON", value.c_str());
    // The model takes the choice at once: a publish before the session manager's answer (which
    // now and then never reaches us) must not put the previous default back.
    (input ? defaultSource : defaultSink) = nodeName;
    pw_thread_loop_unlock (context.loop);
}

int Backend::onMetadataProperty (void* data, uint32_t subject, const char* key, const char* type, const char* value)
{
    auto& self = *static_cast<Backend*> (data);
    if (subject != PW_ID_CORE)
        return 0;
    if (key == nullptr) // everything cleared
    {
        self.defaultSink.clear();
        self.defaultSource.clear();
    }
    else if (std::strcmp (key, "default.audio.sink") == 0)
        self.defaultSink = jsonName (value);
    else if (std::strcmp (key, "default.audio.source") == 0)
        self.defaultSource = jsonName (value);
    else
        return 0;
    self.changed();
    return 0;
}

} // namespace casim::detail::pw
