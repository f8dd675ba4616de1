// The mixing-device manager over a recording queue, recording device parameters and fake mixers;
// the current-mixer record is set by the test as the plug-in would.
#pragma once

#include "FakeMixer.h"
#include "support/ManualClock.h"

#include "devices/MicParameterInterface.h"
#include "registry/CurrentMixingDevice.h"
#include "systemaudio/MacDriverSettings.h"
#include "systemaudio/MixerAndDriverManagement.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"
#include "common/SettingsFile.h"

#include <gtest/gtest.h>
#include <map>

namespace olvex::test
{

using Action = std::pair<int, juce::String>;

// Performs nothing: it notes each request and stays pending until the test says the work is done,
// so a test can look at the manager while a change is under way.
struct RecordingActionQueue : IMixingActionQueue
{
    void addActionToQueue (DriverProfileChangeActionCodes::driverAction code, const juce::String& serial) override
    {
        actions.emplace_back ((int) code, serial);
        pending = true;
    }
    bool hasPendingActions() override { return pending; }

    std::vector<Action> actions;
    bool pending = false;
};

/** A Mic or Studio holding its rows; compliant when the test says so. */
struct RowsDevice : MicParameterInterface
{
    float getParameterF (MicAudioParameters) override { return 0.0f; }
    // A row that was never set reads as 0, because the map creates it on first access.
    unsigned getParameterU (MicAudioParameters row) override { return rows[(unsigned) row]; }
    void setParameterF (MicAudioParameters, float) override {}
    // Only these unsigned rows are kept. Float values, lighting values and commands are dropped,
    // and their getters return zero or empty records.
    void setParameterU (MicAudioParameters row, unsigned v) override { rows[(unsigned) row] = v; }
    void performCommand (MicAudioCommands) override {}
    float getParameterF (LightingTabParameters) override { return 0.0f; }
    unsigned getParameterU (LightingTabParameters) override { return 0; }
    void setParameterF (LightingTabParameters, float) override {}
    void setParameterU (LightingTabParameters, unsigned) override {}
    MicMeterRecord getMeterData() override { return {}; }
    MicSpectrum getInputSpectrum() override { return {}; }
    MicSpectrum getNoiseSpectrum() override { return {}; }
    void setMicTreeData (std::shared_ptr<MicTreeData>) override {}
    juce::String getFirmwareString() override { return {}; }
    void addListener (Listener*) override {}
    void removeListener() override {}
    bool isMicCompliant() override { return compliant; }

    std::map<unsigned, unsigned> rows;
    bool compliant = false;
};

// Knows Mics and Studios only; headsets, dongles and mixers are answered with null, as is a serial
// that was never added.
struct RowsDeviceProvider : IWinUsbDeviceInterfaceProvider
{
    std::shared_ptr<MicParameterInterface> getMicParameterInterfaceForSN (const juce::String& s) override { return find (mics, s); }
    std::shared_ptr<MicParameterInterface> getMicStudioParameterInterfaceForSN (const juce::String& s) override { return find (studios, s); }
    std::shared_ptr<HeadsetParameterInterface> getHeadsetParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<HeadsetParameterInterface> getDongleParameterInterfaceForHeadsetSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MixParameterInterface> getMixParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MixParameterInterface> getMixScreenParameterInterface() override { return nullptr; }

    // Uses find rather than the index operator, so asking for an unknown serial does not add a
    // device.
    static std::shared_ptr<MicParameterInterface> find (std::map<juce::String, std::shared_ptr<RowsDevice>>& m, const juce::String& s)
    {
        auto it = m.find (s);
        return it != m.end() ? it->second : nullptr;
    }
    // Creates the device on first use and returns the same one afterwards, so a test can set its
    // rows before or after the manager has asked for it. The reference stays valid as other
    // serials are added, since map nodes do not move.
    std::shared_ptr<RowsDevice>& studio (const juce::String& s) { return studios.try_emplace (s, std::make_shared<RowsDevice>()).first->second; }
    std::shared_ptr<RowsDevice>& mic (const juce::String& s) { return mics.try_emplace (s, std::make_shared<RowsDevice>()).first->second; }

