/*
 * Drives a microphone over USB: a command word goes out, the reply comes back into one shared
 * transfer buffer, and the status lock keeps each such exchange whole. Construction reads the
 * device's info block; bringUpForFiling then resets the parameter table and starts the poll
 * thread, which loads the parameters before its first pass. Setters on other threads mark a table
 * row as pending, and the poll thread sends it and reads back the rows the device can change
 * itself. What it finds reaches the message thread through flags and an async update. A firmware
 * upload stops the poll thread first and takes the lock one chunk at a time. A second, smaller
 * class hands its open handle to a separate image sender.
 */
#include "devices/OlvexMicWinUsbDevice.h"

#include "BinaryData.h"
#include "common/Clock.h"
#include "devices/QuickLibUSbFirmwareUpdate.h"
#include "diagnostics/OlvexLog.h"
#include "parameters/MicTreeData.h"
#include "usb/DevicePath.h"
#include "usb/DeviceReadinessRegistry.h"
#include "usb/DeviceReportLines.h"
#include "usb/UsbDeviceFactory.h"

#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

using namespace olvex::mic;

namespace
{
// Call sites named in the transport's error lines.
const juce::String sourceName ("OlvexMicWinUsbDevice");
// Each transfer passes its own number, grouped by method: 1 to 3 for the info exchange, 10 and 11
// for a parameter read, 20 to 23 for a write, 30 and 31 for status, 40 for the noise command and
// 50 to 53 for the upload. A number in an error line thus leads to one call; keep them distinct
// when adding transfers.
juce::String site (int n) { return juce::String (n); }

} // namespace

// The info exchange runs inside the constructor and blocks on its transfers. Failure is not
// thrown: usbInitialize sets connectionFailed and lastErrorText, so test the flag before using a
// new object.
OlvexMicWinUsbDevice::OlvexMicWinUsbDevice (juce::String path, juce::String serial, IUsbDeviceReconnect* owner, bool isCompliant)
    : MacWinUsbDevice (path, serial, isCompliant ? UsbDeviceId::MicCompliance : UsbDeviceId::Mic, owner),
      juce::Thread ("OlvexMicWinUsbDevice"),
      compliant (isCompliant)
{
    if (! connectionFailed)
        usbInitialize();
}

OlvexMicWinUsbDevice::~OlvexMicWinUsbDevice()
{
    // The poll thread works on this object's members, so it has to be gone before they are
    // destroyed, and -1 waits for that without a limit. Cancelling comes second because a last
    // pass could still queue an update after an earlier cancel.
    stopThread (-1);
    cancelPendingUpdate();
}

//==============================================================================
void OlvexMicWinUsbDevice::usbInitialize()
{
    deviceSpecificConnect();
    // The time limit has to be in place before the first transfer below.
    applyPipePolicies();

    // Names the first step that failed. The chain below runs a step only if the one before it
    // succeeded, so an empty text at the end means that appInfo was filled.
    juce::String failedStep;
    int received = 0;
    {
        std::lock_guard<PriorityRecursiveMutex> g (statusLock);
        transferBuffer[0] = cmdReset;
        if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (1)))
            failedStep = "CMD_RESET write";
        else
        {
            // The reset is sent without reading a reply; the info command is the first one here
            // that expects an answer.
            transferBuffer[0] = cmdInfoGet;
            if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (2)))
                failedStep = "CMD_INFO_GET write";
            else if ((received = WinUsbDevice_Read (transferBuffer, transferBufferBytes, sourceName, site (3))) == 0)
                failedStep = "info read";
            else if (transferBuffer[0] != infoReplyHeader)
                failedStep = "info header 0x" + juce::String::toHexString ((int) transferBuffer[0]) + " (" + juce::String (received) + " bytes)";
            else if (received < infoReplyBytes)
                failedStep = "info read (" + juce::String (received) + " bytes)"; // a cut block would invent a build
            else
                appInfo = appInfoFromReply (bufferBytes());
        }
    }

    // Leaves before the build number, the serial and the flash request are derived, as appInfo
    // holds no fresh block here.
    if (failedStep.isNotEmpty())
    {
        connectionFailed = true;
        lastErrorText = "app info read failed: " + failedStep + ", err " + juce::String (connectionErrorCode);
        return;
    }

    buildNumber = firmwareBuild (appInfo.version);
    // The block is outside input and its serial becomes a registry key: it replaces the
    // placeholder only when it is a serial the scanner would accept from a descriptor.
    if (juce::String infoSerial; serialNumber == "####" && appInfoSerial (appInfo, infoSerial)
                                 && olvex::usb::isUsableSerial (infoSerial.toStdString()))
        serialNumber = infoSerial;

    // The device asks for its image back. Flashing here would run on the message thread,
    // outside the firmware gate; the registry sends it down the firmware queue instead.
    if ((appInfo.updateRequest & 0xFF) == 1)
        flashRequested = true;
}

