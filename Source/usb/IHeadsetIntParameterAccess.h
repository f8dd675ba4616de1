#pragma once

#include <JuceHeader.h>

/** The registry's access to connected headsets by serial and device parameter address, for the
    profiles. Message thread. */
class IHeadsetIntParameterAccess
{
public:
    virtual ~IHeadsetIntParameterAccess() = default;

    /** The cached value of a parameter id of the headset's table; 0 without a headset or for an
        id the table does not hold. The two name the same word. */
    virtual int getHeadsetIntParameter (const juce::String& serial, unsigned id) { return 0; }
    virtual juce::uint32 getHeadsetParameterU (const juce::String& serial, unsigned id) { return 0; }

    /** Whether the headset currently reports its parameters as readable; false without one. */
    virtual bool areHeadsetParametersReadable (const juce::String& serial) = 0;

    /** True, with the level in percent and the charging flag, when the headset has a parameter
        interface and its parameters are readable. */
    virtual bool getHeadsetBatteryState (const juce::String& serial, int& level, bool& charging) = 0;

    /** The headset's current value of the parameter with that address; 0 when no parameter
        carries it or there is no headset. */
    virtual unsigned getHeadsetParameterUfromParameterID (const juce::String& serial, juce::uint32 address) = 0;

    /** The profile version the headset reported; -1 when it reported 0 or there is none. */
    virtual int getHeadsetProfileVersionOnDevice (const juce::String& serial) = 0;
};
