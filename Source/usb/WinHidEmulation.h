#pragma once

#include "usb/UsbBackend.h"
#include "usb/WinLastError.h"

#include <cstdint>
#include <memory>

/** A small Win32-style file API over hidapi, so the HID device classes keep the call shapes of
    the Windows HID driver interface. Every reply is paired with the command that asked for it:
    a read only accepts an input report whose command word answers the last written command.
    No locks: each family serialises the reads and writes of one handle under its own mutex. */

using HANDLE = void*;
#define INVALID_HANDLE_VALUE ((HANDLE) (intptr_t) -1)

/** Pending-I/O record; only the event matters here. */
struct OVERLAPPED
{
    uintptr_t Internal = 0;
    uintptr_t InternalHigh = 0;
    uint32_t Offset = 0;
    uint32_t OffsetHigh = 0;
    HANDLE hEvent = nullptr;
};

/** One open HID device. */
struct HidHandle
{
    std::unique_ptr<olvex::usb::HidDeviceIo> device;
    int lastTransferOk = 0;
    int lastTransferLength = 0;
    uint32_t lastCommandWord = 0;
    bool commandWritten = false;
    bool flashMode = false;
    size_t reportLength = 65;
};

constexpr int winErrorIoPending = 997;
constexpr int winErrorWriteFault = 29;
constexpr int winErrorReadFault = 30;

/** Opens the HID device named by a device path; -1 (INVALID_HANDLE_VALUE) when it cannot.
    The Win32 arguments after the path are accepted and ignored. */
HANDLE CreateFile (const wchar_t* devicePath, uint32_t desiredAccess = 0, uint32_t shareMode = 0,
                   void* securityAttributes = nullptr, uint32_t creationDisposition = 0,
                   uint32_t flagsAndAttributes = 0, HANDLE templateFile = nullptr);

/** Reads one input report answering the last command; see the handle's lastTransferOk and
    lastTransferLength or winLastError for the outcome. */
void ReadFile (HANDLE handle, void* buffer, uint32_t bytesToRead, uint32_t* bytesRead = nullptr,
               OVERLAPPED* overlapped = nullptr);

/** Writes one output report (byte 0 is the report id); true only when it succeeded and no
    OVERLAPPED was passed. */
bool WriteFile (HANDLE handle, const void* buffer, uint32_t bytesToWrite, uint32_t* bytesWritten = nullptr,
                OVERLAPPED* overlapped = nullptr);

void CloseHandle (HANDLE handle);

namespace olvex::usb
{
/** Attempts of a read and the wait of each attempt. */
constexpr int hidReadAttempts = 20;
constexpr int hidReadAttemptMs = 50;
} // namespace olvex::usb
