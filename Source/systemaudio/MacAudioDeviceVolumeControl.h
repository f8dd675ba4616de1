#pragma once

#include "IVolumeControl.h"

#include <CoreAudio/CoreAudio.h>

#include <memory>

/** Volume and mute of one device, named by its display name. It holds no device id: the device is
    looked up on every call, so a control outlives its device and works again when a device with
    that name returns.

    Given a UI counterpart, it tells it the device's volume (setVolume, on the message thread)
    whenever the system announces a volume change of the device that had the name when the
    control was made. Message thread only. */
class MacAudioDeviceVolumeControl : public IAudioDeviceVolumeControl
{
public:
    MacAudioDeviceVolumeControl (juce::String displayName, bool isOutput, IVolumeControl* uiCounterpart = nullptr);
    ~MacAudioDeviceVolumeControl() override;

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
    AudioObjectPropertyAddress volumeAddress() const;

    juce::String displayName;
    bool isOutput;
    IVolumeControl* uiCounterpart = nullptr;
    AudioObjectID watchedDevice = kAudioObjectUnknown;
    AudioObjectPropertyListenerBlock volumeListener;
    /** Announcements queued on the main queue reach the control only while this lives. */
    std::shared_ptr<MacAudioDeviceVolumeControl*> self;

    JUCE_DECLARE_NON_COPYABLE (MacAudioDeviceVolumeControl)
};
