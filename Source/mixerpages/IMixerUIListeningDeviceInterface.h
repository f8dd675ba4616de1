#pragma once

#include <JuceHeader.h>

/** A knob strip that shows the personal listening device; the listening-device panel tells it
    which device is listened on and at what level. */
class IMixerUIListeningDeviceInterface
{
public:
    virtual ~IMixerUIListeningDeviceInterface() = default;

    virtual void setCurrentListeningDevice (const juce::String& internalName, const float& level) = 0;
    virtual void setCurrentListeningDeviceVolume (const float& level) = 0;
    virtual void setCurrentAudienceMixVolume (const float& level) {}
    /** A slot's device changed, selected or not. */
    virtual void listeningDeviceListChanged() {}
};
