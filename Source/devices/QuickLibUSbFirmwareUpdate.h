#pragma once

#include "usb/ILegacyMicFlash.h"
#include "usb/UsbBackend.h"

#include <JuceHeader.h>

#include <map>
#include <memory>

/** The flash of a Mic that shows up with its legacy HID firmware: the built-in Mic image in
    56-byte chunks over HID class requests on interface 3, each chunk accepted within 100 ms
    (olvex::Clock). Only the arriving legacy device is written, on a thread of its own ("legacy
    Mic flash"), every control transfer bounded by transferTimeoutMs. The Mic restarts on its new
    firmware by itself and arrives again as an ordinary Mic. */
class QuickLibUSbFirmwareUpdate : public ILegacyMicFlash
{
public:
    ~QuickLibUSbFirmwareUpdate() override;

    /** Message thread. A flash of the same serial still running is not started twice. */
    void flashOnArrival (const juce::String& serial) override;

    /** The flash itself, on the calling thread; true when the Mic accepted every chunk and the
        end of the image. Logs, writes the driver-mode restore key and reports a failure. */
    static bool flashLegacyMic (const juce::String& serial);

    /** The built-in image in chunks, the end of image and the finish word over a handle with
        interface 3 claimed; true when the Mic accepted every chunk and the end. Each accepted
        chunk counts as progress of the serial's flash (none when empty). Calling thread. */
    static bool sendImage (olvex::usb::UsbDeviceHandle* handle, const juce::String& serial = {});

    /** Whether no flash thread runs (tests). */
    bool idle();

    static QuickLibUSbFirmwareUpdate& instance();

    static constexpr int chunkBytes = 56;
    static constexpr int chunkDeadlineMs = 100;
    static constexpr unsigned transferTimeoutMs = 100;
    static constexpr std::uint32_t cmdReset = 0xA0000000, cmdInfo = 0xA1000000, replyInfo = 0xA2000000;
    static constexpr std::uint32_t cmdChunk = 0x80000000, cmdEndOfImage = 0x80FFFFFE, cmdFinish = 0x80FFFFFF;
    static constexpr std::uint32_t replyAccepted = 0x80FFFFF0, replyRejected = 0x80FFFFF1;

private:
    std::map<juce::String, std::unique_ptr<juce::Thread>> threads;
    juce::CriticalSection lock;
};