void OlvexMicWinUsbDevice::deviceSpecificConnect()
{
    cycleAlternateSetting();
}

void OlvexMicWinUsbDevice::applyPipePolicies()
{
    // updateDeviceFirmware swaps this same field for its longer limit, so calling this during an
    // upload would bring the short limit back.
    transferTimeoutMs = (juce::uint32) pipeTimeoutMs;
}

juce::String OlvexMicWinUsbDevice::getSerialNumber()
{
    return serialNumber;
}

//==============================================================================
unsigned OlvexMicWinUsbDevice::usbGetParameter (unsigned address)
{
    std::lock_guard<PriorityRecursiveMutex> g (statusLock);
    // The device answers a get with the set command's word and the same address, so this is the
    // first word of the right reply. The mask keeps address bits from spilling into the command
    // bits.
    const auto expected = cmdSetParameter | (address & addressMask);
    transferBuffer[0] = cmdGetParameter | (address & addressMask);
    if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (10)))
        return noValue;

    // Stale replies of an earlier exchange are skipped.
    for (int read = 0; read < getParameterReads; ++read)
    {
        // A read of nothing and a reply that is cut or does not match give different codes.
        // Callers test with isNotRead instead of comparing with one of them.
        const int received = WinUsbDevice_Read (transferBuffer, replyBytes, sourceName, site (11));
        if (received == 0)
            return nothingReceived;
        // A cut reply would hand out the buffer's older word as the value.
        if (received < replyBytes)
            return noValue;
        if (transferBuffer[0] == expected)
            return transferBuffer[1];
    }
    // Reached when each of the allowed reads brought a whole reply, but for some other header.
    return noValue;
}

// Writes the value, asks for it back and returns true only when the device reports the same
// address and the same word. A failed write or a short first reply ends the call at once; a wrong
// answer leads to another attempt.
bool OlvexMicWinUsbDevice::usbSetParameter (unsigned address, unsigned value)
{
    std::lock_guard<PriorityRecursiveMutex> g (statusLock);
    const auto header = cmdSetParameter | (address & addressMask);

    for (int attempt = 0; attempt < setParameterAttempts; ++attempt)
    {
        transferBuffer[0] = header;
        transferBuffer[1] = value;
        if (! WinUsbDevice_Write (transferBuffer, 8, sourceName, site (20)))
            return false;
        transferBuffer[0] = cmdGetParameter | (address & addressMask);
        if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (21)))
            return false;
        // A cut confirmation would compare the value just written with itself.
        if (WinUsbDevice_Read (transferBuffer, replyBytes, sourceName, site (22)) < replyBytes)
            return false;
        // A first reply with another header is taken for a leftover, and one more is read. If
        // address 7 is being confirmed and the reply for address 5 turns up, the second read may
        // bring the one for 7. If that read is short, the next attempt sends the value again.
        if (transferBuffer[0] != header
            && WinUsbDevice_Read (transferBuffer, replyBytes, sourceName, site (23)) < replyBytes)
            continue;
        if (transferBuffer[0] == header && transferBuffer[1] == value)
            return true;
    }

    // Reports the case where the attempts ran out. The early returns above do not come through
    // here.
    const auto text = "Failed to write parameter: " + juce::String (address) + " to device with value: " + juce::String (value);
    olvex::usb::addDeviceInfoLine (text);
    olvex::usb::addUsbInfoLine (text);
    return false;
}

