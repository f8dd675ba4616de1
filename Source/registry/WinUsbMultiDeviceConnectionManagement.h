#pragma once

#include "common/OrderedListenerList.h"
#include "usb/DeviceReadinessRegistry.h"
#include "usb/FirmwareGateWatchdog.h"
#include "usb/IDeviceConnectionManagement.h"
#include "usb/IHeadsetIntParameterAccess.h"
#include "usb/IStudioIntParameterAccess.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"
#include "usb/RegistryCollaborators.h"
#include "usb/RegistryFamilyContracts.h"
#include "usb/UsbDeviceConnectionManager.h"
#include "usb/UsbDeviceOwner.h"

#include <map>
#include <set>
#include <memory>
#include <vector>

namespace olvex
{
class ScheduledCall;
}

class IMicrophoneUSBAccess;

/** The registry of connected devices: one list per family keyed by serial, the list listeners,
    the parameter-interface lookups, and the owner to which the connection manager hands every
    opened and every departed device. Wired devices are listed only with the firmware build this
    application ships and once no firmware work runs; a Mic only after its first complete read.
    It reaches every family through its registry contract (RegistryFamilyContracts.h), and the
    firmware work and the system-audio layer through the two collaborators it is built with.
    Message thread only. */
class WinUsbMultiDeviceConnectionManagement : public IDeviceConnectionManagement,
                                              public UsbDeviceOwner,
                                              public IWinUsbDeviceInterfaceProvider,
                                              private juce::Timer,
                                              public IHeadsetDongleUseStatusListener,
                                              public IStudioIntParameterAccess,
                                              public IHeadsetIntParameterAccess,
                                              public IDongleConnectionStateListener,
                                              private ISettledDeviceBringUp
{
public:
    WinUsbMultiDeviceConnectionManagement (IFirstHardwareCheckCompleteListener* firstCheckListener,
                                           IDeviceEnumerationChecker* enumerationChecker,
                                           juce::Component* parent,
                                           IStudioOutgoingActions* studioOutgoingActions,
                                           IDongleWithoutHeadsetListener* dongleWithoutHeadsetListener,
                                           IRegistryFirmwareCollaborator* firmware = nullptr,
                                           IRegistrySystemAudioCollaborator* systemAudio = nullptr);
    ~WinUsbMultiDeviceConnectionManagement() override;

    // IDeviceConnectionManagement
    void notifyDevicesEnumerated (HardwareType type) override;
    void notifyEnumerationTimedOut (HardwareType type) override;
    void addConnectedMicListChangeListener (IConnectedMicListChangeListener* l) override { micListListeners.add (l); }
    void addConnectedMixListChangeListener (IConnectedMixListChangeListener* l) override { mixListListeners.add (l); }
    void addConnectedMixScreenListChangeListener (IConnectedMixScreenListChangedListener* l) override { mixScreenListListeners.add (l); }
    void addConnectedMicStudioListChangeListener (IConnectedMicStudioListChangeListener* l) override { studioListListeners.add (l); }
    void addConnectedHeadsetListChangedListener (IConnectedHeadsetListChangedListener* l) override { headsetListListeners.add (l); }
    void addConnectedDongleListChangedListener (IConnectedDongleListChangedListener* l) override { dongleListListeners.add (l); }
    void removeConnectedMicListChangeListener (IConnectedMicListChangeListener* l) override { micListListeners.remove (l); }
    void removeConnectedMixListChangeListener (IConnectedMixListChangeListener* l) override { mixListListeners.remove (l); }
    void removeConnectedMixScreenListChangeListener (IConnectedMixScreenListChangedListener* l) override { mixScreenListListeners.remove (l); }
    void removeConnectedMicStudioListChangeListener (IConnectedMicStudioListChangeListener* l) override { studioListListeners.remove (l); }
    void removeConnectedHeadsetListChangedListener (IConnectedHeadsetListChangedListener* l) override { headsetListListeners.remove (l); }
    void removeConnectedDongleListChangedListener (IConnectedDongleListChangedListener* l) override { dongleListListeners.remove (l); }
    void addDongleUsageEventListener (IHeadsetDongleUseStatusListener* l) { dongleUsageListeners.add (l); }
    void removeDongleUsageEventListener (IHeadsetDongleUseStatusListener* l) { dongleUsageListeners.remove (l); }
    IMicrophoneUSBAccess* getMicUsbAccess() override { return micUsbAccess.get(); }
    void setMixAndMixScreenPostFirmwareUpdateReconnectionBandaidFunction (std::function<void()>) override {}
    int getConnectedDeviceCount() override;
    /** "<model> sn=<serial> fw=<firmware>" per device, Mics, Studios, Mixes, the Mix Screen,
        headsets, dongles (each family in serial order), joined with "; ". */
    juce::String getConnectedDeviceSummary() override;
    bool isFirmwareUpdateInProgress() override;
    void notifySplashUpdateComplete (HardwareType type) override;
    void splashUpdateFailed (const std::shared_ptr<MixParameterInterface>& device) override;
    IStudioDeviceLinkCoordination* getStudioDeviceLinkCoordinationForSN (const juce::String& serial) override;
    void startLinkCoordinationOnThisDevice (const juce::String& serial) override;

    // Sleep and wake (the application shell calls them)
    /** System sleep: Mics and Studios get System_Suspend 1 and stop their loops; unless the
        connection manager runs firmware work, every device it has open is torn down and leaves
        its list. A second sleep before the resume does nothing. */
    void handleAppSuspend();
    /** 6 s after wake: every attached device is found again as a new arrival; the Mics and
        Studios that stayed open get System_Suspend 0 and run again. Nothing without a sleep. */
    void handleAppResume();
    /** At once on wake: the Mix Screen probes its connection on its next poll pass. */
    void clearListsAndBroadcastForDeviceReset();
    /** Devices start from the connection manager; nothing to do. */
    void startDeviceManagement() {}

    /** Files the devices held back while firmware work ran, one per message-loop turn in the
        order Mic, Studio, Mix, Mix Screen, then completes the first hardware check 3.5 s after the
        last one. Nothing while firmware work runs or a pass drains. */
    void bringUpSettledDevices() override;

    // IStudioIntParameterAccess
    int getStudioIntParameter (const juce::String& serial, unsigned row) override;
    juce::uint32 getStudioParameterU (const juce::String& serial, unsigned row) override;
    unsigned getStudioParameterUfromParameterID (const juce::String& serial, juce::uint32 address) override;
    int getStudioProfileVersionOnDevice (const juce::String& serial) override;
    void setStudioUsbOneMode (const juce::String& serial, int mode) override;
    IStudioIntParameterAccess* getStudioUsbAccess() { return this; }

    // IHeadsetIntParameterAccess: the headset on its cable first, else a dongle linked to it.
    int getHeadsetIntParameter (const juce::String& serial, unsigned id) override;
    juce::uint32 getHeadsetParameterU (const juce::String& serial, unsigned id) override;
    unsigned getHeadsetParameterUfromParameterID (const juce::String& serial, juce::uint32 address) override;
    int getHeadsetProfileVersionOnDevice (const juce::String& serial) override;
    bool areHeadsetParametersReadable (const juce::String& serial) override;
    bool getHeadsetBatteryState (const juce::String& serial, int& level, bool& charging) override;
    IHeadsetIntParameterAccess* getHeadsetUsbAccess() { return this; }

    // IDongleConnectionStateListener: dongle and headset pairing
    void thisDongleHasConnectedToHeadset (IRegistryDongleDevice* dongle) override;
    void thisDongleHasDisconnectedFromHeadset (IRegistryDongleDevice* dongle) override;
    void thisDongleHeadsetBluetoothModeChanged (IRegistryDongleDevice* dongle, bool bluetoothMode) override;
    /** The headset the dongle is linked to now; empty when none. */
    juce::String getConnectedHeadsetForDongleSN (const juce::String& dongleSerial) const;

    /** The firmware word of the headset image this application carries (1.1.1 build 0). */
    static constexpr std::uint32_t builtInHeadsetFirmwareWord = 0x11010000;
    static constexpr int headsetRequeryMs = 3000;

    // UsbDeviceOwner
    void addUsbDevice (std::shared_ptr<OlvexUsbDevice> device) override;
    void removeUsbDevice (std::shared_ptr<OlvexUsbDevice> device) override;
    void firstHardwareCheckCompleted() override;
    void firmwareUpdateStarted (const juce::String& serial, const juce::String& family) override;
    void firmwareUpdateCompleted (const juce::String& serial, const juce::String& family) override;
    void firmwareUpdateFailed (const juce::String&, const juce::String&) override {}
    void dongleFirmwareUpdateDelayedByActiveRecording (const juce::String& serial, const juce::String& family) override;
    void advanceFirmwareFlashQueue() override;
    void firmwareConfirmationDialogShown() override { firmwareGate.firmwareConfirmationShowing = true; }
    void firmwareConfirmationDialogClosed() override;
    void notifyFirmwareActivityMaybeSettled() override { bringUpSettledDevices(); }
    /** While the gate is closed every listed wired device leaves its list and waits as
        ReadyDeferred for the settled bring-up (Mics, Studios, Mixes, the Mix Screen). */
    void parkPropagatedWinUsbDevicesDuringFirmware() override;
    void declineMicStudioAwaitingUpdates() override;
    void declineMixScreenAwaitingUpdates() override;
    void closeFirmwareDialogIfBatchSettled() override { firmware.closeFirmwareDialogIfBatchSettled(); }
    void firmwareConfirmationNeeded() override { firmware.firmwareConfirmationNeeded(); }
    void pushFirmwareDeviceStatus (const juce::String& serial, const juce::String& family, FirmwareDeviceUiState state,
                                   const juce::String& detail) override
    {
        firmware.pushFirmwareDeviceStatus (serial, family, state, detail);
    }

    // IWinUsbDeviceInterfaceProvider
    std::shared_ptr<MicParameterInterface> getMicParameterInterfaceForSN (const juce::String& serial) override;
    std::shared_ptr<MicParameterInterface> getMicStudioParameterInterfaceForSN (const juce::String& serial) override;
    /** The interface of the connected Studio with the lowest serial; null without a Studio. */
    std::shared_ptr<MicParameterInterface> getFirstStudioParameterInterface();
    std::shared_ptr<HeadsetParameterInterface> getHeadsetParameterInterfaceForSN (const juce::String& serial) override;
    std::shared_ptr<HeadsetParameterInterface> getDongleParameterInterfaceForHeadsetSN (const juce::String& headsetSerial) override;
    std::shared_ptr<MixParameterInterface> getMixParameterInterfaceForSN (const juce::String& serial) override;
    std::shared_ptr<MixParameterInterface> getMixScreenParameterInterface() override;

    // IHeadsetDongleUseStatusListener
    void dongleUsageEventOccurred (const juce::String& dongleSerial) override;

    /** Appends the collected USB-information lines to "usbInformation.txt" and lets go of them;
        they stay queued when the file cannot be written. */
    static void outputUsbInformation();

    void registryBootStrapComplete() { rescan(); }
    void driverCheckComplete() {}

    void notifyMicListChangeListeners();
    void notifyMixListChangeListeners();
    void notifyMixScreenListChangeListeners();
    void notifyMicStudioListChangeListeners();
    void notifyHeadsetListChangeListeners();
    void notifyDongleListChangeListeners();

    void setSplashScreenUpdateManager (std::unique_ptr<ISplashScreenUpdateManager> manager) { splashScreenUpdateManager = std::move (manager); }
    /** Keeps the firmware collaborator the registry was built with alive as long as the registry;
        it goes before the connection manager. */
    void adoptFirmwareCollaborator (std::unique_ptr<IRegistryFirmwareCollaborator> owned) { ownedFirmware = std::move (owned); }

    UsbDeviceConnectionManager& getConnectionManager() { return *connectionManager; }
    DeviceReadinessRegistry& getReadinessRegistry() { return readinessRegistry; }
    FirmwareGateWatchdog& getFirmwareGate() { return firmwareGate; }
    bool isSettlePassPending() const { return settlePassPending; }
    bool isSettleDrainRunning() const { return settleDrainRunning; }
    bool isFirstHardwareCheckDone() const { return firstHardwareCheckDone; }
    bool isMicPending (const juce::String& serial) const { return pendingMicDevices.count (serial) != 0; }
    bool isHeadsetPending (const juce::String& serial) const { return pendingHeadsetDevices.count (serial) != 0; }
    int getCompanionDeviceCount() const { return companionDeviceCount; }

    static constexpr int expectedMicBuild = 199;
    static constexpr int expectedStudioBuild = 125;
    static constexpr int expectedMixBuild = 84;
    static constexpr int flashModeRescanMs = 4000;
    /** Longest wait for a Mic's poll thread to stop before it is filed again. */
    static constexpr int micThreadStopLimitMs = 3000;
    static constexpr int settleCompletionMs = 3500;
    static constexpr int studioTickAfterWakeMs = 28;
    /** Longest wait for a Studio to confirm its System_Suspend word at sleep. */
    static constexpr int studioWriteLimitMs = 2000;

private:
    void timerCallback() override;

    void addMicDevice (const std::shared_ptr<OlvexUsbDevice>& device, IRegistryMicDevice& mic);
    void removeMicDevice (const juce::String& serial, IRegistryMicDevice& mic);
    void confirmMic (const juce::String& serial, std::shared_ptr<IRegistryMicDevice> mic);
    void addStudioDevice (const std::shared_ptr<OlvexUsbDevice>& device, IRegistryStudioDevice& studio);
    void removeStudioDevice (const juce::String& serial);
    void addMixFamilyDevice (const std::shared_ptr<OlvexUsbDevice>& device, IRegistryMixDevice& mix, bool screen);
    void removeMixDevice (const juce::String& serial);
    void removeMixScreenDevice (const juce::String& serial);
    void addHeadsetDevice (const std::shared_ptr<OlvexUsbDevice>& device);
    void confirmHeadset (const juce::String& serial, const std::shared_ptr<OlvexUsbDevice>& device);
    void removeHeadsetDevice (const juce::String& serial);
    void addDongleDevice (const std::shared_ptr<OlvexUsbDevice>& device);
    void removeDongleDevice (const juce::String& serial);

    /** The wired gate's steps for a wrong build and for a closed gate. True when the device was
        held back (not to be filed now). */
    bool holdBackForFirmware (const juce::String& serial, const std::shared_ptr<OlvexUsbDevice>& device,
                              HardwareType type, int build, int expectedBuild);
    void deferWhileFirmwareRuns (const juce::String& serial, const std::shared_ptr<OlvexUsbDevice>& device, HardwareType type);
    /** Creates or updates the serial's readiness record. */
    void recordReadiness (const juce::String& serial, const std::shared_ptr<OlvexUsbDevice>& device, HardwareType type,
                          ReadinessState state);
    /** Removes the record; when it waited for confirmation the batch is recomputed. */
    void dropRecordOfDeparted (const juce::String& serial);
    void pushComplete (const juce::String& serial, HardwareType type);
    /** True when the mixing device's virtual devices are not there yet (the notice is held). */
    bool enumerationHolds (HardwareType type, const juce::String& serial, bool oneChannelStereo);
    /** Whether a listed Studio already sends its encoder and headphone actions to the target. */
    bool aStudioHoldsTheOutgoingActions() const;
    void restoreMicDriverModeMarker (const juce::String& serial);
    void rescan();
    IRegistryStudioDevice* findStudio (const juce::String& serial) const;
    /** Files the next held-back device, or completes the pass when none is left. */
    void drainNextSettledDevice();
    void completeSettlePass();
    /** Announces links that came up while devices were held back. */
    void repairDongleLinks();
    /** Asks the dongle, 3 s from now, to read its headset's information again. */
    void scheduleHeadsetRequery (const juce::String& dongleSerial);
    /** The source of a headset's values: its cable connection, else the last dongle (in serial
        order) linked to it now. */
    HeadsetParameterInterface* headsetSource (const juce::String& serial);
    IRegistryDongleDevice* findDongle (const juce::String& serial) const;
    void usbInfoLine (const juce::String& what, const juce::String& model);
    void declineAwaiting (std::initializer_list<HardwareType> families);

    IFirstHardwareCheckCompleteListener* firstHardwareCheckListener;
    bool firstHardwareCheckDone = false;
    IDeviceEnumerationChecker* enumerationChecker;

    olvex::OrderedListenerList<IConnectedMicListChangeListener> micListListeners;
    olvex::OrderedListenerList<IConnectedMixListChangeListener> mixListListeners;
    olvex::OrderedListenerList<IConnectedMixScreenListChangedListener> mixScreenListListeners;
    olvex::OrderedListenerList<IConnectedMicStudioListChangeListener> studioListListeners;
    olvex::OrderedListenerList<IConnectedHeadsetListChangedListener> headsetListListeners;
    olvex::OrderedListenerList<IConnectedDongleListChangedListener> dongleListListeners;

    IRegistryFirmwareCollaborator& firmware;
    IRegistrySystemAudioCollaborator& systemAudio;
    DeviceReadinessRegistry readinessRegistry;
    FirmwareGateWatchdog firmwareGate;
    std::shared_ptr<UsbDeviceConnectionManager> connectionManager;

    // Mics share their device object's ownership through the contract.
    std::map<juce::String, std::shared_ptr<IRegistryMicDevice>> micDevices;
    std::map<juce::String, std::shared_ptr<IRegistryMicDevice>> pendingMicDevices;
    std::shared_ptr<IMicrophoneUSBAccess> micUsbAccess;
    std::map<juce::String, std::shared_ptr<OlvexUsbDevice>> studioDevices;
    std::map<juce::String, std::shared_ptr<OlvexUsbDevice>> headsetDevices;
    std::map<juce::String, std::shared_ptr<OlvexUsbDevice>> pendingHeadsetDevices; // reading their parameters
    std::map<juce::String, std::shared_ptr<OlvexUsbDevice>> dongleDevices;
    std::map<juce::String, juce::String> dongleHeadsetLinks;
public:
    std::map<juce::String, juce::String> lastLinkedHeadsets;
private:
    std::map<juce::String, std::shared_ptr<OlvexUsbDevice>> mixDevices;
    std::shared_ptr<OlvexUsbDevice> mixScreenDevice;
    std::unique_ptr<ISplashScreenUpdateManager> splashScreenUpdateManager;
    juce::Component* parentComponent;
    bool settlePassPending = false;
    bool settleDrainRunning = false;
    std::vector<juce::String> settleQueue;
    std::unique_ptr<olvex::ScheduledCall> settleCompletion;
    bool systemSuspended = false;
    /** Where the first hardware check stands against the wake's rescan, whose delivery files the
        devices one after another. */
    enum class WakeDelivery
    {
        none,
        awaited,    ///< rescanned: the delivery has not filed anything yet
        checkPosted ///< the check runs once the delivery has filed all it brought
    };
    WakeDelivery wakeDelivery = WakeDelivery::none;
    std::map<int, std::unique_ptr<olvex::ScheduledCall>> headsetRequeries;
    int nextRequeryId = 0;
    IStudioOutgoingActions* studioOutgoingActions;
    int companionDeviceCount = 0;
    olvex::OrderedListenerList<IHeadsetDongleUseStatusListener> dongleUsageListeners;
    IDongleWithoutHeadsetListener* dongleWithoutHeadsetListener;
    std::unique_ptr<IRegistryFirmwareCollaborator> ownedFirmware;
    std::set<juce::String> splashUploadFailedSerials; // listed without a new animation until unplugged

    friend struct WinUsbMultiDeviceConnectionManagementTestAccess;
    JUCE_DECLARE_WEAK_REFERENCEABLE (WinUsbMultiDeviceConnectionManagement)
    JUCE_DECLARE_NON_COPYABLE (WinUsbMultiDeviceConnectionManagement)
};
