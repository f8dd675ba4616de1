/*
 * Builds the real main component on top of recording fakes, so tests can check what it creates,
 * connects, shows and tears down without the real pages and services. A test sets the switches of
 * the parts, calls start(), and the component then asks those parts for its pieces while it is
 * constructed. The fakes note what happens to them in shared records: registrations, power and
 * teardown go into the wiring, page calls into logs kept by the parts. The device registry is the
 * real one with recording added, so devices plugged into the simulated bus travel the normal way.
 * The component owns many of the fakes, while the records belong to the fixture and can be read
 * after the component is gone.
 */
#pragma once

// The main component with recording stand-ins for every part it is handed: the fixture of the
// main component's tests (MainComponentTests.cpp, MainComponentDeviceTests.cpp).
#include "ShellTestSupport.h"

#include "devices/OlvexMicStudioUsbDevice.h"
#include "devices/OlvexMicWinUsbDevice.h"
#include "devices/OlvexMixWinUsbDevice.h"
#include "devices/OlvexStudioCompanionUsbDevice.h"
#include "diagnostics/OlvexLog.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "shell/CustomToolbarDrawableButton.h"
#include "shell/IMainWindowVisibility.h"
#include "shell/LinkMixingAndMonitorManagement.h"
#include "shell/MainComponent.h"
#include "shell/MainToolbarComponent.h"
#include "shell/MixScreenSettingsContainer.h"
#include "shell/SystemSettingsContainerComponent.h"
#include "shell/ProfileDrawerTab.h"
#include "shell/WelcomeLandingComponent.h"
#include "shell/olvex_SidePanel.h"
#include "sim/mic/SimMic.h"
#include "sim/mic/SimStudio.h"
#include "sim/mix/SimMix.h"
#include "sim/usb/SimUsbBus.h"
#include "support/ComponentImages.h"

using namespace olvex;
using Lines = std::vector<std::string>;

