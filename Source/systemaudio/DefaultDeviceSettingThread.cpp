/*
 * Puts the OLVEX devices back as the defaults in a loop shared by two threads. The upkeep thread
 * books a clock call and sleeps; the call cancels its booking, sets the defaults and wakes the
 * thread to book the next one. The timer is guarded by timerLock because a cancel may come from
 * another thread.
 */
#include "systemaudio/DefaultDeviceSettingThread.h"

#include "systemaudio/MacAppDeviceAssignments.h"
#include "systemaudio/MacDefaultDeviceManagement.h"

DefaultDeviceSettingThread::DefaultDeviceSettingThread (HardwareType type)
    : DefaultDeviceSettingThread (type, std::make_shared<MacDefaultDeviceManagement>(), std::make_shared<MacAppDeviceAssignments>())
{
}

DefaultDeviceSettingThread::DefaultDeviceSettingThread (HardwareType type, std::shared_ptr<IDefaultDeviceManagement> management,
                                                        std::shared_ptr<IAppDeviceAssignments> appAssignments)
    : juce::Thread ("ResetDefaultDeviceAutomaticallyTimer"),
      hardwareType (type),
      defaultDeviceManagement (std::move (management)),
      appDeviceAssignments (std::move (appAssignments))
{
}

DefaultDeviceSettingThread::~DefaultDeviceSettingThread()
{
    stopUpkeepTimer();
    // stopThread wakes the wait, so the thread ends by itself.
    stopThread (1000);
    // A cycle may have booked one more call between the cancel above and the join, so the timer is
    // dropped last.
    const std::lock_guard<std::mutex> l (timerLock);
    timer.reset();
}

// A cancel does not wake the thread: run stays in its endless wait until a notify or stopThread.
void DefaultDeviceSettingThread::stopUpkeepTimer()
{
    const std::lock_guard<std::mutex> l (timerLock);
    if (timer != nullptr)
        timer->cancel();
}

void DefaultDeviceSettingThread::run()
{
    while (! threadShouldExit())
    {
        {
            const std::lock_guard<std::mutex> l (timerLock);
            timer = olvex::Clock::get().callAfter (intervalMs, [this] { timerCallback(); });
        }
        ++cyclesBooked;
        // A notify that comes before this wait is kept by the thread's event, so an early call is
        // not lost.
        wait (-1);
    }
}

void DefaultDeviceSettingThread::timerCallback()
{
    stopUpkeepTimer();
    if (defaultDeviceManagement != nullptr)
        defaultDeviceManagement->SetAllOlvexDefaults (true);
    if (appDeviceAssignments != nullptr)
        appDeviceAssignments->olvexAppSetToDefaultDevices (true);
    notify();
}

std::shared_ptr<IDefaultDeviceSettingThread> DefaultDeviceSettingThreadFactory::makeDefaultDeviceSettingThread (HardwareType type)
{
    if (type == HardwareType::Mix || type == HardwareType::None)
        return nullptr;
    return std::make_shared<DefaultDeviceSettingThread> (type);
}
