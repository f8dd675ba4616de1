/*
 * Finds the USB device a path names, claims its interface and moves bulk data through it.
 * Construction runs the whole search, and failure shows only in connectionFailed, never as an
 * exception. Writes and reads share one transfer step that records the result as the thread's last
 * error, and failed writes feed a counter that can request recovery. Separately, a poll loop
 * drives the removal timer, which ends in a posted request to the owner, limited by a per-serial
 * table that all device objects share.
 */
#include "usb/MacWinUsbDevice.h"

#include "common/Clock.h"
#include "diagnostics/OlvexLog.h"
#include "usb/DevicePath.h"
#include "usb/DeviceReportLines.h"

#include <map>

// One value per thread: a caller must read it on the thread that made the transfer, before its
// next transfer overwrites it.
constinit thread_local int winLastError = 0;

namespace olvex::usb
{
bool ensureLibUsbContext()
{
    return UsbBackend::get().initContext() == 0;
}
} // namespace olvex::usb

namespace
{
// A count of 0 marks a serial that has no window yet, which is how the map creates a new entry.
struct ReenumerateWindow
{
    juce::int64 windowStart = 0;
    int count = 0;
};

juce::SpinLock reenumerateLock;
// Kept outside the device objects because a re-enumerated device gets a new object, which would
// otherwise start with a fresh allowance.
std::map<juce::String, ReenumerateWindow> windowStartAndCountBySerial;

// Negative codes wrap to their unsigned 32-bit form, so -1 is logged as 4294967295.
juce::String unsignedCode (int code) { return juce::String ((juce::uint32) code); }
} // namespace

MacWinUsbDevice::MacWinUsbDevice (juce::String path, juce::String serial, UsbDeviceId id, IUsbDeviceReconnect* owner)
    : OlvexUsbDevice (serial, id, path, owner), reconnectHandlerRef (owner)
{
    open();
}

MacWinUsbDevice::~MacWinUsbDevice()
{
    deviceHandle.reset();
    interfaceHandle = nullptr;
}

void MacWinUsbDevice::open()
{
    using namespace olvex::usb;
    interfaceNumber = bulkInterfaceNumber (usbDeviceId);
    const bool haveContext = ensureLibUsbContext();

    std::string pathSerial;
    uint16_t vendorId = 0, productId = 0, bcdDevice = 0;
    UsbDeviceId pathId = UsbDeviceId::NotAssigned;
    const auto serialArgument = serialNumber.toStdString();
    // The serial argument only has to be a prefix of the path's serial: "ABC" accepts "ABC123",
    // "BC1" does not, and an empty argument accepts any.
    if (! MacParseDevicePath (devicePath.toStdString(), pathSerial, vendorId, productId, pathId, bcdDevice)
        || (! serialArgument.empty() && pathSerial.rfind (serialArgument, 0) != 0) || ! haveContext)
    {
        connectionFailed = true;
        return;
    }

    std::vector<std::shared_ptr<UsbBusDevice>> devices;
    if (UsbBackend::get().getDeviceList (devices) != 0)
    {
        connectionFailed = true;
        return;
    }

    for (auto& device : devices)
    {
        UsbDeviceDescriptor descriptor;
        // Vendor and product are compared before opening, so unrelated devices on the bus are
        // never opened.
        if (device->getDeviceDescriptor (descriptor) != 0 || descriptor.idVendor != vendorId
            || descriptor.idProduct != productId)
            continue;
        std::unique_ptr<UsbDeviceHandle> handle;
        if (device->open (handle) != 0 || handle == nullptr)
            continue;
        std::string serial;
        // Two units of one model differ only here, so the full serial must match; a handle that
        // does not match is released at the end of the pass.
        if (readSerialString (*handle, descriptor.iSerialNumber, serial) && serial == pathSerial)
        {
            deviceHandle = std::move (handle);
            break;
        }
    }
    devices.clear();

    if (deviceHandle == nullptr)
    {
        connectionFailed = true;
        return;
    }
    // Only a non-null marker, not a handle to pass to USB calls; transfers go through
    // deviceHandle.
    interfaceHandle = this;
    // A failed claim keeps the handle; the destructor closes it.
    if (deviceHandle->claimInterface (interfaceNumber) != 0)
        connectionFailed = true;
}

void MacWinUsbDevice::cycleAlternateSetting()
{
    if (deviceHandle == nullptr)
        return;
    winLastError = deviceHandle->setInterfaceAltSetting (interfaceNumber, 0);
    const auto start = juce::Time::getMillisecondCounter();
    // Spins until the counter ticks, normally a millisecond at most, so the two selections never
    // fall in the same tick.
    while (juce::Time::getMillisecondCounter() == start)
        juce::Thread::yield();
    winLastError = deviceHandle->setInterfaceAltSetting (interfaceNumber, 1);
}

void MacWinUsbDevice::requestConnectionRecovery()
{
    connectionErrorCode = 1167;
    connectionErrorText = "Mac handle rebuild not implemented";
}

