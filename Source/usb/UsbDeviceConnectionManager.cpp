/*
 * Turns the scanner's arrivals and departures of device paths into open device objects that the
 * owner is told about. An arrival is sorted by personality: wired devices open at once with
 * counted retries, wireless ones first have their firmware version judged, and a Mic or Mix in
 * flash mode takes its own route. openDevices, keyed by serial, holds what is live;
 * parkedHidDevices holds wireless devices kept back while a firmware update runs. Retries, the end
 * of wireless updates and reconnects work alike: the scanner forgets the path, and the next rescan
 * reports the device as new.
 */
#include "usb/UsbDeviceConnectionManager.h"

#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"
#include "usb/DeviceReportLines.h"
#include "usb/ILegacyMicFlash.h"
#include "usb/RegistryFamilyContracts.h"
#include "usb/UsbDeviceFactory.h"

namespace
{
// Marks a serial that is not known. openWithoutSerial passes it to the factory and compares it
// with the opened device's own serial to see whether one was learned.
const juce::String noSerialMarker = "####";

// Picks the personalities whose failed opens are counted per serial and retried up to a limit. The
// rest are retried by openWired solely while their readiness record says PostReset.
bool counted (UsbDeviceId id)
{
    switch (id)
    {
        case UsbDeviceId::MicCompliance: case UsbDeviceId::Mic: case UsbDeviceId::Studio:
        case UsbDeviceId::Mix: case UsbDeviceId::MixScreen:
            return true;
        default:
            return false;
    }
}

void markRemoved (const std::shared_ptr<OlvexUsbDevice>& device)
{
    device->removedByOwner = true;
}
} // namespace

UsbDeviceConnectionManager::UsbDeviceConnectionManager (UsbDeviceOwner* o, juce::Component* parent,
                                                        DeviceReadinessRegistry* readiness)
    : owner (o), parentComponent (parent), readinessRegistry (readiness)
{
    // Listener and types are in place before the first scan, so its result has a receiver and
    // types to match against.
    scanner.addListener (this);
    for (auto& type : olvex::usb::registeredUsbDeviceTypes())
        scanner.registerUsbDeviceType (type);
    scanner.rescanUnlessSuspended();
    // Posted after the scanner's delivery, so the devices present now arrive first.
    triggerAsyncUpdate();
}

UsbDeviceConnectionManager::~UsbDeviceConnectionManager()
{
    rescan.reset();
    micFlashModePath.clear();
    parkedHidDevices.clear();
    headsetsReadingInformation.clear();
    failedOpensByPath.clear();
    retryPaths.clear();
    failedOpensBySerial.clear();
    openDevices.clear();
    scanner.removeListener (this);
    cancelPendingUpdate();
}

void UsbDeviceConnectionManager::handleAsyncUpdate()
{
    owner->firstHardwareCheckCompleted();
}

bool UsbDeviceConnectionManager::isFirmwareUpdateInProgress() const
{
    return (readinessRegistry != nullptr && readinessRegistry->anyUpdateActive()) || headsetFirmwareUpdateManager.anyActive()
           || dongleFirmwareUpdateManager.anyActive();
}

void UsbDeviceConnectionManager::startRescanTimer (int ms)
{
    // One handle is kept, so a new request takes the place of an earlier one, even if that was due
    // sooner.
    rescan = olvex::Clock::get().callAfter (ms, [this] { timerCallback(); });
}

void UsbDeviceConnectionManager::timerCallback()
{
    rescan.reset();
    scanner.rescanUnlessSuspended();
    owner->notifyFirmwareActivityMaybeSettled();
    bringUpParkedHidDevices();
    owner->closeFirmwareDialogIfBatchSettled();
}

// ---- wireless firmware reports ---------------------------------------------------------------------

