#pragma once

#include <JuceHeader.h>

#include <memory>

class IWinUsbDeviceInterfaceProvider;
class MicParameterInterface;

/** The registry's device lookup and the serial of the Studio whose Link In is monitored. The main
    component owns one (shared); the mixing-device manager sets the serial before it hands the record
    to a Studio's mixer control. Message thread. */
class LinkMixingAndMonitorManagement
{
public:
    LinkMixingAndMonitorManagement (IWinUsbDeviceInterfaceProvider* devices, const juce::String& studioSerialNumber);

    void setStudioSerialNumber (const juce::String& serial) { studioSerialNumber = serial; }
    const juce::String& getStudioSerialNumber() const { return studioSerialNumber; }

    /** The Studio's parameters, looked up again on every call; empty when it is not connected. */
    std::shared_ptr<MicParameterInterface> getStudioParameterInterface() const;

private:
    IWinUsbDeviceInterfaceProvider* devices;
    juce::String studioSerialNumber;
};
