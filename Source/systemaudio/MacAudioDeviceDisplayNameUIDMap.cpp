/*
 * Keeps display names unique across devices and translates between names and UIDs. The map gives
 * each name one owner, while the ordered list decides which of a device's several names a reverse
 * lookup returns. One mutex guards both.
 */
#include "MacAudioDeviceDisplayNameUIDMap.h"

#include <algorithm>
#include <cctype>

namespace
{
/** Whether name is base followed by a space and a decimal number. */
bool isNumberedFrom (const std::string& name, const std::string& base)
{
    // The minimum length ensures at least one digit, since all_of accepts an empty range. "Chat
    // 12" is numbered from "Chat"; "Chat " and "Chat 2b" are not.
    if (name.size() < base.size() + 2 || name.compare (0, base.size(), base) != 0 || name[base.size()] != ' ')
        return false;
    return std::all_of (name.begin() + (std::ptrdiff_t) base.size() + 1, name.end(), [] (char c) { return std::isdigit ((unsigned char) c) != 0; });
}
} // namespace

// Repeated calls give the same answer: with "Speakers" held by A, device B gets "Speakers 2" and
// finds it again on the next scan.
std::string MacAudioDeviceDisplayNameUIDMap::addDevice (const std::string& displayName, const std::string& deviceUID)
{
    std::lock_guard<std::mutex> guard (lock);
    auto store = [this, &deviceUID] (const std::string& name)
    {
        // Both containers change together, because the lookups call devices.at for each listed
        // name.
        devices.emplace (name, MacAudioDeviceInfo { name, deviceUID });
        namesInOrder.push_back (name);
        return name;
    };

    const auto existing = devices.find (displayName);
    if (existing == devices.end())
        return store (displayName);
    if (existing->second.deviceUID == deviceUID)
        return displayName;
    // Only a name numbered from this one counts: a Mic already known as "Microphone (OLVEX Mic) 2"
    // must not lend that name to its headphones.
    for (auto& name : namesInOrder)
        if (devices.at (name).deviceUID == deviceUID && isNumberedFrom (name, displayName))
            return name;
    // Numbers start at 2, the bare name being the first, and skip names already taken.
    for (int n = 2;; ++n)
        if (auto candidate = displayName + " " + std::to_string (n); devices.count (candidate) == 0)
            return store (candidate);
}

std::optional<std::string> MacAudioDeviceDisplayNameUIDMap::deviceUIDFromDisplayName (const std::string& displayName) const
{
    std::lock_guard<std::mutex> guard (lock);
    if (auto entry = devices.find (displayName); entry != devices.end())
        return entry->second.deviceUID;
    return std::nullopt;
}

// Gives the earliest name entered for the UID.
std::optional<std::string> MacAudioDeviceDisplayNameUIDMap::displayNameFromDeviceUID (const std::string& deviceUID) const
{
    std::lock_guard<std::mutex> guard (lock);
    if (auto* entry = findUID (deviceUID))
        return entry->name;
    return std::nullopt;
}

std::optional<std::string> MacAudioDeviceDisplayNameUIDMap::lastDisplayNameFromDeviceUID (const std::string& deviceUID) const
{
    std::lock_guard<std::mutex> guard (lock);
    for (auto name = namesInOrder.rbegin(); name != namesInOrder.rend(); ++name)
        if (devices.at (*name).deviceUID == deviceUID)
            return *name;
    return std::nullopt;
}

std::optional<MacAudioDeviceInfo> MacAudioDeviceDisplayNameUIDMap::deviceFromDeviceUID (const std::string& deviceUID) const
{
    std::lock_guard<std::mutex> guard (lock);
    // Returns a copy, which stays valid after the lock is released.
    if (auto* entry = findUID (deviceUID))
        return *entry;
    return std::nullopt;
}

// The caller must hold the lock, which is not recursive, and use the pointer only while holding
// it.
const MacAudioDeviceInfo* MacAudioDeviceDisplayNameUIDMap::findUID (const std::string& deviceUID) const
{
    for (auto& name : namesInOrder)
        if (auto& entry = devices.at (name); entry.deviceUID == deviceUID)
            return &entry;
    return nullptr;
}
