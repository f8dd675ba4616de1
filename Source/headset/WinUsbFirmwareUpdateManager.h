#pragma once

#include "headset/WinUsbFirmwareUpdateThread.h"

#include <JuceHeader.h>

#include <map>
#include <memory>

namespace olvex::test
{
struct BulkFirmwareAccess;
}

/** Runs the uploads of wired devices, one thread per serial, and reports each result to its
    listener on the message thread. It holds no queue and shows nothing: the registry decides
    what is flashed when and tells the user.

    Message thread, except firmwareUpdateComplete(). */
class WinUsbFirmwareUpdateManager : public WinUsbFirmwareUpdateThread::Listener,
                                    private juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The serial's upload succeeded and its post-flash wait is over. */
        virtual void firmwareUpdateComplete (const juce::String& serial) {}
        /** The serial's upload failed; the reason is always failureReason. */
        virtual void firmwareFlashFailed (const juce::String& serial, const juce::String& reason) {}
    };

    explicit WinUsbFirmwareUpdateManager (Listener* listener);

    /** Stops every thread: waits end at once, an upload in progress is waited for up to
        joinLimitMs and otherwise left to end on a thread of its own. Nothing is reported after. */
    ~WinUsbFirmwareUpdateManager() override;

    /** Starts the device's upload, unless one runs for its serial (then nothing happens). */
    void updateFirmware (std::shared_ptr<IDeviceFirmwareUpdate> device);

    /** Whether an upload of the serial runs or waits to be reported. */
    bool isUpdating (const juce::String& serial) const { return threads.count (serial) != 0; }

    // WinUsbFirmwareUpdateThread::Listener; any thread.
    void firmwareUpdateComplete() override { triggerAsyncUpdate(); }

    static constexpr const char* failureReason = "flash transfer failed";
    static constexpr int joinLimitMs = 5000;

private:
    friend struct olvex::test::BulkFirmwareAccess;

    void handleAsyncUpdate() override;

    std::map<juce::String, std::shared_ptr<WinUsbFirmwareUpdateThread>> threads;
    Listener* const listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinUsbFirmwareUpdateManager)
};
