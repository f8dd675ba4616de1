/*
 * Keeps the connected devices by family and serial and decides when each is announced. The
 * connection manager passes arrivals to addUsbDevice() and departures to removeUsbDevice(); an
 * arrival goes through a firmware check, is filed in its family's list and reported to that
 * family's listeners. Devices with a wrong build, or that arrive during a flash, wait as readiness
 * records, and bringUpSettledDevices() files the deferred ones later. The first hardware check,
 * the settle pass and sleep and wake share flags, so the order in which these are set matters, and
 * the work belongs on the message thread.
 */
#include "registry/WinUsbMultiDeviceConnectionManagement.h"

#include "common/Clock.h"
#include "common/SettingsFile.h"
#include "devices/MicParameterInterface.h"
#include "devices/MixParameterInterface.h"
#include "headset/HeadsetDeviceCommon.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"
#include "registry/CurrentMixingDevice.h"
#include "registry/MicWinUsbAccess.h"
#include "usb/DeviceReportLines.h"

namespace
{
// System_Suspend is row 8 on the Mic and the Studio alike.
constexpr unsigned studioSuspendRow = 8;
constexpr unsigned studioUsbOneModeRow = 12;
constexpr unsigned studioMixingRow = 13;

juce::String modelOf (const std::shared_ptr<OlvexUsbDevice>& device)
{
    return olvex::usb::modelString (device->usbDeviceId);
}

/** The firmware text of a Mic or Studio, a Mix or Mix Screen, a headset or dongle; "n/a" for
    any other device and for one that has no text. */
juce::String firmwareVersionFor (const std::shared_ptr<OlvexUsbDevice>& device)
{
    juce::String text;
    if (auto* mic = dynamic_cast<MicParameterInterface*> (device.get()))
        text = mic->getFirmwareString();
    else if (auto* mix = dynamic_cast<IRegistryMixDevice*> (device.get()); mix != nullptr && mix->mixParameterInterface() != nullptr)
        text = mix->mixParameterInterface()->getFirmwareString();
    else if (auto* headset = dynamic_cast<HeadsetParameterInterface*> (device.get()))
        text = headset->getFirmwareString();
    return text.isNotEmpty() ? text : juce::String ("n/a");
}

/** The collaborator given, or one that does nothing. */
template <typename Collaborator>
Collaborator& orDoNothing (Collaborator* given)
{
    // One idle object per collaborator type, made on first use and kept until the program ends.
    // The registry can therefore hold plain references and call them without null checks.
    static Collaborator nothing;
    return given != nullptr ? *given : nothing;
}

// Copies the keys into a list of its own, so what the listeners receive does not shift if one of
// them causes a device to be filed or removed during the call.
template <typename Map>
std::vector<juce::String> keysOf (const Map& map)
{
    std::vector<juce::String> keys;
    for (const auto& entry : map)
        keys.push_back (entry.first);
    return keys;
}

/** A pointer to the interface part of a device that shares the device's ownership. */
template <typename Interface, typename Owner>
std::shared_ptr<Interface> aliasOf (const std::shared_ptr<Owner>& device, Interface* part)
{
    // Both checks matter. A null device with a valid part would give a pointer that owns nothing
    // and can dangle, and a null part would give a null pointer that still keeps the device alive.
    if (device == nullptr || part == nullptr)
        return {};
    // The aliasing constructor points at the part but counts as a user of the device, so the
    // device lives as long as the returned pointer does.
    return std::shared_ptr<Interface> (device, part);
}

// Local date and time with seconds, on a 12-hour clock.
juce::String nowText()
{
    return juce::Time::getCurrentTime().toString (true, true, true, false);
}
} // namespace

WinUsbMultiDeviceConnectionManagement::WinUsbMultiDeviceConnectionManagement (IFirstHardwareCheckCompleteListener* firstCheckListener,
                                                                              IDeviceEnumerationChecker* checker,
                                                                              juce::Component* parent,
                                                                              IStudioOutgoingActions* outgoingActions,
                                                                              IDongleWithoutHeadsetListener* dongleListener,
                                                                              IRegistryFirmwareCollaborator* firmwareCollaborator,
                                                                              IRegistrySystemAudioCollaborator* systemAudioCollaborator)
    : firstHardwareCheckListener (firstCheckListener),
      enumerationChecker (checker),
      firmware (orDoNothing (firmwareCollaborator)),
      systemAudio (orDoNothing (systemAudioCollaborator)),
      firmwareGate (readinessRegistry, firmware, *this),
      parentComponent (parent),
      studioOutgoingActions (outgoingActions),
      dongleWithoutHeadsetListener (dongleListener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (outputUsbInfo)
        startTimer (1000);

    // The first scan delivers its arrivals asynchronously, after the listeners have registered.
    connectionManager = std::make_shared<UsbDeviceConnectionManager> (this, parentComponent, &readinessRegistry);
    // The gate receives a plain pointer, so the destructor has to clear it before it releases the
    // connection manager.
    firmwareGate.setConnectionManager (connectionManager.get());
    micUsbAccess = std::make_shared<MicWinUsbAccess> (&micDevices);

    juce::WeakReference<WinUsbMultiDeviceConnectionManagement> weak (this);
    // The probe is stored outside this object, so it holds a weak reference and answers false once
    // the registry is gone. The destructor also takes the probe out.
    CrashReporting::setFirmwareBusyProbe ([weak] {
        auto* self = weak.get();
        return self != nullptr && self->isFirmwareUpdateInProgress();
    });
}

// Cuts the ways back into this object first: the busy probe, weak references, delayed calls and
// dongle listeners. Then the connection manager gives up its share of the devices. The device
// lists are members, so they are destroyed after this body has ended.
WinUsbMultiDeviceConnectionManagement::~WinUsbMultiDeviceConnectionManagement()
{
    CrashReporting::setFirmwareBusyProbe ({});
    if (outputDeviceInfo)
        olvex::usb::appendReportFile ("deviceInformation.txt", deviceInfoOutputItems.copy());
    if (outputUsbInfo)
    {
        stopTimer();
        outputUsbInformation();
    }
    masterReference.clear(); // pending Mic confirmations and drain turns find no registry from here on
    // The delayed calls capture this directly and not through a weak reference, so they have to be
    // dropped here, before the members they use are gone.
    settleCompletion.reset();
    headsetRequeries.clear();
    // A dongle a page still holds must not report to a registry that is gone.
    for (auto& [serial, device] : dongleDevices)
        if (auto* dongle = dynamic_cast<IRegistryDongleDevice*> (device.get()))
            dongle->addDongleConnectionStateListener (nullptr);
    stopTimer();
    // Devices stop their threads in their destructors; the connection manager holds them too, so
    // it goes first while the lists still keep the objects alive for their own teardown order.
    firmwareGate.setConnectionManager (nullptr);
    connectionManager.reset();
    ownedFirmware.reset(); // its dialog and transfers go before the gate that refers to it
}

void WinUsbMultiDeviceConnectionManagement::timerCallback()
{
    outputUsbInformation();
}

void WinUsbMultiDeviceConnectionManagement::outputUsbInformation()
{
    // Lines leave the buffer once they have been written. If five are copied and two more arrive
    // during the write, the first five are dropped and the two stay. After a failed write nothing
    // is dropped, and the next call tries the same lines again.
    const auto lines = usbInfoOutputItems.copy();
    if (olvex::usb::appendReportFile ("usbInformation.txt", lines))
        usbInfoOutputItems.dropFirst (lines.size());
}

// ---- listeners ---------------------------------------------------------------------------------

void WinUsbMultiDeviceConnectionManagement::notifyMicListChangeListeners()
{
    const auto list = keysOf (micDevices);
    micListListeners.call ([&] (auto& l) { l.setNewConnectedMicrophoneList (list); });
}

void WinUsbMultiDeviceConnectionManagement::notifyMixListChangeListeners()
{
    const auto list = keysOf (mixDevices);
    mixListListeners.call ([&] (auto& l) { l.setNewConnectedMixList (list); });
}

void WinUsbMultiDeviceConnectionManagement::notifyMixScreenListChangeListeners()
{
    // There is a single Mix Screen slot, so listeners get one serial and not a list. An empty
    // serial tells them that no Mix Screen is listed.
    const auto serial = mixScreenDevice != nullptr ? mixScreenDevice->getSerialNumber() : juce::String();
    mixScreenListListeners.call ([&] (auto& l) { l.setNewConnectedMixScreen (serial); });
}

void WinUsbMultiDeviceConnectionManagement::notifyMicStudioListChangeListeners()
{
    const auto list = keysOf (studioDevices);
    studioListListeners.call ([&] (auto& l) { l.setNewConnectedMicStudioList (list); });
}

void WinUsbMultiDeviceConnectionManagement::notifyHeadsetListChangeListeners()
{
    const auto list = keysOf (headsetDevices);
    headsetListListeners.call ([&] (auto& l) { l.setNewConnectedHeadsetList (list); });
}

void WinUsbMultiDeviceConnectionManagement::notifyDongleListChangeListeners()
{
    // Sends the link map from dongle serial to headset serial. A dongle without a headset is
    // present with an empty headset serial.
    dongleListListeners.call ([this] (auto& l) { l.setNewConnectedDongleList (dongleHeadsetLinks); });
}

void WinUsbMultiDeviceConnectionManagement::dongleUsageEventOccurred (const juce::String& dongleSerial)
{
    dongleUsageListeners.call ([&] (auto& l) { l.dongleUsageEventOccurred (dongleSerial); });
}

