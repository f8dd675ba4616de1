#pragma once

#include "usb/UsbBackend.h"
#include "usb/UsbDevice.h"
#include "usb/WinLastError.h"

#include <memory>

/** Transport of the wired devices that talk over vendor bulk pipes (Mic, Studio, Mix, Mix
    Screen, Studio companion): one claimed interface, bulk OUT 0x03 and bulk IN 0x83, a per-object
    transfer time-out, a net count of failed writes that triggers a handle rebuild, and a guarded
    path that asks the owner to re-enumerate a device whose transfers keep failing.

    The transfers take no lock: each family serialises all transfers of one object under its
    own mutex. */
class MacWinUsbDevice : public OlvexUsbDevice
{
public:
    MacWinUsbDevice (juce::String devicePath, juce::String serial, UsbDeviceId id, IUsbDeviceReconnect* owner);
    ~MacWinUsbDevice() override;

    virtual void deviceSpecificConnect() {}
    virtual void applyPipePolicies() {}
    virtual void requestConnectionRecovery();
    virtual bool readTimeoutIsFailure() { return false; }
    virtual bool resetPipesOnTransferError() { return true; }
    virtual bool recoverOnFirstFailure() { return false; }

    /** Selects alternate setting 0 of the claimed interface, waits for the millisecond counter
        to move on, then selects setting 1 (the bulk families' connect step); each result
        becomes the last error. */
    void cycleAlternateSetting();

    /** One bulk OUT transfer of exactly `length` bytes; true only when all went out. */
    bool WinUsbDevice_Write (juce::uint32* words, int length, juce::String callerFile, juce::String callerLine);

    /** One bulk IN transfer of up to `length` bytes; bytes received, 0 when nothing usable came. */
    int WinUsbDevice_Read (juce::uint32* words, int length, juce::String callerFile, juce::String callerLine);

    /** Called from the family's poll loop on every pass: after 3 s of persisting removal-class
        errors, asks the owner (once per object, at most twice per serial in five minutes) to
        drop and re-enumerate the device. */
    void reconnectAfterRemovalGrace();

    /** Rate limit of re-enumerations, per serial: at most two in a five-minute window. */
    static bool reenumerateAllowed (const juce::String& serial, juce::int64 nowMs);

    static constexpr unsigned char bulkOutEndpoint = 0x03;
    static constexpr unsigned char bulkInEndpoint = 0x83;
    static constexpr int writeErrorsBeforeRecovery = 11;
    static constexpr int removalGraceMs = 3000;
    static constexpr int reenumerateWindowMs = 300000;

    void* interfaceHandle = nullptr;
    std::unique_ptr<olvex::usb::UsbDeviceHandle> deviceHandle;
    int interfaceNumber = 3;
    juce::uint32 transferTimeoutMs = 0;
    int consecutiveWriteErrors = 0;
    juce::String connectionErrorText;
    int connectionErrorCode = 0;
    bool removalErrorSeen = false;
    juce::int64 removalErrorSinceMs = 0;
    bool removalTiming = false;
    std::atomic<bool> reenumerationRequested { false };

private:
    void open();
    juce::WeakReference<IUsbDeviceReconnect> reconnectHandlerRef; // made on the constructing thread
    int transfer (unsigned char endpoint, juce::uint32* words, int length, int& moved);
    static juce::String diagnosticPrefix (const juce::String& callerFile, const juce::String& callerLine);

    JUCE_DECLARE_NON_COPYABLE (MacWinUsbDevice)
};

/** Source position of a transfer call, for its diagnostic lines. */
#define OLVEX_USB_CALLER juce::String (__FILE__), juce::String (__LINE__)
