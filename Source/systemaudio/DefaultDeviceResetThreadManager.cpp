/*
 * Runs default-device upkeep per hardware family and switches it when the clock source changes or
 * a family's last device goes. Stopping can block, so it is handed to a worker that reports back
 * on the message thread. A wanted start waits in startWhenStopped until stopsInFlight is back to
 * zero, so the old upkeep has been told to stop before the new one begins.
 */
#include "DefaultDeviceResetThreadManager.h"

#include "common/SettingsFile.h"

DefaultDeviceResetThreadManager::DefaultDeviceResetThreadManager (IDefaultDeviceSettingThreadFactory& factory)
    : self (std::make_shared<DefaultDeviceResetThreadManager*> (this))
{
    for (size_t i = 0; i < families.size(); ++i)
        threads[i] = factory.makeDefaultDeviceSettingThread (families[i]);
}

// Callbacks still queued hold only a weak pointer to self, so they find it expired or null and
// leave the manager alone. That check takes no lock, so destruction belongs on the message thread,
// where the callbacks run.
DefaultDeviceResetThreadManager::~DefaultDeviceResetThreadManager()
{
    *self = nullptr;
}

std::shared_ptr<IDefaultDeviceSettingThread> DefaultDeviceResetThreadManager::getDefaultDeviceSettingThread (HardwareType type)
{
    for (size_t i = 0; i < families.size(); ++i)
        if (families[i] == type)
            return threads[i];
    return nullptr;
}

void DefaultDeviceResetThreadManager::stop (std::vector<std::shared_ptr<IDefaultDeviceSettingThread>> toStop)
{
    JUCE_ASSERT_MESSAGE_THREAD
    ++stopsInFlight;
    std::weak_ptr<DefaultDeviceResetThreadManager*> owner = self;
    // The lambda holds shared pointers, which keep the upkeep threads alive until the worker is
    // done, even if the manager goes first.
    worker.post ([toStop = std::move (toStop), owner] {
        for (auto& thread : toStop)
            if (thread != nullptr)
            {
                thread->stopUpkeepTimer();
                thread->stopUpkeepThread (stopTimeoutMs);
            }
        juce::MessageManager::callAsync ([owner] {
            if (auto alive = owner.lock(); alive != nullptr && *alive != nullptr)
                (*alive)->stopsDone();
        });
    });
}

void DefaultDeviceResetThreadManager::stopsDone()
{
    // With two overlapping stops the count goes 2, 1, 0 and only the last one starts anything. The
    // wish is cleared as it is taken, so it is used once.
    if (--stopsInFlight == 0 && startWhenStopped != HardwareType::None)
        start (std::exchange (startWhenStopped, HardwareType::None));
}

void DefaultDeviceResetThreadManager::start (HardwareType type)
{
    auto thread = getDefaultDeviceSettingThread (type);
    if (thread == nullptr)
        return;
    auto management = thread->getDefaultDeviceManagement();
    if (management == nullptr)
        return;
    management->InitializeOlvexIds();
    management->SetAllOlvexDeviceVolumesToMax();
    thread->startUpkeep();
}

void DefaultDeviceResetThreadManager::mixerClockSourceChanged (HardwareType type)
{
    const bool reset = SettingsFile::getBool ("resetDefaultDevicesAutomatically", false);
    stop ({ threads.begin(), threads.end() });
    // Setting this after stop() is in time, because stopsDone arrives through a later message. It
    // also replaces an earlier wish, so the latest source wins.
    startWhenStopped = reset ? type : HardwareType::None;
    // Mix stops the running upkeep like any other source but never queues a start.
    if (startWhenStopped == HardwareType::Mix)
        startWhenStopped = HardwareType::None;
}

void DefaultDeviceResetThreadManager::familyGone (HardwareType type)
{
    // Cancels a start still waiting for this family, which would otherwise begin once the stops
    // finish. A start waiting for another family stays and also waits for this stop.
    if (startWhenStopped == type)
        startWhenStopped = HardwareType::None;
    stop ({ getDefaultDeviceSettingThread (type) });
}

void DefaultDeviceResetThreadManager::setNewConnectedMicrophoneList (std::vector<juce::String> serials)
{
    // Only an empty list matters here; arriving devices start nothing, since starts are queued by
    // mixerClockSourceChanged.
    if (serials.empty())
        familyGone (HardwareType::Mic);
}

void DefaultDeviceResetThreadManager::setNewConnectedMixScreen (const juce::String& serial)
{
    if (serial.isEmpty())
        familyGone (HardwareType::MixScreen);
}

void DefaultDeviceResetThreadManager::setNewConnectedMicStudioList (std::vector<juce::String> serials)
{
    if (serials.empty())
        familyGone (HardwareType::Studio);
}

void DefaultDeviceResetThreadManager::setNewConnectedHeadsetList (std::vector<juce::String> serials)
{
    if (serials.empty())
        familyGone (HardwareType::Headset);
}

void DefaultDeviceResetThreadManager::setNewConnectedDongleList (std::map<juce::String, juce::String> links)
{
    if (links.empty())
        familyGone (HardwareType::Dongle);
}
