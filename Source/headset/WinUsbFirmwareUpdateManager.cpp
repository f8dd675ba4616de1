#include "headset/WinUsbFirmwareUpdateManager.h"

#include "diagnostics/OlvexLog.h"

#include <thread>
#include <utility>
#include <vector>

namespace
{
/** A thread that outlived the wait: nothing refers to it any more but this, which lets it end
    (its upload's exchanges all have time limits) and then destroys it. */
void letEndOnItsOwn (std::shared_ptr<WinUsbFirmwareUpdateThread> thread)
{
    std::thread ([t = std::move (thread)]() mutable {
        t->waitForThreadToExit (-1);
        t.reset();
    }).detach();
}
} // namespace

WinUsbFirmwareUpdateManager::WinUsbFirmwareUpdateManager (Listener* l)
    : listener (l)
{
}

WinUsbFirmwareUpdateManager::~WinUsbFirmwareUpdateManager()
{
    JUCE_ASSERT_MESSAGE_THREAD
    cancelPendingUpdate();
    for (auto& [serial, thread] : threads)
    {
        thread->detachListener();
        thread->signalThreadShouldExit();
    }
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) joinLimitMs;
    for (auto& [serial, thread] : threads)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (thread->waitForThreadToExit (now < deadline ? (int) (deadline - now) : 0))
            continue;
        OlvexLog::write ("firmware", "sn=" + OlvexLog::escapeForLine (serial)
                                         + " upload still running at shutdown; left to end on its own");
        letEndOnItsOwn (std::move (thread));
    }
}

void WinUsbFirmwareUpdateManager::updateFirmware (std::shared_ptr<IDeviceFirmwareUpdate> device)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (device == nullptr)
        return;
    const auto serial = device->getDeviceSerialNumber();
    if (threads.count (serial) != 0)
        return;
    auto thread = std::make_shared<WinUsbFirmwareUpdateThread> (std::move (device), this);
    threads[serial] = thread;
    thread->startThread();
}

void WinUsbFirmwareUpdateManager::handleAsyncUpdate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Entries go before the reports, so a listener may start the same serial again from them.
    std::vector<std::pair<juce::String, bool>> results;
    for (auto it = threads.begin(); it != threads.end();)
    {
        if (! it->second->isFinished())
        {
            ++it;
            continue;
        }
        results.emplace_back (it->first, it->second->hasSucceeded());
        auto thread = std::move (it->second);
        it = threads.erase (it);
        // Finished means the thread is in its last statements; a moment's wait at most.
        if (! thread->waitForThreadToExit (WinUsbFirmwareUpdateThread::stopLimitMs))
            letEndOnItsOwn (std::move (thread));
    }

    if (listener == nullptr)
        return;
    for (const auto& [serial, ok] : results)
    {
        if (ok)
            listener->firmwareUpdateComplete (serial);
        else
            listener->firmwareFlashFailed (serial, failureReason);
    }
}
