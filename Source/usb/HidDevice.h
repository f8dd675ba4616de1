#pragma once

#include "usb/UsbDevice.h"
#include "usb/WinHidEmulation.h"

#include <vector>

/** A device object on one HID handle with one input and one output report buffer. Byte 0 of both
    buffers is the report id; inputReport and outputReport point at the payload. The dongle and
    the Mix family in flash mode derive from it. */
class HidDevice : public OlvexUsbDevice
{
public:
    HidDevice (juce::String devicePath, juce::String serial, UsbDeviceId id, IUsbDeviceReconnect* owner,
               juce::uint8 reportId, int outputReportLength, int unused = 0);
    ~HidDevice() override;

    /** Reads one 65-byte input report into the input buffer: 0 on success, 5 on failure. */
    int usbRead (unsigned int ignored = 0);

    /** Writes the whole output buffer; true on success. */
    bool usbWrite();

    /** Closes the handle and opens the device path again (after system sleep); the report
        buffers stay. True when the new handle is valid. The caller keeps every other user of the
        handle out meanwhile. */
    bool reopenHandle();

    int inputReportLength = 64;
    int outputReportLength;
    unsigned char* inputReport = nullptr;
    unsigned char* outputReport = nullptr;
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE eventHandle = (HANDLE) (intptr_t) 1;
    std::vector<unsigned char> inputBuffer;
    std::vector<unsigned char> outputBuffer;

private:
    JUCE_DECLARE_NON_COPYABLE (HidDevice)
};
