/*
 * Drives a Mix or Mix Screen over its bulk pipes. The constructor resets the device and reads its
 * info block; the poll thread then repeats pollPass, which sends queued screen work, writes
 * changed parameter rows, reads knobs and buttons and sends a periodic heartbeat. Setters and
 * screen calls only fill the parameter table or the screen queue, and the pass turns them into USB
 * traffic. The command and reply buffers are shared, so an exchange holds ioMutex from filling the
 * buffer until its reply has been used. Runs of failed passes lead to a handle rebuild under a
 * growing back-off, and an upload first stops the poll thread.
 */
#include "devices/OlvexMixWinUsbDevice.h"

#include "common/Clock.h"
#include "devices/MixUpload.h"
#include "devices/OlvexMixHidDevice.h"
#include "diagnostics/OlvexLog.h"
#include "usb/DeviceReadinessRegistry.h"
#include "usb/UsbDeviceFactory.h"

#include <cstring>
#include <mutex>

using namespace olvex::mix;

namespace
{
// Call sites named in the transport's error lines.
const juce::String sourceName ("OlvexMixWinUsbDevice");
juce::String site (int n) { return juce::String (n); }

constexpr unsigned brightnessAddress = 0x000;
constexpr unsigned screenPowerAddress = 0x100;

/** The address of each row: 0x000, 0x100, 0x400, then the lighting words 0x001 .. 0x701. */
unsigned rowAddress (unsigned key)
{
    // Keys 0 to 2 come from the table; after that the address steps by 0x100. Key 3 gives 0x001,
    // key 4 gives 0x101 and key 10, the last one below rowCount, gives 0x701.
    static constexpr unsigned screenRows[] = { 0x000, 0x100, 0x400 };
    return key < 3 ? screenRows[key] : (key - 3) * 0x100u + 1u;
}

constexpr unsigned rowCount = 11;
constexpr int resumeProbeReads = 4;

// A 32-bit millisecond count wraps after about 49.7 days, so times taken from it have to be
// compared by their difference, not by which is larger.
juce::uint32 nowMs() { return olvex::Clock::get().millisecondCounter(); }

/** The bulk pipes as an upload sees them. */
class BulkUploadTransport final : public IUploadTransport
{
public:
    BulkUploadTransport (MacWinUsbDevice& d, PriorityRecursiveMutex& m, juce::uint32* buffer, juce::uint32* reply,
                         UploadScheme s)
        : device (d), mutex (m), words (buffer), replyWords (reply), scheme (s)
    {
    }

    PriorityRecursiveMutex& exchangeLock() override { return mutex; }
    // The uploader builds its packet directly in the device's command buffer. That is why the poll
    // thread, which fills the same buffer, must be stopped before an upload.
    uint8_t* packet() override { return reinterpret_cast<uint8_t*> (words); }

    bool sendPacket (bool dataChunk) override
    {
        if (dataChunk)
        {
            // The same packet goes first under the prefix word, then under its chunk word.
            const auto chunkWord = words[0];
            words[0] = uploadPrefixWord;
            if (! device.WinUsbDevice_Write (words, uploadPacketBytes, sourceName, site (60)))
                return false;
            words[0] = chunkWord;
        }
        return device.WinUsbDevice_Write (words, uploadPacketBytes, sourceName, site (61));
    }

    bool readAnswer (uint32_t& word) override
    {
        if (device.WinUsbDevice_Read (replyWords, replyBytes, sourceName, site (62)) == 0)
            return false;
        word = replyWords[0];
        return true;
    }

    void packetAccepted() override
    {
        // An animation upload is not reported to the registry; its caller passes a progress value
        // to uploadImage instead.
        if (scheme == UploadScheme::firmware)
            DeviceReadinessRegistry::noteFirmwareProgress (device.getSerialNumber());
    }

private:
    MacWinUsbDevice& device;
    PriorityRecursiveMutex& mutex;
    juce::uint32* words;
    juce::uint32* replyWords;
    const UploadScheme scheme;
};
} // namespace

