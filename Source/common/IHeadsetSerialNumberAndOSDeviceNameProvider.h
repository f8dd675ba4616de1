#pragma once

#include <JuceHeader.h>

#include <vector>

/** The name the operating system shows for a connected headset, by serial number. */
class IHeadsetSerialNumberAndOSDeviceNameProvider
{
public:
    virtual ~IHeadsetSerialNumberAndOSDeviceNameProvider() = default;
    virtual void addListOfHeadsetsAndDetermineOperatingSystemNames (std::vector<juce::String> serials) = 0;
    virtual void addHeadsetSerialNumberAndDetermineOperatingSystemName (const juce::String& serial) = 0;
    virtual juce::String getHeadsetNameForSerialNumber (const juce::String& serial) = 0;
};
