// The mixer page of a Mic, Studio or Headset over the device hub (the plug-in in the simulated audio
// server) as its host builds it: a model of chosen strips, a routing table, application list, hotkey
// registry, link assigner and default-device service that record what the page asks of them.
#pragma once

#include "HubFixture.h"
#include "KnobStripFixture.h"

#include "common/SettingsFile.h"
#include "diagnostics/SoftwareManager.h"
#include "mixerpages/HeadsetMixerComponent.h"
#include "mixerpages/MicMixerComponent.h"
#include "mixerpages/StudioMixerComponent.h"

#include <map>
#include <set>

// Both accessors return references into the page itself, so a test sees live state rather than a
// copy, and a reference kept past the page's destruction dangles.
struct DeviceMixerComponentTestAccess
{
    // The map is writable through this reference, so reading an absent key with operator[] inserts
    // it as false; a test that asks whether a key exists has to use count() instead.
    static std::map<olvexMixerKnobTypes, bool>& knobStatus (DeviceMixerComponent& p) { return p.knobStatus; }
    static const DeviceMixerComponent::Strips& queued (DeviceMixerComponent& p) { return p.knobUIsToDelete; }
};

namespace olvex::test
{
using PageKind = DeviceMixerKnobUI::PageKind;

/** The routing table as the page drives it. */
struct ColumnLog : IRoutingTable
{
    // Each column call becomes one short text with the strip type as its integer, so a test
    // compares the whole sequence at once: an order of Chat, ListeningDevice, Mic, Music reads
    // "order 3 2 1 4".
    std::vector<juce::String> calls;
    // Mute states are kept apart from the column calls, so a setState between two column changes
    // does not disturb a comparison of calls.
    std::vector<std::tuple<K, Out, bool>> states;
    // Empty by default, so this table allows every unmute until a test inserts a pair. The pair is
    // strip type first, output second.
    std::set<std::pair<K, Out>> held; // unmutes the table refuses
    void reorderColumns (const std::vector<K>& order) override
    {
        juce::String s ("order");
        for (auto k : order)
            s << " " << (int) k;
        calls.push_back (s);
    }
    void addColumn (const K& k) override { calls.push_back ("add " + juce::String ((int) k)); }
    void removeColumn (const K& k) override { calls.push_back ("remove " + juce::String ((int) k)); }
    void setState (const K& k, const Out& o, bool muted) override { states.emplace_back (k, o, muted); }
    void resetRoutingTable() override { calls.push_back ("reset"); }
    // The interface passes the output first and the strip type second; the lookup swaps them to
    // match the order in held.
    bool canUnmuteThisItem (const Out& o, const K& k) override { return held.count ({ k, o }) == 0; }
};

struct CommandLog : IApplicationCommandRegisterAndRemove
{
    // A multiset shows a target that was registered twice as a count of 2. Removal erases by value
    // and so takes out every copy of that target. The pointers serve as identities and are not
    // dereferenced here, so an entry may outlive its target.
    std::multiset<juce::ApplicationCommandTarget*> registered;
    void RegisterAllCommandsForTarget (juce::ApplicationCommandTarget* t) override { registered.insert (t); }
    void RemoveAllCommandsForTarget (juce::ApplicationCommandTarget* t, bool) override { registered.erase (t); }
};

struct ColourLog : IMixScreenAppAssignmentListItemNotification
{
    // A load may add entries of its own, so a test that checks one particular update clears this
    // first.
    std::vector<K> updates;
    void updateKnobColour (K k) override { updates.push_back (k); }
};

struct SecondComputer : IStudioSecondPCAppAssigner
{
    std::vector<std::pair<juce::String, int>> sent;
    void setSecondPCAppAssignment (const juce::String& app, const int& channel) override { sent.emplace_back (app, channel); }
};

struct ShellNext : INextApplicationCommandTarget
{
    // Keeps the last target that asked for its successor. The null answer ends the command chain
    // here, so a command the page does not handle goes no further.
    juce::ApplicationCommandTarget* asked = nullptr;
    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override
    {
        asked = current;
        return nullptr;
    }
};

/** A dragged application row, as the page and its strips see one: by its interface. */
struct AppRow : juce::Component, IMixScreenAppListDragDropItem
{
    explicit AppRow (juce::String n, bool second = false) : name (std::move (n)), secondComputer (second) {}
    juce::String getItemName() override { return name; }
    bool isThisItemASecondPCApp() override { return secondComputer; }
    juce::String name;
    bool secondComputer;
};

/** The system's default devices: a default output to name, calls counted. */
struct DefaultDevices : IDefaultDeviceManagement
{
    // Both playback getters that name a device read this one string, so changing it moves the
    // default and the console default together, while the recording and communications getters
    // keep returning empty names.
    juce::String playback = "Speakers";
    // Atomic, so a call arriving from another thread while the test reads a counter is not a data
    // race.
    std::atomic<int> initialised { 0 }, maxed { 0 }, resets { 0 };
    int SetDefaultDevice (juce::String, Roles, Flows) override { return 0; }
    // The comma expression counts the call and then returns 0; SetAllOlvexDefaults below uses the
    // same form to count and return true.
    int InitializeOlvexIds() override { return ++initialised, 0; }
    bool SetAllOlvexDefaults (bool) override { return ++resets, true; }
    void SetAllOlvexDeviceVolumesToMax() override { ++maxed; }
    void setDefaultDeviceByName (juce::String, Roles, Flows) override {}
    juce::String getDefaultRecordingDevice() override { return {}; }
    juce::String getDefaultCommsRecordingDevice() override { return {}; }
    juce::String getDefaultPlaybackDevice() override { return playback; }
    juce::String getDefaultPlaybackDeviceConsole() override { return playback; }
    juce::String getDefaultCommsPlaybackDevice() override { return {}; }
    std::vector<juce::String> getRecordingDevices() override { return {}; }
    std::vector<juce::String> getPlaybackDevices() override { return {}; }
    void setHardwareType (HardwareType) override {}
};

/** The real mixer as the page drives it, with its type and a count of the reload's zeroing. */
struct DevicePageMixer : RecordingMixer
{
    explicit DevicePageMixer (HardwareType type) : RecordingMixer (type) {}
    // Counts first and then forwards, so the base mixer still does its zeroing and records
    // whatever it records; the override changes nothing but the counter.
    void setAllNodeVolumesToZero() override
    {
        ++zeroed;
        RecordingMixer::setAllNodeVolumesToZero();
    }
    void stop() override
    {
        // Counted before forwarding, so the request shows up even if the base call has nothing
        // left to stop.
        ++stops;
        RecordingMixer::stop();
    }
    int zeroed = 0, stops = 0;
};

inline const char* kindName (PageKind kind)
{
    return kind == PageKind::studio ? "Studio" : kind == PageKind::mic ? "Mic"
                                                                       : "Headset";
}

// Owns everything a page is given and builds pages on request. SetUp makes the shared services but
// no page; a test calls buildPage for a page without strips, or makePage for one that has also
// been through a load. The page receives plain addresses of look, commands, next, table and
// colours, so these members have to outlive it.
class DevicePageTest : public PagesOverTheHub
{
protected:
    void SetUp() override
    {
        PagesOverTheHub::SetUp();
        mode (OlvexDriverEventManager::mic);
        // The settings file outlives a test, so the bare key and its three suffixed forms are
        // removed both here and in TearDown; a value left behind would otherwise be read by the
        // next page.
        for (auto suffix : { "", "Mic", "Studio", "Headset" })
            SettingsFile::remove (DeviceMixerComponent::resetDevicesKey + suffix);
        // The manager and the upkeep object are made for a Mic whatever kind of page the test
        // builds later; the page's own type comes from its class and its mixer.
        manager = std::make_shared<MixerAppAssignmentsManager> (HardwareType::Mic, names, nullptr, std::make_shared<SoftwareManager>());
        upkeep = std::make_shared<DefaultDeviceSettingThread> (HardwareType::Mic, defaults, appDevices);
    }