void UsbDeviceConnectionManager::headsetFirmwareUpdateStarted (const juce::String& s) { wirelessUpdateStarted (s, HardwareType::Headset); }
void UsbDeviceConnectionManager::dongleFirmwareUpdateStarted (const juce::String& s) { wirelessUpdateStarted (s, HardwareType::Dongle); }
void UsbDeviceConnectionManager::headsetFirmwareOperationComplete (const juce::String& s) { wirelessUpdateEnded (s, HardwareType::Headset, {}); }
void UsbDeviceConnectionManager::dongleFirmwareOperationComplete (const juce::String& s) { wirelessUpdateEnded (s, HardwareType::Dongle, {}); }
// The reason text doubles as the outcome: wirelessUpdateEnded takes an empty one as completion, so
// a failure must pass some text.
void UsbDeviceConnectionManager::headsetFirmwareUpdateFailed (const juce::String& s)
{
    wirelessUpdateEnded (s, HardwareType::Headset, "headset FOTA thread reported failure");
}
void UsbDeviceConnectionManager::dongleFirmwareUpdateFailed (const juce::String& s)
{
    wirelessUpdateEnded (s, HardwareType::Dongle, "dongle FOTA thread reported failure");
}

void UsbDeviceConnectionManager::dongleFirmwareUpdateDelayedByActiveSessions (const juce::String& serial)
{
    owner->dongleFirmwareUpdateDelayedByActiveRecording (serial, "Dongle");
}

void UsbDeviceConnectionManager::wirelessUpdateStarted (const juce::String& serial, HardwareType type)
{
    if (readinessRegistry != nullptr)
    {
        auto& record = (*readinessRegistry)[serial];
        record.state = ReadinessState::Updating;
        record.device = nullptr;
        record.hardwareType = type;
        record.stateSinceMs = olvex::Clock::get().nowMs();
    }
    const auto kind = DeviceReadinessRegistry::familyWord (type);
    owner->pushFirmwareDeviceStatus (serial, kind, FirmwareDeviceUiState::Updating, {});
    owner->firmwareUpdateStarted (serial, kind);
}

void UsbDeviceConnectionManager::wirelessUpdateEnded (const juce::String& serial, HardwareType type, const juce::String& failure)
{
    const bool headset = type == HardwareType::Headset;
    auto& manager = headset ? headsetFirmwareUpdateManager : dongleFirmwareUpdateManager;
    // With the status entry and the running mark both gone, finishWirelessArrival treats the
    // device's next arrival as a fresh one and reads its version again.
    if (const auto entry = manager.findSerial (serial); entry != manager.statusTable.end())
        manager.statusTable.erase (entry);
    manager.transfersRunning.erase (serial);
    if (readinessRegistry != nullptr)
        readinessRegistry->remove (serial);

    const auto kind = DeviceReadinessRegistry::familyWord (type);
    const auto id = headset ? UsbDeviceId::Headset : UsbDeviceId::Dongle;
    if (failure.isEmpty())
    {
        owner->pushFirmwareDeviceStatus (serial, kind, FirmwareDeviceUiState::Complete, {});
        if (headset)
        {
            dongleFirmwareUpdateManager.headsetsBehindDongles.erase (serial);
            dongleFirmwareUpdateManager.declinedHeadsetsBehindDongles.erase (serial);
        }
        scanner.removeDeviceUndergoingFirmwareUpdate (serial, id);
        owner->firmwareUpdateCompleted (serial, kind);
    }
    else
    {
        scanner.removeDeviceUndergoingFirmwareUpdate (serial, id);
        owner->pushFirmwareDeviceStatus (serial, kind, FirmwareDeviceUiState::Failed, failure);
    }

    // The last wireless update to end starts the rescan that finds the devices again.
    if (! headsetFirmwareUpdateManager.anyActive() && ! dongleFirmwareUpdateManager.anyActive())
        startRescanTimer (wirelessSettleRescanMs);
}

void UsbDeviceConnectionManager::bringUpParkedHidDevices()
{
    if (isFirmwareUpdateInProgress() || parkedHidDevices.empty())
        return;
    // The map is emptied before the owner is called, so a device parked during these calls lands
    // in the fresh map and cannot disturb the loop.
    const auto parked = std::exchange (parkedHidDevices, {});
    for (const auto& [serial, device] : parked)
    {
        // A newer arrival of the same device is live already: the parked object is stale.
        if (const auto open = openDevices.find (serial); open != openDevices.end() && open->second != device)
            continue;
        openDevices[serial] = device;
        owner->addUsbDevice (device);
    }
}

