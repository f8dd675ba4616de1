/*
 * Runs a firmware update round from the question to the last device. It gathers the devices that
 * need an update, offers them in one dialog, and on acceptance flashes wired families one after
 * another and then starts the wireless transfers. State is spread over the readiness records for
 * wired devices, the status tables for dongles and headsets, and the accepted flag, without which
 * the queue does not move. Wired completions and failures come back by serial; a failure advances
 * the queue itself, while a completion leaves the record waiting for the device to return.
 * Everything needs the registry attached first.
 */
#include "registry/FirmwareBatch.h"

#include "common/Clock.h"
#include "common/SettingsFile.h"
#include "devices/OlvexMicStudioUsbDevice.h"
#include "devices/OlvexMicWinUsbDevice.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"
#include "registry/SplashScreenUpdateManager.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"

namespace
{
// The order here is also the order of the wired rows in the dialog.
constexpr HardwareType wiredFamilies[] = { HardwareType::Mic, HardwareType::Studio, HardwareType::Mix, HardwareType::MixScreen };

const char* logWord (FirmwareDeviceUiState state)
{
    switch (state)
    {
        case FirmwareDeviceUiState::UpToDate: return "up to date";
        case FirmwareDeviceUiState::UpdateQueued: return "needs update";
        case FirmwareDeviceUiState::Updating: return "updating";
        case FirmwareDeviceUiState::Complete: return "complete";
        case FirmwareDeviceUiState::ConnectViaUsb: return "no USB link";
        case FirmwareDeviceUiState::Failed: return "FAILED";
    }
    return "";
}

// Covers devices waiting for an answer and those already accepted, so a running transfer keeps its
// row. Declined ones drop out.
bool isBatchMember (firmwareStatus status)
{
    return status == firmwareStatus::confirmed || status == firmwareStatus::awaitingConfirmation;
}

// Anything but a headset is named a dongle, so callers check first that the device is wireless.
juce::String wirelessKind (UsbDeviceId id)
{
    return id == UsbDeviceId::Headset ? "Headset" : "Dongle";
}

bool isWireless (UsbDeviceId id)
{
    return id == UsbDeviceId::Headset || id == UsbDeviceId::Dongle;
}
} // namespace

FirmwareBatch::FirmwareBatch (juce::Component* parent) : parentComponent (parent) {}

FirmwareBatch::~FirmwareBatch()
{
    // The dialog's buttons call back into this object, so a window still open must not outlive it.
    // Deleting the top-level window takes the dialog with it.
    if (auto* dialog = firmwareDialog.get())
        if (auto* window = dynamic_cast<juce::DialogWindow*> (dialog->getTopLevelComponent()))
            delete window;
}

// Keeps a plain pointer. The registry later takes ownership of this object and so outlives it.
void FirmwareBatch::attach (WinUsbMultiDeviceConnectionManagement& r) { registry = &r; }

std::unique_ptr<WinUsbMultiDeviceConnectionManagement>
    FirmwareBatch::makeRegistry (IFirstHardwareCheckCompleteListener* firstCheckListener, IDeviceEnumerationChecker* enumerationChecker,
                                 juce::Component* parent, IStudioOutgoingActions* studioOutgoingActions,
                                 IDongleWithoutHeadsetListener* dongleWithoutHeadsetListener,
                                 IRegistrySystemAudioCollaborator* systemAudio)
{
    // The two objects need each other. The batch comes first because the registry's constructor
    // takes a pointer to it; then it learns its registry, and only then does ownership move into
    // the registry.
    auto batch = std::make_unique<FirmwareBatch> (parent);
    auto registry = std::make_unique<WinUsbMultiDeviceConnectionManagement> (firstCheckListener, enumerationChecker, parent,
                                                                             studioOutgoingActions, dongleWithoutHeadsetListener,
                                                                             batch.get(), systemAudio);
    batch->attach (*registry);
    registry->adoptFirmwareCollaborator (std::move (batch));
    registry->setSplashScreenUpdateManager (std::make_unique<SplashScreenUpdateManager> (parent, *registry));
    return registry;
}