// A named namespace: two test files include this, and gtest needs one fixture class per suite.
namespace main_component_test
{
// Keeps each visibility request in order. The answer about the tray is whatever the test has put
// into toTray.
struct FakeWindow : IMainWindowVisibility
{
    void setVisibility (bool const& visible) override { shown.push_back (visible); }
    bool getMininimizedToTray() override { return toTray; }
    bool toTray = false;
    std::vector<bool> shown;
};

/** Who registered with what, in order: "<list>: <who>". */
struct Wiring
{
    // The addresses serve only as keys and are never followed, so an entry does no harm once its
    // object is gone. start() empties this list, but not power or teardown.
    std::vector<std::pair<std::string, const void*>> lines;
    Lines power; // the registry's sleep and wake
    Lines teardown;
    // Filled by whoever creates or knows an object. It is consulted when a record is read, so an
    // object may get its name after it was registered.
    std::map<const void*, std::string> names;
    /** `who` by its whole object, whichever of its interfaces was registered. */
    template <typename T>
    void add (const std::string& list, T* who)
    {
        // One object registers through several interfaces, each at its own address. dynamic_cast
        // to a void pointer gives the start of the complete object, so they all lead to the same
        // name. It needs a class with virtual functions.
        add (list, who == nullptr ? nullptr : dynamic_cast<const void*> (who));
    }
    // The template above ends up here: for a plain const void* the non-template overload is
    // preferred, so the call does not come back to the template.
    void add (const std::string& list, const void* who) { lines.push_back ({ list, who }); }
    std::string nameOf (const void* who) const
    {
        // "null" means that a null listener was registered, "?" that the object has no entry in
        // names.
        return names.count (who) ? names.at (who) : std::string (who == nullptr ? "null" : "?");
    }
    // Only reads, despite its name: nothing is removed, and the same list can be taken again.
    // Entries keep the order in which they were registered.
    Lines take (const std::string& list) const
    {
        Lines out;
        for (auto& [l, who] : lines)
            if (l == list)
                out.push_back (nameOf (who));
        return out;
    }
};

/** A names handler that names every device "<family> <serial>" and tells its list listeners. */
template <typename ListListener, typename NameListener>
struct HandlerBase
{
    // The family becomes the prefix of the list names: "mic" records under "mic list" and "mic
    // names".
    HandlerBase (Wiring& w, std::string f) : wiring (w), family (std::move (f)) {}
    // A null listener shows up in the record but is not kept, so the loops that tell the listeners
    // need no check of their own.
    void addList (ListListener* l) { wiring.add (family + " list", l); if (l) lists.push_back (l); }
    // Name listeners are only recorded. These fakes never report a rename.
    void addName (NameListener* l) { wiring.add (family + " names", l); }
    // Replaces the whole map: a serial missing from the new list is gone, and a repeated one
    // counts once. With the family "mic", the serial M1 gets the name "mic M1". Returns a copy, so
    // listeners are told from a map that stays put even if the member changes meanwhile.
    SerialNumberToNameMap mapOf (const std::vector<juce::String>& serials)
    {
        map.clear();
        for (auto& s : serials)
            map[s] = juce::String (family) + " " + s;
        return map;
    }
    Wiring& wiring;
    std::string family;
    // Borrowed pointers that are never taken out again. New lists may only be sent while the
    // registered listeners are alive; each start() brings fresh handlers with empty lists.
    std::vector<ListListener*> lists;
    SerialNumberToNameMap map;
};

// Turns a list of serials into names and passes them on to the list listeners, which is how a
// plugged-in Mic gets from the registry to the bar in these tests.
struct MicNames : IMicNameHandler, HandlerBase<IMicListChangedListener, IMicNameChangeActionListener>
{
    using HandlerBase::HandlerBase;
    void AddMicListChangeListener (IMicListChangedListener* l) override { addList (l); }
    void addMicNameChangeListener (IMicNameChangeActionListener* l) override { addName (l); }
    SerialNumberToNameMap getMicSerialNumberToNameMap() const override { return map; }
    void setNewConnectedMicrophoneList (std::vector<juce::String> s) override
    {
        // The map is stored before the first listener is called, so a listener that asks the
        // handler back sees the new names.
        const auto m = mapOf (s);
        for (auto* l : lists) l->setNewMicrophoneSerialNumberToNameMap (m);
    }
};

// Works like the Mic's handler, for the Studio's interfaces.
struct StudioNames : IMicStudioNameHandler, HandlerBase<IMicStudioListChangedListener, IMicStudioNameChangeActionListener>
{
    using HandlerBase::HandlerBase;
    void AddMicStudioListChangeListener (IMicStudioListChangedListener* l) override { addList (l); }
    void addMicStudioNameChangeListener (IMicStudioNameChangeActionListener* l) override { addName (l); }
    SerialNumberToNameMap getMicStudioSerialNumberToNameMap() const override { return map; }
    void setNewConnectedMicStudioList (std::vector<juce::String> s) override
    {
        const auto m = mapOf (s);
        for (auto* l : lists) l->setNewMicStudioSerialNumberToNameMap (m);
    }
};

// Records registrations but ignores connected headsets and dongles: its map stays empty and its
// listeners hear nothing. Tests that need headsets in the bar put them there directly.
struct HeadsetNames : IHeadsetNameHandler, HandlerBase<IHeadsetListChangedListener, IHeadsetNameChangeActionListener>
{
    using HandlerBase::HandlerBase;
    void AddHeadsetListChangeListener (IHeadsetListChangedListener* l) override { addList (l); }
    void addHeadsetNameChangeListener (IHeadsetNameChangeActionListener* l) override { addName (l); }
    SerialNumberToNameMap getHeadsetSerialNumberToNameMap() const override { return map; }
    void setNewConnectedHeadsetList (std::vector<juce::String>) override {}
    void setNewConnectedDongleList (std::map<juce::String, juce::String>) override {}
};

// Works like the Mic's handler, for the Mix. Its map is filled once the registry reports the
// device.
struct MixNames : IMixNameHandler, HandlerBase<IMixListChangedListener, IMixNameChangeActionListener>
{
    using HandlerBase::HandlerBase;
    void AddMixListChangeListener (IMixListChangedListener* l) override { addList (l); }
    void addMixNameChangeListener (IMixNameChangeActionListener* l) override { addName (l); }
    SerialNumberToNameMap getMixSerialNumberToNameMap() const override { return map; }
    void setNewConnectedMixList (std::vector<juce::String> s) override
    {
        const auto m = mapOf (s);
        for (auto* l : lists) l->setNewMixSerialNumberToNameMap (m);
    }
};

// Keeps a single serial instead of a map, as its interface deals with one Mix Screen at a time.
// List listeners are recorded but not told about a change.
struct MixScreenNames : IMixScreenNameHandler, HandlerBase<IMixScreenListChangedListener, IMixScreenNameChangeActionListener>
{
    using HandlerBase::HandlerBase;
    void AddMixScreenListChangeListener (IMixScreenListChangedListener* l) override { addList (l); }
    void addMixScreenNameChangeListener (IMixScreenNameChangeActionListener* l) override { addName (l); }
    const juce::String& getCurrentSerialNumber() const override { return current; }
    void setNewConnectedMixScreen (const juce::String& s) override { current = s; }
    juce::String current;
};

/** The registry, its list registrations and its sleep and wake recorded. */
struct RecordingRegistry : WinUsbMultiDeviceConnectionManagement
{
    // Hands the given check listener to the real registry in place of the one in the arguments,
    // which is how the gate gets between the registry and the main component.
    RecordingRegistry (const DeviceRegistryArguments& a, IFirstHardwareCheckCompleteListener* check, Wiring& w)
        : WinUsbMultiDeviceConnectionManagement (check, a.enumerationChecker, a.parent, a.studioOutgoingActions,
                                                 a.dongleWithoutHeadsetListener),
          wiring (w)
    {
    }
    // Records first and then forwards to the real registry. Without the forwarding the listener
    // would never hear about devices on the simulated bus. The other five registrations work the
    // same way.
    void addConnectedMicListChangeListener (IConnectedMicListChangeListener* l) override { wiring.add ("registry mic", l); WinUsbMultiDeviceConnectionManagement::addConnectedMicListChangeListener (l); }
    void addConnectedMixListChangeListener (IConnectedMixListChangeListener* l) override { wiring.add ("registry mix", l); WinUsbMultiDeviceConnectionManagement::addConnectedMixListChangeListener (l); }
    void addConnectedMixScreenListChangeListener (IConnectedMixScreenListChangedListener* l) override { wiring.add ("registry screen", l); WinUsbMultiDeviceConnectionManagement::addConnectedMixScreenListChangeListener (l); }
    void addConnectedMicStudioListChangeListener (IConnectedMicStudioListChangeListener* l) override { wiring.add ("registry studio", l); WinUsbMultiDeviceConnectionManagement::addConnectedMicStudioListChangeListener (l); }
    void addConnectedHeadsetListChangedListener (IConnectedHeadsetListChangedListener* l) override { wiring.add ("registry headset", l); WinUsbMultiDeviceConnectionManagement::addConnectedHeadsetListChangedListener (l); }
    void addConnectedDongleListChangedListener (IConnectedDongleListChangedListener* l) override { wiring.add ("registry dongle", l); WinUsbMultiDeviceConnectionManagement::addConnectedDongleListChangedListener (l); }
    // Sleep, reset and wake are only recorded and not forwarded, so the power tests leave the
    // registry's lists and devices untouched.
    void handleAppSuspend() override { wiring.power.push_back ("suspend"); }
    void clearListsAndBroadcastForDeviceReset() override { wiring.power.push_back ("reset lists"); }
    void handleAppResume() override { wiring.power.push_back ("resume"); }
    // Runs before the base class is torn down and writes to the wiring, so the wiring has to
    // outlive the registry.
    ~RecordingRegistry() override { wiring.teardown.push_back ("registry released"); }
    Wiring& wiring;
};

/** Passes the registry's first hardware check on, or holds it back. */
struct CheckGate : IFirstHardwareCheckCompleteListener
{
    // A held check is dropped, not saved up: clearing hold later does not deliver it. A test that
    // wants it has to start a new component.
    void firstHardwareCheckComplete() override { if (! hold && target) target->firstHardwareCheckComplete(); }
    // The reset passes even while the check is held back.
    void resetFirstHardwareCheck() override { if (target) target->resetFirstHardwareCheck(); }
    // Points at the listener of the component started last; null until a registry has been
    // created.
    IFirstHardwareCheckCompleteListener* target = nullptr;
    bool hold = false;
};

// Stands in for the profiles drawer, with a real side panel so that layout and locking can be
// tested. Its own destruction and the saving of the list go into the teardown record.
struct FakeDrawer : IProfilesDrawer, juce::ApplicationCommandTarget
{
    explicit FakeDrawer (Wiring& w) : wiring (w) {}
    ~FakeDrawer() override { wiring.teardown.push_back ("drawer released"); }
    OlvexSidePanel& getPanel() override { return panel; }
    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override
    {
        // Only a search that starts from nothing finds the drawer. One that comes from the drawer
        // itself gets null and ends.
        return current == nullptr && hasTargets ? this : nullptr;
    }
    void saveCurrentlyLoadedProfileList() override
    {
        ++listSaves;
        // Reads the setting at the moment of the call, so the line shows whether the selection had
        // already been written when the list was saved.
        wiring.teardown.push_back ("profile list saved after \"" + SettingsFile::getString ("lastActiveControl").toStdString() + "\"");
    }
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }

