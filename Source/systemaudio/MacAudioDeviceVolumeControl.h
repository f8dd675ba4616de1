#pragma once

#include "IVolumeControl.h"

#include <CoreAudio/CoreAudio.h>

/** Volume and mute of one device, named by its display name. It holds no device id: the device is
    looked up on every call, so a control outlives its device and works again when a device with
    that name returns. Message thread only. */
class MacAudioDeviceVolumeControl : public IAudioDeviceVolumeControl
{
public:
    MacAudioDeviceVolumeControl (juce::String displayName, bool isOutput);

    /** The main element's volume, else channel 1's; 0 with no device or no volume. */
    float getVolume() override;
    /** The main element, else channels 1 and 2. 0 on an input device writes nothing, so a page
        never silences a microphone by dragging its level to the bottom. */
    void setVolume (float volume) override;
    bool getMute() override;
    void setMute (bool mute) override;
    void replaceAppUIVolumeControl (IVolumeControl*) override {}
    bool isNamedThis (juce::String name) override;

private:
    AudioObjectPropertyScope scope() const;

    juce::String displayName;
    bool isOutput;
};
