#pragma once

#include "sim/usb/SimUsbDevice.h"

#include <condition_variable>

namespace olvex::sim
{

/** The simulated USB bus: implements the application's USB seam (usb::UsbBackend) over
    simulated devices, so the transports and the scanner run unchanged against it.

    While alive it is the installed backend (like test::ManualClock for the clock), unless it was
    made for another computer (Install::later). Plugging or
    unplugging a device raises a hot-plug event for the callbacks registered for its vendor id;
    the events are delivered on whatever thread runs handleEvents() (the scanner's "usb hotplug"
    thread), exactly as libusb does. Destroy the objects that use the bus (scanner, device
    objects) before the bus. */
class SimUsbBus final : public usb::UsbBackend
{
public:
    /** A second bus stands for another computer: it is not installed at construction, and
        device objects are opened on it inside a Current scope. Their handles keep talking to
        its devices afterwards, whichever bus is installed. */
    enum class Install { now, later };

    explicit SimUsbBus (Install install = Install::now);
    ~SimUsbBus() override;

    /** Makes a bus the installed backend for a scope, then restores the one before. */
    class Current
    {
    public:
        explicit Current (SimUsbBus& bus);
        ~Current();

    private:
        usb::UsbBackend& previous;
        JUCE_DECLARE_NON_COPYABLE (Current)
    };

    /** Attaches a device; a device may be plugged again after it was unplugged. */
    void plug (const std::shared_ptr<SimUsbDevice>& device);
    std::shared_ptr<SimUsbDevice> plug (SimUsbDevice::Identity identity);

    /** Detaches a device: its open handles fail with "no device" from now on. */
    void unplug (const std::shared_ptr<SimUsbDevice>& device);
    void unplug (SimUsbDevice& device);

    std::vector<std::shared_ptr<SimUsbDevice>> attachedDevices() const;

    // ---- failure injection for the library itself ----
    void setContextInitResult (int result);    // libusb_init outcome (default 0)
    void setHotplugSupported (bool supported);  // registration fails with "not supported" when false
    void setDeviceListFails (bool fails);

    // ---- observation ----
    int hotplugRegistrations() const;           // callbacks registered now
    int eventsHandled() const;                  // hot-plug events delivered so far (callbacks run)
    int eventsRaised() const;                   // hot-plug events raised so far

    // usb::UsbBackend
    int initContext() override;
    int getDeviceList (std::vector<std::shared_ptr<usb::UsbBusDevice>>& devices) override;
    int registerHotplugCallback (uint16_t vendorId, std::function<void()> callback, int& handle) override;
    void deregisterHotplugCallback (int handle) override;
    int handleEvents() override;
    void interruptEventHandler() override;
    std::unique_ptr<usb::HidDeviceIo> hidOpen (uint16_t vendorId, uint16_t productId, const std::wstring& serial) override;

private:
    struct Callback
    {
        int handle;
        uint16_t vendorId;
        std::function<void()> fn;
    };

    void raiseEvent (uint16_t vendorId);

    mutable std::mutex lock;
    std::condition_variable eventsChanged;
    std::vector<std::shared_ptr<SimUsbDevice>> devices;
    std::vector<Callback> callbacks;
    std::deque<uint16_t> pendingEvents;
    bool interrupted = false;
    bool contextCreated = false;
    int contextInitResult = 0;
    bool hotplugSupported = true;
    bool listFails = false;
    int nextHandle = 1;
    int handled = 0;
    int raised = 0;
};

/** Withdraws the device constructor of every personality, so the next test starts with a factory
    that makes nothing until its families register again. */
void withdrawAllDeviceConstructors();

} // namespace olvex::sim
