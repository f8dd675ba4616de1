#pragma once

#include <JuceHeader.h>

/** Anything whose volume and mute a page shows or sets: the pages' own level widgets and the
    system-side controls of applications and devices. Message thread only. */
class IVolumeControl
{
public:
    virtual ~IVolumeControl() = default;
    /** Linear, 0..1. */
    virtual float getVolume() = 0;
    virtual void setVolume (float volume) = 0;
    virtual bool getMute() = 0;
    virtual void setMute (bool mute) = 0;
    /** No system-side control reports decibels. */
    virtual float getVolumeDb() { return 1.0f; }
};

/** The volume of one application on the Mix mixer. */
class IAudioSessionVolumeControl : public IVolumeControl
{
public:
    /** Hands the control a new UI counterpart. */
    virtual void replaceAppUIVolumeControl (IVolumeControl* uiControl) = 0;
};

/** The volume of one operating-system audio device, named by its display name. */
class IAudioDeviceVolumeControl : public IVolumeControl
{
public:
    virtual void replaceAppUIVolumeControl (IVolumeControl* uiControl) = 0;
    /** Whether the display name is the control's device name. */
    virtual bool isNamedThis (juce::String displayName) = 0;
};