    void setMixerProfileListVisible (bool visible) override { mixerListVisible.push_back (visible); }
    // Keeps no listener, only the order in which the pages registered.
    void addDeviceProfileSelectionUpdateListener (IProfileSelectionUpdateListener* l) override { wiring.add ("device profiles", l); }

    Wiring& wiring;
    // The width of 200 is just a starting value; the layout test finds the panel resized to match
    // the window.
    OlvexSidePanel panel { "Profiles", 200, false };
    std::vector<bool> mixerListVisible;
    bool hasTargets = true;
    int listSaves = 0;
};

/** The mixing-device manager as the main component sees it. */
struct FakeMixingManager : IMixingDeviceManagement, IMixerClockSourceControl, IMicAndStudioMixerStateControl, IConnectedMicListChangeListener, IConnectedMixScreenListChangedListener, IConnectedMicStudioListChangeListener, IConnectedHeadsetListChangedListener, IConnectedDongleListChangedListener
{
    void addMixingListener (IMixingDeviceListener* l) override { listener = l; }
    void setMixingPostponement (IMixingPostponement* p) override { postponement = p; }
    void setMixingDeviceInterfaceProvider (IWinUsbDeviceInterfaceProvider* p) override { provider = p; }
    // Only notes the call. Whether the check counts as done is up to firstCheckDone, which the
    // test sets itself.
    void mixingFirstHardwareCheckComplete() override { calls.push_back ("first check"); }
    void mixingResetFirstHardwareCheck() override { calls.push_back ("reset first check"); }
    void setSuspended (bool s) override { calls.push_back (s ? "suspended" : "awake"); }
    // Reports a change once: the exchange returns the flag and clears it, so a second call gives
    // false until change() is used again.
    bool takeMixerChangedForUI() override { return std::exchange (changed, false); }
    void closeMissingDeviceDialog() override { calls.push_back ("close missing dialog"); }
    bool isMixingFirstHardwareCheckDone() override { return firstCheckDone; }

    ClockSourceDevice getActiveMixerClockSourceDevice() override { return clockSource; }
    void setThisDeviceAsActiveMixerClockSource (HardwareType, const juce::String&) override {}
    std::shared_ptr<IMixerControl> getActiveMixerControl() override { return nullptr; }
    bool isMixScreenPresent() override { return mixScreen; }
    void setGlideVolumesOnChange (bool) override {}

    // Switches the clock source to a Mic with the serial S1, as a successful enable would. It
    // neither raises the changed flag nor calls the listener; change() is there for that.
    void enableMixingForMicOrStudioOrDongleOrHeadset() override
    {
        calls.push_back ("enable");
        clockSource = { HardwareType::Mic, "S1" };
    }
    void disableMixingForMicAndStudioAndHeadsetAndDongle() override {}
    bool isMixingForMicOrStudioOrHeadsetEnabled() override { return false; }
    // The presence answers are fixed at false, whatever lists arrive further down. Only the Mix
    // Screen's presence can be set, through mixScreen.
    bool isMicPresent() override { return false; }
    bool isStudioPresent() override { return false; }
    bool isHeadsetPresent() override { return false; }
    bool isMixingDevicePresent() override { return false; }

    void setNewConnectedMicrophoneList (std::vector<juce::String>) override {}
    void setNewConnectedMixScreen (const juce::String&) override {}
    void setNewConnectedMicStudioList (std::vector<juce::String>) override {}
    void setNewConnectedHeadsetList (std::vector<juce::String>) override {}
    void setNewConnectedDongleList (std::map<juce::String, juce::String>) override {}