    void TearDown() override
    {
        // The page goes first because it was handed the upkeep object, the manager and the mixer,
        // and because its destructor still reaches the command log and the model. The base class
        // takes down its part last, when nothing built on it is left.
        page.reset();
        upkeep.reset();
        manager.reset();
        mixer.reset();
        for (auto suffix : { "", "Mic", "Studio", "Headset" })
            SettingsFile::remove (DeviceMixerComponent::resetDevicesKey + suffix);
        PagesOverTheHub::TearDown();
    }

    // Maps the three page kinds to their own hardware types. A Dongle has no kind of its own, so a
    // test passes that type to buildPage as mixerType.
    static HardwareType typeOf (PageKind kind)
    {
        return kind == PageKind::studio ? HardwareType::Studio : kind == PageKind::mic ? HardwareType::Mic
                                                                                       : HardwareType::Headset;
    }

    /** A model of these strips, in order (no listening-device strip unless named). */
    static std::shared_ptr<MixerData> model (HardwareType type, std::vector<K> types)
    {
        // A new model may come with faders of its own, so they are removed before the requested
        // ones go in. The loop runs over a copy of the list because removeFader changes the
        // original while it is being walked.
        auto m = std::make_shared<MixerData> (type);
        for (auto f : std::vector (m->faders))
            m->removeFader (f);
        for (auto t : types)
            m->addNewMixScreenFader (t, MixerKnobAppUIBase::defaultKnobName (t));
        m->listeningDevice->autoSetPldDevice = false;
        return m;
    }

