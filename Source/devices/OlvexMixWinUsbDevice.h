#pragma once

#include "devices/MixParameterData.h"
#include "devices/MixParameterInterface.h"
#include "devices/MixUsbProtocol.h"
#include "devices/PriorityRecursiveMutex.h"
#include "usb/MacWinUsbDevice.h"
#include "usb/RegistryFamilyContracts.h"
#include "usb/UsbDeviceOwner.h"

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <deque>

namespace olvex::test
{
struct MixDeviceAccess;
}

/** The driver object of one Mix (UsbDeviceId 4) or Mix Screen (5) in its normal mode.

    The constructor opens the bulk transport and reads the three information packets. Once the
    registry has filed it (initialize: the table rows read from the device; the thread started),
    the poll thread "OlvexMixWinUsbDevice" runs a pass every 13 ms: the queued screen operations,
    the table rows the pages changed, the knob and button poll, and every 75th good pass a
    heartbeat. Failed passes lead to a rate-limited recovery attempt.

    Threads and locks: every USB exchange holds the device I/O mutex (a screen image holds it for
    the whole image); the table and the screen queue have mutexes of their own, never held while
    waiting for the I/O mutex except by initialize, whose reads run inside the table mutex. Input
    changes reach the one listener through the AsyncUpdater, on the message thread. */
