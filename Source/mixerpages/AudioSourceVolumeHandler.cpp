#include "AudioSourceVolumeHandler.h"

void AudioSourceVolumeHandler::addVolumeControl (const juce::String& name, IVolumeControl* control)
{
    if (control == nullptr)
        return;
    volumeControls[name] = control;
    control->setVolume (volume);
    control->setMute (mute);
}

void AudioSourceVolumeHandler::removeVolumeControl (const juce::String& name)
{
    volumeControls.erase (name);
}

void AudioSourceVolumeHandler::apply (float newVolume, bool newMute)
{
    volume = newVolume;
    mute = newMute;
    for (auto& [name, control] : volumeControls)
    {
        control->setVolume (volume);
        control->setMute (mute);
    }
}