// Leaves the reply in transferBuffer, so a caller must already hold the status lock and keep it
// until the bytes are decoded. Taking the lock again here works because it is recursive. Any
// length above zero counts as success.
bool OlvexMicWinUsbDevice::usbGetStatus (unsigned sub)
{
    std::lock_guard<PriorityRecursiveMutex> g (statusLock);
    transferBuffer[0] = cmdStatusGet | sub;
    if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (30)))
        return false;
    return WinUsbDevice_Read (transferBuffer, transferBufferBytes, sourceName, site (31)) > 0;
}

void OlvexMicWinUsbDevice::usbSaveNoiseSpectrum()
{
    // Neither queued behind an upload's chunk nor slipped in between two of them.
    std::unique_lock<PriorityRecursiveMutex> g (statusLock, std::defer_lock);
    if (! uploadRunning.load())
        g.lock();
    // The flag is tested again because an upload may begin while this call waits for the lock.
    // updateDeviceFirmware sets it under the same lock, so once the lock is held and the flag is
    // clear, no upload can start before the write below is done.
    if (! g.owns_lock() || uploadRunning.load())
    {
        olvex::usb::addUsbInfoLine ("Failed to Save noise Spectrum");
        return;
    }
    // Bytes 4-511 carry whatever the buffer held: the device reads only the command word.
    transferBuffer[0] = cmdSaveNoiseSpectrum;
    if (! WinUsbDevice_Write (transferBuffer, transferBufferBytes, sourceName, site (40)))
        olvex::usb::addUsbInfoLine ("Failed to Save noise Spectrum");
}

//==============================================================================
bool OlvexMicWinUsbDevice::updateDeviceFirmware()
{
    // Stopped before the lock is taken, because the poll thread needs that lock to finish its
    // exchange. It is not started again here, whatever the result.
    stopThread (-1);
    juce::uint32 previousTimeout = 0;
    {
        std::lock_guard<PriorityRecursiveMutex> g (statusLock);
        uploadRunning = true;
        // Every transfer keeps a limit, longer than the pipes' own: a Mic that stays attached
        // but stops answering fails the upload instead of holding it, and the lock, for ever.
        previousTimeout = transferTimeoutMs;
        transferTimeoutMs = (juce::uint32) firmwareTransferTimeoutMs;
    }
    // Called with the lock released. The lock is recursive, so holding it here would go unnoticed
    // in the chunk loop yet shut out other threads for the whole upload.
    const bool flashed = usbUpdateFirmware();
    std::lock_guard<PriorityRecursiveMutex> g (statusLock);
    transferTimeoutMs = previousTimeout;
    uploadRunning = false;
    return flashed;
}

