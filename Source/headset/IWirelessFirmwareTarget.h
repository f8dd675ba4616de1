#pragma once

#include "devices/PriorityRecursiveMutex.h"

#include <JuceHeader.h>

class HidDevice;

/** What a wireless firmware transfer needs of its device: the serial, the HID transport and the
    lock that serialises every exchange with it, held for the whole transfer so the device's
    polling waits meanwhile. */
class IWirelessFirmwareTarget
{
public:
    virtual ~IWirelessFirmwareTarget() = default;
    virtual juce::String firmwareTargetSerial() = 0;
    virtual HidDevice& firmwareTransport() = 0;
    virtual PriorityRecursiveMutex& firmwareCommandLock() = 0;
};
