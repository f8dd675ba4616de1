/*
 * Drives a real MainComponent against a simulated USB bus, a hand-moved clock and recording fakes,
 * and checks how it wires, shows, restores and tears down its parts. TestParts is the factory the
 * component asks for its collaborators; it hands over fakes and keeps pointers to them, so a test
 * can send events in and read back what was asked. The fakes append to logs shared between
 * objects, so order across them compares as plain lists. Flags, the gate and saved settings are
 * set before start(), because the component is built there.
 */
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

namespace
{
// Keeps the visibility requests in order, so a test can tell one show from two: {false, true}
// means hidden once and shown once. toTray answers the component's question, so it has to be set
// before start() for the start-up to see it.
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
    // Holds addresses instead of names, because registrations arrive while the main component is
    // still being constructed and nobody has named its address yet. take() looks the names up
    // later.
    std::vector<std::pair<std::string, const void*>> lines;
    Lines power; // the registry's sleep and wake
    // Written by the drawer's save and by the destructors of the drawer and the registry, so this
    // object must outlive the main component.
    Lines teardown;
    // The keys are whole-object addresses, the same form add() stores. The factories in TestParts
    // and start() fill the map.
    std::map<const void*, std::string> names;
    /** `who` by its whole object, whichever of its interfaces was registered. */
    template <typename T>
    void add (const std::string& list, T* who)
    {
        // The cast gives the address of the most derived object, so an object registered once
        // through its Mic interface and once through its Studio interface ends up under one key.
        // The result is a const void*, which selects the plain overload below; without that
        // overload the template would call itself.
        add (list, who == nullptr ? nullptr : dynamic_cast<const void*> (who));
    }
    void add (const std::string& list, const void* who) { lines.push_back ({ list, who }); }
    std::string nameOf (const void* who) const
    {
        // "null" marks a registration with a null pointer and "?" an object nobody named. Both
        // stay in the list, so a failed comparison shows them.
        return names.count (who) ? names.at (who) : std::string (who == nullptr ? "null" : "?");
    }
    Lines take (const std::string& list) const
    {
        // Filters by the exact list name and keeps the order of registration. Nothing is removed,
        // so the same list can be taken twice; start() is what empties the record.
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
    // The family word prefixes the list names in the wiring as well as the device names: "mic"
    // gives the lists "mic list" and "mic names" and, for the serial S1, the device name "mic S1".
    HandlerBase (Wiring& w, std::string f) : wiring (w), family (std::move (f)) {}
    // A null listener is still recorded, so it shows up in the wiring, but it stays out of lists
    // because the handlers call through every entry there.
    void addList (ListListener* l) { wiring.add (family + " list", l); if (l) lists.push_back (l); }
    void addName (NameListener* l) { wiring.add (family + " names", l); }
    SerialNumberToNameMap mapOf (const std::vector<juce::String>& serials)
    {
        // The map is rebuilt from nothing for each list, so a device that has gone leaves no name
        // behind. The result is kept for the handlers' getters and also returned by value, which
        // gives the caller a copy of its own to pass round.
        map.clear();
        for (auto& s : serials)
            map[s] = juce::String (family) + " " + s;
        return map;
    }
    Wiring& wiring;
    std::string family;
    std::vector<ListListener*> lists;
    SerialNumberToNameMap map;
};

// The middle of the path from a plugged device to the bar: the registry calls
// setNewConnectedMicrophoneList(), mapOf() names the serials, and the listeners in lists all
// receive the same finished map.
struct MicNames : IMicNameHandler, HandlerBase<IMicListChangedListener, IMicNameChangeActionListener>
{
    using HandlerBase::HandlerBase;
    void AddMicListChangeListener (IMicListChangedListener* l) override { addList (l); }
    void addMicNameChangeListener (IMicNameChangeActionListener* l) override { addName (l); }
    SerialNumberToNameMap getMicSerialNumberToNameMap() const override { return map; }
    void setNewConnectedMicrophoneList (std::vector<juce::String> s) override
    {
        const auto m = mapOf (s);
        for (auto* l : lists) l->setNewMicrophoneSerialNumberToNameMap (m);
    }
};

// Takes the same path as MicNames. It is a type of its own because the interface methods and the
// listeners' callback have other names, which the shared base cannot cover.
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

// Records its registrations but passes no list on: both list methods are empty, so the map stays
// empty and the bar hears of no headset from here. A test that needs headset entries gives them to
// the bar directly through UpdateHeadsetControls().
struct HeadsetNames : IHeadsetNameHandler, HandlerBase<IHeadsetListChangedListener, IHeadsetNameChangeActionListener>
{
    using HandlerBase::HandlerBase;
    void AddHeadsetListChangeListener (IHeadsetListChangedListener* l) override { addList (l); }
    void addHeadsetNameChangeListener (IHeadsetNameChangeActionListener* l) override { addName (l); }
    SerialNumberToNameMap getHeadsetSerialNumberToNameMap() const override { return map; }
    void setNewConnectedHeadsetList (std::vector<juce::String>) override {}
    void setNewConnectedDongleList (std::map<juce::String, juce::String>) override {}
};

// Takes the same path as MicNames, for the Mixes. A simulated Mix thus appears in the bar under
// "mix " and its serial, once the registry has read it and sent its list.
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

// Holds one current serial where the other families hold a map, and remembers it without telling
// its list listeners. The getter returns a reference, so the string has to be a member.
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
    // The base class receives check where the arguments carry their own
    // firstHardwareCheckListener. That puts CheckGate between the registry and the main component;
    // the other arguments go through unchanged.
    RecordingRegistry (const DeviceRegistryArguments& a, IFirstHardwareCheckCompleteListener* check, Wiring& w)
        : WinUsbMultiDeviceConnectionManagement (check, a.enumerationChecker, a.parent, a.studioOutgoingActions,
                                                 a.dongleWithoutHeadsetListener),
          wiring (w)
    {
    }
    // Each of these six overrides records the listener and then calls the base, so the real lists
    // are still served and a device plugged into the simulated bus reaches its listeners. Without
    // the base call the recorded order would still be right, but the component would hear of no
    // device.
    void addConnectedMicListChangeListener (IConnectedMicListChangeListener* l) override { wiring.add ("registry mic", l); WinUsbMultiDeviceConnectionManagement::addConnectedMicListChangeListener (l); }
    void addConnectedMixListChangeListener (IConnectedMixListChangeListener* l) override { wiring.add ("registry mix", l); WinUsbMultiDeviceConnectionManagement::addConnectedMixListChangeListener (l); }
    void addConnectedMixScreenListChangeListener (IConnectedMixScreenListChangedListener* l) override { wiring.add ("registry screen", l); WinUsbMultiDeviceConnectionManagement::addConnectedMixScreenListChangeListener (l); }
    void addConnectedMicStudioListChangeListener (IConnectedMicStudioListChangeListener* l) override { wiring.add ("registry studio", l); WinUsbMultiDeviceConnectionManagement::addConnectedMicStudioListChangeListener (l); }
    void addConnectedHeadsetListChangedListener (IConnectedHeadsetListChangedListener* l) override { wiring.add ("registry headset", l); WinUsbMultiDeviceConnectionManagement::addConnectedHeadsetListChangedListener (l); }
    void addConnectedDongleListChangedListener (IConnectedDongleListChangedListener* l) override { wiring.add ("registry dongle", l); WinUsbMultiDeviceConnectionManagement::addConnectedDongleListChangedListener (l); }
    // The three power calls are recorded and not passed to the base. The tests read their order
    // and timing from the log, and the registry's own handling of sleep and wake does not run.
    void handleAppSuspend() override { wiring.power.push_back ("suspend"); }
    void clearListsAndBroadcastForDeviceReset() override { wiring.power.push_back ("reset lists"); }
    void handleAppResume() override { wiring.power.push_back ("resume"); }
    // This body runs before the base destructor, so the line marks the moment the registry begins
    // to go.
    ~RecordingRegistry() override { wiring.teardown.push_back ("registry released"); }
    Wiring& wiring;
};

/** Passes the registry's first hardware check on, or holds it back. */
struct CheckGate : IFirstHardwareCheckCompleteListener
{
    // A completion that arrives while hold is set is dropped, not queued: clearing hold later does
    // not deliver it. With no target the call does nothing.
    void firstHardwareCheckComplete() override { if (! hold && target) target->firstHardwareCheckComplete(); }
    // Passes even while hold is set; the gate holds back completions alone.
    void resetFirstHardwareCheck() override { if (target) target->resetFirstHardwareCheck(); }
    // Set by createDeviceRegistry() at each start, to the listener the main component asked for.
    IFirstHardwareCheckCompleteListener* target = nullptr;
    bool hold = false;
};

// Plays two parts: the last link of the hotkey chain, and a witness of the teardown, since its
// save and its destructor both write to the shared teardown log.
struct FakeDrawer : IProfilesDrawer, juce::ApplicationCommandTarget
{
    explicit FakeDrawer (Wiring& w) : wiring (w) {}
    ~FakeDrawer() override { wiring.teardown.push_back ("drawer released"); }
    OlvexSidePanel& getPanel() override { return panel; }
    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override
    {
        // Offers itself only when the search enters with a null current. Asked for the target
        // after itself it returns null, which ends the chain.
        return current == nullptr && hasTargets ? this : nullptr;
    }
    // Reads "lastActiveControl" at the moment of the save and puts the value in the log line. A
    // test can therefore see that the selection had already been written when the profile list was
    // saved.
    void saveCurrentlyLoadedProfileList() override
    {
        ++listSaves;
        wiring.teardown.push_back ("profile list saved after \"" + SettingsFile::getString ("lastActiveControl").toStdString() + "\"");
    }
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }

    void setMixerProfileListVisible (bool visible) override { mixerListVisible.push_back (visible); }
    void addDeviceProfileSelectionUpdateListener (IProfileSelectionUpdateListener* l) override { wiring.add ("device profiles", l); }

    Wiring& wiring;
    OlvexSidePanel panel { "Profiles", 200, false };
    std::vector<bool> mixerListVisible;
    // False makes the drawer answer as if it had no command target, so a search that reaches it
    // ends with null.
    bool hasTargets = true;
    int listSaves = 0;
};

/** The mixing-device manager as the main component sees it. */
struct FakeMixingManager : IMixingDeviceManagement, IMixerClockSourceControl, IMicAndStudioMixerStateControl, IConnectedMicListChangeListener, IConnectedMixScreenListChangedListener, IConnectedMicStudioListChangeListener, IConnectedHeadsetListChangedListener, IConnectedDongleListChangedListener
{
    // This setter and the two after it keep what the main component passes in, so a test can play
    // the manager's side: notify the listener, put the question to the postponement, or compare
    // the provider with the registry.
    void addMixingListener (IMixingDeviceListener* l) override { listener = l; }
    void setMixingPostponement (IMixingPostponement* p) override { postponement = p; }
    void setMixingDeviceInterfaceProvider (IWinUsbDeviceInterfaceProvider* p) override { provider = p; }
    void mixingFirstHardwareCheckComplete() override { calls.push_back ("first check"); }
    void mixingResetFirstHardwareCheck() override { calls.push_back ("reset first check"); }
    void setSuspended (bool s) override { calls.push_back (s ? "suspended" : "awake"); }
    // True once per change: the exchange returns the flag and clears it in one step. A second
    // notification without a new change() reads false, which lets the receiver tell a real change
    // from a repeated one.
    bool takeMixerChangedForUI() override { return std::exchange (changed, false); }
    void closeMissingDeviceDialog() override { calls.push_back ("close missing dialog"); }
    bool isMixingFirstHardwareCheckDone() override { return firstCheckDone; }

