/*
 * Drives MacUsbDeviceScanner over a simulated bus and checks which paths it reports as arrived or
 * gone. Plugging raises a hot-plug event, the scanner hands the work to the message thread, and a
 * scan compares the bus with the known paths before an async update calls the listener. Tests
 * either pump the message loop for that whole route, or call scanForDevices() and
 * handleAsyncUpdate() themselves to fix the order. scanForDevices() returns true when it found a
 * change.
 */
#include "UsbTestHelpers.h"
#include "sim/usb/SimUsbBus.h"
#include "support/MessageLoop.h"
#include "usb/MacUsbDeviceScanner.h"

#include <gtest/gtest.h>

using namespace olvex;
using sim::SimUsbDevice;

namespace
{
/** Records every delivered path as "-path" (vanished) or "+path" (new), in call order. */
struct Recorder : MacUsbDeviceScanner::Listener
{
    juce::StringArray log;
    int disconnectCalls = 0, connectCalls = 0;
    bool onMessageThread = true;

    void UsbDeviceDisconnectCallback (juce::Array<CString>& paths) override { add ("-", paths); ++disconnectCalls; }
    void UsbDeviceConnectCallback (juce::Array<CString>& paths) override { add ("+", paths); ++connectCalls; }

    void add (const char* sign, juce::Array<CString>& paths)
    {
        // Sticky: once a callback has run on another thread the flag stays false, and clear() does
        // not reset it.
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        for (auto& p : paths)
            log.add (sign + juce::String (p));
    }
    juce::StringArray with (const char* sign) const
    {
        juce::StringArray out;
        for (auto& l : log)
            if (l.startsWith (sign))
                out.add (l.substring (1));
        return out;
    }
    juce::StringArray arrived() const { return with ("+"); }
    juce::StringArray gone() const { return with ("-"); }
    void clear() { log.clear(); disconnectCalls = connectCalls = 0; }
};

juce::String pathOf (UsbDeviceId id, const std::string& serial, uint16_t product, uint16_t release)
{
    return usb::makeDevicePath (id, serial, usb::makerVendorId, product, release);
}

class ScannerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scanner = std::make_unique<MacUsbDeviceScanner>();
        scanner->addListener (&recorder);
        for (auto& type : usb::registeredUsbDeviceTypes())
            scanner->registerUsbDeviceType (type);
    }
    // Ends the scanner first, while the recorder it calls and the bus it scans are still there.
    void TearDown() override { scanner.reset(); }

    std::shared_ptr<SimUsbDevice> plug (uint16_t product, uint16_t release, std::string serial, bool hid = false)
    {
        SimUsbDevice::Identity id;
        id.productId = product;
        id.bcdDevice = release;
        id.serial = std::move (serial);
        id.hid = hid;
        return bus.plug (id);
    }

    /** Waits until hot-plug scans have delivered what the test expects. */
    bool waitFor (std::function<bool()> cond) { return test::runMessageLoopUntil (std::move (cond)); }

    sim::SimUsbBus bus;
    Recorder recorder;
    std::unique_ptr<MacUsbDeviceScanner> scanner;
};
} // namespace