// ---- the batch -------------------------------------------------------------------------------------

FirmwareBatch::Lists FirmwareBatch::computeBatch()
{
    // The update list holds devices that can be updated as they are connected now; the cable list
    // holds headsets that were seen only through a dongle. Besides building the lists, this also
    // refreshes the record of headsets behind dongles.
    Lists lists;
    auto& connections = registry->getConnectionManager();
    auto& headsets = connections.getHeadsetFirmwareUpdateManager();
    auto& dongles = connections.getDongleFirmwareUpdateManager();

    for (const auto& [key, status] : headsets.statusTable)
        if (isBatchMember (status))
            lists.update.push_back ({ "Headset:" + key.first, "Headset", key.first, false });

    // Collected apart from the lists because a headset's place depends on whether it already has a
    // row of its own.
    std::vector<std::pair<juce::String, juce::String>> remembered; // serial, kind
    for (const auto& [key, status] : dongles.statusTable)
    {
        if (isBatchMember (status))
            remembered.emplace_back (key.first, "Dongle");
        auto* dongle = dynamic_cast<IRegistryDongleDevice*> (key.second.get());
        if (dongle == nullptr)
            continue;
        const auto link = dongle->getHeadsetLinkState();
        // Firmware word and serial are read from the dongle only in link states 1 and 2.
        if (link != 1 && link != 2)
            continue;
        const auto word = dongle->getHeadsetFirmwareWord();
        const auto headset = dongle->getConnectedHeadsetSN();
        // A zero word or an empty serial counts as no answer, and what was remembered about a
        // headset stays as it was.
        if (word == 0 || headset.isEmpty())
            continue;
        // The test is for equality, so any other word, higher or lower, marks the headset for an
        // update. On a match an earlier refusal is forgotten too, and a later mismatch will be
        // offered again.
        if (word == WinUsbMultiDeviceConnectionManagement::builtInHeadsetFirmwareWord)
        {
            dongles.headsetsBehindDongles.erase (headset);
            dongles.declinedHeadsetsBehindDongles.erase (headset);
        }
        else
        {
            dongles.headsetsBehindDongles[headset] = key.first;
        }
    }
    // Goes through the remembered map, not just this pass, so a headset stays listed after its
    // link to the dongle has dropped.
    for (const auto& [headset, dongle] : dongles.headsetsBehindDongles)
        if (dongles.declinedHeadsetsBehindDongles.count (headset) == 0)
            remembered.emplace_back (headset, "Headset");

    for (const auto& [serial, kind] : remembered)
    {
        DeviceEntry entry { kind + ":" + serial, kind, serial, false };
        // A headset also connected directly already has the id Headset:A1, for example; the entry
        // from the dongle builds the same id and is dropped, so it is not asked for a cable.
        if (kind == "Dongle")
            lists.update.push_back (entry);
        else if (std::none_of (lists.update.begin(), lists.update.end(), [&] (const DeviceEntry& e) { return e.id == entry.id; }))
            lists.cable.push_back (entry);
    }

    const auto& readiness = registry->getReadinessRegistry();
    // Rows are sorted by family, then by state, then in the order of the records. Updating and
    // restarting devices are included so that their rows survive a refresh during the round.
    for (const auto family : wiredFamilies)
        for (const auto state : { ReadinessState::AwaitingConfirm, ReadinessState::Updating, ReadinessState::PostReset })
            for (const auto& [serial, record] : readiness.all())
                if (record.hardwareType == family && record.state == state)
                    lists.update.push_back ({ serial, DeviceReadinessRegistry::familyWord (family), {}, false });

    // A Mic in flash mode has no readiness record to take a serial from, so its row has a fixed id
    // and an empty serial.
    if (connections.micFlashModePending)
        lists.update.push_back ({ "Mic", "Mic", {}, false });
    return lists;
}

