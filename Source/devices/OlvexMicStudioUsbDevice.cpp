/*
 * Runs a Studio over USB, with one thread for the regular transfers. Calls on the message thread
 * change rows in parameterData or queue commands; run() carries out the queue, then the tick
 * (write pass, status, encoder poll), then the link poll. What the device reports is collected
 * under deliveriesLock and reaches the listeners through handleAsyncUpdate on the message thread.
 * deviceLock covers an exchange together with transferBuffer, which carries both command and
 * reply. The constructor reads the information block; bringUpForFiling then loads the table and
 * starts the ticks. Once recoveryRequested is set, the regular exchanges return without a
 * transfer.
 */
#include "devices/OlvexMicStudioUsbDevice.h"

#include "BinaryData.h"
#include "common/Clock.h"
#include "devices/BulkFirmwareUpload.h"
#include "devices/StudioLinkTracking.h"
#include "diagnostics/OlvexLog.h"
#include "parameters/MicTreeData.h"
#include "usb/DevicePath.h"
#include "usb/DeviceReadinessRegistry.h"
#include "usb/DeviceReportLines.h"
#include "usb/UsbDeviceFactory.h"

#include <bit>
#include <cstring>

using namespace olvex;
using namespace olvex::mic;
using namespace olvex::studio;

namespace
{
// Call sites named in the transport's error lines.
const juce::String sourceName ("OlvexMicStudioUsbDevice");
juce::String site (int n) { return juce::String (n); }

constexpr unsigned headphoneRow = (unsigned) MicAudioParameters::HeadphoneLevel;
// A complete info reply is the header word plus the block; usbInitialize refuses anything shorter.
constexpr int appInfoReplyBytes = 4 + (int) sizeof (app_info_olvex_mic_studio);

} // namespace

// The information exchange runs only when the base class did not report a failed connection. A
// failure is recorded in connectionFailed rather than thrown, and the device thread is not started
// here. The table's reader calls back into this object through tableRead.
OlvexMicStudioUsbDevice::OlvexMicStudioUsbDevice (juce::String path, juce::String serial, IUsbDeviceReconnect* owner)
    : MacWinUsbDevice (path, serial, UsbDeviceId::Studio, owner),
      juce::Thread ("studioThread"),
      parameterData ([this] (unsigned address) { return tableRead (address); })
{
    if (! connectionFailed)
        usbInitialize();
}

OlvexMicStudioUsbDevice::~OlvexMicStudioUsbDevice()
{
    // Every transfer of the thread has a time limit and the thread looks at its exit flag
    // between exchanges, so this wait is short.
    signalThreadShouldExit();
    // Ends a wait in run() at once; without it the thread would see the exit flag only when its
    // wait ran out.
    requestWake();
    waitForThreadToExit (-1);
    // Comes after the join, because a running thread could trigger another update behind it.
    cancelPendingUpdate();
    // The hold call captures this, so it is dropped before the members go.
    pressAndHoldCall.reset();
}

//==============================================================================
void OlvexMicStudioUsbDevice::usbInitialize()
{
    deviceSpecificConnect();
    applyPipePolicies();

    juce::String failedStep;
    {
        // Reset, request and reply form one exchange: the lock is held until the block is decoded,
        // since the reply sits in the shared transferBuffer.
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        transferBuffer[0] = cmdReset;
        if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (1)))
            failedStep = "CMD_RESET write";
        else
        {
            // The chain stops at the first step that fails, and failedStep names it. The header is
            // tested before the length, so a foreign answer is reported with its word and its byte
            // count.
            transferBuffer[0] = cmdInfoGet;
            int received = 0;
            if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (2)))
                failedStep = "CMD_INFO_GET write";
            else if ((received = WinUsbDevice_Read (transferBuffer, transferBufferBytes, sourceName, site (3))) == 0)
                failedStep = "info read";
            else if (transferBuffer[0] != infoReplyHeader)
                failedStep = "info header 0x" + juce::String::toHexString ((int) transferBuffer[0]) + " (" + juce::String (received) + " bytes)";
            else if (received < appInfoReplyBytes)
                failedStep = "info read (" + juce::String (received) + " bytes)"; // a cut block would invent a build
            else
                applyAppInfo (appInfoFromReply (bufferBytes()));
        }
    }

    // An empty text means that the block was applied. Otherwise the object stays constructed but
    // marked as failed, with the step and the error code kept for later display.
    if (failedStep.isNotEmpty())
    {
        initFailureText = failedStep + ", err " + juce::String (connectionErrorCode);
        connectionFailed = true;
        lastErrorText = "app info read failed: " + initFailureText;
        return;
    }

    // Flashing here would run on the message thread, outside the firmware gate: the registry
    // sends a Studio that asks for its image down the firmware queue instead.
    if (updateRequested (appInfo))
        flashRequested = true;
}

void OlvexMicStudioUsbDevice::applyAppInfo (const app_info_olvex_mic_studio& info)
{
    // Version and build are taken over even when the serial turns out unusable; the early return
    // below concerns the serial only.
    appInfo = info;
    buildNumber = mic::firmwareBuild (info.version);

    juce::String infoSerial;
    if (! appInfoSerial (info, infoSerial))
        return; // a byte of 128 or more: both serials stay as they are
    // The block is outside input: it replaces the placeholder only when it is a serial the
    // scanner would accept from a descriptor.
    if (serialNumber == "####" && usb::isUsableSerial (infoSerial.toStdString()))
        serialNumber = infoSerial;
}

void OlvexMicStudioUsbDevice::deviceSpecificConnect()
{
    if (deviceHandle == nullptr)
        return;
    // A failed cycle is only logged. Whether the device can be used is decided by the reset and
    // info exchange that follows in usbInitialize.
    cycleAlternateSetting();
    if (winLastError != 0)
        usb::addUsbInfoLine ("Error: OlvexMicStudioUsbDevice WinUsb_SetCurrentAlternateSetting: " + juce::String (winLastError));
}

