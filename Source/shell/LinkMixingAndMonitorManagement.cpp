/*
 * Pairs a device registry with one serial and resolves them to a device's parameters on demand.
 */
#include "LinkMixingAndMonitorManagement.h"

#include "devices/MicParameterInterface.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

LinkMixingAndMonitorManagement::LinkMixingAndMonitorManagement (IWinUsbDeviceInterfaceProvider* devicesToUse, const juce::String& serial)
    : devices (devicesToUse), studioSerialNumber (serial)
{
}

std::shared_ptr<MicParameterInterface> LinkMixingAndMonitorManagement::getStudioParameterInterface() const
{
    // Without a registry or a serial there is nothing to look up, so callers must handle an empty
    // pointer.
    if (devices == nullptr || studioSerialNumber.isEmpty())
        return {};
    return devices->getMicStudioParameterInterfaceForSN (studioSerialNumber);
}