// ---- filing and removal --------------------------------------------------------------------------

void WinUsbMultiDeviceConnectionManagement::addUsbDevice (std::shared_ptr<OlvexUsbDevice> device)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (device == nullptr)
        return;

    const auto serial = device->getSerialNumber();
    // A serial being flashed belongs to the flash. Going on would let the filing code replace or
    // remove its readiness record, so the arrival is dropped without a log line or a first
    // hardware check.
    if (readinessRegistry.isInState (serial, ReadinessState::Updating))
        return;

    switch (device->usbDeviceId)
    {
        case UsbDeviceId::MicCompliance:
        case UsbDeviceId::Mic:
            if (auto* mic = dynamic_cast<IRegistryMicDevice*> (device.get()))
                addMicDevice (device, *mic);
            break;
        case UsbDeviceId::Studio:
            if (auto* studio = dynamic_cast<IRegistryStudioDevice*> (device.get()))
                addStudioDevice (device, *studio);
            break;
        case UsbDeviceId::Mix:
        case UsbDeviceId::MixScreen:
            if (auto* mix = dynamic_cast<IRegistryMixDevice*> (device.get()))
                addMixFamilyDevice (device, *mix, device->usbDeviceId == UsbDeviceId::MixScreen);
            break;
        case UsbDeviceId::MixHid:
        case UsbDeviceId::MixScreenHid:
            // A Mix or Mix Screen in flash mode is never listed. The firmware collaborator
            // receives the device before the connection manager is told to let go of it.
            firmware.updateFlashModeFirmware (device);
            connectionManager->removeDeviceUndergoingFirmwareUpdate (serial, flashModeRescanMs);
            break;
        case UsbDeviceId::Headset:
            addHeadsetDevice (device);
            break;
        case UsbDeviceId::Dongle:
            addDongleDevice (device);
            break;
        case UsbDeviceId::MicHid:
        case UsbDeviceId::StudioCompanion:
        case UsbDeviceId::NotAssigned:
            break;
    }

    // Asked after arrivals of each kind, including those that were held back or belong to no list.
    // The method itself returns while something is still pending, so calling it too often does no
    // harm.
    firstHardwareCheckCompleted();

    const auto model = modelOf (device);
    // This local text hides the firmware collaborator of the same name for the rest of the method.
    const auto firmware = firmwareVersionFor (device);
    // Logged for held-back devices too, so "added" in the log means that the device was seen, not
    // that it has been announced to listeners.
    OlvexLog::milestone ("device", "added " + model + " sn=" + OlvexLog::escapeForLine (serial) + " fw=" + firmware);
    CrashReporting::noteDeviceConnected (serial, model, firmware);

    if (device->usbDeviceId == UsbDeviceId::StudioCompanion)
    {
        // The companion has no list of its own. This counter is its part in
        // getConnectedDeviceCount().
        ++companionDeviceCount;
        systemAudio.setVirtualDeviceMode (VirtualDeviceMode::studioUSB2);
    }

    usbInfoLine ("Add Usb Device : ", model);
}

void WinUsbMultiDeviceConnectionManagement::removeUsbDevice (std::shared_ptr<OlvexUsbDevice> device)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (device == nullptr)
        return;

    const auto serial = device->getSerialNumber();
    switch (device->usbDeviceId)
    {
        case UsbDeviceId::MicCompliance:
        case UsbDeviceId::Mic:
            if (auto* mic = dynamic_cast<IRegistryMicDevice*> (device.get()))
                removeMicDevice (serial, *mic);
            break;
        case UsbDeviceId::Studio:     removeStudioDevice (serial); break;
        case UsbDeviceId::Mix:        removeMixDevice (serial); break;
        case UsbDeviceId::MixScreen:  removeMixScreenDevice (serial); break;
        case UsbDeviceId::Headset:    removeHeadsetDevice (serial); break;
        case UsbDeviceId::Dongle:     removeDongleDevice (serial); break;
        case UsbDeviceId::StudioCompanion:
            // The floor at zero keeps a removal without a matching arrival from making the total
            // device count too small.
            companionDeviceCount = juce::jmax (0, companionDeviceCount - 1);
            systemAudio.setVirtualDeviceMode (VirtualDeviceMode::off);
            break;
        case UsbDeviceId::MicHid:
        case UsbDeviceId::MixHid:
        case UsbDeviceId::MixScreenHid:
        case UsbDeviceId::NotAssigned:
            break;
    }

    // When the last counted device leaves, the first hardware check is opened again, so the next
    // arrival can complete it anew. Pending Mics and headsets are not part of this count.
    if (getConnectedDeviceCount() == 0)
    {
        firstHardwareCheckDone = false;
        if (firstHardwareCheckListener != nullptr)
            firstHardwareCheckListener->resetFirstHardwareCheck();
    }

    const auto model = modelOf (device);
    OlvexLog::milestone ("device", "removed " + model + " sn=" + OlvexLog::escapeForLine (serial));
    CrashReporting::noteDeviceRemoved (serial);
    usbInfoLine ("Remove Usb Device : ", model);
}

void WinUsbMultiDeviceConnectionManagement::usbInfoLine (const juce::String& what, const juce::String& model)
{
    // The line is buffered first and, with the report switched on, written at once instead of at
    // the next timer tick.
    olvex::usb::addUsbInfoLine (what + model + " " + nowText());
    if (outputUsbInfo)
        outputUsbInformation();
}

// ---- the wired gate ----------------------------------------------------------------------------

bool WinUsbMultiDeviceConnectionManagement::holdBackForFirmware (const juce::String& serial,
                                                                 const std::shared_ptr<OlvexUsbDevice>& device,
                                                                 HardwareType type, int build, int expectedBuild)
{
    // Returns true when the caller must stop and not list the device. Callers pass -1 when the
    // device itself asks for a flash. Their real builds are not negative, so -1 differs from the
    // expected build and takes the same path as a wrong one.
    const auto family = DeviceReadinessRegistry::familyWord (type);

    if (build != expectedBuild)
    {
        // PostReset marks a device expected back from a flash. If it still has the wrong build,
        // the flash did not take, so it goes to the failure handling instead of being offered for
        // confirmation a second time.
        if (readinessRegistry.isInState (serial, ReadinessState::PostReset))
        {
            firmware.handleFailedFlashReEnumeration (serial, device, family, build, expectedBuild);
            return true;
        }
        // The request for confirmation carries no serial, so the record naming this device has to
        // be in the readiness registry before the request is made.
        recordReadiness (serial, device, type, ReadinessState::AwaitingConfirm);
        firmware.firmwareConfirmationNeeded();
        return true;
    }

    // The build is right but a flash is running. The device is parked, the queue is moved on, and
    // bringUpSettledDevices() then returns at once if the flash still runs. If advancing the queue
    // ended the update, the device just parked is picked up straight away.
    if (isFirmwareUpdateInProgress())
    {
        deferWhileFirmwareRuns (serial, device, type);
        advanceFirmwareFlashQueue();
        bringUpSettledDevices();
        return true;
    }
    return false;
}

void WinUsbMultiDeviceConnectionManagement::deferWhileFirmwareRuns (const juce::String& serial,
                                                                    const std::shared_ptr<OlvexUsbDevice>& device,
                                                                    HardwareType type)
{
    // The firmware status shows Complete although the device is not listed yet. Its build is right
    // and it waits for nothing but the end of the running update.
    recordReadiness (serial, device, type, ReadinessState::ReadyDeferred);
    pushComplete (serial, type);
}

void WinUsbMultiDeviceConnectionManagement::recordReadiness (const juce::String& serial, const std::shared_ptr<OlvexUsbDevice>& device,
                                                             HardwareType type, ReadinessState state)
{
    // Indexing creates a missing record, and an existing one is overwritten in full, so the latest
    // state wins.
    auto& record = readinessRegistry[serial];
    record.device = device;
    record.hardwareType = type;
    record.state = state;
}

void WinUsbMultiDeviceConnectionManagement::pushComplete (const juce::String& serial, HardwareType type)
{
    firmware.pushFirmwareDeviceStatus (serial, DeviceReadinessRegistry::familyWord (type), FirmwareDeviceUiState::Complete, {});
}

void WinUsbMultiDeviceConnectionManagement::dropRecordOfDeparted (const juce::String& serial)
{
    // The state has to be read before the record is removed. If the departed device was waiting
    // for an answer, the confirmation is asked for again so that it can be brought up to date
    // without it.
    const bool wasAwaiting = readinessRegistry.isInState (serial, ReadinessState::AwaitingConfirm);
    readinessRegistry.remove (serial);
    if (wasAwaiting)
        firmware.firmwareConfirmationNeeded();
}

void WinUsbMultiDeviceConnectionManagement::advanceFirmwareFlashQueue()
{
    firmware.advanceFirmwareFlashQueue();
}

// ---- firmware batch and flash queue notices --------------------------------------------------------

void WinUsbMultiDeviceConnectionManagement::firmwareUpdateStarted (const juce::String&, const juce::String& family)
{
    // A delay noted by dongleFirmwareUpdateDelayedByActiveRecording() ends when a dongle flash
    // starts or completes. Notices about other families leave the flag as it is.
    if (family == "Dongle")
        firmwareGate.dongleUpdateDelayedByRecording = false;
}