OlvexMixWinUsbDevice::OlvexMixWinUsbDevice (juce::String path, juce::String serial, UsbDeviceId id, IUsbDeviceReconnect* owner)
    : MacWinUsbDevice (path, serial, id, owner),
      juce::Thread ("OlvexMixWinUsbDevice"),
      parameterData ([this] (unsigned address) { return readParameterFromDevice (address); })
{
    // Qualified because this class has an addListener of its own for mixer listeners. This one
    // registers the object for the thread's exit signal, which wakes the wait in run.
    juce::Thread::addListener (this);
    if (! connectionFailed)
        usbInitialize();
}

OlvexMixWinUsbDevice::~OlvexMixWinUsbDevice()
{
    // A pass ends within its transfers' time-outs; should it not, closing the handle makes every
    // further transfer fail at once, so the wait below stays short.
    if (! stopPollThread (threadStopLimitMs))
    {
        closeHandle();
        waitForThreadToExit (-1);
    }
    // The poll thread has ended, so nothing else takes from the queue now. Work queued last, such
    // as a screen shutdown, still goes out while the handle is open; on a closed handle the first
    // failure empties the queue.
    sendPendingScreenOps();
    juce::Thread::removeListener (this);
    // Has to follow the end of the thread, since a running pass could trigger the update again
    // after it was cancelled.
    cancelPendingUpdate();
    closeHandle();
}

//==============================================================================
void OlvexMixWinUsbDevice::usbInitialize()
{
    deviceSpecificConnect();
    applyPipePolicies();
    initFailureText.clear();

    // Doubles as the stop flag of the handshake: once it holds text, the loop below reads no
    // further packet, and the text names the first step that failed.
    juce::String failedStep;
    {
        std::lock_guard<PriorityRecursiveMutex> g (ioMutex);
        commandBuffer[0] = cmdReset;
        if (! WinUsbDevice_Write (commandBuffer, 4, sourceName, site (1)))
            failedStep = "CMD_RESET write";
        else
        {
            commandBuffer[0] = cmdInfoGet;
            if (! WinUsbDevice_Write (commandBuffer, 4, sourceName, site (2)))
                failedStep = "CMD_INFO_GET write";
        }

        for (int n = 0; n < infoPackets && failedStep.isEmpty(); ++n)
        {
            // The packets must arrive in order, each with its index added to the header: the
            // second one, n = 1, must start with infoPacketHeader + 1. Any other header ends the
            // handshake, so a packet is never stored in another one's place.
            const int received = WinUsbDevice_Read (replyBuffer, replyBytes, sourceName, site (3));
            if (received == 0)
                failedStep = "info packet " + juce::String (n) + " read";
            else if (replyBuffer[0] != infoPacketHeader + (juce::uint32) n)
                failedStep = "info packet " + juce::String (n) + " header 0x" + juce::String::toHexString ((int) replyBuffer[0])
                           + " (" + juce::String (received) + " bytes)";
            else
                storeInfoPacket (infoBlock, n, reinterpret_cast<const uint8_t*> (replyBuffer));
        }
    }

    if (failedStep.isNotEmpty())
    {
        initFailureText = failedStep + ", err " + juce::String (connectionErrorCode);
        // A device with an incomplete info block counts as not connected, even though its handle
        // was opened.
        connectionFailed = true;
        lastErrorText = "app info read failed: " + initFailureText;
        return;
    }

    deviceSerialNumber = deviceSerial (infoBlock);
    // "####" stands in for a serial that was not known when the device was opened. A real serial
    // passed by the owner is kept, and an empty one from the device does not replace the
    // placeholder.
    if (serialNumber == "####" && deviceSerialNumber.isNotEmpty())
        serialNumber = deviceSerialNumber;
}

void OlvexMixWinUsbDevice::deviceSpecificConnect()
{
    cycleAlternateSetting();
}

void OlvexMixWinUsbDevice::applyPipePolicies()
{
    std::lock_guard<PriorityRecursiveMutex> g (ioMutex); // the transfers read it under this lock
    transferTimeoutMs = (juce::uint32) pipeTimeoutMs;
}

juce::String OlvexMixWinUsbDevice::getSerialNumber()
{
    return serialNumber;
}