// Sends the built-in image as numbered chunks, each acknowledged before the next, then an end
// marker with its own acknowledgement and a final word. True needs every acknowledgement and the
// final write.
bool OlvexMicWinUsbDevice::usbUpdateFirmware()
{
    // The false makes the stream read the embedded data in place without copying it.
    juce::MemoryInputStream stream (BinaryData::MicFirmware_bin, (size_t) BinaryData::MicFirmware_binSize, false);
    const auto serial = getSerialNumber();

    juce::uint32 chunk = 0;
    for (;;)
    {
        // One chunk and its acknowledgement at a time under the status lock: nothing else may
        // touch the pipes or the buffer mid-exchange, yet a message-thread caller waits for one
        // chunk at most, never for the whole upload.
        std::lock_guard<PriorityRecursiveMutex> g (statusLock);
        // Filling first pads the last chunk: when the image ends partway through the payload, the
        // remainder goes out as 0xFF and not as bytes of an earlier exchange.
        std::memset (transferBuffer, 0xFF, sizeof (transferBuffer));
        const int got = stream.read (bufferBytes() + firmwarePayloadOffset, firmwarePayloadBytes);

        // The end shows as a read that brings nothing, so even an image that exactly fills its
        // last chunk takes one more round for the marker.
        const bool endSent = got <= 0;
        if (endSent)
        {
            transferBuffer[0] = firmwareEndMarker;
            if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (50)))
                return false;
        }
        else
        {
            // The count is merged into the header, so the first three chunks carry firmwareChunk
            // with 0, 1 and 2. This holds while the count stays clear of the bits firmwareChunk
            // uses.
            transferBuffer[0] = firmwareChunk | chunk;
            if (! WinUsbDevice_Write (transferBuffer, firmwareChunkBytes, sourceName, site (51)))
                return false;
            ++chunk;
        }

        bool accepted = false;
        // The deadline runs from the end of the write. A word that is neither accepted nor
        // rejected is skipped and the read repeated until then. The clock is checked between
        // reads, so one still in progress can run past it.
        const auto noted = olvex::Clock::get().nowMs();
        for (;;)
        {
            // A short acknowledgement would leave part of an older word in place.
            if (WinUsbDevice_Read (transferBuffer, 4, sourceName, site (52)) < 4)
                return false;
            if (transferBuffer[0] == firmwareAccepted)
            {
                accepted = true;
                DeviceReadinessRegistry::noteFirmwareProgress (serial);
                break;
            }
            if (transferBuffer[0] == firmwareRejected
                || olvex::Clock::get().nowMs() - noted >= firmwareAckDeadlineMs)
                break;
        }

        if (endSent)
        {
            // The final word goes out even if the end marker was not accepted, but the upload then
            // still counts as failed.
            transferBuffer[0] = firmwareFinalWord;
            const bool finalWritten = WinUsbDevice_Write (transferBuffer, 4, sourceName, site (53));
            return accepted && finalWritten;
        }
        if (! accepted)
            return false;
    }
}

//==============================================================================
bool OlvexMicWinUsbDevice::bringUpForFiling (std::function<void()> firstReadComplete, int threadStopLimitMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    initialReadCallback = std::move (firstReadComplete);

    // Bounded: a poll thread stuck in a transfer must not freeze the message thread.
    signalThreadShouldExit();
    if (! waitForThreadToExit (threadStopLimitMs))
        return false;

    // From here on the poll thread is known to have stopped, so the flags and the table can be
    // reset without it working on them.
    applyPipePolicies();
    // Makes run load every parameter again before its first pass.
    initialReadComplete = false;
    initialReadCallbackPending = false;
    parameterData.initializeParameters();
    if (! isThreadRunning())
        startThread();
    return true;
}

// Sends the suspend value from the calling thread: it is stored as pending, the poll thread is
// stopped, and one pass then writes it. False means the thread did not stop in time and that pass
// was not run.
bool OlvexMicWinUsbDevice::suspendForSleep (int threadStopLimitMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setParameterUWithoutDelay (MicAudioParameters::System_Suspend, 1);
    // Bounded: a poll thread stuck in a transfer must not freeze the message thread.
    signalThreadShouldExit();
    if (! waitForThreadToExit (threadStopLimitMs))
        return false;
    // The stop request is still set, so this pass does its writes and leaves before the
    // read-backs.
    checkParameters();
    return true;
}

// The value is stored before the thread starts, so the first pass finds it pending and sends it.
void OlvexMicWinUsbDevice::resumeAfterSleep()
{
    JUCE_ASSERT_MESSAGE_THREAD
    setParameterUWithoutDelay (MicAudioParameters::System_Suspend, 0);
    // Also takes back the stop request of a thread that had not stopped by the sleep's limit.
    startThread();
}

// Before the thread has first started its id is null, so the answer is false for any caller.
bool OlvexMicWinUsbDevice::onPollThread() const
{
    return juce::Thread::getCurrentThreadId() == getThreadId();
}