// Adds rows marked true in their last field, for devices that are shown but not part of the
// update.
void FirmwareBatch::appendInformationalRows (Lists& lists)
{
    for (const auto family : wiredFamilies)
        for (const auto& [serial, record] : registry->getReadinessRegistry().all())
            if (record.hardwareType == family && record.state == ReadinessState::ReadyDeferred)
                lists.update.push_back ({ serial, DeviceReadinessRegistry::familyWord (family), {}, true });

    // Wired rows carry the serial as their id and wireless rows carry it in its own field, hence
    // the two comparisons. The lists are captured by reference, so rows added a moment ago are
    // seen too.
    const auto named = [&lists] (const juce::String& serial) {
        for (const auto* list : { &lists.update, &lists.cable })
            for (const auto& e : *list)
                if (e.id == serial || e.serial == serial)
                    return true;
        return false;
    };
    auto& connections = registry->getConnectionManager();
    // A device found in both collections gets one row, since the second pass finds it already
    // named.
    for (const auto* devices : { &connections.getParkedHidDevices(), &connections.getOpenDevices() })
        for (const auto& [serial, device] : *devices)
            if (isWireless (device->usbDeviceId) && ! named (serial))
            {
                const auto kind = wirelessKind (device->usbDeviceId);
                lists.update.push_back ({ kind + ":" + serial, kind, serial, true });
            }
}

void FirmwareBatch::firmwareConfirmationNeeded()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (registry == nullptr)
        return;
    auto& connections = registry->getConnectionManager();
    auto lists = computeBatch();

    // Tested before the informational rows are added: those alone must not open a dialog or keep
    // one open.
    if (lists.update.empty() && lists.cable.empty())
    {
        // An unanswered offer whose devices have all gone is withdrawn. Once accepted, the dialog
        // stays to show how the round ends.
        if (! firmwareBatchAccepted && firmwareDialog != nullptr)
        {
            closeOfferedDialog();
            registry->firmwareConfirmationDialogClosed();
        }
        return;
    }

    // Not repeated after acceptance, when the question has already been answered.
    if (! firmwareBatchAccepted)
        registry->firmwareConfirmationDialogShown();

    // Open wireless devices are set aside while an update runs or a Mic waits in flash mode; a
    // refusal brings them up again.
    if (connections.isFirmwareUpdateInProgress() || connections.micFlashModePending)
        connections.parkOpenWirelessDevices();
    registry->parkPropagatedWinUsbDevicesDuringFirmware();

    appendInformationalRows (lists);

    if (auto* dialog = firmwareDialog.get())
    {
        // An open dialog takes the new rows in place, and whether the batch was accepted stays
        // unchanged.
        dialog->batchChanged (std::move (lists.update), std::move (lists.cable));
        return;
    }
    // A new dialog is a new question, so acceptance left from an earlier round must not start any
    // flashing.
    firmwareBatchAccepted = false;
    firmwareDialog = PreFirmwareUpdateDialog::launch (std::move (lists.update), std::move (lists.cable),
                                                      [this] { onContinue(); }, [this] { onNotNow(); }, parentComponent);
}

void FirmwareBatch::closeOfferedDialog()
{
    if (auto* dialog = firmwareDialog.get())
        if (auto* window = dynamic_cast<juce::DialogWindow*> (dialog->getTopLevelComponent()))
            window->exitModalState (0);
    // Cleared at once, so that status reports arriving afterwards are not sent to a dialog that is
    // closing.
    firmwareDialog = nullptr;
}

void FirmwareBatch::closeFirmwareDialogIfBatchSettled()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* dialog = firmwareDialog.get();
    // The round counts as settled only when it was accepted, a dialog is open, no flash-mode Mic
    // is under way and the connection manager reports no update in progress.
    if (registry == nullptr || ! firmwareBatchAccepted || dialog == nullptr || flashModeMicSerial.isNotEmpty()
        || registry->getConnectionManager().isFirmwareUpdateInProgress())
        return;
    // Cleared before the dialog changes, so a repeated call returns above and the queue can start
    // nothing more.
    firmwareBatchAccepted = false;
    const auto& rows = dialog->getRows();
    // A row that still asks for a USB link stands for a headset that was not updated; the closing
    // message takes this into account.
    const bool headsetLeftBehind = std::any_of (rows.begin(), rows.end(), [] (const PreFirmwareUpdateDialog::DeviceRow& row) {
        return row.state == FirmwareDeviceUiState::ConnectViaUsb;
    });
    dialog->showSettled (headsetLeftBehind);
}