// Takes open headsets and dongles away from the owner but keeps the objects, so
// bringUpParkedHidDevices can hand the same ones back without opening them again. Other devices
// stay as they are.
void UsbDeviceConnectionManager::parkOpenWirelessDevices()
{
    for (auto it = openDevices.begin(); it != openDevices.end();)
    {
        const auto id = it->second->usbDeviceId;
        if (id != UsbDeviceId::Headset && id != UsbDeviceId::Dongle)
        {
            ++it;
            continue;
        }
        auto device = it->second;
        const auto serial = it->first;
        owner->removeUsbDevice (device);
        parkedHidDevices[serial] = device;
        it = openDevices.erase (openDevices.find (serial));
    }
}

void UsbDeviceConnectionManager::removeDeviceUndergoingFirmwareUpdate (const juce::String& serial, int delayMs)
{
    if (const auto it = openDevices.find (serial); it != openDevices.end())
    {
        // openDevices holds one reference itself. A count of 1 means the erase below destroys the
        // object; 2 or more means another holder keeps it alive.
        const auto state = it->second.use_count() > 1 ? "still referenced" : "released";
        OlvexLog::milestone ("device", "dropping sn=" + OlvexLog::escapeForLine (serial) + " for firmware update, handle "
                                           + state + ", rescan in " + juce::String (delayMs) + " ms");
        openDevices.erase (it);
    }
    scanner.removeDeviceUndergoingFirmwareUpdate (serial, UsbDeviceId::NotAssigned);
    if (delayMs > 0)
        startRescanTimer (delayMs);
}

std::vector<std::shared_ptr<OlvexUsbDevice>> UsbDeviceConnectionManager::takeDevicesForSleep()
{
    rescan.reset();
    // Scanning is suspended before the paths are forgotten; the other way round, a scan in between
    // could open the devices again just before sleep. Forgotten paths make the scan after wake
    // report the devices as new arrivals.
    scanner.scanningSuspended = true;
    scanner.forgetAllPaths();
    std::vector<std::shared_ptr<OlvexUsbDevice>> taken;
    for (auto& [serial, device] : openDevices)
        taken.push_back (device);
    openDevices.clear();
    parkedHidDevices.clear();
    // A headset still reading loses its entry, so its late callback finds nothing and stops.
    headsetsReadingInformation.clear();
    return taken;
}

void UsbDeviceConnectionManager::rescanAfterWake()
{
    // The flag has to fall first, or the rescan would do nothing.
    scanner.scanningSuspended = false;
    scanner.rescanUnlessSuspended();
}

juce::String UsbDeviceConnectionManager::getDeviceTypeString (UsbDeviceId id)
{
    switch (id)
    {
        case UsbDeviceId::MicCompliance: return "Device: mic winusb compliance";
        case UsbDeviceId::Mic: return "Device: mic winusb";
        case UsbDeviceId::MicHid: return "Device: ic hid";
        case UsbDeviceId::Studio: return "Device: studio";
        case UsbDeviceId::Mix: return "Device: mix winusb";
        case UsbDeviceId::MixScreen: return "Device: mix screen winusb";
        case UsbDeviceId::MixHid: return "Device: mix hid";
        case UsbDeviceId::MixScreenHid: return "Device: mix screen hid";
        case UsbDeviceId::Headset: return "Device: Headset Hid";
        case UsbDeviceId::Dongle: return "Device: headset Dongle";
        default: return {};
    }
}

void UsbDeviceConnectionManager::buildOutputInfoForDevice (const std::shared_ptr<OlvexUsbDevice>& device, UsbDeviceId id)
{
    deviceInfoOutputItems.add ("Time: " + olvex::Clock::get().now().toString (true, true, true, false) + "; "
                               + getDeviceTypeString (id) + "; Serial Number: " + device->getSerialNumber());
}

