#pragma once

#include <JuceHeader.h>

/** The registry's access to connected Studios by serial and device parameter address, for the
    profiles. Message thread. */
class IStudioIntParameterAccess
{
public:
    virtual ~IStudioIntParameterAccess() = default;

    /** The cached value of a row of the Studio's table; 0 when there is no such Studio. The two
        name the same word. */
    virtual int getStudioIntParameter (const juce::String& serial, unsigned row) { return 0; }
    virtual juce::uint32 getStudioParameterU (const juce::String& serial, unsigned row) { return 0; }

    /** The Studio's current value of the row with that address; 0 when there is no such row or
        Studio. */
    virtual unsigned getStudioParameterUfromParameterID (const juce::String& serial, juce::uint32 address) = 0;

    /** The profile version byte the Studio reported; -1 when the byte is 0 or no such Studio is
        connected. */
    virtual int getStudioProfileVersionOnDevice (const juce::String& serial) = 0;

    /** Writes the mode to the Studio's USB-one-mode parameter when it differs from the stored
        value; the stored value changes once the Studio confirmed the write. Nothing when no such
        Studio is connected. */
    virtual void setStudioUsbOneMode (const juce::String& serial, int mode) = 0;
};
