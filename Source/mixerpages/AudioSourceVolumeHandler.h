#pragma once
// The system volume controls of one Mix fader's sources, by source name, with the one volume and
// mute that all of them are given. The controls belong to the strip's system-audio facade.
// Message thread.
#include "common/IVolumeControl.h"

#include <JuceHeader.h>

#include <map>

class AudioSourceVolumeHandler
{
public:
    /** Inserts or replaces the control of that name; it takes the current volume and mute at once. */
    void addVolumeControl (const juce::String& name, IVolumeControl* control);
    void removeVolumeControl (const juce::String& name);

    /** Sets the volume and mute and gives both to every control. */
    void apply (float newVolume, bool newMute);
    void setVolume (float newVolume) { apply (newVolume, mute); }
    void setMute (bool newMute) { apply (volume, newMute); }
    /** Sets the mute and gives only the mute to every control, in name order. */
    void pushMute (bool newMute);
    /** The control of that name, or null. */
    IVolumeControl* find (const juce::String& name) const;
    /** Forgets every control; the controls are not touched. */
    void clear() noexcept { volumeControls.clear(); }

    float getVolume() const noexcept { return volume; }
    bool getMute() const noexcept { return mute; }
    bool contains (const juce::String& name) const { return volumeControls.count (name) > 0; }
    size_t size() const noexcept { return volumeControls.size(); }

private:
    std::map<juce::String, IVolumeControl*> volumeControls;
    float volume = 1.0f;
    bool mute = false;
};
