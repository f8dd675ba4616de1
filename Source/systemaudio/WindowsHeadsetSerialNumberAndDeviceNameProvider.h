#pragma once

#include "common/IHeadsetSerialNumberAndOSDeviceNameProvider.h"

/** On this platform a headset is known by its serial number itself. */
class WindowsHeadsetSerialNumberAndDeviceNameProvider : public IHeadsetSerialNumberAndOSDeviceNameProvider
{
public:
    void addListOfHeadsetsAndDetermineOperatingSystemNames (std::vector<juce::String>) override {}
    void addHeadsetSerialNumberAndDetermineOperatingSystemName (const juce::String&) override {}
    juce::String getHeadsetNameForSerialNumber (const juce::String& serial) override { return serial; }
};
