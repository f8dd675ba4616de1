#pragma once

#include <JuceHeader.h>

#include <vector>

/** Which applications play audio and on which mixer channel. Message thread only. */
class IAudioSessionDiscovery
{
public:
    virtual ~IAudioSessionDiscovery() = default;
    /** Not offered on this platform; nothing calls it. */
    virtual std::vector<juce::String> getListOfSessions() = 0;
    /** Display names of the applications that play audio. */
    virtual std::vector<juce::String> getSessions() = 0;
    virtual std::vector<juce::String> getActiveSessions() = 0;
    virtual std::vector<juce::String> getAudioSessionsForDevice (const juce::String& knob, const juce::String& device) = 0;
    /** The session's mixer channel name with the hardware name appended. */
    virtual juce::String getOlvexDeviceForAudioSession (const juce::String& hardware, const juce::String& session) = 0;
    /** The session's mixer channel name. */
    virtual juce::String getDeviceForAudioSession (const juce::String& session) = 0;
};
