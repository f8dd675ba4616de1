// Facades whose discovery services answer what a test sets, for the source lists and the panel.
#pragma once

#include "mixer/AudioSourceListBase.h"

#include <memory>
#include <vector>

namespace olvex::test
{

// One counter serves both queries, so zero calls means the facade was asked for neither kind of
// device.
struct SetDeviceDiscovery : IAudioDeviceDiscovery
{
    std::vector<juce::String> render, capture;
    int calls = 0;
    // The comma counts the call first, then returns a copy of the list as it is set at that
    // moment.
    std::vector<juce::String> getListOfRenderDevices() override { return ++calls, render; }
    std::vector<juce::String> getListOfCaptureDevices() override { return ++calls, capture; }
    juce::String getDefaultRenderDeviceName() override { return {}; }
};

// Only the two plain session queries give the set names. The other queries answer with nothing.
struct SetSessionDiscovery : IAudioSessionDiscovery
{
    std::vector<juce::String> sessions;
    std::vector<juce::String> getListOfSessions() override { return {}; }
    std::vector<juce::String> getSessions() override { return sessions; }
    std::vector<juce::String> getActiveSessions() override { return sessions; }
    std::vector<juce::String> getAudioSessionsForDevice (const juce::String&, const juce::String&) override { return {}; }
    juce::String getOlvexDeviceForAudioSession (const juce::String&, const juce::String&) override { return {}; }
    juce::String getDeviceForAudioSession (const juce::String&) override { return {}; }
};

/** A facade over the two set services. */
struct SetFacade
{
    std::shared_ptr<SetDeviceDiscovery> devices = std::make_shared<SetDeviceDiscovery>();
    std::shared_ptr<SetSessionDiscovery> sessions = std::make_shared<SetSessionDiscovery>();
    // Must stay below the two services, as members are initialised in the order of declaration.
    // The pointers are shared, so a test can change the answers after the lists are built.
    std::shared_ptr<SystemAudioControl> facade = make (devices, sessions);

    static std::shared_ptr<SystemAudioControl> make (std::shared_ptr<IAudioDeviceDiscovery> d, std::shared_ptr<IAudioSessionDiscovery> s)
    {
        auto control = std::make_shared<SystemAudioControl>();
        control->audioDeviceDiscovery = std::move (d);
        control->audioSessionDiscovery = std::move (s);
        return control;
    }
};

// One listener may serve several lists; the count is then their sum.
struct ListChanges : AudioSourceListBase::Listener
{
    int calls = 0;
    void SourceListChanged (AudioSourceListBase*) override { ++calls; }
};

// Starts from an empty vector on each call, so the result holds only what the list has now.
inline std::vector<juce::String> namesOf (const AudioSourceListBase& list)
{
    std::vector<juce::String> names;
    list.getSourceItemNames (names);
    return names;
}

} // namespace olvex::test