//==============================================================================
unsigned OlvexMixWinUsbDevice::readParameterFromDevice (unsigned address)
{
    // Two failures in a row: the device is not answering; the rows keep 0 until next time.
    if (readFailures > 1)
        return 0;

    std::lock_guard<PriorityRecursiveMutex> g (ioMutex);
    commandBuffer[0] = cmdGetParameter | (address & addressMask);
    // The device answers a get with a set command for the same address. A reply that names another
    // address counts as a failure, so its value cannot end up in the wrong row.
    if (WinUsbDevice_Write (commandBuffer, 4, sourceName, site (10))
        && WinUsbDevice_Read (replyBuffer, replyBytes, sourceName, site (11)) > 0
        && replyBuffer[0] == (cmdSetParameter | (address & addressMask)))
    {
        readFailures = 0;
        return replyBuffer[1];
    }
    ++readFailures;
    return 0;
}

bool OlvexMixWinUsbDevice::usbSetParameter (unsigned address, unsigned value)
{
    std::lock_guard<PriorityRecursiveMutex> g (ioMutex);
    commandBuffer[0] = cmdSetParameter | (address & addressMask);
    commandBuffer[1] = value;
    return WinUsbDevice_Write (commandBuffer, 8, sourceName, site (20));
}

void OlvexMixWinUsbDevice::initialize()
{
    // Without this reset, two earlier failures would make readParameterFromDevice return 0 for
    // good, because it then no longer reaches the transfer that could clear the count.
    readFailures = 0;
    parameterData.clear();
    for (unsigned key = 0; key < rowCount; ++key)
        parameterData.addParameter ((OlvexMixParameters) key, rowAddress (key), false);
    applyPipePolicies();
}

void OlvexMixWinUsbDevice::startPollThreadIfStopped()
{
    // A second call while the thread runs does nothing, so callers need not keep track of its
    // state.
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::normal);
}

//==============================================================================
void OlvexMixWinUsbDevice::run()
{
    while (! threadShouldExit())
    {
        // The owner marks a device it is removing; its transfers would only fail now.
        if (removedByOwner.load())
            return;
        pollPass();
        olvex::Clock::get().waitFor (wakeEvent, pollIntervalMs);
    }
}

void OlvexMixWinUsbDevice::pollPass()
{
    // The poll thread's; tests and the benchmark run passes themselves while no poll thread runs.
    jassert (juce::Thread::getCurrentThreadId() == getThreadId() || ! isThreadRunning());
    // The probe comes first, so a handle that did not survive the sleep is found before queued
    // work is spent on it. The exchange consumes the request, giving one probe per request.
    if (resumeProbeRequested.exchange (false))
        runResumeProbe();

    // The order matters on failure: if a screen operation fails, the parameter rows are not taken
    // from the table in this pass and simply stay pending.
    bool failed = ! sendPendingScreenOps() || ! checkParameters();
    if (! failed)
    {
        failed = ! pollInput();
        ++passesSinceHeartbeat;
        // If the input poll fails, the count stays at or above the period and the heartbeat goes
        // out with the next good pass. If the heartbeat itself fails, a full period passes before
        // the next one.
        if (! failed && passesSinceHeartbeat >= heartbeatPeriod)
        {
            passesSinceHeartbeat = 0;
            failed = ! writeWordAlone (cmdHeartbeat, 30);
        }
    }

    const auto now = nowMs();
    if (failed)
    {
        // Only the first failure of a run sets the time, so the difference tested below is the
        // length of the whole run.
        if (consecutiveFailedPasses++ == 0)
            firstFailureMs = now;
    }
    else
    {
        consecutiveFailedPasses = 0;
    }

    // An explicit request acts at once. Otherwise both limits must be met: enough failed passes in
    // a row, and enough time since the first, so a quick burst of failures does not cause a
    // rebuild.
    const bool requested = recoveryRequested.exchange (false);
    if (requested
        || (consecutiveFailedPasses >= failedPassesBeforeRecovery && now - firstFailureMs >= failureRunBeforeRecoveryMs))
    {
        // The run starts over even if the back-off turns the attempt down, so the next automatic
        // attempt needs a full run of failures again.
        consecutiveFailedPasses = 0;
        attemptConnectionRecovery();
    }

    ++passesCompleted;
}

