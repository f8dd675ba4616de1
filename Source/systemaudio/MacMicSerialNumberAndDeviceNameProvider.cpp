/*
 * Finds a Mic's name by turning its serial into an audio device UID and looking that up in the
 * shared display-name table. The two calls that announce Mics only write to the log.
 */
#include "MacMicSerialNumberAndDeviceNameProvider.h"
#include "CoreAudioUtilities.h"
#include "MacAudioDeviceManager.h"
#include "OlvexDeviceUIDs.h"

#include <os/log.h>

void MacMicSerialNumberAndDeviceNameProvider::addListOfMicsAndDetermineOperatingSystemNames (std::vector<juce::String>)
{
    os_log (OS_LOG_DEFAULT, "MacMicSerialNumberAndDeviceNameProvider::addListOfMicsAndDetermineOperatingSystemNames");
}

void MacMicSerialNumberAndDeviceNameProvider::addMicSerialNumberAndDetermineOperatingSystemName (const juce::String& serial)
{
    os_log (OS_LOG_DEFAULT, "MacMicSerialNumberAndDeviceNameProvider::addMicSerialNumberAndDetermineOperatingSystemName: %s",
            serial.toRawUTF8());
}

juce::String MacMicSerialNumberAndDeviceNameProvider::getMicNameForSerialNumber (const juce::String& serial)
{
    const auto uid = CFStringToCPPString (olvexMicSerialNumberToCoreAudioUID (serial.toStdString()).get());
    const auto name = MacAudioDeviceManager::getInstance().getDisplayNameUIDMap().displayNameFromDeviceUID (uid);
    // The table holds UTF-8, which a juce::String must be told to decode, or names with accents
    // would be garbled.
    return name ? juce::String::fromUTF8 (name->c_str()) : juce::String();
}