void OlvexMicStudioUsbDevice::applyPipePolicies()
{
    transferTimeoutMs = (juce::uint32) pipeTimeoutMs;
}

juce::String OlvexMicStudioUsbDevice::getSerialNumber()
{
    return serialNumber;
}

//==============================================================================
unsigned OlvexMicStudioUsbDevice::tableRead (unsigned address)
{
    // A device that failed two reads in a row is not asked again during this load.
    if (tableReadFailures.load() >= 2)
        return noValue;
    // The counter holds failures in a row: fail, success, fail, fail gives 1, 0, 1, 2. From then
    // on the rest of the rows load as noValue without a transfer, until bringUpForFiling sets it
    // back to 0.
    const auto v = usbGetParameter (address);
    tableReadFailures = v == noValue ? tableReadFailures.load() + 1 : 0;
    return v;
}

unsigned OlvexMicStudioUsbDevice::usbGetParameter (unsigned address)
{
    if (recoveryRequested.load())
        return noValue;
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    // A get is answered with the set opcode and the same address: for address 0x12 the command is
    // 0xA3000012 and the expected reply header 0xA4000012. Matching the whole word keeps the value
    // of another parameter from being returned.
    const auto expected = cmdSetParameter | (address & addressMask);
    transferBuffer[0] = cmdGetParameter | (address & addressMask);
    if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (10)))
        return noValue;
    // Stale replies of an earlier exchange are skipped.
    for (int read = 0; read < getParameterReads; ++read)
    {
        // A short or missing reply ends the get at once; only complete replies with another header
        // use up the four reads.
        if (WinUsbDevice_Read (transferBuffer, replyBytes, sourceName, site (11)) != replyBytes)
            return noValue;
        if (transferBuffer[0] == expected)
            return transferBuffer[1];
    }
    return noValue;
}

// Writes a value and reads it back, up to ten times, until the device returns the same value. The
// result separates three cases the callers treat differently: confirmed, refused with the value
// the device keeps, and a failed transport. During recovery nothing is sent.
OlvexMicStudioUsbDevice::SetResult OlvexMicStudioUsbDevice::setParameterExchange (unsigned address, unsigned value)
{
    if (recoveryRequested.load())
    {
        // Kept for the write pass once the device answers again; an address without a row (the
        // mute word) changes nothing.
        bool stored = false;
        parameterData.forEachRow ([&] (unsigned, ParameterDataStudio& row) {
            if (stored || row.address != address)
                return;
            row.value = value;
            row.pending = true;
            stored = true;
        });
        return {};
    }

    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    const auto header = cmdSetParameter | (address & addressMask);
    // Holds the last differing value the device returned for this address. It stays empty when no
    // reply ever matched, and that decides between refused and transportFailed after the loop.
    std::optional<unsigned> confirmedOther;
    // The exit flag concerns only the device thread. A call from another thread runs to its end
    // even if that flag is still set.
    const bool mayBeStopped = onDeviceThread();

    for (int attempt = 0; attempt < setParameterAttempts; ++attempt)
    {
        if (mayBeStopped && threadShouldExit())
            return { WriteOutcome::transportFailed, 0 };
        transferBuffer[0] = header;
        transferBuffer[1] = value;
        if (! WinUsbDevice_Write (transferBuffer, 8, sourceName, site (20)))
            return { WriteOutcome::transportFailed, 0 };
        transferBuffer[0] = cmdGetParameter | (address & addressMask);
        if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (21)))
            return { WriteOutcome::transportFailed, 0 };
        if (WinUsbDevice_Read (transferBuffer, replyBytes, sourceName, site (22)) != replyBytes)
            return { WriteOutcome::transportFailed, 0 };
        // A stale reply of an earlier exchange gets one more read.
        if (transferBuffer[0] != header && WinUsbDevice_Read (transferBuffer, replyBytes, sourceName, site (23)) != replyBytes)
            continue;
        // Still no matching reply: the next attempt starts over with the write, not just with the
        // read.
        if (transferBuffer[0] != header)
            continue;
        // If 12 is written and the device keeps 10, all ten attempts read 10 and the result is
        // refused with 10; a device that takes the value late is confirmed on a later attempt.
        if (transferBuffer[1] == value)
            return { WriteOutcome::confirmed, value };
        confirmedOther = transferBuffer[1];
    }

    const auto text = "Failed to write studio parameter: " + juce::String (address) + " to device with value: " + juce::String (value);
    usb::addDeviceInfoLine (text);
    usb::addUsbInfoLine (text);
    if (! confirmedOther)
        return { WriteOutcome::transportFailed, 0 };
    return { WriteOutcome::refused, *confirmedOther };
}

bool OlvexMicStudioUsbDevice::usbSetParameter (unsigned address, unsigned value)
{
    return setParameterExchange (address, value).outcome == WriteOutcome::confirmed;
}

// Leaves the reply in transferBuffer, so a caller that wants to decode it has to hold deviceLock
// around this call and the decoding, as statusRead does.
bool OlvexMicStudioUsbDevice::usbGetStatus()
{
    if (recoveryRequested.load())
        return false;
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    transferBuffer[0] = studio::cmdStatusGet;
    if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (30)))
        return false;
    return WinUsbDevice_Read (transferBuffer, statusReplyBytes, sourceName, site (31)) == statusReplyBytes;
}

bool OlvexMicStudioUsbDevice::statusRead()
{
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    if (! usbGetStatus())
        return false;
    const auto fresh = statusFromReply (bufferBytes());
    // Taken only for the copy and inside deviceLock. The getters take recordsLock alone, so a page
    // reading meters does not wait for a USB transfer.
    std::lock_guard<std::mutex> r (recordsLock);
    records = fresh;
    return true;
}

