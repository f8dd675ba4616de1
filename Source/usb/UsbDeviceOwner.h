#pragma once

#include "usb/FirmwareDeviceUiState.h"
#include "usb/UsbDevice.h"

#include <memory>

/** The device registry as the connection manager sees it: it receives every opened device
    object and every device that went away. */
class UsbDeviceOwner
{
public:
    virtual ~UsbDeviceOwner() = default;

    virtual void addUsbDevice (std::shared_ptr<OlvexUsbDevice> device) = 0;
    virtual void removeUsbDevice (std::shared_ptr<OlvexUsbDevice> device) = 0;
    virtual void firstHardwareCheckCompleted() = 0;
    virtual void firmwareUpdateStarted (const juce::String& serial, const juce::String& family) = 0;
    virtual void firmwareUpdateCompleted (const juce::String& serial, const juce::String& family) = 0;
    virtual void firmwareUpdateFailed (const juce::String& serial, const juce::String& family) = 0;
    virtual void dongleFirmwareUpdateDelayedByActiveRecording (const juce::String& serial, const juce::String& family) = 0;

    /** A wireless device needs the user's confirmation of its update. */
    virtual void firmwareConfirmationNeeded() {}
    /** A device's firmware row changed (family word "Headset", "Dongle", ...). */
    virtual void pushFirmwareDeviceStatus (const juce::String& serial, const juce::String& family,
                                           FirmwareDeviceUiState state, const juce::String& detail) {}

    virtual void firmwareConfirmationDialogShown() {}
    virtual void firmwarePromptHeldForDriverCheck() {}
    virtual void firmwareConfirmationDialogClosed() {}
    virtual void notifyFirmwareActivityMaybeSettled() {}
    virtual void advanceFirmwareFlashQueue() {}
    virtual void parkPropagatedWinUsbDevicesDuringFirmware() {}
    virtual void declineMicStudioAwaitingUpdates() {}
    virtual void declineMixScreenAwaitingUpdates() {}
    /** An accepted batch whose updates have all ended may show its closing message. */
    virtual void closeFirmwareDialogIfBatchSettled() {}
};

/** A device that must close its USB connection itself when its path vanishes (the Mix family:
    it stops its poll thread, sends what is queued, then closes its handle). */
class IClosesConnectionOnRemoval
{
public:
    virtual ~IClosesConnectionOnRemoval() = default;
    virtual void closeConnection() = 0;
};
