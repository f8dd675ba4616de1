#pragma once

#include <JuceHeader.h>

#include <vector>

/** The name the operating system shows for a connected Mic, by serial number. */
class IMicSerialNumberAndOSDeviceNameProvider
{
public:
    virtual ~IMicSerialNumberAndOSDeviceNameProvider() = default;
    virtual void addListOfMicsAndDetermineOperatingSystemNames (std::vector<juce::String> serials) = 0;
    virtual void addMicSerialNumberAndDetermineOperatingSystemName (const juce::String& serial) = 0;
    /** Empty when the Mic is not known. */
    virtual juce::String getMicNameForSerialNumber (const juce::String& serial) = 0;
};
