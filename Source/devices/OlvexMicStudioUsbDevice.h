#pragma once

#include "devices/IStudioDeviceLinkCoordination.h"
#include "devices/IStudioOutgoingActions.h"
#include "devices/MicParameterRows.h"
#include "devices/PriorityRecursiveMutex.h"
#include "devices/StudioParameterData.h"
#include "devices/StudioUsbProtocol.h"
#include "usb/MacWinUsbDevice.h"
#include "usb/RegistryFamilyContracts.h"

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace olvex
{
class ScheduledCall;
namespace test
{
struct StudioDeviceAccess;
}
} // namespace olvex

/** The driver object of one Studio (UsbDeviceId 3): the audio interface with a microphone input,
    a headphone output with an encoder knob and button, and a second USB function for a second
    computer.

    The constructor opens the bulk transport and runs the connect handshake. The registry files it
    with bringUpForFiling, which reads every table row and starts the device's thread
    "studioThread". That thread owns all USB traffic from then on: every 35 ms (28 ms after
    wake, on olvex::Clock) it ticks: every second tick it writes the rows the pages changed and
    reads back the rows the device may change itself, and refreshes the meters and spectra; every
    tick it polls the encoder. While the second-computer link runs it also polls the link every
    500 ms and sends the coordinator's payloads and keep-alives.

    Threads and locks: pages, the registry and the link coordinator call in on the message
    thread and never wait for USB: setters change the table under its mutex, commands (mute,
    noise snapshot, immediate row writes, link payloads) are queued for the thread. Every
    exchange holds the device mutex, which the message thread never takes once the thread runs;
    each transfer has the transport's time limit. Encoder reports, device-side changes, meters,
    link payloads and link silence reach the message thread through the AsyncUpdater, where the
    listener, the outgoing actions and the link listener are called. */
