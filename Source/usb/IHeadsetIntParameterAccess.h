#pragma once

#include <JuceHeader.h>

/** The registry's access to connected headsets by serial and device parameter address, for the
    profiles. Message thread. */
class IHeadsetIntParameterAccess
{
public:
    virtual ~IHeadsetIntParameterAccess() = default;

    /** Whether the headset currently reports its parameters as readable; false without one. */
    virtual bool areHeadsetParametersReadable (const juce::String& serial) = 0;

    /** True, with the level in percent and the charging flag, when the headset has a parameter
        interface and its parameters are readable. */
    virtual bool getHeadsetBatteryState (const juce::String& serial, int& level, bool& charging) = 0;

    /** The headset's current value of the parameter with that address. */
    virtual unsigned getHeadsetParameterUfromParameterID (const juce::String& serial, juce::uint32 address) = 0;

    /** The profile version the headset reported. */
    virtual int getHeadsetProfileVersionOnDevice (const juce::String& serial) = 0;
};
