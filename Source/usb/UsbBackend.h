#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/** The seam between the USB code and the two system libraries, libusb-1.0 and hidapi.

    Everything the transports and the scanner do to the bus goes through UsbBackend::get(): the
    application runs on LibUsbBackend (the real libraries), tests install a simulated bus that
    implements the same calls. The calls keep the libraries' own shapes and result codes (libusb
    error numbers, hidapi's -1), so the code above them reads like plain libusb/hidapi code. */
namespace olvex::usb
{

/** libusb result codes used by the seam (same values as LIBUSB_ERROR_*). */
enum UsbResult : int
{
    usbSuccess = 0,
    usbErrorIo = -1,
    usbErrorInvalidParam = -2,
    usbErrorAccess = -3,
    usbErrorNoDevice = -4,
    usbErrorNotFound = -5,
    usbErrorBusy = -6,
    usbErrorTimeout = -7,
    usbErrorOverflow = -8,
    usbErrorPipe = -9,
    usbErrorInterrupted = -10,
    usbErrorNoMem = -11,
    usbErrorNotSupported = -12,
    usbErrorOther = -99
};

/** The part of the USB device descriptor the application reads. */
struct UsbDeviceDescriptor
{
    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    uint16_t bcdDevice = 0;
    uint8_t iSerialNumber = 0;
    uint8_t bDeviceClass = 0;
};

/** An open device (libusb_device_handle). Destroying it closes the device. */
class UsbDeviceHandle
{
public:
    virtual ~UsbDeviceHandle() = default;

    /** libusb_get_string_descriptor_ascii: bytes written (no terminator) or a negative code. */
    virtual int getStringDescriptorAscii (uint8_t index, unsigned char* data, int length) = 0;
    virtual int claimInterface (int interfaceNumber) = 0;
    virtual int releaseInterface (int interfaceNumber) = 0;
    virtual int setInterfaceAltSetting (int interfaceNumber, int alternateSetting) = 0;

    /** libusb_bulk_transfer: 0 or a negative code; *transferred holds the bytes moved. A time-out
        of 0 waits without limit. */
    virtual int bulkTransfer (uint8_t endpoint, unsigned char* data, int length, int* transferred,
                              unsigned int timeoutMs) = 0;

    /** libusb_control_transfer: bytes moved or a negative code. */
    virtual int controlTransfer (uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                 unsigned char* data, uint16_t length, unsigned int timeoutMs) = 0;
};

/** One attached device as listed by the bus (libusb_device). */
class UsbBusDevice
{
public:
    virtual ~UsbBusDevice() = default;
    virtual int getDeviceDescriptor (UsbDeviceDescriptor& descriptor) = 0;
    virtual int open (std::unique_ptr<UsbDeviceHandle>& handle) = 0;
};

/** An open HID device (hid_device). Destroying it closes the device and drops queued input. */
class HidDeviceIo
{
public:
    virtual ~HidDeviceIo() = default;

    /** hid_write: data[0] is the report id (0 is not sent on the wire); bytes written or -1. */
    virtual int write (const unsigned char* data, size_t length) = 0;

    /** hid_read_timeout: bytes read, 0 when nothing came within ms, -1 on error. */
    virtual int readTimeout (unsigned char* data, size_t length, int ms) = 0;
};

class UsbBackend
{
public:
    virtual ~UsbBackend() = default;

    /** Creates the one process context unless it exists (libusb_init); 0 or a negative code. */
    virtual int initContext() = 0;

    /** libusb_get_device_list: 0 or a negative code. */
    virtual int getDeviceList (std::vector<std::shared_ptr<UsbBusDevice>>& devices) = 0;

    /** Hot-plug events (arrived and left, no enumerate flag) for one vendor id, any product and
        class. The callback runs on the thread inside handleEvents(). 0 or a negative code. */
    virtual int registerHotplugCallback (uint16_t vendorId, std::function<void()> callback, int& handle) = 0;
    virtual void deregisterHotplugCallback (int handle) = 0;

    /** libusb_handle_events_completed without completion flag: blocks until an event was
        handled or interruptEventHandler() is called; 0 or a negative code. */
    virtual int handleEvents() = 0;

    /** Wakes a thread blocked in handleEvents(). */
    virtual void interruptEventHandler() = 0;

    /** hid_open by vendor, product and serial; null when no such device opened. */
    virtual std::unique_ptr<HidDeviceIo> hidOpen (uint16_t vendorId, uint16_t productId,
                                                  const std::wstring& serial) = 0;

    /** The backend in use: the installed one, else the process's LibUsbBackend. */
    static UsbBackend& get();

    /** Replaces the backend (the simulated bus); nullptr restores the real libraries. */
    static void install (UsbBackend* backend);
};

} // namespace olvex::usb