// Gives up after two failed reads in a row, so a silent device costs the load two timeouts and not
// one per row. A good read clears the count: failed, good, failed, failed counts 1, 0, 1, 2, and
// later addresses return noValue without a transfer.
unsigned OlvexMicWinUsbDevice::loadReader (unsigned address)
{
    if (loadFailureCount >= 2)
        return noValue;
    const auto v = usbGetParameter (address);
    if (isNotRead (v))
    {
        ++loadFailureCount;
        return noValue;
    }
    loadFailureCount = 0;
    return v;
}

// Returns false only when the thread is asked to stop; initialReadComplete then stays false and
// the next start loads again. Failed reads do not make it false: those rows keep their values and
// the load counts as done.
bool OlvexMicWinUsbDevice::loadParametersFromDevice()
{
    jassert (onPollThread());
    const auto started = olvex::Clock::get().nowMs();
    loadFailureCount = 0;

    // The addresses are copied out first, so no transfer runs inside the walk over the table.
    std::vector<std::pair<unsigned, unsigned>> rows;
    parameterData.forEachRow ([&] (unsigned index, ParameterData& row) { rows.emplace_back (index, row.address); });

    for (const auto& [index, address] : rows)
    {
        if (threadShouldExit())
            return false;
        const auto v = loadReader (address);
        if (v == noValue)
            continue;
        // A page's change made during the load wins.
        parameterData.updateIfPresent (index, [v] (ParameterData& row) {
            if (! row.pending)
                row.value = v;
        });
    }

    // Built before System_Suspend is set to 0 below; afterwards the line would show that 0 and not
    // the value held after the load.
    auto text = logPrefix() + " connected with System_Suspend=" + juce::String (getParameterU (MicAudioParameters::System_Suspend))
              + "; parameters read on the poll thread in " + juce::String (olvex::Clock::get().nowMs() - started) + " ms";
    if (loadFailureCount >= 2)
        text << ", load abandoned after failed reads";
    OlvexLog::milestone ("device", text);

    setParameterUWithoutDelay (MicAudioParameters::System_Suspend, 0);

    // Both flags are set before the update is triggered, so the handler finds them when it runs on
    // the message thread.
    initialReadComplete = true;
    initialReadCallbackPending = true;
    triggerAsyncUpdate();
    return true;
}

void OlvexMicWinUsbDevice::run()
{
    if (! initialReadComplete.load() && ! loadParametersFromDevice())
        return;

    while (! threadShouldExit())
    {
        // The owner marks a device it is removing; its transfers would only fail now.
        if (removedByOwner.load())
            return;

        // Pending writes go first, because the USB mode may be restored only once none is left.
        checkParameters();
        restoreUsbModeIfSettled();
        statusPass();
        reconnectAfterRemovalGrace();
        // stopThread wakes this wait, but a bare signalThreadShouldExit, as in bringUpForFiling
        // and suspendForSleep, lets it run out. The limits passed to those two should therefore be
        // longer than the interval.
        wait (pollIntervalMs);
    }
}

void OlvexMicWinUsbDevice::statusPass()
{
    jassert (onPollThread());
    if (threadShouldExit())
        return;
    // Each reply is decoded under the lock of its own exchange: the next one reuses the buffer.
    auto read = [this] (unsigned sub, auto& record, auto decode) {
        std::lock_guard<PriorityRecursiveMutex> g (statusLock);
        if (! usbGetStatus (sub))
            return false;
        const auto fresh = decode (bufferBytes());
        // Taken inside the status lock and held just for the copy. The getters take this lock
        // alone, so a reader does not wait for a transfer.
        std::lock_guard<std::mutex> r (recordsLock);
        record = fresh;
        return true;
    };
    // The first failed read skips the rest of the pass, and the records not reached keep their
    // earlier contents.
    read (statusMeters, meterData, metersFromStatus)
        && read (statusInputSpectrum, inputSpectrum, spectrumFromStatus)
        && read (statusNoiseSpectrum, noiseSpectrum, spectrumFromStatus);
}

