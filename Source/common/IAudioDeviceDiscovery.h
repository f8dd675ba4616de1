#pragma once

#include <JuceHeader.h>

#include <vector>

/** The playback and recording devices by display name. Each object is used from one thread: the
    message thread, or an availability checker's own thread. */
class IAudioDeviceDiscovery
{
public:
    virtual ~IAudioDeviceDiscovery() = default;
    virtual std::vector<juce::String> getListOfRenderDevices() = 0;
    virtual std::vector<juce::String> getListOfCaptureDevices() = 0;
    /** Empty when the system has no default output. */
    virtual juce::String getDefaultRenderDeviceName() = 0;
};