// Sorts each arrived path by personality and opens it along the matching route. The special cases
// come before the wired route, which would otherwise open them as normal devices. Failed paths
// gather in retry and are dealt with together once the loop is done.
void UsbDeviceConnectionManager::UsbDeviceConnectCallback (juce::Array<CString>& paths)
{
    using olvex::usb::addDeviceInfoLine;
    addDeviceInfoLine ("deviceCount: " + juce::String (paths.size()));
    juce::StringArray retry;

    for (auto& p : paths)
    {
        std::string pathSerial;
        uint16_t vendorId = 0, productId = 0, bcdDevice = 0;
        UsbDeviceId id = UsbDeviceId::NotAssigned;
        const bool read = MacParseDevicePath (p, pathSerial, vendorId, productId, id, bcdDevice);
        if (! read)
            id = UsbDeviceId::NotAssigned;
        if (id == UsbDeviceId::NotAssigned)
            continue;
        const juce::String path (p);
        // A Mic HID gets the marker whatever its path says; the flashing below uses the raw serial
        // from the path.
        const juce::String serial = olvex::usb::cleanedSerial (id != UsbDeviceId::MicHid ? juce::String (pathSerial) : noSerialMarker);

        if (id == UsbDeviceId::MicHid)
        {
            addDeviceInfoLine ("Mic HID connected: " + getDeviceTypeString (id));
            OlvexLog::milestone ("firmware", "legacy HID Mic connected, flashing on arrival");
            ILegacyMicFlash::get().flashOnArrival (juce::String (pathSerial));
            continue;
        }
        if (id == UsbDeviceId::Headset || id == UsbDeviceId::Dongle)
        {
            openWireless (id, path, serial);
            continue;
        }

        // A Mic with this release number is not opened. Its path is remembered while the owner
        // asks for confirmation, so that unplugging it withdraws the question; while the declined
        // flag is set, such arrivals are passed over.
        if (id == UsbDeviceId::Mic && bcdDevice == 0x0101)
        {
            addDeviceInfoLine ("Mic WinUSB HID connected: Device: mic winusb");
            if (! micFlashModeDeclined)
            {
                micFlashModePending = true;
                micFlashModePath = path;
                owner->firmwareConfirmationNeeded();
            }
            continue;
        }
        if (id == UsbDeviceId::MixHid || id == UsbDeviceId::MixScreenHid)
        {
            openFlashModeMix (id, path, serial);
            continue;
        }
        if (serial != noSerialMarker)
            openWired (id, path, serial, retry);
        else
            openWithoutSerial (id, path, retry);
    }

    owner->notifyFirmwareActivityMaybeSettled();
    bringUpParkedHidDevices();
    owner->closeFirmwareDialogIfBatchSettled();

    // A path the scanner still knows would not be reported again, so failed ones are forgotten
    // before the rescan. One timer serves the whole batch.
    for (auto& path : retry)
        scanner.removeDeviceByPath (path.toStdString());
    if (! retry.isEmpty())
        startRescanTimer (retryRescanMs);
}

// Opens the device for the owner without entering it in openDevices, so the searches by serial or
// path in this class do not find it. A failed open is reported and not retried.
void UsbDeviceConnectionManager::openFlashModeMix (UsbDeviceId id, const juce::String& path, const juce::String& serial)
{
    if (id == UsbDeviceId::MixHid)
        olvex::usb::addDeviceInfoLine ("Mix HID connected: " + getDeviceTypeString (id));
    else
        olvex::usb::addDeviceInfoLine ("Mix Screen HID connected" + getDeviceTypeString (id));

    auto device = UsbDeviceFactory::create (id, path, serial, this);
    if (device == nullptr)
        return;
    if (device->connectionFailed)
    {
        CrashReporting::reportDeviceUnresponsive (olvex::usb::modelString (id), serial, isFirmwareUpdateInProgress(), device->lastErrorText, {});
        return;
    }
    owner->addUsbDevice (device);
}

