/*
 * Puts libusb and hidapi behind the UsbBackend interface. Small wrapper objects each own one
 * library resource and give it back in their destructor, and library result codes mostly pass
 * through unchanged. Once initContext has created the shared context, listing, hot-plug and event
 * handling all fetch it under the lock and give up when it is still null. Hot-plug callbacks run
 * inside handleEvents, so some thread has to keep calling that for them to arrive.
 */
#include "usb/LibUsbBackend.h"

#include <hidapi.h>
#include <libusb.h>

#include <atomic>
#include <cstdio>

namespace olvex::usb
{

namespace
{
// Owns an open handle: the destructor closes it, so nothing else may close the pointer passed in.
class LibUsbHandle final : public UsbDeviceHandle
{
public:
    explicit LibUsbHandle (libusb_device_handle* h) : handle (h) {}
    ~LibUsbHandle() override { libusb_close (handle); }

    int getStringDescriptorAscii (uint8_t index, unsigned char* data, int length) override
    {
        return libusb_get_string_descriptor_ascii (handle, index, data, length);
    }
    int claimInterface (int n) override { return libusb_claim_interface (handle, n); }
    int releaseInterface (int n) override { return libusb_release_interface (handle, n); }
    int setInterfaceAltSetting (int n, int alt) override { return libusb_set_interface_alt_setting (handle, n, alt); }

    int bulkTransfer (uint8_t endpoint, unsigned char* data, int length, int* transferred, unsigned int timeoutMs) override
    {
        return libusb_bulk_transfer (handle, endpoint, data, length, transferred, timeoutMs);
    }

    int controlTransfer (uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                         unsigned char* data, uint16_t length, unsigned int timeoutMs) override
    {
        return libusb_control_transfer (handle, requestType, request, value, index, data, length, timeoutMs);
    }

private:
    libusb_device_handle* handle;
};

class LibUsbListedDevice final : public UsbBusDevice
{
public:
    // Takes its own reference, which keeps the device valid after the list it came from is freed.
    explicit LibUsbListedDevice (libusb_device* d) : device (libusb_ref_device (d)) {}
    ~LibUsbListedDevice() override { libusb_unref_device (device); }

    int getDeviceDescriptor (UsbDeviceDescriptor& out) override
    {
        libusb_device_descriptor d {};
        const int r = libusb_get_device_descriptor (device, &d);
        // On failure the caller's descriptor stays untouched.
        if (r != 0)
            return r;
        out.idVendor = d.idVendor;
        out.idProduct = d.idProduct;
        out.bcdDevice = d.bcdDevice;
        out.iSerialNumber = d.iSerialNumber;
        out.bDeviceClass = d.bDeviceClass;
        return 0;
    }

    int open (std::unique_ptr<UsbDeviceHandle>& out) override
    {
        libusb_device_handle* h = nullptr;
        const int r = libusb_open (device, &h);
        // The wrapper is created only for a successful open, so its destructor never closes a null
        // handle.
        if (r == 0)
            out = std::make_unique<LibUsbHandle> (h);
        return r;
    }

private:
    libusb_device* device;
};

class HidApiDevice final : public HidDeviceIo
{
public:
    explicit HidApiDevice (hid_device* d) : device (d) {}
    ~HidApiDevice() override { hid_close (device); }

    int write (const unsigned char* data, size_t length) override { return hid_write (device, data, length); }
    int readTimeout (unsigned char* data, size_t length, int ms) override
    {
        return hid_read_timeout (device, data, length, ms);
    }

private:
    hid_device* device;
};
} // namespace

// Record handed to libusb as user data. Its address must stay the same while registered, which is
// why the vector holds it by unique_ptr and may grow freely.
struct LibUsbBackend::Callback
{
    std::function<void()> fn;
    libusb_hotplug_callback_handle handle = 0;
    std::atomic<bool> active { true };