    ClockSourceDevice getActiveMixerClockSourceDevice() override { return clockSource; }
    void setThisDeviceAsActiveMixerClockSource (HardwareType, const juce::String&) override {}
    std::shared_ptr<IMixerControl> getActiveMixerControl() override { return nullptr; }
    bool isMixScreenPresent() override { return mixScreen; }
    void setGlideVolumesOnChange (bool) override {}

    // Sets a clock source but neither raises the changed flag nor calls the listener. After the
    // dialog's Enable button the effect is therefore seen in calls and not in the component's
    // reaction to a change.
    void enableMixingForMicOrStudioOrDongleOrHeadset() override
    {
        calls.push_back ("enable");
        clockSource = { HardwareType::Mic, "S1" };
    }
    void disableMixingForMicAndStudioAndHeadsetAndDongle() override {}
    bool isMixingForMicOrStudioOrHeadsetEnabled() override { return false; }
    bool isMicPresent() override { return false; }
    bool isStudioPresent() override { return false; }
    bool isHeadsetPresent() override { return false; }
    bool isMixingDevicePresent() override { return false; }

    // The contents of the lists are ignored. What the tests look at is where this object stands
    // among the listeners of each registry list.
    void setNewConnectedMicrophoneList (std::vector<juce::String>) override {}
    void setNewConnectedMixScreen (const juce::String&) override {}
    void setNewConnectedMicStudioList (std::vector<juce::String>) override {}
    void setNewConnectedHeadsetList (std::vector<juce::String>) override {}
    void setNewConnectedDongleList (std::map<juce::String, juce::String>) override {}

    /** The manager's change, as it tells its listener. */
    void change (HardwareType type, const juce::String& serial = "S1")
    {
        // Source and flag are set before the notification, because the main component reads both
        // from inside it. The listener must already be there, so change() is valid only after a
        // start() with withMixing on.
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

// Hands out no setting threads and ignores the device lists. It keeps the clock-source types it is
// told, so a test can see which changes reach it and which do not.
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
    // The contents are ignored; only this object's address in the wiring counts.
    // IASIODeviceNameProvider has to stay the first base: the names are keyed from a pointer to
    // that base, which equals the whole object's address only while the base sits at its start.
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
    // Kept so that a test can compare the pointer with the registry the main component owns.
    void setUsbDeviceAccess (IWinUsbDeviceInterfaceProvider* a) override { access = a; }
    void setNameHandlers (const DeviceNameHandlers& h) override { names = h; }
    // Kept in order of arrival, since a test checks that the main component is the first to listen
    // on the Studio's page.
    void addDriverProfileChangeListener (IMicStudioDriverProfileChangeListener* l) override { driverListeners.push_back (l); }
    // The Mic, Studio and Headset variants write into one list, each as serial, bar, name. An
    // empty name leaves the bar at the end: the dongle D without a headset gives "D|".
    void setActiveMicUINameAndSerialNumber (const juce::String& s, const juce::String& n) override { shown.push_back (s + "|" + n); }
    void setActiveMicStudioUINameAndSerialNumber (const juce::String& s, const juce::String& n) override { shown.push_back (s + "|" + n); }
    void setActiveHeadsetUINameAndSerialNumber (const juce::String& s, const juce::String& n) override { shown.push_back (s + "|" + n); }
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
    // Start-up and resume share one list, so a test can check both their order and that neither
    // comes twice.
    void startUpComplete() override { calls.push_back ("start-up complete"); }
    void restartRenderers() override { calls.push_back ("restart renderers"); }

    IWinUsbDeviceInterfaceProvider* access = nullptr;
    Lines calls;
};

struct FakeScreenDimmer : IButtonBrightnessDimmer
{
    unsigned getLEDbrightness() override { return 40; }
    void setLEDbrightness (unsigned) override {}
};

/** A mixer page host that writes what the main component asks of it, prefixed by its kind, into
    one shared log; `hasPage` gives it a page of its own in the hotkey chain. */
struct RecordingMixerHost : DeviceMixerHost, IProfileSelectionUpdateListener, IMicStudioDriverProfileChangeListener, INextApplicationCommandTarget, juce::ApplicationCommandTarget
{
    // kind serves as the component's name and as the prefix of each log line. log is a reference
    // to the one list in TestParts, so the host must not outlive it. next is the main component,
    // which carries the command search on when this host has nothing to offer.
    RecordingMixerHost (const char* kind, Lines& log, INextApplicationCommandTarget* next) : DeviceMixerHost (kind), kind (kind), log (log), next (next) {}
    void write (const std::string& what) { log.push_back (kind + " " + what); }

    // Besides the log line this sets the state that isMixing() and getActiveSerial() report, so
    // the main component's later decisions, such as whether a Studio has been unlisted, work on
    // the fake too.
    void enableMixing (const juce::String& serial) override { write ("enable " + serial.toStdString()), mixing = true, activeSerial = serial; }
    juce::String getActiveSerial() const override { return activeSerial; }
    // Clears the mixing flag but keeps the serial, so getActiveSerial() still names the last
    // device after a stop.
    void stopMixing() override { write ("stop"), mixing = false; }
    bool isMixing() const override { return mixing; }
    void initializeAssignmentsManager() override { write ("init"); }
    void reregisterHotkeys() override { write ("hotkeys"); }
    void stopAutoDeviceTimer() override { write ("auto timer"); }
    void reapplyAppAssignments() override { write ("reapply"); }
    // A null interface tells the page to let go of its Studio, and the log shows it as "no
    // headphones". The tests use that wording to tell handing over from taking away.
    void setStudioHeadphonesInterface (std::shared_ptr<MicParameterInterface> studio) override { write (studio ? "headphones" : "no headphones"); }
    void routeStudioEncoder (StudioOutgoingEncoderActionManager&) override { write ("encoder"); }
    void connectLinkCoordinator (IStudioLinkCoordinatorWiring&) override { write ("link"); }
    // Changes the serial without starting to mix; only enableMixing() raises the flag.
    void setActiveDeviceSerialNumber (juce::String const& serial) override { write ("serial " + serial.toStdString()), activeSerial = serial; }
    void visibilityChanged() override
    {
        // Only becoming visible is logged, so hiding one host to show another adds no line.
        if (isVisible())
            write ("shown");
    }
    void updateMixerProfileSelection (std::shared_ptr<juce::ValueTree>) override { write ("profile"); }
    void studioLinkChannelCountChanged() override { write ("link count"); }

    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override
    {
        // The page is offered only when the search enters this host with a null current. In the
        // other cases the question goes back to the main component with this host as the current
        // target, which lets it go on to the next host or the drawer instead of asking this one
        // again.
        if (current == nullptr && hasPage)
            return &page;
        return next->getNextApplicationCommandTarget (this);
    }
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }

    // A target of its own, so a test can tell by address whether the search ended at the host's
    // page or somewhere else.
    struct Page : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>&) override {}
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
        bool perform (const InvocationInfo&) override { return false; }
    } page;
    std::string kind;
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
    void write (const std::string& what) { log.push_back ("mixing " + what); }

    void reset() override {}
    void setActiveDeviceSerialNumber (juce::String const& serial) override { write ("serial " + serial.toStdString()); }
    void visibilityChanged() override
    {
        // As in the hosts, only the change to visible is logged, so leaving the page adds nothing.
        if (isVisible())
            write ("shown");
    }
    void enableMixingForMixScreen() override { write ("enable"); }
    void connectLinkCoordinator (IStudioLinkCoordinatorWiring&) override { write ("link"); }
    void routeMixScreenEncoders (StudioOutgoingEncoderActionManager&) override { write ("encoder"); }
    void setStudioHeadphonesInterface (std::shared_ptr<MicParameterInterface> studio) override { write (studio ? "headphones" : "no headphones"); }
    // Worded apart from the method above, so one log tells which of the page's two views was given
    // a Studio and which was told to drop it.
    void setStudioHeadphonesInterfaceForFirstMix (std::shared_ptr<MicParameterInterface> studio) override
    {
        write (studio ? "first mix headphones" : "first mix no headphones");
    }

    Lines& log;
};

/** The two-computer link coordinator: the links it is given and what the Studio reports to it. */
struct RecordingLinkCoordinator : IStudioLinkCoordinatorWiring, LinkCoordinationListener
{
    // Records each call, nulls and repeats included, while link holds the latest. The list
    // therefore shows handing over as well as taking away: a Studio followed by a Mic gives {link,
    // nullptr}.
    void setDeviceLink (IStudioDeviceLinkCoordination* l) override { links.push_back (link = l); }
    IStudioDeviceLinkCoordination* getDeviceLink() const override { return link; }
    LinkCoordinationListener* getLinkCoordinationListener() override { return this; }
    // Copies four bytes at once instead of keeping the pointer, so the test does not depend on how
    // long the caller's buffer lives. The caller has to pass at least four bytes.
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
    // Empties the log as it returns it, so each assertion sees only the calls made since the
    // previous one. Wiring::take() differs: it leaves its record as it is.
    Lines take()
    {
        auto out = calls;
        calls.clear();
        return out;
    }
};

// Joins without spaces, so {"M1", "M2"} becomes "M1,M2" and an empty list becomes an empty string.
std::string joined (const std::vector<juce::String>& serials)
{
    juce::StringArray all;
    for (auto& s : serials)
        all.add (s);
    return all.joinIntoString (",").toStdString();
}

// Used for the Mic and the Studio alike; the name tells the two apart in the shared log. Only the
// pointer to the id is kept, so it must outlive the object, as a string literal does.
struct FakeMicHeadphones : MicHeadphonePageContainer
{
    FakeMicHeadphones (HeadphonePageLog& l, std::string n, const char* id) : log (l), name (std::move (n)), ownId (id) {}
    bool makeMicComponentVisible (const juce::String& pageId, const juce::String& serial) override
    {
        log.calls.push_back (name + " show " + pageId.toStdString() + " " + serial.toStdString());
        // The answer tells the main component whether the requested page is this container's. The
        // Mic's container is also asked about "mic settings"; it logs the request, returns false
        // and stays hidden.
        return pageId == ownId;
    }
    void setListOfConnectedMics (const std::vector<juce::String>& serials) override { log.calls.push_back (name + " list " + joined (serials)); }
    HeadphonePageLog& log;
    std::string name;
    const char* ownId;
};

// The serial "none" plays a headset the container cannot show: the request is logged and refused.
// Any other serial is accepted. FakeHeadsetHeadphones below follows the same rule.
struct FakeHeadsetPage : HeadsetPageContainer
{
    explicit FakeHeadsetPage (HeadphonePageLog& l) : log (l) {}
    bool makeHeadsetAudioComponentVisible (const juce::String& serial) override
    {
        log.calls.push_back ("headset show " + serial.toStdString());
        return serial != "none";
    }
    void resumeAfterAppResume() override { log.calls.push_back ("headset resume"); }
    void stopTick() override { log.calls.push_back ("headset stop"); }
    void suspend() override { log.calls.push_back ("headset suspend"); }
    void setListOfConnectedHeadsets (const std::vector<juce::String>& serials) override { log.calls.push_back ("headset list " + joined (serials)); }
    void dongleUsageEventOccurred (const juce::String& serial) override { log.calls.push_back ("headset dongle " + serial.toStdString()); }
    HeadphonePageLog& log;
};