void WinUsbMultiDeviceConnectionManagement::firmwareUpdateCompleted (const juce::String&, const juce::String& family)
{
    // A flash can end with nothing listed, for example when the flashed device was the sole one.
    // The first hardware check is then opened again, as in removeUsbDevice(), so that the device's
    // return completes it.
    if (getConnectedDeviceCount() == 0)
    {
        firstHardwareCheckDone = false;
        if (firstHardwareCheckListener != nullptr)
            firstHardwareCheckListener->resetFirstHardwareCheck();
    }
    if (family == "Dongle")
        firmwareGate.dongleUpdateDelayedByRecording = false;
}

void WinUsbMultiDeviceConnectionManagement::dongleFirmwareUpdateDelayedByActiveRecording (const juce::String&, const juce::String&)
{
    firmwareGate.dongleUpdateDelayedByRecording = true;
}

void WinUsbMultiDeviceConnectionManagement::firmwareConfirmationDialogClosed()
{
    // The flag is cleared first, so that the settle pass started next no longer finds the dialog
    // marked as showing.
    firmwareGate.firmwareConfirmationShowing = false;
    bringUpSettledDevices();
}

void WinUsbMultiDeviceConnectionManagement::parkPropagatedWinUsbDevicesDuringFirmware()
{
    if (! isFirmwareUpdateInProgress())
        return;

    // Collected before anything is removed, because removeUsbDevice() erases from the very maps
    // walked here. The copied pointers also keep the devices alive between removal and the new
    // record.
    std::vector<std::pair<std::shared_ptr<OlvexUsbDevice>, HardwareType>> listed;
    // Pending Mics are parked as well. Once one is out of the pending map, a late confirmation of
    // its first read finds no match in confirmMic() and does nothing.
    for (auto* mics : { &micDevices, &pendingMicDevices })
        for (auto& [serial, mic] : *mics)
            if (auto device = std::dynamic_pointer_cast<OlvexUsbDevice> (mic))
                listed.emplace_back (device, HardwareType::Mic);
    for (auto& [serial, device] : studioDevices)
        listed.emplace_back (device, HardwareType::Studio);
    for (auto& [serial, device] : mixDevices)
        listed.emplace_back (device, HardwareType::Mix);
    if (mixScreenDevice != nullptr)
        listed.emplace_back (mixScreenDevice, HardwareType::MixScreen);

    for (auto& [device, type] : listed)
    {
        // Removal comes first because it deletes the readiness record of the serial. Written the
        // other way round, the ReadyDeferred record would be lost and the settle pass would not
        // find the device.
        removeUsbDevice (device);
        recordReadiness (device->getSerialNumber(), device, type, ReadinessState::ReadyDeferred);
    }
}

void WinUsbMultiDeviceConnectionManagement::declineAwaiting (std::initializer_list<HardwareType> families)
{
    // A declined device is turned away by the add methods while its record exists. Unplugging it
    // removes the record, so the question can come up again after it is plugged in anew. The
    // indexing touches serials already present, so the walk meets no new entries.
    for (const auto family : families)
        for (auto& [serial, record] : readinessRegistry.all())
            if (record.hardwareType == family && record.state == ReadinessState::AwaitingConfirm)
                readinessRegistry[serial].state = ReadinessState::Declined;
}

void WinUsbMultiDeviceConnectionManagement::declineMicStudioAwaitingUpdates() { declineAwaiting ({ HardwareType::Mic, HardwareType::Studio }); }
void WinUsbMultiDeviceConnectionManagement::declineMixScreenAwaitingUpdates() { declineAwaiting ({ HardwareType::Mix, HardwareType::MixScreen }); }

bool WinUsbMultiDeviceConnectionManagement::aStudioHoldsTheOutgoingActions() const
{
    // The outgoing actions are meant for one device at a time. confirmMic() and addStudioDevice()
    // ask here before they hand them out.
    for (const auto& [serial, device] : studioDevices)
        if (auto* studio = dynamic_cast<IRegistryStudioDevice*> (device.get()); studio != nullptr && studio->getOutgoingActions() != nullptr)
            return true;
    return false;
}

bool WinUsbMultiDeviceConnectionManagement::enumerationHolds (HardwareType type, const juce::String& serial, bool oneChannelStereo)
{
    // Answers true for the current mixer device while its virtual device is not fully enumerated.
    // The caller then returns without announcing it, although it is already in its map. With no
    // checker, or for another serial or type, nothing is held.
    if (type != gCurrentMixerHardwareType || serial != gCurrentMixerDeviceSN || enumerationChecker == nullptr)
        return false;
    if (enumerationChecker->isVirtualDeviceEnumerationComplete (type, oneChannelStereo))
        return false;
    // While this flag is set, firstHardwareCheckCompleted() returns early, so the check cannot
    // finish without the device being waited for.
    settlePassPending = true;
    return true;
}

// ---- Mic -----------------------------------------------------------------------------------------

void WinUsbMultiDeviceConnectionManagement::restoreMicDriverModeMarker (const juce::String& serial)
{
    SettingsFile settings;
    // A missing setting reads as 0, which means that no restore is pending.
    const auto since = settings->getValue ("micDfuDriverModeRestorePendingSince").getLargeIntValue();
    const auto perSerialKey = "micDriverModeRestorePending_" + serial;
    if (since == 0 || settings->getBoolValue (perSerialKey, false))
        return;

    // Turns one time stamp, which names no device, into a marker for this serial. The stamp is
    // removed either way, so the first compliant Mic to get here uses it up. A stamp 120000 ms old
    // sets the marker; one 300000 ms old is over the limit of just under five minutes and is
    // dropped.
    settings->removeValue ("micDfuDriverModeRestorePendingSince");
    if (juce::Time::currentTimeMillis() - since <= 299999)
        settings->setValue (perSerialKey, true);
}

void WinUsbMultiDeviceConnectionManagement::addMicDevice (const std::shared_ptr<OlvexUsbDevice>& device, IRegistryMicDevice& mic)
{
    const auto serial = device->getSerialNumber();
    // Turned away if already listed, still waiting for its first read, or declined by the user. A
    // second filing would start the bring-up again on a Mic that is in use.
    if (micDevices.count (serial) != 0 || pendingMicDevices.count (serial) != 0
        || readinessRegistry.isInState (serial, ReadinessState::Declined))
        return;

    if (mic.isMicCompliant())
        restoreMicDriverModeMarker (serial);

    // A Mic whose information block asks for a flash goes the same way as one with a wrong build.
    const int build = mic.firmwareUpdateRequestedByDevice() ? -1 : (mic.getFirmwareBuild() & 0xffff);
    // The mask keeps 16 bits of the build, giving 0 to 65535, so the -1 of a requested flash
    // cannot be mistaken for a real build.
    if (holdBackForFirmware (serial, device, HardwareType::Mic, build, expectedMicBuild))
        return;

    // Past the gate the build is right and no flash runs, so a record left from an earlier wait or
    // reset no longer applies.
    readinessRegistry.remove (serial);
    const auto shared = aliasOf (device, &mic);
    // Entered before the bring-up starts, because confirmMic() accepts a Mic solely if it finds
    // this same object pending.
    pendingMicDevices[serial] = shared;

    // Both references are weak. The registry may be gone when the read completes, and a strong
    // pointer inside the callback could keep the Mic alive through its own callback.
    juce::WeakReference<WinUsbMultiDeviceConnectionManagement> weakRegistry (this);
    std::weak_ptr<IRegistryMicDevice> weakMic = shared;
    const auto firstReadComplete = [weakRegistry, weakMic, serial] {
        auto* registry = weakRegistry.get();
        auto strongMic = weakMic.lock();
        if (registry != nullptr && strongMic != nullptr)
            registry->confirmMic (serial, strongMic);
    };

    // The usual way out: the Mic stays pending here and is listed by confirmMic() once its first
    // read is complete. A false result means that its poll thread did not stop within the limit.
    if (mic.bringUpForFiling (firstReadComplete, micThreadStopLimitMs))
    {
        pushComplete (serial, HardwareType::Mic);
        return;
    }

    // Its first read will never come: the Mic is not filed, and the first check goes on without it.
    OlvexLog::milestone ("device", device->logPrefix() + ": poll thread did not stop, not restarted");
    firmware.pushFirmwareDeviceStatus (serial, DeviceReadinessRegistry::familyWord (HardwareType::Mic), FirmwareDeviceUiState::Failed,
                                       "poll thread did not stop");
    pendingMicDevices.erase (serial);
    firstHardwareCheckCompleted();
}

void WinUsbMultiDeviceConnectionManagement::confirmMic (const juce::String& serial, std::shared_ptr<IRegistryMicDevice> mic)
{
    // The object is compared as well as the serial. If a Mic is unplugged and comes back during
    // its first read, the old object's confirmation must not list the new one, whose own read may
    // not be complete.
    const auto pending = pendingMicDevices.find (serial);
    if (pending == pendingMicDevices.end() || pending->second != mic)
        return;
    pendingMicDevices.erase (pending);
    micDevices[serial] = mic;

    // The Mic gets the outgoing actions if no listed Studio and no other listed Mic has them, so a
    // second Mic does not take them from the first.
    bool targetTaken = aStudioHoldsTheOutgoingActions();
    for (auto& [s, other] : micDevices)
        if (other != mic && other->getOutgoingActions() != nullptr)
            targetTaken = true;
    if (! targetTaken)
        mic->setOutgoingActions (studioOutgoingActions);

    // Checks the whole list, because the Mic that is the current mixer may be another one than the
    // Mic just confirmed. If one is held, no list goes out now; notifyDevicesEnumerated() sends it
    // later.
    if (! mic->isMicCompliant())
        for (auto& [s, listed] : micDevices)
            if (enumerationHolds (HardwareType::Mic, s, false))
                return;

    // The list goes out before the check, so listeners know the Mic by the time the check reports
    // completion.
    notifyMicListChangeListeners();
    firstHardwareCheckCompleted();
}

