#pragma once

#include "common/IMicSerialNumberAndOSDeviceNameProvider.h"

/** A Mic's name is the display name its audio device was last listed under. Message thread only;
    no state. */
class MacMicSerialNumberAndDeviceNameProvider : public IMicSerialNumberAndOSDeviceNameProvider
{
public:
    void addListOfMicsAndDetermineOperatingSystemNames (std::vector<juce::String> serials) override;
    void addMicSerialNumberAndDetermineOperatingSystemName (const juce::String& serial) override;
    /** Empty for a Mic no device scan has listed. */
    juce::String getMicNameForSerialNumber (const juce::String& serial) override;
};
