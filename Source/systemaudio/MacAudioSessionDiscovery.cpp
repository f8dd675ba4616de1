/*
 * Finds out which applications play on which knob and translates between bundle identifiers,
 * display names and channel names. KnobOutputActivityDebounced reads the control device and holds
 * each report for a short time; the listing functions turn its identifiers into names and store
 * them in MacAppBundleIDNameMap. Session lookups go the other way through the same map, so a
 * display name is resolved only once it has been entered there. Listing and lookup both take a new
 * reading and so both update the one shared activity.
 */
#include "MacAudioSessionDiscovery.h"

#include "CFSupport.h"
#include "CoreAudioUtilities.h"
#include "MacAppDeviceAssignments.h"
#include "common/Clock.h"

#include <AppEnvironment/DesktopEntries.h>
#include <AppKit/AppKit.h>
#include <CoreAudio/CoreAudio.h>
#include <CoreServices/CoreServices.h>
#include <OlvexMixScreenProtocol.h>

#include <cstdio>
#include <optional>

namespace proto = olvex::mixscreen;

namespace
{
constexpr AudioObjectPropertyAddress kKnobClientsAddress { proto::kKnobClientsProperty, kAudioObjectPropertyScopeGlobal,
                                                           kAudioObjectPropertyElementMain };
constexpr int kHighestKnob = 16;

// Gives an empty reference when the control device is absent or the read fails, which mergeFresh
// accepts as no activity. The property hands over a Core Foundation object that the caller must
// release, so Owned takes it.
olvex::cf::Owned<CFTypeRef> readKnobClients()
{
    AudioObjectID control = kAudioObjectUnknown;
    auto uid = olvex::cf::makeString (proto::kControlDeviceUID);
    if (getAudioDeviceFromUID (uid.get(), &control) != noErr || control == kAudioObjectUnknown)
        return {};
    CFTypeRef reply = nullptr;
    UInt32 size = sizeof (reply);
    if (AudioObjectGetPropertyData (control, &kKnobClientsAddress, 0, nullptr, &size, &reply) != noErr)
        return {};
    return olvex::cf::Owned<CFTypeRef> (reply);
}

/** The application URLs Launch Services knows for a bundle identifier, as paths. */
std::vector<std::string> applicationPaths (const std::string& bundleID)
{
    std::vector<std::string> paths;
    auto id = olvex::cf::makeString (bundleID);
    olvex::cf::Owned<CFArrayRef> urls (LSCopyApplicationURLsForBundleIdentifier (id.get(), nullptr));
    // Launch Services answers null when it knows no application for the identifier; callers see
    // that as an empty list.
    if (! urls)
        return paths;
    for (CFIndex i = 0; i < CFArrayGetCount (urls.get()); ++i)
    {
        olvex::cf::Owned<CFStringRef> path (CFURLCopyFileSystemPath ((CFURLRef) CFArrayGetValueAtIndex (urls.get(), i), kCFURLPOSIXPathStyle));
        paths.push_back (CFStringToCPPString (path.get()));
    }
    return paths;
}

olvex::cf::Owned<CFBundleRef> bundleAt (const std::string& path)
{
    auto text = olvex::cf::makeString (path);
    olvex::cf::Owned<CFURLRef> url (CFURLCreateWithFileSystemPath (nullptr, text.get(), kCFURLPOSIXPathStyle, true));
    return olvex::cf::Owned<CFBundleRef> (url ? CFBundleCreate (nullptr, url.get()) : nullptr);
}

std::string infoText (CFBundleRef bundle, const char* key)
{
    auto cfKey = olvex::cf::makeString (key);
    auto value = CFBundleGetValueForInfoDictionaryKey (bundle, cfKey.get());
    // The value is borrowed from the bundle and must not be released. Its type is checked because
    // an Info.plist entry may be something other than text.
    return value != nullptr && CFGetTypeID (value) == CFStringGetTypeID() ? CFStringToCPPString ((CFStringRef) value) : std::string();
}

/** The application that owns a bundle identifier: a helper nested in another application's bundle
    resolves to the outer application. */
std::string ownerOf (const std::string& bundleID)
{
    // This WebKit process does not live inside Safari's bundle, so the path search below could not
    // lead to Safari.
    if (bundleID == "com.apple.WebKit.GPU")
        return "com.apple.Safari";
    auto paths = applicationPaths (bundleID);
    if (paths.empty())
        return bundleID;
    // The first ".app" marks the outermost bundle. In "/Applications/A.app/Contents/B.app" it is
    // found at 15, and the first 19 characters give "/Applications/A.app". The path
    // "/Applications/A.app" itself ends at 19, so that identifier is already the owner and is
    // returned unchanged.
    const auto cut = paths.front().find (".app");
    if (cut == std::string::npos || cut + 4 >= paths.front().size())
        return bundleID;
    if (auto bundle = bundleAt (paths.front().substr (0, cut + 4)))
        if (auto outer = CFBundleGetIdentifier (bundle.get()))
            return CFStringToCPPString (outer);
    return bundleID;
}
} // namespace