TEST_F (ScannerTest, EveryProductIdArrivesAndLeavesThroughHotplug)
{
    // Product id and release together select the personality: 0x0004 is Mix at release 0x0200 but
    // MixHid at 0x0100. Different products can share one, as 0x4001 and 0x8001 do.
    struct Row { uint16_t product, release; UsbDeviceId id; };
    const Row rows[] = {
        { 0x4001, 0x0200, UsbDeviceId::MicCompliance }, { 0x8001, 0x0200, UsbDeviceId::MicCompliance },
        { 0x0001, 0x0200, UsbDeviceId::Mic },           { 0x0001, 0x0100, UsbDeviceId::MicHid },
        { 0x0003, 0x0200, UsbDeviceId::Studio },        { 0x0004, 0x0200, UsbDeviceId::Mix },
        { 0x0007, 0x0200, UsbDeviceId::MixScreen },     { 0x0004, 0x0100, UsbDeviceId::MixHid },
        { 0x0007, 0x0101, UsbDeviceId::MixScreenHid },  { 0x0010, 0x0100, UsbDeviceId::Headset },
        { 0x8010, 0x0100, UsbDeviceId::Dongle },        { 0x4003, 0x0200, UsbDeviceId::StudioCompanion },
        { 0x8003, 0x0200, UsbDeviceId::StudioCompanion },
    };
    ASSERT_TRUE (scanner->isHotplugRegistered());

    int n = 0;
    for (auto& row : rows)
    {
        // A fresh serial per row gives each device its own path, so one row's arrival cannot be
        // mistaken for another's.
        const auto serial = "000100" + std::to_string (n++);
        const auto expected = pathOf (row.id, serial, row.product, row.release);
        recorder.clear();

        auto device = plug (row.product, row.release, serial);
        ASSERT_TRUE (waitFor ([&] { return recorder.arrived().size() > 0; })) << expected;
        EXPECT_EQ (recorder.arrived(), juce::StringArray (expected));

        bus.unplug (device);
        ASSERT_TRUE (waitFor ([&] { return recorder.gone().size() > 0; })) << expected;
        EXPECT_EQ (recorder.gone(), juce::StringArray (expected));
    }
    EXPECT_TRUE (recorder.onMessageThread);
}

TEST_F (ScannerTest, OneDeliveryCarriesRemovalBeforeArrival)
{
    auto mix = plug (0x0004, 0x0200, "0001234");
    auto studio = plug (0x0003, 0x0200, "0005678");
    ASSERT_TRUE (waitFor ([&] { return recorder.arrived().size() == 2; }));
    recorder.clear();

    // Gone in one scan, back in the next, both before anything is delivered.
    bus.unplug (mix);
    bus.unplug (studio);
    // No message loop runs between these steps, so both scans add to the same pending delivery:
    // the first marks two paths gone, the second marks one as new.
    EXPECT_TRUE (scanner->scanForDevices());
    bus.plug (mix);
    EXPECT_TRUE (scanner->scanForDevices());
    // Called by hand to deliver at once. The mix's return does not cancel its removal, so the
    // listener can drop the old device before taking the new one.
    scanner->handleAsyncUpdate();

    const auto mixPath = pathOf (UsbDeviceId::Mix, "0001234", 0x0004, 0x0200);
    const auto studioPath = pathOf (UsbDeviceId::Studio, "0005678", 0x0003, 0x0200);
    EXPECT_EQ (recorder.log, juce::StringArray (juce::String ("-") + studioPath, "-" + mixPath, "+" + mixPath));
    EXPECT_EQ (recorder.disconnectCalls, 1);
    EXPECT_EQ (recorder.connectCalls, 1);

    // The hot-plug rescans that follow find nothing new.
    test::pumpMessageLoop (50);
    EXPECT_EQ (recorder.log.size(), 3);
}

TEST_F (ScannerTest, UnplugAndReplugBeforeAnyScanReportsNothing)
{
    auto mix = plug (0x0004, 0x0200, "0001234");
    ASSERT_TRUE (waitFor ([&] { return recorder.arrived().size() == 1; }));
    // Only the set of paths seen by a scan counts. The device is back under the same path before
    // the next scan, so nothing has changed.
    bus.unplug (mix);
    bus.plug (mix);
    EXPECT_FALSE (scanner->scanForDevices());
}

TEST_F (ScannerTest, OnlyTheMakersDevicesWithUsableSerialsAreOpenedAndReported)
{
    // Each device below fails for a different reason: vendor, unknown product, unreadable serial,
    // a serial with colons in it, and a refused open.
    SimUsbDevice::Identity other;
    other.vendorId = (uint16_t) (usb::makerVendorId + 1);
    other.productId = 0x0004;
    other.serial = "0009999";
    auto foreign = bus.plug (other);
    auto unknownProduct = plug (0x0999, 0x0200, "0001111");
    auto unreadable = plug (0x0004, 0x0200, "0002222");
    unreadable->setSerialReadable (false);
    auto hostile = plug (0x0004, 0x0200, "12:34:AB");
    auto closed = plug (0x0007, 0x0200, "0003333");
    closed->setOpenable (false);

    EXPECT_FALSE (scanner->scanForDevices());
    // openCount() shows that the vendor is checked before any open, while openHandles() only shows
    // that nothing stays open.
    EXPECT_EQ (foreign->openCount(), 0) << "another vendor's device is never opened";
    EXPECT_EQ (unknownProduct->openHandles(), 0);
    EXPECT_EQ (unreadable->openHandles(), 0) << "the scan closes what it opened";

    closed->setOpenable (true);
    EXPECT_TRUE (scanner->scanForDevices()) << "a device that opens later is found by a later scan";
}