void WinUsbMultiDeviceConnectionManagement::removeMicDevice (const juce::String& serial, IRegistryMicDevice& mic)
{
    dropRecordOfDeparted (serial);

    // A pending Mic was not announced, so there is no list change to report. Its entry may have
    // been the last thing the first hardware check waited for, so that is asked again.
    if (const auto pending = pendingMicDevices.find (serial); pending != pendingMicDevices.end() && pending->second.get() == &mic)
    {
        pendingMicDevices.erase (pending);
        firstHardwareCheckCompleted();
        return;
    }
    if (micDevices.erase (serial) != 0)
        notifyMicListChangeListeners();
}

// ---- Studio --------------------------------------------------------------------------------------

void WinUsbMultiDeviceConnectionManagement::addStudioDevice (const std::shared_ptr<OlvexUsbDevice>& device, IRegistryStudioDevice& studio)
{
    const auto serial = device->getSerialNumber();
    // The duplicate test prevents a second bring-up of a listed Studio, and a declined one stays
    // out until its record goes.
    if (studioDevices.count (serial) != 0 || readinessRegistry.isInState (serial, ReadinessState::Declined))
        return;
    // A Studio whose information block asks for a flash goes the same way as one with a wrong build.
    const int build = studio.firmwareUpdateRequestedByDevice() ? -1 : (studio.getFirmwareBuild() & 0xffff);
    if (holdBackForFirmware (serial, device, HardwareType::Studio, build, expectedStudioBuild))
        return;

    readinessRegistry.remove (serial);
    pushComplete (serial, HardwareType::Studio);
    studio.bringUpForFiling();

    const auto model = modelOf (device);
    OlvexLog::milestone ("device", model + " sn=" + OlvexLog::escapeForLine (serial) + " connected with System_Suspend="
                                       + juce::String (studio.getRowValue (studioSuspendRow)));
    if (OlvexUsbDevice::wasPromptedToReplug (serial))
        OlvexLog::milestone ("usb-recovery", model + " sn=" + OlvexLog::escapeForLine (serial) + ": responding again after replug prompt");

    // Sends a row just when its value differs, so bringing up a Studio that is already in the
    // wanted state causes no writes.
    const auto writeRow = [&studio] (unsigned row, unsigned value) {
        if (studio.getRowValue (row) != value)
            studio.storeAndSendRow (row, value);
    };
    // Clears a suspend value still set on the device, for example the 1 that handleAppSuspend()
    // writes before sleep.
    writeRow (studioSuspendRow, 0);
    studioDevices[serial] = device;

    bool mixingOnStudio = false, fourChannel = false;
    {
        // Read under the settings lock; the rows are sent after it is released.
        SettingsFile settings;
        // Both conditions are needed: the user has switched mixing on, and the last active mixing
        // device was a Studio. With a Mic as the last one, the Studio's mixing row is left alone
        // here.
        mixingOnStudio = settings->getBoolValue ("micOrStudioMixingEnabledByUser", false)
                         && settings->getValue ("lastActiveHWTypeForMixing") == "studio";
        // Without a stored choice, the Studio's present mode becomes the setting; from then on the
        // setting decides. If the first Studio reads 1, true is stored, and a later Studio that
        // reads 0 is set to 1 below.
        if (! settings->containsKey ("secondPCisfourChannel"))
            settings->setValue ("secondPCisfourChannel", studio.getRowValue (studioUsbOneModeRow) != 0);
        fourChannel = settings->getBoolValue ("secondPCisfourChannel", false);
    }
    if (mixingOnStudio)
        writeRow (studioMixingRow, 1);
    writeRow (studioUsbOneModeRow, fourChannel ? 1u : 0u);

    if (serial == gCurrentMixerDeviceSN && gCurrentMixerHardwareType == HardwareType::Studio)
    {
        // The one-channel answer comes from the system audio side and tells the checker which form
        // of the virtual device to expect. If it is not there yet, the announcement waits.
        const bool oneChannel = systemAudio.isMicStudioSetToOneChannelStereoMode (serial);
        if (enumerationHolds (HardwareType::Studio, serial, oneChannel))
            return;
        writeRow (studioMixingRow, 1);
    }

    notifyMicStudioListChangeListeners();

    // Just the Studios are asked, so a Studio receives the actions even while a Mic holds them,
    // whereas confirmMic() leaves them with a Studio that has them.
    if (! aStudioHoldsTheOutgoingActions())
        studio.setOutgoingActions (studioOutgoingActions);
}

void WinUsbMultiDeviceConnectionManagement::removeStudioDevice (const juce::String& serial)
{
    dropRecordOfDeparted (serial);
    if (studioDevices.erase (serial) != 0)
        notifyMicStudioListChangeListeners();
}

// ---- Mix and Mix Screen --------------------------------------------------------------------------

void WinUsbMultiDeviceConnectionManagement::addMixFamilyDevice (const std::shared_ptr<OlvexUsbDevice>& device, IRegistryMixDevice& mix, bool screen)
{
    const auto serial = device->getSerialNumber();
    const auto type = screen ? HardwareType::MixScreen : HardwareType::Mix;
    // The duplicate test is for the Mix alone, since Mix Screens share one slot and not a map. A
    // Mix Screen filed again runs through the checks below and takes the slot anew.
    if (! screen && mixDevices.count (serial) != 0)
        return;
    if (readinessRegistry.isInState (serial, ReadinessState::Declined))
        return;

    // A Mix whose information block asks for a flash goes the same way as one with a wrong build.
    const int build = mix.firmwareUpdateRequestedByDevice() ? -1 : (int) mix.mixParameterInterface()->getFirmwareBuild();
    // With a differing build, holdBackForFirmware() returns true in each case, so its result need
    // not be looked at. A right build during a running flash is dealt with further down, after the
    // animation check.
    if (build != expectedMixBuild)
    {
        holdBackForFirmware (serial, device, type, build, expectedMixBuild);
        return;
    }

    mix.initialize();

    // A serial whose upload failed skips this check. Without that, splashUpdateFailed() would file
    // the device, find the same old animation and start the next upload, and the device would not
    // get listed.
    if (splashScreenUpdateManager != nullptr && splashUploadFailedSerials.count (serial) == 0)
    {
        const auto parameters = aliasOf (device, mix.mixParameterInterface());
        const auto version = static_cast<juce::uint16> (splashScreenUpdateManager->getSplashVersion (parameters, type));
        // Version 2 starts an upload and version 3 passes; the one high value is treated like an
        // outdated version.
        if (version < 3 || version == 25945)
        {
            // The device stays unlisted during the upload. After a good one a rescan follows, and
            // after a failed one splashUpdateFailed() files the device again.
            splashScreenUpdateManager->updateSplashScreen (parameters, type);
            return;
        }
    }

    // The device is back from its reset with the right build, so the mark goes. Left in place, it
    // would turn a later build mismatch into a failed flash.
    if (readinessRegistry.isInState (serial, ReadinessState::PostReset))
        readinessRegistry.remove (serial);

    // Advanced before the question below, because the device's return may be what the queue was
    // waiting for and the answer can change with it.
    advanceFirmwareFlashQueue();

    if (isFirmwareUpdateInProgress())
    {
        // If the queue has more to flash, the device waits as ReadyDeferred and is filed again by
        // a later settle pass.
        deferWhileFirmwareRuns (serial, device, type);
        bringUpSettledDevices();
        return;
    }

    pushComplete (serial, type);
    if (screen)
        mixScreenDevice = device;
    else
        mixDevices[serial] = device;
    // The device is filed and its polling runs before the listeners hear of it, so they can look
    // it up from inside their callback.
    mix.startPollThreadIfStopped();
    mix.deSuspendScreen();

    if (screen)
        notifyMixScreenListChangeListeners();
    else
        notifyMixListChangeListeners();
}

void WinUsbMultiDeviceConnectionManagement::removeMixDevice (const juce::String& serial)
{
    // Forgetting the failed upload lets a device that is plugged in again try for the new
    // animation once more.
    splashUploadFailedSerials.erase (serial);
    readinessRegistry.remove (serial);
    if (mixDevices.erase (serial) != 0)
        notifyMixListChangeListeners();
}

void WinUsbMultiDeviceConnectionManagement::removeMixScreenDevice (const juce::String& serial)
{
    splashUploadFailedSerials.erase (serial);
    readinessRegistry.remove (serial);
    // Only the Mix Screen in the slot empties it; another one leaving keeps the listed one.
    const bool wasListed = mixScreenDevice != nullptr && mixScreenDevice->getSerialNumber() == serial;
    if (wasListed)
        mixScreenDevice = nullptr;
    // Told for a Mix Screen that was not in the slot too. The slot is already empty at this point
    // if the listed one left.
    systemAudio.deviceDeparted (serial, HardwareType::MixScreen);
    if (wasListed)
        notifyMixScreenListChangeListeners();
}

// ---- headset and dongle --------------------------------------------------------------------------