// Logs under "headphones" where the page above logs under "headset", so the order between the two
// can be read from the one shared log.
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

// The with... flags choose which collaborators exist. A factory whose flag is off returns null or
// an empty set, and many tests run the component in that reduced state. The plain pointers drawer,
// registry and linkCoordinator refer to objects the main component owns, so they are valid only
// until main.reset(). The shared pointers keep their fakes alive for as long as a test wants to
// inspect them.
struct TestParts : IMainComponentParts
{
    explicit TestParts (Wiring& w) : wiring (w) {}

    DeviceNameHandlers createNameHandlers() override
    {
        // A fresh set for each start, so maps and listeners of an earlier component do not carry
        // over. They are named here because these addresses are what the wiring records when the
        // component registers them.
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
        // The order has to match the fields of DeviceNameHandlers: Mic, Mix, Mix Screen, Studio,
        // Headset.
        return { mic, mix, screen, studio, headset };
    }

    std::unique_ptr<IProfilesDrawer> createProfilesDrawer (CustomLookAndFeel*, IApplicationCommandRegisterAndRemove*,
                                                           IProfilePageNavigationListener*) override
    {
        if (! withDrawer)
            return nullptr;
        // The plain pointer is taken before ownership passes to the main component. It lets a test
        // reach the drawer and is good only while that component lives.
        auto d = std::make_unique<FakeDrawer> (wiring);
        drawer = d.get();
        return d;
    }

    std::unique_ptr<WinUsbMultiDeviceConnectionManagement> createDeviceRegistry (const DeviceRegistryArguments& a) override
    {
        // The gate learns its target before the registry is made, so a check that completes early
        // already finds where to go.
        gate.target = a.firstHardwareCheckListener;
        auto r = std::make_unique<RecordingRegistry> (a, &gate, wiring);
        registry = r.get();
        return r;
    }

    AudioDriverServices createAudioDriverServices (const DeviceNameHandlers&) override
    {
        // Without these services no driver listener joins the registry's lists, which gives the
        // shorter rows in the plain registration test.
        if (! withMixing)
            return {};
        AudioDriverServices services;
        // Makes one listener, stores it with its owner and names it for the wiring. It returns the
        // concrete type, so the same pointer converts to whichever list interface a slot asks for.
        const auto make = [this] (std::unique_ptr<IASIODeviceNameProvider>& held, const char* name) {
            held = std::make_unique<FakeDriverListener>();
            wiring.names[held.get()] = name;
            return static_cast<FakeDriverListener*> (held.get());
        };
        auto* h = make (handles, "dllAndDeviceHandleManagement");
        // One object fills all five slots, so the wiring should show this name once in each of the
        // Mic, Mix Screen, Studio, Headset and Dongle lists.
        services.handleLists = { h, h, h, h, h };
        auto* headsetLinks = make (services.headsetLinks, "headsetLinkManagement");
        // The slots run Mic, Mix Screen, Studio, Headset, Dongle. The Mix Screen has no audio
        // link, hence the null, and no link name appears in that list's expected row. The headset
        // links take two slots, because they hear the cabled headsets and the dongles.
        services.linkLists = { make (services.micLinks, "micLinkManagement"), nullptr, make (services.studioLinks, "studioLinkManagement"),
                               headsetLinks, headsetLinks };
        return services;
    }

    MixingServices createMixingServices (juce::Component&, std::shared_ptr<LinkMixingAndMonitorManagement>* linkMixing,
                                         std::shared_ptr<ThesyconDllAndDeviceHandleManagement>) override
    {
        if (! withMixing)
            return {};
        // The argument is the address of the component's own member, which is still empty at this
        // point. Keeping the address, not the value, lets a test look at the same member after the
        // build and find it filled.
        linkMixingAtCreation = linkMixing;
        linkMixingWasEmpty = *linkMixing == nullptr;
        mixingManager = std::make_shared<FakeMixingManager>();
        resetThreads = std::make_shared<FakeResetThreads>();
        wiring.names[mixingManager.get()] = "mixerAndDriverManagement";
        wiring.names[resetThreads.get()] = "defaultDeviceResetThreadManager";
        auto* m = mixingManager.get();
        auto* r = resetThreads.get();
        // The manager appears under each of its interfaces and fills its five list slots alone;
        // the thread manager does the same for its row. A test can therefore match every slot
        // against one address.
        return { mixingManager, m, m, { m, m, m, m, m }, resetThreads, { r, r, r, r, r } };
    }

    DeviceSettingsPages createDeviceSettingsPages (const DeviceSettingsPageArguments& a) override
    {
        if (! withSettingsPages)
            return {};
        settingsArguments = a;
        DeviceSettingsPages pages;
        // Each tuple holds the address of a field in pages, the component's name and the name for
        // the wiring, so one loop fills the struct and keeps the fakes. settingsPages grows in the
        // order Mic, Studio, Headset and is not cleared, so the indexes 0 to 2 are the current
        // pages only for the first start() in a test.
        for (auto [page, id, name] : { std::tuple { &pages.mic, "mic settings", "micSettings" }, { &pages.studio, "StudioSettings", "studioSettings" }, { &pages.headset, "headset settings", "headsetSettings" } })
        {
            auto fake = std::make_shared<FakeSettingsPage> (id);
            wiring.names[fake.get()] = name;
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
        // The three hosts write into the one hostLog, so the order of calls between different
        // hosts is part of what the tests compare.
        mixerHosts = { std::make_shared<RecordingMixerHost> ("mic", hostLog, a.nextCommandTarget),
                       std::make_shared<RecordingMixerHost> ("studio", hostLog, a.nextCommandTarget),
                       std::make_shared<RecordingMixerHost> ("headset", hostLog, a.nextCommandTarget) };
        return { mixerHosts[0], mixerHosts[1], mixerHosts[2] };
    }

    std::shared_ptr<MIXComponentBase> createMixerContainer (const MixerContainerArguments&) override
    {
        if (! withMixerContainer)
            return nullptr;
        // Shares hostLog with the hosts, so its "mixing" lines fall in their true place among the
        // hosts' lines.
        mixerContainer = std::make_shared<RecordingMixerContainer> (hostLog);
        return mixerContainer;
    }

    std::unique_ptr<IStudioLinkCoordinatorWiring> createStudioTwoPCLinkCoordinator() override
    {
        auto made = std::make_unique<RecordingLinkCoordinator>();
        linkCoordinator = made.get();
        return made;
    }

    std::shared_ptr<IButtonBrightnessDimmer> createScreenDimmer() override
    {
        // The dimmer is a member and not made here, so a test can check that the display page was
        // given this very object.
        return withDisplay ? screenDimmer : nullptr;
    }

    HeadphonePageContainers createHeadphonePageContainers (const HeadphonePageArguments& a) override
    {
        if (! withHeadphonePages)
            return {};
        headphoneArguments = a;
        HeadphonePageContainers made;
        // Two objects of one class: the id decides which page request each of them accepts, the
        // name how its calls appear in the log.
        made.micHeadphones = std::make_unique<FakeMicHeadphones> (headphoneLog, "mic", "micHeadphones");
        made.studioHeadphones = std::make_unique<FakeMicHeadphones> (headphoneLog, "studio", "studioHeadphones");
        made.headset = std::make_unique<FakeHeadsetPage> (headphoneLog);
        made.headsetHeadphones = std::make_unique<FakeHeadsetHeadphones> (headphoneLog);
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
    CheckGate gate;
    FakeDrawer* drawer = nullptr;
    RecordingRegistry* registry = nullptr;
    std::shared_ptr<MicNames> mic;
    std::shared_ptr<MixNames> mix;
    std::shared_ptr<MixScreenNames> screen;
    std::shared_ptr<StudioNames> studio;
    std::shared_ptr<HeadsetNames> headset;
};

// Returns the drawable button inside the toolbar item with the profiles id. Items of another
// component type fail the cast and are passed over. The result is null when the toolbar has no
// such item, so the caller has to check it first.
juce::DrawableButton* profilesButton (MainComponent& main)
{
    auto& bar = main.getToolbar()->getToolbar();
    for (int i = 0; i < bar.getNumItems(); ++i)
        if (auto* item = dynamic_cast<CustomToolbarDrawableButton*> (bar.getItemComponent (i)))
            if (bar.getItemId (i) == MainToolbarItemFactory::profilesButton)
                return &item->getButton();
    return nullptr;
}

// The order of the members at the end matters. C++ destroys them in reverse, so main, declared
// last, goes first, while the bus, clock, window, wiring and parts it refers to still exist; parts
// in turn comes after the wiring it holds by reference.
class MainComponentTest : public ::testing::Test
{
protected:
    // The log has to run before the component is built, because some tests look for its boot lines
    // in the log file.
    void SetUp() override { OlvexLog::start(); }

    void TearDown() override
    {
        // The component goes first, while the simulated devices and the log it may still use are
        // in place. Only then are the device constructors withdrawn and the log closed.
        main.reset();
        sim::withdrawAllDeviceConstructors();
        OlvexLog::shutdown();
    }

    MainComponent& start()
    {
        // Drops the registrations of an earlier start. The assignment below builds the new
        // component before it destroys an old one, so a test that starts twice has to call
        // main.reset() in between, or two components would be alive at once.
        wiring.lines.clear();
        main = std::make_unique<MainComponent> (&window, parts);
        // These addresses are known only once the constructor has returned, after the
        // registrations were made. That works because the wiring stores addresses and resolves
        // them on demand.
        wiring.names[main.get()] = "main";
        wiring.names[main->getButtonBar()] = "bar";
        wiring.names[main->getMixScreenSettingsContainer()] = "mixScreenSettings";
        return *main;
    }

    /** Plugs a simulated Mic (or Mix) with a serial. */
    void plugMic (const std::string& serial)
    {
        // Works on either side of start(): a Mic plugged before it is there for the first hardware
        // check, one plugged after it arrives as a new connection.
        sim::SimMic::Options o;
        o.serial = serial;
        bus.plug (std::make_shared<sim::SimMic> (o));
    }
    void plugMix (const std::string& serial)
    {
        sim::SimMix::Options o;
        o.serial = serial;
        // The build the registry expects is ORed into the version the simulated Mix reports, so
        // the tests follow that constant when it changes.
        o.firmwareVersion = 0x12050000u | (uint32_t) WinUsbMultiDeviceConnectionManagement::expectedMixBuild;
        bus.plug (std::make_shared<sim::SimMix> (o));
    }

    /** Advances the test clock in the splash timer's steps until `done`, at most `ms`. */
    bool advanceUntil (std::function<bool()> done, int ms)
    {
        // The condition is tested before each step and once more after the last, so a call that is
        // already satisfied moves no time. Steps are whole timer intervals, so the clock can pass
        // ms by less than one of them.
        for (int t = 0; t < ms; t += MainComponent::splashTimerMs)
        {
            if (done())
                return true;
            clock.advance (MainComponent::splashTimerMs);
        }
        return done();
    }

    std::vector<juce::Component*> visibleIn (juce::Component& parent)
    {
        std::vector<juce::Component*> out;
        // Looks at direct children and at their own visible flag, whatever the parent's state.
        // JUCE keeps children from back to front, so comparing the result with a list also checks
        // the stacking.
        for (auto* c : parent.getChildren())
            if (c->isVisible())
                out.push_back (c);
        return out;
    }

    sim::SimUsbBus bus;
    test::ManualClock clock;
    FakeWindow window;
    Wiring wiring;
    TestParts parts { wiring };
    std::unique_ptr<MainComponent> main;
};
} // namespace

TEST_F (MainComponentTest, StartsHiddenBehindTheSplashAndWithNoDeviceShowsTheWelcomePage)
{
    auto& m = start();
    // The component hides its window while it is being built; the show comes only when start-up
    // completes.
    EXPECT_EQ (window.shown, std::vector<bool> ({ false }));
    ASSERT_NE (m.getSplashScreen(), nullptr);
    EXPECT_EQ (m.getSplashScreen()->getWidth(), 396);
    EXPECT_EQ (m.getSplashScreen()->getHeight(), 496);
    test::saveSnapshot (test::renderComponent (*m.getSplashScreen(), 396, 496), "main_component_splash");

    // Only the page area, the bar and the toolbar are shown in the component; the drawer and its
    // tab in the page area.
    EXPECT_EQ (visibleIn (m), (std::vector<juce::Component*> { m.getPageArea(), m.getButtonBar(), m.getToolbar() }));
    EXPECT_FALSE (m.getDongleNotice()->isVisible());
    EXPECT_FALSE (m.getWelcomeLanding()->isVisible());
    EXPECT_TRUE (m.getProfileDrawerTab()->isVisible());

    // The registry finds no device: the splash closes at once and the window shows.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isStartUpComplete(); }));
    EXPECT_EQ (m.getSplashScreen(), nullptr);
    EXPECT_EQ (window.shown, std::vector<bool> ({ false, true }));
    EXPECT_TRUE (m.getWelcomeLanding()->isVisible());
    // With no device the two flags part: the main component's own stays false although start-up is
    // complete, while the bar's is set. Code that waits for a device must not take one for the
    // other.
    EXPECT_FALSE (m.isFirstHardwareCheckDone());
    EXPECT_TRUE (m.getButtonBar()->isFirstHardwareCheckDone());
    EXPECT_TRUE (OlvexLog::logFileAt (0).loadFileAsString().contains ("boot: devices settled: 0 connected: "));

    m.setSize (1400, 750);
    test::saveSnapshot (test::renderComponent (m, 1400, 750), "main_component_welcome");
}

TEST_F (MainComponentTest, StartedToTheMenuBarHasNoSplashAndShowsTheWindowOnce)
{
    // Set before start(), since the component decides about the splash while it is being built.
    window.toTray = true;
    auto& m = start();
    EXPECT_EQ (m.getSplashScreen(), nullptr);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isStartUpComplete(); }));
    EXPECT_EQ (window.shown, std::vector<bool> ({ false, true }));
    m.killSplashScreen(); // a later first check without device leaves the window alone
    EXPECT_EQ (window.shown, std::vector<bool> ({ false, true }));
}

