#pragma once

#include "devices/PriorityRecursiveMutex.h"
#include "usb/HidDevice.h"

/** A Mix (UsbDeviceId 6) or Mix Screen (7) that started in its flash mode and enumerated as a
    HID device. It reports its serial and flashes the built-in firmware over 1024-byte output
    reports; it has no thread and is listed nowhere. */
class OlvexMixHidDevice : public HidDevice
{
public:
    OlvexMixHidDevice (juce::String path, juce::String serial, UsbDeviceId id, IUsbDeviceReconnect* owner);

    /** The 0x80 upload over HID reports, under the upload mutex; true when flashed. */
    bool updateDeviceFirmware() override;
    juce::String getDeviceSerialNumber() override { return getSerialNumber(); }
    /** The serial the factory passed. */
    juce::String getSerialNumber() override { return creationSerial; }

    static void registerWithFactory();

    static constexpr int outputPayloadBytes = 1024;

private:
    PriorityRecursiveMutex uploadMutex;
    const juce::String creationSerial;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexMixHidDevice)
};
