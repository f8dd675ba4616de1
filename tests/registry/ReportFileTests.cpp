/*
 * Plugs a simulated Mix into a simulated USB bus and takes it away again, twice, and then reads
 * what the registry and device left in the report folder. The scenario runs once with both output
 * switches off and once with both on. The switches, the two line collections and the folder on
 * disk outlive a registry, so the fixture cleans them around each test, and the files are read
 * after the second registry is gone.
 */
#include "devices/OlvexMixWinUsbDevice.h"
#include "diagnostics/OlvexLog.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "sim/mix/SimMix.h"
#include "sim/usb/SimUsbBus.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"
#include "usb/DeviceReportLines.h"

#include <gtest/gtest.h>

using namespace olvex;

namespace
{
// One object fills both listener arguments of the registry and also takes its Mix list. The count
// is the size of the latest list, not a running total, so it falls back to 0 on unplugging.
struct NoListener : IFirstHardwareCheckCompleteListener, IDeviceEnumerationChecker, IConnectedMixListChangeListener
{
    void firstHardwareCheckComplete() override {}
    void resetFirstHardwareCheck() override {}
    bool isVirtualDeviceEnumerationComplete (HardwareType, bool) override { return true; }
    void setNewConnectedMixList (std::vector<juce::String> list) override { mixes = (int) list.size(); }
    int mixes = 0;
};

class ReportFiles : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        OlvexLog::start();
        OlvexMixWinUsbDevice::registerWithFactory();
        // The parent folder goes too, because the switched-off case asserts that even the parent
        // was not created.
        olvex::usb::reportFolder().getParentDirectory().deleteRecursively();
        deviceInfoOutputItems.take();
        usbInfoOutputItems.take();
    }
    void TearDown() override
    {
        // The switches are globals; left on, they would leak into later tests of the same process.
        outputDeviceInfo = outputUsbInfo = false;
        deviceInfoOutputItems.take();
        usbInfoOutputItems.take();
        sim::withdrawAllDeviceConstructors();
        OlvexLog::shutdown();
    }

    /** One run of the application: a Mix is filed and taken away, then the registry goes. */
    void run (const std::string& serial)
    {
        // Declared before the registry, so it still exists when a failed ASSERT leaves early and
        // the registry is destroyed on the way out.
        NoListener listener;
        auto registry = std::make_unique<WinUsbMultiDeviceConnectionManagement> (&listener, &listener, nullptr, nullptr, nullptr);
        registry->addConnectedMixListChangeListener (&listener);
        sim::SimMix::Options o;
        o.serial = serial;
        // The expected build is OR-ed into the low 16 bits, which are zero in the constant.
        o.firmwareVersion = 0x12050000u | (uint32_t) WinUsbMultiDeviceConnectionManagement::expectedMixBuild;
        auto mix = std::make_shared<sim::SimMix> (o);
        bus.plug (mix);
        // A failure here ends this run but not the test body, which goes on to the next one.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.mixes == 1; }));
        bus.unplug (mix);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.mixes == 0; }));
        registry.reset();
    }

    test::ManualClock clock;
    sim::SimUsbBus bus;
};
} // namespace

TEST_P (ReportFiles, TheSwitchesCollectAndAppendTheLinesAcrossRunsAndNothingWithoutThem)
{
    const bool switchedOn = GetParam();
    outputDeviceInfo = outputUsbInfo = switchedOn;
    run ("0000000000071");
    run ("0000000000072");

    const auto folder = olvex::usb::reportFolder();
    if (! switchedOn)
    {
        EXPECT_FALSE (folder.getParentDirectory().exists()) << "nothing is collected or written";
        return;
    }

    const auto usb = folder.getChildFile ("usbInformation.txt").loadFileAsString();
    juce::StringArray allLines, usbLines;
    allLines.addTokens (usb, "\n", {});
    allLines.removeEmptyStrings();
    for (const auto& line : allLines)
    {
        // Splitting at the line feed leaves the carriage return on the line, so this proves CRLF
        // endings.
        EXPECT_TRUE (line.endsWith ("\r"));
        if (line.contains ("Usb Device : ")) // failed transfers after the unplug may come between
            usbLines.add (line);
    }
    // Two runs with one add and one remove each.
    ASSERT_EQ (usbLines.size(), 4) << usb;
    EXPECT_TRUE (usbLines[0].startsWith ("Add Usb Device : OlvexMix_WinUsb "));
    EXPECT_TRUE (usbLines[1].startsWith ("Remove Usb Device : OlvexMix_WinUsb "));
    EXPECT_TRUE (usbLines[2].startsWith ("Add Usb Device : OlvexMix_WinUsb ")) << "the second run appends";

    const auto devices = folder.getChildFile ("deviceInformation.txt").loadFileAsString();
    EXPECT_TRUE (devices.contains ("; Device: mix winusb; Serial Number: 0000000000071\r\n")) << devices;
    EXPECT_TRUE (devices.contains ("; Device: mix winusb; Serial Number: 0000000000072\r\n")) << devices;
}

INSTANTIATE_TEST_SUITE_P (Switches, ReportFiles, ::testing::Bool());
