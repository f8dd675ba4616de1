/*
 * Forwards one application's volume and mute to its crosspoint in the hub's mix proxy. The last
 * volume and the mute state are also kept here, because a volume set during mute is sent only when
 * the mute ends.
 */
#include "MacAudioSessionVolumeControl.h"

#include "OlvexDeviceHub.h"

#include <os/log.h>

namespace
{
constexpr int kPersonalMix = 0;
constexpr float kReportedVolume = 75.0f;
} // namespace

MacAudioSessionVolumeControl::MacAudioSessionVolumeControl (int channel) : channelIndex (channel) {}

MacAudioSessionVolumeControl::~MacAudioSessionVolumeControl()
{
    os_log (OS_LOG_DEFAULT, "MacAudioSessionVolumeControl:: (%p) DTOR", (void*) this);
}

float MacAudioSessionVolumeControl::getVolume()
{
    os_log (OS_LOG_DEFAULT, "MacAudioSessionVolumeControl::getVolume (%p)", (void*) this);
    return kReportedVolume;
}

void MacAudioSessionVolumeControl::setVolume (float v)
{
    os_log (OS_LOG_DEFAULT, "MacAudioSessionVolumeControl::setVolume:(%p)[%i] v:%f, m:%i", (void*) this, channelIndex, (double) v, (int) muted);
    // After setMute (true), setVolume (0.4) only stores 0.4; setMute (false) then sends it.
    if (! muted)
        OlvexDeviceHub::current().getMixProxy().setCrossoverVolume (channelIndex, kPersonalMix, v);
    volume = v;
}

bool MacAudioSessionVolumeControl::getMute()
{
    os_log (OS_LOG_DEFAULT, "MacAudioSessionVolumeControl::getMute (%p) -> %i", (void*) this, (int) muted);
    return muted;
}

void MacAudioSessionVolumeControl::setMute (bool mute)
{
    os_log (OS_LOG_DEFAULT, "MacAudioSessionVolumeControl::setMute (%p) %i", (void*) this, (int) mute);
    // Must be stored before setVolume is called below, which sends nothing while muted is true. If
    // no volume was ever set, unmuting sends the initial 1.0.
    muted = mute;
    if (muted)
        OlvexDeviceHub::current().getMixProxy().setCrossoverMute (channelIndex, kPersonalMix);
    else
        setVolume (volume);
}

// Only logs the pointer and does not keep it, so the UI control may go away at any time.
void MacAudioSessionVolumeControl::replaceAppUIVolumeControl (IVolumeControl* uiControl)
{
    os_log (OS_LOG_DEFAULT, "MacAudioSessionVolumeControl::replaceAppUIVolumeControl (%p) %p", (void*) this, (void*) uiControl);
}