bool OlvexMixWinUsbDevice::checkParameters()
{
    // Taking the writes clears their pending marks, so a failure has to put them back. With three
    // writes and a failure at i = 1, the first is done while the second and third are marked
    // again.
    const auto writes = parameterData.takePendingWrites();
    for (size_t i = 0; i < writes.size(); ++i)
    {
        if (! usbSetParameter (writes[i].address, writes[i].value))
        {
            // This row and every later one go again on a later pass.
            parameterData.markPendingFrom (writes, i);
            return false;
        }
    }
    return true;
}

bool OlvexMixWinUsbDevice::pollInput()
{
    // Held past the read, because the report is decoded from the shared reply buffer.
    std::lock_guard<PriorityRecursiveMutex> g (ioMutex);
    commandBuffer[0] = cmdInputPoll;
    if (! WinUsbDevice_Write (commandBuffer, 4, sourceName, site (31)))
        return false;
    const int received = WinUsbDevice_Read (replyBuffer, replyBytes, sourceName, site (32));
    if (received == 0)
        return false;

    // A reply with another header is no failure; it changes nothing.
    InputReport report;
    if (! decodeInputReply (reinterpret_cast<const uint8_t*> (replyBuffer), received, report))
        return true;

    for (int knob = 0; knob < knobCount; ++knob)
        encoders[(size_t) knob] = report.encoder (knob);
    for (int button = 0; button < buttonCount; ++button)
        buttons[(size_t) button] = report.button (button) ? 1 : 0;

    // The raw words are compared, so an unchanged report wakes nobody. Several changes before the
    // message thread runs merge into one callback, and the listener then reads the latest values.
    if (report.encoderWord != lastEncoderWord || report.buttonWord != lastButtonWord)
    {
        statusChanged = true;
        triggerAsyncUpdate();
    }
    lastEncoderWord = report.encoderWord;
    lastButtonWord = report.buttonWord;
    return true;
}

bool OlvexMixWinUsbDevice::writeWordAlone (juce::uint32 word, int callSite)
{
    // For commands that have no reply to read. The call site number goes into the transport's
    // error line, so each caller should pass its own.
    std::lock_guard<PriorityRecursiveMutex> g (ioMutex);
    commandBuffer[0] = word;
    return WinUsbDevice_Write (commandBuffer, 4, sourceName, site (callSite));
}

void OlvexMixWinUsbDevice::handleAsyncUpdate()
{
    // The flag is cleared before the listener is called, so a change arriving during the callback
    // triggers another one instead of being lost.
    JUCE_ASSERT_MESSAGE_THREAD
    if (statusChanged.exchange (false))
        if (auto* l = listener.load())
            l->mixerDeviceStatusChanged();
}

//==============================================================================
void OlvexMixWinUsbDevice::runResumeProbe()
{
    bool answered = false;
    {
        std::lock_guard<PriorityRecursiveMutex> g (ioMutex);
        commandBuffer[0] = cmdInfoGet;
        if (WinUsbDevice_Write (commandBuffer, 4, sourceName, site (40)))
        {
            // Reading goes on after the first match, up to the limit, to take the other info
            // packets off the pipe before the next exchange reads from it. Only the top byte is
            // compared, so a packet with any index counts as an answer.
            for (int read = 0; read < resumeProbeReads; ++read)
            {
                if (WinUsbDevice_Read (replyBuffer, replyBytes, sourceName, site (41)) == 0)
                    break;
                answered = answered || (replyBuffer[0] >> 24) == (infoPacketHeader >> 24);
            }
        }
    }

    const auto prefix = logPrefix() + ": post-resume probe ";
    if (answered)
    {
        OlvexLog::milestone ("usb-resume", prefix + "OK - original handle answered CMD_INFO_GET");
        return;
    }
    OlvexLog::milestone ("usb-resume", prefix + "NO ANSWER on original handle - rebuilding");
    attemptConnectionRecovery();
}