TEST_F (MainComponentTest, RegistrationsFollowTheirRecordedOrder)
{
    start();
    // The audio-driver services and the default-device manager join these lists when the system
    // audio is built; the order among the rest stands.
    EXPECT_EQ (wiring.take ("registry mic"), (Lines { "main", "micNameHandler" }));
    EXPECT_EQ (wiring.take ("registry studio"), (Lines { "main", "studioNameHandler" }));
    EXPECT_EQ (wiring.take ("registry headset"), (Lines { "main", "headsetNameHandler" }));
    EXPECT_EQ (wiring.take ("registry dongle"), (Lines { "main", "headsetNameHandler" }));
    // Mix and Mix Screen run the other way round from the four lists above: here the name handler
    // hears a new list before the main component does.
    EXPECT_EQ (wiring.take ("registry mix"), (Lines { "mixNameHandler", "main" }));
    EXPECT_EQ (wiring.take ("registry screen"), (Lines { "mixScreenNameHandler", "main" }));

    // The lists as they are registered, one after the other.
    Lines order;
    // Keeps a list name only when it differs from the one before, so a run of registrations with
    // one list counts once. A list that was returned to later would appear a second time and break
    // the comparison, which proves that each is finished before the next begins.
    for (auto& [list, who] : wiring.lines)
        if (list.rfind ("registry ", 0) == 0 && (order.empty() || order.back() != list))
            order.push_back (list);
    EXPECT_EQ (order, (Lines { "registry mic", "registry studio", "registry headset", "registry dongle", "registry mix", "registry screen" }));

    // Name handlers: the bar for each family; the pages and the profiles list join when built,
    // in their places around it.
    for (auto family : { "mic", "studio", "headset", "mix", "screen" })
        EXPECT_EQ (wiring.take (std::string (family) + " list"), (Lines { "bar" })) << family;
    for (auto family : { "mic", "studio", "headset", "mix" })
        EXPECT_EQ (wiring.take (std::string (family) + " names"), (Lines { "bar" })) << family;
    // TestParts has no factory for the Mix Screen settings container. It therefore takes part even
    // in this plain set-up, ahead of the bar.
    EXPECT_EQ (wiring.take ("screen names"), (Lines { "mixScreenSettings", "bar" }));
}

TEST_F (MainComponentTest, MixingServicesJoinTheListsInTheirPlacesAndFollowTheManager)
{
    parts.withMixing = true;
    auto& main = start();
    auto& manager = *parts.mixingManager;
    auto& drawer = *parts.drawer;
    // The common head of the Mic, Studio, Headset and Dongle lists: the driver record, then the
    // manager, then the main component. row() puts it in front of each family's own tail. The Mix
    // Screen list is written out because the main component comes last there, and the Mix list
    // because no mixing service joins it.
    const Lines familyRow { "dllAndDeviceHandleManagement", "mixerAndDriverManagement", "main" };
    const auto row = [&familyRow] (Lines names) {
        names.insert (names.begin(), familyRow.begin(), familyRow.end());
        return names;
    };
    EXPECT_EQ (wiring.take ("registry mic"), row ({ "micNameHandler", "defaultDeviceResetThreadManager", "micLinkManagement" }));
    EXPECT_EQ (wiring.take ("registry studio"), row ({ "studioNameHandler", "defaultDeviceResetThreadManager", "studioLinkManagement" }));
    EXPECT_EQ (wiring.take ("registry headset"), row ({ "headsetNameHandler", "defaultDeviceResetThreadManager", "headsetLinkManagement" }));
    EXPECT_EQ (wiring.take ("registry dongle"), row ({ "headsetNameHandler", "defaultDeviceResetThreadManager", "headsetLinkManagement" }));
    EXPECT_EQ (wiring.take ("registry mix"), (Lines { "mixNameHandler", "main" }));
    EXPECT_EQ (wiring.take ("registry screen"), (Lines { "dllAndDeviceHandleManagement", "mixerAndDriverManagement", "mixScreenNameHandler", "defaultDeviceResetThreadManager", "main" }));
    // Checks the order across lists, which take() cannot show. i % 5 picks the list and i < 5 the
    // registrant, so i = 7 expects "registry studio: mixerAndDriverManagement".
    Lines firstTen;
    for (size_t i = 0; i < 10; ++i)
        firstTen.push_back (wiring.lines[i].first + ": " + wiring.nameOf (wiring.lines[i].second));
    const Lines five { "registry mic", "registry screen", "registry studio", "registry headset", "registry dongle" };
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ (firstTen[i], five[i % 5] + ": " + (i < 5 ? "dllAndDeviceHandleManagement" : "mixerAndDriverManagement"))
            << "the record's five lists come first, then the manager's";
    // The manager keeps the main component's link-mixing member, filled once the registry exists.
    ASSERT_NE (parts.linkMixingAtCreation, nullptr);
    EXPECT_TRUE (parts.linkMixingWasEmpty);
    ASSERT_NE (*parts.linkMixingAtCreation, nullptr);
    EXPECT_TRUE ((*parts.linkMixingAtCreation)->getStudioSerialNumber().isEmpty());
    // The manager now holds the main component as its listener and the registry as its way to the
    // devices; the change() calls below depend on the first of these.
    EXPECT_EQ (manager.listener, static_cast<IMixingDeviceListener*> (&main));
    EXPECT_EQ (manager.provider, static_cast<IWinUsbDeviceInterfaceProvider*> (main.getDeviceRegistry()));
    ASSERT_NE (manager.postponement, nullptr);
    EXPECT_FALSE (manager.postponement->shouldPostponeMixing()) << "the busy test asks the registry: no firmware update";
    EXPECT_EQ (main.getDefaultDeviceResetThreadManager(), parts.resetThreads.get());

    // Once per change; the profile list's visibility on every call.
    manager.change (HardwareType::Mic);
    // Notifies without change(), so takeMixerChangedForUI() reads false. The reset threads hear
    // nothing more, but the profile list is set visible again.
    manager.listener->mixerClockSourceDeviceUpdated();
    manager.change (HardwareType::None);
    manager.change (HardwareType::Mix);
    // Four notifications lead to two reports: the repeated one carries no change, and the Mix is
    // not passed on to the reset threads.
    EXPECT_EQ (parts.resetThreads->changes, (std::vector<HardwareType> { HardwareType::Mic, HardwareType::None }));
    // One entry for each notification: Mic, its repeat, None and Mix. Only None hides the mixer
    // profile list.
    EXPECT_EQ (drawer.mixerListVisible, (std::vector<bool> { true, true, false, true }));
    manager.listener->mixerDeviceRemoved();
    EXPECT_FALSE (drawer.mixerListVisible.back());

    // No time passes between these calls and the check, so "awake" comes at once. The manager does
    // not wait for the delay that holds back the registry's resume.
    main.handleAppSuspend();
    main.handleAppResume();
    main.performPreAppCloseStepsForUpdate();
    EXPECT_EQ (manager.calls, (Lines { "suspended", "awake", "close missing dialog" }));
}