class OlvexMixWinUsbDevice : public MacWinUsbDevice,
                             public MixParameterInterface,
                             public IRegistryMixDevice,
                             public IClosesConnectionOnRemoval,
                             public juce::AsyncUpdater,
                             public juce::Thread,
                             private juce::Thread::Listener
{
public:
    /** One queued screen request: an image (its own copy of the JPEG bytes) at a pixel position,
        or a parameter write. An operation is an image exactly when its block is not empty. */
    struct ScreenOp
    {
        juce::MemoryBlock image;
        juce::uint32 x = 0;
        juce::uint32 y = 0;
        juce::uint32 address = 0;
        juce::uint32 value = 0;

        bool isImage() const { return image.getSize() > 0; }
    };

    OlvexMixWinUsbDevice (juce::String path, juce::String serial, UsbDeviceId id, IUsbDeviceReconnect* owner);
    ~OlvexMixWinUsbDevice() override;

    // OlvexUsbDevice / IDeviceFirmwareUpdate
    /** Flashes the built-in image (blocking, on the firmware thread). */
    bool updateDeviceFirmware() override { return updateFirmware(); }
    juce::String getDeviceSerialNumber() override { return getSerialNumber(); }
    int getPreFlashDelayMs() override { return 8000; }
    int getPostFlashDelayMs() override { return 3000; }
    juce::String getSerialNumber() override;
    bool reopenHandlesAfterResume() override;

    // MacWinUsbDevice
    void deviceSpecificConnect() override;
    void applyPipePolicies() override;
    /** The transport saw a run of failed writes: the next pass attempts a recovery. */
    void requestConnectionRecovery() override;

    // MixParameterInterface
    void addListener (MixParameterInterface::Listener* listener) override;
    void removeListener (MixParameterInterface::Listener* listener) override;
    unsigned getParameter (unsigned const& address) override;
    void setParameter (unsigned const& address, unsigned const& value) override;
    unsigned getParameter (OlvexMixParameters row) override;
    void setParameter (OlvexMixParameters row, unsigned value) override;
    int getEncoderValue (unsigned knob) override;
    int getButtonState (int button) override;
    void transferJpegFileToDevice (unsigned char* jpeg, unsigned size, unsigned x, unsigned y) override;
    void shutDownScreen() override;
    void deSuspendScreen() override;
    void powerUpScreen (int) override {}
    /** The brightness last read from the device or asked for (by a row write or a screen write). */
    unsigned getScreenBrightness() override;
    void setScreenBrightness (int const& brightness) override;
    /** Stops the poll thread for good and uploads the animation (0x81 words); the caller's
        progress rises towards 1 as chunks are accepted and is 1 only on success. */
    bool updateSplashAnimation (juce::InputStream* animation, std::atomic<double>& progress) override;
    /** Stops the poll thread for good and flashes the built-in image (0x80 words). */
    bool updateFirmware() override;
    juce::String getFirmwareString() override;
    std::uint16_t getFirmwareBuild() override;
    std::uint16_t getSplashAnimationVersion() override;

    // IRegistryMixDevice
    /** Rebuilds the eleven table rows, each read from the device, then applies the pipe policies. */
    void initialize() override;
    void startPollThreadIfStopped() override;
    /** The request is not acted on inside the constructor (that runs on the message thread and
        would bypass the firmware gate): the registry sends such a device down the firmware
        queue like one with another build. */
    bool firmwareUpdateRequestedByDevice() override { return infoBlock.firmwareUpdateRequired(); }
    void requestPostResumeProbe() override { resumeProbeRequested = true; }
    MixParameterInterface* mixParameterInterface() override { return this; }

    // IClosesConnectionOnRemoval
    /** Stops the poll thread, sends what is still queued for the screen, then closes the handle
        under the I/O mutex (so an upload running meanwhile fails at its next exchange). */
    void closeConnection() override;

    /** Queues a screen operation (any thread); beyond 64 the oldest image, else the oldest
        operation, is dropped first. */
    void queueScreenOp (ScreenOp op);

    /** Sends the queued screen operations in order. True when the queue ran empty; false when a
        write failed, which discards the rest of that image and everything queued. */
    bool sendPendingScreenOps();

    /** One 8-byte write {0x04000000 | address, value} under the I/O mutex. */
    bool usbSetParameter (unsigned address, unsigned value);

    /** The recovery back-off now in force, in milliseconds. */
    int getRecoveryBackoffMs() const { return recoveryBackoffMs.load(); }

    /** Registers the four personalities (Mix and Mix Screen, each also in flash mode) with the
        device factory. Called once at start-up. */
    static void registerWithFactory();

    static constexpr int pollIntervalMs = 13;
    static constexpr int heartbeatPeriod = 75;
    static constexpr int maxScreenOps = 64;
    static constexpr int failedPassesBeforeRecovery = 3;
    static constexpr juce::uint32 failureRunBeforeRecoveryMs = 5000;
    static constexpr int initialRecoveryBackoffMs = 2000;
    static constexpr int maxRecoveryBackoffMs = 30000;
    /** Longest wait for the poll thread to stop; a pass is bounded by its transfers' time-outs. */
    static constexpr int threadStopLimitMs = 3000;

private:
    friend struct olvex::test::MixDeviceAccess;

    void run() override;
    void handleAsyncUpdate() override;
    void exitSignalSent() override { wakeEvent.signal(); }

    void usbInitialize();
    /** One pass of the poll loop: resume probe, screen, pending rows, input poll, heartbeat,
        failure accounting and recovery. */
    void pollPass();
    unsigned readParameterFromDevice (unsigned address);
    bool checkParameters();
    /** False when the poll write failed or nothing came back. */
    bool pollInput();
    bool writeWordAlone (juce::uint32 word, int site);
    bool sendImage (const ScreenOp& op);
    void runResumeProbe();
    void attemptConnectionRecovery();
    /** The handle rebuild, which this platform cannot do: records that on the transport. */
    void rebuildHandle();
    /** Asks the poll thread to stop and waits for it at most limitMs. */
    bool stopPollThread (int limitMs);
    bool upload (juce::InputStream& image, olvex::mix::UploadScheme scheme, std::atomic<double>* progress);
    void dropScreenOps();
    void closeHandle();

    juce::uint32 commandBuffer[olvex::mix::commandBufferWords] {};
    juce::uint32 replyBuffer[olvex::mix::replyWords] {};
    uint8_t* commandBytes() { return reinterpret_cast<uint8_t*> (commandBuffer); }

    PriorityRecursiveMutex ioMutex;
    MixParameterData parameterData;
    std::atomic<MixParameterInterface::Listener*> listener { nullptr };

    std::atomic<bool> statusChanged { false };
    std::atomic<bool> resumeProbeRequested { false };
    std::atomic<bool> recoveryRequested { false };

    std::array<std::atomic<int8_t>, olvex::mix::knobCount> encoders {};
    std::array<std::atomic<uint8_t>, olvex::mix::buttonCount> buttons {};
    juce::uint32 lastEncoderWord = 0;
    juce::uint32 lastButtonWord = 0;

    int readFailures = 0;

    // Poll-thread bookkeeping.
    int consecutiveFailedPasses = 0;
    juce::uint32 firstFailureMs = 0;
    int passesSinceHeartbeat = 0;
    std::atomic<juce::int64> passesCompleted { 0 };

    std::atomic<int> recoveryBackoffMs { initialRecoveryBackoffMs };
    juce::uint32 recoveryAllowedFromMs = 0;
    std::atomic<int> recoveryAttempts { 0 };

    juce::String initFailureText;
    olvex::mix::InfoBlock infoBlock;
    juce::String deviceSerialNumber;

    PriorityRecursiveMutex screenQueueMutex;
    std::deque<ScreenOp> screenOps;

    juce::WaitableEvent wakeEvent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexMixWinUsbDevice)
};
