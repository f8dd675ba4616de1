#pragma once

#include "common/Clock.h"
#include "usb/DeviceReadinessRegistry.h"
#include "usb/FirmwareGateWatchdog.h"
#include "usb/MacUsbDeviceScanner.h"
#include "usb/UsbDeviceOwner.h"
#include "usb/WirelessFirmwareStatusTable.h"

#include <map>
#include <set>
#include <vector>

/** Turns the maker's USB devices into device objects: owns the hot-plug scanner, opens a device
    object for every new path through the factory (retrying failed opens every 3 s, up to six
    attempts per fresh arrival), hands it to the owner, and takes vanished devices away again.
    Message thread only. */
class UsbDeviceConnectionManager : private MacUsbDeviceScanner::Listener,
                                   public juce::AsyncUpdater,
                                   public IUsbDeviceReconnect,
                                   public IFirmwareActivity
{
public:
    UsbDeviceConnectionManager (UsbDeviceOwner* owner, juce::Component* parent, DeviceReadinessRegistry* readiness);
    ~UsbDeviceConnectionManager() override;

    void UsbDeviceDisconnectCallback (juce::Array<CString>& paths) override;
    void UsbDeviceConnectCallback (juce::Array<CString>& paths) override;
    void usbDeviceReconnect (juce::String devicePath) override;

    /** Tells the owner that the first hardware check has completed. */
    void handleAsyncUpdate() override;

    /** (Re)starts the one-shot rescan; a second start replaces the first. */
    void startRescanTimer (int ms);
    void timerCallback();
    bool isRescanPending() const { return rescan != nullptr; }
    /** Whether a headset that arrived still reads its information block before it is handed over:
        the first hardware check waits for it. */
    bool isReadingHeadsetInformation() const { return ! headsetsReadingInformation.empty(); }

    /** Drops the serial's open device object and makes the scanner forget its paths, so that it
        arrives anew after its flash; a positive delay (re)starts the rescan with that delay. */
    void removeDeviceUndergoingFirmwareUpdate (const juce::String& serial, int delayMs);

    /** System sleep: stops the rescan, suspends the scanner and makes it forget every path (so
        every attached device arrives anew after wake), drops the parked devices and hands over
        the open ones in serial order, leaving none open. */
    std::vector<std::shared_ptr<OlvexUsbDevice>> takeDevicesForSleep();

    /** Wake: the scanner scans again and delivers what it finds. */
    void rescanAfterWake();

    /** True while a readiness record waits for confirmation, flashes or re-enumerates, or a
        headset or dongle waits for confirmation or is being updated. A failed update does not
        count: its row shows the failure and the rest of the system goes on. */
    bool isFirmwareUpdateInProgress() const override;

    // The wireless transfers' reports (the registry's firmware side forwards the managers').
    void headsetFirmwareUpdateStarted (const juce::String& serial);
    void headsetFirmwareOperationComplete (const juce::String& serial);
    void headsetFirmwareUpdateFailed (const juce::String& serial);
    void dongleFirmwareUpdateStarted (const juce::String& serial);
    void dongleFirmwareOperationComplete (const juce::String& serial);
    void dongleFirmwareUpdateFailed (const juce::String& serial);
    void dongleFirmwareUpdateDelayedByActiveSessions (const juce::String& serial);

    /** Files the headsets and dongles parked during firmware work once none runs. A parked object
        whose serial has a newer open object meanwhile is dropped, never filed beside it. */
    void bringUpParkedHidDevices();

    /** While a batch is offered or runs: every open headset and dongle leaves the owner's lists
        and waits parked (serial order). */
    void parkOpenWirelessDevices();

    /** The settle step after a wireless transfer ended: the rescan 4 s later once no headset or
        dongle waits for or runs an update. */
    static constexpr int wirelessSettleRescanMs = 4000;

    static juce::String getDeviceTypeString (UsbDeviceId id);
    static void buildOutputInfoForDevice (const std::shared_ptr<OlvexUsbDevice>& device, UsbDeviceId id);

    MacUsbDeviceScanner& getScanner() { return scanner; }
    WirelessFirmwareStatusTable& getHeadsetFirmwareUpdateManager() { return headsetFirmwareUpdateManager; }
    WirelessFirmwareStatusTable& getDongleFirmwareUpdateManager() { return dongleFirmwareUpdateManager; }
    const std::map<juce::String, std::shared_ptr<OlvexUsbDevice>>& getParkedHidDevices() const { return parkedHidDevices; }
    const std::map<juce::String, std::shared_ptr<OlvexUsbDevice>>& getOpenDevices() const { return openDevices; }

    static constexpr int retryRescanMs = 3000;
    static constexpr int retriedFailures = 5;

    bool micFlashModePending = false;
    juce::String micFlashModePath;
    bool micFlashModeDeclined = false;

private:
    void openWired (UsbDeviceId id, const juce::String& path, const juce::String& serial, juce::StringArray& retry);
    void openWithoutSerial (UsbDeviceId id, const juce::String& path, juce::StringArray& retry);
    void openFlashModeMix (UsbDeviceId id, const juce::String& path, const juce::String& serial);
    /** A headset on its cable or a dongle: opened, its firmware compared with the built-in
        image, and handed over unless an update is due. */
    void openWireless (UsbDeviceId id, const juce::String& path, const juce::String& serial);
    /** The firmware check and hand-over of a wireless arrival, once its firmware text is known. */
    void finishWirelessArrival (UsbDeviceId id, const juce::String& serial, const std::shared_ptr<OlvexUsbDevice>& device);
    void checkWirelessFirmware (UsbDeviceId id, const std::shared_ptr<OlvexUsbDevice>& device, WirelessFirmwareStatusTable& manager);
    void handOverWireless (UsbDeviceId id, const juce::String& serial, WirelessFirmwareStatusTable& manager);
    /** Forgets the firmware entries of a vanished headset or dongle path. */
    void forgetWirelessPath (const juce::String& path);
    void wirelessUpdateStarted (const juce::String& serial, HardwareType type);
    void wirelessUpdateEnded (const juce::String& serial, HardwareType type, const juce::String& failure);

    UsbDeviceOwner* owner;
    MacUsbDeviceScanner scanner;
    std::map<juce::String, std::shared_ptr<OlvexUsbDevice>> openDevices;
    std::map<juce::String, int> failedOpensBySerial;
    std::set<juce::String> retryPaths;
    std::map<juce::String, int> failedOpensByPath;
    std::map<juce::String, std::shared_ptr<OlvexUsbDevice>> parkedHidDevices;
    // Headsets by path whose information block is still being read on their own thread.
    std::map<juce::String, std::shared_ptr<OlvexUsbDevice>> headsetsReadingInformation;
    WirelessFirmwareStatusTable headsetFirmwareUpdateManager { { 1, 1, 1, 0 } };
    WirelessFirmwareStatusTable dongleFirmwareUpdateManager { { 1, 1, 0, 2 } };
    juce::Component* parentComponent;
    DeviceReadinessRegistry* readinessRegistry;
    std::unique_ptr<olvex::ScheduledCall> rescan;

    JUCE_DECLARE_NON_COPYABLE (UsbDeviceConnectionManager)
};