void WinUsbMultiDeviceConnectionManagement::addHeadsetDevice (const std::shared_ptr<OlvexUsbDevice>& device)
{
    auto* headset = dynamic_cast<IRegistryHeadsetDevice*> (device.get());
    if (headset == nullptr)
        return;
    const auto serial = device->getSerialNumber();
    // A headset that is listed or still reading is not taken a second time, so a repeated arrival
    // registers no second callback.
    if (headsetDevices.count (serial) != 0 || pendingHeadsetDevices.count (serial) != 0)
        return;

    // Listed once its own thread has read its parameters.
    pendingHeadsetDevices[serial] = device;
    juce::WeakReference<WinUsbMultiDeviceConnectionManagement> weakRegistry (this);
    // Weak for the same reasons as in addMicDevice(): a headset unplugged while it reads is not
    // kept alive by its callback, and a late call finds nothing to confirm.
    std::weak_ptr<OlvexUsbDevice> weakDevice = device;
    headset->whenParametersRead ([weakRegistry, weakDevice, serial] {
        auto* registry = weakRegistry.get();
        auto strong = weakDevice.lock();
        if (registry != nullptr && strong != nullptr)
            registry->confirmHeadset (serial, strong);
    });
}

void WinUsbMultiDeviceConnectionManagement::confirmHeadset (const juce::String& serial, const std::shared_ptr<OlvexUsbDevice>& device)
{
    // As with the Mic, a confirmation counts for the object that is pending, not for an older one
    // with the same serial.
    const auto pending = pendingHeadsetDevices.find (serial);
    if (pending == pendingHeadsetDevices.end() || pending->second != device)
        return;
    pendingHeadsetDevices.erase (pending);
    headsetDevices[serial] = device;

    // The last known pairing is used, not the present link. A headset now connected by cable
    // therefore still counts as the headset of its dongle, if that dongle is plugged in.
    for (const auto& [dongle, headset] : lastLinkedHeadsets)
        if (headset == serial && dongleDevices.count (dongle) != 0 && dongleWithoutHeadsetListener != nullptr)
            dongleWithoutHeadsetListener->thisDongleHasHeadsetConnectionNow (dongle);

    if (enumerationHolds (HardwareType::Headset, serial, false))
        return;
    notifyHeadsetListChangeListeners();
    firstHardwareCheckCompleted();
}

void WinUsbMultiDeviceConnectionManagement::removeHeadsetDevice (const juce::String& serial)
{
    // Not announced yet, so no list changes, but the first hardware check may have been waiting
    // for this entry.
    if (pendingHeadsetDevices.erase (serial) != 0)
    {
        firstHardwareCheckCompleted();
        return;
    }
    if (headsetDevices.erase (serial) == 0)
        return;
    notifyHeadsetListChangeListeners();

    // The cable is out but a dongle still has a link to this headset, so it stays reachable that
    // way. The dongle list is sent again and no disconnect is reported.
    for (const auto& [dongle, headset] : dongleHeadsetLinks)
        if (headset == serial)
        {
            if (dongleWithoutHeadsetListener != nullptr)
                dongleWithoutHeadsetListener->thisDongleHasHeadsetConnectionNow (dongle);
            notifyDongleListChangeListeners();
            return;
        }

    // During a flash a headset may leave just to restart, so the disconnect below is not reported.
    if (isFirmwareUpdateInProgress())
        return;

    // No dongle has a live link, so the last known pairing decides which connected dongle is
    // reported as being without its headset. The first match ends the search.
    for (const auto& [dongle, headset] : lastLinkedHeadsets)
        if (headset == serial && dongleDevices.count (dongle) != 0)
        {
            if (dongleWithoutHeadsetListener != nullptr)
                dongleWithoutHeadsetListener->headsetDisconnectedFromConnectedDongle (dongle);
            return;
        }
}

void WinUsbMultiDeviceConnectionManagement::addDongleDevice (const std::shared_ptr<OlvexUsbDevice>& device)
{
    auto* dongle = dynamic_cast<IRegistryDongleDevice*> (device.get());
    if (dongle == nullptr)
        return;
    const auto serial = device->getSerialNumber();
    if (dongleDevices.count (serial) != 0)
        return;
    dongleDevices[serial] = device;
    // Gives the dongle an empty entry so that it shows up in the dongle list even without a
    // headset. An existing entry is left as it is.
    if (dongleHeadsetLinks.count (serial) == 0)
        dongleHeadsetLinks[serial] = {};
    // A link already up is reported to the registry (posted) once it listens.
    dongle->addDongleConnectionStateListener (this);

    // Link states 1 and 2 both count as linked, here and in the other methods that read the state.
    const auto linkState = dongle->getHeadsetLinkState();
    const bool linked = linkState == 1 || linkState == 2;
    if (linked && gCurrentMixerHardwareType == HardwareType::Dongle && gCurrentMixerDeviceSN == serial)
    {
        const auto headset = dongle->getConnectedHeadsetSN();
        // The wait is skipped if the linked headset is also listed by itself, since it is then
        // present without the dongle.
        if (! (headset.isNotEmpty() && headsetDevices.count (headset) != 0) && enumerationHolds (HardwareType::Dongle, serial, false))
            return;
    }
    if (linked)
        return; // announced when the link is reported

    // No link is up. The dongle is reported as having no headset unless the one it was last paired
    // with is connected by itself.
    const auto last = lastLinkedHeadsets.find (serial);
    if ((last == lastLinkedHeadsets.end() || last->second.isEmpty() || headsetDevices.count (last->second) == 0)
        && dongleWithoutHeadsetListener != nullptr)
        dongleWithoutHeadsetListener->dongleWithoutHeadsetConnected (serial);
    notifyDongleListChangeListeners();
}

void WinUsbMultiDeviceConnectionManagement::removeDongleDevice (const juce::String& serial)
{
    if (dongleDevices.count (serial) == 0)
        return;
    if (dongleWithoutHeadsetListener != nullptr)
        dongleWithoutHeadsetListener->dongleWithoutHeadsetDisconnected (serial);
    dongleDevices.erase (serial);
    // The current link goes, but lastLinkedHeadsets keeps the pairing, so addDongleDevice() can
    // use it when the dongle comes back.
    dongleHeadsetLinks.erase (serial);
    notifyDongleListChangeListeners();
}

// ---- first hardware check, count, notices ------------------------------------------------------

int WinUsbMultiDeviceConnectionManagement::getConnectedDeviceCount()
{
    // Counts listed devices and companions, not pending ones: one listed Mic, one companion and
    // one headset still reading its parameters give 2.
    return static_cast<int> (micDevices.size() + studioDevices.size() + mixDevices.size() + (mixScreenDevice != nullptr ? 1 : 0)
                             + headsetDevices.size() + dongleDevices.size())
           + companionDeviceCount;
}

juce::String WinUsbMultiDeviceConnectionManagement::getConnectedDeviceSummary()
{
    juce::StringArray entries;
    const auto add = [&] (const std::shared_ptr<OlvexUsbDevice>& device) {
        if (device != nullptr)
            entries.add (modelOf (device) + " sn=" + device->getSerialNumber() + " fw=" + firmwareVersionFor (device));
    };
    for (auto& [serial, mic] : micDevices)
        add (std::dynamic_pointer_cast<OlvexUsbDevice> (mic));
    for (auto* family : { &studioDevices, &mixDevices })
        for (auto& [serial, device] : *family)
            add (device);
    add (mixScreenDevice);
    for (auto* family : { &headsetDevices, &dongleDevices })
        for (auto& [serial, device] : *family)
            add (device);
    return entries.joinIntoString ("; ");
}

bool WinUsbMultiDeviceConnectionManagement::isFirmwareUpdateInProgress()
{
    return firmwareGate.isFirmwareUpdateInProgress();
}

// Called after many events, and goes on just when nothing is pending: no first reads, no settle
// pass, no headset information read and no flash. Whoever clears one of these has to call it
// again, as nothing here waits or polls.
void WinUsbMultiDeviceConnectionManagement::firstHardwareCheckCompleted()
{
    // A headset reads its information block and then its parameters on threads of its own before
    // it is listed, as a Mic does its initial read: the check waits for both, or on a loaded
    // machine the page restore misses a headset that is present.
    if (firstHardwareCheckDone || settlePassPending || ! pendingMicDevices.empty() || ! pendingHeadsetDevices.empty()
        || (connectionManager != nullptr && connectionManager->isReadingHeadsetInformation()) || isFirmwareUpdateInProgress())
        return;
    if (wakeDelivery != WakeDelivery::none)
    {
        // The wake's delivery files every device it found in one pass: checked after its first
        // filing, a Mic further down the list would not even be pending yet, and the bar would
        // restore its page before the Mic is back.
        if (wakeDelivery == WakeDelivery::checkPosted)
            return;
        // The check moves behind the delivery in progress. If a wake finds three devices, the
        // first filing posts the check and the other two return above, so one check runs after all
        // three are filed.
        wakeDelivery = WakeDelivery::checkPosted;
        juce::WeakReference<WinUsbMultiDeviceConnectionManagement> weak (this);
        juce::MessageManager::callAsync ([weak] {
            if (auto* registry = weak.get())
            {
                // Reset before the call, since the method would otherwise meet the wake state
                // again and return without completing.
                registry->wakeDelivery = WakeDelivery::none;
                registry->firstHardwareCheckCompleted();
            }
        });
        return;
    }

    // With nothing connected, the listener is still told but the check stays open, so the first
    // device to arrive later completes it again.
    if (getConnectedDeviceCount() > 0)
        firstHardwareCheckDone = true;

    OlvexLog::milestone ("boot", "hardware check complete: " + juce::String (getConnectedDeviceCount()) + " device(s) so far, "
                                     + juce::String (OlvexLog::millisecondsSinceStart()) + " ms since start");
    if (firstHardwareCheckListener != nullptr)
        firstHardwareCheckListener->firstHardwareCheckComplete();
    OlvexLog::milestone ("boot", "first hardware check: registry sanity check");
}

