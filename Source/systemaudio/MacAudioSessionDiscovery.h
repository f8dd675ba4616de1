#pragma once
// Applications that play through the plug-in: the plug-in reports, per read of 'ovnk', which
// clients played on which knob since the previous read; the activity keeps each one visible for 2 s
// after it was last reported. Message thread.
#include "IAudioSessionDiscovery.h"

#include <CoreFoundation/CoreFoundation.h>

#include <map>
#include <string>
#include <vector>

class KnobOutputActivityDebounced
{
public:
    static KnobOutputActivityDebounced& getInstance();

    /** Reads the plug-in's fresh activity and merges it: bundle identifier -> knob. */
    std::map<std::string, int> get();

    /** How long an application stays after its last report. */
    static constexpr double kHoldSeconds = 2.0;

    /** Adds a fresh 'ovnk' reply: entries with a text key and a knob 0..16 only; anything that is
        not a dictionary adds nothing. */
    static void mergeFresh (CFTypeRef reply, double now, std::map<std::string, std::pair<double, int>>& into);

private:
    friend struct KnobActivityTestAccess;
    struct Seen
    {
        double lastSeen;
        int knob;
    };
    std::map<std::string, Seen> activity;
};

/** Display names of the applications in the current activity, one per bundle identifier. */
std::vector<juce::String> getActiveOutputAppDisplayNames();
/** The mixer channel name of the knob the activity gives the session; System when not in it. */
juce::String getDeviceNameForSession (const juce::String& session);
/** "Chat" for knob 3 ...; empty for knobs without a channel name. */
juce::String channelNameForKnob (int knob);
/** The name users know for a bundle identifier (or a program's application id on this platform). */
std::string displayNameForBundleID (const std::string& bundleID);

class MacAudioSessionDiscovery final : public IAudioSessionDiscovery
{
public:
    std::vector<juce::String> getListOfSessions() override { return {}; }
    std::vector<juce::String> getSessions() override;
    std::vector<juce::String> getActiveSessions() override;
    std::vector<juce::String> getAudioSessionsForDevice (const juce::String& knob, const juce::String& device) override;
    juce::String getOlvexDeviceForAudioSession (const juce::String& hardware, const juce::String& session) override;
    juce::String getDeviceForAudioSession (const juce::String& session) override;
};
