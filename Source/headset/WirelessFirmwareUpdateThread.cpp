/*
 * Streams a firmware image to a device in HID reports and tells the listener how it went. run()
 * calls transfer() on the worker thread, stores the result and posts an async update, from which
 * handleAsyncUpdate() calls the listener on the message thread. A requested stop suppresses that
 * report. transfer() fills the transport's shared output report and pauses for an acknowledgement
 * at each block boundary.
 */
#include "headset/WirelessFirmwareUpdateThread.h"

#include "common/Clock.h"
#include "common/FirmwareImageTrailer.h"
#include "diagnostics/OlvexLog.h"
#include "headset/FirmwareUpdateDialog.h"
#include "usb/DeviceReadinessRegistry.h"
#include "usb/HidDevice.h"

#include <mutex>

namespace wf = olvex::wireless_firmware;

namespace
{
// Lowest byte first on any host: 0xF8000001 goes out as 01 00 00 F8.
void putWord (unsigned char* at, std::uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (unsigned char) (w >> (8 * i));
}

std::uint32_t getWord (const unsigned char* at)
{
    return (std::uint32_t) at[0] | ((std::uint32_t) at[1] << 8) | ((std::uint32_t) at[2] << 16) | ((std::uint32_t) at[3] << 24);
}
} // namespace

// A null i selects the family's built-in image, and n is then ignored.
WirelessFirmwareUpdateThread::WirelessFirmwareUpdateThread (const wf::Family& f, std::shared_ptr<IWirelessFirmwareTarget> d,
                                                            Listener* l, const void* i, std::size_t n)
    : juce::Thread (f.threadName),
      family (f),
      device (std::move (d)),
      serial (device != nullptr ? device->firmwareTargetSerial() : juce::String()),
      listener (l),
      image (i != nullptr ? i : f.image()),
      imageSize (i != nullptr ? n : f.imageSize)
{
}

WirelessFirmwareUpdateThread::~WirelessFirmwareUpdateThread()
{
    signalThreadShouldExit();
    if (! waitForThreadToExit (stopLimitMs))
    {
        // Each exchange ends at the transport's own time-out, so this wait is bounded too.
        OlvexLog::write ("firmware", family.logPrefix + OlvexLog::escapeForLine (serial) + " transfer still in an exchange at stop");
        waitForThreadToExit (-1);
    }
    // Must follow the thread's end, since run() could post another update until then.
    cancelPendingUpdate();
}

void WirelessFirmwareUpdateThread::run()
{
    const bool ok = transfer();
    // Stored before the update is posted, so handleAsyncUpdate() sees the final result.
    if (ok)
        succeeded.store (true, std::memory_order_release);
    else if (! threadShouldExit())
        OlvexLog::write ("firmware", family.logPrefix + OlvexLog::escapeForLine (serial) + " FOTA transfer failed");
    if (! threadShouldExit())
        triggerAsyncUpdate();
}

// WirelessFirmwareUpdateManager only queues the result in these calls and erases this object in
// its own later update, not from inside this callback.
void WirelessFirmwareUpdateThread::handleAsyncUpdate()
{
    if (listener == nullptr)
        return;
    if (hasSucceeded())
        listener->firmwareUpdateComplete (serial);
    else
        listener->firmwareUpdateFailed (serial);
}

void WirelessFirmwareUpdateThread::reportProgress (double fraction)
{
    FirmwareUpdateDialog::setSharedProgress (family.progressKey, fraction);
    DeviceReadinessRegistry::noteFirmwareProgress (serial);
}

bool WirelessFirmwareUpdateThread::transfer()
{
    // The image is streamed from memory, never through a file another user could swap; its
    // digest is checked right before it goes out.
    if (device == nullptr
        || ! olvex::firmware_image::trailerMatches (static_cast<const std::uint8_t*> (image), imageSize))
    {
        OlvexLog::write ("firmware", family.logPrefix + OlvexLog::escapeForLine (serial) + " firmware image invalid");
        return false;
    }

    auto& transport = device->firmwareTransport();
    // Held until return, final word included, so no other holder of this lock can put a command
    // between the chunks.
    std::lock_guard<PriorityRecursiveMutex> hold (device->firmwareCommandLock());
    if (transport.outputReport == nullptr || transport.outputReportLength < wf::filledBytes)
        return false;

    // The stream reads the image in place without copying, so that memory must outlive the
    // transfer.
    juce::MemoryInputStream in (image, imageSize, false);
    const auto total = (juce::int64) imageSize;
    juce::int64 sent = 0;
    int sinceAck = 0;
    std::uint32_t chunkIndex = 0;
    bool eof = false, ok = false;
    auto* out = transport.outputReport;

    for (;;)
    {
        if (threadShouldExit())
            return false;

        // Refilled every round so a short last chunk is padded: the dongle's 1032672 bytes leave
        // 32 for the last report, followed by 24 fill bytes.
        std::memset (out, wf::fillByte, (size_t) wf::filledBytes);
        const int n = in.read (out + wf::dataOffset, wf::bytesPerChunk);
        if (n > 0)
        {
            putWord (out, wf::chunkWord | chunkIndex);
            if (! transport.usbWrite())
                return false;
            sent += n;
            sinceAck += n;
            ++chunkIndex;
        }
        else
        {
            putWord (out, wf::endOfFileWord);
            eof = true;
            if (! transport.usbWrite())
                return false;
        }

        // The end-of-file round reports 1.0 already, before its acknowledgement has come.
        if (total != 0)
            reportProgress ((double) sent / (double) total);

        if (sinceAck < wf::bytesPerAcknowledgement && ! eof)
            continue;
        // Carries the excess over, as 56 does not divide 4096: the first wait comes after 74
        // chunks (4144 bytes) and leaves 48, so the next comes after 73.
        sinceAck -= wf::bytesPerAcknowledgement;
        const auto answer = waitForAcknowledgement (transport);
        if (answer == Acknowledgement::readFailed)
            return false;
        if (answer == Acknowledgement::acknowledged)
        {
            if (! eof)
                continue;
            ok = true;
            break;
        }
        // Before the end of the file, a refusal or time-out abandons the transfer without a final
        // word.
        if (! eof)
            return false;
        break; // refused or silent after the end-of-file word: the final word still goes
    }

    putWord (out, wf::finalWord);
    // A failed final write turns even an acknowledged transfer into a failure.
    if (! transport.usbWrite())
        ok = false;
    return ok;
}

// Reads until a known answer arrives, skipping other words. The deadline is checked only after a
// read, so there is at least one read, and an answer arriving in a read that overruns the limit
// still counts.
WirelessFirmwareUpdateThread::Acknowledgement WirelessFirmwareUpdateThread::waitForAcknowledgement (HidDevice& transport)
{
    auto& clock = olvex::Clock::get();
    const auto deadline = clock.nowMs() + wf::acknowledgementWaitMs;
    for (;;)
    {
        if (transport.usbRead() != 0)
            return Acknowledgement::readFailed;
        const auto word = getWord (transport.inputReport);
        if (word == wf::acknowledgedWord)
            return Acknowledgement::acknowledged;
        if (word == wf::refusedWord)
            return Acknowledgement::refused;
        if (clock.nowMs() >= deadline)
            return Acknowledgement::timedOut;
    }
}
