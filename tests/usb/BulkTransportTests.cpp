/*
 * Drives the bulk transport of MacWinUsbDevice against a simulated bus, from opening and claiming
 * through transfers and their failures to the reconnect request after a removal. A test plugs a
 * simulated device, opens a device object on a path with the same product and serial, scripts
 * replies on the former and transfers through the latter. Time-outs and grace periods are measured
 * on the manual clock and pass when a test advances it. Reconnect requests travel as messages, so
 * the message loop must run before the owner hears of them.
 */
#include "UsbTestHelpers.h"
#include "sim/usb/SimUsbBus.h"
#include "support/MessageLoop.h"
#include "usb/DevicePath.h"
#include "usb/DeviceReportLines.h"
#include "usb/MacWinUsbDevice.h"

#include <gtest/gtest.h>

using namespace olvex;
using sim::SimReply;
using sim::SimUsbDevice;

namespace
{
struct CountingBulkDevice : MacWinUsbDevice
{
    using MacWinUsbDevice::MacWinUsbDevice;
    int recoveries = 0;
    // Counts the call and then forwards it, so the base class still resets the error count and
    // sets the connection error that the tests check.
    void requestConnectionRecovery() override
    {
        ++recoveries;
        MacWinUsbDevice::requestConnectionRecovery();
    }
};

// Keeps the paths in order of arrival with duplicates, so the size of the list is the number of
// requests received.
struct ReconnectRecorder : IUsbDeviceReconnect
{
    juce::StringArray paths;
    void usbDeviceReconnect (juce::String path) override { paths.add (path); }
};

class BulkTransportTest : public ::testing::Test
{
protected:
    // The switch and the list outlive the fixture, so anything left in them would reach the next
    // test.
    void TearDown() override
    {
        outputUsbInfo = false;
        usbInfoOutputItems.take();
    }

    std::shared_ptr<SimUsbDevice> plug (uint16_t product, const std::string& serial)
    {
        SimUsbDevice::Identity id;
        id.productId = product;
        id.serial = serial;
        return bus.plug (id);
    }

    // The serial goes to the device twice, inside this path and as a constructor argument of its
    // own. OpenFailures makes the two disagree.
    static juce::String path (UsbDeviceId id, uint16_t product, const std::string& serial)
    {
        return usb::makeDevicePath (id, serial, usb::makerVendorId, product, 0x0200);
    }

    // Returns an object even when opening fails, so the caller has to look at connectionFailed.
    // The owner may be null, in which case nobody is asked to reconnect.
    std::unique_ptr<CountingBulkDevice> open (UsbDeviceId id, uint16_t product, const std::string& serial,
                                              IUsbDeviceReconnect* owner = nullptr)
    {
        return std::make_unique<CountingBulkDevice> (path (id, product, serial), juce::String (serial), id, owner);
    }

    // The tests keep their device objects as locals, which are destroyed before the fixture, so
    // handles are closed while the bus still exists.
    sim::SimUsbBus bus;
    test::ManualClock clock;
};

// One 32-bit word, which is why the writes below pass a length of 4 bytes.
juce::uint32 command[1] = { 0xA1000000 };
} // namespace

TEST_F (BulkTransportTest, OpensTheDeviceWithThePathsSerialAndClaimsItsInterface)
{
    // The twin has the same product id and is plugged first, so a search that stopped at the first
    // matching product would open the wrong device.
    auto twin = plug (0x0004, "0000002");
    auto mix = plug (0x0004, "0000001");
    auto mic = plug (0x0001, "0000003");

    auto device = open (UsbDeviceId::Mix, 0x0004, "0000001");
    ASSERT_FALSE (device->connectionFailed);
    EXPECT_EQ (mix->claimedInterface(), 0);
    EXPECT_EQ (twin->openHandles(), 0) << "the device with another serial was closed again";
    EXPECT_EQ (twin->claimedInterface(), -1);

    auto micDevice = open (UsbDeviceId::Mic, 0x0001, "0000003");
    ASSERT_FALSE (micDevice->connectionFailed);
    // The interface depends on the device: product 0x0004 claimed 0 above and product 0x0001
    // claims 3, while -1 means that nothing is claimed.
    EXPECT_EQ (mic->claimedInterface(), 3);

    device.reset();
    EXPECT_EQ (mix->openHandles(), 0) << "destroying the object closes the handle";
}