void FirmwareBatch::onContinue()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (registry == nullptr)
        return;
    // Must come before the queue is advanced, which returns at once for a batch that was not
    // accepted.
    firmwareBatchAccepted = true;
    auto& connections = registry->getConnectionManager();
    if (connections.micFlashModePending)
    {
        // The Mic comes back in compatibility mode after its loader update: its arrival restores
        // the driver mode from this mark.
        connections.micFlashModePending = false;
        {
            // The inner scope ends the settings object before the flash begins.
            SettingsFile settings;
            settings->setValue ("micDfuDriverModeRestorePendingSince", juce::String (juce::Time::currentTimeMillis()));
        }
        startFlashModeMicUpdate (connections.micFlashModePath);
    }
    advanceFirmwareFlashQueue();
    registry->firmwareConfirmationDialogClosed();
}

void FirmwareBatch::startFlashModeMicUpdate (const juce::String& path)
{
    auto device = std::make_shared<OlvexMicHidWinUsbDevice> (path);
    // Without a serial the later completion report could not be matched to this Mic, so that
    // counts as a failure as well.
    if (device->connectionFailed || device->getDeviceSerialNumber().isEmpty())
    {
        pushFirmwareDeviceStatus ({}, flashModeMicKind, FirmwareDeviceUiState::Failed, "flash-mode Mic could not be opened");
        return;
    }
    // Stored before the flasher starts, because its report is recognised by this serial. While it
    // is set, the dialog is not settled.
    flashModeMicSerial = device->getDeviceSerialNumber();
    // The serial is left empty to match the row, which was listed without one.
    pushFirmwareDeviceStatus ({}, flashModeMicKind, FirmwareDeviceUiState::Updating, {});
    bulkFlasher.updateFirmware (std::move (device));
}

void FirmwareBatch::onNotNow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (registry == nullptr)
        return;
    auto& connections = registry->getConnectionManager();
    // Both flags change together: the Mic is no longer offered and its refusal is remembered.
    connections.micFlashModePending = false;
    connections.micFlashModeDeclined = true;
    registry->declineMicStudioAwaitingUpdates();
    registry->declineMixScreenAwaitingUpdates();

    auto& dongles = connections.getDongleFirmwareUpdateManager();
    for (auto& [key, status] : dongles.statusTable)
        if (status == firmwareStatus::awaitingConfirmation)
        {
            status = firmwareStatus::declined;
            // The serial is kept apart from the table entry, whose key also contains the device
            // object.
            dongles.declinedSerials.insert (key.first);
        }
    // Refuses every remembered headset. Such a headset stays off the cable list until its dongle
    // reports the built-in firmware word, which clears the refusal.
    for (const auto& [headset, dongle] : dongles.headsetsBehindDongles)
        dongles.declinedHeadsetsBehindDongles.insert (headset);
    auto& headsets = connections.getHeadsetFirmwareUpdateManager();
    for (auto& [key, status] : headsets.statusTable)
        if (status == firmwareStatus::awaitingConfirmation)
        {
            status = firmwareStatus::declined;
            headsets.declinedSerials.insert (key.first);
        }

    registry->firmwareConfirmationDialogClosed();
    firmwareBatchAccepted = false;
    closeOfferedDialog(); // the dialog has closed itself when the answer came from its button
    // Comes last, when all refusals have been recorded.
    connections.bringUpParkedHidDevices();
}

