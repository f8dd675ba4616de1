/*
 * Turns USB hot-plug events into connect and disconnect callbacks for listeners. A dedicated
 * thread pumps libusb events, and each event only posts a rescan to the message thread. The rescan
 * compares the maker's devices now on the bus with connectedPaths, collects the differences in two
 * pending lists and triggers an async update, which delivers them. The path sets and lists carry
 * no lock, so they belong to the message thread.
 */
#include "usb/MacUsbDeviceScanner.h"

#include "usb/UsbBackend.h"
#include "usb/WinLastError.h"

#include <cstdio>

using olvex::usb::UsbBackend;

/** Lets a posted hot-plug hand-off find out on the message thread whether the scanner still exists. */
struct MacUsbDeviceScanner::Lifeline
{
    MacUsbDeviceScanner* scanner = nullptr; // touched on the message thread only
};

class MacUsbDeviceScanner::HotplugThread final : public juce::Thread
{
public:
    // Holds a reference to the scanner's flag, so the thread must have ended before the scanner is
    // destroyed.
    explicit HotplugThread (std::atomic<bool>& r) : juce::Thread ("usb hotplug"), running (r) {}

    void run() override
    {
        while (running.load())
        {
            olvex::usb::ensureLibUsbContext();
            const int result = UsbBackend::get().handleEvents();
            if (result == olvex::usb::usbErrorInterrupted)
                continue; // woken on purpose; the loop condition decides
            if (result != 0)
            {
                if (running.load())
                    std::printf ("libusb_handle_events_completed failed: %i\n", result);
                // Any other error ends the thread, and with it the pumping of hot-plug events for
                // this scanner.
                return;
            }
        }
    }

private:
    std::atomic<bool>& running;
};

MacUsbDeviceScanner::MacUsbDeviceScanner() : lifeline (std::make_shared<Lifeline>())
{
    lifeline->scanner = this;
    olvex::usb::ensureLibUsbContext();

    // The callback gets a weak pointer because the backend may keep its record longer than the
    // scanner lives.
    auto weak = std::weak_ptr<Lifeline> (lifeline);
    int handle = 0;
    const int result = UsbBackend::get().registerHotplugCallback (
        olvex::usb::makerVendorId, [weak] { hotplugEvent (weak.lock()); }, handle);
    if (result != 0)
        std::printf ("Failed to register hotplug callback: %i\n", result);
    else
        hotplugCallbackHandle = handle;

    // Set before the thread starts, or run() could see false and return at once.
    hotplugThreadRunning = true;
    hotplugThread = std::make_unique<HotplugThread> (hotplugThreadRunning);
    hotplugThread->startThread();
}

MacUsbDeviceScanner::~MacUsbDeviceScanner()
{
    // The flag must drop before the wake-up below: the interrupted thread checks it next and would
    // otherwise go back to waiting, leaving the join without an end.
    hotplugThreadRunning = false;
    if (hotplugCallbackHandle != 0)
        UsbBackend::get().deregisterHotplugCallback (hotplugCallbackHandle);
    // Wakes the thread out of event handling also when no callback was registered.
    UsbBackend::get().interruptEventHandler();
    hotplugThread->waitForThreadToExit (-1);
    hotplugThread.reset();
    // Rescans already posted still hold the Lifeline; they find null here and do nothing.
    lifeline->scanner = nullptr;
    cancelPendingUpdate();
}

void MacUsbDeviceScanner::hotplugEvent (const std::shared_ptr<Lifeline>& line)
{
    // On the "usb hotplug" thread: hand the work to the message thread and touch nothing else.
    if (line == nullptr)
        return;
    juce::MessageManager::callAsync ([line] {
        if (line->scanner != nullptr)
            line->scanner->rescanUnlessSuspended();
    });
}

void MacUsbDeviceScanner::rescanUnlessSuspended()
{
    // The suspended check comes first because a scan changes connectedPaths even when nobody is
    // told.
    if (! scanningSuspended && scanForDevices())
        triggerAsyncUpdate();
}