TEST_F (BulkTransportTest, OpenFailures)
{
    auto mix = plug (0x0004, "0000001");

    // The path carries serial 0000001 and the argument says 99.
    auto wrongSerial = std::make_unique<CountingBulkDevice> (path (UsbDeviceId::Mix, 0x0004, "0000001"), "99",
                                                             UsbDeviceId::Mix, nullptr);
    EXPECT_TRUE (wrongSerial->connectionFailed);
    EXPECT_EQ (mix->openCount(), 0) << "a serial mismatch fails without touching USB";

    EXPECT_TRUE (open (UsbDeviceId::Mix, 0x0004, "0000009")->connectionFailed) << "no such device";
    EXPECT_TRUE ((std::make_unique<CountingBulkDevice> ("garbage", "", UsbDeviceId::Mix, nullptr)->connectionFailed));

    // The first object stays alive while the second opens the same device. Opening works twice,
    // but the claim is exclusive, so it is the claim that fails.
    auto holder = open (UsbDeviceId::Mix, 0x0004, "0000001");
    ASSERT_FALSE (holder->connectionFailed);
    auto second = open (UsbDeviceId::Mix, 0x0004, "0000001");
    EXPECT_TRUE (second->connectionFailed) << "the interface is claimed already";
    EXPECT_EQ (mix->openHandles(), 2) << "a failed claim keeps the handle until the object goes";
    second.reset();
    EXPECT_EQ (mix->openHandles(), 1);

    juce::uint32 word = 0;
    // An object that failed to open still accepts transfer calls: a write returns false and a read
    // returns 0 bytes.
    auto failed = open (UsbDeviceId::Mix, 0x0004, "0000009");
    EXPECT_FALSE (failed->WinUsbDevice_Write (&word, 4, OLVEX_USB_CALLER));
    EXPECT_EQ (failed->WinUsbDevice_Read (&word, 4, OLVEX_USB_CALLER), 0);
}

TEST_F (BulkTransportTest, ExchangesWordsOnTheBulkPipes)
{
    auto studio = plug (0x0003, "0000001");
    // The responder sees each outgoing transfer and returns the replies to queue. A word other
    // than 0xA1000000 gets none.
    studio->setResponder ([] (const sim::Bytes& out) {
        if (sim::wordAt (out, 0) == 0xA1000000)
            return std::vector<SimReply> { SimReply::bytes (sim::words ({ 0xA2000000, 0x01020003 }, 512)) };
        return std::vector<SimReply> {};
    });
    auto device = open (UsbDeviceId::Studio, 0x0003, "0000001");
    ASSERT_FALSE (device->connectionFailed);
    device->transferTimeoutMs = 1000;

    ASSERT_TRUE (device->WinUsbDevice_Write (command, 4, OLVEX_USB_CALLER));
    EXPECT_EQ (winLastError, 0);
    // 128 words of 4 bytes make the 512 bytes asked for. The reply is padded to 512 as well, so
    // the read returns the full length though just two words carry data.
    juce::uint32 reply[128] = {};
    EXPECT_EQ (device->WinUsbDevice_Read (reply, 512, OLVEX_USB_CALLER), 512);
    EXPECT_EQ (reply[0], 0xA2000000u);
    EXPECT_EQ (reply[1], 0x01020003u);
    EXPECT_EQ (sim::wordAt (studio->written().at (0), 0), 0xA1000000u);
}

TEST_F (BulkTransportTest, FailedWritesAreCountedUpToTheRecoveryThreshold)
{
    auto mix = plug (0x0004, "0000001");
    auto device = open (UsbDeviceId::Mix, 0x0004, "0000001");
    ASSERT_FALSE (device->connectionFailed);

    // Each scripted reply serves one write. After ten failures the script is used up, so the
    // eleventh write succeeds.
    for (int i = 0; i < 10; ++i)
        mix->script ({ SimReply::fail (usb::usbErrorIo) });
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE (device->WinUsbDevice_Write (command, 4, OLVEX_USB_CALLER));
    EXPECT_EQ (winLastError, usb::usbErrorIo);
    EXPECT_EQ (device->consecutiveWriteErrors, 10);
    EXPECT_TRUE (device->WinUsbDevice_Write (command, 4, OLVEX_USB_CALLER));
    EXPECT_EQ (device->consecutiveWriteErrors, 9) << "a success pays one error back";

    device->consecutiveWriteErrors = 0;
    for (int i = 0; i < 11; ++i)
        mix->script ({ SimReply::fail (usb::usbErrorTimeout) });
    for (int i = 0; i < 11; ++i)
    {
        device->WinUsbDevice_Write (command, 4, OLVEX_USB_CALLER);
        // After i = 9 the count is 10 and nothing has happened yet. The eleventh failure, at i =
        // 10, passes the threshold and calls for recovery once, which also sets the count back to
        // 0.
        EXPECT_EQ (device->recoveries, i == 10 ? 1 : 0) << i;
    }
    EXPECT_EQ (device->consecutiveWriteErrors, 0);
    EXPECT_EQ (device->connectionErrorCode, 1167);
    EXPECT_EQ (device->connectionErrorText, "Mac handle rebuild not implemented");

    // The device takes 2 of the 4 bytes. The count is preset to 3 so that a step in either
    // direction would show: a short write neither adds an error nor pays one back.
    mix->setOutLimit (2);
    device->consecutiveWriteErrors = 3;
    EXPECT_FALSE (device->WinUsbDevice_Write (command, 4, OLVEX_USB_CALLER)) << "a short write fails";
    EXPECT_EQ (device->consecutiveWriteErrors, 3) << "and is not counted";
}