void FirmwareBatch::pushFirmwareDeviceStatus (const juce::String& serial, const juce::String& kind, FirmwareDeviceUiState state,
                                              const juce::String& detail)
{
    // Forms the line as in Dongle sn=A1 FAILED (reason); the bracket is left out when there is no
    // detail.
    JUCE_ASSERT_MESSAGE_THREAD
    auto text = kind + " sn=" + OlvexLog::escapeForLine (serial) + " " + logWord (state);
    if (detail.isNotEmpty())
        text << " (" << detail << ")";
    OlvexLog::milestone ("firmware", text);
    // Failures go to crash reporting whether or not a dialog is open, with a filler word in place
    // of an empty reason.
    if (state == FirmwareDeviceUiState::Failed)
        CrashReporting::reportFirmwareUpdateFailure (kind, serial, detail.isNotEmpty() ? detail : juce::String ("unspecified"));
    if (auto* dialog = firmwareDialog.get())
        dialog->firmwareDeviceStatusChanged (serial, kind, state, -1);
}

// ---- the flash queue -------------------------------------------------------------------------------

void FirmwareBatch::advanceFirmwareFlashQueue()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (registry == nullptr || ! firmwareBatchAccepted)
        return;
    // The gate is armed on every pass of an accepted batch, even one that then only waits.
    registry->getFirmwareGate().arm();

    const auto& records = registry->getReadinessRegistry().all();
    for (const auto& [serial, record] : records)
        if (record.state == ReadinessState::Updating || record.state == ReadinessState::PostReset)
            return; // one family at a time, and the next waits until every device is back

    // Returns copies of the serials, because starting the flashes changes and may remove the
    // records being searched.
    const auto awaiting = [&records] (std::initializer_list<HardwareType> families) {
        std::vector<juce::String> serials;
        for (const auto family : families)
            for (const auto& [serial, record] : records)
                if (record.hardwareType == family && record.state == ReadinessState::AwaitingConfirm)
                    serials.push_back (serial);
        return serials;
    };
    // With two Mics and a Mix waiting, both Mics start now. The Mix starts on a later call, once
    // neither Mic is updating or restarting. Mix and Mix Screen go together as one step.
    for (const auto& families : { std::initializer_list<HardwareType> { HardwareType::Mic },
                                  std::initializer_list<HardwareType> { HardwareType::Studio },
                                  std::initializer_list<HardwareType> { HardwareType::Mix, HardwareType::MixScreen } })
    {
        if (const auto serials = awaiting (families); ! serials.empty())
        {
            startWiredFlashes (serials);
            return;
        }
    }
    // Reached only when no wired device is waiting, updating or restarting.
    startWirelessUpdates();
}

void FirmwareBatch::startWiredFlashes (const std::vector<juce::String>& serials)
{
    auto& readiness = registry->getReadinessRegistry();
    for (const auto& serial : serials)
    {
        auto* record = readiness.find (serial);
        if (record == nullptr)
            continue;
        // This shared pointer keeps the device alive for the flasher after the connection manager
        // has let go of it below.
        auto device = record->device;
        if (device == nullptr)
        {
            // A record without a device cannot be flashed and would otherwise wait in the queue
            // for good.
            readiness.remove (serial);
            continue;
        }

        if (record->hardwareType == HardwareType::Mic)
        {
            if (auto* mic = dynamic_cast<IRegistryMicDevice*> (device.get()))
            {
                SettingsFile settings;
                // Notes for this serial whether the Mic was out of compliant mode before the
                // flash. It has to be read now, while the device can still answer.
                settings->setValue ("micDriverModeRestorePending_" + serial, ! mic->isMicCompliant());
            }
        }
        else if (record->hardwareType == HardwareType::Studio)
        {
            // The phantom setting is read before the flash and noted per serial. A failed read
            // writes no note, so no made-up value is stored.
            if (auto* studio = dynamic_cast<OlvexMicStudioUsbDevice*> (device.get()))
                if (const auto phantom = studio->usbGetParameter (studioPhantomAddress); phantom != studioReadFailed)
                {
                    SettingsFile settings;
                    settings->setValue ("studioPhantomRestorePending_" + serial, phantom == 1);
                }
        }

        // Looked up afresh before writing, so the pointer from before the device calls is not
        // relied on.
        record = readiness.find (serial);
        // Set before the flasher gets the device, so that any advance of the queue from here on
        // sees a running update and waits.
        record->state = ReadinessState::Updating;
        record->stateSinceMs = olvex::Clock::get().nowMs();
        pushFirmwareDeviceStatus (serial, DeviceReadinessRegistry::familyWord (record->hardwareType), FirmwareDeviceUiState::Updating, {});
        bulkFlasher.updateFirmware (device);
        registry->getConnectionManager().removeDeviceUndergoingFirmwareUpdate (serial, 0);
    }
}

