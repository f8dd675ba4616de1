#include "headset/WinUsbFirmwareUpdateThread.h"

#include "common/Clock.h"

WinUsbFirmwareUpdateThread::WinUsbFirmwareUpdateThread (std::shared_ptr<IDeviceFirmwareUpdate> d, Listener* l)
    : juce::Thread ("firmwareUpdate" + (d != nullptr ? d->getDeviceSerialNumber() : juce::String())),
      device (std::move (d)),
      serial (device != nullptr ? device->getDeviceSerialNumber() : juce::String()),
      listener (l)
{
    addListener (this);
}

WinUsbFirmwareUpdateThread::~WinUsbFirmwareUpdateThread()
{
    // Its owner lets it go only once it has ended (or from a thread of its own), so this wait
    // is short; juce::Thread's own destructor would otherwise wait for the upload to end.
    stopAndJoin (stopLimitMs);
    removeListener (this);
}

void WinUsbFirmwareUpdateThread::detachListener()
{
    std::lock_guard<std::mutex> g (listenerLock);
    listener = nullptr;
}

bool WinUsbFirmwareUpdateThread::stopAndJoin (int limitMs)
{
    detachListener();
    signalThreadShouldExit();
    return waitForThreadToExit (limitMs);
}

bool WinUsbFirmwareUpdateThread::pause (Stage waitStage, int ms)
{
    stage = waitStage;
    if (ms <= 0)
        return ! threadShouldExit();
    olvex::Clock::get().waitFor (wake, ms);
    return ! threadShouldExit();
}

void WinUsbFirmwareUpdateThread::run()
{
    const struct Over
    {
        std::atomic<Stage>& stage;
        ~Over() { stage = Stage::over; }
    } over { stage };

    if (device == nullptr || ! pause (Stage::waitingBeforeUpload, device->getPreFlashDelayMs()))
        return; // stopped before anything reached the device

    stage = Stage::uploading;
    const bool ok = device->updateDeviceFirmware();
    succeeded.store (ok, std::memory_order_release);

    if (ok && ! pause (Stage::waitingAfterUpload, device->getPostFlashDelayMs()))
        return;
    if (! pause (Stage::waitingToReport, reportDelayMs))
        return;

    finished.store (true, std::memory_order_release);
    std::lock_guard<std::mutex> g (listenerLock);
    if (listener != nullptr)
        listener->firmwareUpdateComplete();
}