    /** The manager's change, as it tells its listener. */
    void change (HardwareType type, const juce::String& serial = "S1")
    {
        clockSource = { type, serial };
        changed = true;
        listener->mixerClockSourceDeviceUpdated();
    }

    IMixingDeviceListener* listener = nullptr;
    IMixingPostponement* postponement = nullptr;
    IWinUsbDeviceInterfaceProvider* provider = nullptr;
    ClockSourceDevice clockSource;
    bool changed = false;
    bool firstCheckDone = false;
    bool mixScreen = false;
    Lines calls;
};

// Starts no threads and hands none out. It only keeps the device type of each clock source change
// it is told about.
struct FakeResetThreads : IDefaultDeviceResetThreadManager, IConnectedMicListChangeListener, IConnectedMixScreenListChangedListener, IConnectedMicStudioListChangeListener, IConnectedHeadsetListChangedListener, IConnectedDongleListChangedListener
{
    std::shared_ptr<IDefaultDeviceSettingThread> getDefaultDeviceSettingThread (HardwareType) override { return nullptr; }
    void mixerClockSourceChanged (HardwareType type) override { changes.push_back (type); }
    void setNewConnectedMicrophoneList (std::vector<juce::String>) override {}
    void setNewConnectedMixScreen (const juce::String&) override {}
    void setNewConnectedMicStudioList (std::vector<juce::String>) override {}
    void setNewConnectedHeadsetList (std::vector<juce::String>) override {}
    void setNewConnectedDongleList (std::map<juce::String, juce::String>) override {}
    std::vector<HardwareType> changes;
};

/** The driver layer's record or one of its audio links: hears the lists it is registered for. */
struct FakeDriverListener : IASIODeviceNameProvider, IConnectedMicListChangeListener, IConnectedMixScreenListChangedListener, IConnectedMicStudioListChangeListener, IConnectedHeadsetListChangedListener, IConnectedDongleListChangedListener
{
    void setNewConnectedMicrophoneList (std::vector<juce::String>) override {}
    void setNewConnectedMixScreen (const juce::String&) override {}
    void setNewConnectedMicStudioList (std::vector<juce::String>) override {}
    void setNewConnectedHeadsetList (std::vector<juce::String>) override {}
    void setNewConnectedDongleList (std::map<juce::String, juce::String>) override {}
};

/** A device settings container of any family: records what the main component hands it and
    what the bar and the name handler tell it. */
struct FakeSettingsPage : DeviceSettingsContainer,
                          IActiveMicUISerialNumberNameViewer,
                          IActiveMicStudioUISerialNumberNameViewer,
                          IActiveHeadsetUISerialNumberNameViewer,
                          IMicNameChangeActionListener,
                          IMicStudioNameChangeActionListener,
                          IHeadsetNameChangeActionListener
{
    using DeviceSettingsContainer::DeviceSettingsContainer;
    // One class carries the interfaces of all three families, so the same fake can serve as the
    // Mic's, the Studio's or the headset's page. The id given to the constructor and the name in
    // the wiring tell them apart.
    void setUsbDeviceAccess (IWinUsbDeviceInterfaceProvider* a) override { access = a; }
    void setNameHandlers (const DeviceNameHandlers& h) override { names = h; }
    void addDriverProfileChangeListener (IMicStudioDriverProfileChangeListener* l) override { driverListeners.push_back (l); }
    // Written as "serial|name", for example "M|Desk Mic". The bar keeps an empty name visible: a
    // dongle without its headset gives "D|".
    void setActiveMicUINameAndSerialNumber (const juce::String& s, const juce::String& n) override { shown.push_back (s + "|" + n); }
    void setActiveMicStudioUINameAndSerialNumber (const juce::String& s, const juce::String& n) override { shown.push_back (s + "|" + n); }
    void setActiveHeadsetUINameAndSerialNumber (const juce::String& s, const juce::String& n) override { shown.push_back (s + "|" + n); }
    // Renames are ignored, since the tests look only at the order in which the pages and the bar
    // registered for them.
    void MicNameChangedActionCallback (const juce::String&, const juce::String&) override {}
    void MicStudioNameChangedActionCallback (const juce::String&, const juce::String&) override {}
    void HeadsetNameChangedActionCallback (const juce::String&, const juce::String&) override {}

    IWinUsbDeviceInterfaceProvider* access = nullptr;
    DeviceNameHandlers names;
    std::vector<IMicStudioDriverProfileChangeListener*> driverListeners;
    std::vector<juce::String> shown;
};

/** The display settings page and its renderers as the floor above makes them. */
struct FakeDisplayPage : MIXComponentBase, IDisplaySettingsPage
{
    FakeDisplayPage() : MIXComponentBase ("mixerThemesLighting") {}
    void reset() override {}
    void setUsbDeviceAccess (IWinUsbDeviceInterfaceProvider* a) override { access = a; }
    void startUpComplete() override { calls.push_back ("start-up complete"); }
    void restartRenderers() override { calls.push_back ("restart renderers"); }

    IWinUsbDeviceInterfaceProvider* access = nullptr;
    Lines calls;
};

// The brightness is always 40 and setting it does nothing. Tests use this object only to check
// that the same dimmer reaches the page.
struct FakeScreenDimmer : IButtonBrightnessDimmer
{
    unsigned getLEDbrightness() override { return 40; }
    void setLEDbrightness (unsigned) override {}
};

/** A mixer page host that writes what the main component asks of it, prefixed by its kind, into
    one shared log; `hasPage` gives it a page of its own in the hotkey chain. */
