#pragma once

#include "usb/IDeviceFirmwareUpdate.h"

#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <mutex>

/** One upload of a wired device, off the message thread: the device's pre-flash wait, its
    upload, its post-flash wait after a success, then a second's pause before the result is
    reported (so the device has left the bus before its listener looks). Every wait is on
    olvex::Clock and ends early when the thread is asked to stop; the upload itself cannot be cut
    short. The thread is named "firmwareUpdate" followed by the serial. */
class WinUsbFirmwareUpdateThread : public juce::Thread, private juce::Thread::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** One of the listener's threads has finished. Called on that thread. */
        virtual void firmwareUpdateComplete() {}
    };

    WinUsbFirmwareUpdateThread (std::shared_ptr<IDeviceFirmwareUpdate> device, Listener* listener);

    /** Stops the thread (stopAndJoin with stopLimitMs). Its owner destroys it once it has ended. */
    ~WinUsbFirmwareUpdateThread() override;

    /** Where the thread stands (tests and diagnostics). */
    enum class Stage
    {
        starting,
        waitingBeforeUpload,
        uploading,
        waitingAfterUpload,
        waitingToReport,
        over
    };
    Stage getStage() const { return stage.load(); }

    /** The attempt is over and its result may be read. */
    bool isFinished() const { return finished.load (std::memory_order_acquire); }
    bool hasSucceeded() const { return succeeded.load (std::memory_order_acquire); }
    const juce::String& getSerial() const { return serial; }

    /** From now on the thread reports to nobody. Any thread; returns once no report is running. */
    void detachListener();

    /** Detaches the listener, asks the thread to stop (a wait in progress ends at once) and waits
        up to limitMs. True when the thread has ended. */
    bool stopAndJoin (int limitMs);

    static constexpr int reportDelayMs = 1000;
    static constexpr int stopLimitMs = 10;

private:
    void run() override;
    void exitSignalSent() override { wake.signal(); } // a stop ends a wait at once

    /** Waits on the application clock; false when the thread was asked to stop meanwhile. */
    bool pause (Stage waitStage, int ms);

    const std::shared_ptr<IDeviceFirmwareUpdate> device;
    const juce::String serial;
    std::mutex listenerLock;
    Listener* listener;
    std::atomic<bool> finished { false }, succeeded { false };
    std::atomic<Stage> stage { Stage::starting };
    juce::WaitableEvent wake;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinUsbFirmwareUpdateThread)
};
