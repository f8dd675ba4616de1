#pragma once

/** Emulated Win32 last error of both transports, per thread: the bulk transfers store the libusb
    result (0 on success); the HID file API stores 0, 997 (completed with an OVERLAPPED record),
    29 (write fault) or 30 (read fault). Read it on the thread that made the call. */
// constinit: read directly, with no thread-local initialisation wrapper (which the sanitizer mistakes
// for a null reference).
extern constinit thread_local int winLastError;

namespace olvex::usb
{
/** Creates the one libusb context of the process unless it exists; false when that failed. */
bool ensureLibUsbContext();
} // namespace olvex::usb
