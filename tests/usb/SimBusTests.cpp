/*
 * Checks the simulated bus directly through the USB handle interface: open a device from the
 * listing, run control transfers, switch alternate settings, and receive hot-plug callbacks. Both
 * tests initialise the context before they list devices or register callbacks, and the callback
 * counts are read after handleEvents() has run.
 */
#include "sim/usb/SimUsbBus.h"
#include "usb/DevicePath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The parts of the simulated bus that the transports above do not reach yet but the device
// family simulators use: control transfers, alternate settings, listing after a departure.

using namespace olvex;

namespace
{
// The expectations here do not stop the test, so an empty list gives a null handle and the caller
// must check for it.
std::unique_ptr<usb::UsbDeviceHandle> openFirst (sim::SimUsbBus& bus)
{
    std::vector<std::shared_ptr<usb::UsbBusDevice>> list;
    EXPECT_EQ (bus.initContext(), 0);
    EXPECT_EQ (bus.getDeviceList (list), 0);
    std::unique_ptr<usb::UsbDeviceHandle> handle;
    if (! list.empty())
    {
        EXPECT_EQ (list[0]->open (handle), 0);
    }
    return handle;
}
} // namespace

TEST (SimUsbBus, ControlTransfersAndAlternateSettings)
{
    sim::SimUsbBus bus;
    auto mic = bus.plug ({ .productId = 0x0001, .bcdDevice = 0x0101, .serial = "0000001" });
    // The handler's result becomes the transfer's result: 64 bytes for the read it knows, the size
    // sent for request 0x09, and a pipe error for anything else, such as request 0x0A below.
    mic->setControlHandler ([] (uint8_t type, uint8_t request, uint16_t value, uint16_t index, sim::Bytes& data) {
        if (type == 0xA1 && request == 0x01 && value == 0x0100 && index == 3)
        {
            data.assign (64, 0);
            data[3] = 0xA2;
            return 64;
        }
        if (type == 0x21 && request == 0x09)
            return (int) data.size();
        return (int) usb::usbErrorPipe;
    });

    auto handle = openFirst (bus);
    ASSERT_NE (handle, nullptr);
    unsigned char report[64] = {};
    EXPECT_EQ (handle->controlTransfer (0xA1, 0x01, 0x0100, 3, report, 64, 1000), 64);
    EXPECT_EQ (report[3], 0xA2);
    EXPECT_EQ (handle->controlTransfer (0x21, 0x09, 0x0200, 3, report, 64, 1000), 64);
    EXPECT_EQ (handle->controlTransfer (0x21, 0x0A, 0, 3, report, 0, 1000), usb::usbErrorPipe);

    EXPECT_EQ (handle->setInterfaceAltSetting (3, 1), usb::usbErrorNotFound) << "the interface must be claimed first";
    ASSERT_EQ (handle->claimInterface (3), 0);
    EXPECT_EQ (handle->setInterfaceAltSetting (3, 1), 0);
    EXPECT_EQ (mic->alternateSetting (3), 1);
    EXPECT_EQ (handle->claimInterface (7), usb::usbErrorNotFound);

    // The handle outlives the device; its transfers now report that the device is gone instead of
    // the handler's answer.
    bus.unplug (mic);
    EXPECT_EQ (handle->controlTransfer (0xA1, 0x01, 0x0100, 3, report, 64, 1000), usb::usbErrorNoDevice);
    std::vector<std::shared_ptr<usb::UsbBusDevice>> list;
    bus.getDeviceList (list);
    EXPECT_TRUE (list.empty());
}

TEST (SimUsbBus, HotplugCallbacksFollowTheirVendorAndWakeTheEventThread)
{
    sim::SimUsbBus bus;
    ASSERT_EQ (bus.initContext(), 0);
    std::atomic<int> ours { 0 }, theirs { 0 };
    int a = 0, b = 0;
    ASSERT_EQ (bus.registerHotplugCallback (usb::makerVendorId, [&] { ++ours; }, a), 0);
    ASSERT_EQ (bus.registerHotplugCallback ((uint16_t) (usb::makerVendorId + 1), [&] { ++theirs; }, b), 0);

    bus.plug ({ .productId = 0x0004, .serial = "1" });
    EXPECT_EQ (bus.handleEvents(), 0);
    EXPECT_EQ (ours.load(), 1);
    EXPECT_EQ (theirs.load(), 0);

    // The interrupt may come before or after the thread enters handleEvents(); the call must
    // return usbErrorInterrupted in both cases, or join() could hang.
    std::thread waiter ([&] { EXPECT_EQ (bus.handleEvents(), usb::usbErrorInterrupted); });
    bus.interruptEventHandler();
    waiter.join();

    bus.deregisterHotplugCallback (a);
    EXPECT_EQ (bus.hotplugRegistrations(), 1);
}
