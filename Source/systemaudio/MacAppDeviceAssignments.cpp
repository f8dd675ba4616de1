/*
 * Keeps which mixer channel each application plays on, per device, and sends those routes to the
 * audio plug-in's control device. Tables are keyed by display name; routesByMode() translates the
 * names to bundle IDs and groups the routes by mixer mode, and sendAssignmentsToASP() writes the
 * result as one dictionary. Each write also arms a timer on the main queue, whose check leads to
 * another send when an application is reported on the System knob although a table routes it
 * elsewhere. All live tables register in one shared list, which the resends walk.
 */
#include "MacAppDeviceAssignments.h"

#include "CFSupport.h"
#include "CoreAudioUtilities.h"
#include "MacAudioSessionDiscovery.h"
#include "OlvexDeviceHub.h"

#include <Foundation/NSLog.h>
#include <dispatch/dispatch.h>
#include <OlvexMixScreenProtocol.h>
#include <os/log.h>

#include <algorithm>
#include <array>

namespace proto = olvex::mixscreen;

namespace
{
constexpr AudioObjectPropertyAddress kRoutesAddress { proto::kKnobRoutesProperty, kAudioObjectPropertyScopeGlobal,
                                                      kAudioObjectPropertyElementMain };
constexpr AudioObjectPropertyAddress kAliasesAddress { proto::kBundleIDAliasesProperty, kAudioObjectPropertyScopeGlobal,
                                                       kAudioObjectPropertyElementMain };

// In the order the modes appear in 'ovnr'.
constexpr std::array<const char*, 5> kModeKeys { proto::kMixerModeMix, proto::kMixerModeMic, proto::kMixerModeMixScreen,
                                                 proto::kMixerModeStudio, proto::kMixerModeStudioUSB2 };

// Several device names can share a mode: "Mic" and "OLVEX Mic" both give kMixerModeMic. The
// comparison is exact, so a name in another spelling has no mode.
struct DeviceMode
{
    const char* deviceName;
    const char* mode;
};
constexpr DeviceMode kDeviceModes[] = {
    { "Mic", proto::kMixerModeMic },
    { "OLVEX Mic", proto::kMixerModeMic },
    { "OLVEX Mix", proto::kMixerModeMix },
    { "Mix Screen", proto::kMixerModeMixScreen },
    { "OLVEX Mix Screen", proto::kMixerModeMixScreen },
    { "Studio", proto::kMixerModeStudio },
    { "OLVEX Studio", proto::kMixerModeStudio },
    { "studioUSB2", proto::kMixerModeStudioUSB2 },
};

// Alternative labels lead to the same number: "Aux 1" and "Aux 1 / Hardware" are both 8.
struct ChannelName
{
    const char* name;
    int channel;
};
constexpr ChannelName kChannels[] = {
    { "Mic", 1 },
    { "Chat", 3 },
    { "Music", 4 },
    { "Game", 5 },
    { "Browser", 6 },
    { "System", 7 },
    { "Aux 1 / Hardware", 8 },
    { "Aux 1", 8 },
    { "Aux 2 / Hardware", 9 },
    { "Aux 2", 9 },
    { "Link Out", 13 },
    { "Link 2 Out", 14 },
    { "Link 3 Out", 15 },
    { "Link 4 Out", 16 },
};

// Null means that the name belongs to no mode; callers have to test for it before they call
// modeIndex().
const char* modeForDevice (const std::string& deviceName)
{
    for (auto& entry : kDeviceModes)
        if (deviceName == entry.deviceName)
            return entry.mode;
    return nullptr;
}

// Compares the text, not the pointers, and gives kModeKeys.size() when nothing matches; mode must
// not be null. routesByMode() uses the result as an index unchecked, which holds because each mode
// in kDeviceModes is also in kModeKeys. A mode added to the one has to be added to the other.
size_t modeIndex (const char* mode)
{
    return (size_t) (std::find_if (kModeKeys.begin(), kModeKeys.end(), [mode] (const char* key) { return std::string (key) == mode; })
                     - kModeKeys.begin());
}

constexpr int kSystemKnob = (int) olvexMixerKnobTypes::System;
constexpr int kNoKnob = (int) olvexMixerKnobTypes::NotApplicable; // the plug-in keeps the device's knob

// A static inside the function exists as soon as the first table's constructor asks for it,
// whatever the order of static initialisation. It is also complete before any static table is, so
// it is destroyed after them and their destructors can still use it.
std::vector<MacAppDeviceAssignmentSingletonBase*>& liveTables()
{
    static std::vector<MacAppDeviceAssignmentSingletonBase*> tables;
    return tables;
}
} // namespace

