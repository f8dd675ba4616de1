// The system's default devices as the upkeep and the mixer page drive them, recorded.
#pragma once

#include "common/IDefaultDeviceManagement.h"

#include <atomic>
#include <vector>

namespace olvex::test
{
/** Counts the resets to the OLVEX defaults (any thread) and records the set-up calls in order
    (message thread): "ids", "max", "type n". */
struct RecordingDefaults : IDefaultDeviceManagement
{
    int SetDefaultDevice (juce::String, Roles, Flows) override { return 0; }
    int InitializeOlvexIds() override
    {
        calls.push_back ("ids");
        return 0;
    }
    bool SetAllOlvexDefaults (bool) override
    {
        ++resets;
        return true;
    }
    void SetAllOlvexDeviceVolumesToMax() override { calls.push_back ("max"); }
    void setDefaultDeviceByName (juce::String, Roles, Flows) override {}
    juce::String getDefaultRecordingDevice() override { return {}; }
    juce::String getDefaultCommsRecordingDevice() override { return {}; }
    juce::String getDefaultPlaybackDevice() override { return {}; }
    juce::String getDefaultPlaybackDeviceConsole() override { return {}; }
    juce::String getDefaultCommsPlaybackDevice() override { return {}; }
    std::vector<juce::String> getRecordingDevices() override { return {}; }
    std::vector<juce::String> getPlaybackDevices() override { return {}; }
    void setHardwareType (HardwareType t) override { calls.push_back ("type " + juce::String ((int) t)); }

    std::vector<juce::String> calls;
    std::atomic<int> resets { 0 };
};
} // namespace olvex::test
