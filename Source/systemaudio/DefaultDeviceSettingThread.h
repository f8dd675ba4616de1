#pragma once

#include "common/Clock.h"
#include "common/IAppDeviceAssignments.h"
#include "shell/DefaultDeviceUpkeep.h"
#include "systemaudio/DefaultDeviceResetThreadManager.h"

#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <mutex>

/** Puts the OLVEX devices back as the system's defaults every 2000 ms, for users who asked for
    the automatic reset. The thread only paces: it books a 2000 ms call on the application clock
    and waits; the call, on the message thread, sets the defaults and wakes it, so the next cycle
    starts 2000 ms after the previous one finished. */
class DefaultDeviceSettingThread : public juce::Thread,
                                   public IDefaultDeviceSettingThread
{
public:
    static constexpr int intervalMs = 2000;

    /** Works with the platform's default-device management and application assignments. */
    explicit DefaultDeviceSettingThread (HardwareType type);
    DefaultDeviceSettingThread (HardwareType type, std::shared_ptr<IDefaultDeviceManagement> management,
                                std::shared_ptr<IAppDeviceAssignments> appAssignments);
    /** Stops the timer, then wakes and joins the thread. */
    ~DefaultDeviceSettingThread() override;

    HardwareType getHardwareType() const noexcept { return hardwareType; }
    void setHardwareType (HardwareType type) noexcept { hardwareType = type; }

    std::shared_ptr<IDefaultDeviceManagement> getDefaultDeviceManagement() override { return defaultDeviceManagement; }
    void startUpkeep() override { startThread(); }
    /** Any thread. */
    void stopUpkeepTimer() override;
    void stopUpkeepThread (int timeoutMs) override { stopThread (timeoutMs); }

    void run() override;

    /** Cycles booked since construction: a cycle's time counts from its booking. */
    int getCyclesBooked() const noexcept { return cyclesBooked.load(); }

private:
    void timerCallback();

    HardwareType hardwareType;
    std::shared_ptr<IDefaultDeviceManagement> defaultDeviceManagement;
    std::shared_ptr<IAppDeviceAssignments> appDeviceAssignments;
    std::mutex timerLock;
    std::unique_ptr<olvex::ScheduledCall> timer;
    std::atomic<int> cyclesBooked { 0 };

    JUCE_DECLARE_NON_COPYABLE (DefaultDeviceSettingThread)
};

/** The program's upkeep threads: one for each family that has one (none for a Mix). */
class DefaultDeviceSettingThreadFactory : public IDefaultDeviceSettingThreadFactory
{
public:
    std::shared_ptr<IDefaultDeviceSettingThread> makeDefaultDeviceSettingThread (HardwareType type) override;
};