TEST_F (BulkTransportTest, UsbInformationLinesOnlyWhileSwitchedOn)
{
    auto mix = plug (0x0004, "0000001");
    auto device = open (UsbDeviceId::Mix, 0x0004, "0000001");
    device->transferTimeoutMs = 500;
    juce::uint32 reply[16];

    // The same failure runs first with the switch off, to show that no line is kept for it.
    mix->script ({ SimReply::fail (usb::usbErrorTimeout) });
    device->WinUsbDevice_Write (command, 4, OLVEX_USB_CALLER);
    EXPECT_TRUE (usbInfoOutputItems.copy().empty());

    outputUsbInfo = true;
    mix->script ({ SimReply::fail (usb::usbErrorTimeout) });
    device->WinUsbDevice_Write (command, 4, OLVEX_USB_CALLER);
    // An empty transfer succeeds with 0 bytes. It gets a line of its own kind, apart from that of
    // a failed read.
    mix->pushInput ({});
    EXPECT_EQ (device->WinUsbDevice_Read (reply, 64, OLVEX_USB_CALLER), 0);
    mix->failNextIn (usb::usbErrorPipe);
    EXPECT_EQ (device->WinUsbDevice_Read (reply, 64, OLVEX_USB_CALLER), 0);
    mix->setOutLimit (1);
    device->WinUsbDevice_Write (command, 4, OLVEX_USB_CALLER);

    const auto lines = usbInfoOutputItems.take();
    ASSERT_EQ (lines.size(), 4u);
    // The caller's file name comes from OLVEX_USB_CALLER. The check accepts it with or without a
    // space after the method name.
    EXPECT_TRUE (lines[0].contains ("m BulkTransportTests.cpp:") || lines[0].contains ("mBulkTransportTests.cpp:")) << lines[0];
    // The negative error code is printed as an unsigned 32-bit number: -7 becomes 4294967296 - 7 =
    // 4294967289. In the same way -9 gives the 4294967287 of the third line.
    EXPECT_TRUE (lines[0].endsWith (" Error: USB Writepipe Error: 4294967289")) << lines[0];
    EXPECT_TRUE (lines[1].endsWith (" Error: USB Readpipe Error: cbReceived == 0")) << lines[1];
    EXPECT_TRUE (lines[2].endsWith (" Error:   USB Readpipe Error: 4294967287")) << lines[2];
    EXPECT_TRUE (lines[3].endsWith (" Error:   USB Error: cbSent != length ")) << lines[3];
}

TEST_F (BulkTransportTest, ReadsWaitForLateRepliesAndTimeOutOnTheClock)
{
    auto mic = plug (0x0001, "0000001");
    auto device = open (UsbDeviceId::Mic, 0x0001, "0000001");
    device->transferTimeoutMs = 1000;
    juce::uint32 reply[16] = {};

    // The reply comes after 800 ms, inside the 1000 ms time-out, so the read has to wait for it
    // and not give up.
    mic->script ({ SimReply::bytes (sim::words ({ 0xA2000000 }, 64), 800) });
    ASSERT_TRUE (device->WinUsbDevice_Write (command, 4, OLVEX_USB_CALLER));
    int got = -1;
    // The read blocks until the manual clock moves, so crossOnClock moves the clock during the
    // call and returns the time that passed.
    const auto late = test::crossOnClock (clock, [&] { got = device->WinUsbDevice_Read (reply, 64, OLVEX_USB_CALLER); });
    EXPECT_EQ (got, 64);
    EXPECT_GE (late, 800);

    // A silent device: the read gives up after the transfer time-out.
    const auto silent = test::crossOnClock (clock, [&] { got = device->WinUsbDevice_Read (reply, 64, OLVEX_USB_CALLER); });
    EXPECT_EQ (got, 0);
    EXPECT_GE (silent, 1000);
}

