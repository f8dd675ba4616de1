#pragma once
// The system's default playback and recording devices by the display names the pages show, through
// the shared display-name table; one call makes the plug-in's devices the defaults. No state.
#include "IDefaultDeviceManagement.h"

class MacDefaultDeviceManagement final : public IDefaultDeviceManagement
{
public:
    int SetDefaultDevice (juce::String displayName, Roles role, Flows flow) override;
    int InitializeOlvexIds() override { return 0; }
    /** Always true, whatever the two requests gave. */
    bool SetAllOlvexDefaults (bool) override;
    void SetAllOlvexDeviceVolumesToMax() override {}
    void setDefaultDeviceByName (juce::String displayName, Roles role, Flows flow) override;
    juce::String getDefaultRecordingDevice() override;
    juce::String getDefaultCommsRecordingDevice() override { return kVoiceChatMic; }
    juce::String getDefaultPlaybackDevice() override;
    juce::String getDefaultPlaybackDeviceConsole() override;
    juce::String getDefaultCommsPlaybackDevice() override { return kChat; }
    std::vector<juce::String> getRecordingDevices() override;
    std::vector<juce::String> getPlaybackDevices() override;
    void setHardwareType (HardwareType type) override;

    static constexpr const char* kVoiceChatMic = "Voice Chat Mic (OLVEX)";
    static constexpr const char* kSystem = "System (OLVEX)";
    static constexpr const char* kChat = "Chat (OLVEX)";
};
