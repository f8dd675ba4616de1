/*
 * Flashes a Mix or Mix Screen that enumerated as a HID device, by lending its report buffers to
 * the shared uploadImage routine. updateDeviceFirmware wraps the device in a HidUploadTransport,
 * through which the uploader fills outputReport, sends it and takes each answer from inputReport.
 * One factory function serves both device ids.
 */
#include "devices/OlvexMixHidDevice.h"

#include "devices/MixUpload.h"
#include "usb/UsbDeviceFactory.h"

#include <mutex>

using namespace olvex::mix;

namespace
{
/** The HID reports as an upload sees them: no prefix packets, answers as input reports. */
class HidUploadTransport final : public IUploadTransport
{
public:
    HidUploadTransport (HidDevice& d, PriorityRecursiveMutex& m) : device (d), mutex (m) {}

    PriorityRecursiveMutex& exchangeLock() override { return mutex; }
    uint8_t* packet() override { return device.outputReport; }
    bool sendPacket (bool) override { return device.usbWrite(); }

    bool readAnswer (uint32_t& word) override
    {
        // usbRead returns 0 on success, the reverse of the bulk WinUsbDevice_Read, where 0 is the
        // failure.
        if (device.usbRead() != 0)
            return false;
        word = readWord (device.inputReport);
        return true;
    }

private:
    HidDevice& device;
    PriorityRecursiveMutex& mutex;
};
} // namespace

OlvexMixHidDevice::OlvexMixHidDevice (juce::String path, juce::String serial, UsbDeviceId id, IUsbDeviceReconnect* owner)
    : HidDevice (path, serial, id, owner, 0, outputPayloadBytes), creationSerial (serial)
{
}

bool OlvexMixHidDevice::updateDeviceFirmware()
{
    if (connectionFailed || outputReport == nullptr)
        return false;
    // Held for the whole upload. The transport hands out the same mutex as its exchange lock, so
    // it has to stay lockable twice by one thread.
    std::lock_guard<PriorityRecursiveMutex> g (uploadMutex);
    HidUploadTransport transport (*this, uploadMutex);
    juce::MemoryInputStream image (firmwareImage(), firmwareImageSize(), false);
    return uploadImage (image, UploadScheme::firmware, transport);
}

void OlvexMixHidDevice::registerWithFactory()
{
    for (auto id : { UsbDeviceId::MixHid, UsbDeviceId::MixScreenHid })
        UsbDeviceFactory::registerConstructor (id, [] (UsbDeviceId which, const juce::String& path, const juce::String& serial,
                                                       IUsbDeviceReconnect* owner) -> std::shared_ptr<OlvexUsbDevice> {
            return std::make_shared<OlvexMixHidDevice> (path, serial, which, owner);
        });
}
