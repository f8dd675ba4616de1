#pragma once

#include <JuceHeader.h>
#include "common/HardwareType.h"

#include <vector>

/** The system's default devices by display name. Message thread only. */
class IDefaultDeviceManagement
{
public:
    /** Which default a request sets; only the ordinary default is acted on, any other value fails. */
    enum Roles : int
    {
        communicationsRole = 0,
        defaultRole = 1
    };

    /** Direction of a default; any other value fails. */
    enum Flows : int
    {
        outputFlow = 0,
        inputFlow = 1
    };

    virtual ~IDefaultDeviceManagement() = default;
    /** 0 on success, -1 on any failure. */
    virtual int SetDefaultDevice (juce::String displayName, Roles role, Flows flow) = 0;
    virtual int InitializeOlvexIds() = 0;
    /** Makes the plug-in's devices the defaults. */
    virtual bool SetAllOlvexDefaults (bool) = 0;
    virtual void SetAllOlvexDeviceVolumesToMax() = 0;
    /** SetDefaultDevice with its result dropped. */
    virtual void setDefaultDeviceByName (juce::String displayName, Roles role, Flows flow) = 0;
    virtual juce::String getDefaultRecordingDevice() = 0;
    virtual juce::String getDefaultCommsRecordingDevice() = 0;
    virtual juce::String getDefaultPlaybackDevice() = 0;
    /** The default system (alert) output. */
    virtual juce::String getDefaultPlaybackDeviceConsole() = 0;
    virtual juce::String getDefaultCommsPlaybackDevice() = 0;
    /** The plug-in's devices included. */
    virtual std::vector<juce::String> getRecordingDevices() = 0;
    virtual std::vector<juce::String> getPlaybackDevices() = 0;
    virtual void setHardwareType (HardwareType type) = 0;
};
