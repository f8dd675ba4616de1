#pragma once

#include <JuceHeader.h>

/** Chooses where the Mix plays its personal mix. */
class IDefaultDeviceSetter
{
public:
    virtual ~IDefaultDeviceSetter() = default;
    /** True when the request was carried out. */
    virtual bool setDefaultOutputDevice (const juce::String& displayName) = 0;
};
