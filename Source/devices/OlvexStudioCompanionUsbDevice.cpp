/*
 * Runs the companion's link traffic on one thread and leaves the meaning of the lists to the
 * message thread. The constructor does the start-up exchange before the thread exists; from then
 * on the thread alone uses the transfer buffer. Payloads cross between the two threads through two
 * single-slot mailboxes under exchangeLock, where a newer payload replaces one not yet taken. A
 * received list goes from pollPrimary through fromPrimary to handleAsyncUpdate, and an encoded one
 * from sendPassthrough through toPrimary to sendQueued.
 */
#include "devices/OlvexStudioCompanionUsbDevice.h"

#include "BinaryData.h"
#include "common/Clock.h"
#include "usb/UsbDeviceFactory.h"

#include <cstring>

using namespace olvex;
using namespace olvex::studio;

namespace
{
const juce::String sourceName ("OlvexStudioCompanionUsbDevice");
juce::String site (int n) { return juce::String (n); }

/** The start-up exchange waits this long for each transfer; the link's own limit follows it. */
constexpr int handshakeTransferTimeoutMs = 1000;
} // namespace

OlvexStudioCompanionUsbDevice::OlvexStudioCompanionUsbDevice (juce::String path, juce::String serial,
                                                              std::shared_ptr<IStudioCompanionAudio> audio)
    : MacWinUsbDevice (path, serial, UsbDeviceId::StudioCompanion, nullptr),
      juce::Thread ("OlvexStudioCompanionUsbDevice")
{
    // The icon and the callbacks are set up before the connection check, so getTabIcon and
    // getCallbacks also work on a device that failed to open.
    tabIcon.labelText = "System";
    tabIcon.serialNumber = serial;
    tabIcon.setTooltip (serial);
    tabIcon.icon = juce::Drawable::createFromImageData (BinaryData::StudioCompanionIcon_svg, (size_t) BinaryData::StudioCompanionIcon_svgSize);
    callbacks = std::make_unique<StudioCompanionUsbCallbacks> (this, std::move (audio));

    if (connectionFailed)
        return;

    cycleAlternateSetting();
    readAppInfo();

    // The shorter limit and the cleared buffer must be in place before the thread starts, because
    // the thread uses both without further set-up.
    transferTimeoutMs = (juce::uint32) companionTransferTimeoutMs;
    std::memset (transferBuffer, 0, sizeof (transferBuffer));
    startThread();
}

OlvexStudioCompanionUsbDevice::~OlvexStudioCompanionUsbDevice()
{
    // Each transfer of the thread is limited to 150 ms, so it ends well within its limit.
    signalThreadShouldExit();
    // The exit flag alone does not end a wait on this event, so without the signal the thread
    // would sleep until its next poll was due.
    wakeUp.signal();
    if (! waitForThreadToExit (threadStopLimitMs))
        waitForThreadToExit (-1);
    // Comes after the thread has ended, since a running loop could trigger another update on an
    // object being destroyed.
    cancelPendingUpdate();
}

void OlvexStudioCompanionUsbDevice::readAppInfo()
{
    // Failures are silent: the companion works without its information block.
    transferTimeoutMs = (juce::uint32) handshakeTransferTimeoutMs;
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    transferBuffer[0] = mic::cmdReset;
    if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (1)))
        return;
    transferBuffer[0] = mic::cmdInfoGet;
    if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (2)))
        return;
    // Only a full-length reply with the expected header is parsed; otherwise the build stays 0 and
    // both texts stay empty.
    if (WinUsbDevice_Read (transferBuffer, mic::transferBufferBytes, sourceName, site (3)) != mic::transferBufferBytes
        || transferBuffer[0] != mic::infoReplyHeader)
        return;

    const auto info = mic::appInfoFromReply (reinterpret_cast<const uint8_t*> (transferBuffer));
    firmwareBuild = mic::firmwareBuild (info.version);
    firmwareText = mic::firmwareText (info.version);
    if (! mic::appInfoSerial (info, appInfoSerial))
        appInfoSerial = "undefined";
}