void WinUsbMultiDeviceConnectionManagement::notifyDevicesEnumerated (HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    switch (type)
    {
        case HardwareType::Mic:
            notifyMicListChangeListeners();
            return;
        case HardwareType::Studio:
            notifyMicStudioListChangeListeners();
            return;
        case HardwareType::MixScreen:
            // Here the polling and the screen are started before listeners are told, in the same
            // order as in addMixFamilyDevice().
            if (auto* mix = dynamic_cast<IRegistryMixDevice*> (mixScreenDevice.get()))
            {
                mix->startPollThreadIfStopped();
                mix->deSuspendScreen();
            }
            notifyMixScreenListChangeListeners();
            return;
        case HardwareType::Headset:
            notifyHeadsetListChangeListeners();
            break;
        case HardwareType::Dongle:
            notifyDongleListChangeListeners();
            break;
        case HardwareType::Mix:
        case HardwareType::None:
            break;
    }

    // The flag has to be cleared before the check is asked for, because the check returns while it
    // is set.
    settlePassPending = false;
    if (! firstHardwareCheckDone)
        firstHardwareCheckCompleted();
}

void WinUsbMultiDeviceConnectionManagement::notifyEnumerationTimedOut (HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    settlePassPending = false;
    // The wait is given up, and the device is announced although its virtual device is not
    // complete. Without this, a device held back by enumerationHolds() would stay unannounced.
    if (type == HardwareType::MixScreen)
    {
        if (auto* mix = dynamic_cast<IRegistryMixDevice*> (mixScreenDevice.get()))
        {
            mix->startPollThreadIfStopped();
            mix->deSuspendScreen();
            notifyMixScreenListChangeListeners();
        }
    }
    else if (type == HardwareType::Headset)
        notifyHeadsetListChangeListeners();
    else if (type == HardwareType::Dongle)
        notifyDongleListChangeListeners();
}

void WinUsbMultiDeviceConnectionManagement::notifySplashUpdateComplete (HardwareType)
{
    // The upload ended well and the device restarts, so a new scan is what finds it and files it
    // with its new animation.
    rescan();
}

void WinUsbMultiDeviceConnectionManagement::splashUpdateFailed (const std::shared_ptr<MixParameterInterface>& parameters)
{
    // The device did not restart, so no rescan finds it again: it is listed with the animation it has.
    for (const auto& [serial, device] : connectionManager->getOpenDevices())
    {
        auto* mix = dynamic_cast<IRegistryMixDevice*> (device.get());
        // The failure names just the parameter interface, so the open device is found by comparing
        // interface addresses.
        if (mix == nullptr || mix->mixParameterInterface() != parameters.get())
            continue;
        // Has to be noted before the device is filed, since addMixFamilyDevice() looks it up to
        // decide whether to start another upload.
        splashUploadFailedSerials.insert (serial);
        auto keep = device;
        addUsbDevice (keep);
        // Returning right after the filing means that the walk over the open devices does not go
        // on if filing has changed them.
        return;
    }
}

void WinUsbMultiDeviceConnectionManagement::rescan()
{
    connectionManager->getScanner().rescanUnlessSuspended();
}

IStudioDeviceLinkCoordination* WinUsbMultiDeviceConnectionManagement::getStudioDeviceLinkCoordinationForSN (const juce::String& serial)
{
    const auto it = studioDevices.find (serial);
    if (it == studioDevices.end())
        return nullptr;
    auto* studio = dynamic_cast<IRegistryStudioDevice*> (it->second.get());
    return studio != nullptr ? studio->linkCoordination() : nullptr;
}

void WinUsbMultiDeviceConnectionManagement::startLinkCoordinationOnThisDevice (const juce::String& serial)
{
    const auto it = studioDevices.find (serial);
    if (it == studioDevices.end())
        return;
    if (auto* studio = dynamic_cast<IRegistryStudioDevice*> (it->second.get()))
        studio->startLinkCoordinationThread();
}

// ---- lookups -------------------------------------------------------------------------------------

std::shared_ptr<MicParameterInterface> WinUsbMultiDeviceConnectionManagement::getMicParameterInterfaceForSN (const juce::String& serial)
{
    const auto it = micDevices.find (serial);
    if (it == micDevices.end())
        return {};
    // The result shares ownership with the device. A caller that still holds it after the device
    // is unplugged has a valid object, though the registry no longer lists it.
    return aliasOf (it->second, it->second->micParameterInterface());
}

std::shared_ptr<MicParameterInterface> WinUsbMultiDeviceConnectionManagement::getMicStudioParameterInterfaceForSN (const juce::String& serial)
{
    const auto it = studioDevices.find (serial);
    if (it == studioDevices.end())
        return {};
    auto* studio = dynamic_cast<IRegistryStudioDevice*> (it->second.get());
    return aliasOf (it->second, studio != nullptr ? studio->studioParameterInterface() : nullptr);
}

std::shared_ptr<MicParameterInterface> WinUsbMultiDeviceConnectionManagement::getFirstStudioParameterInterface()
{
    // The first in map order, which need not be the one plugged in first.
    return studioDevices.empty() ? nullptr : getMicStudioParameterInterfaceForSN (studioDevices.begin()->first);
}

std::shared_ptr<HeadsetParameterInterface> WinUsbMultiDeviceConnectionManagement::getHeadsetParameterInterfaceForSN (const juce::String& serial)
{
    // The serial can be that of a headset connected by itself, of a dongle, or of a headset
    // reached through a dongle. They are tried in this order, so a direct connection is preferred
    // over the radio link.
    if (const auto it = headsetDevices.find (serial); it != headsetDevices.end())
        if (auto* headset = dynamic_cast<IRegistryHeadsetDevice*> (it->second.get()))
            return aliasOf (it->second, headset->headsetParameterInterface());
    if (const auto it = dongleDevices.find (serial); it != dongleDevices.end())
        if (auto* dongle = dynamic_cast<IRegistryDongleDevice*> (it->second.get()))
            return aliasOf (it->second, dongle->headsetParameterInterface());
    return getDongleParameterInterfaceForHeadsetSN (serial);
}

std::shared_ptr<HeadsetParameterInterface> WinUsbMultiDeviceConnectionManagement::getDongleParameterInterfaceForHeadsetSN (const juce::String& headsetSerial)
{
    // Dongles without a headset have an empty serial in the link map, so an empty argument would
    // match one of those.
    if (headsetSerial.isEmpty())
        return {};
    for (const auto& [dongleSerial, linked] : dongleHeadsetLinks)
    {
        if (linked != headsetSerial)
            continue;
        const auto it = dongleDevices.find (dongleSerial);
        if (it == dongleDevices.end())
            continue;
        if (auto* dongle = dynamic_cast<IRegistryDongleDevice*> (it->second.get()))
            return aliasOf (it->second, dongle->headsetParameterInterface());
    }
    return {};
}

std::shared_ptr<MixParameterInterface> WinUsbMultiDeviceConnectionManagement::getMixParameterInterfaceForSN (const juce::String& serial)
{
    const auto it = mixDevices.find (serial);
    if (it == mixDevices.end())
        return {};
    auto* mix = dynamic_cast<IRegistryMixDevice*> (it->second.get());
    return aliasOf (it->second, mix != nullptr ? mix->mixParameterInterface() : nullptr);
}

std::shared_ptr<MixParameterInterface> WinUsbMultiDeviceConnectionManagement::getMixScreenParameterInterface()
{
    // With an empty slot the cast receives a null pointer and gives null, and aliasOf() then
    // returns an empty pointer.
    auto* mix = dynamic_cast<IRegistryMixDevice*> (mixScreenDevice.get());
    return aliasOf (mixScreenDevice, mix != nullptr ? mix->mixParameterInterface() : nullptr);
}

// ---- Studio access -------------------------------------------------------------------------------

IRegistryStudioDevice* WinUsbMultiDeviceConnectionManagement::findStudio (const juce::String& serial) const
{
    const auto it = studioDevices.find (serial);
    return it != studioDevices.end() ? dynamic_cast<IRegistryStudioDevice*> (it->second.get()) : nullptr;
}

int WinUsbMultiDeviceConnectionManagement::getStudioIntParameter (const juce::String& serial, unsigned row)
{
    // The same 32 bits read as signed, so a row holding 0xffffffff gives -1.
    return static_cast<int> (getStudioParameterU (serial, row));
}

juce::uint32 WinUsbMultiDeviceConnectionManagement::getStudioParameterU (const juce::String& serial, unsigned row)
{
    auto* studio = findStudio (serial);
    // An unknown serial reads 0, which a caller cannot tell apart from a row that holds 0.
    return studio != nullptr ? studio->getRowValue (row) : 0u;
}

unsigned WinUsbMultiDeviceConnectionManagement::getStudioParameterUfromParameterID (const juce::String& serial, juce::uint32 address)
{
    auto* studio = findStudio (serial);
    unsigned value = 0;
    // An address no row carries reads 0, never row 0's unrelated value.
    if (studio == nullptr || ! studio->getRowValueForAddress (address, value))
        return 0;
    return value;
}

