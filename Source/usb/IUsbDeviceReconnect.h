#pragma once

#include <JuceHeader.h>

/** The owner of device objects. usbDeviceReconnect drops the object registered for the path,
    forgets the path in the scanner so the next scan reports it as new, and rescans. */
class IUsbDeviceReconnect
{
public:
    virtual ~IUsbDeviceReconnect() = default;
    virtual void usbDeviceReconnect (juce::String devicePath) = 0;

private:
    // Requests posted from device threads reach the owner only while it exists.
    JUCE_DECLARE_WEAK_REFERENCEABLE (IUsbDeviceReconnect)
};
