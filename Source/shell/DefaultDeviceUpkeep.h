#pragma once

#include "common/SeamDefaults.h"

#include <JuceHeader.h>
#include "common/HardwareType.h"
#include "common/IDefaultDeviceManagement.h"

#include <memory>

/** One device family's automatic default-device upkeep: a thread with a timer that keeps making
    the OLVEX devices the system's defaults. The mixer pages' DefaultDeviceSettingThread
    implements it. */
class IDefaultDeviceSettingThread
{
public:
    virtual ~IDefaultDeviceSettingThread() = default;

    /** The default-device management it works with; may be null. Message thread. */
    virtual std::shared_ptr<IDefaultDeviceManagement> getDefaultDeviceManagement() = 0;

    /** Starts the thread at normal priority. Message thread. */
    virtual void startUpkeep() = 0;

    /** Stop the timer, then the thread (waiting up to timeoutMs for it). Any thread: stopping can
        take that long, so callers keep it off the message thread. */
    virtual void stopUpkeepTimer() = 0;
    virtual void stopUpkeepThread (int timeoutMs) = 0;
};

/** Keeps one upkeep thread for each of the Mic, Studio, Mix Screen, Headset and Dongle (none for
    a Mix). The system audio's DefaultDeviceResetThreadManager implements it. */
class IDefaultDeviceResetThreadManager
{
public:
    virtual ~IDefaultDeviceResetThreadManager() = default;

    /** The family's thread; null for a Mix, for no device, and for a family that has none. */
    virtual std::shared_ptr<IDefaultDeviceSettingThread> getDefaultDeviceSettingThread (HardwareType type) = 0;

    /** The mixing device changed: stop every thread, then start the new family's when the user
        asked for the reset. Message thread. */
    virtual void mixerClockSourceChanged (HardwareType type) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (type); }
};