int WinUsbMultiDeviceConnectionManagement::getStudioProfileVersionOnDevice (const juce::String& serial)
{
    auto* studio = findStudio (serial);
    const int version = studio != nullptr ? studio->getProfileVersionOnDevice() : 0;
    // A version of 0 counts as none and becomes -1, the same answer as for a Studio that is not
    // listed.
    return version != 0 ? version : -1;
}

void WinUsbMultiDeviceConnectionManagement::setStudioUsbOneMode (const juce::String& serial, int mode)
{
    auto* studio = findStudio (serial);
    // A negative mode is refused before the cast to unsigned would turn it into a large value. A
    // mode the row already holds is not sent again.
    if (studio == nullptr || mode < 0 || studio->getRowValue (studioUsbOneModeRow) == (unsigned) mode)
        return;
    // The row takes the mode once the Studio confirmed it, so a failed write is tried again by
    // the next call instead of being taken for done.
    studio->sendRowValue (studioUsbOneModeRow, (unsigned) mode);
}

// ---- sleep and wake ------------------------------------------------------------------------------

void WinUsbMultiDeviceConnectionManagement::handleAppSuspend()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (systemSuspended)
        return;
    // Set at the start, so a second suspend notice before the matching resume does nothing.
    systemSuspended = true;

    for (const auto& [serial, mic] : micDevices)
        OlvexLog::milestone ("usb-suspend", "System_Suspend=1 requested for Mic sn=" + OlvexLog::escapeForLine (serial));
    for (const auto& [serial, device] : studioDevices)
        OlvexLog::milestone ("usb-suspend", "System_Suspend=1 requested for Studio sn=" + OlvexLog::escapeForLine (serial));

    // The Mics are stopped one after the other, so the waits for threads that do not stop add up.
    // A timeout is logged and the sequence goes on.
    for (const auto& [serial, mic] : micDevices)
        if (! mic->suspendForSleep (micThreadStopLimitMs))
            OlvexLog::milestone ("usb-suspend", "Mic sn=" + OlvexLog::escapeForLine (serial) + ": poll thread did not stop in time");

    for (const auto& [serial, device] : studioDevices)
    {
        auto* studio = dynamic_cast<IRegistryStudioDevice*> (device.get());
        if (studio == nullptr)
            continue;
        // The row is written first, then the ticking stops, and last the queued commands are given
        // time to go out.
        if (studio->getRowValue (studioSuspendRow) != 1)
            studio->storeAndSendRow (studioSuspendRow, 1);
        studio->stopTicking();
        // The word must be out before a teardown drops the device; bounded like every wait here.
        if (! studio->finishQueuedCommands (studioWriteLimitMs))
            OlvexLog::milestone ("usb-suspend", "Studio sn=" + OlvexLog::escapeForLine (serial) + ": System_Suspend not confirmed in time");
    }

    if (connectionManager == nullptr)
        return;
    // Tearing down would cut off the transfer. The devices stay listed instead, and
    // handleAppResume() wakes them individually.
    if (connectionManager->isFirmwareUpdateInProgress())
    {
        OlvexLog::milestone ("usb-suspend", "firmware update in progress, teardown skipped");
        return;
    }

    const auto taken = connectionManager->takeDevicesForSleep();
    for (const auto& device : taken)
    {
        // The mark is set before the removal, so code that runs because of the removal can see
        // that the registry itself took the device out.
        device->removedByOwner = true;
        // The lists drop the device before its connection is closed, so a lookup from a listener
        // no longer returns it while it closes. The taken list keeps the object alive until the
        // loop is done.
        removeUsbDevice (device);
        if (auto* closer = dynamic_cast<IClosesConnectionOnRemoval*> (device.get()))
            closer->closeConnection();
    }
    OlvexLog::milestone ("usb-suspend", "tore down " + juce::String ((int) taken.size()) + " device(s)");
}

void WinUsbMultiDeviceConnectionManagement::handleAppResume()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! systemSuspended)
        return;
    systemSuspended = false;

    if (connectionManager != nullptr)
    {
        OlvexLog::milestone ("usb-resume", "re-detecting devices");
        // Set before the scan, so that the devices it delivers share one first hardware check
        // instead of completing it at the first filing.
        wakeDelivery = WakeDelivery::awaited;
        connectionManager->rescanAfterWake();
    }
    // Only devices kept because the teardown was skipped are still listed here.
    for (const auto& [serial, mic] : micDevices)
        mic->resumeAfterSleep();
    for (const auto& [serial, device] : studioDevices)
        if (auto* studio = dynamic_cast<IRegistryStudioDevice*> (device.get()))
        {
            if (studio->getRowValue (studioSuspendRow) != 0)
                studio->storeAndSendRow (studioSuspendRow, 0);
            // Undoes what handleAppSuspend() did to a Studio that was kept: the suspend row goes
            // back to 0, and ticking starts again after a delay.
            studio->startTicking (studioTickAfterWakeMs);
        }
}

void WinUsbMultiDeviceConnectionManagement::clearListsAndBroadcastForDeviceReset()
{
    // No list is cleared and nothing is broadcast here. The Mix Screen in the slot, if there is
    // one, is asked for a probe.
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* mix = dynamic_cast<IRegistryMixDevice*> (mixScreenDevice.get()))
        mix->requestPostResumeProbe();
}

// ---- settled bring-up ----------------------------------------------------------------------------

void WinUsbMultiDeviceConnectionManagement::bringUpSettledDevices()
{
    // Files the devices parked as ReadyDeferred once no flash runs. A pass already draining is
    // left to finish, so callers may ask at any time.
    JUCE_ASSERT_MESSAGE_THREAD
    if (isFirmwareUpdateInProgress() || settleDrainRunning)
        return;

    settleQueue.clear();
    // The outer loop over the families sets the order: a parked Mix and a parked Mic come back
    // with the Mic first, whatever their serials are.
    for (auto family : { HardwareType::Mic, HardwareType::Studio, HardwareType::Mix, HardwareType::MixScreen })
        for (const auto& [serial, record] : readinessRegistry.all())
            if (record.state == ReadinessState::ReadyDeferred && record.hardwareType == family)
                settleQueue.push_back (serial);

    // Set before the draining starts, so that filing the first device does not complete the
    // hardware check while others still wait.
    settlePassPending = true;
    if (! settleQueue.empty())
    {
        settleDrainRunning = true;
        drainNextSettledDevice();
        return;
    }
    // With nothing to drain the pass ends here, without the delay that follows a real one.
    settlePassPending = false;
    firstHardwareCheckCompleted();
    repairDongleLinks();
}

void WinUsbMultiDeviceConnectionManagement::drainNextSettledDevice()
{
    // Files one device per turn of the message loop, so other messages are handled in between.
    // When the queue is empty, the pass is completed after a delay.
    if (settleQueue.empty())
    {
        firmware.closeFirmwareDialogIfBatchSettled();
        settleCompletion = olvex::Clock::get().callAfter (settleCompletionMs, [this] { completeSettlePass(); });
        return;
    }

    const auto serial = settleQueue.front();
    settleQueue.erase (settleQueue.begin());
    std::shared_ptr<OlvexUsbDevice> device;
    // The device pointer is copied out before the record is removed, as the record may be what
    // keeps the device alive.
    if (const auto* record = readinessRegistry.find (serial))
        device = record->device;
    // The record goes before the filing, which may write a new one for this serial if a flash has
    // started again. Removing it afterwards would lose that new record.
    readinessRegistry.remove (serial);

    // A device unplugged meanwhile is no longer open: dropped without notice.
    const auto& open = connectionManager->getOpenDevices();
    if (device != nullptr && open.count (serial) != 0)
        addUsbDevice (device);

    juce::WeakReference<WinUsbMultiDeviceConnectionManagement> weak (this);
    juce::MessageManager::callAsync ([weak] {
        if (auto* registry = weak.get())
            registry->drainNextSettledDevice();
    });
}

void WinUsbMultiDeviceConnectionManagement::completeSettlePass()
{
    // If a flash has started meanwhile, the pass ends without the check and the link repair. The
    // next settle pass does both.
    const bool busy = isFirmwareUpdateInProgress();
    settlePassPending = false;
    if (busy)
    {
        settleDrainRunning = false;
        return;
    }
    firstHardwareCheckCompleted();
    // Cleared after the check, so that a listener which leads back to bringUpSettledDevices() does
    // not start a second pass from inside this one.
    settleDrainRunning = false;
    repairDongleLinks();
}

void WinUsbMultiDeviceConnectionManagement::repairDongleLinks()
{
    // Copied first: announcing a link changes the link map.
    std::vector<IRegistryDongleDevice*> unannounced;
    for (const auto& [serial, device] : dongleDevices)
        if (auto* dongle = dynamic_cast<IRegistryDongleDevice*> (device.get()))
        {
            // A link reported during a flash is dropped by thisDongleHasConnectedToHeadset(). Such
            // a dongle has a link but an empty entry in the link map, and its report is made up
            // for here.
            const auto state = dongle->getHeadsetLinkState();
            if ((state == 1 || state == 2) && getConnectedHeadsetForDongleSN (serial).isEmpty())
                unannounced.push_back (dongle);
        }
    for (auto* dongle : unannounced)
        thisDongleHasConnectedToHeadset (dongle);
}

// ---- headset access ------------------------------------------------------------------------------