struct RecordingMixerHost : DeviceMixerHost, IProfileSelectionUpdateListener, IMicStudioDriverProfileChangeListener, INextApplicationCommandTarget, juce::ApplicationCommandTarget
{
    RecordingMixerHost (const char* kind, Lines& log, INextApplicationCommandTarget* next) : DeviceMixerHost (kind), kind (kind), log (log), next (next) {}
    // Gives lines such as "mic enable S1", so calls to the different hosts can be told apart in
    // the one log.
    void write (const std::string& what) { log.push_back (kind + " " + what); }

    // Keeps a little state besides the log, because the main component can ask for it: enabling
    // sets both the serial and the mixing flag.
    void enableMixing (const juce::String& serial) override { write ("enable " + serial.toStdString()), mixing = true, activeSerial = serial; }
    juce::String getActiveSerial() const override { return activeSerial; }
    // Clears only the flag. The serial stays and is still returned by getActiveSerial().
    void stopMixing() override { write ("stop"), mixing = false; }
    bool isMixing() const override { return mixing; }
    void initializeAssignmentsManager() override { write ("init"); }
    void reregisterHotkeys() override { write ("hotkeys"); }
    void stopAutoDeviceTimer() override { write ("auto timer"); }
    void reapplyAppAssignments() override { write ("reapply"); }
    // A null interface means that the Studio's headphones are taken away, and it gets a wording of
    // its own.
    void setStudioHeadphonesInterface (std::shared_ptr<MicParameterInterface> studio) override { write (studio ? "headphones" : "no headphones"); }
    void routeStudioEncoder (StudioOutgoingEncoderActionManager&) override { write ("encoder"); }
    void connectLinkCoordinator (IStudioLinkCoordinatorWiring&) override { write ("link"); }
    // Changes the serial without starting to mix, unlike enableMixing().
    void setActiveDeviceSerialNumber (juce::String const& serial) override { write ("serial " + serial.toStdString()), activeSerial = serial; }
    void visibilityChanged() override
    {
        // JUCE calls this for showing and for hiding; only showing is written, so a hidden host
        // leaves no line.
        if (isVisible())
            write ("shown");
    }
    void updateMixerProfileSelection (std::shared_ptr<juce::ValueTree>) override { write ("profile"); }
    void studioLinkChannelCountChanged() override { write ("link count"); }

    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override
    {
        // A new search stops at the host's own page if it has one.
        if (current == nullptr && hasPage)
            return &page;
        // In every other case the search goes on behind this host. It passes itself as the current
        // target, not the one it was given, so that the next in line knows where to continue. next
        // must not be null.
        return next->getNextApplicationCommandTarget (this);
    }
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }

    // A target that performs nothing; it exists so that a test can recognise its address in the
    // chain.
    struct Page : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>&) override {}
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
        bool perform (const InvocationInfo&) override { return false; }
    } page;
    std::string kind;
    // Shared by all three hosts and the mixing page, which makes the order of calls across them
    // visible. It belongs to the parts, so the hosts must not outlive them.
    Lines& log;
    INextApplicationCommandTarget* next;
    juce::String activeSerial;
    bool mixing = false, hasPage = false;
};

/** The mixing page of the Mix and Mix Screen, writing what the main component asks of it into the
    hosts' log as "mixing …". */
struct RecordingMixerContainer : MIXComponentBase, IMixerContainerPage
{
    explicit RecordingMixerContainer (Lines& log) : MIXComponentBase ("mixerAssignments"), log (log) {}
    // The same form as the hosts' lines, with "mixing" where they write their kind.
    void write (const std::string& what) { log.push_back ("mixing " + what); }

    void reset() override {}
    void setActiveDeviceSerialNumber (juce::String const& serial) override { write ("serial " + serial.toStdString()); }
    void visibilityChanged() override
    {
        if (isVisible())
            write ("shown");
    }
    void enableMixingForMixScreen() override { write ("enable"); }
    void connectLinkCoordinator (IStudioLinkCoordinatorWiring&) override { write ("link"); }
    void routeMixScreenEncoders (StudioOutgoingEncoderActionManager&) override { write ("encoder"); }
    void setStudioHeadphonesInterface (std::shared_ptr<MicParameterInterface> studio) override { write (studio ? "headphones" : "no headphones"); }
    // Worded differently from the ordinary headphones call, so the log shows which of the two was
    // used.
    void setStudioHeadphonesInterfaceForFirstMix (std::shared_ptr<MicParameterInterface> studio) override
    {
        write (studio ? "first mix headphones" : "first mix no headphones");
    }

    Lines& log;
};

/** The two-computer link coordinator: the links it is given and what the Studio reports to it. */
struct RecordingLinkCoordinator : IStudioLinkCoordinatorWiring, LinkCoordinationListener
{
    // Remembers the current link and also the history. A null link is appended too, so taking a
    // link away can be seen.
    void setDeviceLink (IStudioDeviceLinkCoordination* l) override { links.push_back (link = l); }
    IStudioDeviceLinkCoordination* getDeviceLink() const override { return link; }
    LinkCoordinationListener* getLinkCoordinationListener() override { return this; }
    // Copies four bytes, because the pointer belongs to the caller. The payload must be at least
    // that long.
    void setLinkCoordinationData (unsigned char* payload) override { payloads.emplace_back (payload, payload + 4); }
    void olvexLinkNotResponding() override {}

    IStudioDeviceLinkCoordination* link = nullptr;
    std::vector<IStudioDeviceLinkCoordination*> links;
    std::vector<std::vector<unsigned char>> payloads;
};

/** The headphone and headset page containers, noting what the main component asks of them. */
struct HeadphonePageLog
{
    Lines calls;
    // Returns the calls and empties the list, unlike Wiring::take(). Each check therefore sees
    // only what came after the previous one.
    Lines take()
    {
        auto out = calls;
        calls.clear();
        return out;
    }
};

