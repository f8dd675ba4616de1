/*
 * Offers HID devices through calls shaped like the Windows file functions. CreateFile() turns a
 * device path into a heap-allocated HidHandle, WriteFile() sends one report and remembers its
 * command word, ReadFile() waits for a report that answers that command, and CloseHandle() frees
 * the handle. The handle carries this state from call to call, so a command is written before its
 * reply is read. Overlapped calls do their work before returning and only report themselves as
 * pending; the outcome stays in the handle.
 */
#include "usb/WinHidEmulation.h"

#include "usb/DevicePath.h"

#include <cstring>

namespace
{
HidHandle* validHandle (HANDLE h)
{
    // These values are no pointers and must be sorted out before the cast; whatever else comes in
    // is taken for a handle made by CreateFile().
    if (h == nullptr || h == (HANDLE) (intptr_t) 1 || h == INVALID_HANDLE_VALUE)
        return nullptr;
    auto* handle = static_cast<HidHandle*> (h);
    return handle->device != nullptr ? handle : nullptr;
}

/** Byte 4 of a reply that answers the last command word, or -1 when any reply answers. */
int expectedReplyByte (uint32_t command)
{
    // The top byte is byte 4 of the written report, the same position that is checked in the
    // reply. Bytes 1 to 4 of 02 00 00 01 give 0x01000002, which expects 0x80; 0x01000003 expects
    // 0x02.
    const uint32_t top = command >> 24;
    if (top == 0x01)
        return (command & 0xFFFFFF) == 0x000002 ? 0x80 : 0x02;
    if (top == 0xF8)
        return 0xF8;
    if (top == 0x07)
        return 0x08;
    return -1;
}
} // namespace

// Only the path matters; the other arguments are ignored. The caller owns the returned handle and
// gives it back through CloseHandle().
HANDLE CreateFile (const wchar_t* devicePath, uint32_t, uint32_t, void*, uint32_t, uint32_t, HANDLE)
{
    // A failed open gets a code of its own (file not found) rather than a stale one.
    constexpr int winErrorFileNotFound = 2;
    if (devicePath == nullptr)
    {
        winLastError = winErrorFileNotFound;
        return INVALID_HANDLE_VALUE;
    }
    const auto path = juce::String (devicePath).toStdString();
    std::string serial;
    uint16_t vendorId = 0, productId = 0, bcdDevice = 0;
    UsbDeviceId id = UsbDeviceId::NotAssigned;
    if (! MacParseDevicePath (path, serial, vendorId, productId, id, bcdDevice))
    {
        winLastError = winErrorFileNotFound;
        return INVALID_HANDLE_VALUE;
    }

    std::wstring wideSerial;
    // Reading each byte as unsigned keeps values from 0x80 up from turning negative when widened.
    for (unsigned char c : serial)
        wideSerial.push_back ((wchar_t) c);
    auto device = olvex::usb::UsbBackend::get().hidOpen (vendorId, productId, wideSerial);
    if (device == nullptr)
    {
        winLastError = winErrorFileNotFound;
        return INVALID_HANDLE_VALUE;
    }

    auto* handle = new HidHandle();
    handle->device = std::move (device);
    handle->flashMode = id == UsbDeviceId::MixHid || id == UsbDeviceId::MixScreenHid;
    // One byte of each length is the report id, leaving 1024 data bytes in flash mode and 64
    // otherwise.
    handle->reportLength = handle->flashMode ? 1025 : 65;
    return handle;
}