bool MacUsbDeviceScanner::scanForDevices()
{
    using namespace olvex::usb;
    if (! ensureLibUsbContext())
        return false;
    std::vector<std::shared_ptr<UsbBusDevice>> devices;
    // A failed listing returns before any state changes, so known devices are not mistaken for
    // departed ones.
    if (UsbBackend::get().getDeviceList (devices) != 0)
        return false;

    std::unordered_set<std::string> seenNow;
    for (auto& device : devices)
    {
        UsbDeviceDescriptor descriptor;
        if (device->getDeviceDescriptor (descriptor) != 0)
            continue;
        // Only the maker's devices are opened; no other device of the system is touched.
        if (descriptor.idVendor != makerVendorId)
            continue;

        std::string serial;
        {
            std::unique_ptr<UsbDeviceHandle> handle;
            // A device skipped here or below is missing from seenNow, so if it was known it is
            // reported as disconnected.
            if (device->open (handle) != 0 || handle == nullptr)
                continue;
            if (! readSerialString (*handle, descriptor.iSerialNumber, serial))
                continue;
        }
        // Reached with the handle already closed: the inner scope holds the device open only while
        // its serial is read.
        if (! isUsableSerial (serial))
            continue;

        const auto idText = hardwareIdText (descriptor.idVendor, descriptor.idProduct);
        for (const auto& type : deviceTypes)
        {
            if (! releaseMatchesPersonality (type.id, descriptor.idProduct, descriptor.bcdDevice)
                || type.hardwareIdPattern != idText)
                continue;
            const auto path = makeDevicePath (type.id, serial, descriptor.idVendor, descriptor.idProduct,
                                              descriptor.bcdDevice);
            seenNow.insert (path);
            if (connectedPaths.count (path) == 0)
            {
                std::printf ("CONNECTED %s\n", path.c_str());
                connectedPaths.insert (path);
                newlyConnectedPaths.add (path);
            }
        }
    }

    // Sorted so that several departures are reported in a stable order.
    std::vector<std::string> gone;
    // With A and B known and B and C on the bus, C was added above, A is found gone here, and
    // connectedPaths ends up as B and C.
    for (const auto& path : connectedPaths)
        if (seenNow.count (path) == 0)
            gone.push_back (path);
    std::sort (gone.begin(), gone.end());
    for (const auto& path : gone)
    {
        std::printf ("DISCONNECTED %s\n", path.c_str());
        newlyDisconnectedPaths.add (path);
    }
    std::fflush (stdout);

    connectedPaths = std::move (seenNow);
    // Also true when changes from an earlier scan still await delivery.
    return ! newlyDisconnectedPaths.isEmpty() || ! newlyConnectedPaths.isEmpty();
}

void MacUsbDeviceScanner::handleAsyncUpdate()
{
    // Departures go out before arrivals, so a device that changed its path is released before it
    // is reported anew. Each list is copied and cleared before the call, so a listener may scan or
    // remove paths meanwhile.
    if (! newlyDisconnectedPaths.isEmpty())
    {
        auto paths = newlyDisconnectedPaths;
        newlyDisconnectedPaths.clear();
        listeners.call ([&paths] (Listener& l) { l.UsbDeviceDisconnectCallback (paths); });
    }
    if (! newlyConnectedPaths.isEmpty())
    {
        auto paths = newlyConnectedPaths;
        newlyConnectedPaths.clear();
        listeners.call ([&paths] (Listener& l) { l.UsbDeviceConnectCallback (paths); });
    }
}

void MacUsbDeviceScanner::removeDeviceUndergoingFirmwareUpdate (const juce::String& serial, UsbDeviceId id)
{
    std::printf ("REMOVE FOR UPDATE: %s\n", serial.toRawUTF8());
    std::fflush (stdout);
    for (auto it = connectedPaths.begin(); it != connectedPaths.end();)
    {
        std::string pathSerial;
        uint16_t vendorId = 0, productId = 0, bcdDevice = 0;
        UsbDeviceId pathId = UsbDeviceId::NotAssigned;
        MacParseDevicePath (*it, pathSerial, vendorId, productId, pathId, bcdDevice);
        // NotAssigned matches every id with this serial. An erased path causes no disconnect
        // report when the device leaves, and counts as new if a later scan finds it.
        if (olvex::usb::cleanedSerial (pathSerial) == serial && (id == UsbDeviceId::NotAssigned || id == pathId))
            it = connectedPaths.erase (it);
        else
            ++it;
    }
}

void MacUsbDeviceScanner::removeDeviceByPath (const CString& path)
{
    // Clears the pending lists as well, so a change not yet delivered for this path is dropped.
    connectedPaths.erase (path);
    newlyConnectedPaths.removeFirstMatchingValue (path);
    newlyDisconnectedPaths.removeFirstMatchingValue (path);
}

void MacUsbDeviceScanner::forgetAllPaths()
{
    // Cancels delivery along with the lists; the next scan reports every device it finds as new.
    cancelPendingUpdate();
    connectedPaths.clear();
    newlyConnectedPaths.clear();
    newlyDisconnectedPaths.clear();
}
