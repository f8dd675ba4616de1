#pragma once

#include "headset/WirelessFirmwareUpdateThread.h"

#include <JuceHeader.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

/** Where a wireless device stands with its firmware. 2 and 6 count as firmware activity. */
enum class WirelessFirmwareStatus : std::int32_t
{
    upToDate = 1,          // or updated since the application started
    transferRunning = 2,
    versionUnreadable = 4, // nothing is done
    declined = 5,          // "Not Now"
    updateNeeded = 6       // waiting for confirmation or for the flash queue
};

/** What the dongle and headset managers share: per device its firmware status (kept by the
    connection manager, which decides what is offered; the manager itself writes only "up to
    date"), the transfer threads by serial, and the serials whose update the user declined.
    Results of the threads are reported in the order they came, every one of them.

    Message thread. */
template <typename Device>
class WirelessFirmwareUpdateManager : public WirelessFirmwareUpdateThread::Listener, private juce::AsyncUpdater
{
public:
    using firmwareStatus = WirelessFirmwareStatus;
    using StatusKey = std::pair<juce::String, std::shared_ptr<Device>>;

    ~WirelessFirmwareUpdateManager() override
    {
        JUCE_ASSERT_MESSAGE_THREAD
        cancelPendingUpdate();
        threads.clear(); // each stops after the exchange in progress
    }

    // ---- status map (the connection manager's) ----
    void setStatus (const juce::String& serial, std::shared_ptr<Device> device, firmwareStatus status)
    {
        statusMap[{ serial, std::move (device) }] = status;
    }
    void eraseStatus (const juce::String& serial, const std::shared_ptr<Device>& device) { statusMap.erase ({ serial, device }); }
    /** The status of the first entry of that serial, if any. */
    bool findStatus (const juce::String& serial, firmwareStatus& status) const
    {
        for (const auto& [key, s] : statusMap)
            if (key.first == serial)
            {
                status = s;
                return true;
            }
        return false;
    }
    const std::map<StatusKey, firmwareStatus>& statuses() const { return statusMap; }
    /** Some entry is waiting for an answer or transferring. */
    bool isFirmwareActivityInProgress() const
    {
        for (const auto& [key, s] : statusMap)
            if (s == firmwareStatus::transferRunning || s == firmwareStatus::updateNeeded)
                return true;
        return false;
    }

    // ---- declined updates ----
    void decline (const juce::String& serial) { declinedSerials.insert (serial); }
    bool isDeclined (const juce::String& serial) const { return declinedSerials.count (serial) != 0; }

    // ---- transfers ----
    /** The flash queue's start of a transfer: the status becomes "transfer running", the
        listener hears it started, and the thread begins. Nothing (false) while a transfer of
        that serial runs or waits to be reported: one device, one transfer. */
    bool startUpdate (std::shared_ptr<Device> device)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (device == nullptr)
            return false;
        const auto serial = device->firmwareTargetSerial();
        if (threads.count (serial) != 0)
            return false;
        setStatus (serial, device, firmwareStatus::transferRunning);
        updateStarted (serial);
        auto& thread = threads[serial];
        thread = makeThread (device);
        thread->startThread();
        return true;
    }

    bool isTransferring (const juce::String& serial) const { return threads.count (serial) != 0; }

    // WirelessFirmwareUpdateThread::Listener (message thread)
    void firmwareUpdateComplete (const juce::String& serial) override
    {
        for (auto& [key, s] : statusMap)
            if (key.first == serial)
                s = firmwareStatus::upToDate;
        pending.push_back ({ serial, false });
        triggerAsyncUpdate();
    }

    void firmwareUpdateFailed (const juce::String& serial) override
    {
        pending.push_back ({ serial, true });
        triggerAsyncUpdate();
    }

protected:
    /** image / imageSize replace the built-in image of every transfer (tests). */
    void setImageForTesting (const void* image, std::size_t size)
    {
        testImage = image;
        testImageSize = size;
    }

    virtual std::unique_ptr<WirelessFirmwareUpdateThread> makeThread (std::shared_ptr<Device> device) = 0;
    virtual void updateStarted (const juce::String& serial) = 0;
    virtual void operationComplete (const juce::String& serial) = 0;
    virtual void updateFailed (const juce::String& serial) = 0;

    const void* testImage = nullptr;
    std::size_t testImageSize = 0;

private:
    void handleAsyncUpdate() override
    {
        // Every result is reported, in order; each thread has ended when its result is here.
        while (! pending.empty())
        {
            const auto [serial, failed] = pending.front();
            pending.pop_front();
            threads.erase (serial);
            if (failed)
                updateFailed (serial);
            else
                operationComplete (serial);
        }
    }

    std::map<StatusKey, firmwareStatus> statusMap;
    std::map<juce::String, std::unique_ptr<WirelessFirmwareUpdateThread>> threads;
    std::deque<std::pair<juce::String, bool>> pending;
    std::set<juce::String> declinedSerials;
};
