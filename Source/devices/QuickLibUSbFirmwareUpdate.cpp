/*
 * Finds a legacy Mic by its serial, claims its interface and writes the built-in image to it, one
 * report at a time. A flash runs as reset, info query, chunks, end of image and finish word; each
 * chunk and the end of image must be answered with the acceptance word before the next step counts
 * as good. The lock guards only the map of threads by serial, and the flash itself does not take
 * it. A Mic that cannot be opened gives a null handle, on which every transfer yields -1, so the
 * same path runs on to the failure report.
 */
#include "devices/QuickLibUSbFirmwareUpdate.h"

#include "BinaryData.h"
#include "common/Clock.h"
#include "common/SettingsFile.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"
#include "usb/DeviceReadinessRegistry.h"
#include "usb/UsbSettings.h"

#include <array>
#include <cstring>

namespace
{
using Report = std::array<unsigned char, 64>;
constexpr uint16_t legacyMicProductId = 0x0001;
constexpr int legacyInterface = 3;

// Little-endian: the bytes F0 FF FF 80 read as 0x80FFFFF0, which is replyAccepted. The casts come
// before the shifts so that a high top byte is not shifted into the sign bit of an int.
std::uint32_t wordOf (const Report& r)
{
    return (std::uint32_t) r[0] | ((std::uint32_t) r[1] << 8) | ((std::uint32_t) r[2] << 16) | ((std::uint32_t) r[3] << 24);
}

// The four bytes from at must lie inside the report. cmdReset at 0 is stored as 00 00 00 A0.
void putWord (Report& r, size_t at, std::uint32_t w)
{
    for (size_t i = 0; i < 4; ++i)
        r[at + i] = (unsigned char) (w >> (8 * i));
}

// HID SET_REPORT for output report 0. A null handle gives -1 without a transfer.
int sendReport (olvex::usb::UsbDeviceHandle* h, Report& r)
{
    return h != nullptr ? h->controlTransfer (0x21, 0x09, 0x0200, legacyInterface, r.data(), 64,
                                              QuickLibUSbFirmwareUpdate::transferTimeoutMs)
                        : -1;
}

// HID GET_REPORT for input report 0. The callers take only a result of 64 as a reply and skip the
// rest.
int receiveReport (olvex::usb::UsbDeviceHandle* h, Report& r)
{
    return h != nullptr ? h->controlTransfer (0xA1, 0x01, 0x0100, legacyInterface, r.data(), 64,
                                              QuickLibUSbFirmwareUpdate::transferTimeoutMs)
                        : -1;
}

/** The legacy Mic whose serial descriptor reads serial, opened with interface 3 claimed. */
std::unique_ptr<olvex::usb::UsbDeviceHandle> openLegacyMic (const juce::String& serial)
{
    auto& backend = olvex::usb::UsbBackend::get();
    std::vector<std::shared_ptr<olvex::usb::UsbBusDevice>> devices;
    if (backend.getDeviceList (devices) < 0)
        return nullptr;
    for (auto& device : devices)
    {
        olvex::usb::UsbDeviceDescriptor d;
        if (device->getDeviceDescriptor (d) != 0 || d.idVendor != olvex::usb::makerVendorId || d.idProduct != legacyMicProductId)
            continue;
        std::unique_ptr<olvex::usb::UsbDeviceHandle> handle;
        if (device->open (handle) != 0 || handle == nullptr)
            continue;
        std::array<unsigned char, 256> text {};
        const int n = handle->getStringDescriptorAscii (d.iSerialNumber, text.data(), (int) text.size() - 1);
        if (n <= 0 || juce::String ((const char*) text.data(), (size_t) n) != serial)
            continue;
        // The serial has matched by now, so a failed claim ends the search instead of moving on to
        // the next device.
        if (handle->claimInterface (legacyInterface) != 0)
            return nullptr;
        // Release 0x0102 needs alternate setting 0 and then 1 to succeed here. If either fails the
        // claim is given back at once, because the caller gets no handle to release it with.
        if (d.bcdDevice == 0x0102
            && (handle->setInterfaceAltSetting (legacyInterface, 0) != 0 || handle->setInterfaceAltSetting (legacyInterface, 1) != 0))
        {
            handle->releaseInterface (legacyInterface);
            return nullptr;
        }
        return handle;
    }
    return nullptr;
}

/** Polls for the acceptance word of what was just sent, up to the deadline. */
bool accepted (olvex::usb::UsbDeviceHandle* handle)
{
    // The deadline is tested before each poll, so a transfer begun just before it can stretch the
    // wait to nearly 200 ms. Short reads and other words are skipped; only the rejection word ends
    // the wait early with false.
    const auto deadline = olvex::Clock::get().nowMs() + QuickLibUSbFirmwareUpdate::chunkDeadlineMs;
    while (olvex::Clock::get().nowMs() < deadline)
    {
        Report reply {};
        if (receiveReport (handle, reply) != 64)
            continue;
        if (wordOf (reply) == QuickLibUSbFirmwareUpdate::replyAccepted)
            return true;
        if (wordOf (reply) == QuickLibUSbFirmwareUpdate::replyRejected)
            return false;
    }
    return false;
}
} // namespace

