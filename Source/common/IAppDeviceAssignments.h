#pragma once

#include <JuceHeader.h>

#include <vector>

/** Which mixer channel or device an application's audio goes to. Message thread only. */
class IAppDeviceAssignments
{
public:
    virtual ~IAppDeviceAssignments() = default;
    /** False when the channel name is not one the mixer knows. */
    virtual bool setApplicationAudioOutputToThisOLVEXDevice (const juce::String& application, const juce::String& channel,
                                                             const juce::String& device, bool) = 0;
    virtual void olvexAppSetToDefaultDevices (bool) = 0;
    virtual void setApplicationAudioOutputToThisDevice (const juce::String& application, const juce::String& device, bool) = 0;
    virtual std::vector<juce::String> getApplicationDisplayNames() = 0;
};
