#pragma once

#include "common/SeamDefaults.h"

#include <JuceHeader.h>
#include "common/HardwareType.h"
#include "common/VirtualDeviceMode.h"
#include "usb/FirmwareDeviceUiState.h"

#include <memory>

class IDeviceFirmwareUpdate;
class OlvexUsbDevice;

/** What the firmware batch, the flash queue, the settled bring-up and the firmware manager of the
    flash-mode Mix family do for the device registry and its firmware gate. The registry and the
    gate take one at construction; every member does nothing (and answers false) until those
    parts implement it. Message thread. */
class IRegistryFirmwareCollaborator
{
public:
    virtual ~IRegistryFirmwareCollaborator() = default;

    /** Recompute the batch of devices that need firmware and open, refresh or close its dialog. */
    virtual void firmwareConfirmationNeeded() { OLVEX_SEAM_DEFAULT(); }

    /** Report a device's firmware state to the log and to the batch dialog's row; family is the
        family word ("Mic", "Mix Screen", ...), detail may be empty. */
    virtual void pushFirmwareDeviceStatus (const juce::String& serial, const juce::String& family,
                                           FirmwareDeviceUiState state, const juce::String& detail) { OLVEX_SEAM_DEFAULT(); }

    /** Start the next queued flash unless one runs. */
    virtual void advanceFirmwareFlashQueue() { OLVEX_SEAM_DEFAULT(); }

    /** A device came back from its flash on another build than the one expected. */
    virtual void handleFailedFlashReEnumeration (const juce::String& serial, std::shared_ptr<OlvexUsbDevice> device,
                                                 const juce::String& family, int build, int expectedBuild) { OLVEX_SEAM_DEFAULT(); }

    /** Flash a Mix or Mix Screen that arrived in firmware-flash mode. */
    virtual void updateFlashModeFirmware (std::shared_ptr<IDeviceFirmwareUpdate> device) { OLVEX_SEAM_DEFAULT(); }

    /** Whether the batch dialog is open (the gate's watchdog counts it as activity). */
    virtual bool isFirmwareDialogOpen() { OLVEX_SEAM_DEFAULT(); return false; }

    /** Close an accepted batch dialog once every update of its batch has settled. */
    virtual void closeFirmwareDialogIfBatchSettled() { OLVEX_SEAM_DEFAULT(); }
};

/** What the device registry asks of, and tells, the system-audio layer. The registry takes one at
    construction; every member does nothing (and answers false) until that layer implements it.
    Message thread. */
class IRegistrySystemAudioCollaborator
{
public:
    virtual ~IRegistrySystemAudioCollaborator() = default;

    /** Whether the Studio of that serial is set to one-channel stereo mode. */
    virtual bool isMicStudioSetToOneChannelStereoMode (const juce::String& serial) { OLVEX_SEAM_DEFAULT(); return false; }

    /** A device left; takes the mixer out of it when it was the current mixing device. */
    virtual void deviceDeparted (const juce::String& serial, HardwareType type) { OLVEX_SEAM_DEFAULT(); }

    /** Switch the plug-in's virtual devices to a mode. */
    virtual void setVirtualDeviceMode (VirtualDeviceMode mode) { OLVEX_SEAM_DEFAULT(); }
};
