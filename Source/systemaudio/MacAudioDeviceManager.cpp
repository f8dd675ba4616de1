/*
 * Turns display names into devices in two steps: the shared table gives the UID, and Core Audio
 * gives the object id that UID has at this moment.
 */
#include "MacAudioDeviceManager.h"
#include "CFSupport.h"
#include "CoreAudioUtilities.h"

MacAudioDeviceManager& MacAudioDeviceManager::getInstance()
{
    static MacAudioDeviceManager instance;
    return instance;
}

std::string MacAudioDeviceManager::addAudioDevice (CFStringRef displayName, CFStringRef deviceUID)
{
    return displayNameUIDMap.addDevice (CFStringToCPPString (displayName), CFStringToCPPString (deviceUID));
}

AudioObjectID deviceFromName (const juce::String& displayName)
{
    std::string uid;
    if (! deviceNameToStdDeviceUID (displayName, uid))
        return kAudioObjectUnknown;
    auto uidString = olvex::cf::makeString (uid);
    AudioObjectID device = kAudioObjectUnknown;
    // Object ids can change when a device is reconnected while its UID stays, so the id is asked
    // for on each call and not stored.
    if (getAudioDeviceFromUID (uidString.get(), &device) != kAudioHardwareNoError)
        return kAudioObjectUnknown;
    return device;
}

bool deviceNameToStdDeviceUID (const juce::String& displayName, std::string& uid)
{
    auto found = MacAudioDeviceManager::getInstance().getDisplayNameUIDMap().deviceUIDFromDisplayName (displayName.toStdString());
    if (! found)
        return false;
    uid = std::move (*found);
    return true;
}
