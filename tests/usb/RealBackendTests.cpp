/*
 * Runs the scanner, the path open and the connection manager on the real USB backend, where each
 * must cope with finding nothing. Start-up and shutdown are part of what is tested: the scanner
 * and the manager live in inner scopes, so their destructors run while the listener, owner and
 * registry they point to still exist.
 */
#include "support/MessageLoop.h"
#include "usb/MacUsbDeviceScanner.h"
#include "usb/UsbDeviceConnectionManager.h"
#include "usb/UsbBackend.h"
#include "usb/WinHidEmulation.h"

#include <gtest/gtest.h>

// These run on the real libraries: no maker's device is attached to this machine.

namespace
{
struct Recorder : MacUsbDeviceScanner::Listener
{
    int calls = 0;
    void UsbDeviceDisconnectCallback (juce::Array<CString>&) override { ++calls; }
    void UsbDeviceConnectCallback (juce::Array<CString>&) override { ++calls; }
};
} // namespace

TEST (RealUsb, ScannerStartsFindsNothingAndStops)
{
    Recorder recorder;
    {
        MacUsbDeviceScanner scanner;
        scanner.addListener (&recorder);
        for (auto& type : olvex::usb::registeredUsbDeviceTypes())
            scanner.registerUsbDeviceType (type);
        EXPECT_FALSE (scanner.scanForDevices());
        // Gives callbacks posted to the message thread a chance to run; without it a count of zero
        // would prove little.
        olvex::test::pumpMessageLoop (50);
    } // the "usb hotplug" thread ends by itself here
    EXPECT_EQ (recorder.calls, 0);
}

TEST (RealUsb, HidOpenOfAnAbsentDeviceFails)
{
    const auto path = olvex::usb::makeDevicePath (UsbDeviceId::Dongle, "0000001", olvex::usb::makerVendorId, 0x8010, 0x0100);
    EXPECT_EQ (CreateFile (juce::String (path).toWideCharPointer()), INVALID_HANDLE_VALUE);
}

TEST (RealUsb, ConnectionManagerReportsTheFirstCheckWithNothingAndStops)
{
    struct Owner : UsbDeviceOwner
    {
        int added = 0, checks = 0;
        void addUsbDevice (std::shared_ptr<OlvexUsbDevice>) override { ++added; }
        void removeUsbDevice (std::shared_ptr<OlvexUsbDevice>) override {}
        void firstHardwareCheckCompleted() override { ++checks; }
        void firmwareUpdateStarted (const juce::String&, const juce::String&) override {}
        void firmwareUpdateCompleted (const juce::String&, const juce::String&) override {}
        void firmwareUpdateFailed (const juce::String&, const juce::String&) override {}
        void dongleFirmwareUpdateDelayedByActiveRecording (const juce::String&, const juce::String&) override {}
    } owner;
    DeviceReadinessRegistry readiness;
    {
        UsbDeviceConnectionManager manager (&owner, nullptr, &readiness);
        // The first check completes through the message loop, so the test must pump it rather than
        // block. It is reported even though no device was added.
        EXPECT_TRUE (olvex::test::runMessageLoopUntil ([&] { return owner.checks == 1; }));
    }
    EXPECT_EQ (owner.added, 0);
}