    /** The page as its host builds it (no strips yet): kind, size, and whether the routing table and
        application list are set. */
    DeviceMixerComponent& buildPage (PageKind kind, std::shared_ptr<MixerData> m, int width = 1200, int height = 170, bool withTable = true,
                                     HardwareType mixerType = HardwareType::None)
    {
        // A second call in one test replaces the model, the mixer and the page, so references
        // taken from the earlier page are invalid afterwards. The new page is fully constructed
        // before the assignment destroys the old one, so for a moment both exist and share the
        // same command log.
        data = std::move (m);
        // HardwareType::None means "use the kind's own type". A Headset page with mixerType Dongle
        // is how a test separates the page class from the hardware its mixer reports.
        mixer = std::make_shared<DevicePageMixer> (mixerType != HardwareType::None ? mixerType : typeOf (kind));
        DeviceMixerComponent::Services services { appDevices, defaults, nullptr };
        switch (kind)
        {
            case PageKind::studio:
                page = std::make_unique<StudioMixerComponent> (data, &look, serial, "Studio", names, manager, upkeep, nullptr, mixer, &commands,
                                                               &next, services);
                break;
            case PageKind::mic:
                page = std::make_unique<MicMixerComponent> (data, &look, serial, "Mic", names, manager, upkeep, nullptr, mixer, &commands,
                                                            &next, services);
                break;
            case PageKind::headset:
                page = std::make_unique<HeadsetMixerComponent> (data, &look, serial, "Headset", names, manager, upkeep, nullptr, mixer,
                                                                &commands, &next, services);
                break;
        }
        // With withTable false the page has neither routing table nor application list, the state
        // it is in before its host sets them.
        if (withTable)
        {
            page->setRoutingTable (&table);
            page->setAppAssignmentsList (&colours);
        }
        // Sized last: setBounds lays the page out at once, and by then the table and the list are
        // already in place.
        page->setBounds (0, 0, width, height);
        return *page;
    }

    /** The page with its strips, after the host's load. */
    DeviceMixerComponent& makePage (PageKind kind, std::vector<K> types, int width = 1200, int height = 170)
    {
        auto& p = buildPage (kind, model (typeOf (kind), std::move (types)), width, height);
        // The load is what creates the strips; buildPage alone leaves the page empty even when the
        // model has faders.
        p.UpdatedFromProfileTree (data.get(), true);
        return p;
    }

    // The strips in page order. Comparing this with modelTypes shows whether the page and its
    // model still agree after an add, a delete or a move.
    std::vector<K> stripTypes() const
    {
        std::vector<K> types;
        for (auto& s : page->getStrips())
            types.push_back (s->getKnobType());
        return types;
    }

    std::vector<K> modelTypes() const
    {
        std::vector<K> types;
        for (auto& f : data->faders)
            types.push_back (f->tolvanKnobType);
        return types;
    }

    // The page's live map, looked up again through the current page on each call, so it stays
    // valid after buildPage has replaced the page.
    std::map<K, bool>& status() { return DeviceMixerComponentTestAccess::knobStatus (*page); }

    // The same for every test of the fixture, so a setting stored under this serial is seen by
    // later tests unless it is put back.
    juce::String serial { "SN-DEVPAGE-1" };
    std::shared_ptr<DevicePageMixer> mixer;
    std::shared_ptr<MixerData> data;
    std::shared_ptr<SourceNameList> names = std::make_shared<SourceNameList>();
    std::shared_ptr<MixerAppAssignmentsManager> manager;
    std::shared_ptr<DefaultDevices> defaults = std::make_shared<DefaultDevices>();
    std::shared_ptr<Assignments> appDevices = std::make_shared<Assignments>();
    std::shared_ptr<DefaultDeviceSettingThread> upkeep;
    ColumnLog table;
    ColourLog colours;
    CommandLog commands;
    SecondComputer secondComputer;
    ShellNext next;
    // Declared last, so it is destroyed before the members it points to, even if TearDown has not
    // reset it.
    std::unique_ptr<DeviceMixerComponent> page;
};

} // namespace olvex::test