// Sends the stored mode once, after the table has no pending row left. If a page changes a value
// after checkParameters has run, the mode waits for the next pass.
void OlvexMicWinUsbDevice::restoreUsbModeIfSettled()
{
    jassert (onPollThread());
    if (! usbModeRestoreArmed.load())
        return;
    bool anyPending = false;
    parameterData.forEachRow ([&] (unsigned, ParameterData& row) { anyPending = anyPending || row.pending; });
    if (anyPending)
        return;
    // Disarmed before the write, so a request that arrives during the transfer arms it again and
    // is not lost.
    usbModeRestoreArmed = false;
    setParameterUWithoutDelay (MicAudioParameters::MicUsbMode, usbModeToRestore.load());
}

void OlvexMicWinUsbDevice::checkParameters()
{
    // The pass is the poll thread's; tests run it themselves while no poll thread runs.
    jassert (onPollThread() || ! isThreadRunning());

    struct Entry
    {
        unsigned index, address, value;
    };
    // Rows are collected first and the transfers follow outside the walk, which leaves the table
    // free for setters while the device answers.
    std::vector<Entry> writes, readBacks;

    parameterData.forEachRow ([&] (unsigned index, ParameterData& row) {
        if (row.pending)
        {
            // An unchanged value is skipped, except for rows the device can change. Say 3 was sent
            // and a read-back then brought 5: lastSent is still 3, so setting 3 again would look
            // unchanged although the device needs it. Address 0 means there is nothing to write
            // to.
            if (row.address != 0 && (! row.sentOnce || row.pollBack || row.lastSent != row.value))
                writes.push_back ({ index, row.address, row.value });
            // Cleared before the transfer, so a change made while it runs marks the row again and
            // goes out in the next pass.
            row.pending = false;
        }
        if (row.pollBack)
            readBacks.push_back ({ index, row.address, 0 });
    });

    bool failed = false;
    for (const auto& w : writes)
    {
        if (failed)
        {
            // Behind a failed write: try again next pass.
            parameterData.updateIfPresent (w.index, [] (ParameterData& row) { row.pending = true; });
            continue;
        }
        const bool ok = usbSetParameter (w.address, w.value);
        // Records the word that went out, as row.value may have changed during the transfer.
        const bool present = parameterData.updateIfPresent (w.index, [&] (ParameterData& row) {
            row.sentOnce = ok;
            if (ok)
                row.lastSent = w.value;
        });
        // A failure holds back the later writes only while its row still exists.
        failed = present && ! ok;
    }

    if (failed)
        return;

    for (const auto& r : readBacks)
    {
        if (threadShouldExit())
            return;
        const auto v = usbGetParameter (r.address);
        if (isNotRead (v))
            return;

        bool changed = false;
        parameterData.updateIfPresent (r.index, [&] (ParameterData& row) {
            // A pending row holds a newer change from the app, which wins over what the device
            // reported. This return leaves the lambda, not the pass.
            if (row.pending || row.value == v)
                return;
            row.value = v;
            changed = true;
        });
        if (! changed)
            continue;
        volatileChangePending = true;
        // A level change that follows the app's own monitor change goes to the outgoing actions.
        if (r.index == rowIndex (MicAudioParameters::HeadphoneLevel) && headphoneFollowUp.exchange (false))
        {
            // The row holds the bits of a float, so the word 0x3F800000 becomes 1.0. The level is
            // stored before its flag, so a handler that sees the flag reads this level or a newer
            // one.
            headphoneLevelForSink = std::bit_cast<float> (v);
            headphoneChangePending = true;
        }
        triggerAsyncUpdate();
    }
}

void OlvexMicWinUsbDevice::handleAsyncUpdate()
{
    // Each flag is taken and cleared before its callback, so a change that arrives during the
    // callback raises it again. Several changes may share one call. A flag is also used up when
    // there is no listener.
    JUCE_ASSERT_MESSAGE_THREAD
    if (initialReadCallbackPending.exchange (false) && initialReadCallback)
        initialReadCallback();
    if (volatileChangePending.exchange (false) && getListener() != nullptr)
        getListener()->updateFromVolatile();
    if (headphoneChangePending.exchange (false) && outgoingActions != nullptr)
        outgoingActions->studioHPVolumeChangeFromOutsideApp (headphoneLevelForSink.load());
}

