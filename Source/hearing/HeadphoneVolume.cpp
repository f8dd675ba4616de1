/*
 * Finds the Core Audio device behind a display name and reads, writes or holds its output volume.
 * hold() saves the current volume before it writes the new one, reassert() corrects a drift from
 * the held value, and release() writes the saved volume back and clears the state. They keep the
 * name and resolve it on each use, so a device that has gone is passed over.
 */
#include "hearing/HeadphoneVolume.h"

#include "systemaudio/CFSupport.h"
#include "systemaudio/CoreAudioUtilities.h"
#include "systemaudio/MacAudioDeviceManager.h"

#include <cmath>

namespace olvex::hearing
{
namespace
{
AudioObjectPropertyAddress volumeAddress (AudioObjectPropertyElement element)
{
    return { kAudioDevicePropertyVolumeScalar, kAudioDevicePropertyScopeOutput, element };
}

// Leaves volume untouched when the read fails.
OSStatus readElement (AudioObjectID device, AudioObjectPropertyElement element, float& volume)
{
    const auto address = volumeAddress (element);
    Float32 value = 0.0f;
    UInt32 size = sizeof (value);
    const auto status = AudioObjectGetPropertyData (device, &address, 0, nullptr, &size, &value);
    if (status == kAudioHardwareNoError)
        volume = value;
    return status;
}

OSStatus writeElement (AudioObjectID device, AudioObjectPropertyElement element, float volume)
{
    const auto address = volumeAddress (element);
    const Float32 value = volume;
    return AudioObjectSetPropertyData (device, &address, 0, nullptr, sizeof (value), &value);
}
} // namespace

AudioObjectID audioDeviceFromDisplayName (const juce::String& displayName)
{
    std::string uid;
    if (! deviceNameToStdDeviceUID (displayName, uid))
        return kAudioObjectUnknown;
    const auto uidString = olvex::cf::makeString (uid);
    if (uidString.get() == nullptr)
        return kAudioObjectUnknown;
    AudioObjectID device = kAudioObjectUnknown;
    if (getAudioDeviceFromUID (uidString.get(), &device) != kAudioHardwareNoError)
        return kAudioObjectUnknown;
    return device;
}

bool readOutputVolume (AudioObjectID device, float& volume)
{
    auto status = readElement (device, kAudioObjectPropertyElementMain, volume);
    // Only a missing main element leads on to channel 1; any other error counts as a failed read.
    if (status == kAudioHardwareUnknownPropertyError)
        status = readElement (device, 1, volume);
    return status == kAudioHardwareNoError && std::isfinite (volume);
}

bool writeOutputVolume (AudioObjectID device, float volume)
{
    // A main element that exists but refuses the value ends the attempt; the channels are tried
    // only where there is none.
    const auto status = writeElement (device, kAudioObjectPropertyElementMain, volume);
    if (status != kAudioHardwareUnknownPropertyError)
        return status == kAudioHardwareNoError;
    // Per-channel controls only: a mono output has no channel 2, and its channel 1 still counts.
    const bool first = writeElement (device, 1, volume) == kAudioHardwareNoError;
    const bool second = writeElement (device, 2, volume) == kAudioHardwareNoError;
    return first || second;
}

OutputVolumeHold::Outcome OutputVolumeHold::hold (const juce::String& name, float newValue)
{
    const auto device = audioDeviceFromDisplayName (name);
    if (device == kAudioObjectUnknown)
        return Outcome::unresolved;
    float volume = 0.0f;
    if (! readOutputVolume (device, volume))
        return Outcome::unreadable;
    // Saves whatever volume is set now, so a second hold() without release() would save the held
    // value as the one to give back.
    savedVolume = volume;
    value = newValue;
    outputName = name;
    held = writeOutputVolume (device, newValue);
    return held ? Outcome::held : Outcome::unwritten;
}

void OutputVolumeHold::reassert()
{
    if (! held || outputName.isEmpty() || value < 0.0f)
        return;
    const auto device = audioDeviceFromDisplayName (outputName);
    float volume = 0.0f;
    if (device == kAudioObjectUnknown || ! readOutputVolume (device, volume))
        return;
    // The tolerance absorbs small rounding: with 0.5 held, 0.505 is left alone and 0.52 is written
    // over.
    if (std::abs (volume - value) > 0.01f)
        writeOutputVolume (device, value);
}

void OutputVolumeHold::release()
{
    if (! held)
        return;
    // A device that no longer resolves is skipped, and the hold is forgotten all the same.
    if (outputName.isNotEmpty() && savedVolume >= 0.0f)
        if (const auto device = audioDeviceFromDisplayName (outputName); device != kAudioObjectUnknown)
            writeOutputVolume (device, savedVolume);
    held = false;
    savedVolume = -1.0f;
    value = -1.0f;
    outputName.clear();
}

} // namespace olvex::hearing
