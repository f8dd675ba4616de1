#pragma once

#include "headset/DongleFirmwareUpdateManager.h"
#include "headset/HeadsetFirmwareUpdateManager.h"
#include "headset/PreFirmwareUpdateDialog.h"
#include "headset/WinUsbFirmwareUpdateManager.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"

#include <vector>


namespace olvex::test
{
struct FirmwareBatchAccess;
}

/** The registry's firmware collaborator: the batch of devices that need new firmware with its
    confirmation dialog, the flash queue that flashes them family by family once the user has
    confirmed (Mic, Studio, Mix with Mix Screen, then the headsets and dongles), and the
    transfers' reports.

    The connection manager keeps the wireless devices' statuses, parks and brings back the
    headsets and dongles and takes the wireless reports; this class sits above it because the
    dialog and the transfers live in the headset library, which the USB floor cannot see.

    Built before the registry and attached to it right after (the registry's first arrivals are
    posted, so none is missed). Message thread. */
class FirmwareBatch : public IRegistryFirmwareCollaborator,
                      private HeadsetFirmwareUpdateManager::Listener,
                      private DongleFirmwareUpdateManager::Listener,
                      private WinUsbFirmwareUpdateManager::Listener
{
public:
    using DeviceEntry = PreFirmwareUpdateDialog::DeviceEntry;

    explicit FirmwareBatch (juce::Component* parentComponent);
    ~FirmwareBatch() override;

    void attach (WinUsbMultiDeviceConnectionManagement& registry);

    /** Builds the registry of connected devices with a batch of its own attached and kept by it. */
    static std::unique_ptr<WinUsbMultiDeviceConnectionManagement>
        makeRegistry (IFirstHardwareCheckCompleteListener* firstCheckListener, IDeviceEnumerationChecker* enumerationChecker,
                      juce::Component* parent, IStudioOutgoingActions* studioOutgoingActions,
                      IDongleWithoutHeadsetListener* dongleWithoutHeadsetListener,
                      IRegistrySystemAudioCollaborator* systemAudio = nullptr);

    // IRegistryFirmwareCollaborator
    void firmwareConfirmationNeeded() override;
    void pushFirmwareDeviceStatus (const juce::String& serial, const juce::String& kind, FirmwareDeviceUiState state,
                                   const juce::String& detail) override;
    void advanceFirmwareFlashQueue() override;
    void handleFailedFlashReEnumeration (const juce::String& serial, std::shared_ptr<OlvexUsbDevice> device,
                                        const juce::String& kind, int build, int expectedBuild) override;
    void updateFlashModeFirmware (std::shared_ptr<IDeviceFirmwareUpdate> device) override;
    bool isFirmwareDialogOpen() override { return firmwareDialog != nullptr; }
    void closeFirmwareDialogIfBatchSettled() override;

    /** The two lists of the batch as they stand: devices to update, and headsets behind a dongle
        that only their cable can update. Updates the table of headsets behind dongles. */
    struct Lists
    {
        std::vector<DeviceEntry> update, cable;
    };
    Lists computeBatch();

    PreFirmwareUpdateDialog* getDialog() const { return firmwareDialog.get(); }
    bool isBatchAccepted() const { return firmwareBatchAccepted; }

    /** The dialog's two answers. */
    void onContinue();
    void onNotNow();

    static constexpr int reFlashRescanMs = 4000;
    /** Device address of the Studio's phantom power, kept across its flash. */
    static constexpr unsigned studioPhantomAddress = 522;
    static constexpr unsigned studioReadFailed = 32600;
    /** The sixth return on a wrong build ends the update. */
    static constexpr int reEnumerationChecksAllowed = 4;

private:
    friend struct olvex::test::FirmwareBatchAccess;

    void startWiredFlashes (const std::vector<juce::String>& serials);
    void startWirelessUpdates();
    /** Opens the Mic waiting in flash mode at path and starts its upload. */
    void startFlashModeMicUpdate (const juce::String& path);
    /** Reports the end of the flash-mode Mic's upload; false when serial is another device's. */
    bool endFlashModeMicUpdate (const juce::String& serial, FirmwareDeviceUiState state, const juce::String& detail);
    void appendInformationalRows (Lists& lists);
    void closeOfferedDialog();

    // HeadsetFirmwareUpdateManager::Listener, DongleFirmwareUpdateManager::Listener
    void headsetFirmwareUpdateStarted (const juce::String& serial) override;
    void headsetFirmwareOperationComplete (const juce::String& serial) override;
    void headsetFirmwareUpdateFailed (const juce::String& serial) override;
    void dongleFirmwareUpdateStarted (const juce::String& serial) override;
    void dongleFirmwareOperationComplete (const juce::String& serial) override;
    void dongleFirmwareUpdateFailed (const juce::String& serial) override;
    void dongleFirmwareUpdateDelayedByActiveSessions (const juce::String& serial) override;

    // WinUsbFirmwareUpdateManager::Listener
    void firmwareUpdateComplete (const juce::String& serial) override;
    void firmwareFlashFailed (const juce::String& serial, const juce::String& reason) override;

    juce::Component* parentComponent;
    WinUsbMultiDeviceConnectionManagement* registry = nullptr;
    juce::WeakReference<PreFirmwareUpdateDialog> firmwareDialog;
    bool firmwareBatchAccepted = false;
    /** The flash-mode Mic under upload (its row is keyed by kind alone); empty when none. */
    juce::String flashModeMicSerial;
    static constexpr const char* flashModeMicKind = "Mic";

    HeadsetFirmwareUpdateManager headsetTransfers { this };
    DongleFirmwareUpdateManager dongleTransfers { this };
    WinUsbFirmwareUpdateManager bulkFlasher { this };

    JUCE_DECLARE_NON_COPYABLE (FirmwareBatch)
};
