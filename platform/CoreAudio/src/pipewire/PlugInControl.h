// How a process reaches the plug-in that olvex-audio-server hosts: through the host's metadata
// object, whose subject-0 properties carry the plug-in's device descriptions (written by the host),
// requests to the devices' custom properties (written by a client) with their replies (by the host),
// and notices of the custom properties' changes (by the host). Values are text: property lists in
// their XML form.
#pragma once

#include <CoreAudio/CoreAudio.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace casim::detail::pw::control
{

inline constexpr const char* kMetadataName = "olvex-audio-server";
/** "device:<UID>": the device's description. */
inline constexpr const char* kDevicePrefix = "device:";
/** "devices": the UIDs of the devices described, one a line, written after their descriptions: a
    client that holds a description of each has the whole set. */
inline constexpr const char* kDeviceListKey = "devices";
/** "request:<tag>": a client's latest request, "<serial> get <UID>/<selector>" or
    "<serial> set <UID>/<selector>\n<property list>"; each client connection has a tag of its own. */
inline constexpr const char* kRequestPrefix = "request:";
/** "reply:<tag>": the answer to the client's request, "<serial> <status>[\n<property list>]". */
inline constexpr const char* kReplyPrefix = "reply:";
/** "changed:<UID>/<selector>": a count the host moves on whenever the plug-in announces a change. */
inline constexpr const char* kChangedPrefix = "changed:";
/** "state": "<count> <digest>", written by the host after its descriptions and list whenever they
    change, and again every second with the count moved on. While any client binds the metadata, the
    daemon hands the host's writes to that bind alone, so a client bound before misses them: one
    whose digest of what it holds differs from the host's has missed some and binds afresh. */
inline constexpr const char* kStateKey = "state";
/** Node name of a duplex device's source side; its sink side is named by the UID. */
inline constexpr const char* kInputNodeSuffix = ":input";

/** "<UID>/<four characters>", the key of a custom property (also a write of its own, by tools). */
std::string propertyKey (const std::string& uid, AudioObjectPropertySelector selector);
bool parsePropertyKey (const std::string& key, std::string& uid, AudioObjectPropertySelector& selector);

/** True when the key starts with the prefix; rest is what follows. */
bool hasPrefix (const std::string& key, const char* prefix, std::string* rest = nullptr);

struct Request
{
    uint64_t serial = 0;
    bool set = false;
    std::string uid;
    AudioObjectPropertySelector selector = 0;
    std::string value; // a set's property list
};
std::string encode (const Request& request);
bool decode (const std::string& text, Request& request);

struct Reply
{
    uint64_t serial = 0;
    OSStatus status = kAudioHardwareNoError;
    std::string value; // a get's property list
};
std::string encode (const Reply& reply);
bool decode (const std::string& text, Reply& reply);

/** A device of the plug-in as the host's HAL shows it. */
/** A custom property of a hosted device: its selector, data type, and whether the plug-in lets it
    be set (a description without the flag, from an older host, reads as settable). */
struct CustomPropertyInfo
{
    AudioObjectPropertySelector selector = 0;
    UInt32 dataType = 0;
    bool settable = true;

    bool operator== (const CustomPropertyInfo&) const = default;
};

struct DeviceDescription
{
    std::string uid, name, manufacturer, modelUID;
    UInt32 transportType = 0;
    bool hidden = false;
    bool canBeDefault = true, canBeDefaultSystem = true;
    Float64 sampleRate = 0.0;
    UInt32 inputChannels = 0, outputChannels = 0;
    bool inputVolume = false, inputMute = false, outputVolume = false, outputMute = false; // its nodes carry them
    std::vector<CustomPropertyInfo> customProperties;

    bool operator== (const DeviceDescription&) const = default;
};
std::string encode (const DeviceDescription& device);
bool decode (const std::string& text, DeviceDescription& device);

/** The digest of the host's descriptions (their texts as written, by UID) and its list's text. */
std::string stateDigest (const std::map<std::string, std::string>& descriptions, const std::string& list);
std::string encodeState (uint64_t count, const std::string& digest);
bool decodeState (const std::string& text, std::string& digest);

/** A property list's XML text; empty for a value that is none. */
std::string propertyListText (CFPropertyListRef value);
/** The property list of an XML (or binary) text, owned by the caller; null when it does not parse. */
CFPropertyListRef propertyListFromText (const std::string& text);

} // namespace casim::detail::pw::control