IRegistryDongleDevice* WinUsbMultiDeviceConnectionManagement::findDongle (const juce::String& serial) const
{
    const auto it = dongleDevices.find (serial);
    return it != dongleDevices.end() ? dynamic_cast<IRegistryDongleDevice*> (it->second.get()) : nullptr;
}

HeadsetParameterInterface* WinUsbMultiDeviceConnectionManagement::headsetSource (const juce::String& serial)
{
    // Returns a plain pointer for use within the call, with no share in the device. A headset
    // listed by itself comes first, then a dongle linked to it.
    if (const auto it = headsetDevices.find (serial); it != headsetDevices.end())
        if (auto* headset = dynamic_cast<IRegistryHeadsetDevice*> (it->second.get()))
            return headset->headsetParameterInterface();
    if (serial.isEmpty())
        return nullptr;
    // If several dongles name this headset, the last one in map order is used.
    IRegistryDongleDevice* last = nullptr;
    for (const auto& [dongleSerial, linked] : dongleHeadsetLinks)
        if (linked == serial)
            last = findDongle (dongleSerial);
    return last != nullptr ? last->headsetParameterInterface() : nullptr;
}

int WinUsbMultiDeviceConnectionManagement::getHeadsetIntParameter (const juce::String& serial, unsigned id)
{
    return static_cast<int> (getHeadsetParameterU (serial, id));
}

juce::uint32 WinUsbMultiDeviceConnectionManagement::getHeadsetParameterU (const juce::String& serial, unsigned id)
{
    auto* source = headsetSource (serial);
    return source != nullptr ? source->getParameterU (static_cast<HeadsetAudioParameters> (id)) : 0u;
}

unsigned WinUsbMultiDeviceConnectionManagement::getHeadsetParameterUfromParameterID (const juce::String& serial, juce::uint32 address)
{
    // The lookup by address belongs to HeadsetDeviceCommon, so a source of another type reads 0,
    // just like a missing one.
    auto* source = dynamic_cast<HeadsetDeviceCommon*> (headsetSource (serial));
    // An address no record carries reads 0, never record 0's unrelated value.
    return source != nullptr ? source->findValueForAddress (address).value_or (0u) : 0u;
}

int WinUsbMultiDeviceConnectionManagement::getHeadsetProfileVersionOnDevice (const juce::String& serial)
{
    // A listed headset that reports version 0 does not end the search. Linked dongles are asked
    // next, and -1 is the answer if they have no version either.
    if (const auto it = headsetDevices.find (serial); it != headsetDevices.end())
        if (auto* headset = dynamic_cast<IRegistryHeadsetDevice*> (it->second.get()))
            if (const auto version = headset->getProfileVersionOnDevice(); version != 0)
                return static_cast<int> (version);
    if (serial.isEmpty())
        return -1;
    for (const auto& [dongleSerial, linked] : dongleHeadsetLinks)
        if (linked == serial)
            if (auto* dongle = findDongle (dongleSerial))
                if (const auto version = dongle->getHeadsetProfileVersion(); version != 0)
                    return static_cast<int> (version);
    return -1;
}

bool WinUsbMultiDeviceConnectionManagement::areHeadsetParametersReadable (const juce::String& serial)
{
    // A headset is listed after its parameters have been read, so being in the map is proof
    // enough. One behind a dongle depends on what the dongle has read so far.
    if (headsetDevices.count (serial) != 0)
        return true;
    if (serial.isEmpty())
        return false;
    for (const auto& [dongleSerial, linked] : dongleHeadsetLinks)
        if (linked == serial)
            if (auto* dongle = findDongle (dongleSerial))
                return dongle->areHeadsetParametersRead();
    return false;
}

bool WinUsbMultiDeviceConnectionManagement::getHeadsetBatteryState (const juce::String& serial, int& level, bool& charging)
{
    const auto source = getHeadsetParameterInterfaceForSN (serial);
    // On false, level and charging keep the values the caller put in, so they must not be used
    // without checking the result.
    if (source == nullptr || ! areHeadsetParametersReadable (serial))
        return false;
    const auto meters = source->getMeterData();
    level = meters.batteryLevel;
    charging = meters.charging;
    return true;
}

// ---- dongle and headset pairing ------------------------------------------------------------------

juce::String WinUsbMultiDeviceConnectionManagement::getConnectedHeadsetForDongleSN (const juce::String& dongleSerial) const
{
    const auto it = dongleHeadsetLinks.find (dongleSerial);
    // An unknown dongle and a dongle without a headset both give an empty serial.
    return it != dongleHeadsetLinks.end() ? it->second : juce::String();
}

void WinUsbMultiDeviceConnectionManagement::thisDongleHasConnectedToHeadset (IRegistryDongleDevice* dongle)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* device = dynamic_cast<OlvexUsbDevice*> (dongle);
    // Links reported during a flash are ignored here, and repairDongleLinks() announces them after
    // the update.
    if (device == nullptr || isFirmwareUpdateInProgress())
        return;

    const auto dongleSerial = device->getSerialNumber();
    const auto headsetSerial = dongle->getConnectedHeadsetSN();
    const auto state = dongle->getHeadsetLinkState();
    const bool linked = state == 1 || state == 2;

    // A link can be up before the headset's serial is known. Nothing is recorded then, and a
    // linked dongle is asked again after a delay.
    if (headsetSerial.isEmpty())
    {
        if (linked && connectionManager != nullptr)
        {
            OlvexLog::write ("dongle", OlvexLog::escapeForLine (dongleSerial) + " headset withheld: empty headset serial");
            firmware.firmwareConfirmationNeeded();
            scheduleHeadsetRequery (dongleSerial);
        }
        return;
    }

    // Recorded even if the headset is withheld below, so lookups by its serial already lead to the
    // dongle. The second map outlives the link and remembers the pairing.
    dongleHeadsetLinks[dongleSerial] = headsetSerial;
    lastLinkedHeadsets[dongleSerial] = headsetSerial;

    if (linked)
    {
        const auto word = dongle->getHeadsetFirmwareWord();
        // A word of 0 is let through and not taken for a mismatch. Another word that differs from
        // the built-in one withholds the headset, and the later recheck gives it a new chance.
        if (word != 0 && word != builtInHeadsetFirmwareWord)
        {
            OlvexLog::write ("dongle", OlvexLog::escapeForLine (dongleSerial) + " headset withheld: firmware mismatch, sn="
                                           + OlvexLog::escapeForLine (headsetSerial));
            firmware.firmwareConfirmationNeeded();
            scheduleHeadsetRequery (dongleSerial);
            return;
        }
    }

    // A headset that is also listed by itself has its own entry, so the dongle's placeholder is
    // taken away. Otherwise the placeholder is told that its headset is there.
    if (headsetDevices.count (headsetSerial) != 0)
        dongleWithoutHeadsetListener->dongleWithoutHeadsetDisconnected (dongleSerial);
    else
        dongleWithoutHeadsetListener->thisDongleHasHeadsetConnectionNow (dongleSerial);
    notifyDongleListChangeListeners();
}

void WinUsbMultiDeviceConnectionManagement::scheduleHeadsetRequery (const juce::String& dongleSerial)
{
    // Each requery gets its own number, so several can wait for one dongle and each removes just
    // its own entry when it runs.
    const int id = nextRequeryId++;
    headsetRequeries[id] = olvex::Clock::get().callAfter (headsetRequeryMs, [this, id, dongleSerial] {
        // Looked up again by serial, because the dongle may have been unplugged during the delay.
        // In that case the state is 0 and nothing is asked.
        auto* dongle = findDongle (dongleSerial);
        const auto state = dongle != nullptr ? dongle->getHeadsetLinkState() : 0;
        if (state == 1 || state == 2)
            dongle->requestHeadsetInfoRecheck();
        headsetRequeries.erase (id); // last: this destroys the call that runs
    });
}

void WinUsbMultiDeviceConnectionManagement::thisDongleHasDisconnectedFromHeadset (IRegistryDongleDevice* dongle)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* device = dynamic_cast<OlvexUsbDevice*> (dongle);
    if (device == nullptr)
        return;
    const auto dongleSerial = device->getSerialNumber();
    juce::String headsetSerial;
    if (const auto it = dongleHeadsetLinks.find (dongleSerial); it != dongleHeadsetLinks.end())
    {
        headsetSerial = it->second;
        // The entry is emptied, not erased, so the dongle stays in the dongle list.
        // lastLinkedHeadsets is left alone and still knows the pairing.
        it->second = {};
    }

    // The headset is still listed by itself, so losing the radio link changes the dongle list
    // alone and no placeholder is needed.
    if (headsetSerial.isNotEmpty() && headsetDevices.count (headsetSerial) != 0)
    {
        notifyDongleListChangeListeners();
        return;
    }
    // A dongle whose own probe failed is going away itself: no placeholder for it.
    if (! dongle->lastProbeUsbFailed())
        dongleWithoutHeadsetListener->headsetDisconnectedFromConnectedDongle (dongleSerial);
    notifyDongleListChangeListeners();
    // The headset was reachable through the dongle alone, so the headset list is sent again too,
    // although its map has not changed.
    notifyHeadsetListChangeListeners();
}

void WinUsbMultiDeviceConnectionManagement::thisDongleHeadsetBluetoothModeChanged (IRegistryDongleDevice* dongle, bool bluetoothMode)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* device = dynamic_cast<OlvexUsbDevice*> (dongle))
        dongleWithoutHeadsetListener->setDongleBluetoothMode (device->getSerialNumber(), bluetoothMode);
}
