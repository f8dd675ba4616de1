#pragma once

#include <CoreAudio/CoreAudio.h>
#include <JuceHeader.h>

/** The audio HAL's side of the hearing test's volume hold: a display name of the device lists to
    a device, and the output volume of a device, read and written. Message thread. */
namespace olvex::hearing
{

/** The device behind a display name of the device lists; 0 when the name has none. */
AudioObjectID audioDeviceFromDisplayName (const juce::String& displayName);

/** The output volume (0..1): the main element, or channel 1 where the device has per-channel
    controls only. False when it cannot be read. */
bool readOutputVolume (AudioObjectID device, float& volume);

/** Writes the output volume: the main element, or channels 1 and 2 where it has none. True when
    any element took it. */
bool writeOutputVolume (AudioObjectID device, float volume);

} // namespace olvex::hearing
