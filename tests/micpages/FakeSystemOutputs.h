#pragma once

#include "common/ISystemAudioOutputControl.h"

#include <JuceHeader.h>
#include <map>
#include <memory>
#include <vector>

namespace olvex::test
{
/** The system's output devices as the test sets them, with one volume per device name. */
struct FakeSystem
{
    std::vector<juce::String> devices;
    juce::String defaultDevice;
    std::map<juce::String, float> volume;
    std::map<juce::String, int> controlsMade;
    juce::StringArray removed;
    IVolumeControl* lastCounterpart = nullptr;
};

/** A volume control of a device by name, on the fake system. */
struct FakeControl : IVolumeControl
{
    FakeControl (FakeSystem& s, juce::String n) : system (s), name (std::move (n)) {}
    float getVolume() override { return system.volume[name]; }
    void setVolume (float v) override { system.volume[name] = v; }
    bool getMute() override { return false; }
    void setMute (bool) override {}
    FakeSystem& system;
    juce::String name;
};

/** The facade a tab makes: like the real one, a control made twice under one name replaces (and
    destroys) the first. */
struct FakeOutputs : ISystemAudioOutputControl
{
    explicit FakeOutputs (FakeSystem& s) : system (s) {}
    IVolumeControl* initializeAudioOutputDeviceControl (IVolumeControl* ui, const juce::String& name) override
    {
        system.lastCounterpart = ui;
        ++system.controlsMade[name];
        auto& c = controls[name];
        c = std::make_unique<FakeControl> (system, name);
        return c.get();
    }
    void removeAudioOutputDeviceControl (const juce::String& name) override
    {
        system.removed.add (name);
        controls.erase (name);
    }
    std::vector<juce::String> getListOfRenderDevices() override { return system.devices; }
    juce::String getDefaultRenderDeviceName() override { return system.defaultDevice; }

    FakeSystem& system;
    std::map<juce::String, std::unique_ptr<FakeControl>> controls;
};

struct FakeFactory : ISystemAudioOutputControl::Factory
{
    explicit FakeFactory (FakeSystem& s) : system (s) { ISystemAudioOutputControl::install (this); }
    ~FakeFactory() override { ISystemAudioOutputControl::install (nullptr); }
    std::unique_ptr<ISystemAudioOutputControl> make() override { return std::make_unique<FakeOutputs> (system); }
    FakeSystem& system;
};

} // namespace olvex::test
