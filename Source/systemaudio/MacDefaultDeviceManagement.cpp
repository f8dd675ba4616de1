/*
 * Reads and changes the system's default audio devices by display name. Setting goes from name to
 * UID to object id and writes that id to the system object; reading goes from the id back to a
 * name. Both directions depend on the shared name table, so a device that no scan has entered
 * cannot be set and reads as an empty name.
 */
#include "MacDefaultDeviceManagement.h"

#include "CFSupport.h"
#include "CoreAudioUtilities.h"
#include "MacAudioDeviceDiscovery.h"
#include "MacAudioDeviceManager.h"

#include <CoreAudio/CoreAudio.h>

#include <cstdio>

namespace
{
constexpr AudioObjectPropertyAddress globalAddress (AudioObjectPropertySelector selector)
{
    return { selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
}

juce::String getDefaultDeviceDisplayNameAsJUCEString (AudioObjectPropertySelector selector)
{
    const auto address = globalAddress (selector);
    AudioObjectID device = kAudioObjectUnknown;
    UInt32 size = sizeof (device);
    if (AudioObjectGetPropertyData (kAudioObjectSystemObject, &address, 0, nullptr, &size, &device) != noErr)
        return {};
    const auto uid = getAudioObjectStringProperty (device, kAudioDevicePropertyDeviceUID);
    // An empty UID means there is no device to name, for example when the system has no default
    // for this selector.
    if (uid.empty())
        return {};
    auto name = MacAudioDeviceManager::getInstance().getDisplayNameUIDMap().displayNameFromDeviceUID (uid);
    return name ? juce::String::fromUTF8 (name->c_str()) : juce::String();
}
} // namespace

// Returns 0 once the system has accepted the device and -1 in each other case: another role, an
// unknown name, an absent device, an unknown flow or a refused write.
int MacDefaultDeviceManagement::SetDefaultDevice (juce::String displayName, Roles role, Flows flow)
{
    if (role != defaultRole)
        return -1;
    auto uid = MacAudioDeviceManager::getInstance().getDisplayNameUIDMap().deviceUIDFromDisplayName (displayName.toStdString());
    if (! uid)
        return -1;
    AudioObjectID device = kAudioObjectUnknown;
    // Both checks are needed: Core Audio can report success for a UID that no present device has
    // and leave the id at kAudioObjectUnknown.
    if (getAudioDeviceFromUID (olvex::cf::makeString (*uid).get(), &device) != noErr || device == kAudioObjectUnknown)
        return -1;
    AudioObjectPropertySelector selector = 0;
    if (flow == outputFlow)
        selector = kAudioHardwarePropertyDefaultOutputDevice;
    else if (flow == inputFlow)
        selector = kAudioHardwarePropertyDefaultInputDevice;
    else
        return -1;
    const auto address = globalAddress (selector);
    return AudioObjectSetPropertyData (kAudioObjectSystemObject, &address, 0, nullptr, sizeof (device), &device) == noErr ? 0 : -1;
}

// Tries the microphone first and then the output, each independently of the other. The result
// tells that both were tried, not that both devices were present.
bool MacDefaultDeviceManagement::SetAllOlvexDefaults (bool)
{
    setDefaultDeviceByName (kVoiceChatMic, defaultRole, inputFlow);
    setDefaultDeviceByName (kSystem, defaultRole, outputFlow);
    return true;
}

// Calls through the interface and drops the status, so a name that cannot be resolved leaves the
// present default in place.
void MacDefaultDeviceManagement::setDefaultDeviceByName (juce::String displayName, Roles role, Flows flow)
{
    static_cast<IDefaultDeviceManagement*> (this)->SetDefaultDevice (displayName, role, flow);
}

juce::String MacDefaultDeviceManagement::getDefaultRecordingDevice()
{
    return getDefaultDeviceDisplayNameAsJUCEString (kAudioHardwarePropertyDefaultInputDevice);
}

juce::String MacDefaultDeviceManagement::getDefaultPlaybackDevice()
{
    return getDefaultDeviceDisplayNameAsJUCEString (kAudioHardwarePropertyDefaultOutputDevice);
}

// Asks for the system output device, which macOS uses for alerts and other system sounds and which
// can differ from the default output device.
juce::String MacDefaultDeviceManagement::getDefaultPlaybackDeviceConsole()
{
    return getDefaultDeviceDisplayNameAsJUCEString (kAudioHardwarePropertyDefaultSystemOutputDevice);
}

std::vector<juce::String> MacDefaultDeviceManagement::getRecordingDevices()
{
    std::printf ("MacDefaultDeviceManagement::getRecordingDevices:(%p)\n", (void*) this);
    std::vector<juce::String> inputs, outputs;
    // One call fills both lists; the outputs are collected only because the call delivers them and
    // are then discarded.
    MacAudioDeviceDiscovery::getInputAndOutputAudioDevices (inputs, outputs, true);
    return inputs;
}

std::vector<juce::String> MacDefaultDeviceManagement::getPlaybackDevices()
{
    std::printf ("MacDefaultDeviceManagement::getPlaybackDevices:(%p)\n", (void*) this);
    std::vector<juce::String> inputs, outputs;
    MacAudioDeviceDiscovery::getInputAndOutputAudioDevices (inputs, outputs, true);
    return outputs;
}

// Only prints the type; no state here depends on it.
void MacDefaultDeviceManagement::setHardwareType (HardwareType type)
{
    std::printf ("MacDefaultDeviceManagement::setHardwareType %d\n", (int) type);
}