// Cuts the path at the last slash or backslash, so "Source/usb/A.cpp" and "42" give the time
// followed by "A.cpp:42 Error: ".
juce::String MacWinUsbDevice::diagnosticPrefix (const juce::String& callerFile, const juce::String& callerLine)
{
    const auto file = callerFile.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    return juce::Time::getCurrentTime().toString (true, true, true, false) + file + ":" + callerLine + " Error: ";
}

// The length is in bytes although the buffer is typed as words. Callers must have checked
// deviceHandle for null.
int MacWinUsbDevice::transfer (unsigned char endpoint, juce::uint32* words, int length, int& moved)
{
    winLastError = deviceHandle->bulkTransfer (endpoint, reinterpret_cast<unsigned char*> (words), length, &moved,
                                               transferTimeoutMs);
    return winLastError;
}

bool MacWinUsbDevice::WinUsbDevice_Write (juce::uint32* words, int length, juce::String callerFile, juce::String callerLine)
{
    if (deviceHandle == nullptr)
        return false;
    int sent = 0;
    const int result = transfer (bulkOutEndpoint, words, length, sent);
    if (result != 0)
    {
        olvex::usb::addUsbInfoLine (diagnosticPrefix (callerFile, callerLine) + "USB Writepipe Error: " + unsignedCode (result));
        // Eleven failures in a row trigger recovery, and so do ten failures, one success (back to
        // 9) and two more failures. Clearing the count first means the next request needs eleven
        // again.
        if (++consecutiveWriteErrors >= writeErrorsBeforeRecovery)
        {
            olvex::usb::addUsbInfoLine ("Triggered USB device Handle reset");
            consecutiveWriteErrors = 0;
            requestConnectionRecovery();
        }
        return false;
    }
    if (sent == length)
    {
        if (consecutiveWriteErrors > 0)
            --consecutiveWriteErrors; // a success pays one error back
        return true;
    }
    // A short write returns false but leaves the error count as it was.
    olvex::usb::addUsbInfoLine (diagnosticPrefix (callerFile, callerLine) + "  USB Error: cbSent != length ");
    return false;
}

int MacWinUsbDevice::WinUsbDevice_Read (juce::uint32* words, int length, juce::String callerFile, juce::String callerLine)
{
    if (deviceHandle == nullptr)
        return 0;
    int received = 0;
    const int result = transfer (bulkInEndpoint, words, length, received);
    // Bytes that arrived before an error are discarded, and read errors do not touch the write
    // error count.
    if (result != 0)
    {
        olvex::usb::addUsbInfoLine (diagnosticPrefix (callerFile, callerLine) + "  USB Readpipe Error: " + unsignedCode (result));
        return 0;
    }
    if (received == 0)
    {
        olvex::usb::addUsbInfoLine (diagnosticPrefix (callerFile, callerLine) + "USB Readpipe Error: cbReceived == 0");
        return 0;
    }
    return received;
}

bool MacWinUsbDevice::reenumerateAllowed (const juce::String& serial, juce::int64 now)
{
    const juce::SpinLock::ScopedLockType g (reenumerateLock);
    auto& entry = windowStartAndCountBySerial[serial];
    // The first call opens the window with count 1; the second finds 1, passes and leaves 2; the
    // third finds 2 and is refused. Refusals do not move windowStart, so a new window opens 300000
    // ms after the first request however often it is asked.
    if (entry.count != 0 && now - entry.windowStart < reenumerateWindowMs)
        return entry.count++ <= 1;
    entry.windowStart = now;
    entry.count = 1;
    return true;
}

void MacWinUsbDevice::reconnectAfterRemovalGrace()
{
    // Any pass without the error restarts the grace period: two seconds of errors, a clear pass
    // and two more seconds do not add up to three.
    if (! removalErrorSeen || removedByOwner.load())
    {
        removalTiming = false;
        removalErrorSinceMs = 0;
        return;
    }
    const auto now = olvex::Clock::get().nowMs();
    if (! removalTiming)
    {
        removalTiming = true;
        removalErrorSinceMs = now;
    }
    if (now - removalErrorSinceMs < removalGraceMs)
        return;
    // Taken before the rate limit is checked, so a refused object also stays quiet afterwards
    // instead of logging on every poll pass.
    if (reenumerationRequested.exchange (true))
        return;

    if (! reenumerateAllowed (getSerialNumber(), now))
    {
        OlvexLog::milestone ("usb-recovery", logPrefix()
                                 + ": removal-class USB errors persist but the re-enumerate limit is reached - not re-enumerating");
        return;
    }
    OlvexLog::milestone ("usb-recovery", logPrefix() + ": removal-class USB errors for " + juce::String (removalGraceMs / 1000)
                                             + " s with no PnP removal - re-enumerating");
    if (reconnectHandler != nullptr)
    {
        // The lambda captures copies and not this, since the device may be gone when the message
        // runs; the weak reference yields null if the owner is gone too.
        const auto path = devicePath;
        auto handler = reconnectHandlerRef;
        juce::MessageManager::callAsync ([handler, path] {
            if (auto* h = handler.get())
                h->usbDeviceReconnect (path);
        });
    }
}