TEST_F (MainComponentTest, TheStudioThatClocksTheMixerReportsItsLinkToTheCoordinatorUntilAnotherDeviceMixesOrItGoes)
{
    parts.withMixing = true;
    auto& main = start();
    auto& manager = *parts.mixingManager;
    auto& coordinator = *parts.linkCoordinator;
    EXPECT_EQ (main.getStudioTwoPCLinkCoordinator(), &coordinator);

    const juce::String serial ("0000000054321");
    auto options = sim::SimStudio::defaults();
    options.serial = serial.toStdString();
    auto studio = std::make_shared<sim::SimStudio> (options);
    bus.plug (studio);
    auto* registry = main.getDeviceRegistry();
    // Plugging in only starts the connection. The registry has a link for this serial once it has
    // dealt with the Studio on the message loop, so asking straight away could yield null.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getStudioDeviceLinkCoordinationForSN (serial) != nullptr; }));
    auto* link = registry->getStudioDeviceLinkCoordinationForSN (serial);

    /** Half-second link polls until `count` payloads have reached the coordinator (false: not
        within ten polls). */
    const auto pollUntilPayloads = [&] (size_t count) {
        // Both halves are needed: moving the clock makes the Studio's poll due, and running the
        // message loop lets its answer arrive. When nothing comes, all ten rounds run and 5000 ms
        // of test time pass, which is how the missing report is shown further down.
        for (int poll = 0; poll < 10; ++poll)
        {
            if (test::runMessageLoopUntil ([&] { return coordinator.payloads.size() >= count; }, 50))
                return true;
            clock.advance (500);
        }
        return coordinator.payloads.size() >= count;
    };
    // Four bytes, the length RecordingLinkCoordinator copies, so the payload can be compared
    // whole.
    const sim::Bytes fromSecondComputer { 1, 2, 'A', 0 };

    // The Studio mixes: the coordinator gets its link, and the Studio polls it and reports to the
    // coordinator.
    manager.change (HardwareType::Studio, serial);
    EXPECT_EQ (coordinator.links, std::vector<IStudioDeviceLinkCoordination*> { link });
    studio->relay()->fromCompanion (fromSecondComputer);
    ASSERT_TRUE (pollUntilPayloads (1)) << studio->linkPolls() << " link polls";
    EXPECT_EQ (coordinator.payloads[0], fromSecondComputer);

    // A Mix changes nothing; a Mic takes the link away, and the Studio, still polling, reports no
    // more.
    manager.change (HardwareType::Mix);
    manager.change (HardwareType::Mic);
    EXPECT_EQ (coordinator.links, (std::vector<IStudioDeviceLinkCoordination*> { link, nullptr }));
    studio->relay()->fromCompanion (fromSecondComputer);
    // Counted after the link was taken away. The later comparison proves that the Studio went on
    // polling, so the missing payload is not just a missing poll.
    const auto polls = studio->linkPolls();
    EXPECT_FALSE (pollUntilPayloads (2));
    EXPECT_GT (studio->linkPolls(), polls);

    // A Studio that is not connected gives no link; the one that goes takes its link along.
    manager.change (HardwareType::Studio, "0000000099999");
    manager.change (HardwareType::Studio, serial);
    // Read in order: the Studio's link, null for the Mic, null for a Studio the registry does not
    // know, and the link again. The Mix between the first two added no entry.
    EXPECT_EQ (coordinator.links, (std::vector<IStudioDeviceLinkCoordination*> { link, nullptr, nullptr, link }));
    bus.unplug (studio);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getStudioDeviceLinkCoordinationForSN (serial) == nullptr; }));
    EXPECT_EQ (coordinator.getDeviceLink(), nullptr);
}

TEST_F (MainComponentTest, TheDeviceThatClocksTheMixerMixesOnItsKindsHostAndTheOthersStop)
{
    parts.withMixing = parts.withMixerHosts = parts.withMixerContainer = true;
    auto& main = start();
    auto& manager = *parts.mixingManager;
    auto& log = parts.hostLog;
    ASSERT_EQ (main.getMicMixerContainer(), parts.mixerHosts[0].get());
    EXPECT_EQ (parts.hostArguments.clockSource, static_cast<IMixerClockSourceControl*> (&manager));
    EXPECT_EQ (parts.hostArguments.encoderActions, &main.getStudioEncoderActions());
    EXPECT_EQ (parts.hostArguments.nextCommandTarget, static_cast<INextApplicationCommandTarget*> (&main));

    struct Case
    {
        HardwareType type;
        const char* serial;
        Lines mixing;       // what the clock-source change asks of the hosts
        Lines mixerControl; // what the Mixer control asks then (showing tells the host, then the shell does)
        bool mixScreen = false;
    };
    // The rows run in order on one component, so state carries over: the last row gets the link
    // back on the Studio's host because the Mix Screen of the rows before it is gone. No Studio is
    // plugged in, so the registry has no interface for S1 and the headphone lines all read "no
    // headphones". The comparison covers the whole log, so an extra or misplaced call fails as
    // well.
    const Case cases[] = {
        { HardwareType::Mic, "M1", { "mic enable M1", "mic profile", "mic init", "studio stop", "headset stop", "mic hotkeys", "mixing first mix no headphones" }, { "mic serial M1", "mic shown", "mic shown" } },
        { HardwareType::Studio, "S1", { "studio enable S1", "studio profile", "studio init", "studio link", "studio encoder", "mic stop", "headset stop", "mixing no headphones", "studio hotkeys", "mixing first mix no headphones", "studio no headphones" }, { "studio serial S1", "studio shown", "studio shown" } },
        { HardwareType::Headset, "H1", { "headset enable H1", "headset profile", "headset init", "studio stop", "mic stop", "headset hotkeys" }, { "headset serial H1", "headset shown", "headset shown" } },
        // A dongle without a paired headset mixes under its own serial.
        { HardwareType::Dongle, "D1", { "headset enable D1", "headset profile", "headset init", "studio stop", "mic stop", "headset hotkeys" }, { "headset serial D1", "headset shown", "headset shown" } },
        // Nothing mixes: with no Studio connected the first Mix page holds none.
        { HardwareType::None, "", { "studio stop", "mic stop", "headset stop", "mixing first mix no headphones" }, {} },
        // A Mix mixes on the mixing page: the hosts are left as they are.
        { HardwareType::Mix, "X1", {}, {} },
        // Beside a Mix Screen the mixing page mixes; for a Studio it also takes the two-computer
        // link, which goes back to the Studio's host once the Mix Screen has gone.
        { HardwareType::Mic, "M1", { "studio stop", "mic stop", "headset stop", "mixing enable", "mixing encoder", "mixing first mix no headphones" }, { "mixing shown", "mixing serial " }, true },
        { HardwareType::Studio, "S1", { "studio serial S1", "mixing link", "studio stop", "mic stop", "headset stop", "mixing enable", "mixing encoder", "mixing first mix no headphones", "mixing no headphones" }, { "mixing shown", "mixing serial S1" }, true },
        { HardwareType::MixScreen, "P1", { "studio stop", "mic stop", "headset stop", "mixing enable", "mixing encoder", "mixing first mix no headphones" }, { "mixing shown", "mixing serial P1" }, true },
        { HardwareType::Studio, "S1", { "studio enable S1", "studio profile", "studio init", "studio link", "studio encoder", "mic stop", "headset stop", "mixing no headphones", "studio hotkeys", "mixing first mix no headphones", "studio no headphones" }, { "studio serial S1", "studio shown", "studio shown" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.serial) + (c.mixScreen ? " beside a Mix Screen" : ""));
        log.clear();
        // Set before change(), because the component handles the notification inside that call and
        // has to find the Mix Screen's presence already up to date.
        manager.mixScreen = c.mixScreen;
        manager.change (c.type, c.serial);
        EXPECT_EQ (log, c.mixing);
        // An empty expectation means that the Mixer control is not pressed for this row, not that
        // pressing it would ask nothing.
        if (c.mixerControl.empty())
            continue;
        log.clear();
        main.standAloneControlButtonPressed (StandAloneMixerButton::buttonName, true);
        EXPECT_EQ (log, c.mixerControl);
    }

    // A second report of the same change asks nothing of the hosts.
    manager.change (HardwareType::Mic, "M1");
    // Drops what the change itself wrote, so only the repeated notification is measured.
    log.clear();
    manager.listener->mixerClockSourceDeviceUpdated();
    EXPECT_EQ (log, Lines {});

    // Before mixing is suspended for a kind, its host stops; the timers and a reconnection reach
    // the hosts that mix.
    struct Suspension
    {
        HardwareType type;
        Lines stopped;
    };
    // Headset and Dongle share one host, so both stop it. A Mix has none, and the list stays
    // empty.
    for (const auto& c : { Suspension { HardwareType::Mic, { "mic stop" } }, Suspension { HardwareType::Studio, { "studio stop" } },
                           Suspension { HardwareType::Headset, { "headset stop" } }, Suspension { HardwareType::Dongle, { "headset stop" } },
                           Suspension { HardwareType::Mix, {} } })
    {
        log.clear();
        manager.listener->mixingAboutToBeSuspendedForHW (c.type);
        EXPECT_EQ (log, c.stopped) << (int) c.type;
    }
    manager.change (HardwareType::Studio, "S1");
    log.clear();
    // The Studio is the one mixing here. The auto timer is stopped on all three hosts all the
    // same, while the reconnection and the channel count reach only the Studio's host.
    main.stopAutoDeviceTimer();
    manager.listener->mixerDeviceReconnected();
    main.studioLinkChannelCountChanged();
    EXPECT_EQ (log, (Lines { "mic auto timer", "studio auto timer", "headset auto timer", "studio reapply", "studio link count" }));
    manager.change (HardwareType::Mic, "M1");
    log.clear();
    main.studioLinkChannelCountChanged();
    EXPECT_EQ (log, Lines {}) << "only while a Studio mixes";
}

TEST_F (MainComponentTest, TheDeviceListsGiveTheFirstMixPageAStudioOnlyWhileNothingClocksTheMixer)
{
    parts.withMixing = parts.withMixerContainer = true;
    auto& main = start();
    auto& manager = *parts.mixingManager;
    auto& log = parts.hostLog;
    // Drops the lines written during start-up, so the next comparison sees the empty list's effect
    // alone.
    log.clear();

    main.setNewConnectedMicStudioList ({});
    EXPECT_EQ (log, Lines { "mixing first mix no headphones" }) << "no Studio: none";

    // The registry's own list reaches the main component when the Studio is plugged in.
    const juce::String serial ("0000000054321");
    auto options = sim::SimStudio::defaults();
    options.serial = serial.toStdString();
    const auto studio = std::make_shared<sim::SimStudio> (options);
    bus.plug (studio);
    // (The list that first names it may come before the device answers: then still none.)
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! log.empty() && log.back() == "mixing first mix headphones"; }))
        << "waited for the Studio list";

    struct Case
    {
        const char* what;
        IMixerClockSourceControl::ClockSourceDevice clock;
        std::function<void()> list;
        Lines told;
    };
    // The Studio stays plugged in for all rows, so the registry can supply it each time, and the
    // clock source decides whether the first Mix page gets it. A default source means that nothing
    // clocks the mixer. The lists are passed in by hand and do not alter what the registry has
    // connected: {} in a Studio row leaves the simulated Studio in place.
    const Case cases[] = {
        { "a Mix listed", {}, [&] { main.setNewConnectedMixList ({ "X1" }); }, { "mixing first mix headphones" } },
        { "the Mixes gone", {}, [&] { main.setNewConnectedMixList ({}); }, {} },
        { "a Studio clocks the mixer", { HardwareType::Studio, serial }, [&] { main.setNewConnectedMicStudioList ({ serial }); }, {} },
        { "a Mix listed while a Mic clocks", { HardwareType::Mic, "M1" }, [&] { main.setNewConnectedMixList ({ "X1" }); }, {} },
        // The clock source's device is no longer listed: the mixing page's view drops the Studio.
        { "the clocking Studio unlisted", { HardwareType::Studio, serial }, [&] { main.setNewConnectedMicStudioList ({}); }, { "mixing no headphones" } },
        { "the clocking Mic unlisted", { HardwareType::Mic, "M1" }, [&] { main.setNewConnectedMicrophoneList ({ "M2" }); }, { "mixing no headphones" } },
        { "another Mic unlisted", { HardwareType::Mic, "M1" }, [&] { main.setNewConnectedMicrophoneList ({ "M1" }); }, {} },
        // Mixing stops: the first Mix page takes the Studio again.
        { "mixing stops", { HardwareType::Mic, "M1" }, [&] { manager.change (HardwareType::None, ""); }, { "mixing first mix headphones" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Set directly and not through change(), so the component is not notified. What the log
        // then holds comes from the list call alone, except in the last row, whose action is
        // itself a change.
        manager.clockSource = c.clock;
        log.clear();
        c.list();
        EXPECT_EQ (log, c.told);
    }

    // The last Studio unplugged: the first Mix page lets go of it rather than drive a departed device.
    manager.clockSource = {};
    log.clear();
    bus.unplug (studio);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! log.empty(); })) << "waited for the empty Studio list";
    EXPECT_EQ (log.back(), "mixing first mix no headphones");
}

