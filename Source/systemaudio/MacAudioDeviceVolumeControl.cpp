/*
 * Reads and writes the volume and mute properties of a device that is found again by name on each
 * call. When no device is found, reads answer 0 or false and writes do nothing. With a UI
 * counterpart, the constructor also registers a listener block on the main queue, which passes the
 * current volume on until the destructor removes it.
 */
#include "MacAudioDeviceVolumeControl.h"
#include "MacAudioDeviceManager.h"

#include <dispatch/dispatch.h>

namespace
{
constexpr AudioObjectPropertyElement mainElement = kAudioObjectPropertyElementMain;
}

MacAudioDeviceVolumeControl::MacAudioDeviceVolumeControl (juce::String name, bool output, IVolumeControl* ui)
    : displayName (std::move (name)), isOutput (output), uiCounterpart (ui),
      self (std::make_shared<MacAudioDeviceVolumeControl*> (this))
{
    if (uiCounterpart == nullptr)
        return;
    watchedDevice = deviceFromName (displayName);
    if (watchedDevice == kAudioObjectUnknown)
        return;
    // The block holds only a weak reference: a copy still waiting in the queue neither keeps the
    // cell alive nor reaches a destroyed control.
    std::weak_ptr<MacAudioDeviceVolumeControl*> weak = self;
    volumeListener = [weak] (UInt32, const AudioObjectPropertyAddress*) {
        if (auto alive = weak.lock(); alive != nullptr && *alive != nullptr)
            (*alive)->uiCounterpart->setVolume ((*alive)->getVolume());
    };
    const auto address = volumeAddress();
    // After a failed registration the id is reset, because the destructor takes a known id to mean
    // that there is a listener to remove.
    if (AudioObjectAddPropertyListenerBlock (watchedDevice, &address, dispatch_get_main_queue(), volumeListener) != noErr)
        watchedDevice = kAudioObjectUnknown;
}

// Clears the shared cell first, so a block already queued finds null and returns. Removal then
// uses the stored id and not a new lookup, since the name may by now lead to another device than
// the one listened to.
MacAudioDeviceVolumeControl::~MacAudioDeviceVolumeControl()
{
    *self = nullptr;
    if (watchedDevice != kAudioObjectUnknown)
    {
        const auto address = volumeAddress();
        AudioObjectRemovePropertyListenerBlock (watchedDevice, &address, dispatch_get_main_queue(), volumeListener);
    }
}

AudioObjectPropertyAddress MacAudioDeviceVolumeControl::volumeAddress() const
{
    // Any element: devices with per-channel volumes announce them by channel.
    return { kAudioDevicePropertyVolumeScalar, scope(), kAudioObjectPropertyElementWildcard };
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
    // Only a missing main element leads to channel 1; other errors end in 0. With channels at 0.4
    // and 0.6 the result is 0.4.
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
    // Both channels get the same value, so 0.5 written over 0.4 and 0.6 leaves both at 0.5. Their
    // results are not checked.
    if (write (mainElement) == kAudioHardwareUnknownPropertyError)
    {
        write (1);
        write (2);
    }
}

// Asks the main element only; unlike the volume, mute has no fallback to single channels, so a
// device without a main mute reads as not muted.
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