void UsbDeviceConnectionManager::openWireless (UsbDeviceId id, const juce::String& path, const juce::String& serial)
{
    auto device = UsbDeviceFactory::create (id, path, serial, this);
    if (device == nullptr)
        return;
    if (device->connectionFailed)
    {
        // No retry: the device comes back with its next arrival.
        CrashReporting::reportDeviceUnresponsive (olvex::usb::modelString (id), serial, isFirmwareUpdateInProgress(),
                                                  device->lastErrorText, {});
        return;
    }

    // The headset reads its information block on its own thread: its firmware is judged once
    // that is done, unless its path vanished meanwhile.
    if (auto* headset = dynamic_cast<IRegistryHeadsetDevice*> (device.get()); headset != nullptr && id == UsbDeviceId::Headset)
    {
        // This entry keeps the headset alive while it reads and also marks the arrival as current:
        // a departure erases it and a newer arrival on the path replaces it.
        headsetsReadingInformation[path] = device;
        juce::WeakReference<IUsbDeviceReconnect> weakSelf (this);
        // Weak references keep the callback from prolonging the life of the device that holds it,
        // and let it notice when either side is gone.
        std::weak_ptr<OlvexUsbDevice> weakDevice = device;
        headset->whenInformationRead ([weakSelf, weakDevice, path, serial] {
            auto* self = dynamic_cast<UsbDeviceConnectionManager*> (weakSelf.get());
            auto strong = weakDevice.lock();
            if (self == nullptr || strong == nullptr)
                return;
            // Comparing the object as well as the path matters: after a quick replug the path may
            // name a newer headset, and the old one's callback must not finish that arrival.
            const auto waiting = self->headsetsReadingInformation.find (path);
            if (waiting == self->headsetsReadingInformation.end() || waiting->second != strong)
                return;
            self->headsetsReadingInformation.erase (waiting);
            self->finishWirelessArrival (UsbDeviceId::Headset, serial, strong);
        });
        return;
    }
    finishWirelessArrival (id, serial, device);
}

void UsbDeviceConnectionManager::finishWirelessArrival (UsbDeviceId id, const juce::String& serial,
                                                        const std::shared_ptr<OlvexUsbDevice>& device)
{
    auto& manager = id == UsbDeviceId::Headset ? headsetFirmwareUpdateManager : dongleFirmwareUpdateManager;
    const auto deviceSerial = device->getSerialNumber();
    const auto existing = manager.findSerial (deviceSerial);
    // Confirmed with a transfer running means the device came back in the middle of its own
    // update. Its entry is left alone, and handOverWireless then holds it back because confirmed
    // is not a status it passes on.
    const bool updating = existing != manager.statusTable.end() && existing->second == firmwareStatus::confirmed
                          && manager.transfersRunning.count (deviceSerial) != 0;
    if (! updating)
    {
        // The key includes the device pointer, so the old entry has to be erased; assigning under
        // the new object would leave both in the table.
        if (existing != manager.statusTable.end())
            manager.statusTable.erase (existing);
        manager.statusTable[{ deviceSerial, device }] = firmwareStatus::upToDate;
        checkWirelessFirmware (id, device, manager);
    }
    handOverWireless (id, serial, manager);
}