bool WriteFile (HANDLE h, const void* buffer, uint32_t bytesToWrite, uint32_t* bytesWritten, OVERLAPPED* overlapped)
{
    auto* handle = validHandle (h);
    if (handle == nullptr)
        return false;

    // Drain stale input so that it cannot be taken as the answer to this command.
    unsigned char scratch[65];
    while (handle->device->readTimeout (scratch, sizeof (scratch), 0) > 0)
    {
    }

    const auto* bytes = static_cast<const unsigned char*> (buffer);
    // Longer buffers are cut to one report. With fewer than five bytes there is no full command
    // word, so it becomes 0 and ReadFile() accepts any reply.
    const size_t length = buffer == nullptr ? 0 : juce::jmin ((size_t) bytesToWrite, handle->reportLength);
    handle->lastCommandWord = length >= 5 ? (uint32_t) bytes[1] | ((uint32_t) bytes[2] << 8)
                                                | ((uint32_t) bytes[3] << 16) | ((uint32_t) bytes[4] << 24)
                                          : 0;
    handle->commandWritten = true;

    bool ok = length > 0 && handle->device->write (bytes, length) >= 0;
    // Restart commands may reset the device before the transfer completes.
    const uint32_t restartTop = handle->flashMode ? 0x80 : 0xF8;
    // 0x80FFFFFF in flash mode and 0xF8FFFFFF otherwise count as sent in full, even when the write
    // reported an error.
    if ((handle->lastCommandWord & 0xFFFFFF) == 0xFFFFFF && (handle->lastCommandWord >> 24) == restartTop)
        ok = true;

    handle->lastTransferOk = ok ? 1 : 0;
    handle->lastTransferLength = ok ? (int) length : 0;
    if (bytesWritten != nullptr)
        *bytesWritten = overlapped != nullptr ? 0 : (uint32_t) handle->lastTransferLength;
    // As on Windows, a successful overlapped write returns false with the pending code, so false
    // alone does not mean failure.
    winLastError = ! ok ? winErrorWriteFault : (overlapped != nullptr ? winErrorIoPending : 0);
    return ok && overlapped == nullptr;
}

void ReadFile (HANDLE h, void* buffer, uint32_t bytesToRead, uint32_t* bytesRead, OVERLAPPED* overlapped)
{
    const size_t n = juce::jmin ((size_t) bytesToRead, (size_t) 65);
    auto* handle = validHandle (h);
    if (handle == nullptr)
        return;
    // Cleared first so that a failed read cannot show the result of the preceding write.
    handle->lastTransferOk = 0;
    handle->lastTransferLength = 0;
    if (buffer == nullptr || n == 0)
    {
        if (bytesRead != nullptr)
            *bytesRead = 0;
        winLastError = winErrorReadFault;
        return;
    }
    if (bytesRead != nullptr)
        *bytesRead = 0;

    auto* bytes = static_cast<unsigned char*> (buffer);
    const int expected = handle->commandWritten ? expectedReplyByte (handle->lastCommandWord) : -1;
    for (int attempt = 0; attempt < olvex::usb::hidReadAttempts; ++attempt)
    {
        // Wiped on each attempt so that no bytes of a rejected report remain in the buffer.
        std::memset (bytes, 0, n);
        int got = handle->device->readTimeout (bytes, n, olvex::usb::hidReadAttemptMs);
        // With n = 65, a report of 64 bytes moves up by one and counts as 65, which puts its
        // command byte at index 4 for the check below.
        if (handle->flashMode && got == (int) n - 1)
        {
            // Flash-mode devices send no report id.
            std::memmove (bytes + 1, bytes, n - 1);
            bytes[0] = 0;
            got = (int) n;
        }
        // Timeouts, errors and short reports use up an attempt, as does a reply to another
        // command, so the wait stays bounded.
        if (got < 64 || got > (int) n)
            continue;
        if (expected >= 0 && bytes[4] != expected)
            continue;
        handle->lastTransferLength = got;
        handle->lastTransferOk = 1;
        break;
    }

    if (overlapped != nullptr)
    {
        winLastError = handle->lastTransferOk ? winErrorIoPending : winErrorReadFault;
        return;
    }
    if (bytesRead != nullptr)
        *bytesRead = (uint32_t) handle->lastTransferLength;
    winLastError = handle->lastTransferOk ? 0 : winErrorReadFault;
}

void CloseHandle (HANDLE h)
{
    // The check cannot recognise a freed handle, so each one must be closed once and not used
    // afterwards.
    if (auto* handle = validHandle (h))
        delete handle; // closes the device and drops its queued reports
}