TEST_F (MainComponentTest, TheStudiosMixerPageLetsGoOfItsStudioOnceTheStudioIsUnlisted)
{
    parts.withMixing = parts.withMixerHosts = true;
    auto& main = start();
    auto& studio = *parts.mixerHosts[1];
    auto& log = parts.hostLog;

    main.setNewConnectedMicStudioList ({ "S2" });
    // Called on the host itself, past the main component and the manager. It is therefore the
    // host's own state, mixing with S1, that the lists below are held against.
    studio.enableMixing ("S1");
    log.clear();
    // S1 is in the list, so the page keeps its Studio. The next list has only S2, and the page is
    // told to drop it.
    main.setNewConnectedMicStudioList ({ "S1", "S2" });
    EXPECT_EQ (log, Lines {}) << "its Studio still listed";
    main.setNewConnectedMicStudioList ({ "S2" });
    EXPECT_EQ (log, Lines { "studio no headphones" });
    // The host keeps its serial after a stop, so S1 is missing from the next list as well; it is
    // the cleared mixing flag that makes that list ask nothing.
    studio.stopMixing();
    log.clear();
    main.setNewConnectedMicStudioList ({});
    EXPECT_EQ (log, Lines {}) << "no page, nothing to let go";
}

TEST_F (MainComponentTest, TheHotkeyChainRunsThroughTheMixerPageHostsBeforeTheDrawer)
{
    parts.withMixing = parts.withMixerHosts = true;
    auto& main = start();
    auto& [mic, studio, headset] = parts.mixerHosts;
    // The search returns command-target pointers, so the drawer is compared as that base. The fake
    // has several bases and their addresses can differ.
    auto* drawer = static_cast<juce::ApplicationCommandTarget*> (parts.drawer);

    // With no page anywhere the question passes the Mic's, the Studio's and the Headset's host in
    // turn. Each sends it back to the main component with itself as the current target, until the
    // drawer answers.
    EXPECT_EQ (main.getNextCommandTarget(), drawer) << "no host has a page";
    studio->hasPage = true;
    EXPECT_EQ (main.getNextCommandTarget(), &studio->page);
    EXPECT_EQ (main.getNextApplicationCommandTarget (mic.get()), &studio->page) << "after the Mic's host, the Studio's";
    EXPECT_EQ (main.getNextApplicationCommandTarget (studio.get()), drawer) << "the Headset's host has no page";
    headset->hasPage = true;
    EXPECT_EQ (main.getNextApplicationCommandTarget (studio.get()), &headset->page);
    EXPECT_EQ (main.getNextApplicationCommandTarget (headset.get()), drawer);
    EXPECT_EQ (main.getNextApplicationCommandTarget (drawer), nullptr) << "the end of the chain";
}

TEST_F (MainComponentTest, TheMixerControlWithNothingMixingOffersToEnableMixingOnceTheFirstCheckIsDone)
{
    parts.withMixing = true;
    auto& main = start();
    auto& manager = *parts.mixingManager;
    const auto mixerControl = [&] { main.standAloneControlButtonPressed (StandAloneMixerButton::buttonName, true); };

    mixerControl();
    EXPECT_EQ (main.getEnableMixingDialogWindow(), nullptr) << "no dialog before the first check";

    // The fake's flag is read when the control is pressed, so raising it here is enough; no
    // notification is needed.
    manager.firstCheckDone = true;
    struct Case
    {
        int mainHeight, w, h;
    };
    // The figures fit a window height of one fifth of the main component's, but not under 175, and
    // a width of three times that height. 1000 / 5 = 200 gives 600 by 200; 700 / 5 = 140 and 500 /
    // 5 = 100 are both raised to 175, which gives 525 by 175.
    for (auto c : { Case { 700, 525, 175 }, Case { 1000, 600, 200 }, Case { 500, 525, 175 } })
    {
        main.setSize (1400, c.mainHeight);
        mixerControl();
        auto* window = main.getEnableMixingDialogWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "OLVEX Mixing Suite");
        EXPECT_EQ (window->getWidth(), c.w) << c.mainHeight;
        EXPECT_EQ (window->getHeight(), c.h) << c.mainHeight;
        EXPECT_TRUE (window->isOnDesktop());
    }
    auto* content = dynamic_cast<EnableMixingDialogContent*> (main.getEnableMixingDialogWindow()->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->enableButton.getButtonText(), "Enable");
    EXPECT_EQ (content->learnMoreButton.getButtonText(), "Learn More");
    EXPECT_EQ (content->enableButton.getTooltip(), "Enable the OLVEX mixing suite");
    EXPECT_EQ (content->line1.getText(), "Do you want to enable the OLVEX Mixing Suite?");
    test::saveSnapshot (test::renderComponent (*content, content->getWidth(), content->getHeight()), "shell_enable_mixing_dialog");

    // triggerClick() posts the click instead of running it, so the message loop has to turn before
    // the manager is called.
    content->enableButton.triggerClick();
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return ! manager.calls.empty(); })) << "waited for the click";
    EXPECT_EQ (manager.calls, (Lines { "enable" }));
    EXPECT_FALSE (main.getEnableMixingDialogWindow()->isOnDesktop()) << "Enable takes the window away; the Mixer control opens again";
}

TEST_F (MainComponentTest, SplashClosesOnceTheDeviceCountHasSettledOrAtTheLatestAfterFifteenSeconds)
{
    // Plugged before start(), so the first hardware check finds a device. With none the splash
    // would close at once and there would be no settling time to measure.
    plugMic ("0000000012345");
    auto& m = start();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isFirstHardwareCheckDone(); }));
    EXPECT_FALSE (m.isStartUpComplete());

    // The count is first seen on the next tick; it must then stay for 2500 ms.
    const auto from = clock.nowMs();
    // The limit of 3000 ms leaves room for the 2500 ms of settling and the ticks around it.
    ASSERT_TRUE (advanceUntil ([&] { return m.isStartUpComplete(); }, 3000));
    const auto took = clock.nowMs() - from;
    EXPECT_GE (took, 2500);
    // Two ticks of slack: one until the count is first seen, one because the end of the 2500 ms is
    // noticed only at the next tick.
    EXPECT_LE (took, 2500 + 2 * MainComponent::splashTimerMs);
    EXPECT_EQ (m.getSplashScreen(), nullptr);
    EXPECT_TRUE (OlvexLog::logFileAt (0).loadFileAsString().contains ("boot: devices settled: 1 connected: "));
    const auto log = OlvexLog::logFileAt (0).loadFileAsString();
    EXPECT_LT (log.indexOf ("first hardware check: mixer and driver setup"), log.indexOf ("first hardware check: device profiles"));
    EXPECT_LT (log.indexOf ("first hardware check: device profiles"), log.indexOf ("first hardware check: button bar"));
}

TEST_F (MainComponentTest, SplashClosesAtTheLatestFifteenSecondsAfterItAppeared)
{
    // With the completion held back, the component never learns the result of the check, and only
    // the time limit is left to close the splash.
    parts.gate.hold = true;
    auto& m = start();
    // Lets messages run before the time is taken, so the registry has its chance to report to the
    // closed gate.
    test::pumpMessageLoop (50);
    const auto from = clock.nowMs();
    // The two stretches bracket the limit of 15000 ms: still open after 14850, closed by about
    // 15150. The check after them makes sure that it did not close early within the second
    // stretch.
    EXPECT_FALSE (advanceUntil ([&] { return m.isStartUpComplete(); }, 14850));
    ASSERT_TRUE (advanceUntil ([&] { return m.isStartUpComplete(); }, 300));
    EXPECT_GE (clock.nowMs() - from, 15000);
    EXPECT_EQ (window.shown, std::vector<bool> ({ false, true }));
}

TEST_F (MainComponentTest, TheBarListsSimulatedDevicesAndAClickOpensTheirPageAndIsRemembered)
{
    auto& m = start();
    m.setSize (1400, 750);
    // Start-up ends with no device first. The two devices then arrive as later connections, and
    // the clicks below are remembered, which happens only once start-up is complete.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isStartUpComplete(); }));
    plugMic ("0000000012345");
    plugMix ("0000000000071");
    // The Mix is read on its poll, which runs on the test clock.
    const bool listed = test::runMessageLoopUntil ([&] {
        // Each pass makes another Mix poll due, and the message loop runs between the passes, so
        // the condition itself drives the Mix's arrival.
        clock.advance (OlvexMixWinUsbDevice::pollIntervalMs);
        return m.getButtonBar()->getHardwareControls().size() == 2;
    });
    ASSERT_TRUE (listed) << m.getButtonBar()->getHardwareControls().size() << " entries, " << parts.mic->map.size() << " mics, "
                         << parts.mix->map.size() << " mixes, " << parts.registry->getConnectedDeviceCount() << " devices";

    auto* mic = m.getButtonBar()->findControl ("0000000012345");
    ASSERT_NE (mic, nullptr);
    mic->getDeviceButton().triggerClick();
    // The click was only posted by triggerClick(); flushing the messages delivers it before the
    // checks.
    test::flushMessages();
    EXPECT_EQ (m.getButtonBar()->getSelectedSerialNumber(), "0000000012345");
    // The Mic's pages come with their own floor: the welcome page stands in for them.
    EXPECT_TRUE (m.getWelcomeLanding()->isVisible());
    EXPECT_EQ (SettingsFile::getString ("lastActiveSN"), "0000000012345");
    EXPECT_EQ (SettingsFile::getString ("lastActiveDeviceType"), "mic");
    // Compared with the control's own page id, so the test does not depend on which page a Mic
    // opens first.
    EXPECT_EQ (SettingsFile::getString ("lastActiveControl"), mic->getSelectedPageId());

    test::saveSnapshot (test::renderComponent (m, 1400, 750), "main_component_devices");

    m.getButtonBar()->findControl ("0000000000071")->getDeviceButton().triggerClick();
    test::flushMessages();
    EXPECT_EQ (SettingsFile::getString ("lastActiveDeviceType"), "mix");
}

TEST_F (MainComponentTest, TheFirstHardwareCheckRestoresTheRememberedSelection)
{
    // The settings page, with no device.
    SettingsFile::set ("lastActiveControl", "standAloneSettingsButton");
    // A pointer and not a reference, because the second half of the test points it at a new
    // component.
    auto* m = &start();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m->isStartUpComplete(); }));
    EXPECT_TRUE (m->getSystemSettingsContainer()->isVisible());
    EXPECT_FALSE (m->getWelcomeLanding()->isVisible());
    // Start-up was complete, so the destructor writes the current selection. The keys for the
    // second half therefore have to be set after this line, or they would be overwritten.
    main.reset();

    // A page of a Mic that is plugged in again.
    SettingsFile::set ("lastActiveSN", "0000000012345");
    SettingsFile::set ("lastActiveControl", "lighting");
    SettingsFile::set ("lastActiveDeviceType", "mic");
    plugMic ("0000000012345");
    m = &start();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m->isFirstHardwareCheckDone(); }));
    // A device is connected this time, so the count has to stay unchanged for 2500 ms before
    // start-up completes; the clock must be moved for that.
    ASSERT_TRUE (advanceUntil ([&] { return m->isStartUpComplete(); }, 3000));
    EXPECT_EQ (m->getButtonBar()->getSelectedSerialNumber(), "0000000012345");
    auto* mic = m->getButtonBar()->findControl ("0000000012345");
    ASSERT_NE (mic, nullptr);
    EXPECT_EQ (mic->getSelectedPageId(), "lighting");
    EXPECT_FALSE (m->getSystemSettingsContainer()->isVisible());
}

