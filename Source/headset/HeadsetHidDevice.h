#pragma once

#include "headset/HeadsetHidProtocol.h"
#include "usb/HidDevice.h"

/** The HID transport of the headset on its cable: the handle opened on the device path, input
    and output reports of report id 0x14 with 64-byte payloads. The same transport as the
    dongle's, so it is one: it adds nothing but the headset's identity and report shape. */
class HeadsetHidDevice : public HidDevice
{
public:
    HeadsetHidDevice (juce::String path, juce::String serial, IUsbDeviceReconnect* owner)
        : HidDevice (std::move (path), std::move (serial), UsbDeviceId::Headset, owner, olvex::headset::reportId,
                     olvex::headset::payloadBytes)
    {
    }

private:
    JUCE_DECLARE_NON_COPYABLE (HeadsetHidDevice)
};
