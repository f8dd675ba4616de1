#pragma once

#include <JuceHeader.h>

#include <memory>

class MicParameterInterface;
class MixParameterInterface;
class HeadsetParameterInterface;

/** Where pages and services get the parameter interface of a connected device, by serial. A
    result shares ownership of the device object, so it stays valid after the device left; an
    absent device gives an empty pointer. Message thread. */
class IWinUsbDeviceInterfaceProvider
{
public:
    virtual ~IWinUsbDeviceInterfaceProvider() = default;
    virtual std::shared_ptr<MicParameterInterface> getMicParameterInterfaceForSN (const juce::String& serial) = 0;
    virtual std::shared_ptr<MicParameterInterface> getMicStudioParameterInterfaceForSN (const juce::String& serial) = 0;
    virtual std::shared_ptr<HeadsetParameterInterface> getHeadsetParameterInterfaceForSN (const juce::String& serial) = 0;
    virtual std::shared_ptr<HeadsetParameterInterface> getDongleParameterInterfaceForHeadsetSN (const juce::String& headsetSerial) = 0;
    virtual std::shared_ptr<MixParameterInterface> getMixParameterInterfaceForSN (const juce::String& serial) = 0;
    virtual std::shared_ptr<MixParameterInterface> getMixScreenParameterInterface() = 0;
};
