#pragma once

#include <JuceHeader.h>

/** Anything the firmware flash queue can update. */
class IDeviceFirmwareUpdate
{
public:
    virtual ~IDeviceFirmwareUpdate() = default;
    virtual bool updateDeviceFirmware() = 0;
    virtual juce::String getDeviceSerialNumber() = 0;
    virtual int getPreFlashDelayMs() { return 0; }
    virtual int getPostFlashDelayMs() { return 0; }
};