void OlvexMixWinUsbDevice::requestConnectionRecovery()
{
    // Only sets a flag. The rebuild runs at the end of a poll pass, on the poll thread, and so
    // never in the middle of an exchange.
    recoveryRequested = true;
}

void OlvexMixWinUsbDevice::attemptConnectionRecovery()
{
    const auto now = nowMs();
    // The first attempt is not delayed. Later ones test the sign of the difference, which holds
    // across a counter wrap: with now = 0xFFFFFFF0 and a limit of 0x10 the result is -32, so the
    // wait goes on.
    if (recoveryAttempts.load() > 0 && (juce::int32) (now - recoveryAllowedFromMs) < 0)
        return;
    recoveryAllowedFromMs = now + (juce::uint32) recoveryBackoffMs.load();
    ++recoveryAttempts;

    OlvexLog::milestone ("usb-recovery", logPrefix() + ": USB I/O failing - attempting handle rebuild");
    rebuildHandle();
    OlvexLog::milestone ("usb-recovery", logPrefix() + ": handle rebuild FAILED (" + connectionErrorText + ")"
                                             + " - device not present, waiting for reconnect");
    // The limit for the next attempt was set above with the old value, so the doubling takes
    // effect one attempt later. A back-off of 2000 ms would be followed by 4000, then 8000, up to
    // the maximum.
    recoveryBackoffMs = juce::jmin (recoveryBackoffMs.load() * 2, maxRecoveryBackoffMs);
}

void OlvexMixWinUsbDevice::rebuildHandle()
{
    std::lock_guard<PriorityRecursiveMutex> g (ioMutex);
    // The base class call is spelled out because the override in this class only sets the request
    // flag and would rebuild nothing.
    MacWinUsbDevice::requestConnectionRecovery();
}

bool OlvexMixWinUsbDevice::reopenHandlesAfterResume()
{
    const bool wasRunning = isThreadRunning();
    const bool stopped = stopPollThread (threadStopLimitMs);
    rebuildHandle();
    // Restarted only if it ran before and really ended. A thread that outlasted the limit has
    // already been told to exit and still occupies this Thread object.
    if (wasRunning && stopped)
        startThread (juce::Thread::Priority::normal);
    return false;
}

bool OlvexMixWinUsbDevice::stopPollThread (int limitMs)
{
    signalThreadShouldExit(); // wakes the pass's wait through exitSignalSent
    // Returns true at once if the thread is not running. Must not be called from the poll thread,
    // which would be waiting for itself.
    return waitForThreadToExit (limitMs);
}

//==============================================================================
void OlvexMixWinUsbDevice::closeHandle()
{
    // Waits for an exchange in progress, so the handle is not taken away between a command and its
    // reply.
    std::lock_guard<PriorityRecursiveMutex> g (ioMutex);
    deviceHandle.reset();
    interfaceHandle = nullptr;
}

void OlvexMixWinUsbDevice::closeConnection()
{
    stopPollThread (threadStopLimitMs);
    // Sent from the calling thread, after the poll thread was stopped and before the handle goes,
    // so a screen shutdown queued just before closing still reaches the device.
    sendPendingScreenOps();
    closeHandle();
}

//==============================================================================
void OlvexMixWinUsbDevice::queueScreenOp (ScreenOp op)
{
    std::lock_guard<PriorityRecursiveMutex> g (screenQueueMutex);
    if ((int) screenOps.size() >= maxScreenOps)
    {
        // The newest picture matters more than an old one; parameter writes stay while an
        // image can go instead.
        auto victim = std::find_if (screenOps.begin(), screenOps.end(), [] (const ScreenOp& o) { return o.isImage(); });
        // With the queue full, the oldest image goes; if it holds parameter writes only, the
        // oldest of those goes. The remaining operations keep their order.
        screenOps.erase (victim != screenOps.end() ? victim : screenOps.begin());
    }
    screenOps.push_back (std::move (op));
}

void OlvexMixWinUsbDevice::dropScreenOps()
{
    std::lock_guard<PriorityRecursiveMutex> g (screenQueueMutex);
    screenOps.clear();
}

