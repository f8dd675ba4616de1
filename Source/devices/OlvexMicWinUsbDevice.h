#pragma once

#include "devices/IStudioOutgoingActions.h"
#include "devices/MicParameterData.h"
#include "devices/MicParameterRows.h"
#include "devices/MicUsbProtocol.h"
#include "devices/PriorityRecursiveMutex.h"
#include "usb/MacWinUsbDevice.h"
#include "usb/RegistryFamilyContracts.h"

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace olvex::test
{
struct MicDeviceAccess;
}

/** The driver object of one Mic (UsbDeviceId 1, or 0 in its compatibility mode).

    The constructor opens the bulk transport and runs the connect handshake. Once the registry
    has filed it (bringUpForFiling: table rows created, thread started), the poll thread
    "OlvexMicWinUsbDevice" loads every parameter once and then, every 25 ms, writes the rows the
    pages changed, reads back the rows the device may change itself and refreshes the meters and
    spectra.

    Threads and locks: pages call the MicParameterInterface on the message thread; the setters
    only update the table under its mutex and mark the row pending. Every USB exchange holds the
    status lock (which also guards the transfer buffer); the meter records have a lock of their
    own, so the pages never wait for USB traffic to read them. The table mutex and the status
    lock are never held together, and the table mutex never during USB traffic. While a firmware
    upload runs, the message thread's exchanges (noise snapshot, resume) are skipped rather than
    queued behind it. Device-side changes reach the listener through the AsyncUpdater, on the
    message thread. */