void UsbDeviceConnectionManager::checkWirelessFirmware (UsbDeviceId id, const std::shared_ptr<OlvexUsbDevice>& device,
                                                        WirelessFirmwareStatusTable& manager)
{
    const auto serial = device->getSerialNumber();
    juce::String text;
    if (auto* headset = dynamic_cast<IRegistryHeadsetDevice*> (device.get()))
        text = headset->getFirmwareString();
    else if (auto* dongle = dynamic_cast<IRegistryDongleDevice*> (device.get()))
        text = dongle->getFirmwareString();

    const auto version = WirelessFirmwareVersion::parse (text);
    // A dongle whose query failed reads as 0.0.0 build 0: that is no version, not an old one, so
    // no update is offered on it (the headset's rule).
    if (text.isEmpty() || version.isZero())
    {
        if (text.isNotEmpty())
            OlvexLog::write ("firmware", olvex::usb::modelString (id) + " sn=" + OlvexLog::escapeForLine (serial)
                                             + ": firmware version could not be read");
        manager.setStatusOfSerial (serial, firmwareStatus::undetermined);
        return;
    }
    // The test is for equality, not age: with 1.4.0 built in, a device on 1.3.0 and one on 1.5.0
    // both go on towards the confirmation.
    if (version == manager.builtInVersion)
    {
        manager.setStatusOfSerial (serial, firmwareStatus::upToDate);
        return;
    }
    // Checked after the match above, so a device declined earlier but now on the built-in version
    // still counts as up to date.
    if (manager.declinedSerials.count (serial) != 0)
    {
        manager.setStatusOfSerial (serial, firmwareStatus::declined);
        return;
    }
    manager.setStatusOfSerial (serial, firmwareStatus::awaitingConfirmation);
    owner->firmwareConfirmationNeeded();
}

void UsbDeviceConnectionManager::handOverWireless (UsbDeviceId id, const juce::String& serial, WirelessFirmwareStatusTable& manager)
{
    const auto entry = manager.findDeviceSerial (serial);
    if (entry == manager.statusTable.end())
        return;
    const auto status = entry->second;
    if (status != firmwareStatus::upToDate && status != firmwareStatus::undetermined)
        return; // the firmware batch finds it in the status table

    auto device = entry->first.second;
    if (id == UsbDeviceId::Headset)
    {
        if (readinessRegistry != nullptr)
            readinessRegistry->remove (serial);
        // An undetermined headset is handed over too, but without a Complete status, since nothing
        // is known about its version.
        if (status == firmwareStatus::upToDate)
        {
            owner->pushFirmwareDeviceStatus (serial, "Headset", FirmwareDeviceUiState::Complete, {});
            dongleFirmwareUpdateManager.headsetsBehindDongles.erase (serial);
            dongleFirmwareUpdateManager.declinedHeadsetsBehindDongles.erase (serial);
        }
    }

    // Another device's update may be running. This one waits under its serial, where a later
    // arrival replaces it, until bringUpParkedHidDevices runs with no update active.
    if (isFirmwareUpdateInProgress())
    {
        parkedHidDevices[serial] = device;
        return;
    }
    openDevices[serial] = device;
    owner->addUsbDevice (device);
    if (outputDeviceInfo)
        buildOutputInfoForDevice (device, id);
}

// Drops the firmware status of a wireless device whose path has vanished. Confirmed entries stay
// in both tables, because finishWirelessArrival uses them to recognise a device that returns
// during its update.
void UsbDeviceConnectionManager::forgetWirelessPath (const juce::String& path)
{
    auto& headsets = headsetFirmwareUpdateManager;
    for (auto it = headsets.statusTable.begin(); it != headsets.statusTable.end(); ++it)
    {
        if (it->first.second == nullptr || it->first.second->devicePath != path)
            continue;
        if (it->second == firmwareStatus::awaitingConfirmation)
        {
            headsets.statusTable.erase (it);
            break;
        }
        if (it->second == firmwareStatus::declined)
        {
            // Forgetting the refusal along with the entry means the question is asked again after
            // a replug. It comes before the table erase, which destroys the key read here.
            headsets.declinedSerials.erase (it->first.first);
            headsets.statusTable.erase (it);
            break;
        }
    }

    auto& dongles = dongleFirmwareUpdateManager;
    for (auto it = dongles.statusTable.begin(); it != dongles.statusTable.end(); ++it)
    {
        if (it->first.second == nullptr || it->first.second->devicePath != path)
            continue;
        if (it->second != firmwareStatus::confirmed)
        {
            if (it->second == firmwareStatus::declined)
                dongles.declinedSerials.erase (it->first.first);
            dongles.statusTable.erase (it);
        }
        break;
    }
}