bool OlvexMixWinUsbDevice::sendPendingScreenOps()
{
    for (;;)
    {
        ScreenOp op;
        {
            // The queue lock covers only the removal and is released before the transfer, so a
            // caller queueing a picture does not wait for USB traffic.
            std::lock_guard<PriorityRecursiveMutex> g (screenQueueMutex);
            if (screenOps.empty())
                return true;
            op = std::move (screenOps.front());
            screenOps.pop_front();
        }

        const bool sent = op.isImage() ? sendImage (op) : usbSetParameter (op.address, op.value);
        if (! sent)
        {
            // The failed operation and everything behind it are discarded, unlike parameter rows,
            // which are marked to be sent again.
            dropScreenOps();
            return false;
        }
    }
}

bool OlvexMixWinUsbDevice::sendImage (const ScreenOp& op)
{
    // The whole image under the I/O mutex: nothing interleaves with its packets.
    std::lock_guard<PriorityRecursiveMutex> g (ioMutex);
    commandBuffer[0] = cmdHeartbeat;
    if (! WinUsbDevice_Write (commandBuffer, 4, sourceName, site (50)))
        return false;

    const auto* bytes = static_cast<const uint8_t*> (op.image.getData());
    const size_t length = op.image.getSize();
    juce::uint32 chunk = 0;
    // Chunks are numbered from 0 in the header word. An image 10 bytes longer than two payloads
    // goes out as chunks 0, 1 and 2, the last one copying just 10 bytes.
    for (size_t offset = 0; offset < length; offset += imageChunkPayload, ++chunk)
    {
        // The bytes after a short last chunk stay as they were: the trailer gives the length.
        std::memcpy (commandBytes() + 4, bytes + offset, juce::jmin ((size_t) imageChunkPayload, length - offset));
        commandBuffer[0] = imageChunkWord | chunk;
        if (! WinUsbDevice_Write (commandBuffer, commandBufferBytes, sourceName, site (51)))
            return false;
        // Lets other threads run between packets. The I/O mutex stays held, so none of them can
        // start an exchange.
        juce::Thread::yield();
    }

    // The trailer closes the image with its total length in bytes and its position. It has the
    // same packet size as a chunk, though only the first four words are set here.
    commandBuffer[0] = imageTrailerWord;
    commandBuffer[1] = (juce::uint32) length;
    commandBuffer[2] = op.x;
    commandBuffer[3] = op.y;
    return WinUsbDevice_Write (commandBuffer, commandBufferBytes, sourceName, site (52));
}

//==============================================================================
void OlvexMixWinUsbDevice::transferJpegFileToDevice (unsigned char* jpeg, unsigned size, unsigned x, unsigned y)
{
    if (jpeg == nullptr || size == 0)
        return;
    ScreenOp op;
    // The operation takes its own copy of the picture, so the caller may reuse its buffer as soon
    // as this returns.
    op.image.append (jpeg, size);
    op.x = x;
    op.y = y;
    queueScreenOp (std::move (op));
}

void OlvexMixWinUsbDevice::shutDownScreen()
{
    // Goes through the screen queue and not the parameter table, so it keeps its place behind
    // pictures and brightness steps queued earlier.
    queueScreenOp ({ {}, 0, 0, screenPowerAddress, 1 });
}

void OlvexMixWinUsbDevice::deSuspendScreen()
{
    queueScreenOp ({ {}, 0, 0, screenPowerAddress, 0 });
}

void OlvexMixWinUsbDevice::setScreenBrightness (int const& brightness)
{
    // The row follows, unmarked (the queue writes it), so a fade that reads the brightness
    // back after setting it finds the level it set, not the one read at connect.
    parameterData.store (OlvexMixParameters::ScreenBrightness, (unsigned) brightness, false);
    queueScreenOp ({ {}, 0, 0, brightnessAddress, (juce::uint32) brightness });
}

unsigned OlvexMixWinUsbDevice::getScreenBrightness()
{
    return getParameter (brightnessAddress);
}

//==============================================================================
void OlvexMixWinUsbDevice::addListener (MixParameterInterface::Listener* l)
{
    listener = l;
}