// H1 and H2 become "H1,H2"; an empty list becomes an empty text.
inline std::string joined (const std::vector<juce::String>& serials)
{
    juce::StringArray all;
    for (auto& s : serials)
        all.add (s);
    return all.joinIntoString (",").toStdString();
}

// Serves both the Mic's and the Studio's headphone pages; the name prefixes the log lines and the
// id decides which page it accepts.
struct FakeMicHeadphones : MicHeadphonePageContainer
{
    FakeMicHeadphones (HeadphonePageLog& l, std::string n, const char* id) : log (l), name (std::move (n)), ownId (id) {}
    bool makeMicComponentVisible (const juce::String& pageId, const juce::String& serial) override
    {
        log.calls.push_back (name + " show " + pageId.toStdString() + " " + serial.toStdString());
        // Every request is logged, also those for a foreign id. The answer is true only for its
        // own id, and without a true the page is not shown.
        return pageId == ownId;
    }
    void setListOfConnectedMics (const std::vector<juce::String>& serials) override { log.calls.push_back (name + " list " + joined (serials)); }
    HeadphonePageLog& log;
    std::string name;
    const char* ownId;
};

struct FakeHeadsetPage : HeadsetPageContainer
{
    explicit FakeHeadsetPage (HeadphonePageLog& l) : log (l) {}
    bool makeHeadsetAudioComponentVisible (const juce::String& serial) override
    {
        log.calls.push_back ("headset show " + serial.toStdString());
        // "none" plays a serial with no headset behind it: the request is logged and refused. Any
        // other serial is accepted.
        return serial != "none";
    }
    void resumeAfterAppResume() override { log.calls.push_back ("headset resume"); }
    void stopTick() override { log.calls.push_back ("headset stop"); }
    void suspend() override { log.calls.push_back ("headset suspend"); }
    void setListOfConnectedHeadsets (const std::vector<juce::String>& serials) override { log.calls.push_back ("headset list " + joined (serials)); }
    void dongleUsageEventOccurred (const juce::String& serial) override { log.calls.push_back ("headset dongle " + serial.toStdString()); }
    HeadphonePageLog& log;
};

// Logs as "headphones", so its lines differ from those of the headset's audio page. It has no part
// in lists, sleep or wake.
struct FakeHeadsetHeadphones : HeadsetHeadphonePageContainer
{
    explicit FakeHeadsetHeadphones (HeadphonePageLog& l) : log (l) {}
    bool makeHeadsetComponentVisible (const juce::String& serial) override
    {
        log.calls.push_back ("headphones show " + serial.toStdString());
        return serial != "none";
    }
    void dongleUsageEventOccurred (const juce::String& serial) override { log.calls.push_back ("headphones dongle " + serial.toStdString()); }
    HeadphonePageLog& log;
};

// The factory that the main component asks for its pieces. Each switch is read when the matching
// piece is created, so it must be set before start(); a piece that is switched off comes back null
// or empty.
struct TestParts : IMainComponentParts
{
    explicit TestParts (Wiring& w) : wiring (w) {}

    // Makes new handlers on each start, so no listener of an earlier component remains registered
    // with the current ones. The shared pointers kept here let a test compare them and look at
    // their maps.
    DeviceNameHandlers createNameHandlers() override
    {
        mic = std::make_shared<MicNames> (wiring, "mic");
        mix = std::make_shared<MixNames> (wiring, "mix");
        screen = std::make_shared<MixScreenNames> (wiring, "screen");
        studio = std::make_shared<StudioNames> (wiring, "studio");
        headset = std::make_shared<HeadsetNames> (wiring, "headset");
        wiring.names[mic.get()] = "micNameHandler";
        wiring.names[mix.get()] = "mixNameHandler";
        wiring.names[screen.get()] = "mixScreenNameHandler";
        wiring.names[studio.get()] = "studioNameHandler";
        wiring.names[headset.get()] = "headsetNameHandler";
        // The order follows the members of DeviceNameHandlers: Mic, Mix, Mix Screen, Studio,
        // headset.
        return { mic, mix, screen, studio, headset };
    }

    std::unique_ptr<IProfilesDrawer> createProfilesDrawer (CustomLookAndFeel*, IApplicationCommandRegisterAndRemove*,
                                                           IProfilePageNavigationListener*) override
    {
        if (! withDrawer)
            return nullptr;
        auto d = std::make_unique<FakeDrawer> (wiring);
        // Taken before ownership passes to the main component. The pointer is good only for as
        // long as that component lives.
        drawer = d.get();
        return d;
    }

    std::unique_ptr<WinUsbMultiDeviceConnectionManagement> createDeviceRegistry (const DeviceRegistryArguments& a) override
    {
        // The gate gets its target before the registry exists, so a check that completes early
        // still finds its way to the main component.
        gate.target = a.firstHardwareCheckListener;
        auto r = std::make_unique<RecordingRegistry> (a, &gate, wiring);
        registry = r.get();
        return r;
    }

    AudioDriverServices createAudioDriverServices (const DeviceNameHandlers&) override
    {
        if (! withMixing)
            return {};
        AudioDriverServices services;
        // Creates a listener in the given owner and names it for the wiring. The cast back is
        // sound because the object was made as a FakeDriverListener on the line before.
        const auto make = [this] (std::unique_ptr<IASIODeviceNameProvider>& held, const char* name) {
            held = std::make_unique<FakeDriverListener>();
            wiring.names[held.get()] = name;
            return static_cast<FakeDriverListener*> (held.get());
        };
        // The handle record is owned by the parts, the three links by the services returned. One
        // object is registered for all five handle lists.
        auto* h = make (handles, "dllAndDeviceHandleManagement");
        services.handleLists = { h, h, h, h, h };
        auto* headsetLinks = make (services.headsetLinks, "headsetLinkManagement");
        // The second place stays null, as there is no link for it. The headset's link fills the
        // last two and so hears about headsets and dongles alike.
        services.linkLists = { make (services.micLinks, "micLinkManagement"), nullptr, make (services.studioLinks, "studioLinkManagement"),
                               headsetLinks, headsetLinks };
        return services;
    }