TEST_F (BulkTransportTest, DeviceVanishingInTheMiddleOfATransfer)
{
    auto mix = plug (0x0004, "0000001");
    auto device = open (UsbDeviceId::Mix, 0x0004, "0000001");
    device->transferTimeoutMs = 0; // waits without limit, as while flashing
    juce::uint32 reply[16];

    int got = -1, error = 0;
    // With no time-out the read would block this thread for good, so it runs on another one and
    // leaves this one free to unplug.
    std::thread reader ([&] {
        got = device->WinUsbDevice_Read (reply, 64, OLVEX_USB_CALLER);
        // Copied on the thread that made the transfer, right after it, so the value belongs to
        // this read.
        error = winLastError;
    });
    // Waits until the read is under way. Unplugging earlier would test a read that starts on a
    // missing device instead.
    while (mix->readersWaiting() == 0)
        std::this_thread::yield();
    bus.unplug (mix);
    // got and error are plain variables written by the reader, so they may be looked at only after
    // the join.
    reader.join();
    EXPECT_EQ (got, 0);
    EXPECT_EQ (error, usb::usbErrorNoDevice);

    // The same simulated device comes back, yet the old object's handle does not recover. A new
    // object is needed to talk to it.
    bus.plug (mix);
    EXPECT_FALSE (device->WinUsbDevice_Write (command, 4, OLVEX_USB_CALLER)) << "the old handle stays dead";

    auto fresh = open (UsbDeviceId::Mix, 0x0004, "0000001");
    mix->script ({ SimReply::vanish() });
    EXPECT_FALSE (fresh->WinUsbDevice_Write (command, 4, OLVEX_USB_CALLER));
    EXPECT_EQ (winLastError, usb::usbErrorNoDevice);
    EXPECT_FALSE (mix->isAttached());
}

TEST_F (BulkTransportTest, RemovalGraceThenOneReenumerationRequest)
{
    plug (0x0003, "0000101");
    ReconnectRecorder owner;
    auto device = open (UsbDeviceId::Studio, 0x0003, "0000101", &owner);

    // No removal error has been seen yet, so this call must not start the grace period.
    device->reconnectAfterRemovalGrace();
    device->removalErrorSeen = true;
    device->reconnectAfterRemovalGrace(); // the grace starts
    clock.advance (2999);
    device->reconnectAfterRemovalGrace();
    // The loop runs here so that a request posted too early would arrive and be noticed.
    test::pumpMessageLoop (20);
    EXPECT_TRUE (owner.paths.isEmpty());

    // 2999 + 1 = 3000 ms completes the grace period, and the next call posts the request.
    clock.advance (1);
    device->reconnectAfterRemovalGrace();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return owner.paths.size() == 1; }));
    EXPECT_EQ (owner.paths[0], device->devicePath);

    clock.advance (10000);
    device->reconnectAfterRemovalGrace();
    test::pumpMessageLoop (20);
    EXPECT_EQ (owner.paths.size(), 1) << "each object asks once";

    device->removedByOwner = true;
    device->reconnectAfterRemovalGrace();
    EXPECT_FALSE (device->removalTiming) << "a dropped object stops timing";
}

TEST_F (BulkTransportTest, ARequestPostedAfterTheOwnerWentIsDropped)
{
    plug (0x0003, "0000303");
    auto owner = std::make_unique<ReconnectRecorder>();
    auto device = open (UsbDeviceId::Studio, 0x0003, "0000303", owner.get());
    device->removalErrorSeen = true;
    device->reconnectAfterRemovalGrace();
    clock.advance (MacWinUsbDevice::removalGraceMs);
    device->reconnectAfterRemovalGrace(); // posts the request
    // The owner goes between the posting and the delivery. The message therefore must not rely on
    // the owner still existing when it runs.
    owner.reset();
    test::pumpMessageLoop (20); // runs it against nothing
    // There is no result to compare: the test passes when delivering the message does not crash.
    SUCCEED();
}

TEST_F (BulkTransportTest, ReenumerationIsLimitedPerSerial)
{
    plug (0x0001, "0000202");
    ReconnectRecorder owner;
    // Each round makes a new object, because one object asks no more than once. The limit must
    // therefore be counted by serial, outside the object.
    auto requestOnce = [&] {
        auto device = open (UsbDeviceId::Mic, 0x0001, "0000202", &owner);
        device->removalErrorSeen = true;
        device->reconnectAfterRemovalGrace();
        clock.advance (MacWinUsbDevice::removalGraceMs);
        device->reconnectAfterRemovalGrace();
        test::pumpMessageLoop (20);
    };

    requestOnce();
    requestOnce();
    EXPECT_EQ (owner.paths.size(), 2);
    // Each round takes the 3 s grace, so the requests fall at 3 s and 6 s and this one, at 9 s, is
    // still within the window.
    requestOnce();
    EXPECT_EQ (owner.paths.size(), 2) << "a third request within five minutes is refused";

    clock.advance (MacWinUsbDevice::reenumerateWindowMs);
    requestOnce();
    EXPECT_EQ (owner.paths.size(), 3) << "a new window starts";
}