//==============================================================================
void OlvexMicWinUsbDevice::requestConnectionRecovery()
{
    // The transport calls this from a write, which already holds the status lock; taking it here
    // too keeps the back-off consistent between the poll thread and a message-thread command.
    std::lock_guard<PriorityRecursiveMutex> g (statusLock);
    const auto now = olvex::Clock::get().nowMs();
    const int backoff = recoveryBackoffMs.load();
    // Zero means that no wait applies yet, so the first request goes straight through.
    if (backoff != 0 && now - lastRecoveryAttemptMs < backoff)
        return;

    MacWinUsbDevice::requestConnectionRecovery(); // records that the handles cannot be rebuilt
    lastRecoveryAttemptMs = now;

    // Doubles the wait between the two limits. With limits of 1000 and 8000 ms, a start from 0
    // would give 1000, 2000, 4000, 8000 and then stay at 8000.
    const int next = juce::jmin (backoff * 2, maxRecoveryBackoffMs);
    recoveryBackoffMs = next <= minRecoveryBackoffMs ? minRecoveryBackoffMs : next;

    OlvexLog::milestone ("usb-recovery", logPrefix() + ": rebuild FAILED to reopen handle; " + transportDiagnostics()
                                             + "; next try in " + juce::String (recoveryBackoffMs.load() / 1000) + " s");
}

bool OlvexMicWinUsbDevice::reopenHandlesAfterResume()
{
    // A Mic being flashed comes back as a new device; the upload's lock is not waited for.
    if (uploadRunning.load())
        return false;
    const bool wasRunning = isThreadRunning();
    // Must come before the lock: the poll thread may be waiting for that lock, and an unlimited
    // wait while holding it would never end.
    stopThread (-1);
    {
        std::lock_guard<PriorityRecursiveMutex> g (statusLock);
        // An upload may have begun while the thread was stopping. The poll thread then stays
        // stopped and cannot cut in between its chunks.
        if (uploadRunning.load())
            return false;
        // Calls the base version directly, which bypasses the back-off and leaves its wait
        // unchanged.
        MacWinUsbDevice::requestConnectionRecovery();
    }
    if (wasRunning && ! isThreadRunning())
        startThread();
    // False on every path: the handles are not rebuilt here.
    return false;
}

//==============================================================================
unsigned OlvexMicWinUsbDevice::readRow (unsigned row)
{
    return parameterData.read (row).value;
}

void OlvexMicWinUsbDevice::storeAndMirror (unsigned index, unsigned word, bool isFloatAudioSetter)
{
    JUCE_ASSERT_MESSAGE_THREAD // the model and the outgoing actions are the message thread's
    const auto stored = storePending (parameterData, index, word);

    if (isFloatAudioSetter)
    {
        // Arms a single follow-up: the next HeadphoneLevel change that checkParameters reads back
        // goes to the outgoing actions as well as to the listener.
        if (index == rowIndex (MicAudioParameters::MonitorLevel))
            headphoneFollowUp = true;
        if (index == rowIndex (MicAudioParameters::HeadphoneLevel) && stored.pollBack && outgoingActions != nullptr)
            outgoingActions->updateListeningDeviceSlider (std::bit_cast<float> (word));
    }

    mirrorIntoModel (stored.address, word);
}

void OlvexMicWinUsbDevice::mirrorIntoModel (unsigned address, unsigned word)
{
    // The word is passed on bit for bit, which requires ParameterWord to have the size of an
    // unsigned.
    if (getMicTreeData() != nullptr)
        getMicTreeData()->updateValue (address, std::bit_cast<ParameterWord> (word));
}

void OlvexMicWinUsbDevice::setParameterUWithoutDelay (MicAudioParameters index, unsigned value)
{
    const auto i = rowIndex (index);
    // On the poll thread the value goes to the device at once. Any other caller leaves a pending
    // row, so it does not wait for a transfer. Neither path updates the tree model.
    if (onPollThread())
    {
        const auto address = parameterData.update (i, [value] (ParameterData& row) {
            row.value = value;
            return row.address;
        });
        if (address != 0)
            usbSetParameter (address, value);
        return;
    }
    parameterData.update (i, [value] (ParameterData& row) {
        row.value = value;
        // Forces the write even if the value equals the one last sent.
        row.sentOnce = false;
        row.pending = true;
    });
}

