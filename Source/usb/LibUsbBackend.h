#pragma once

#include "usb/UsbBackend.h"

#include <mutex>

struct libusb_context;

namespace olvex::usb
{

/** The seam over the real libraries: libusb-1.0 for bulk, control, descriptors and hot-plug;
    hidapi (hidraw) for HID. One libusb context per process, created on first use and kept for
    the whole run. */
class LibUsbBackend final : public UsbBackend
{
public:
    LibUsbBackend() = default;
    ~LibUsbBackend() override;

    int initContext() override;
    int getDeviceList (std::vector<std::shared_ptr<UsbBusDevice>>& devices) override;
    int registerHotplugCallback (uint16_t vendorId, std::function<void()> callback, int& handle) override;
    void deregisterHotplugCallback (int handle) override;
    int handleEvents() override;
    void interruptEventHandler() override;
    std::unique_ptr<HidDeviceIo> hidOpen (uint16_t vendorId, uint16_t productId,
                                          const std::wstring& serial) override;

private:
    struct Callback;

    libusb_context* context();

    std::mutex lock;
    libusb_context* ctx = nullptr;
    bool hidReady = false;
    std::vector<std::unique_ptr<Callback>> callbacks;
};

} // namespace olvex::usb