void FirmwareBatch::startWirelessUpdates()
{
    auto& connections = registry->getConnectionManager();
    // Dongles and headsets follow the same steps; only the table, the transfer object and the cast
    // to the concrete class differ.
    const auto start = [] (WirelessFirmwareStatusTable& table, auto& transfers, auto castDevice) {
        // Devices are collected first because a failed start erases its table entry, which must
        // not happen while the table is being walked.
        std::vector<std::shared_ptr<OlvexUsbDevice>> due;
        for (auto& [key, status] : table.statusTable)
            if (status == firmwareStatus::awaitingConfirmation)
            {
                // Confirming at once keeps a second call from starting the same transfer again.
                status = firmwareStatus::confirmed;
                due.push_back (key.second);
            }
        for (auto& device : due)
        {
            const auto serial = device->getSerialNumber();
            // Entered before the start, so the transfer already counts as running when its first
            // report arrives.
            table.transfersRunning.insert (serial);
            if (! transfers.startUpdate (castDevice (device)))
            {
                // No transfer can run for it: it must not hold the gate closed.
                table.transfersRunning.erase (serial);
                // The entry may already be gone by now, so it is searched for again rather than
                // kept from the loop above.
                if (const auto entry = table.findSerial (serial); entry != table.statusTable.end())
                    table.statusTable.erase (entry);
            }
        }
    };
    start (connections.getDongleFirmwareUpdateManager(), dongleTransfers,
           [] (const std::shared_ptr<OlvexUsbDevice>& d) { return std::dynamic_pointer_cast<OlvexDongleHidDevice> (d); });
    start (connections.getHeadsetFirmwareUpdateManager(), headsetTransfers,
           [] (const std::shared_ptr<OlvexUsbDevice>& d) { return std::dynamic_pointer_cast<OlvexHeadsetHidDevice> (d); });
}

void FirmwareBatch::firmwareUpdateComplete (const juce::String& serial)
{
    // The flash-mode Mic has no readiness record, so its report is dealt with first and ends here.
    if (endFlashModeMicUpdate (serial, FirmwareDeviceUiState::Complete, {}))
        return;
    auto& readiness = registry->getReadinessRegistry();
    // The device object from before the restart is released; the record stays to await the
    // device's return.
    readiness.setDevice (serial, nullptr);
    if (auto* record = readiness.find (serial))
    {
        // A written image is not yet a success: the record holds back the queue until the device
        // is back.
        record->state = ReadinessState::PostReset;
        record->stateSinceMs = olvex::Clock::get().nowMs();
        // Each flash starts with a full allowance of checks.
        record->reEnumerationChecks = 0;
    }
    registry->getConnectionManager().removeDeviceUndergoingFirmwareUpdate (serial, reFlashRescanMs);
}

void FirmwareBatch::firmwareFlashFailed (const juce::String& serial, const juce::String& reason)
{
    if (endFlashModeMicUpdate (serial, FirmwareDeviceUiState::Failed, reason))
        return;
    auto& readiness = registry->getReadinessRegistry();
    const auto* record = readiness.find (serial);
    // The family is read before the record is removed, as it is needed for the report afterwards.
    const auto kind = record != nullptr ? DeviceReadinessRegistry::familyWord (record->hardwareType) : juce::String ("Device");
    // A record left in the updating state would block every family behind it, so it goes before
    // the queue is advanced.
    readiness.remove (serial);
    registry->getConnectionManager().removeDeviceUndergoingFirmwareUpdate (serial, reFlashRescanMs);
    pushFirmwareDeviceStatus (serial, kind, FirmwareDeviceUiState::Failed, reason);
    advanceFirmwareFlashQueue();
    registry->bringUpSettledDevices();
}