    MixingServices createMixingServices (juce::Component&, std::shared_ptr<LinkMixingAndMonitorManagement>* linkMixing,
                                         std::shared_ptr<ThesyconDllAndDeviceHandleManagement>) override
    {
        if (! withMixing)
            return {};
        // Keeps the address of the caller's pointer, not its value, so a test can later see what
        // has been stored there. The next line notes whether it was still empty at this point.
        linkMixingAtCreation = linkMixing;
        linkMixingWasEmpty = *linkMixing == nullptr;
        mixingManager = std::make_shared<FakeMixingManager>();
        resetThreads = std::make_shared<FakeResetThreads>();
        wiring.names[mixingManager.get()] = "mixerAndDriverManagement";
        wiring.names[resetThreads.get()] = "defaultDeviceResetThreadManager";
        auto* m = mixingManager.get();
        auto* r = resetThreads.get();
        // The same two objects appear once as owning pointers and again under each interface or
        // list they serve.
        return { mixingManager, m, m, { m, m, m, m, m }, resetThreads, { r, r, r, r, r } };
    }

    DeviceSettingsPages createDeviceSettingsPages (const DeviceSettingsPageArguments& a) override
    {
        if (! withSettingsPages)
            return {};
        settingsArguments = a;
        DeviceSettingsPages pages;
        // Each entry couples the place to fill with the page id for the constructor and the name
        // used in the wiring.
        for (auto [page, id, name] : { std::tuple { &pages.mic, "mic settings", "micSettings" }, { &pages.studio, "StudioSettings", "studioSettings" }, { &pages.headset, "headset settings", "headsetSettings" } })
        {
            auto fake = std::make_shared<FakeSettingsPage> (id);
            wiring.names[fake.get()] = name;
            // Appended and never cleared: places 0 to 2 are the pages of the first start() that
            // makes them.
            settingsPages.push_back (fake);
            *page = fake;
        }
        return pages;
    }

    DeviceMixerHosts createDeviceMixerHosts (const DeviceMixerHostArguments& a) override
    {
        if (! withMixerHosts)
            return {};
        hostArguments = a;
        // All three write to the same log and get the same next target for the hotkey chain.
        mixerHosts = { std::make_shared<RecordingMixerHost> ("mic", hostLog, a.nextCommandTarget),
                       std::make_shared<RecordingMixerHost> ("studio", hostLog, a.nextCommandTarget),
                       std::make_shared<RecordingMixerHost> ("headset", hostLog, a.nextCommandTarget) };
        return { mixerHosts[0], mixerHosts[1], mixerHosts[2] };
    }

    std::shared_ptr<MIXComponentBase> createMixerContainer (const MixerContainerArguments&) override
    {
        if (! withMixerContainer)
            return nullptr;
        // Shares the hosts' log, so a test can see whether the mixing page or a host was called
        // first.
        mixerContainer = std::make_shared<RecordingMixerContainer> (hostLog);
        return mixerContainer;
    }

    // The one piece without a switch: it is made whenever the main component asks. As with the
    // drawer, the plain pointer is valid only while the owner keeps the object.
    std::unique_ptr<IStudioLinkCoordinatorWiring> createStudioTwoPCLinkCoordinator() override
    {
        auto made = std::make_unique<RecordingLinkCoordinator>();
        linkCoordinator = made.get();
        return made;
    }

    std::shared_ptr<IButtonBrightnessDimmer> createScreenDimmer() override
    {
        // The dimmer always exists, but it is handed out only together with the display page.
        return withDisplay ? screenDimmer : nullptr;
    }

    HeadphonePageContainers createHeadphonePageContainers (const HeadphonePageArguments& a) override
    {
        if (! withHeadphonePages)
            return {};
        // The pages are given away whole, so tests reach them through the main component. The
        // arguments and the log stay here.
        headphoneArguments = a;
        HeadphonePageContainers made;
        made.micHeadphones = std::make_unique<FakeMicHeadphones> (headphoneLog, "mic", "micHeadphones");
        made.studioHeadphones = std::make_unique<FakeMicHeadphones> (headphoneLog, "studio", "studioHeadphones");
        made.headset = std::make_unique<FakeHeadsetPage> (headphoneLog);
        made.headsetHeadphones = std::make_unique<FakeHeadsetHeadphones> (headphoneLog);
        // Names the pages for the wiring, which needs them to show the order of the profile
        // listeners.
        wiring.names[made.micHeadphones.get()] = "micHeadphoneContainer";
        wiring.names[made.studioHeadphones.get()] = "studioHeadphoneContainer";
        wiring.names[made.headset.get()] = "headsetContainer";
        wiring.names[made.headsetHeadphones.get()] = "headsetHeadphoneContainer";
        return made;
    }

    std::shared_ptr<MIXComponentBase> createDisplaySettingsPage (CustomLookAndFeel*, std::shared_ptr<IButtonBrightnessDimmer> dimmer) override
    {
        if (! withDisplay)
            return nullptr;
        // Kept for comparison with screenDimmer, to prove that the page and the shell share one
        // dimmer.
        displayDimmer = dimmer;
        display = std::make_shared<FakeDisplayPage>();
        return display;
    }