KnobOutputActivityDebounced& KnobOutputActivityDebounced::getInstance()
{
    static KnobOutputActivityDebounced instance;
    return instance;
}

void KnobOutputActivityDebounced::mergeFresh (CFTypeRef reply, double now, std::map<std::string, std::pair<double, int>>& into)
{
    if (reply == nullptr || CFGetTypeID (reply) != CFDictionaryGetTypeID())
        return;
    auto dictionary = (CFDictionaryRef) reply;
    const auto count = CFDictionaryGetCount (dictionary);
    // CFDictionaryGetKeysAndValues fills the arrays without knowing their size, so both must have
    // room for the full count beforehand.
    std::vector<const void*> keys ((size_t) count), values ((size_t) count);
    CFDictionaryGetKeysAndValues (dictionary, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        SInt32 knob = -1;
        // A bad entry is skipped by itself and the rest still count. CFNumberGetValue returns
        // false when the conversion loses information, so a knob of 3.5 is dropped, as is 17,
        // while 0 and 16 pass.
        if (keys[i] == nullptr || CFGetTypeID (keys[i]) != CFStringGetTypeID() || values[i] == nullptr
            || CFGetTypeID (values[i]) != CFNumberGetTypeID() || ! CFNumberGetValue ((CFNumberRef) values[i], kCFNumberSInt32Type, &knob)
            || knob < 0 || knob > kHighestKnob)
            continue;
        into[CFStringToCPPString ((CFStringRef) keys[i])] = { now, (int) knob };
    }
}

// Since the plug-in reports only what played since the last read, a second call right after the
// first may get an empty reply. The held activity fills that gap, so both callers see the same
// applications.
std::map<std::string, int> KnobOutputActivityDebounced::get()
{
    // Monotonic: a wall clock set back would keep applications listed that long.
    const double now = (double) olvex::Clock::get().nowMs() / 1000.0;
    std::map<std::string, std::pair<double, int>> fresh;
    auto reply = readKnobClients();
    mergeFresh (reply.get(), now, fresh);
    std::map<std::string, int> reported;
    for (auto& [bundleID, seen] : fresh)
        reported[bundleID] = seen.second;
    // Only the fresh reading goes in here, without the held entries, whose knob may be out of
    // date.
    MacAppDeviceAssignmentSingletonBase::resendWhereRoutesAreNotInEffect (reported);

    std::map<std::string, Seen> merged;
    // Fresh reports enter first, so an application that moved to another knob shows the new one at
    // once.
    for (auto& [bundleID, seen] : fresh)
        merged[bundleID] = { seen.first, seen.second };
    // An entry last seen at 10.0 s is still kept at 11.9 s and gone at 12.0 s. Keeping it does not
    // renew lastSeen, so the hold cannot extend itself.
    for (auto& [bundleID, seen] : activity)
        if (merged.count (bundleID) == 0 && now - seen.lastSeen < kHoldSeconds)
            merged[bundleID] = seen;
    // Replacing the whole map is what drops the expired entries.
    activity = std::move (merged);

    std::map<std::string, int> knobs;
    for (auto& [bundleID, seen] : activity)
        knobs[bundleID] = seen.knob;
    return knobs;
}