//==============================================================================
MacAppBundleIDNameMap& MacAppBundleIDNameMap::getInstance()
{
    static MacAppBundleIDNameMap map;
    return map;
}

std::optional<std::string> MacAppBundleIDNameMap::displayNameFor (const std::string& bundleID) const
{
    if (auto found = namesByBundleID.find (bundleID); found != namesByBundleID.end())
        return found->second;
    return std::nullopt;
}

std::optional<std::string> MacAppBundleIDNameMap::bundleIDFor (const std::string& displayName) const
{
    if (auto found = bundleIDsByName.find (displayName); found != bundleIDsByName.end())
        return found->second;
    return std::nullopt;
}

// The last call wins in each direction. If a bundle ID gets a second display name,
// displayNameFor() gives the new one, while bundleIDFor() still finds the ID under both, so
// assignments stored under the old name keep their route.
void MacAppBundleIDNameMap::add (const std::string& bundleID, const std::string& displayName)
{
    namesByBundleID[bundleID] = displayName;
    bundleIDsByName[displayName] = bundleID;
}

//==============================================================================
MacAppDeviceAssignmentSingletonBase::MacAppDeviceAssignmentSingletonBase()
{
    table.max_load_factor (1.0f);
    // Registers the table for the static functions that check or resend all tables; the destructor
    // takes it out again, so the list holds no dangling pointer.
    liveTables().push_back (this);
}

MacAppDeviceAssignmentSingletonBase::~MacAppDeviceAssignmentSingletonBase()
{
    auto& tables = liveTables();
    tables.erase (std::remove (tables.begin(), tables.end(), this), tables.end());
}

// An application may have several entries, but only one per device name. Channel 4 and then 5 for
// the same application on "Mic" leaves one entry with 5; a following 4 on "Studio" adds a second
// entry.
void MacAppDeviceAssignmentSingletonBase::insertOrReplaceAssignment (const std::string& application, const Assignment& assignment)
{
    std::lock_guard<std::mutex> guard (lock);
    auto [first, last] = table.equal_range (application);
    for (auto it = first; it != last; ++it)
        if (it->second.deviceName == assignment.deviceName)
        {
            it->second.channel = assignment.channel;
            return;
        }
    table.emplace (application, assignment);
}

std::optional<int> MacAppDeviceAssignmentSingletonBase::channelOn (const std::string& application, const std::string& deviceName) const
{
    std::lock_guard<std::mutex> guard (lock);
    auto [first, last] = table.equal_range (application);
    for (auto it = first; it != last; ++it)
        if (it->second.deviceName == deviceName)
            return it->second.channel;
    return std::nullopt;
}

// Returns a copy, so callers can loop over it without holding the lock and may change the table
// meanwhile. The mutex is not recursive, so calling insertOrReplaceAssignment() with the lock held
// would deadlock.
std::vector<std::pair<std::string, MacAppDeviceAssignmentSingletonBase::Assignment>> MacAppDeviceAssignmentSingletonBase::entries() const
{
    std::lock_guard<std::mutex> guard (lock);
    return { table.begin(), table.end() };
}

