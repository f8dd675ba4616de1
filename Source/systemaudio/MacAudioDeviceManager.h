#pragma once

#include "MacAudioDeviceDisplayNameUIDMap.h"

#include <CoreAudio/CoreAudio.h>
#include <JuceHeader.h>

/** Owner of the one display-name table every part of the system-audio layer shares; created on
    first use, it lives until the process exits. */
class MacAudioDeviceManager
{
public:
    static MacAudioDeviceManager& getInstance();

    MacAudioDeviceDisplayNameUIDMap& getDisplayNameUIDMap() { return displayNameUIDMap; }

    /** Enters a device and returns the display name it is known by. */
    std::string addAudioDevice (CFStringRef displayName, CFStringRef deviceUID);

private:
    MacAudioDeviceManager() = default;

    MacAudioDeviceDisplayNameUIDMap displayNameUIDMap;
};

/** The device now present behind a display name, looked up at the moment of use: 0 when no scan
    entered the name or no device with its UID is present. */
AudioObjectID deviceFromName (const juce::String& displayName);

/** The UID entered for a display name; false (uid untouched) when the table does not know it. */
bool deviceNameToStdDeviceUID (const juce::String& displayName, std::string& uid);
