#pragma once

#include "IVolumeControl.h"

/** One application's volume on the Mix: its crosspoint to the personal mix in the device hub's Mix
    mixer. The crosspoint keeps its value after the control is gone. Message thread. */
class MacAudioSessionVolumeControl : public IAudioSessionVolumeControl
{
public:
    /** channelIndex: the Mix mixer input, 0 Chat .. 4 System. */
    explicit MacAudioSessionVolumeControl (int channelIndex);
    ~MacAudioSessionVolumeControl() override;

    /** Always 75, whatever was set. */
    float getVolume() override;
    /** Applied unless muted; stored in every case. */
    void setVolume (float volume) override;
    bool getMute() override;
    /** Muting mutes the crosspoint; unmuting applies the stored volume. */
    void setMute (bool mute) override;
    void replaceAppUIVolumeControl (IVolumeControl* uiControl) override;

private:
    const int channelIndex;
    float volume = 1.0f;
    bool muted = false;
};
