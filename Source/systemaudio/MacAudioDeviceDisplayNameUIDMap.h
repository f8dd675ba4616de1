#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

/** One display name the application has shown and the Core Audio UID of the device behind it. */
struct MacAudioDeviceInfo
{
    std::string name;
    std::string deviceUID;
};

/** The process-wide table display name -> device UID (reached through MacAudioDeviceManager).
    Entries are only ever added. A second device reporting a name already taken is entered as
    "<name> 2", a third as "<name> 3", and keeps that name for the life of the process; one UID may
    carry several names (a device listed as microphone and as headphones). Every operation takes
    the table's lock: device scans enter names from the availability checker's thread too. */
class MacAudioDeviceDisplayNameUIDMap
{
public:
    /** The display name under which the device is now known. */
    std::string addDevice (const std::string& displayName, const std::string& deviceUID);

    std::optional<std::string> deviceUIDFromDisplayName (const std::string& displayName) const;
    /** The first name entered for the UID. */
    std::optional<std::string> displayNameFromDeviceUID (const std::string& deviceUID) const;
    /** The last name entered for the UID. Scans enter a device's recording label before its
        playback label, so this is how a default output is named. */
    std::optional<std::string> lastDisplayNameFromDeviceUID (const std::string& deviceUID) const;
    /** The first entry carrying the UID. */
    std::optional<MacAudioDeviceInfo> deviceFromDeviceUID (const std::string& deviceUID) const;

private:
    friend struct MacAudioDeviceDisplayNameUIDMapTestAccess;

    const MacAudioDeviceInfo* findUID (const std::string& deviceUID) const;

    mutable std::mutex lock;
    std::unordered_map<std::string, MacAudioDeviceInfo> devices;
    std::vector<std::string> namesInOrder; // the order in which UIDs are searched
};