void OlvexMicWinUsbDevice::performCommand (MicAudioCommands command)
{
    if (command == MicAudioCommands::SaveNoiseSpectrum)
        usbSaveNoiseSpectrum();
}

// This and the two spectrum getters return a copy made under the records lock, so a caller never
// sees a half-updated record.
MicMeterRecord OlvexMicWinUsbDevice::getMeterData()
{
    std::lock_guard<std::mutex> g (recordsLock);
    return meterData;
}

MicSpectrum OlvexMicWinUsbDevice::getInputSpectrum()
{
    std::lock_guard<std::mutex> g (recordsLock);
    return inputSpectrum;
}

MicSpectrum OlvexMicWinUsbDevice::getNoiseSpectrum()
{
    std::lock_guard<std::mutex> g (recordsLock);
    return noiseSpectrum;
}

juce::String OlvexMicWinUsbDevice::getFirmwareString()
{
    return firmwareText (appInfo.version);
}

void OlvexMicWinUsbDevice::restoreUsbModeAfterPendingWrites (unsigned mode)
{
    // The mode is stored before the flag, so a poll thread that sees the flag also finds this
    // mode.
    usbModeToRestore = mode;
    usbModeRestoreArmed = true;
}

//==============================================================================
OlvexMicHidWinUsbDevice::OlvexMicHidWinUsbDevice (juce::String path)
    : MacWinUsbDevice (path, {}, UsbDeviceId::Mic, nullptr)
{
    // The base is built without an owner, and the object then acts as its own reconnect handler.
    reconnectHandler = this;
    std::string serial;
    uint16_t vendorId = 0, productId = 0, bcdDevice = 0;
    UsbDeviceId id = UsbDeviceId::NotAssigned;
    // If the path cannot be parsed, pathSerial keeps its default value.
    if (MacParseDevicePath (devicePath.toStdString(), serial, vendorId, productId, id, bcdDevice))
        pathSerial = olvex::usb::cleanedSerial (juce::String (serial));
}

bool OlvexMicHidWinUsbDevice::updateDeviceFirmware()
{
    // Held until sendImage returns, because the sender works on a borrowed pointer to the handle
    // this object owns.
    std::lock_guard<PriorityRecursiveMutex> g (transferLock);
    if (connectionFailed || deviceHandle == nullptr)
        return false;
    return QuickLibUSbFirmwareUpdate::sendImage (deviceHandle.get(), pathSerial);
}

// Counts transfers that returned anything but 64; a call without a handle is not counted.
int receiveErrorCount = 0;

// The buffer must have room for 64 bytes. A short transfer of 20 bytes counts as an error yet
// returns 20, so callers should compare with 64 and not just test for a negative result.
int HIDReceiveForMicrophone (unsigned char* buffer, olvex::usb::UsbDeviceHandle* handle)
{
    if (handle == nullptr)
        return -1;
    const int result = handle->controlTransfer (0xA1, 0x01, 0x0100, 3, buffer, 64, 0);
    if (result == 64)
        return 64;
    ++receiveErrorCount;
    return result;
}

//==============================================================================
void OlvexMicWinUsbDevice::registerWithFactory()
{
    // Both ids lead to the same class; the id the factory passes in decides the compliance flag.
    for (auto id : { UsbDeviceId::MicCompliance, UsbDeviceId::Mic })
        UsbDeviceFactory::registerConstructor (id, [] (UsbDeviceId which, const juce::String& path, const juce::String& serial,
                                                       IUsbDeviceReconnect* owner) -> std::shared_ptr<OlvexUsbDevice> {
            return std::make_shared<OlvexMicWinUsbDevice> (path, serial, owner, which == UsbDeviceId::MicCompliance);
        });
}