    static int LIBUSB_CALL call (libusb_context*, libusb_device*, libusb_hotplug_event, void* userData)
    {
        auto* self = static_cast<Callback*> (userData);
        // Cleared on deregistration, so an event that arrives late no longer calls fn.
        if (self->active.load())
            self->fn();
        return 0; // stay registered
    }
};

LibUsbBackend::~LibUsbBackend()
{
    // The context lives for the whole run; at process exit it is simply left to the system.
}

libusb_context* LibUsbBackend::context()
{
    std::lock_guard<std::mutex> g (lock);
    return ctx;
}

int LibUsbBackend::initContext()
{
    std::lock_guard<std::mutex> g (lock);
    // Repeated calls succeed without a second libusb_init; after a failure ctx is null again, so
    // the next call retries.
    if (ctx != nullptr)
        return 0;
    const int r = libusb_init (&ctx);
    if (r != 0)
    {
        ctx = nullptr;
        std::fprintf (stderr, "failed to init libusb: %i\n", r);
    }
    return r;
}

int LibUsbBackend::getDeviceList (std::vector<std::shared_ptr<UsbBusDevice>>& devices)
{
    devices.clear();
    auto* c = context();
    if (c == nullptr)
        return usbErrorOther;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list (c, &list);
    // A negative count is a libusb error code and is returned as such; zero devices is a success
    // with an empty vector.
    if (n < 0)
        return (int) n;
    for (ssize_t i = 0; i < n; ++i)
        devices.push_back (std::make_shared<LibUsbListedDevice> (list[i]));
    libusb_free_device_list (list, 1); // each listed device holds its own reference
    return 0;
}

int LibUsbBackend::registerHotplugCallback (uint16_t vendorId, std::function<void()> fn, int& handle)
{
    auto* c = context();
    if (c == nullptr)
        return usbErrorOther;
    auto cb = std::make_unique<Callback>();
    cb->fn = std::move (fn);
    // With no flags set, libusb does not announce devices that are already plugged in; only later
    // arrivals and departures reach fn.
    const int r = libusb_hotplug_register_callback (
        c, (libusb_hotplug_event) (LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        (libusb_hotplug_flag) 0, vendorId, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        &Callback::call, cb.get(), &cb->handle);
    // libusb kept nothing on failure, so the record can be freed on return.
    if (r != 0)
        return r;
    handle = (int) cb->handle;
    std::lock_guard<std::mutex> g (lock);
    callbacks.push_back (std::move (cb));
    return 0;
}

void LibUsbBackend::deregisterHotplugCallback (int handle)
{
    auto* c = context();
    if (c == nullptr)
        return;
    {
        // The record stays allocated: libusb may still be inside the callback on its thread.
        std::lock_guard<std::mutex> g (lock);
        for (auto& cb : callbacks)
            if ((int) cb->handle == handle)
                cb->active = false;
    }
    // Called with the lock released, after the record has been made inactive.
    libusb_hotplug_deregister_callback (c, (libusb_hotplug_callback_handle) handle);
}

int LibUsbBackend::handleEvents()
{
    auto* c = context();
    if (c == nullptr)
        return usbErrorOther;
    // Blocks until events were handled, the wait timed out or interruptEventHandler woke it. Null
    // means that no completion flag is watched.
    return libusb_handle_events_completed (c, nullptr);
}

void LibUsbBackend::interruptEventHandler()
{
    if (auto* c = context())
        libusb_interrupt_event_handler (c);
}

std::unique_ptr<HidDeviceIo> LibUsbBackend::hidOpen (uint16_t vendorId, uint16_t productId, const std::wstring& serial)
{
    {
        std::lock_guard<std::mutex> g (lock);
        // hidReady is set only after hid_init succeeded, so a failed start is tried again on the
        // next open. The lock keeps two threads from initialising at once.
        if (! hidReady)
        {
            if (hid_init() != 0)
                return nullptr;
            hidReady = true;
        }
    }
    if (auto* d = hid_open (vendorId, productId, serial.c_str()))
        return std::make_unique<HidApiDevice> (d);
    return nullptr;
}

static std::atomic<UsbBackend*> installedBackend { nullptr };

UsbBackend& UsbBackend::get()
{
    // An installed backend takes precedence; the real one is constructed on the first call that
    // finds none.
    if (auto* b = installedBackend.load())
        return *b;
    static LibUsbBackend real;
    return real;
}

void UsbBackend::install (UsbBackend* backend)
{
    // The pointer is not owned, so the backend must outlive its use here. Null brings the real one
    // back.
    installedBackend = backend;
}

} // namespace olvex::usb