void OlvexMixWinUsbDevice::removeListener (MixParameterInterface::Listener* l)
{
    // Clears the listener only if it is still the registered one. A late removal by an old
    // listener leaves its successor in place.
    listener.compare_exchange_strong (l, nullptr);
}

unsigned OlvexMixWinUsbDevice::getParameter (unsigned const& address)
{
    // An address without a row reads as 0, which a caller cannot tell from a stored 0.
    const auto key = parameterData.keyOfAddress (address);
    return key ? parameterData.read (*key).value : 0u;
}

void OlvexMixWinUsbDevice::setParameter (unsigned const& address, unsigned const& value)
{
    // An address without a row is ignored. Otherwise the row is marked pending and checkParameters
    // writes it on a later pass.
    if (const auto key = parameterData.keyOfAddress (address))
        parameterData.store (*key, value, true);
}

unsigned OlvexMixWinUsbDevice::getParameter (OlvexMixParameters row)
{
    return parameterData.read (row).value;
}

void OlvexMixWinUsbDevice::setParameter (OlvexMixParameters row, unsigned value)
{
    parameterData.store (row, value, true);
}

int OlvexMixWinUsbDevice::getEncoderValue (unsigned knob)
{
    // The values are atomics filled by pollInput, so reading them needs no lock and no USB
    // traffic. An index out of range gives 0.
    return knob < (unsigned) knobCount ? (int) encoders[knob].load() : 0;
}

int OlvexMixWinUsbDevice::getButtonState (int button)
{
    return button >= 0 && button < buttonCount ? (int) buttons[(size_t) button].load() : 0;
}

juce::String OlvexMixWinUsbDevice::getFirmwareString()
{
    return olvex::mic::firmwareText (infoBlock.firmwareVersion());
}

std::uint16_t OlvexMixWinUsbDevice::getFirmwareBuild()
{
    // The build is the low half of the version word: 0x01020345 gives 0x0345.
    return (std::uint16_t) (infoBlock.firmwareVersion() & 0xFFFF);
}

std::uint16_t OlvexMixWinUsbDevice::getSplashAnimationVersion()
{
    return infoBlock.splashAnimationVersion();
}

//==============================================================================
bool OlvexMixWinUsbDevice::upload (juce::InputStream& image, UploadScheme scheme, std::atomic<double>* progress)
{
    // The upload owns the device from here on; the poll thread is not restarted.
    if (! stopPollThread (threadStopLimitMs))
        return false;
    BulkUploadTransport transport (*this, ioMutex, commandBuffer, replyBuffer, scheme);
    return uploadImage (image, scheme, transport, progress);
}

bool OlvexMixWinUsbDevice::updateFirmware()
{
    {
        std::lock_guard<PriorityRecursiveMutex> g (ioMutex);
        // The longer-lived setting: upload does not put the limit back, and it holds until
        // applyPipePolicies runs again.
        transferTimeoutMs = (juce::uint32) firmwareTransferTimeoutMs;
    }
    juce::MemoryInputStream image (firmwareImage(), firmwareImageSize(), false);
    return upload (image, UploadScheme::firmware, nullptr);
}

bool OlvexMixWinUsbDevice::updateSplashAnimation (juce::InputStream* animation, std::atomic<double>& progress)
{
    if (animation == nullptr)
        return false;
    return upload (*animation, UploadScheme::animation, &progress);
}

//==============================================================================
void OlvexMixWinUsbDevice::registerWithFactory()
{
    for (auto id : { UsbDeviceId::Mix, UsbDeviceId::MixScreen })
        UsbDeviceFactory::registerConstructor (id, [] (UsbDeviceId which, const juce::String& path, const juce::String& serial,
                                                       IUsbDeviceReconnect* owner) -> std::shared_ptr<OlvexUsbDevice> {
            return std::make_shared<OlvexMixWinUsbDevice> (path, serial, which, owner);
        });
    // The HID form of the same devices is registered along with the bulk one, so one call at
    // start-up covers both.
    OlvexMixHidDevice::registerWithFactory();
}