QuickLibUSbFirmwareUpdate& QuickLibUSbFirmwareUpdate::instance()
{
    static QuickLibUSbFirmwareUpdate flash;
    return flash;
}

QuickLibUSbFirmwareUpdate::~QuickLibUSbFirmwareUpdate()
{
    // Waiting with the lock held does not stall a running flash, since its thread does not use the
    // lock.
    const juce::ScopedLock g (lock);
    for (auto& [serial, thread] : threads)
        thread->stopThread (10000); // a flash ends by its own deadlines
}

bool QuickLibUSbFirmwareUpdate::idle()
{
    const juce::ScopedLock g (lock);
    for (auto& [serial, thread] : threads)
        if (thread->isThreadRunning())
            return false;
    return true;
}

void QuickLibUSbFirmwareUpdate::flashOnArrival (const juce::String& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock g (lock);
    // A serial seen for the first time gets an empty entry here. The entry of a finished thread is
    // reused, and the assignment below destroys the old thread object.
    auto& thread = threads[serial];
    if (thread != nullptr && thread->isThreadRunning())
        return;
    struct Flash : juce::Thread
    {
        explicit Flash (juce::String s) : juce::Thread ("legacy Mic flash"), serial (std::move (s)) {}
        void run() override { flashLegacyMic (serial); }
        const juce::String serial;
    };
    thread = std::make_unique<Flash> (serial);
    thread->startThread();
}

bool QuickLibUSbFirmwareUpdate::sendImage (olvex::usb::UsbDeviceHandle* h, const juce::String& serial)
{
    const auto* image = reinterpret_cast<const unsigned char*> (BinaryData::MicFirmware_bin);
    const auto size = (size_t) BinaryData::MicFirmware_binSize;
    bool ok = true, endSent = false;
    size_t offset = 0;
    // For an image of 120 bytes the loop sends chunks of 56, 56 and 8 bytes as 0x80000000 to
    // 0x80000002, then the end of image on the fourth pass.
    for (std::uint32_t chunk = 0;; ++chunk)
    {
        Report report {};
        const bool end = offset >= size;
        if (end)
        {
            putWord (report, 0, cmdEndOfImage);
        }
        else
        {
            // The word and a full chunk fill 60 of the 64 bytes; what is left, also after a short
            // last chunk, stays zero.
            const auto n = std::min ((size_t) chunkBytes, size - offset);
            putWord (report, 0, cmdChunk + chunk);
            std::memcpy (report.data() + 4, image + offset, n);
            offset += n;
        }
        sendReport (h, report);
        endSent = end;
        ok = accepted (h);
        if (! ok || end)
            break;
        if (serial.isNotEmpty())
            DeviceReadinessRegistry::noteFirmwareProgress (serial);
    }
    // A chunk that was not accepted leaves the loop with endSent false, so no finish word follows
    // a partial image.
    if (endSent)
    {
        Report report {};
        putWord (report, 0, cmdFinish);
        sendReport (h, report);
    }
    return ok;
}

bool QuickLibUSbFirmwareUpdate::flashLegacyMic (const juce::String& serial)
{
    auto handle = openLegacyMic (serial);
    auto* h = handle.get();

    Report report {};
    putWord (report, 0, cmdReset);
    sendReport (h, report);

    report = {};
    putWord (report, 0, cmdInfo);
    sendReport (h, report);
    std::uint32_t firmware = 0;
    // At most 15 polls, skipping replies with another word. Without an answer firmware stays 0 and
    // the flash goes ahead, since the value is used only in the log line.
    for (int i = 0; i < 15; ++i)
    {
        Report reply {};
        if (receiveReport (h, reply) == 64 && wordOf (reply) == replyInfo)
        {
            firmware = (std::uint32_t) reply[4] | ((std::uint32_t) reply[5] << 8) | ((std::uint32_t) reply[6] << 16)
                       | ((std::uint32_t) reply[7] << 24);
            break;
        }
    }

    // Set before the image is sent, so the key is there whether or not the flash succeeds.
    if (serial.isNotEmpty())
    {
        SettingsFile settings;
        settings->setValue ("micDriverModeRestorePending_" + serial, true);
    }
    OlvexLog::milestone ("firmware", "legacy Mic sn=" + OlvexLog::escapeForLine (serial) + " fw=0x"
                                         + juce::String::toHexString ((juce::int64) firmware) + " updating");

    const bool ok = sendImage (h);

    if (ok)
        OlvexLog::milestone ("firmware", "legacy Mic sn=" + OlvexLog::escapeForLine (serial) + " complete");
    else
        CrashReporting::reportFirmwareUpdateFailure ("Mic (legacy HID)", serial, "libusb flash returned failure");
    if (handle != nullptr)
        handle->releaseInterface (legacyInterface);
    return ok;
}
