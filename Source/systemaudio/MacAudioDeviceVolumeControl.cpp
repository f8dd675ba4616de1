#include "MacAudioDeviceVolumeControl.h"
#include "MacAudioDeviceManager.h"

namespace
{
constexpr AudioObjectPropertyElement mainElement = kAudioObjectPropertyElementMain;
}

MacAudioDeviceVolumeControl::MacAudioDeviceVolumeControl (juce::String name, bool output)
    : displayName (std::move (name)), isOutput (output)
{
}

float MacAudioDeviceVolumeControl::getVolume()
{
    const auto device = deviceFromName (displayName);
    if (device == kAudioObjectUnknown)
        return 0.0f;
    auto read = [&] (AudioObjectPropertyElement element, Float32& volume)
    {
        const AudioObjectPropertyAddress address { kAudioDevicePropertyVolumeScalar, scope(), element };
        UInt32 size = sizeof (volume);
        return AudioObjectGetPropertyData (device, &address, 0, nullptr, &size, &volume);
    };
    Float32 volume = 0.0f;
    auto status = read (mainElement, volume);
    if (status == kAudioHardwareUnknownPropertyError)
        status = read (1, volume);
    return status == kAudioHardwareNoError ? volume : 0.0f;
}

void MacAudioDeviceVolumeControl::setVolume (float volume)
{
    if (volume == 0.0f && ! isOutput)
        return;
    const auto device = deviceFromName (displayName);
    if (device == kAudioObjectUnknown)
        return;
    const Float32 value = volume;
    auto write = [&] (AudioObjectPropertyElement element)
    {
        const AudioObjectPropertyAddress address { kAudioDevicePropertyVolumeScalar, scope(), element };
        return AudioObjectSetPropertyData (device, &address, 0, nullptr, sizeof (value), &value);
    };
    if (write (mainElement) == kAudioHardwareUnknownPropertyError)
    {
        write (1);
        write (2);
    }
}

bool MacAudioDeviceVolumeControl::getMute()
{
    const auto device = deviceFromName (displayName);
    if (device == kAudioObjectUnknown)
        return false;
    const AudioObjectPropertyAddress address { kAudioDevicePropertyMute, scope(), mainElement };
    UInt32 mute = 0;
    UInt32 size = sizeof (mute);
    return AudioObjectGetPropertyData (device, &address, 0, nullptr, &size, &mute) == kAudioHardwareNoError && mute == 1;
}

void MacAudioDeviceVolumeControl::setMute (bool mute)
{
    const auto device = deviceFromName (displayName);
    if (device == kAudioObjectUnknown)
        return;
    const AudioObjectPropertyAddress address { kAudioDevicePropertyMute, scope(), mainElement };
    const UInt32 value = mute ? 1 : 0;
    AudioObjectSetPropertyData (device, &address, 0, nullptr, sizeof (value), &value);
}

AudioObjectPropertyScope MacAudioDeviceVolumeControl::scope() const
{
    return isOutput ? kAudioObjectPropertyScopeOutput : kAudioObjectPropertyScopeInput;
}

bool MacAudioDeviceVolumeControl::isNamedThis (juce::String name)
{
    return name == displayName;
}
