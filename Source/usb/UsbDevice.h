#pragma once

#include <JuceHeader.h>
#include "usb/IDeviceFirmwareUpdate.h"
#include "usb/IUsbDeviceReconnect.h"
#include "usb/UsbDeviceIdentity.h"

#include <atomic>

/** Base of every device object. Held by shared pointer in the registry, keyed by serial. */
class OlvexUsbDevice : public IDeviceFirmwareUpdate
{
public:
    OlvexUsbDevice (juce::String serial, UsbDeviceId id, juce::String devicePath, IUsbDeviceReconnect* owner);
    ~OlvexUsbDevice() override;

    bool updateDeviceFirmware() override { return true; }
    juce::String getDeviceSerialNumber() override { return {}; }
    int getPreFlashDelayMs() override { return 0; }
    int getPostFlashDelayMs() override { return 0; }

    virtual juce::String getSerialNumber() { return serialNumber; }

    /** Families reopen their handles after system sleep and report success. */
    virtual bool reopenHandlesAfterResume() { return true; }

    /** Transport detail passed to crash reports. */
    virtual juce::String transportDiagnostics() { return {}; }

    /** Shows the "isn't responding" prompt for the serial unless it was shown in this run.
        Any thread. True when the prompt was scheduled now. */
    static bool showReplugPromptOnce (UsbDeviceId id, const juce::String& serial);

    /** Whether the replug prompt was shown for the serial in this run. Any thread. */
    static bool wasPromptedToReplug (const juce::String& serial);

    /** Called by a family when its connection recovery has given up. */
    void promptForReplug();

    /** One letter for serials made of digits and a final letter ("0012345A" -> "A"), else empty. */
    static juce::String serialSuffixFor (const juce::String& serial);

    juce::String serialNumber;
    juce::String serialSuffix;
    UsbDeviceId usbDeviceId;
    juce::String devicePath;
    bool connectionFailed = false;
    juce::String lastErrorText;
    IUsbDeviceReconnect* reconnectHandler;
    std::atomic<bool> removedByOwner { false };

    /** "model sn=serial" with the serial made safe for a log line. */
    juce::String logPrefix();

private:
    JUCE_DECLARE_NON_COPYABLE (OlvexUsbDevice)
};

namespace olvex::usb
{
/** Forgets the serials prompted so far (tests only). */
void resetReplugPromptsForTesting();

/** Replaces the prompt window (tests): called on the message thread with the prompt name
    instead of opening the dialog. nullptr restores the dialog. */
void setReplugPromptPresenterForTesting (std::function<void (const juce::String& promptName)> presenter);
} // namespace olvex::usb
