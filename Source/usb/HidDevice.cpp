/*
 * Opens one HID handle per device object and moves whole reports through two buffers kept beside
 * it. Callers use outputReport and inputReport for the payload, while usbWrite and usbRead pass
 * the entire buffer, id byte included. A failed open leaves both buffers empty, and the transfers
 * refuse to run on an empty buffer.
 */
#include "usb/HidDevice.h"

#include "usb/DeviceReportLines.h"

HidDevice::HidDevice (juce::String path, juce::String serial, UsbDeviceId id, IUsbDeviceReconnect* owner,
                      juce::uint8 reportId, int outputLength, int)
    : OlvexUsbDevice (serial, id, path, owner), outputReportLength (outputLength)
{
    handle = CreateFile (path.toWideCharPointer());
    if (handle == INVALID_HANDLE_VALUE)
    {
        lastErrorText = "CreateFile error " + juce::String (winLastError);
        connectionFailed = true;
        olvex::usb::addDeviceInfoLine ("SN:" + serial + " Error: HidDevice CreateFile: " + juce::String ((juce::uint32) winLastError));
        return;
    }
    inputBuffer.assign (65, 0);
    // One extra byte holds the report id: a length of 64 gives 65 bytes, and a negative length
    // still gives 1.
    outputBuffer.assign ((size_t) juce::jmax (0, outputReportLength) + 1, 0);
    inputBuffer[0] = reportId;
    outputBuffer[0] = reportId;
    // Taken after both assigns, because a reallocation would leave these pointers dangling.
    inputReport = inputBuffer.data() + 1;
    outputReport = outputBuffer.data() + 1;
}

HidDevice::~HidDevice()
{
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle (handle);
    CloseHandle (eventHandle); // the placeholder: closing it does nothing
}

int HidDevice::usbRead (unsigned int)
{
    if (handle == INVALID_HANDLE_VALUE || inputBuffer.empty())
        return 5;
    OVERLAPPED overlapped;
    overlapped.hEvent = eventHandle;
    ReadFile (handle, inputBuffer.data(), 65, nullptr, &overlapped);
    // Success is read from the handle's own transfer record, not from ReadFile's return value.
    return static_cast<HidHandle*> (handle)->lastTransferOk ? 0 : 5;
}

bool HidDevice::usbWrite()
{
    if (handle == INVALID_HANDLE_VALUE || outputBuffer.empty())
        return false;
    OVERLAPPED overlapped;
    overlapped.hEvent = eventHandle;
    const bool done = WriteFile (handle, outputBuffer.data(), (uint32_t) outputBuffer.size(), nullptr, &overlapped);
    // A write that is still pending counts as sent.
    return done || winLastError == winErrorIoPending;
}

bool HidDevice::reopenHandle()
{
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle (handle);
    handle = CreateFile (devicePath.toWideCharPointer());
    return handle != INVALID_HANDLE_VALUE;
}