TEST_F (MainComponentTest, SelectionKeysAreWrittenOnlyOnceStartUpCompleted)
{
    // Planted values: a selection written during the splash or at the early quit would replace
    // them.
    SettingsFile::set ("lastActiveSN", "KEPT");
    SettingsFile::set ("lastActiveDeviceType", "studio");
    // The held gate keeps start-up from completing, and the clock is not moved, so the time limit
    // does not end the splash either.
    parts.gate.hold = true;
    start();
    // A selection made while the splash is still up; neither this press nor the destructor after
    // it may write the keys.
    main->standAloneControlButtonPressed (StandAloneSettingsButton::buttonName, true);
    main.reset(); // quit during the splash
    EXPECT_EQ (SettingsFile::getString ("lastActiveSN"), "KEPT");
    EXPECT_EQ (SettingsFile::getString ("lastActiveDeviceType"), "studio");

    // After start-up the destructor writes; an empty selection is no device kind, not the Mix
    // Screen that no one has.
    parts.gate.hold = false;
    auto& m = start();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isStartUpComplete(); }));
    // Changes the button without any click callback. The value found in the settings afterwards
    // can then only come from the destructor reading the button's state.
    m.getButtonBar()->getStandAloneSettings().getButton().setToggleState (true, juce::dontSendNotification);
    main.reset();
    EXPECT_EQ (SettingsFile::getString ("lastActiveSN"), "");
    EXPECT_EQ (SettingsFile::getString ("lastActiveControl"), "standAloneSettingsButton");
    EXPECT_EQ (SettingsFile::getString ("lastActiveDeviceType"), "");
}

TEST_F (MainComponentTest, TeardownWritesTheSelectionThenTheProfileListThenReleasesTheDrawerBeforeTheRegistry)
{
    auto& m = start();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isStartUpComplete(); }));
    m.getButtonBar()->getStandAloneSettings().getButton().setToggleState (true, juce::dontSendNotification);
    wiring.teardown.clear();
    main.reset();
    // The first line quotes the setting as it stood when the drawer saved its list, so it proves
    // that the selection was written before that. The rest of the order is the drawer first and
    // the registry after it.
    EXPECT_EQ (wiring.teardown, (Lines { "profile list saved after \"standAloneSettingsButton\"", "drawer released", "registry released" }));
}

TEST_F (MainComponentTest, LayoutFollowsTheWindowSize)
{
    // Both rows put the panel at four times the bar's width: 4 * 73 = 292 and 4 * 58 = 232. For a
    // size of 1280 by 800 the page area is what the bar and the toolbar leave, 1280 - 73 = 1207
    // wide and 800 - 27 = 773 high.
    struct Case { int w, h, bar, panel, tab; };
    for (auto c : { Case { 1280, 800, 73, 292, 26 }, Case { 1000, 800, 58, 232, 21 } })
    {
        auto& m = start();
        m.setSize (c.w, c.h);
        EXPECT_EQ (m.getToolbar()->getBounds(), juce::Rectangle<int> (0, 0, c.w, 27));
        EXPECT_EQ (m.getButtonBar()->getBounds(), juce::Rectangle<int> (0, 27, c.bar, c.h - 27));
        EXPECT_EQ (m.getPageArea()->getBounds(), juce::Rectangle<int> (c.bar, 27, c.w - c.bar, c.h - 27));
        auto& drawer = parts.drawer->panel;
        EXPECT_EQ (drawer.getPanelWidth(), c.panel) << c.w;
        EXPECT_EQ (m.getProfileDrawerTab()->getWidth(), c.tab) << c.w;
        // The tab overlaps the drawer's left edge by two pixels, so no gap shows between them.
        EXPECT_EQ (m.getProfileDrawerTab()->getRight(), drawer.getX() + 2);
        // The drawer starts locked open: the pages leave its width.
        ASSERT_TRUE (drawer.isPanelShowing());
        clock.advance (1000);
        test::pumpMessageLoop (20);
        EXPECT_EQ (m.getWelcomeLanding()->getWidth(), m.getPageArea()->getWidth() - drawer.getWidth()) << c.w;
        // The next pass calls start() again, which would otherwise build a second component while
        // this one is still alive.
        main.reset();
    }

    auto& m = start();
    // Lower than the toolbar's usual 27 pixels: the toolbar shrinks to the 20 there are, and the
    // bar and the page area end at zero height, not at 20 - 27 = -7.
    m.setSize (1400, 20);
    EXPECT_EQ (m.getToolbar()->getHeight(), 20);
    EXPECT_EQ (m.getButtonBar()->getHeight(), 0);
    EXPECT_EQ (m.getPageArea()->getHeight(), 0);
}

TEST_F (MainComponentTest, TheToolbarButtonAndTheTabKeepTheDrawerLockInStep)
{
    // Stored before start(), so it is read as a saved position. 1.0 comes back as 0.95: the tab is
    // held short of the end of its range.
    SettingsFile::set ("profilesTabPos", 1.0);
    auto& m = start();
    auto* button = profilesButton (m);
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->getToggleState()) << "first run: open";
    EXPECT_TRUE (m.getProfileDrawerTab()->isLockedOpen());
    EXPECT_FLOAT_EQ (m.getProfileDrawerTab()->getTabPosition(), 0.95f);
    EXPECT_EQ (button->getTooltip(), "Lock profile window");

    button->triggerClick();
    test::flushMessages();
    EXPECT_FALSE (m.getProfileDrawerTab()->isLockedOpen());
    // The second argument is the default for a missing key. These checks pass the opposite of the
    // value they expect, so a key that was never written fails the test instead of passing by
    // default.
    EXPECT_FALSE (SettingsFile::getBool ("profilesDrawerOpen", true));
    button->triggerClick();
    test::flushMessages();
    EXPECT_TRUE (SettingsFile::getBool ("profilesDrawerOpen", false));

    // Unlocking from the tab turns the button off without its click.
    m.getProfileDrawerTab()->setLockedOpen (false);
    // Calls the callback by hand after setting the lock, so the component's reaction is tested
    // without a mouse event on the tab.
    m.getProfileDrawerTab()->onLockChanged (false);
    EXPECT_FALSE (button->getToggleState());
    EXPECT_FALSE (SettingsFile::getBool ("profilesDrawerOpen", true));
}

TEST_F (MainComponentTest, AWakeResumesSixSecondsLaterUnlessAnotherSleepOrWakeCameInBetween)
{
    auto& m = start();
    auto& power = wiring.power;

    // The wake clears the lists at once and plans the resume for 6 s. The sleep at 3 s cancels it,
    // so by 13 s there is no "resume" in the log.
    m.handleAppResume();
    clock.advance (3000);
    m.handleAppSuspend();
    clock.advance (10000);
    EXPECT_EQ (power, (Lines { "reset lists", "suspend" })) << "the sleep cancelled the wake's resume";

    power.clear();
    // Second round, with wakes at 0 s and 2 s. At 6.001 s the first resume would be due, but the
    // second wake has replaced it. Its own falls due at 8 s, inside the step that ends at 8.001 s.
    m.handleAppResume();
    clock.advance (2000);
    m.handleAppResume();
    clock.advance (4000 + 1); // 6 s after the first wake
    EXPECT_EQ (power, (Lines { "reset lists", "reset lists" }));
    clock.advance (2000); // 6 s after the second
    EXPECT_EQ (power, (Lines { "reset lists", "reset lists", "resume" }));
    clock.advance (10000);
    // Another 10 s add nothing, so the replaced resume was dropped and not merely postponed.
    EXPECT_EQ (power.size(), 3u);

    // A resume is still pending when the component goes. The clock then passes its due time, and
    // the delayed step must not touch the destroyed component; only the lists' reset from the wake
    // itself is added.
    m.handleAppResume();
    main.reset();
    clock.advance (7000); // the component is gone: the step does nothing
    EXPECT_EQ (power, (Lines { "reset lists", "reset lists", "resume", "reset lists" }));
}

TEST_F (MainComponentTest, TheDisplayPageGetsTheDimmerTheStartUpAndTheResume)
{
    parts.withDisplay = true;
    auto& m = start();
    ASSERT_EQ (m.getDisplaySettingsPage(), parts.display.get());
    EXPECT_EQ (parts.displayDimmer, parts.screenDimmer) << "the page is made on the shell's dimmer";
    EXPECT_EQ (parts.display->getParentComponent(), m.getPageArea());
    EXPECT_FALSE (parts.display->isVisible());
    EXPECT_EQ (parts.display->access, static_cast<IWinUsbDeviceInterfaceProvider*> (m.getDeviceRegistry()));

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isStartUpComplete(); }));
    EXPECT_EQ (parts.display->calls, (Lines { "start-up complete" }));
    // Closing the splash a second time must not report the start-up again, so the number of calls
    // stays at one.
    m.killSplashScreen();
    EXPECT_EQ (parts.display->calls.size(), 1u) << "only the first close completes the start-up";

    m.handleAppResume();
    // Stops one millisecond short of the delay and then steps onto it, which pins the boundary
    // exactly and follows the constant if it changes.
    clock.advance (MainComponent::resumeDelayMs - 1);
    EXPECT_EQ (parts.display->calls.size(), 1u);
    clock.advance (1);
    EXPECT_EQ (parts.display->calls, (Lines { "start-up complete", "restart renderers" }));
}

TEST_F (MainComponentTest, HotkeySearchPassesAlongToTheDrawer)
{
    auto& m = start();
    EXPECT_EQ (m.getNextCommandTarget(), static_cast<juce::ApplicationCommandTarget*> (parts.drawer));
    EXPECT_EQ (m.getNextApplicationCommandTarget (parts.drawer), nullptr);
    // The plain set-up has no mixer hosts, so without the drawer's answer no target is left and
    // the search ends with null.
    parts.drawer->hasTargets = false;
    EXPECT_EQ (m.getNextCommandTarget(), nullptr);
    juce::ApplicationCommandTarget::InvocationInfo info (1);
    EXPECT_FALSE (m.perform (info));
}

TEST_F (MainComponentTest, TheGearOpensTheApplicationSettingsPageInPlaceOfTheWelcomePage)
{
    auto& m = start();
    m.setSize (1400, 750);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isStartUpComplete(); }));
    auto* settings = m.getSystemSettingsContainer();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getParentComponent(), m.getPageArea());
    EXPECT_FALSE (settings->isVisible());
    EXPECT_FALSE (m.getMixScreenSettingsContainer()->isVisible());
    EXPECT_EQ (m.getMixScreenSettingsContainer()->getName(), "OLVEXMixScreensettings");
    EXPECT_EQ (settings->getSettingsPage().getAppUpdateCoordinator(), m.getAppUpdateCoordinator());

    m.getButtonBar()->getStandAloneSettings().getButton().triggerClick();
    test::flushMessages();
    EXPECT_TRUE (settings->isVisible());
    EXPECT_FALSE (m.getWelcomeLanding()->isVisible());
    EXPECT_EQ (settings->getBounds(), m.getWelcomeLanding()->getBounds());
    EXPECT_EQ (SettingsFile::getString ("lastActiveControl"), "standAloneSettingsButton");
    test::saveSnapshot (test::renderComponent (m, 1400, 750), "main_component_settings");

    // A second click on the same button switches the page off again, and the welcome page takes
    // the area back.
    m.getButtonBar()->getStandAloneSettings().getButton().triggerClick();
    test::flushMessages();
    EXPECT_FALSE (settings->isVisible());
    EXPECT_TRUE (m.getWelcomeLanding()->isVisible());
}

