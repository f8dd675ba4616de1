/*
 * Remembers the last volume and mute, so that a control added later starts where the others are,
 * and passes changes on to each control held. A null control is ignored.
 */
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
    // An unknown name does nothing; a removed control keeps the volume and mute it last received.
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

void AudioSourceVolumeHandler::pushMute (bool newMute)
{
    mute = newMute;
    for (auto& [name, control] : volumeControls)
        control->setMute (mute);
}

IVolumeControl* AudioSourceVolumeHandler::find (const juce::String& name) const
{
    const auto it = volumeControls.find (name);
    return it != volumeControls.end() ? it->second : nullptr;
}