void OlvexMicStudioUsbDevice::usbSaveNoiseSpectrum()
{
    if (recoveryRequested.load())
        return;
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    // Bytes 4-511 carry whatever the buffer held: the device reads only the command word.
    transferBuffer[0] = cmdSaveNoiseSpectrum;
    if (! WinUsbDevice_Write (transferBuffer, transferBufferBytes, sourceName, site (40)))
        usb::addUsbInfoLine ("Failed to Save noise Spectrum");
}

//==============================================================================
void OlvexMicStudioUsbDevice::bringUpForFiling()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! stopDeviceThread (threadStopLimitMs))
    {
        OlvexLog::milestone ("device", logPrefix() + ": device thread did not stop, not brought up again");
        return;
    }
    applyPipePolicies();
    {
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        std::memset (transferBuffer, 0, sizeof (transferBuffer));
    }
    // An earlier load may have left the counter at 2, and then tableRead would refuse every row
    // without asking the device.
    tableReadFailures = 0;
    parameterData.initializeParameters();
    {
        std::lock_guard<std::mutex> g (deliveriesLock);
        encoderReports.clear();
    }
    {
        std::lock_guard<std::mutex> g (commandsLock);
        // Commands queued before the reload refer to the old state of the table and are not
        // carried out.
        commands.clear();
    }
    // Fills the meter and spectrum records before the first tick; a failed read leaves them as
    // they were.
    statusRead();
    startTimer (tickIntervalMs);
}

unsigned OlvexMicStudioUsbDevice::getRowValue (unsigned row)
{
    return parameterData.read (row).value;
}

// Stores the value as pending and also queues a write, so it goes out without waiting for the
// write pass. If that command is dropped or its transfer fails, the row is still pending and the
// pass sends it.
void OlvexMicStudioUsbDevice::storeAndSendRow (unsigned row, unsigned value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    parameterData.update (row, [value] (ParameterDataStudio& r) {
        r.value = value;
        r.sentOnce = false; // sent even when it equals the last confirmed value
        r.pending = true;
    });
    queue (WriteRow { row });
}

// Takes the first row with this address. Without one it returns false and leaves value untouched.
bool OlvexMicStudioUsbDevice::getRowValueForAddress (unsigned address, unsigned& value)
{
    bool found = false;
    parameterData.forEachRow ([&] (unsigned, const ParameterDataStudio& row) {
        if (! found && row.address == address)
        {
            value = row.value;
            found = true;
        }
    });
    return found;
}

// Unlike storeAndSendRow this does not touch the table. The row changes only after the exchange in
// writeValueNow, so it keeps its old value when the transfer fails.
void OlvexMicStudioUsbDevice::sendRowValue (unsigned row, unsigned value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    queue (WriteValue { row, value });
}

void OlvexMicStudioUsbDevice::writeValueNow (unsigned index, unsigned value)
{
    const auto address = parameterData.addressOf (index);
    // In recovery the exchange would store the value as pending: not written, not recorded.
    if (address == 0 || recoveryRequested.load())
        return;
    const auto result = setParameterExchange (address, value);
    if (result.outcome == WriteOutcome::refused)
    {
        // The row never held the value just written, so its own current value is passed as the
        // sent one. adoptDeviceValue then takes the device's value unless the row changes in
        // between.
        adoptDeviceValue (index, result.deviceValue, parameterData.read (index).value);
        return;
    }
    if (result.outcome != WriteOutcome::confirmed)
        return; // the row keeps its value, so the caller sees the write did not happen
    parameterData.updateIfPresent (index, [value] (ParameterDataStudio& r) {
        r.value = value;
        r.lastSent = value;
        r.sentOnce = true;
        r.pending = false;
    });
}

// Waits until the queue is empty and the last command has finished, not merely been taken out. A
// limit of 0 or less checks once. False means time ran out or the thread is not running, so
// commands may still be queued.
bool OlvexMicStudioUsbDevice::finishQueuedCommands (int limitMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, limitMs);
    for (;;)
    {
        {
            std::lock_guard<std::mutex> g (commandsLock);
            if (commands.empty() && ! commandRunning)
                return true;
        }
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline || ! isThreadRunning())
            return false;
        // Waits in slices of at most 50 ms, so a thread that stops without another signal is
        // noticed soon.
        commandsFinished.wait ((int) juce::jmin<juce::uint32> (deadline - now, 50));
    }
}

void OlvexMicStudioUsbDevice::startTimer (int intervalMs)
{
    // At least 1 ms: with a period of 0 each tick would be due again at once and run() would not
    // wait.
    tickPeriodMs = juce::jmax (1, intervalMs);
    // The schedule counts from this call, however soon the thread looks at it.
    tickScheduleFromMs = Clock::get().nowMs();
    // Set after the period and the start time, so a thread that sees the flag works out the due
    // time from the new values. A start at 1000 with 20 ms makes the first tick due at 1020.
    tickScheduleReset = true;
    ticking = true;
    startDeviceThread();
}

// Does not wait for a tick that is already running, and the thread stays alive for commands and
// the link.
void OlvexMicStudioUsbDevice::stopTimer()
{
    ticking = false;
    requestWake();
}

void OlvexMicStudioUsbDevice::requestWake()
{
    // Raised before the signal. run() copies the counter at the top of each pass, so comparing the
    // two shows whether the thread has begun a pass since the latest request.
    ++wakeRequests;
    wakeUp.signal();
}

void OlvexMicStudioUsbDevice::startDeviceThread()
{
    if (! isThreadRunning())
        startThread();
    // Needed for a thread that was already running: it may be waiting for a deadline worked out
    // from the old schedule.
    requestWake();
}

// True at once when no thread runs. After a false return the exit flag stays set, so the thread
// still ends later; until then it may be using the buffers and the table, and the callers here
// give up.
bool OlvexMicStudioUsbDevice::stopDeviceThread (int limitMs)
{
    if (! isThreadRunning())
        return true;
    signalThreadShouldExit();
    requestWake();
    return waitForThreadToExit (limitMs);
}