bool FirmwareBatch::endFlashModeMicUpdate (const juce::String& serial, FirmwareDeviceUiState state, const juce::String& detail)
{
    // Returns false for any other device, which tells the caller to continue with its normal
    // handling. The empty test keeps an empty serial from matching when no such Mic is under way.
    if (flashModeMicSerial.isEmpty() || serial != flashModeMicSerial)
        return false;
    // Cleared before the rescan is requested, since a serial left here would stop the dialog from
    // being settled.
    flashModeMicSerial = {};
    pushFirmwareDeviceStatus ({}, flashModeMicKind, state, detail);
    // The Mic restarts as an ordinary Mic: the rescan finds it and settles the dialog.
    registry->getConnectionManager().removeDeviceUndergoingFirmwareUpdate (serial, reFlashRescanMs);
    return true;
}

void FirmwareBatch::handleFailedFlashReEnumeration (const juce::String& serial, std::shared_ptr<OlvexUsbDevice>,
                                                    const juce::String& kind, int build, int expectedBuild)
{
    auto& readiness = registry->getReadinessRegistry();
    auto* record = readiness.find (serial);
    // The counter starts at 0 and is compared before it is raised. If 2 checks were allowed, calls
    // seeing 0, 1 and 2 would each rescan, and the fourth, seeing 3, would fail with 4 checks in
    // its message.
    if (record != nullptr && record->reEnumerationChecks > reEnumerationChecksAllowed)
    {
        const auto detail = "re-enumerated on build " + juce::String (build) + " (expected " + juce::String (expectedBuild) + ") after "
                            + juce::String (record->reEnumerationChecks + 1) + " checks";
        // Taking the failed device out first lets the next family start in the call below.
        readiness.remove (serial);
        pushFirmwareDeviceStatus (serial, kind, FirmwareDeviceUiState::Failed, detail);
        advanceFirmwareFlashQueue();
        registry->bringUpSettledDevices();
        return;
    }
    if (record != nullptr)
    {
        ++record->reEnumerationChecks;
        // Back to waiting: the object is dropped and the time restarts, so the queue stays held
        // until the next look at the device.
        record->device = nullptr;
        record->state = ReadinessState::PostReset;
        record->stateSinceMs = olvex::Clock::get().nowMs();
    }
    // Also asked for when there is no record, in which case nothing is counted.
    registry->getConnectionManager().removeDeviceUndergoingFirmwareUpdate (serial, reFlashRescanMs);
}

void FirmwareBatch::updateFlashModeFirmware (std::shared_ptr<IDeviceFirmwareUpdate> device)
{
    bulkFlasher.updateFirmware (std::move (device));
}

// ---- the wireless transfers' reports ---------------------------------------------------------------

void FirmwareBatch::headsetFirmwareUpdateStarted (const juce::String& s) { registry->getConnectionManager().headsetFirmwareUpdateStarted (s); }
// Wireless reports go straight to the connection manager by serial. Unlike the wired ones they
// change no readiness record and do not advance the queue here.
void FirmwareBatch::headsetFirmwareOperationComplete (const juce::String& s) { registry->getConnectionManager().headsetFirmwareOperationComplete (s); }
void FirmwareBatch::headsetFirmwareUpdateFailed (const juce::String& s) { registry->getConnectionManager().headsetFirmwareUpdateFailed (s); }
void FirmwareBatch::dongleFirmwareUpdateStarted (const juce::String& s) { registry->getConnectionManager().dongleFirmwareUpdateStarted (s); }
void FirmwareBatch::dongleFirmwareOperationComplete (const juce::String& s) { registry->getConnectionManager().dongleFirmwareOperationComplete (s); }
void FirmwareBatch::dongleFirmwareUpdateFailed (const juce::String& s) { registry->getConnectionManager().dongleFirmwareUpdateFailed (s); }
void FirmwareBatch::dongleFirmwareUpdateDelayedByActiveSessions (const juce::String& s)
{
    registry->getConnectionManager().dongleFirmwareUpdateDelayedByActiveSessions (s);
}