class OlvexMicWinUsbDevice : public MacWinUsbDevice,
                             public MicParameterRows,
                             public IRegistryMicDevice,
                             public juce::AsyncUpdater,
                             public juce::Thread
{
public:
    OlvexMicWinUsbDevice (juce::String path, juce::String serial, IUsbDeviceReconnect* owner, bool compliant);
    ~OlvexMicWinUsbDevice() override;

    // OlvexUsbDevice / IDeviceFirmwareUpdate
    /** Stops the poll thread for good and flashes the built-in image, each transfer under the
        upload's own time limit. Blocking; runs on the firmware thread. */
    bool updateDeviceFirmware() override;
    juce::String getDeviceSerialNumber() override { return getSerialNumber(); }
    juce::String getSerialNumber() override;
    bool reopenHandlesAfterResume() override;

    // MacWinUsbDevice
    void deviceSpecificConnect() override;
    void applyPipePolicies() override;
    void requestConnectionRecovery() override;
    bool readTimeoutIsFailure() override { return true; }
    bool resetPipesOnTransferError() override { return false; }

    // MicParameterInterface; the parameter getters and setters are MicParameterRows'
    void performCommand (MicAudioCommands command) override;
    MicMeterRecord getMeterData() override;
    MicSpectrum getInputSpectrum() override;
    MicSpectrum getNoiseSpectrum() override;
    juce::String getFirmwareString() override;
    // The thread has listeners of its own.
    using MicParameterRows::addListener;
    using MicParameterRows::removeListener;
    void restoreUsbModeAfterPendingWrites (unsigned mode) override;
    bool isMicCompliant() override { return compliant; }

    /** On the poll thread: stores and writes at once. Elsewhere: stores and marks the row to be
        sent on the next pass even when it equals the last confirmed value. Never mirrors into
        the model or calls a listener. */
    void setParameterUWithoutDelay (MicAudioParameters index, unsigned value);

    /** The write pass and read-back; poll thread only. */
    void checkParameters();

    // Exchanges; each holds the status lock for its whole exchange.
    unsigned usbGetParameter (unsigned address);
    bool usbSetParameter (unsigned address, unsigned value);
    bool usbGetStatus (unsigned sub);
    void usbSaveNoiseSpectrum();

    /** Flashes the built-in image (see updateDeviceFirmware for the caller's duties). */
    bool usbUpdateFirmware();

    // IRegistryMicDevice
    int getFirmwareBuild() override { return buildNumber; }
    /** The request is not acted on inside the constructor (that runs on the message thread and
        would bypass the firmware gate): the registry treats such a Mic like one with a wrong
        build, so the flash goes through the firmware queue and its thread. */
    bool firmwareUpdateRequestedByDevice() override { return flashRequested.load(); }
    bool bringUpForFiling (std::function<void()> firstReadComplete, int threadStopLimitMs) override;
    app_info_olvex_mic getAppInfo() override { return appInfo; }
    IStudioOutgoingActions* getOutgoingActions() override { return outgoingActions; }
    void setOutgoingActions (IStudioOutgoingActions* target) override { outgoingActions = target; }
    MicParameterInterface* micParameterInterface() override { return this; }
    bool suspendForSleep (int threadStopLimitMs) override;
    void resumeAfterSleep() override;

    /** The recovery back-off now in force, in milliseconds (0 before the first attempt). */
    int getRecoveryBackoffMs() const { return recoveryBackoffMs.load(); }

    /** Registers the Mic's two personalities (compatibility mode and normal) with the device
        factory. Called once at start-up. */
    static void registerWithFactory();

    static constexpr int pollIntervalMs = 25;
    static constexpr int maxRecoveryBackoffMs = 30000;
    static constexpr int minRecoveryBackoffMs = 2000;

private:
    friend struct olvex::test::MicDeviceAccess;

    void run() override;
    void handleAsyncUpdate() override;

    void usbInitialize();
    bool loadParametersFromDevice();
    unsigned loadReader (unsigned address);
    void statusPass();
    void restoreUsbModeIfSettled();
    unsigned readRow (unsigned row) override;
    void storeAndMirror (unsigned row, unsigned word, bool isFloatAudioSetter) override;
    void mirrorIntoModel (unsigned address, unsigned word);
    bool onPollThread() const;
    uint8_t* bufferBytes() { return reinterpret_cast<uint8_t*> (transferBuffer); }

    const bool compliant;

    MicParameterData parameterData;
    app_info_olvex_mic appInfo;
    std::function<void()> initialReadCallback; // the registry's, called once the first read is done
    std::atomic<bool> initialReadComplete { false };
    std::atomic<bool> initialReadCallbackPending { false };
    IStudioOutgoingActions* outgoingActions = nullptr;

    PriorityRecursiveMutex statusLock;
    juce::uint32 transferBuffer[olvex::mic::transferBufferWords] {};

    int buildNumber = 0;
    std::atomic<bool> flashRequested { false };
    std::atomic<bool> uploadRunning { false };

    mutable std::mutex recordsLock; // the three records below; never held during USB traffic
    MicMeterRecord meterData {};
    MicSpectrum inputSpectrum {};
    MicSpectrum noiseSpectrum {};


    std::atomic<bool> volatileChangePending { false };
    std::atomic<bool> headphoneChangePending { false };
    std::atomic<bool> headphoneFollowUp { false };
    std::atomic<float> headphoneLevelForSink { 0.0f };

    std::atomic<bool> usbModeRestoreArmed { false };
    std::atomic<unsigned> usbModeToRestore { 0 };

    int loadFailureCount = 0;
    std::atomic<int> recoveryBackoffMs { 0 };
    juce::int64 lastRecoveryAttemptMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexMicWinUsbDevice)
};

/** The short-lived object opened on a Mic in firmware-flash mode once the user has confirmed its
    update: it flashes the built-in image over HID class requests on interface 3, the legacy
    Mic's chunk scheme, and is dropped afterwards. The Mic restarts on its own and arrives again
    as an ordinary Mic. Its serial is the cleaned serial of its path. */
class OlvexMicHidWinUsbDevice : public MacWinUsbDevice, public IUsbDeviceReconnect
{
public:
    explicit OlvexMicHidWinUsbDevice (juce::String path);
    void usbDeviceReconnect (juce::String) override {}

    /** Blocking; runs on the firmware thread. */
    bool updateDeviceFirmware() override;
    juce::String getDeviceSerialNumber() override { return pathSerial; }

    PriorityRecursiveMutex transferLock;

private:
    juce::String pathSerial;
};

/** Process-wide count of failed HID input-report reads of HIDReceiveForMicrophone. */
extern int receiveErrorCount;

/** Reads one 64-byte HID input report of the Mic's interface 3 (GET_REPORT, no time-out). 64 on
    success; otherwise counts an error and returns the transfer's result; -1 for a null handle. */
int HIDReceiveForMicrophone (unsigned char* buffer, olvex::usb::UsbDeviceHandle* handle);