//==============================================================================
void OlvexMicStudioUsbDevice::run()
{
    auto& clock = Clock::get();
    juce::int64 tickDue = 0, linkDue = 0;

    while (! threadShouldExit())
    {
        wakeRequestsSeen = wakeRequests.load();
        // The owner marks a device it is removing; its transfers would only fail now.
        if (removedByOwner.load())
            return;

        runQueuedCommands();

        auto now = clock.nowMs();
        // Exchanging the flag applies a restart once; later passes go on from the previous due
        // time.
        if (tickScheduleReset.exchange (false))
            tickDue = tickScheduleFromMs.load() + tickPeriodMs.load();
        // With a 20 ms period, a tick due at 1020 that ends at 1075 makes the next one due at
        // max(1040, 1075) = 1075. One tick follows directly, and the times in between are skipped.
        if (ticking.load() && now >= tickDue && ! threadShouldExit())
        {
            timerCallback();
            ++ticksRun;
            // A late tick is not caught up by a burst of ticks.
            tickDue = juce::jmax (tickDue + tickPeriodMs.load(), clock.nowMs());
        }

        now = clock.nowMs();
        // Read once, so that the poll and the sleep time below go by the same answer even if the
        // link is stopped meanwhile.
        const bool linking = linkActive.load();
        if (linkScheduleReset.exchange (false))
            linkDue = linkScheduleFromMs.load() + linkPollIntervalMs;
        if (linking && now >= linkDue && ! threadShouldExit())
        {
            linkLoop();
            linkDue = juce::jmax (linkDue + linkPollIntervalMs, clock.nowMs());
        }

        // With nothing scheduled the thread looks again after a second at the latest; requestWake
        // ends the wait earlier.
        juce::int64 next = clock.nowMs() + 1000;
        if (ticking.load())
            next = juce::jmin (next, tickDue);
        if (linking)
            next = juce::jmin (next, linkDue);
        const auto waitMs = next - clock.nowMs();
        if (waitMs > 0)
        {
            waitingUntilMs = next;
            clock.waitFor (wakeUp, (int) waitMs);
        }
    }
}

void OlvexMicStudioUsbDevice::queue (Command command)
{
    {
        std::lock_guard<std::mutex> g (commandsLock);
        // The queue has a fixed limit, so a stalled device cannot make it grow without end. The
        // refused command is not kept, and the caller gets no result.
        if (commands.size() >= maxQueuedCommands)
        {
            usb::addUsbInfoLine (logPrefix() + ": command queue full, command dropped");
            return;
        }
        commands.push_back (std::move (command));
    }
    requestWake();
}

void OlvexMicStudioUsbDevice::runQueuedCommands()
{
    // Works until the queue is empty or the thread has to exit. commandsLock is not held while a
    // command runs, so the message thread can queue more during a slow transfer, and those are
    // carried out in the same call.
    for (;;)
    {
        Command command;
        {
            std::lock_guard<std::mutex> g (commandsLock);
            if (commands.empty())
                return;
            command = std::move (commands.front());
            commands.pop_front();
            // Set under the same lock as the removal. Otherwise finishQueuedCommands could find an
            // empty queue and report completion while this command had yet to run.
            commandRunning = true;
        }
        // On exit the command already taken out is discarded; the others stay in the queue.
        if (! threadShouldExit())
            carryOut (command);
        {
            std::lock_guard<std::mutex> g (commandsLock);
            commandRunning = false;
        }
        commandsFinished.signal();
        if (threadShouldExit())
            return;
    }
}

void OlvexMicStudioUsbDevice::carryOut (const Command& command)
{
    std::visit ([this] (const auto& c) {
        using C = std::decay_t<decltype (c)>;
        if constexpr (std::is_same_v<C, WriteRow>)
        {
            // The row is read now, not when the command was queued. If a page stores 3 and then 4
            // before the thread gets here, the first command sends 4 and clears the mark, and the
            // second finds nothing pending.
            const auto row = parameterData.read (c.index);
            if (row.pending && row.address != 0)
                writeRow (c.index, row);
        }
        else if constexpr (std::is_same_v<C, WriteValue>)
            writeValueNow (c.index, c.value);
        else if constexpr (std::is_same_v<C, WriteMute>)
            writeMuteWord (c.value);
        else if constexpr (std::is_same_v<C, ToggleMute>)
            toggleMute();
        else if constexpr (std::is_same_v<C, SaveNoiseSpectrum>)
            usbSaveNoiseSpectrum();
        else if constexpr (std::is_same_v<C, Passthrough>)
            SendUsbPassthrough (c.payload.data(), (unsigned) c.payload.size());
    },
                command);
}

//==============================================================================
bool OlvexMicStudioUsbDevice::onDeviceThread() const
{
    return juce::Thread::getCurrentThreadId() == getThreadId();
}

// One tick of device work. During recovery only recoveryStep runs; otherwise the steps are
// chained, so a failed write pass skips the status read and the encoder poll for this tick and no
// further transfers are tried on a device that just failed.
void OlvexMicStudioUsbDevice::timerCallback()
{
    // The device thread's; tests run it themselves while that thread does not run.
    jassert (onDeviceThread() || ! isThreadRunning());

    if (recoveryRequested.load())
        recoveryStep();
    else if (writePass() && statusPass())
        encoderPoll();
    reconnectAfterRemovalGrace();
}

