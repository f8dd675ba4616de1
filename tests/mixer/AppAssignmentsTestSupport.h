// A scripted application discovery, a recorder of the assignment manager's notifications, and
// access to the process-wide per-application assignment service.
#pragma once

#include "../systemaudio/MacAppAssignmentsTestAccess.h"
#include "mixer/MixerAppAssignmentsManager.h"
#include "systemaudio/IAudioSessionDiscovery.h"
#include "systemaudio/MacAppDeviceAssignments.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// Replaces what the assignment manager sees of the running applications and records what it says
// about them. A test fills a FakeSessions, hands it over through the access struct before
// initialisation and registers a HeardAssignments as listener; the manager's queries are then
// answered from the script, and its notifications land in one ordered list. The assignment service
// is a process-wide singleton, so its channels last from one test to the next unless it is reset.
struct MixerAppAssignmentsManagerTestAccess
{
    static void useDiscovery (MixerAppAssignmentsManager& manager, std::shared_ptr<IAudioSessionDiscovery> discovery)
    {
        // The manager shares ownership, so a test that keeps its own pointer can go on changing
        // the script while the manager runs.
        manager.systemAudio->audioSessionDiscovery = std::move (discovery);
    }
    static bool downloadDone (const MixerAppAssignmentsManager& manager)
    {
        using D = MixerAppAssignmentsManager::DownloadedTable;
        // Either value ends the wait: the table was merged into a loaded map, or it was read
        // before initialisation and is held until the map is loaded.
        return manager.downloadedTable == D::merged || manager.downloadedTable == D::readBeforeInitialization;
    }
};

namespace olvex::test
{

inline MacMixScreenAppDeviceAssignmentsSingleton& assignmentService() { return MacMixScreenAppDeviceAssignmentsSingleton::getInstance(); }
inline void resetAssignmentService() { MacAppAssignmentsTestAccess::reset(); }

/** What the applications do, as the test says. */
struct FakeSessions : IAudioSessionDiscovery
{
    std::vector<juce::String> active;
    std::map<juce::String, juce::String> outputs;     // getDeviceForAudioSession
    std::map<juce::String, juce::String> olvexDevice; // getOlvexDeviceForAudioSession
    std::map<juce::String, std::vector<juce::String>> byChannel;
    juce::String deviceAsked;
    int activeCalls = 0;

    std::vector<juce::String> getListOfSessions() override { return {}; }
    std::vector<juce::String> getSessions() override { return active; }
    std::vector<juce::String> getActiveSessions() override
    {
        // Counted here and not in getSessions, so a test can take the difference as the number of
        // times the audible applications were asked for.
        ++activeCalls;
        return active;
    }
    std::vector<juce::String> getAudioSessionsForDevice (const juce::String& knob, const juce::String& device) override
    {
        // Overwritten at each call, so it holds the device of the latest query.
        deviceAsked = device;
        auto found = byChannel.find (knob);
        return found != byChannel.end() ? found->second : std::vector<juce::String> {};
    }
    juce::String getOlvexDeviceForAudioSession (const juce::String&, const juce::String& session) override
    {
        // Looked up with find, because operator[] would add an empty entry for each name asked
        // about.
        auto found = olvexDevice.find (session);
        return found != olvexDevice.end() ? found->second : juce::String();
    }
    juce::String getDeviceForAudioSession (const juce::String& session) override
    {
        auto found = outputs.find (session);
        return found != outputs.end() ? found->second : juce::String();
    }
};

/** The manager's notifications in order: ("changed" | "stopped" | "started" | "unassigned", name). */
struct HeardAssignments : MixerAppAssignmentsManager::Listener
{
    std::vector<std::pair<std::string, juce::String>> events;

    void appAssignmentChanged (const juce::String& name) override { events.emplace_back ("changed", name); }
    void appStoppedProducingAudio (const juce::String& name) override { events.emplace_back ("stopped", name); }
    void appStartedProducingAudio (const juce::String& name) override { events.emplace_back ("started", name); }
    void appUnassigned (const juce::String& name) override { events.emplace_back ("unassigned", name); }

    std::vector<juce::String> of (const std::string& kind) const
    {
        std::vector<juce::String> names;
        for (auto& [what, name] : events)
            if (what == kind)
                names.push_back (name);
        return names;
    }
};

} // namespace olvex::test