    std::map<juce::String, std::shared_ptr<RowsDevice>> mics, studios;
};

// Makes a new fake mixer for each request and notes the serial, so the list shows how often the
// manager asked and for whom.
struct FakeMixerFactory : AudioMixerFactory
{
    FakeMixerFactory() : AudioMixerFactory (nullptr) {}
    std::shared_ptr<IMixerControl> getMixerControlForHW (const juce::String& serial, HardwareType type) override
    {
        made.push_back (serial);
        return std::make_shared<FakeMixer> (type);
    }
    std::vector<juce::String> made;
};

/** The "Mixer Device Missing" windows on the desktop. */
inline std::vector<juce::DialogWindow*> missingWindows()
{
    std::vector<juce::DialogWindow*> found;
    auto& desktop = juce::Desktop::getInstance();
    // The desktop can hold components of any kind, hence the cast before the name is compared. The
    // pointers are good only until a window closes, so callers ask again each time.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)); w != nullptr && w->getName() == "Mixer Device Missing")
            found.push_back (w);
    return found;
}

struct RecordingMixingListener : IMixingDeviceListener
{
    // Counted apart from the events, so a test can compare the exact event list without knowing
    // how many updates came in between.
    void mixerClockSourceDeviceUpdated() override { ++updates; }
    void mixerDeviceRemoved() override { events.push_back ("removed"); }
    void mixerDeviceReconnected() override { events.push_back ("reconnected"); }
    void proceedWithoutMixing() override { events.push_back ("proceed"); }
    int updates = 0;
    std::vector<std::string> events;
};

struct Postponement : IMixingPostponement
{
    bool shouldPostponeMixing() override { return on; }
    // Off at first, so mixing is held back only in a test that asks for it.
    bool on = false;
};

// Gives each test a clean driver state and no saved choice. A test first saves a choice if it
// needs one, then calls make(), acts on the manager, sets the record with mixing() and calls
// drain() to play the finished queue.
class MixingManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MacDriverSettingsTestAccess::reset();
        for (auto key : { "micOrStudioMixingEnabledByUser", "lastActiveHWTypeForMixing", "lastActiveMicOrStudioForMixingSN" })
            SettingsFile::remove (key);
    }
    void TearDown() override
    {
        // The manager goes before the driver settings are reset, so it cannot act on the cleared
        // state.
        manager.reset();
        MacDriverSettingsTestAccess::reset();
    }

    /** Saved choice before the manager is made. */
    static void save (bool enabled, const juce::String& type, const juce::String& serial)
    {
        SettingsFile::set ("micOrStudioMixingEnabledByUser", enabled);
        SettingsFile::set ("lastActiveHWTypeForMixing", type);
        SettingsFile::set ("lastActiveMicOrStudioForMixingSN", serial);
    }
    static void mixing (HardwareType type, const juce::String& serial)
    {
        // These globals are the current-mixer record; setting them stands for the plug-in having
        // changed mode, which the recording queue does not do.
        gCurrentMixerHardwareType = type;
        gCurrentMixerDeviceSN = serial;
    }
    static std::tuple<bool, juce::String, juce::String> keys()
    {
        // A missing enabled key reads as false, so an untouched settings file looks like mixing
        // switched off.
        return { SettingsFile::getBool ("micOrStudioMixingEnabledByUser", false), SettingsFile::getString ("lastActiveHWTypeForMixing"),
                 SettingsFile::getString ("lastActiveMicOrStudioForMixingSN") };
    }

    MixerAndDriverManagement& make()
    {
        auto q = std::make_unique<RecordingActionQueue>();
        // Taken before the move, since the manager owns the queue and the factory from then on.
        // Both pointers end with that manager and are renewed by the next make().
        queue = q.get();
        auto f = std::make_unique<FakeMixerFactory>();
        factory = f.get();
        // Without handles or a parent component the manager has only the fakes to work with.
        manager = std::make_unique<MixerAndDriverManagement> (nullptr, nullptr, nullptr, std::move (q), std::move (f));
        manager->setDeviceInterfaceProvider (&devices);
        manager->addMixingListener (&listener);
        manager->setMixingPostponement (&postponement);
        return *manager;
    }
    /** The queue performed everything (the test set the record as the plug-in would). */
    void drain()
    {
        // Cleared before the report, so whatever the manager requests in answer to it stays in the
        // list for the test to check, and the queue no longer counts as pending when it is asked.
        queue->actions.clear();
        queue->pending = false;
        manager->allDriverProfileActionsComplete();
    }
    std::pair<HardwareType, juce::String> active() const
    {
        // Reduced to type and serial so that a test can compare it with a plain pair.
        auto d = manager->getActiveMixerClockSourceDevice();
        return { d.type, d.serialNumber };
    }

    ManualClock clock;
    RowsDeviceProvider devices;
    RecordingMixingListener listener;
    Postponement postponement;
    RecordingActionQueue* queue = nullptr;
    FakeMixerFactory* factory = nullptr;
    // Declared last, so it is destroyed before the clock, the devices and the listeners it points
    // to.
    std::unique_ptr<MixerAndDriverManagement> manager;
};

} // namespace olvex::test