bool OlvexMicStudioUsbDevice::writePass()
{
    // The pass runs on every second tick, first on the fourth after the countdown was set.
    if (writeCountdown-- != 0)
        return true;
    // The test above has just taken the countdown to -1. With 1, the next tick finds 1 and skips,
    // and the one after finds 0 and runs.
    writeCountdown = 1;

    // A mute word left over from a failed write goes before the rows; if it fails again the pass
    // ends here.
    if (muteToWrite && ! writeMuteWord (*muteToWrite))
        return false;

    // Works on a copy, so the table is not locked during the transfers. A page may change a row
    // meanwhile, which is why the updates below compare with the copied value first.
    for (const auto& [index, row] : parameterData.snapshot())
    {
        // Looked at before each row, so a stop or a recovery request does not have to wait for the
        // whole table.
        if (recoveryRequested.load() || threadShouldExit())
            return false;
        if (row.pending)
        {
            // A row without an address (an index the Studio does not have) and a value the device
            // already confirmed need no write; a poll-back row is always written.
            const bool send = row.address != 0 && (! row.sentOnce || row.pollBack || row.lastSent != row.value);
            if (send && ! writeRow (index, row))
                return false;
            if (! send)
                parameterData.updateIfPresent (index, [&] (ParameterDataStudio& r) {
                    // Clears the mark only if the value is still the one judged above; a newer
                    // page value stays pending.
                    if (r.value == row.value)
                        r.pending = false;
                });
        }
        // Comes after the write, so the device is asked only once it has the page's value. A row
        // of this kind is read on each pass, pending or not.
        if (row.pollBack && ! readBackRow (index, row))
            return false;
    }
    return true;
}

// Sends one row and records the outcome. It returns false only when the row was not delivered,
// which ends the pass; a value the device refuses is settled by adopting the device's own, and the
// pass goes on.
bool OlvexMicStudioUsbDevice::writeRow (unsigned index, const ParameterDataStudio& row)
{
    const auto sent = row.value;
    const auto result = setParameterExchange (row.address, sent);

    if (result.outcome == WriteOutcome::refused)
    {
        // The device answered ten times with a value of its own: that is its value now.
        adoptDeviceValue (index, result.deviceValue, sent);
        return true;
    }

    const bool confirmed = result.outcome == WriteOutcome::confirmed;
    parameterData.updateIfPresent (index, [&] (ParameterDataStudio& r) {
        // After a failure lastSent proves nothing, so this is cleared and writePass cannot skip
        // the row as already confirmed. On success with 5 sent and 7 stored meanwhile, lastSent is
        // 5, the value 7, and the row stays pending.
        r.sentOnce = confirmed;
        if (confirmed)
            r.lastSent = sent;
        // Not written: the row stays pending for the next pass. Written: a page value that
        // arrived during the exchange still waits.
        r.pending = ! confirmed || r.value != sent;
    });
    return confirmed;
}

// Takes over the value the device insists on. If 12 was sent and the device keeps 10, the row
// becomes 10, is no longer pending, and the listeners are told. If a page stored 15 meanwhile,
// only lastSent becomes 10; 15 stays for the next pass.
void OlvexMicStudioUsbDevice::adoptDeviceValue (unsigned index, unsigned deviceValue, unsigned sent)
{
    bool changed = false;
    parameterData.updateIfPresent (index, [&] (ParameterDataStudio& r) {
        r.lastSent = deviceValue;
        r.sentOnce = true;
        if (r.value != sent)
            return; // a newer page value waits for the next pass
        r.pending = false;
        changed = r.value != deviceValue;
        r.value = deviceValue;
    });
    // Reported after the table update has returned, and only for a real change, so an equal value
    // does not refresh the pages.
    if (changed)
        noteDeviceChange (index, deviceValue);
}

bool OlvexMicStudioUsbDevice::readBackRow (unsigned index, const ParameterDataStudio& row)
{
    const auto v = usbGetParameter (row.address);
    // Taken as a failed read, so the row keeps its value and the pass ends.
    if (v == noValue)
        return false;
    bool changed = false;
    parameterData.updateIfPresent (index, [&] (ParameterDataStudio& r) {
        // A page value set during the exchange wins over what the device still had.
        changed = ! r.pending && r.value != v;
        if (changed)
            r.value = v;
    });
    if (changed)
        noteDeviceChange (index, v);
    return true;
}

// Merges changes for the message thread: several changed rows before the next update give one
// updateFromVolatile call, and of several headphone levels only the last is kept. The row holds a
// float as its bit pattern, so 0x3F800000 becomes 1.0.
void OlvexMicStudioUsbDevice::noteDeviceChange (unsigned index, unsigned value)
{
    {
        std::lock_guard<std::mutex> g (deliveriesLock);
        volatileChangePending = true;
        if (index == headphoneRow)
            headphoneLevelFromDevice = std::bit_cast<float> (value);
    }
    triggerAsyncUpdate();
}

bool OlvexMicStudioUsbDevice::statusPass()
{
    if (recoveryRequested.load())
        return false;
    // Counts only ticks whose write pass succeeded. The status is read on every second of them,
    // and a failed read also skips the encoder poll.
    if (statusCountdown-- != 0)
        return true;
    statusCountdown = 1;
    return statusRead();
}

void OlvexMicStudioUsbDevice::encoderPoll()
{
    if (recoveryRequested.load())
        return;
    std::optional<EncoderReport> report;
    {
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        transferBuffer[0] = cmdEncoderPoll;
        if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (60)))
            return;
        const int received = WinUsbDevice_Read (encoderReply, encoderReplyBufferBytes, sourceName, site (61));
        // Decoded under the lock, because encoderReply is a shared buffer that the next poll
        // overwrites.
        report = decodeEncoderReport (reinterpret_cast<const uint8_t*> (encoderReply), received);
    }
    if (! report)
        return;
    {
        std::lock_guard<std::mutex> g (deliveriesLock);
        // Reports are queued one by one rather than merged: turns add up, and a press shows only
        // as a held report followed by one that is not held.
        encoderReports.push_back (*report);
    }
    triggerAsyncUpdate();
}

//==============================================================================
bool OlvexMicStudioUsbDevice::writeMuteWord (unsigned value)
{
    const auto result = setParameterExchange (muteAddress, value);
    // Not confirmed: tried again on the next write pass, unless the device keeps its own value.
    if (result.outcome == WriteOutcome::transportFailed || result.outcome == WriteOutcome::notSent)
        muteToWrite = value;
    else
        muteToWrite.reset();
    // A refused value counts as settled, and one not sent because of recovery is kept in
    // muteToWrite. Only a failed transfer makes the write pass stop.
    return result.outcome != WriteOutcome::transportFailed;
}