//==============================================================================
void OlvexStudioCompanionUsbDevice::run()
{
    auto& clock = Clock::get();
    auto due = clock.nowMs() + linkPollIntervalMs;
    while (! threadShouldExit())
    {
        // Sending comes first in the loop so that a list queued by sendPassthrough, which signals
        // wakeUp, leaves at once instead of waiting for the next poll.
        sendQueued();
        if (clock.nowMs() >= due)
        {
            pollPrimary();
            ++loopsRun;
            // The message thread applies what came and encodes this computer's list.
            triggerAsyncUpdate();
            // Keeps a steady beat without bursts after a stall. With a 500 ms interval and a poll
            // due at 1000, finishing at 1040 makes the next one due at 1500; finishing at 1700
            // makes it due at 1700, so the missed beat is not made up twice.
            due = juce::jmax (due + linkPollIntervalMs, clock.nowMs());
        }
        const auto waitMs = due - clock.nowMs();
        if (waitMs > 0)
            clock.waitFor (wakeUp, (int) waitMs);
    }
}

void OlvexStudioCompanionUsbDevice::pollPrimary()
{
    std::vector<unsigned char> payload;
    {
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        transferBuffer[0] = linkPoll;
        if (! WinUsbDevice_Write (transferBuffer, 4, sourceName, site (10)))
            return;
        const int received = WinUsbDevice_Read (transferBuffer, mic::transferBufferBytes, sourceName, site (11));
        if (received < linkHeaderBytes)
            return;
        // Silence, a keep-alive or a length the buffer cannot hold leaves the last list alone.
        const auto length = companionLinkPayloadLength (transferBuffer[0]);
        if (! length)
            return;
        const auto* bytes = reinterpret_cast<const unsigned char*> (transferBuffer) + linkHeaderBytes;
        // The copy is limited to what arrived: if the header announces 100 bytes but only 60
        // follow it, 60 are taken. Copying also frees the transfer buffer for the next exchange.
        payload.assign (bytes, bytes + juce::jmin (*length, received - linkHeaderBytes));
    }
    // The device lock is already released here, so the message thread, which needs only
    // exchangeLock, is never held up by a transfer.
    std::lock_guard<std::mutex> g (exchangeLock);
    fromPrimary = std::move (payload);
}

void OlvexStudioCompanionUsbDevice::sendPassthrough (unsigned char* data, unsigned length)
{
    if (length > (unsigned) maxLinkPayloadBytes || (data == nullptr && length != 0))
        return;
    {
        std::lock_guard<std::mutex> g (exchangeLock);
        toPrimary = std::vector<unsigned char> (data, data + length);
    }
    wakeUp.signal();
}

void OlvexStudioCompanionUsbDevice::sendQueued()
{
    std::optional<std::vector<unsigned char>> payload;
    {
        std::lock_guard<std::mutex> g (exchangeLock);
        // The swap empties the slot, so each payload is sent at most once. An empty payload still
        // counts as one and goes out as a header alone, unlike an empty slot, which sends nothing.
        payload.swap (toPrimary);
    }
    if (! payload)
        return;
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    transferBuffer[0] = linkPassthrough | (juce::uint32) payload->size();
    if (! payload->empty())
        std::memcpy (reinterpret_cast<unsigned char*> (transferBuffer) + linkHeaderBytes, payload->data(), payload->size());
    // A failed write is left for the next loop, which sends a fresh list anyway.
    WinUsbDevice_Write (transferBuffer, (int) payload->size() + linkHeaderBytes, sourceName, site (20));
}

void OlvexStudioCompanionUsbDevice::handleAsyncUpdate()
{
    std::optional<std::vector<unsigned char>> received;
    {
        std::lock_guard<std::mutex> g (exchangeLock);
        // Taking the payload out under the lock lets the routing calls run without it, so the
        // thread can store a newer list meanwhile.
        received.swap (fromPrimary);
    }
    if (received)
        callbacks->getCommunication().applyFromPrimary (received->data(), (int) received->size());
    callbacks->timerCallback();
}

//==============================================================================
void OlvexStudioCompanionUsbDevice::registerWithFactory (std::shared_ptr<IStudioCompanionAudio> audio)
{
    // The lambda keeps its own reference to the audio layer, so every companion built by the
    // factory shares that one and it outlives this call.
    UsbDeviceFactory::registerConstructor (UsbDeviceId::StudioCompanion,
                                           [audio] (UsbDeviceId, const juce::String& path, const juce::String& serial,
                                                    IUsbDeviceReconnect*) -> std::shared_ptr<OlvexUsbDevice> {
                                               return std::make_shared<OlvexStudioCompanionUsbDevice> (path, serial, audio);
                                           });
}