class OlvexMicStudioUsbDevice : public MacWinUsbDevice,
                                public MicParameterRows,
                                public IRegistryStudioDevice,
                                public IStudioDeviceLinkCoordination,
                                public juce::AsyncUpdater,
                                private juce::Thread
{
public:
    OlvexMicStudioUsbDevice (juce::String path, juce::String serial, IUsbDeviceReconnect* owner);
    ~OlvexMicStudioUsbDevice() override;

    // OlvexUsbDevice / IDeviceFirmwareUpdate
    /** Stops the device thread for good (2 s at most; false when it did not stop), and flashes
        the built-in image. Blocking; runs on the firmware thread. */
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
    bool recoverOnFirstFailure() override { return true; }

    // MicParameterInterface (message thread); the parameter getters and setters are MicParameterRows'
    void performCommand (MicAudioCommands command) override;
    MicMeterRecord getMeterData() override;
    MicSpectrum getInputSpectrum() override;
    MicSpectrum getNoiseSpectrum() override;
    juce::String getFirmwareString() override;
    // The thread has listeners of its own.
    using MicParameterRows::addListener;
    using MicParameterRows::removeListener;
    /** Queues the write of the mute word (0 or 1); a write that fails is tried again. */
    void setMuteStateFromAppUI (bool const& muted) override;
    bool isMicCompliant() override { return false; }

    // IRegistryStudioDevice (message thread)
    int getFirmwareBuild() override { return buildNumber; }
    /** The request is not acted on inside the constructor (the factory runs it on the message
        thread, outside the firmware gate): the registry treats such a Studio like one with a
        wrong build, so the flash goes through the firmware queue and its thread. */
    bool firmwareUpdateRequestedByDevice() override { return flashRequested.load(); }
    void bringUpForFiling() override;
    unsigned getRowValue (unsigned row) override;
    /** Stores the value and has the device thread write it before its next tick. */
    void storeAndSendRow (unsigned row, unsigned value) override;
    IStudioOutgoingActions* getOutgoingActions() override { return outgoingActions; }
    void setOutgoingActions (IStudioOutgoingActions* target) override { outgoingActions = target; }
    MicParameterInterface* studioParameterInterface() override { return this; }
    IStudioDeviceLinkCoordination* linkCoordination() override { return this; }
    bool getRowValueForAddress (unsigned address, unsigned& value) override;
    /** Queued for the device thread like the other commands. */
    void sendRowValue (unsigned row, unsigned value) override;
    int getProfileVersionOnDevice() override { return olvex::studio::profileVersion (appInfo); }
    void startTicking (int intervalMs) override { startTimer (intervalMs); }
    void stopTicking() override { stopTimer(); }
    bool finishQueuedCommands (int limitMs) override;

    // IStudioDeviceLinkCoordination (message thread)
    void startLinkCoordinationThread() override;
    void stopLinkCoordinationThread() override;
    void setNewSecondPCAppAssignment (unsigned char const* data, unsigned length) override;
    void setLinkCoordinationListener (LinkCoordinationListener* listener) override;

    /** Starts (or restarts) ticking every intervalMs: 35 after filing, 28 after wake. */
    void startTimer (int intervalMs);
    /** Stops ticking; queued commands are still carried out. */
    void stopTimer();

    // Exchanges. Each holds the device mutex; they run on the device thread, or on the caller's
    // thread while that thread is stopped (filing, firmware, tests).
    unsigned usbGetParameter (unsigned address);
    bool usbSetParameter (unsigned address, unsigned value);
    bool usbGetStatus();
    void usbSaveNoiseSpectrum();
    /** Refuses (sends nothing for) a length above 508. */
    void SendUsbPassthrough (unsigned char const* data, unsigned length);
    bool usbUpdateFirmware();

    /** Registers the Studio with the device factory. Called once at start-up. */
    static void registerWithFactory();

    static constexpr int threadStopLimitMs = 2000;
    static constexpr int maxRebuildBackoffMs = 30000;
    static constexpr int minRebuildBackoffMs = 2000;
    static constexpr int failedRebuildsBeforePrompt = 3;
    static constexpr size_t maxQueuedCommands = 32;
    static constexpr size_t maxQueuedLinkPayloads = 8;

private:
    friend struct olvex::test::StudioDeviceAccess;

    /** How one parameter write ended. */
    enum class WriteOutcome
    {
        confirmed,
        transportFailed,   // a transfer failed or nothing came back: try again later
        refused,           // ten confirmations carried another value: the device keeps its own
        notSent            // in recovery
    };

    struct SetResult
    {
        WriteOutcome outcome = WriteOutcome::notSent;
        unsigned deviceValue = 0; // refused: the value the device confirmed last
    };

    // Commands the message thread queues for the device thread.
    struct WriteRow { unsigned index; };
    struct WriteValue { unsigned index; unsigned value; };
    struct WriteMute { unsigned value; };
    struct ToggleMute {};
    struct SaveNoiseSpectrum {};
    struct Passthrough { std::vector<unsigned char> payload; };
    using Command = std::variant<WriteRow, WriteValue, WriteMute, ToggleMute, SaveNoiseSpectrum, Passthrough>;

    using LinkPayload = std::array<unsigned char, olvex::studio::maxLinkPayloadBytes>;

    // juce::Thread: the device thread.
    void run() override;
    // juce::AsyncUpdater: deliveries on the message thread.
    void handleAsyncUpdate() override;

    void usbInitialize();
    void applyAppInfo (const app_info_olvex_mic_studio& info);
    unsigned tableRead (unsigned address);
    SetResult setParameterExchange (unsigned address, unsigned value);

    // Device thread.
    void timerCallback();
    bool writePass();
    bool writeRow (unsigned index, const ParameterDataStudio& row);
    bool readBackRow (unsigned index, const ParameterDataStudio& row);
    void adoptDeviceValue (unsigned index, unsigned deviceValue, unsigned sent);
    void noteDeviceChange (unsigned index, unsigned value);
    bool statusPass();
    bool statusRead();
    void encoderPoll();
    void recoveryStep();
    void linkLoop();
    void pollLink();
    void runQueuedCommands();
    void carryOut (const Command& command);
    bool writeMuteWord (unsigned value);
    /** A row value the registry has written directly; the row takes it once confirmed. */
    void writeValueNow (unsigned index, unsigned value);
    void toggleMute();

    // Message thread.
    void handleEncoderReport (const olvex::studio::EncoderReport& report);
    void pressAndHoldTimerExpired();
    unsigned readRow (unsigned row) override;
    void storeAndMirror (unsigned row, unsigned word, bool isFloatAudioSetter) override;
    void queue (Command command);
    bool onDeviceThread() const;
    bool stopDeviceThread (int limitMs);
    void startDeviceThread();
    void requestWake();

    juce::uint8* bufferBytes() { return reinterpret_cast<juce::uint8*> (transferBuffer); }

    StudioParameterData parameterData;
    std::atomic<int> tableReadFailures { 0 };

    PriorityRecursiveMutex deviceLock; // every exchange, the transfer buffer, the recovery state
    juce::uint32 transferBuffer[olvex::mic::transferBufferWords] {};
    juce::uint32 encoderReply[olvex::studio::encoderReplyBufferBytes / 4] {};

    app_info_olvex_mic_studio appInfo;
    int buildNumber = 0;
    std::atomic<bool> flashRequested { false };

    mutable std::mutex recordsLock;
    olvex::studio::StatusRecords records;

    // Message thread.
    LinkCoordinationListener* linkListener = nullptr;
    IStudioOutgoingActions* outgoingActions = nullptr;
    bool encoderPressed = false;
    bool longPressFired = false;
    std::unique_ptr<olvex::ScheduledCall> pressAndHoldCall;

    // Device thread -> message thread.
    std::mutex deliveriesLock;
    std::deque<olvex::studio::EncoderReport> encoderReports;
    std::deque<LinkPayload> linkPayloads;
    std::deque<bool> quickPresses;    // the mute state after a toggle
    int linkSilenceNotices = 0;
    bool volatileChangePending = false;
    std::optional<float> headphoneLevelFromDevice;

    // Message thread -> device thread.
    std::mutex commandsLock;
    std::deque<Command> commands;
    bool commandRunning = false;          // under commandsLock
    juce::WaitableEvent commandsFinished; // signalled after each command
    juce::WaitableEvent wakeUp;

    // Device thread.
    std::atomic<bool> ticking { false };
    std::atomic<int> tickPeriodMs { olvex::studio::tickIntervalMs };
    std::atomic<bool> tickScheduleReset { false }, linkScheduleReset { false };
    std::atomic<juce::int64> tickScheduleFromMs { 0 }, linkScheduleFromMs { 0 };
    std::atomic<bool> linkActive { false };
    std::atomic<int> wakeRequests { 0 }, wakeRequestsSeen { 0 };
    juce::uint8 writeCountdown = olvex::studio::countdownStart;
    juce::uint8 statusCountdown = olvex::studio::countdownStart;
    std::optional<unsigned> muteToWrite;     // a mute write that failed, tried again next pass
    std::atomic<int> loopsSinceGoodPassthrough { 0 };
    int failedLinkPolls = 0;
    std::atomic<int> ticksRun { 0 };
    std::atomic<juce::int64> waitingUntilMs { -1 }; // clock time the thread waits for now

    // Recovery.
    std::atomic<bool> recoveryRequested { false };
    std::atomic<int> rebuildBackoffMs { 0 };
    juce::int64 lastRebuildAttemptMs = 0;
    int failedRebuilds = 0;
    juce::String initFailureText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexMicStudioUsbDevice)
};
