#pragma once

#include "devices/OlvexMicStudioUsbDevice.h"
#include "devices/OlvexMicWinUsbDevice.h"
#include "devices/OlvexMixWinUsbDevice.h"
#include "headset/OlvexDongleHidDevice.h"
#include "headset/OlvexHeadsetHidDevice.h"
#include "sim/usb/SimUsbBus.h"

namespace olvex::test
{
/** The device factory builds every family's real device object (sim::withdrawAllDeviceConstructors
    undoes it). */
inline void registerEveryFamily()
{
    OlvexMicWinUsbDevice::registerWithFactory();
    OlvexMicStudioUsbDevice::registerWithFactory();
    OlvexMixWinUsbDevice::registerWithFactory();
    OlvexHeadsetHidDevice::registerWithFactory();
    OlvexDongleHidDevice::registerWithFactory();
}

/** For its life the device factory builds every family's real device object. */
struct EveryFamilyConstructors
{
    EveryFamilyConstructors() { registerEveryFamily(); }
    ~EveryFamilyConstructors() { sim::withdrawAllDeviceConstructors(); }
};
} // namespace olvex::test
