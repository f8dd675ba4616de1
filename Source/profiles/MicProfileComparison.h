#pragma once

#include <JuceHeader.h>
#include <memory>

class IMicrophoneUSBAccess;
class MicTreeData;

/** What a Mic's profile panel keeps for reading the Mic's settings back into a profile: the
    Mic's serial, the registry's access to it and a scratch parameter model. The model keeps the
    values of the last read-back between connects. */
class MicProfileComparison
{
public:
    MicProfileComparison (juce::String serialNumber, IMicrophoneUSBAccess* access);
    ~MicProfileComparison();

    const juce::String& getSerialNumber() const noexcept { return serialNumber; }
    IMicrophoneUSBAccess* getAccess() const noexcept { return access; }
    MicTreeData& getModel() const noexcept { return *model; }

private:
    juce::String serialNumber;
    IMicrophoneUSBAccess* access;
    std::shared_ptr<MicTreeData> model;
};