void OlvexMicStudioUsbDevice::toggleMute()
{
    // Asks the device instead of trusting a stored state, so the toggle starts from the state the
    // device is really in.
    const auto m = usbGetParameter (muteAddress);
    if (m == noValue)
        return;
    if (m > 1)
    {
        // Not a mute state: writing the opposite would be a guess.
        usb::addUsbInfoLine (logPrefix() + ": mute word " + juce::String (m) + " is neither 0 nor 1, not toggled");
        return;
    }
    if (setParameterExchange (muteAddress, m == 1 ? 0u : 1u).outcome != WriteOutcome::confirmed)
        return;
    // An older mute value still waiting for its retry would undo this toggle on the next write
    // pass.
    muteToWrite.reset();
    {
        std::lock_guard<std::mutex> g (deliveriesLock);
        // m is the state before the toggle, so 0 means that the device is muted now.
        quickPresses.push_back (m == 0);
    }
    triggerAsyncUpdate();
}

//==============================================================================
void OlvexMicStudioUsbDevice::requestConnectionRecovery()
{
    // Only raises the flag. The next tick runs recoveryStep instead of the passes, and exchanges
    // that look at the flag return without touching the device.
    recoveryRequested = true;
}

void OlvexMicStudioUsbDevice::recoveryStep()
{
    const auto now = Clock::get().nowMs();
    // A backoff of 0 means no attempt yet, so the first one is made without waiting.
    const int backoff = rebuildBackoffMs.load();
    if (backoff != 0 && now - lastRebuildAttemptMs < backoff)
        return;

    // This platform cannot rebuild a handle: the attempt records why and fails. The Studio
    // stays quiet until it is replugged and a new object replaces it.
    {
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        MacWinUsbDevice::requestConnectionRecovery();
    }
    lastRebuildAttemptMs = now;
    // The first attempt turns 0 into the minimum; after that the wait doubles with each attempt
    // until it stays at the maximum.
    const int next = juce::jmin (backoff * 2, maxRebuildBackoffMs);
    rebuildBackoffMs = next <= minRebuildBackoffMs ? minRebuildBackoffMs : next;

    OlvexLog::milestone ("usb-recovery", logPrefix() + ": rebuild FAILED to reopen handle; " + transportDiagnostics()
                                             + "; next try in " + juce::String (rebuildBackoffMs.load() / 1000) + " s");
    // Tests for equality, so continued failures beyond this count do not prompt again.
    if (++failedRebuilds == failedRebuildsBeforePrompt)
        promptForReplug();
}

bool OlvexMicStudioUsbDevice::reopenHandlesAfterResume()
{
    // Never waits: the device thread may hold the lock for an exchange.
    std::unique_lock<PriorityRecursiveMutex> g (deviceLock, std::try_to_lock);
    // Without the lock the attempt is skipped. The answer is false either way, as no handle is
    // reopened here.
    if (g.owns_lock())
        MacWinUsbDevice::requestConnectionRecovery();
    return false;
}

//==============================================================================
void OlvexMicStudioUsbDevice::startLinkCoordinationThread()
{
    // No second thread is started: the link shares the device thread. The first poll is due one
    // interval after this call, and as in startTimer the start time is stored before the reset
    // flag.
    linkScheduleFromMs = Clock::get().nowMs();
    linkScheduleReset = true;
    linkActive = true;
    startDeviceThread();
}

void OlvexMicStudioUsbDevice::stopLinkCoordinationThread()
{
    // Payloads still on their way to the message thread are dropped there.
    linkActive = false;
    requestWake();
}

// Checks and copies the payload, so the caller may free its buffer on return. The USB write
// happens later on the device thread, and its result is not reported back.
void OlvexMicStudioUsbDevice::setNewSecondPCAppAssignment (unsigned char const* data, unsigned length)
{
    if (length > (unsigned) maxLinkPayloadBytes || (data == nullptr && length != 0))
    {
        olvexLinkTrackingLog ("Passthrough refused, payload " + juce::String (length) + " bytes");
        return;
    }
    queue (Passthrough { std::vector<unsigned char> (data, data + length) });
}

void OlvexMicStudioUsbDevice::setLinkCoordinationListener (LinkCoordinationListener* l)
{
    // The pointer is not owned. handleAsyncUpdate reads it on this same thread, so once it is set
    // to null no further call reaches the old listener, which therefore has to clear it before it
    // goes.
    JUCE_ASSERT_MESSAGE_THREAD
    linkListener = l;
}

void OlvexMicStudioUsbDevice::SendUsbPassthrough (unsigned char const* data, unsigned length)
{
    if (recoveryRequested.load())
        return;
    if (length > (unsigned) maxLinkPayloadBytes)
        return; // would run past the transfer buffer

    bool written = false;
    {
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        // The length travels in the low part of the header word; a length of 0 is the keep-alive,
        // which is the header alone and needs no data pointer.
        transferBuffer[0] = linkPassthrough | length;
        if (length != 0)
            std::memcpy (bufferBytes() + linkHeaderBytes, data, length);
        written = WinUsbDevice_Write (transferBuffer, (int) length + linkHeaderBytes, sourceName, site (70));
    }
    if (length != 0 || outputUsbInfo)
        olvexLinkTrackingLog ("Passthrough USB write " + juce::String (written ? "OK" : "FAILED") + ", payload "
                              + juce::String (length) + " bytes" + (length == 0 ? " (keep-alive)" : ""));
    // A payload that went out also shows that this side is alive, so it postpones the next
    // keep-alive. A failed write does not count.
    if (written)
        loopsSinceGoodPassthrough = 0;
}

void OlvexMicStudioUsbDevice::linkLoop()
{
    // Counted before the poll, so pollLink sees the current loop included; a successful
    // passthrough write sets it back to 0.
    ++loopsSinceGoodPassthrough;
    pollLink();
}