TEST_F (MainComponentTest, TheDeviceSettingsPagesTakeTheirPlacesWithTheirViewersListenersAndRegistry)
{
    parts.withSettingsPages = true;
    // Needed because the mixer state handed to the settings pages comes from the mixing manager,
    // which exists only with this flag on.
    parts.withMixing = true;
    auto& m = start();
    m.setSize (1400, 750);
    auto& micPage = *parts.settingsPages[0];
    auto& studioPage = *parts.settingsPages[1];
    auto& headsetPage = *parts.settingsPages[2];
    EXPECT_EQ (m.getMicSettingsContainer(), &micPage);
    EXPECT_EQ (m.getStudioSettingsContainer(), &studioPage);
    EXPECT_EQ (m.getHeadsetSettingsContainer(), &headsetPage);
    EXPECT_EQ (parts.settingsArguments.lookAndFeel, m.getCustomLookAndFeel());
    EXPECT_EQ (parts.settingsArguments.mixerState, static_cast<IMicAndStudioMixerStateControl*> (parts.mixingManager.get()));

    for (auto& page : parts.settingsPages)
    {
        SCOPED_TRACE (page->getName());
        EXPECT_EQ (page->getParentComponent(), m.getPageArea());
        EXPECT_FALSE (page->isVisible());
        EXPECT_EQ (page->access, static_cast<IWinUsbDeviceInterfaceProvider*> (m.getDeviceRegistry()));
        // Each page receives the whole set of handlers, not just its own family's.
        EXPECT_EQ (page->names.mic, parts.mic);
        EXPECT_EQ (page->names.studio, parts.studio);
        EXPECT_EQ (page->names.headset, parts.headset);
    }
    EXPECT_EQ (studioPage.driverListeners, (std::vector<IMicStudioDriverProfileChangeListener*> { &m })) << "the main component first";
    EXPECT_TRUE (micPage.driverListeners.empty());

    // Each page hears renames before the bar.
    EXPECT_EQ (wiring.take ("mic names"), (Lines { "micSettings", "bar" }));
    EXPECT_EQ (wiring.take ("studio names"), (Lines { "studioSettings", "bar" }));
    EXPECT_EQ (wiring.take ("headset names"), (Lines { "headsetSettings", "bar" }));

    // The bar tells each family's page which device was picked; a dongle without its headset
    // comes under its own serial with no name.
    auto& bar = *m.getButtonBar();
    // The entries go straight to the bar: no device is plugged in, and the fake headset handler
    // would not pass a list on anyway.
    bar.UpdateMicrophoneControls ({ { "M", "Desk Mic" } });
    bar.UpdateMicStudioControls ({ { "T", "Studio" } });
    bar.UpdateHeadsetControls ({ { "H", "Headset" } });
    bar.dongleWithoutHeadsetConnected ("D");
    for (auto [serial, page, expected] : { std::tuple { "M", &micPage, "M|Desk Mic" }, { "T", &studioPage, "T|Studio" }, { "H", &headsetPage, "H|Headset" }, { "D", &headsetPage, "D|" } })
    {
        // Drops what earlier clicks left on this page, since the headset page is used for H and
        // then for D. The bar may tell a page more than once for one click, so each entry is
        // compared and the number is left open.
        page->shown.clear();
        bar.findControl (serial)->getDeviceButton().triggerClick();
        test::flushMessages();
        EXPECT_FALSE (page->shown.empty()) << serial;
        for (auto& seen : page->shown)
            EXPECT_EQ (seen, expected);
    }

    // Choosing a page in the bar shows it alone.
    struct Case
    {
        const char* pageId;
        const char* serial;
        HardwareType type;
        FakeSettingsPage* shown;
    };
    // The settings of the dongle D open the headset's settings page under the dongle's serial. Its
    // audio page has no headset to show, so no settings page is visible and the dongle notice
    // appears in their place; a null page in a row stands for that.
    for (auto c : { Case { "mic settings", "M", HardwareType::Mic, &micPage }, Case { "StudioSettings", "T", HardwareType::Studio, &studioPage },
                    Case { "headset settings", "H", HardwareType::Headset, &headsetPage },
                    Case { "headset settings", "D", HardwareType::Dongle, &headsetPage }, Case { "headsetAudioComponent", "D", HardwareType::Dongle, nullptr } })
    {
        SCOPED_TRACE (juce::String (c.pageId) + " of " + c.serial);
        m.HardwareControlButtonPressed (c.pageId, c.serial, c.type);
        for (auto& page : parts.settingsPages)
            EXPECT_EQ (page->isVisible(), page.get() == c.shown) << page->getName();
        EXPECT_EQ (m.getDongleNotice()->isVisible(), c.shown == nullptr);
        if (c.shown != nullptr)
        {
            EXPECT_EQ (c.shown->getPosition(), juce::Point<int>());
            EXPECT_EQ (c.shown->getHeight(), m.getPageArea()->getHeight());
        }
    }
}

TEST_F (MainComponentTest, TheHeadphoneAndHeadsetPagesShowForTheirIdsAndHideWithTheirFamilies)
{
    parts.withHeadphonePages = true;
    parts.withMixing = true;
    // The settings pages are on so that the headset rows can check that the settings page gives
    // way to the audio pages. The mixing services are on because they supply the headset's audio
    // links.
    parts.withSettingsPages = true;
    auto& m = start();
    auto& log = parts.headphoneLog;
    EXPECT_EQ (parts.headphoneArguments.registry, static_cast<IWinUsbDeviceInterfaceProvider*> (m.getDeviceRegistry()));
    EXPECT_EQ (parts.headphoneArguments.lookAndFeel, m.getCustomLookAndFeel());
    EXPECT_NE (parts.headphoneArguments.headsetAudioDevices, nullptr) << "the headset's audio links";
    auto* micPhones = m.getMicHeadphoneContainer();
    auto* studioPhones = m.getStudioHeadphoneContainer();
    auto* headset = m.getHeadsetContainer();
    auto* headsetPhones = m.getHeadsetHeadphoneContainer();
    // The four pointers have different types, so the list has to name their common base; a bare
    // braced list would not compile.
    for (auto* page : std::initializer_list<juce::Component*> { micPhones, studioPhones, headset, headsetPhones })
    {
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getParentComponent(), m.getPageArea());
        EXPECT_FALSE (page->isVisible());
        EXPECT_EQ (&page->getLookAndFeel(), static_cast<juce::LookAndFeel*> (m.getCustomLookAndFeel()));
    }
    m.setSize (1400, 750);
    for (auto* page : std::initializer_list<juce::Component*> { micPhones, studioPhones, headset, headsetPhones })
        EXPECT_EQ (page->getBounds(), m.getWelcomeLanding()->getBounds()) << "laid out as every page";

    struct Case
    {
        const char* pageId;
        HardwareType type;
        const char* serial;
        juce::Component* shown; // null: none of the four
        Lines calls;
    };
    // The rows run in order, so each also checks that the page of the row before is gone. The
    // Mic's and the Studio's containers are asked even about their family's settings page and
    // decline it. The headset's two containers are asked only for their own page, so "headset
    // settings" leaves no call. The Mic row just before the Mix makes sure that there is a page to
    // hide.
    const Case cases[] = {
        { "micHeadphones", HardwareType::Mic, "M1", micPhones, { "mic show micHeadphones M1" } },
        { "mic settings", HardwareType::Mic, "M1", nullptr, { "mic show mic settings M1" } },
        { "studioHeadphones", HardwareType::Studio, "S1", studioPhones, { "studio show studioHeadphones S1" } },
        { "StudioSettings", HardwareType::Studio, "S1", nullptr, { "studio show StudioSettings S1" } },
        { "headsetAudioComponent", HardwareType::Headset, "H1", headset, { "headset show H1" } },
        { "headsetHeadphones", HardwareType::Headset, "H1", headsetPhones, { "headphones show H1" } },
        { "headsetHeadphones", HardwareType::Headset, "none", nullptr, { "headphones show none" } }, // no headset: the list's pages
        { "headset settings", HardwareType::Headset, "H1", nullptr, {} },
        { "micHeadphones", HardwareType::Mic, "M1", micPhones, { "mic show micHeadphones M1" } },
        { "mixerAssignments", HardwareType::Mix, "X1", nullptr, {} }, // another family hides them all
    };
    for (const auto& c : cases)
    {
        m.HardwareControlButtonPressed (c.pageId, c.serial, c.type);
        // take() empties the log, so each row is compared with its own calls and not with those of
        // the rows before.
        EXPECT_EQ (log.take(), c.calls) << c.pageId << " " << c.serial;
        for (auto* page : std::initializer_list<juce::Component*> { micPhones, studioPhones, headset, headsetPhones })
            EXPECT_EQ (page->isVisible(), page == c.shown) << c.pageId << " " << c.serial << ": " << wiring.nameOf (dynamic_cast<const void*> (page));
        if (c.type == HardwareType::Headset)
        {
            EXPECT_EQ (m.getHeadsetSettingsContainer()->isVisible(), juce::String (c.pageId) == "headset settings") << c.pageId;
        }
    }
}

TEST_F (MainComponentTest, TheHeadphoneAndHeadsetPagesHearListsDongleUsageProfilesAndThePower)
{
    parts.withHeadphonePages = true;
    auto& m = start();
    auto& log = parts.headphoneLog;
    // Drops whatever start-up itself asked of the pages.
    log.take();

    // Each family's audio page before its headphone page, after the display page when there is one.
    EXPECT_EQ (wiring.take ("device profiles"),
               (Lines { "micHeadphoneContainer", "studioHeadphoneContainer", "headsetContainer", "headsetHeadphoneContainer" }));

    m.setNewConnectedMicrophoneList ({ "M1", "M2" });
    m.setNewConnectedMicStudioList ({ "S1" });
    m.setNewConnectedHeadsetList ({ "H1", "H2" });
    // The map goes from dongle to paired headset. H2 is already known by cable and is not
    // repeated, H3 is new, and the empty entry of D3 adds nothing, so the earlier "H1,H2" becomes
    // "H1,H2,H3".
    m.setNewConnectedDongleList ({ { "D1", "H2" }, { "D2", "H3" }, { "D3", "" } });
    EXPECT_EQ (log.take(), (Lines { "mic list M1,M2", "studio list S1", "headset list H1,H2", "headset list H1,H2,H3" }))
        << "the headset page hears the cabled headsets, then those behind dongles, once each";

    // Raised on the registry and not on the main component, so the check covers the whole path.
    // The audio page hears of it before the headphone page.
    parts.registry->dongleUsageEventOccurred ("D1");
    EXPECT_EQ (log.take(), (Lines { "headset dongle D1", "headphones dongle D1" }));

    m.handleAppSuspend();
    EXPECT_EQ (log.take(), (Lines { "headset suspend" }));
    // The sleep reached the headset page at once, but the wake waits for the same delay as the
    // registry's resume: nothing one millisecond before it, one call on it.
    m.handleAppResume();
    clock.advance (MainComponent::resumeDelayMs - 1);
    EXPECT_TRUE (log.take().empty());
    clock.advance (1);
    EXPECT_EQ (log.take(), (Lines { "headset resume" }));
}