    Wiring& wiring;
    bool withHeadphonePages = false;
    HeadphonePageLog headphoneLog;
    HeadphonePageArguments headphoneArguments;
    bool withDisplay = false;
    std::shared_ptr<IButtonBrightnessDimmer> screenDimmer = std::make_shared<FakeScreenDimmer>();
    std::shared_ptr<IButtonBrightnessDimmer> displayDimmer;
    std::shared_ptr<FakeDisplayPage> display;
    bool withSettingsPages = false;
    std::vector<std::shared_ptr<FakeSettingsPage>> settingsPages; // Mic, Studio, Headset
    DeviceSettingsPageArguments settingsArguments;
    // The only piece that is on by default; a test that wants the component without a drawer turns
    // it off.
    bool withDrawer = true;
    bool withMixing = false;
    bool withMixerHosts = false;
    bool withMixerContainer = false;
    std::array<std::shared_ptr<RecordingMixerHost>, 3> mixerHosts; // Mic, Studio, Headset
    std::shared_ptr<RecordingMixerContainer> mixerContainer;
    DeviceMixerHostArguments hostArguments;
    Lines hostLog;
    std::shared_ptr<FakeMixingManager> mixingManager;
    std::shared_ptr<FakeResetThreads> resetThreads;
    std::unique_ptr<IASIODeviceNameProvider> handles; // the record stands in the shell's tests
    std::shared_ptr<LinkMixingAndMonitorManagement>* linkMixingAtCreation = nullptr;
    bool linkMixingWasEmpty = false;
    RecordingLinkCoordinator* linkCoordinator = nullptr;
    // The registry holds the gate's address, so the gate has to live longer than the main
    // component that owns the registry.
    CheckGate gate;
    // This pointer and the registry's below own nothing. They refer to the component started last
    // and dangle once it is reset.
    FakeDrawer* drawer = nullptr;
    RecordingRegistry* registry = nullptr;
    std::shared_ptr<MicNames> mic;
    std::shared_ptr<MixNames> mix;
    std::shared_ptr<MixScreenNames> screen;
    std::shared_ptr<StudioNames> studio;
    std::shared_ptr<HeadsetNames> headset;
};

// Finds the button by its item id, not by its place in the toolbar. Items of other kinds fail the
// cast and are passed over. Returns null when the button is not there, so callers check before
// using it.
inline juce::DrawableButton* profilesButton (MainComponent& main)
{
    auto& bar = main.getToolbar()->getToolbar();
    for (int i = 0; i < bar.getNumItems(); ++i)
        if (auto* item = dynamic_cast<CustomToolbarDrawableButton*> (bar.getItemComponent (i)))
            if (bar.getItemId (i) == MainToolbarItemFactory::profilesButton)
                return &item->getButton();
    return nullptr;
}

// Owns the simulated bus, the test clock, the records and the parts, and creates the component
// only when a test calls start(). That leaves room to set switches and settings beforehand.
class MainComponentTest : public ::testing::Test
{
protected:
    void SetUp() override { OlvexLog::start(); }

    void TearDown() override
    {
        // The component goes first, while the log and the device constructors it may still use are
        // in place. If a test has already reset it, this does nothing.
        main.reset();
        sim::withdrawAllDeviceConstructors();
        OlvexLog::shutdown();
    }

    MainComponent& start()
    {
        // Only registrations of the new component should be in the record. Power and teardown
        // lines stay, so tests clear those themselves when they need to.
        wiring.lines.clear();
        // The new component is built completely before the assignment destroys the old one. A test
        // that starts a second time therefore calls main.reset() first, or the old destructor
        // would write its settings after the new component has read them.
        main = std::make_unique<MainComponent> (&window, parts);
        // These can be named only now, when the component exists. That is early enough, because
        // names are looked up when a record is read.
        wiring.names[main.get()] = "main";
        wiring.names[main->getButtonBar()] = "bar";
        wiring.names[main->getMixScreenSettingsContainer()] = "mixScreenSettings";
        return *main;
    }

    /** Plugs a simulated Mic (or Mix) with a serial. */
    void plugMic (const std::string& serial)
    {
        sim::SimMic::Options o;
        o.serial = serial;
        bus.plug (std::make_shared<sim::SimMic> (o));
    }
    void plugMix (const std::string& serial)
    {
        sim::SimMix::Options o;
        o.serial = serial;
        // Takes the build from the registry's own constant, so the simulated Mix keeps matching
        // when the expected build changes. The build has to fit into the low 16 bits, which the
        // fixed part leaves at zero.
        o.firmwareVersion = 0x12050000u | (uint32_t) WinUsbMultiDeviceConnectionManagement::expectedMixBuild;
        bus.plug (std::make_shared<sim::SimMix> (o));
    }

    /** Advances the test clock in the splash timer's steps until `done`, at most `ms`. */
    bool advanceUntil (std::function<bool()> done, int ms)
    {
        for (int t = 0; t < ms; t += MainComponent::splashTimerMs)
        {
            // Checked before each step, so the clock does not move at all if the condition already
            // holds.
            if (done())
                return true;
            clock.advance (MainComponent::splashTimerMs);
        }
        // The loop ends after a step without looking at its effect, so the condition is checked
        // once more here.
        return done();
    }

    // Looks at direct children only and at their own visible flag. A child counts even if the
    // parent itself is hidden or not on the screen.
    std::vector<juce::Component*> visibleIn (juce::Component& parent)
    {
        std::vector<juce::Component*> out;
        for (auto* c : parent.getChildren())
            if (c->isVisible())
                out.push_back (c);
        return out;
    }

    // The order of these members matters, as they are destroyed from last to first: the component
    // before the parts it uses, the parts before the wiring their objects write to, and the clock
    // and bus at the end.
    sim::SimUsbBus bus;
    test::ManualClock clock;
    FakeWindow window;
    Wiring wiring;
    TestParts parts { wiring };
    std::unique_ptr<MainComponent> main;
};
} // namespace main_component_test

using namespace main_component_test;
