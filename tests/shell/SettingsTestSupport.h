/*
 * Supplies in-memory doubles for the devices, mixer, default-device upkeep and renaming that
 * settings code talks to, plus helpers for finding and closing dialogs. Several doubles append
 * text lines to a CallLog, which lets a test compare calls from different objects and threads as
 * one sequence. Others keep public tables and flags that a test fills beforehand and reads
 * afterwards. The doubles that log hold the CallLog by reference, so it has to be created before
 * them and outlive them. Stopping an upkeep thread can be held back and released, to see what
 * happens in the meantime.
 */
#pragma once

#include "common/IAppDeviceAssignments.h"
#include "common/IDefaultDeviceManagement.h"
#include "devices/MixParameterInterface.h"
#include "shell/DefaultDeviceUpkeep.h"
#include "shell/DeviceNameListeners.h"
#include "shell/MixingStateInterfaces.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"
#include "support/MessageLoop.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace olvex::test
{

/** Lines recorded by fakes, from any thread. */
struct CallLog
{
    void add (const std::string& line)
    {
        const std::lock_guard<std::mutex> l (lock);
        lines.push_back (line);
    }

    /** The lines so far, which are then forgotten. */
    std::vector<std::string> take()
    {
        // Taking and emptying happen under one lock, so a line added meanwhile lands either in
        // this batch or in the next, and none is lost or returned twice.
        const std::lock_guard<std::mutex> l (lock);
        return std::exchange (lines, {});
    }

    // Guards lines. Code that reads lines directly goes around it, so other threads must have
    // finished logging by then.
    std::mutex lock;
    std::vector<std::string> lines;
};

// getInstance() creates the message manager if there is none and ties it to the calling thread, so
// it has to exist before a worker thread asks.
inline bool onMessageThread() { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }

/** The system's defaults by display name: switching them to the plug-in's devices changes what
    the getters answer, as the real management does. */
struct FakeDefaultDeviceManagement : IDefaultDeviceManagement
{
    // owner starts each line, which tells the calls of one family from another's, as in "Mic
    // InitializeOlvexIds".
    explicit FakeDefaultDeviceManagement (CallLog& l, const std::string& owner = "devices") : log (l), name (owner) {}

    // Roles are not kept apart: the last name set for a flow answers for the default, console and
    // communications getters alike. A flow other than inputFlow counts as output, and the result
    // is 0 whatever the name.
    int SetDefaultDevice (juce::String displayName, Roles, Flows flow) override
    {
        (flow == inputFlow ? input : output) = displayName;
        log.add (name + " default " + (flow == inputFlow ? "input " : "output ") + displayName.toStdString());
        return 0;
    }
    int InitializeOlvexIds() override { log.add (name + " InitializeOlvexIds"); return 0; }
    // Goes through SetDefaultDevice(), so it leaves two lines in the log, input before output, and
    // the getters answer the new names. The argument makes no difference.
    bool SetAllOlvexDefaults (bool) override
    {
        SetDefaultDevice ("Voice Chat Mic (OLVEX)", defaultRole, inputFlow);
        SetDefaultDevice ("System (OLVEX)", defaultRole, outputFlow);
        return true;
    }
    void SetAllOlvexDeviceVolumesToMax() override { log.add (name + " SetAllOlvexDeviceVolumesToMax"); }
    // Logged just like a direct SetDefaultDevice() call, so the log cannot tell the two apart.
    void setDefaultDeviceByName (juce::String displayName, Roles role, Flows flow) override { SetDefaultDevice (displayName, role, flow); }
    juce::String getDefaultRecordingDevice() override { return input; }
    juce::String getDefaultCommsRecordingDevice() override { return input; }
    juce::String getDefaultPlaybackDevice() override { return output; }
    juce::String getDefaultPlaybackDeviceConsole() override { return output; }
    juce::String getDefaultCommsPlaybackDevice() override { return output; }
    std::vector<juce::String> getRecordingDevices() override { return {}; }
    std::vector<juce::String> getPlaybackDevices() override { return {}; }
    void setHardwareType (HardwareType) override {}

    CallLog& log;
    std::string name;
    // Start with names other than the OLVEX ones, so that a switch shows in the getters.
    juce::String input { "MacBook Pro Microphone" }, output { "MacBook Pro Speakers" };
};

struct FakeAppDeviceAssignments : IAppDeviceAssignments
{
    explicit FakeAppDeviceAssignments (CallLog& l) : log (l) {}
    // Claims success without leaving a line; of these calls, just the switch to the default
    // devices is logged.
    bool setApplicationAudioOutputToThisOLVEXDevice (const juce::String&, const juce::String&, const juce::String&, bool) override { return true; }
    void olvexAppSetToDefaultDevices (bool on) override { log.add (std::string ("olvexAppSetToDefaultDevices ") + (on ? "true" : "false")); }
    void setApplicationAudioOutputToThisDevice (const juce::String&, const juce::String&, bool) override {}
    std::vector<juce::String> getApplicationDisplayNames() override { return {}; }
    CallLog& log;
};

/** One family's upkeep thread. Stopping it records on which thread that happened; a test can
    hold the stop until it releases it. */
struct FakeUpkeepThread : IDefaultDeviceSettingThread
{
    // name is declared before management, so it is already filled when management is built from
    // it. family has been moved from by then and must not be used there instead.
    FakeUpkeepThread (CallLog& l, std::string family) : log (l), name (std::move (family)),
        management (std::make_shared<FakeDefaultDeviceManagement> (l, name)) {}

    std::shared_ptr<IDefaultDeviceManagement> getDefaultDeviceManagement() override { return management; }
    // Starts and stops are marked the opposite way round: a start when it is off the message
    // thread, a stop when it is on it. A bare "Mic start" ran on the message thread, a bare "Mic
    // stop timer" did not.
    void startUpkeep() override { log.add (name + " start" + (onMessageThread() ? "" : " off the message thread")); }
    void stopUpkeepTimer() override { log.add (name + " stop timer" + (onMessageThread() ? " on the message thread" : "")); }
    void stopUpkeepThread (int timeoutMs) override
    {
        // Waits 5 seconds at most and goes on either way, so a stop that nobody releases is logged
        // late and does not hang the run. timeoutMs is recorded but does not shorten the wait.
        release.wait (5000);
        log.add (name + " stop thread " + std::to_string (timeoutMs) + (onMessageThread() ? " on the message thread" : ""));
    }

    CallLog& log;
    std::string name;
    std::shared_ptr<FakeDefaultDeviceManagement> management;
    // Once signalled it stays so until reset, which lets any number of stops through. It starts
    // unsignalled, so a thread made on its own holds its first stop until someone signals it.
    juce::WaitableEvent release { true };   // manual reset
};

struct FakeResetThreadManager : IDefaultDeviceResetThreadManager
{
    explicit FakeResetThreadManager (CallLog& log)
    {
        for (auto [type, name] : { std::pair { HardwareType::Mic, "Mic" }, std::pair { HardwareType::Studio, "Studio" },
                                   std::pair { HardwareType::MixScreen, "MixScreen" }, std::pair { HardwareType::Headset, "Headset" },
                                   std::pair { HardwareType::Dongle, "Dongle" } })
        {
            threads[type] = std::make_shared<FakeUpkeepThread> (log, name);
            // Stops pass at once unless a test calls holdStops().
            threads[type]->release.signal();
        }
    }

    std::shared_ptr<IDefaultDeviceSettingThread> getDefaultDeviceSettingThread (HardwareType type) override
    {
        // Looking up with find() keeps a type without a thread, such as None, from adding an empty
        // entry, which holdStops() would then dereference.
        auto it = threads.find (type);
        return it != threads.end() ? it->second : nullptr;
    }

    // Has to come before the stop it is meant to hold; a stop already past its wait is not
    // affected.
    void holdStops() { for (auto& t : threads) t.second->release.reset(); }
    void releaseStops() { for (auto& t : threads) t.second->release.signal(); }

    std::map<HardwareType, std::shared_ptr<FakeUpkeepThread>> threads;
};

struct FakeClockSource : IMixerClockSourceControl
{
    explicit FakeClockSource (CallLog& l) : log (l) {}
    // The type follows the setter below, while the second value stays "CS1" whatever string the
    // setter was given.
    ClockSourceDevice getActiveMixerClockSourceDevice() override { return { type, "CS1" }; }
    void setThisDeviceAsActiveMixerClockSource (HardwareType t, const juce::String&) override { type = t; }
    std::shared_ptr<IMixerControl> getActiveMixerControl() override { return nullptr; }
    bool isMixScreenPresent() override { return mixScreenPresent; }
    void setGlideVolumesOnChange (bool glide) override { log.add (std::string ("glide ") + (glide ? "on" : "off")); }

    CallLog& log;
    HardwareType type = HardwareType::None;
    bool mixScreenPresent = false;
};

struct RecordingMixerState : IMicAndStudioMixerStateControl
{
    explicit RecordingMixerState (CallLog& l) : log (l) {}
    // Logs the call and leaves mixingEnabled alone; a test that wants the getter to follow has to
    // set the flag itself.
    void enableMixingForMicOrStudioOrDongleOrHeadset() override { log.add ("enable mixing"); }
    void disableMixingForMicAndStudioAndHeadsetAndDongle() override { log.add ("disable mixing"); }
    bool isMixingForMicOrStudioOrHeadsetEnabled() override { return mixingEnabled; }
    bool isMicPresent() override { return false; }
    bool isStudioPresent() override { return false; }
    bool isHeadsetPresent() override { return false; }
    bool isMixingDevicePresent() override { return mixingDevicePresent; }

    CallLog& log;
    bool mixingDevicePresent = false;
    bool mixingEnabled = false;
};

struct RecordingAutoDeviceInterrupt : IAutoDeviceSetterInterrupt
{
    explicit RecordingAutoDeviceInterrupt (CallLog& l) : log (l) {}
    // The line carries a mark when the call comes off the message thread, so comparing with the
    // bare name checks the thread too.
    void stopAutoDeviceTimer() override { log.add (std::string ("stopAutoDeviceTimer") + (onMessageThread() ? "" : " off the message thread")); }
    CallLog& log;
};

/** A Mix or Mix Screen's parameter table, by device address. */
struct FakeMixDevice : MixParameterInterface
{
    // Listeners are not kept, so a changed parameter is announced to nobody and has to be read.
    void addListener (Listener*) override {}
    void removeListener (Listener*) override {}
    // An address not set before reads as 0, and reading it adds it to the table.
    unsigned getParameter (unsigned const& address) override { return values[address]; }
    // Each call adds to writes, even when the value stays the same. Values put straight into the
    // table do not, which separates what the device held from what the code wrote.
    void setParameter (unsigned const& address, unsigned const& value) override
    {
        values[address] = value;
        writes.push_back ({ address, value });
    }
    // The enum overloads are cut off from the table: this one reads as 0 and the setter drops its
    // value.
    unsigned getParameter (OlvexMixParameters) override { return 0; }
    void setParameter (OlvexMixParameters, unsigned) override {}
    int getEncoderValue (unsigned) override { return 0; }
    int getButtonState (int) override { return 0; }
    void transferJpegFileToDevice (unsigned char*, unsigned, unsigned, unsigned) override {}
    void shutDownScreen() override {}
    void deSuspendScreen() override {}
    void powerUpScreen (int) override {}
    // Brightness is the value at address 0. The setter below ignores its argument, so a new level
    // has to come through setParameter() or the table itself.
    unsigned getScreenBrightness() override { return values[0]; }
    void setScreenBrightness (int const&) override {}
    bool updateSplashAnimation (juce::InputStream*, std::atomic<double>&) override { return false; }
    bool updateFirmware() override { return false; }
    juce::String getFirmwareString() override { return {}; }
    std::uint16_t getFirmwareBuild() override { return 0; }
    std::uint16_t getSplashAnimationVersion() override { return 0; }

    std::map<unsigned, unsigned> values;
    std::vector<std::pair<unsigned, unsigned>> writes;
};

/** Connected Mixes by serial and at most one Mix Screen. */
struct FakeDeviceLookup : IWinUsbDeviceInterfaceProvider
{
    std::shared_ptr<MicParameterInterface> getMicParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MicParameterInterface> getMicStudioParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<HeadsetParameterInterface> getHeadsetParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<HeadsetParameterInterface> getDongleParameterInterfaceForHeadsetSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MixParameterInterface> getMixParameterInterfaceForSN (const juce::String& serial) override
    {
        // An unknown serial gives null and leaves the map as it was, as if that Mix were not
        // connected.
        auto it = mixes.find (serial);
        return it != mixes.end() ? it->second : nullptr;
    }
    std::shared_ptr<MixParameterInterface> getMixScreenParameterInterface() override { return mixScreen; }

    std::map<juce::String, std::shared_ptr<FakeMixDevice>> mixes;
    // Null until a test puts one here, which means no Mix Screen is connected.
    std::shared_ptr<FakeMixDevice> mixScreen;
};

/** The Mix Screen name handler's round trip: it stores the name and tells its rename listeners,
    in the order they registered. */
struct FakeMixScreenNameHandler : IMixScreenNameChangeAction
{
    void sendMixScreenNameChangeAction (juce::String& serial, juce::String& name) override
    {
        // Stored and noted before the listeners are called, so a callback that looks the name up
        // here finds the new one.
        names[serial] = name;
        sent.push_back (serial.toStdString() + " " + name.toStdString());
        for (auto* l : listeners)
            l->MixScreenNameChangedActionCallback (serial, name);
    }

    std::map<juce::String, juce::String> names;
    std::vector<std::string> sent;
    // Not owned, and walked directly while sending: a listener must stay alive as long as it is
    // listed, and a callback must not add or remove entries.
    std::vector<IMixScreenNameChangeActionListener*> listeners;
};

/** The open dialog window with that title, or null. */
inline juce::DialogWindow* findDialog (const juce::String& title)
{
    // The title has to match exactly; if two dialogs share it, the first in the window list is
    // returned.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (d->getName() == title)
                return d;
    return nullptr;
}

template <typename Content>
Content* findDialogContent()
{
    // Searches by the type of the content instead of the title. A dialog without content fails the
    // cast and is passed over.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (auto* c = dynamic_cast<Content*> (d->getContentComponent()))
                return c;
    return nullptr;
}

/** Closes every dialog window a test left open. */
inline void closeAllDialogs()
{
    // Counts down because deleting a window takes it off the list. Counting up with three dialogs,
    // deleting number 0 would move the second into its place, and the step to 1 would skip it.
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            delete d;
}

using Lines = std::vector<std::string>;

} // namespace olvex::test
