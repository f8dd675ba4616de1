#pragma once

#include <JuceHeader.h>

/** The registry's access to connected Studios by serial and device parameter address, for the
    profiles. Message thread. */
class IStudioIntParameterAccess
{
public:
    virtual ~IStudioIntParameterAccess() = default;

    /** The Studio's current value of the row with that address; 0 when there is no such row or
        Studio. */
    virtual unsigned getStudioParameterUfromParameterID (const juce::String& serial, juce::uint32 address) = 0;

    /** The profile version byte the Studio reported; -1 when the byte is 0 or no such Studio is
        connected. */
    virtual int getStudioProfileVersionOnDevice (const juce::String& serial) = 0;

    /** Stores the mode in the Studio's USB-one-mode parameter and writes it to the Studio when it
        differs; nothing when no such Studio is connected. */
    virtual void setStudioUsbOneMode (const juce::String& serial, int mode) = 0;
};
