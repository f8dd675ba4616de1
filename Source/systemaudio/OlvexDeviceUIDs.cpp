/*
 * Converts serial numbers into Core Audio UIDs and back, and forms the UIDs of the wrapper and
 * studio-link devices. Every conversion is plain string building except the one for a Studio,
 * which first searches the devices Core Audio currently lists. Nothing is cached, so a Studio's
 * answer can change as devices come and go. The length limit applies to the USB audio UIDs alone.
 */
#include "OlvexDeviceUIDs.h"
#include "CoreAudioUtilities.h"
#include "OlvexUsbAudioDeviceMatching.h"

using OlvexUsbAudioDeviceMatching::brandedUsbAudioPrefix;

namespace
{
/** Serial "B" ":1,2" for Mics and Studios, serial ":2,1" for headsets. */
std::string usbAudioUID (const char* product, const std::string& serial, const char* suffix)
{
    return brandedUsbAudioPrefix (product) + serial + suffix;
}

// A UID of exactly 63 bytes passes; one of 64 becomes empty, which callers read as "no UID".
std::string withinLimit (std::string uid)
{
    return uid.size() <= kMaxUsbAudioUIDLength ? uid : std::string();
}

/** "AppleUSBAudioEngine:OLVEX:OLVEX Studio:<serial><one character>:1,2" */
bool isStudioUIDOf (const std::string& uid, const std::string& serial)
{
    const auto prefix = brandedUsbAudioPrefix ("OLVEX Studio") + serial;
    const std::string suffix = ":1,2";
    // The length test has to come first: compare() throws when its start lies beyond the end of
    // the string. It also pins the gap to one character, so for serial 12 a UID ending in 12A:1,2
    // matches and one ending in 123A:1,2 does not.
    return uid.size() == prefix.size() + 1 + suffix.size() && uid.compare (0, prefix.size(), prefix) == 0
           && uid.compare (prefix.size() + 1, suffix.size(), suffix) == 0;
}

// A failed device query ends like a search without a match, in the "B" form. The first matching
// device wins.
std::string presentStudioUID (const std::string& serial)
{
    std::vector<AudioObjectID> devices;
    if (MacAudioDeviceDiscovery::getDevices (devices) == kAudioHardwareNoError)
        for (auto device : devices)
            if (auto uid = getAudioObjectStringProperty (device, kAudioDevicePropertyDeviceUID); isStudioUIDOf (uid, serial))
                return uid;
    return usbAudioUID ("OLVEX Studio", serial, "B:1,2");
}
} // namespace

juce::String coreAudioUIDForSerial (HardwareType type, const juce::String& serial)
{
    return juce::String::fromUTF8 (olvexDeviceSerialNumberToCoreAudioUID (type, serial.toStdString()).c_str());
}

std::string olvexDeviceSerialNumberToCoreAudioUID (HardwareType type, const std::string& serial)
{
    switch (type)
    {
        case HardwareType::Mic: return withinLimit (usbAudioUID ("OLVEX Mic", serial, "B:1,2"));
        case HardwareType::Studio: return withinLimit (presentStudioUID (serial));
        case HardwareType::Headset: return withinLimit (usbAudioUID ("OLVEX Headset", serial, ":2,1"));
        case HardwareType::Dongle: return withinLimit (usbAudioUID ("OLVEX Headset Wireless", serial, ":2,1"));
        case HardwareType::Mix:
        case HardwareType::MixScreen:
        case HardwareType::None: break;
    }
    return {};
}

olvex::cf::Owned<CFStringRef> olvexMicSerialNumberToCoreAudioUID (const std::string& serial)
{
    return olvex::cf::makeString (olvexDeviceSerialNumberToCoreAudioUID (HardwareType::Mic, serial));
}

// For a UID ending in :77B:1,2 this gives 77B, so the letter after a Mic's or Studio's serial
// stays in the result; a headset's :77:2,1 gives 77.
std::string usbSerialNumberFromCoreAudioUID (const std::string& uid)
{
    const auto last = uid.rfind (':');
    if (last == std::string::npos)
        return uid;
    // With the only colon at index 0, last - 1 would wrap round to npos and the search would find
    // that same colon again.
    const auto previous = last == 0 ? std::string::npos : uid.rfind (':', last - 1);
    if (previous == std::string::npos)
        return uid.substr (0, last);
    return uid.substr (previous + 1, last - previous - 1);
}

const char* studioLinkPortName (MacAudioDeviceDiscovery::StudioLinkWrapperType type)
{
    // Any value other than USB2 counts as the first port.
    return type == MacAudioDeviceDiscovery::USB2 ? "USB2" : "USB1";
}

std::string studioLinkMultiLinkDeviceUID (MacAudioDeviceDiscovery::StudioLinkWrapperType type, const std::string& linkSetCode)
{
    return std::string ("OlvexStudioLink_MultiLink_Device_") + studioLinkPortName (type) + "_" + linkSetCode + "_UID";
}

std::string studioLinkRelayUID (MacAudioDeviceDiscovery::StudioLinkWrapperType type, const std::string& serial)
{
    return std::string ("OlvexStudioLink_MultiLink_Relay_Device_") + studioLinkPortName (type) + "_" + serial + "_UID";
}

std::string micWrapperDeviceUID (const std::string& slot, const char* direction)
{
    return "_OLVEX_micWrapper:" + slot + "_" + direction;
}

std::string micWrapperRelayUID (const std::string& serial)
{
    return "_OLVEX_OlvexMicWrapperRelay:" + serial;
}