TEST_F (ScannerTest, ForgottenPathsArriveAgain)
{
    auto mix = plug (0x0004, 0x0200, "0012345A");
    auto headset = plug (0x0010, 0x0100, "0012345B", true);
    auto other = plug (0x0003, 0x0200, "Undefined7");
    ASSERT_TRUE (waitFor ([&] { return recorder.arrived().size() == 3; }));
    recorder.clear();

    const auto mixPath = pathOf (UsbDeviceId::Mix, "0012345A", 0x0004, 0x0200);
    // Only the scanner's memory of the path is dropped; the device stays plugged, so the next scan
    // reports it as new.
    scanner->removeDeviceByPath (mixPath.toStdString());
    EXPECT_TRUE (scanner->scanForDevices());
    scanner->handleAsyncUpdate();
    EXPECT_EQ (recorder.arrived(), juce::StringArray (mixPath));
    recorder.clear();

    // Letters are ignored when matching the serial; the personality narrows it.
    scanner->removeDeviceUndergoingFirmwareUpdate ("0012345", UsbDeviceId::Headset);
    EXPECT_TRUE (scanner->scanForDevices());
    scanner->handleAsyncUpdate();
    // Both 0012345A and 0012345B reduce to 0012345, so without the Headset argument the mix would
    // match as well and arrive too.
    EXPECT_EQ (recorder.arrived(), juce::StringArray (pathOf (UsbDeviceId::Headset, "0012345B", 0x0010, 0x0100)));
    recorder.clear();

    scanner->removeDeviceUndergoingFirmwareUpdate ("7", UsbDeviceId::NotAssigned);
    // Undefined7 is not reduced to 7, so no path is forgotten and the scan sees no change.
    EXPECT_FALSE (scanner->scanForDevices()) << "a serial holding Undefined keeps its letters";
}

TEST_F (ScannerTest, SuspendedScannerIgnoresHotplug)
{
    scanner->scanningSuspended = true;
    plug (0x0004, 0x0200, "0001234");
    // Wait until the event thread has seen the plug, then pump, so that an empty log means the
    // event was ignored and not merely late.
    ASSERT_TRUE (waitFor ([&] { return bus.eventsHandled() >= 1; }));
    test::pumpMessageLoop (50);
    EXPECT_TRUE (recorder.log.isEmpty());

    scanner->scanningSuspended = false;
    scanner->forgetAllPaths();
    EXPECT_TRUE (scanner->scanForDevices());
}

TEST (ScannerLifecycle, StopsWithoutHotplugSupportAndWithFailingLists)
{
    sim::SimUsbBus bus;
    // Set before the scanner is built, because registration happens in its constructor.
    bus.setHotplugSupported (false);
    {
        MacUsbDeviceScanner scanner;
        EXPECT_FALSE (scanner.isHotplugRegistered());
        bus.setDeviceListFails (true);
        EXPECT_FALSE (scanner.scanForDevices());
    } // the destructor wakes the event thread, which ends by itself
    bus.setContextInitResult (usb::usbErrorAccess);
    SUCCEED();
}

TEST (ScannerLifecycle, PendingHotplugWorkAfterDestructionIsHarmless)
{
    sim::SimUsbBus bus;
    {
        MacUsbDeviceScanner scanner;
        sim::SimUsbDevice::Identity id;
        id.productId = 0x0004;
        id.serial = "0001";
        bus.plug (id);
        // The event has been handled, so a hand-off may still be queued when the scope ends and
        // destroys the scanner.
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return bus.eventsHandled() >= 1; }));
    } // the hand-off posted to the message thread now finds no scanner
    // Runs what is still queued; the test passes if that work copes with the scanner being gone.
    test::pumpMessageLoop (50);
    SUCCEED();
}