void UsbDeviceConnectionManager::openWired (UsbDeviceId id, const juce::String& path, const juce::String& serial,
                                            juce::StringArray& retry)
{
    // An odd length is noted but does not stop the open.
    if (! serial.contains ("Undefined") && serial.length() != 13)
        olvex::usb::addDeviceInfoLine ("bad SN (" + serial + ") for: " + getDeviceTypeString (id));

    const auto* record = readinessRegistry != nullptr ? readinessRegistry->find (serial) : nullptr;
    // An updating device belongs to its update, and a serial already open must not get a second
    // object under the same key.
    if (serial.isEmpty() || (record != nullptr && record->state == ReadinessState::Updating) || openDevices.count (serial) != 0)
        return;

    const bool counting = counted (id);
    int earlierFailures = 0;
    if (counting)
    {
        // A path in retryPaths is this class's own retry and keeps its count. Otherwise the device
        // has newly arrived: the old count is set aside in earlierFailures and the retries start
        // afresh.
        if (retryPaths.erase (path) == 0)
        {
            auto it = failedOpensBySerial.find (serial);
            if (it != failedOpensBySerial.end())
            {
                earlierFailures = it->second;
                failedOpensBySerial.erase (it);
            }
        }
    }

    auto device = UsbDeviceFactory::create (id, path, serial, this);
    if (device == nullptr)
        return; // no family serves this personality in this build
    const auto model = olvex::usb::modelString (id);

    if (device->connectionFailed)
    {
        const bool postReset = record != nullptr && record->state == ReadinessState::PostReset;
        juce::StringPairArray tags;
        tags.set ("fw_update_in_progress", isFirmwareUpdateInProgress() ? "yes" : "no");
        tags.set ("post_flash_reset", postReset ? "yes" : "no");
        CrashReporting::reportDeviceUnresponsive (model, serial, postReset || isFirmwareUpdateInProgress() || counting,
                                                  device->lastErrorText, tags);
        if (counting)
        {
            // The value before this failure decides. If retriedFailures were 3, failures one to
            // three would see 0, 1 and 2 and be retried, and the fourth would see 3 and end the
            // normal retries.
            const int before = failedOpensBySerial[serial]++;
            if (before < retriedFailures)
            {
                retryPaths.insert (path);
                retry.add (path);
            }
            else if (postReset)
            {
                // PostReset lifts the limit. The path is not put in retryPaths, so the next
                // attempt counts as a new arrival and starts again from zero.
                retry.add (path);
            }
            else
            {
                // Giving up leaves the path known to the scanner, so this method does not try
                // again until the device leaves and returns or its path is forgotten elsewhere.
                tags.set ("device.retrying", "no");
                CrashReporting::reportDeviceRetriesExhausted (model, serial, failedOpensBySerial[serial],
                                                              device->lastErrorText, tags);
                if (id == UsbDeviceId::Studio && OlvexUsbDevice::showReplugPromptOnce (UsbDeviceId::Studio, serial))
                    OlvexLog::milestone ("usb-recovery", olvex::usb::modelString (UsbDeviceId::Studio) + " sn=" + serial
                                                             + ": could not connect - asking the user to unplug and replug");
            }
        }
        else if (postReset)
        {
            retry.add (path);
        }
        return;
    }

    // A count still in the map comes from counted retries. earlierFailures belongs to a previous
    // arrival and was taken out of the map above, so at most one of the two reports is sent.
    auto failed = failedOpensBySerial.find (serial);
    if (failed != failedOpensBySerial.end())
    {
        OlvexLog::milestone ("device", model + " sn=" + serial + " opened after " + juce::String (failed->second)
                                           + " failed attempts");
        CrashReporting::reportDeviceOpenedAfterFailures (model, serial, failed->second, "retry");
        failedOpensBySerial.erase (failed);
    }
    else if (earlierFailures >= 1)
    {
        CrashReporting::reportDeviceOpenedAfterFailures (model, serial, earlierFailures, "after_giving_up");
    }
    openDevices[serial] = device;
    owner->addUsbDevice (device);
    if (outputDeviceInfo)
        buildOutputInfoForDevice (device, id);
}