// An application on "OLVEX Mic" with channel 4 ends up as routes[1][bundle ID] = 4, as
// kMixerModeMic is second in kModeKeys. Applications whose bundle ID is not known yet are left out
// but stay in the table, so a later send includes them once the name map has them. The repeated
// route check passes false, which keeps it from logging unknown devices each time.
MacAppDeviceAssignmentSingletonBase::ModeRoutes MacAppDeviceAssignmentSingletonBase::routesByMode (bool logUnknownDevices) const
{
    ModeRoutes routes;
    auto& names = MacAppBundleIDNameMap::getInstance();
    for (auto& [application, assignment] : entries())
    {
        auto bundleID = names.bundleIDFor (application);
        if (! bundleID)
            continue;
        const char* mode = modeForDevice (assignment.deviceName);
        if (mode == nullptr)
        {
            if (logUnknownDevices)
                os_log (OS_LOG_DEFAULT, "unknown olvex hw name: %s", assignment.deviceName.c_str());
            continue;
        }
        routes[modeIndex (mode)][*bundleID] = assignment.channel;
    }
    return routes;
}

// Writes a dictionary of mode to bundle ID to channel number. Modes without routes are left out,
// and if none has any, nothing is written and the route check is not armed.
void MacAppDeviceAssignmentSingletonBase::sendAssignmentsToASP()
{
    const auto routes = routesByMode (true);
    olvex::cf::Owned<CFMutableDictionaryRef> value (
        CFDictionaryCreateMutable (nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    for (size_t i = 0; i < kModeKeys.size(); ++i)
    {
        if (routes[i].empty())
            continue;
        olvex::cf::Owned<CFMutableDictionaryRef> mode (
            CFDictionaryCreateMutable (nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        // The dictionary retains its keys and values through the CFType callbacks, so the
        // temporary string and number may be released at the end of the statement.
        for (auto& [bundleID, channel] : routes[i])
            CFDictionarySetValue (mode.get(), olvex::cf::makeString (bundleID).get(), olvex::cf::makeNumber ((SInt32) channel).get());
        CFDictionarySetValue (value.get(), olvex::cf::makeString (kModeKeys[i]).get(), mode.get());
    }
    if (CFDictionaryGetCount (value.get()) == 0)
        return;

    // Without the control device the send is dropped, but the table keeps its entries for
    // resendAllAfterControlDeviceReturned().
    AudioObjectID control = kAudioObjectUnknown;
    auto uid = olvex::cf::makeString (proto::kControlDeviceUID);
    if (getAudioDeviceFromUID (uid.get(), &control) != noErr || control == kAudioObjectUnknown)
        return;

    NSLog ("ROUTING %@", value.get());
    // The property's data is the dictionary reference itself, hence the size of a pointer; value
    // owns the dictionary until the call is over.
    CFDictionaryRef written = value.get();
    AudioObjectSetPropertyData (control, &kRoutesAddress, 0, nullptr, sizeof (written), &written);
    armRouteCheck();
}

// Leaves out routes to System, because an application reported there could not be told from an
// unrouted one, and routes that set no knob. The rest is narrowed to the hub's current mode; a
// mode without a name or outside kModeKeys gives an empty map.
std::map<std::string, int> MacAppDeviceAssignmentSingletonBase::routesAwayFromSystemInCurrentMode() const
{
    auto routes = routesByMode (false);
    for (auto& mode : routes)
        std::erase_if (mode, [] (auto& route) { return route.second == kSystemKnob || route.second == kNoKnob; });
    // Only a table with such routes asks the hub: without one nothing needs it.
    if (std::all_of (routes.begin(), routes.end(), [] (auto& mode) { return mode.empty(); }))
        return {};
    const char* current = OlvexDriverEventManager::modeName (OlvexDeviceHub::current().getCurrentMode());
    const auto index = current != nullptr ? modeIndex (current) : kModeKeys.size();
    return index < kModeKeys.size() ? routes[index] : std::map<std::string, int>();
}

// Compares the knobs reported per bundle ID with each table. If a table routes an application to
// channel 4 but it is reported on System, that table is sent again.
void MacAppDeviceAssignmentSingletonBase::resendWhereRoutesAreNotInEffect (const std::map<std::string, int>& reported)
{
    for (auto* table : liveTables())
    {
        const auto routes = table->routesAwayFromSystemInCurrentMode();
        for (auto& [bundleID, knob] : reported)
            if (knob == kSystemKnob && routes.count (bundleID) > 0)
            {
                os_log (OS_LOG_DEFAULT, "%s plays unrouted: routes sent again", bundleID.c_str());
                table->sendAssignmentsToASP();
                // One send carries the whole table, so further mismatches need no send of their
                // own.
                break;
            }
    }
}

// The timer is created at the first call and reused. Each later call replaces its schedule, so the
// next check comes one full interval after the latest send and the timers do not add up.
void MacAppDeviceAssignmentSingletonBase::armRouteCheck()
{
    struct Timer
    {
        Timer() : source (dispatch_source_create (DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue()))
        {
            dispatch_source_set_event_handler (source, [] {
                // Reading the activity is what looks at the routes (resendWhereRoutesAreNotInEffect).
                const auto& tables = liveTables();
                // The activity is read only while some table has a route that could be missing in
                // the current mode.
                if (std::any_of (tables.begin(), tables.end(), [] (auto* table) { return ! table->routesAwayFromSystemInCurrentMode().empty(); }))
                    KnobOutputActivityDebounced::getInstance().get();
            });
            // A dispatch source is created suspended; it is resumed only after its handler is set.
            dispatch_resume (source);
        }
        ~Timer()
        {
            dispatch_source_cancel (source);
            dispatch_release (source);
        }
        dispatch_source_t source;
    };
    static Timer timer;
    // From each send on, on the clock in use then.
    const auto interval = (uint64_t) kRouteCheckIntervalMs * NSEC_PER_MSEC;
    dispatch_source_set_timer (timer.source, dispatch_time (DISPATCH_TIME_NOW, (int64_t) interval), interval, 0);
}

void MacAppDeviceAssignmentSingletonBase::PIDChanged (int pid)
{
    // Remembered before the write, so that a process ID whose write fails is still sent by
    // resendAllAfterControlDeviceReturned().
    lastPid = pid;
    pidSent = true;
    auto number = olvex::cf::makeNumber ((SInt32) pid);
    auto value = olvex::cf::makeDictionary ({ { kAliasedBundleID, number.get() } });
    CFDictionaryRef written = value.get();
    const auto status = AudioObjectSetPropertyData (OlvexDeviceHub::current().getControlDevice(), &kAliasesAddress, 0, nullptr,
                                                    sizeof (written), &written);
    if (status != noErr)
        os_log (OS_LOG_DEFAULT, "Failed to send routing aliases: %x", (unsigned) status);
}

void MacAppDeviceAssignmentSingletonBase::resendAllAfterControlDeviceReturned()
{
    for (auto* table : liveTables())
    {
        table->sendAssignmentsToASP();
        // A table that was never given a process ID has none to repeat, and must not send an alias
        // for a made-up one.
        if (table->pidSent)
            table->PIDChanged (table->lastPid);
    }
}

//==============================================================================
MacMixAppDeviceAssignmentsSingleton& MacMixAppDeviceAssignmentsSingleton::getInstance()
{
    static MacMixAppDeviceAssignmentsSingleton instance;
    return instance;
}

MacMixScreenAppDeviceAssignmentsSingleton& MacMixScreenAppDeviceAssignmentsSingleton::getInstance()
{
    static MacMixScreenAppDeviceAssignmentsSingleton instance;
    return instance;
}

// Matches the label exactly. No value makes the setter below refuse the request.
std::optional<int> MacMixScreenAppDeviceAssignmentsSingleton::channelForName (const juce::String& channelName)
{
    for (auto& entry : kChannels)
        if (channelName == entry.name)
            return entry.channel;
    return std::nullopt;
}

// Folds the names of one device into a single spelling, so that "OLVEX Mic" and "Mic" share a
// table entry instead of competing for the same mode. The headset names have no mode of their own
// and would be skipped by routesByMode(); as "Mix Screen" they are routed. Other names pass
// unchanged.
std::string MacMixScreenAppDeviceAssignmentsSingleton::storedDeviceName (const juce::String& device)
{
    if (device == "OLVEX Mic")
        return "Mic";
    if (device == "OLVEX Studio")
        return "Studio";
    if (device.isEmpty() || device == "OLVEX Headset" || device == "OLVEX Headset Wireless" || device == "OLVEX Mix Screen")
        return "Mix Screen";
    return device.toStdString();
}

// False means an unknown channel, with nothing stored or sent. True means that the assignment is
// stored, not that the control device has taken it.
bool MacMixScreenAppDeviceAssignmentsSingleton::setApplicationAudioOutputToThisOLVEXDevice (const juce::String& application,
                                                                                            const juce::String& channel,
                                                                                            const juce::String& device, bool)
{
    auto number = channelForName (channel);
    if (! number)
        return false;
    insertOrReplaceAssignment (application.toStdString(), { storedDeviceName (device), *number });
    sendAssignmentsToASP();
    return true;
}

// Turns a system device name into a channel: in "Music (OLVEX Mix Screen)" the suffix starts at 5,
// which leaves "Music". A name without the suffix is used whole.
void MacMixScreenAppDeviceAssignmentsSingleton::setApplicationAudioOutputToThisDevice (const juce::String& application,
                                                                                       const juce::String& osDeviceName, bool flag)
{
    const int cut = osDeviceName.lastIndexOfIgnoreCase (" (OLVEX");
    const auto channelName = cut >= 0 ? osDeviceName.substring (0, cut) : osDeviceName;

    // The new channel applies to each device the application already has an entry for, except
    // studioUSB2. An application with no such entry gets one for "Mix Screen".
    std::vector<std::string> devices;
    for (auto& [name, assignment] : entries())
        if (name == application.toStdString() && assignment.deviceName != "studioUSB2")
            devices.push_back (assignment.deviceName);
    if (devices.empty())
        devices.push_back ("Mix Screen");

    // A name that is no mixer channel, such as that of ordinary speakers, is refused by the first
    // call, and the application goes to "System", which kChannels does contain.
    for (auto& device : devices)
        if (! setApplicationAudioOutputToThisOLVEXDevice (application, channelName, juce::String (device), flag))
            setApplicationAudioOutputToThisOLVEXDevice (application, "System", juce::String (device), flag);
}

std::vector<juce::String> MacMixScreenAppDeviceAssignmentsSingleton::getApplicationDisplayNames()
{
    return getActiveOutputAppDisplayNames();
}

//==============================================================================
bool MacAppDeviceAssignments::setApplicationAudioOutputToThisOLVEXDevice (const juce::String& application, const juce::String& channel,
                                                                          const juce::String& device, bool flag)
{
    // This class forwards to the singleton, so all its instances work on the same table.
    return MacMixScreenAppDeviceAssignmentsSingleton::getInstance().setApplicationAudioOutputToThisOLVEXDevice (application, channel,
                                                                                                                device, flag);
}

void MacAppDeviceAssignments::olvexAppSetToDefaultDevices (bool flag)
{
    MacMixScreenAppDeviceAssignmentsSingleton::getInstance().olvexAppSetToDefaultDevices (flag);
}

void MacAppDeviceAssignments::setApplicationAudioOutputToThisDevice (const juce::String& application, const juce::String& device, bool flag)
{
    MacMixScreenAppDeviceAssignmentsSingleton::getInstance().setApplicationAudioOutputToThisDevice (application, device, flag);
}

std::vector<juce::String> MacAppDeviceAssignments::getApplicationDisplayNames()
{
    return MacMixScreenAppDeviceAssignmentsSingleton::getInstance().getApplicationDisplayNames();
}
