/*
 * Keeps one constructor per USB personality in a mutex-guarded table; create() looks the entry up
 * and runs it, so a family has to register before its first device is opened.
 */
#include "usb/UsbDeviceFactory.h"

#include <array>
#include <mutex>

namespace
{
std::mutex constructorsLock;
std::array<UsbDeviceFactory::Constructor, (size_t) UsbDeviceId::NotAssigned> constructors;

bool served (UsbDeviceId id)
{
    return (int) id >= 0 && (int) id < (int) UsbDeviceId::NotAssigned && id != UsbDeviceId::MicHid;
}
} // namespace

bool UsbDeviceFactory::registerConstructor (UsbDeviceId id, Constructor constructor)
{
    if (! served (id))
        return false;
    std::lock_guard<std::mutex> g (constructorsLock);
    constructors[(size_t) id] = std::move (constructor);
    return true;
}

std::shared_ptr<OlvexUsbDevice> UsbDeviceFactory::create (UsbDeviceId id, juce::String path, juce::String serial,
                                                          IUsbDeviceReconnect* owner)
{
    if (! served (id))
        return {};
    Constructor make;
    {
        // The function is copied under the lock but called after its release, so a slow open
        // blocks no other thread and a constructor may itself register without deadlocking.
        std::lock_guard<std::mutex> g (constructorsLock);
        make = constructors[(size_t) id];
    }
    if (! make)
        return {};
    // The companion is never asked to reconnect.
    return make (id, path, serial, id == UsbDeviceId::StudioCompanion ? nullptr : owner);
}
