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

/** Holds one output's volume at a value and gives back the volume it had. The hold counts when
    any element took the value, and only then is the volume given back. One thread at a time. */
class OutputVolumeHold
{
public:
    enum class Outcome
    {
        held,
        unresolved, // the name names no device
        unreadable, // its volume cannot be read: nothing kept
        unwritten   // read and kept, but no element took the value
    };

    /** Reads and keeps the named output's volume, then writes value to it. */
    Outcome hold (const juce::String& outputName, float value);
    /** Writes the held value again where the volume has moved away from it. */
    void reassert();
    /** Gives the kept volume back when held, and forgets everything. */
    void release();

    bool isHeld() const noexcept { return held; }
    float getSavedVolume() const noexcept { return savedVolume; }
    float getValue() const noexcept { return value; }
    const juce::String& getOutputName() const noexcept { return outputName; }

private:
    juce::String outputName;
    float savedVolume = -1.0f;
    float value = -1.0f;
    bool held = false;
};

} // namespace olvex::hearing
