#pragma once

#include "common/SeamDefaults.h"

#include "common/IAudioDeviceDiscovery.h"
#include "common/IVolumeControl.h"

#include <memory>

/** The part of the system-audio facade that pages below it use: the volume controls of output
    devices by display name, and the list of output devices with the default one. The system
    audio's facade implements it; every member here does nothing (no control, no devices).
    Message thread only. */
class ISystemAudioOutputControl
{
public:
    virtual ~ISystemAudioOutputControl() = default;

    /** Makes the named output device's volume control, replacing one made earlier under that
        name (which is then gone); null when there is none to make. `uiCounterpart` is told of
        the device's own volume changes where the facade can follow them. */
    virtual IVolumeControl* initializeAudioOutputDeviceControl (IVolumeControl* uiCounterpart, const juce::String& displayName)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (uiCounterpart, displayName);
        return nullptr;
    }
    virtual void removeAudioOutputDeviceControl (const juce::String& displayName) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (displayName); }

    /** Display names of the output devices; empty without a device discovery. */
    virtual std::vector<juce::String> getListOfRenderDevices() { OLVEX_SEAM_DEFAULT(); return {}; }
    /** Empty without a device discovery or without a default output. */
    virtual juce::String getDefaultRenderDeviceName() { OLVEX_SEAM_DEFAULT(); return {}; }

    /** Makes facades of the kind the program installed. */
    class Factory
    {
    public:
        virtual ~Factory() = default;
        virtual std::unique_ptr<ISystemAudioOutputControl> make() { OLVEX_SEAM_DEFAULT(); return std::make_unique<ISystemAudioOutputControl>(); }
    };

    /** A new facade from the installed factory (one that does nothing when none is installed). */
    static std::unique_ptr<ISystemAudioOutputControl> make();
    /** Installs a factory that outlives every page; null restores the silent one. */
    static void install (Factory* factory);
};