// Asks for the other side's latest payload. An exchange that fails or delivers nothing changes no
// state, silence is counted towards a notice, and a valid payload is queued for the message
// thread.
void OlvexMicStudioUsbDevice::pollLink()
{
    jassert (onDeviceThread() || ! isThreadRunning());
    if (recoveryRequested.load())
        return;

    LinkPayload payload {};
    {
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        // Clears what earlier exchanges left behind the command word, so those bytes cannot pass
        // for part of the reply.
        std::memset (bufferBytes() + 4, 0, transferBufferBytes - 4);
        transferBuffer[0] = linkPoll;
        if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (80)))
            return;
        const int received = WinUsbDevice_Read (transferBuffer, transferBufferBytes, sourceName, site (81));
        if (received == 0)
            return;

        if (received < linkHeaderBytes || transferBuffer[0] == linkSilent)
        {
            // Silence: the listener hears of it on the fourth silent poll in a row, then on
            // every third.
            if (failedLinkPolls >= silentPollsBeforeNotice)
            {
                {
                    std::lock_guard<std::mutex> d (deliveriesLock);
                    ++linkSilenceNotices;
                }
                triggerAsyncUpdate();
                // The increment below makes it 1, so this silent poll already counts towards the
                // next notice. That is why later notices need three polls and the first needs
                // four.
                failedLinkPolls = 0;
            }
            ++failedLinkPolls;
            return;
        }

        // The other side is outside input: only a link word with a length the buffer holds,
        // and only the bytes that arrived; the rest stays zero.
        const auto length = primaryLinkPayloadLength (transferBuffer[0]);
        if (! length)
            return;
        // Copies the smaller of the announced and the received length: if 40 bytes are announced
        // and 30 follow the header, 30 are copied and the rest of payload stays zero.
        std::memcpy (payload.data(), bufferBytes() + linkHeaderBytes, (size_t) juce::jmin (*length, received - linkHeaderBytes));
    }

    failedLinkPolls = 0;
    {
        std::lock_guard<std::mutex> d (deliveriesLock);
        // If the message thread falls behind, the oldest payload goes and the newest is kept.
        if (linkPayloads.size() >= maxQueuedLinkPayloads)
            linkPayloads.pop_front();
        linkPayloads.push_back (payload);
    }
    triggerAsyncUpdate();

    // Reached only after a valid payload, so keep-alives go out only while the other side answers.
    if (loopsSinceGoodPassthrough.load() >= keepAliveAfterLoops)
    {
        {
            std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
            std::memset (bufferBytes() + 4, 0, transferBufferBytes - 4);
        }
        SendUsbPassthrough (nullptr, 0);
        // Also reset when the keep-alive failed, so the next one waits for the full count again
        // instead of following on every poll.
        loopsSinceGoodPassthrough = 0;
    }
}

//==============================================================================
void OlvexMicStudioUsbDevice::handleAsyncUpdate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::deque<EncoderReport> reports;
    std::deque<LinkPayload> payloads;
    std::deque<bool> presses;
    int silenceNotices = 0;
    bool volatileChange = false;
    std::optional<float> headphoneLevel;
    {
        // Everything is taken out in one step, because several triggers may have merged into this
        // one update. The listeners then run without the lock, so they may call into the device
        // while its thread goes on delivering.
        std::lock_guard<std::mutex> g (deliveriesLock);
        reports.swap (encoderReports);
        payloads.swap (linkPayloads);
        presses.swap (quickPresses);
        silenceNotices = std::exchange (linkSilenceNotices, 0);
        volatileChange = std::exchange (volatileChangePending, false);
        headphoneLevel = std::exchange (headphoneLevelFromDevice, std::nullopt);
    }

    // Handled in order of arrival, since handleEncoderReport keeps the button state from one
    // report to the next.
    for (const auto& report : reports)
        handleEncoderReport (report);
    if (volatileChange && getListener() != nullptr)
        getListener()->updateFromVolatile();
    if (headphoneLevel && outgoingActions != nullptr)
        outgoingActions->studioHPVolumeChangeFromOutsideApp (*headphoneLevel);
    for (const bool muted : presses)
        if (outgoingActions != nullptr)
            outgoingActions->studioEncoderQuickPressOccurred (muted);

    // The payloads have already left the queue, so after a stop they are dropped here rather than
    // delivered at the next start.
    if (! linkActive.load())
        return;
    // The listener is tested for each payload, because a callback may remove it.
    for (auto& payload : payloads)
        if (linkListener != nullptr)
            linkListener->setLinkCoordinationData (payload.data());
    for (int i = 0; i < silenceNotices; ++i)
        if (linkListener != nullptr)
            linkListener->olvexLinkNotResponding();
}

void OlvexMicStudioUsbDevice::handleEncoderReport (const EncoderReport& report)
{
    if (report.steps != 0)
    {
        const auto steps = (float) report.steps;
        // A page that takes the turn moves its own control; otherwise the turn is one unit of
        // the headphone level per step.
        const bool taken = outgoingActions != nullptr && outgoingActions->encoderTurnOccurred (steps);
        // A level of 5 and a report of -2 steps asks for 3.
        if (! taken)
            setParameterF (MicAudioParameters::HeadphoneLevel, getParameterF (MicAudioParameters::HeadphoneLevel) + steps);
        if (outgoingActions != nullptr && getListener() != nullptr)
            getListener()->updateFromVolatile();
    }

    // The first held report starts the press-and-hold call; the ones that follow change nothing
    // while the button stays down.
    if (report.buttonHeld)
    {
        if (! encoderPressed)
        {
            encoderPressed = true;
            pressAndHoldCall = Clock::get().callAfter (pressAndHoldMs, [this] { pressAndHoldTimerExpired(); });
        }
        return;
    }

    // The release after a long press only clears its mark, so holding the button does not also
    // toggle the mute. A release before the hold time ran out is a quick press.
    if (longPressFired)
        longPressFired = false;
    else if (encoderPressed)
    {
        pressAndHoldCall.reset();
        // Queued because the toggle needs USB exchanges, which would block the message thread. The
        // resulting state comes back through quickPresses.
        queue (ToggleMute {});
    }
    encoderPressed = false;
}