// With no serial to go by, failures are counted per path and retried without limit.
void UsbDeviceConnectionManager::openWithoutSerial (UsbDeviceId id, const juce::String& path, juce::StringArray& retry)
{
    auto device = UsbDeviceFactory::create (id, path, noSerialMarker, this);
    if (device == nullptr)
        return;
    const auto model = olvex::usb::modelString (id);
    if (device->connectionFailed)
    {
        CrashReporting::reportDeviceUnresponsive (model, noSerialMarker, true, device->lastErrorText, {});
        retry.add (path);
        // Equality makes the sixth failure the one that sends this extra report; later ones are
        // still retried but do not repeat it, hence the "yes" in the tag.
        if (++failedOpensByPath[path] == 6)
        {
            juce::StringPairArray tags;
            tags.set ("device.retrying", "yes");
            CrashReporting::reportDeviceRetriesExhausted (model, noSerialMarker, 6, device->lastErrorText, tags);
        }
        return;
    }
    auto failed = failedOpensByPath.find (path);
    if (failed != failedOpensByPath.end())
    {
        CrashReporting::reportDeviceOpenedAfterFailures (model, noSerialMarker, failed->second, "retry");
        failedOpensByPath.erase (failed);
    }
    const auto serial = device->getSerialNumber();
    // Opened, but the device could not name itself. Without a key for openDevices it is dropped
    // here and not retried.
    if (serial == noSerialMarker)
    {
        olvex::usb::addDeviceInfoLine ("Failed to collect SN for: " + getDeviceTypeString (id));
        return;
    }
    openDevices[serial] = device;
    owner->addUsbDevice (device);
    if (outputDeviceInfo)
        buildOutputInfoForDevice (device, id);
}

// Undoes whatever state a vanished path has: a headset still reading, a firmware status, an open
// or parked device, or a Mic waiting for confirmation. These are checked independently, since
// finding one does not rule out another.
void UsbDeviceConnectionManager::UsbDeviceDisconnectCallback (juce::Array<CString>& paths)
{
    bool readingHeadsetLeft = false;
    for (auto& p : paths)
    {
        const juce::String path (p);
        readingHeadsetLeft |= headsetsReadingInformation.erase (path) != 0;
        forgetWirelessPath (path);
        for (auto it = openDevices.begin(); it != openDevices.end(); ++it)
        {
            if (it->second->devicePath != path)
                continue;
            // The local pointer keeps the object alive through the calls below and past the map
            // erase.
            auto device = it->second;
            const auto serial = it->first;
            markRemoved (device);
            owner->removeUsbDevice (device);
            // Other holders may keep the object for a while, so its connection is closed now
            // rather than when the last reference goes.
            if (auto* closer = dynamic_cast<IClosesConnectionOnRemoval*> (device.get()))
                closer->closeConnection();
            // Erased by serial, not by iterator, so the step still holds if the owner changed the
            // map during removeUsbDevice.
            openDevices.erase (serial);
            break;
        }
        for (auto it = parkedHidDevices.begin(); it != parkedHidDevices.end();)
            it = it->second->devicePath == path ? parkedHidDevices.erase (it) : std::next (it);
        if (micFlashModePending && micFlashModePath == path)
            micFlashModePending = false;
    }
    if (readingHeadsetLeft)
        owner->firstHardwareCheckCompleted(); // it no longer holds the check back
}

// Makes a device arrive anew by dropping its object and having the scanner forget the path; if it
// is still attached, the rescan reports it and the connect callback opens it again. The path comes
// by value, so it stays valid even if it was read from the object dropped here.
void UsbDeviceConnectionManager::usbDeviceReconnect (juce::String devicePath)
{
    for (auto it = openDevices.begin(); it != openDevices.end(); ++it)
    {
        if (it->second->devicePath != devicePath)
            continue;
        auto device = it->second;
        markRemoved (device);
        openDevices.erase (it);
        owner->removeUsbDevice (device);
        break;
    }
    scanner.removeDeviceByPath (devicePath.toStdString());
    scanner.rescanUnlessSuspended();
}