namespace
{
/** The running applications are read once per refresh, when the first name needs them: reading
    them walks every process. */
std::string nameFor (const std::string& bundleID, std::optional<std::vector<NSRunningApplication>>& running)
{
    // Tries sources in order: the running application's localized name, the names in the bundle on
    // disk, the desktop entry, and last the identifier itself, so the result is not empty for a
    // known identifier.
    const auto owner = ownerOf (bundleID);
    if (! running)
        running = NSWorkspace::sharedWorkspace().runningApplications();
    for (auto& app : *running)
        if (app.bundleIdentifier() == owner)
            return app.localizedName();
    // Covers an application that has quit but is still held in the activity: its name can be read
    // from its installed bundle.
    if (auto paths = applicationPaths (owner); ! paths.empty())
        if (auto bundle = bundleAt (paths.front()))
        {
            if (auto name = infoText (bundle.get(), "CFBundleDisplayName"); ! name.empty())
                return name;
            if (auto name = infoText (bundle.get(), "CFBundleName"); ! name.empty())
                return name;
        }
    // On this platform the plug-in reports programs by their application id.
    if (auto name = olvex::appenv::desktopEntryNameForApplicationID (bundleID))
        return *name;
    return bundleID;
}
} // namespace

// Works the name out anew on each call; it neither consults nor fills MacAppBundleIDNameMap.
std::string displayNameForBundleID (const std::string& bundleID)
{
    std::optional<std::vector<NSRunningApplication>> running;
    return nameFor (bundleID, running);
}

std::vector<juce::String> getActiveOutputAppDisplayNames()
{
    auto activity = KnobOutputActivityDebounced::getInstance().get();
    auto& names = MacAppBundleIDNameMap::getInstance();
    std::vector<juce::String> result;
    // Shared by the whole loop, so the process list is fetched at most once, and not at all when
    // the map already has each name.
    std::optional<std::vector<NSRunningApplication>> running;
    for (auto& [bundleID, knob] : activity)
    {
        auto name = names.displayNameFor (bundleID);
        if (! name)
        {
            name = nameFor (bundleID, running);
            names.add (bundleID, *name);
        }
        result.emplace_back (juce::String::fromUTF8 (name->c_str()));
    }
    return result;
}

juce::String channelNameForKnob (int knob)
{
    // Knobs 0 and 7 share one name. Knobs 1, 2 and 10 to 16 pass mergeFresh but have no channel,
    // so they give an empty string.
    switch (knob)
    {
        case 0: return "System";
        case 3: return "Chat";
        case 4: return "Music";
        case 5: return "Game";
        case 6: return "Browser";
        case 7: return "System";
        case 8: return "Aux 1";
        case 9: return "Aux 2";
        default: return {};
    }
}

juce::String getDeviceNameForSession (const juce::String& session)
{
    auto activity = KnobOutputActivityDebounced::getInstance().get();
    auto found = activity.find (session.toStdString());
    // Sessions are known by their display names; the activity by bundle identifier.
    if (found == activity.end())
        if (auto bundleID = MacAppBundleIDNameMap::getInstance().bundleIDFor (session.toStdString()))
            found = activity.find (*bundleID);
    // A session that is not in the activity counts as knob 0 and gives "System"; one found on a
    // knob without a channel gives an empty string.
    return channelNameForKnob (found != activity.end() ? found->second : 0);
}

std::vector<juce::String> MacAudioSessionDiscovery::getSessions()
{
    return getActiveOutputAppDisplayNames();
}

std::vector<juce::String> MacAudioSessionDiscovery::getActiveSessions()
{
    return getActiveOutputAppDisplayNames();
}

// Logs the request and answers with an empty list for any knob and device.
std::vector<juce::String> MacAudioSessionDiscovery::getAudioSessionsForDevice (const juce::String& knob, const juce::String& device)
{
    std::printf ("MacAudioSessionDiscovery::getAudioSessionsForDevice:(%p), knob: %s, device: %s\n", (void*) this, knob.toRawUTF8(),
                 device.toRawUTF8());
    return {};
}

juce::String MacAudioSessionDiscovery::getOlvexDeviceForAudioSession (const juce::String& hardware, const juce::String& session)
{
    auto result = getDeviceNameForSession (session);
    // A session on knob 3 with hardware "X" gives "Chat(X)". An empty channel name stays empty, so
    // callers do not get a bare "(X)".
    if (result.isNotEmpty())
        result << "(" << hardware << ")";
    std::printf ("MacAudioSessionDiscovery::getOlvexDeviceForAudioSession:(%p), hw: %s, session: %s -> %s\n", (void*) this,
                 hardware.toRawUTF8(), session.toRawUTF8(), result.toRawUTF8());
    return result;
}

juce::String MacAudioSessionDiscovery::getDeviceForAudioSession (const juce::String& session)
{
    return getDeviceNameForSession (session);
}