void OlvexMicStudioUsbDevice::pressAndHoldTimerExpired()
{
    pressAndHoldCall.reset();
    // Remembered until the release, which would otherwise count as a quick press as well.
    longPressFired = true;
    if (outgoingActions != nullptr)
        outgoingActions->studioEncoderLongPressOccurred();
}

//==============================================================================
unsigned OlvexMicStudioUsbDevice::readRow (unsigned row)
{
    return getRowValue (row);
}

// Stores a page's value and copies it to the model. It queues no command, so the write is left to
// the write pass. A row without an address is not mirrored, and the slider is told only for a
// float setter on the headphone row when that row is polled back.
void OlvexMicStudioUsbDevice::storeAndMirror (unsigned index, unsigned word, bool isFloatAudioSetter)
{
    JUCE_ASSERT_MESSAGE_THREAD // the model and the outgoing actions are the message thread's
    const auto stored = storePending (parameterData, index, word);

    if (isFloatAudioSetter && index == headphoneRow && stored.pollBack && outgoingActions != nullptr)
        outgoingActions->updateListeningDeviceSlider (std::bit_cast<float> (word));

    if (getMicTreeData() != nullptr && stored.address != 0)
        getMicTreeData()->updateValue (stored.address, std::bit_cast<int> (word));
}

void OlvexMicStudioUsbDevice::performCommand (MicAudioCommands command)
{
    // Any other command is ignored.
    if (command == MicAudioCommands::SaveNoiseSpectrum)
        queue (SaveNoiseSpectrum {});
}

void OlvexMicStudioUsbDevice::setMuteStateFromAppUI (bool const& muted)
{
    // Sends the mute word, 1 for muted, directly to its own address; no row of the table changes.
    queue (WriteMute { muted ? 1u : 0u });
}

// Returns a copy of the last status that was read completely. Two getter calls in a row can belong
// to different status reads.
MicMeterRecord OlvexMicStudioUsbDevice::getMeterData()
{
    std::lock_guard<std::mutex> g (recordsLock);
    return records.meters;
}

MicSpectrum OlvexMicStudioUsbDevice::getInputSpectrum()
{
    std::lock_guard<std::mutex> g (recordsLock);
    return records.inputSpectrum;
}

MicSpectrum OlvexMicStudioUsbDevice::getNoiseSpectrum()
{
    std::lock_guard<std::mutex> g (recordsLock);
    return records.noiseSpectrum;
}

juce::String OlvexMicStudioUsbDevice::getFirmwareString()
{
    return firmwareText (appInfo.version);
}

//==============================================================================
namespace
{
/** The upload's view of the Studio's transport; the caller holds the device mutex. */
struct StudioFirmwareTarget final : IBulkFirmwareTarget
{
    // Keeps a reference to the device, so it must not outlive it; it exists only for the length of
    // one upload. The serial names the device when progress is noted.
    StudioFirmwareTarget (MacWinUsbDevice& d, juce::String s) : device (d), serial (std::move (s)) {}

    bool writeWords (juce::uint32* words, int length) override { return device.WinUsbDevice_Write (words, length, sourceName, site (50)); }
    int readWords (juce::uint32* words, int length) override { return device.WinUsbDevice_Read (words, length, sourceName, site (51)); }
    void chunkAccepted() override { DeviceReadinessRegistry::noteFirmwareProgress (serial); }

    void beforeFinalWord() override
    {
        // A plain pause: the device finishes writing its flash before the final word.
        juce::WaitableEvent never;
        // Nothing signals this local event, so the wait lasts its full length.
        Clock::get().waitFor (never, firmwareFinalWordPauseMs);
    }

    MacWinUsbDevice& device;
    const juce::String serial;
};
} // namespace

bool OlvexMicStudioUsbDevice::updateDeviceFirmware()
{
    // The thread has to be gone before the upload, because its polls would come between the
    // chunks. If it does not stop in time, nothing is sent and the flags stay as they were.
    if (! stopDeviceThread (threadStopLimitMs))
        return false;
    // Both schedules end here and are not resumed after the upload; ticking returns with
    // startTimer, the link with startLinkCoordinationThread.
    ticking = false;
    linkActive = false;
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    // Looked at under the lock, so an exchange that was still running has finished and may have
    // raised the flag.
    if (recoveryRequested.load())
        return false;
    return usbUpdateFirmware();
}

bool OlvexMicStudioUsbDevice::usbUpdateFirmware()
{
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    // Every transfer keeps a limit, longer than the pipes' own: a device that stops answering
    // fails the upload rather than holding this thread.
    const auto previousTimeout = transferTimeoutMs;
    transferTimeoutMs = (juce::uint32) firmwareTransferTimeoutMs;
    StudioFirmwareTarget target (*this, getSerialNumber());
    const bool flashed = olvex::devices::uploadFirmwareImage (BinaryData::StudioFirmware_bin, (size_t) BinaryData::StudioFirmware_binSize,
                                                              transferBuffer, target);
    // Put back on success and on failure alike, so later exchanges have their short limit again.
    transferTimeoutMs = previousTimeout;
    return flashed;
}

//==============================================================================
void OlvexMicStudioUsbDevice::registerWithFactory()
{
    // Has to run before the factory can make a Studio. The constructor it registers returns an
    // object even when the connection failed, so whoever receives it has to look at
    // connectionFailed.
    UsbDeviceFactory::registerConstructor (UsbDeviceId::Studio, [] (UsbDeviceId, const juce::String& path, const juce::String& serial,
                                                                    IUsbDeviceReconnect* owner) -> std::shared_ptr<OlvexUsbDevice> {
        return std::make_shared<OlvexMicStudioUsbDevice> (path, serial, owner);
    });
}
