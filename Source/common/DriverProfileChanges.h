#pragma once

// What the pages below the system-audio floor reach of the driver-mode changes: the queue that
// performs them and its listener, the Studio's wrapper and link states, and the Core Audio UID of a
// device's own audio device. The system-audio floor implements them and hands them down.

#include <JuceHeader.h>

#include <cstdint>

struct DriverProfileChangeActionCodes
{
    /** One driver-mode change; the codes are what callers pass and what the queue performs. */
    enum driverAction : std::int32_t
    {
        mixScreenToNoMixerMode = 0,
        mixScreenToMixerMode = 1,
        micToMixerMode = 2,
        micToNoMixerMode = 3,
        studioToNoMixerModeOneStereoUsb = 4,
        studioToNoMixerModeFourStereoUsb = 5,
        studioToMixerModeOneStereoUsb = 6,
        studioToMixerModeFourStereoUsb = 7,
        headsetToNoMixerMode = 8,
        headsetToMixerMode = 9,
        dongleToMixerMode = 10,
        dongleToNoMixerMode = 11
    };
};

/** Told when a driver-profile change queue has nothing left to do: once at once and once more
    2000 ms later. Message thread. */
class IDriverProfileChangeActionQueueListener
{
public:
    virtual ~IDriverProfileChangeActionQueueListener() = default;
    virtual void allDriverProfileActionsComplete() {}
};

/** Performs driver-mode changes one after another. Any thread. */
class IDriverProfileChangeActionQueue
{
public:
    virtual ~IDriverProfileChangeActionQueue() = default;
    virtual void addActionToQueue (DriverProfileChangeActionCodes::driverAction code, const juce::String& serial) {}
};

/** Sends a Studio's microphone-wrapper and studio-link states again (after its second-computer
    channel setting changed). Message thread. */
class IStudioVirtualDevicesUpdater
{
public:
    virtual ~IStudioVirtualDevicesUpdater() = default;
    virtual void updateStudioVirtualDevices (const juce::String& serial) {}
};

/** The Core Audio UID of a device's own USB audio device, by serial; empty when it has none. */
class IASIODeviceNameProvider
{
public:
    virtual ~IASIODeviceNameProvider() = default;
    virtual juce::String getASIODeviceNameForSN (const juce::String& serial) { return {}; }
};
