// The control device's per-client routing: the registry of client processes, the routes of each
// mode bound to process ids, the routing of every client's output on the IO threads, and the
// activity the application reads back.
#include "AutoCF.h"
#include "CFValues.h"
#include "ControlDevice.h"
#include "KnobRoutingOutputHandler.h"

#include <os/log.h>

#include <cassert>

namespace aspl
{

using namespace olvex::mixscreen;

namespace
{
using K = olvexMixerKnobTypes;

/** Calls f (key, value) for each entry of a dictionary, in its order. */
template <typename Function>
void forEachEntry (CFDictionaryRef dictionary, Function&& f)
{
    // Keys and values are copied into parallel arrays as borrowed pointers, so the dictionary must
    // outlive the call. Since f runs on the copied arrays, no dictionary iteration is open while
    // it works.
    const CFIndex count = CFDictionaryGetCount (dictionary);
    std::vector<const void*> keys ((size_t) count), values ((size_t) count);
    CFDictionaryGetKeysAndValues (dictionary, keys.data(), values.data());
    for (CFIndex i = 0; i < count; ++i)
        f ((CFTypeRef) keys[(size_t) i], (CFTypeRef) values[(size_t) i]);
}

// Relies on the link knobs having consecutive values, as does the lane index computed in
// OnProcessClientOutput.
bool isLinkInKnob (K knob)
{
    return knob >= K::LinkIn1 && knob <= K::LinkIn4;
}
} // namespace

// The multimap gets one entry for each registration, so a process on two devices appears there
// twice but only once in pidToBundleID. A client without a bundle ID is not registered; only an
// alias can then route it or name its activity.
void ControlDevice::AddClientForRoutingOutputDevice (const Client& client, olvexMixerKnobTypes)
{
    const auto& bundleID = client.GetBundleID();
    if (bundleID.empty())
        return;
    std::lock_guard<std::mutex> lock (mappingsMutex_);
    mappings_.pidToBundleID[client.GetProcessID()] = bundleID;
    mappings_.bundleIDToPID.emplace (bundleID, client.GetProcessID());
}

void ControlDevice::RemoveClientForRoutingOutputDevice (const Client& client, olvexMixerKnobTypes knob)
{
    const auto& bundleID = client.GetBundleID();
    const SInt32 pid = client.GetProcessID();
    bool found = false;
    if (! bundleID.empty())
    {
        std::lock_guard<std::mutex> lock (mappingsMutex_);
        auto [first, last] = mappings_.bundleIDToPID.equal_range (bundleID);
        // Erases a single registration, not all that match. If pid 42 is registered on two
        // devices, the first removal leaves one entry and keeps its bundle ID known; the second
        // finds none left and forgets the pid.
        auto registration = std::find_if (first, last, [pid] (auto& entry) { return entry.second == pid; });
        if (registration != last)
        {
            found = true;
            mappings_.bundleIDToPID.erase (registration);
        }
        // A process that is a client of several per-client devices stays known until its last goes.
        auto [from, to] = mappings_.bundleIDToPID.equal_range (bundleID);
        if (std::none_of (from, to, [pid] (auto& entry) { return entry.second == pid; }))
            mappings_.pidToBundleID.erase (pid);
    }
    if (! found)
        os_log (OS_LOG_DEFAULT, "client not found for remove: %{public}s, pid: %i, knob: %i", bundleID.c_str(), (int) pid, (int) knob);
}

void ControlDevice::AddReroutableOutputHandler (const std::shared_ptr<KnobRoutingOutputHandler>& handler)
{
    std::lock_guard<std::mutex> lock (mappingsMutex_);
    reroutable_.push_back (handler);
    // A handler that arrives late catches up on the knobs that routes have already named. The lock
    // is the one held in PrepareRerouteLanes, so a knob cannot fall between this loop and that
    // one.
    for (int knob = 0; knob < kKnobCount; ++knob)
        if (rerouteLanes_[(size_t) knob])
            handler->GetWriters().Prepare ((K) knob);
    if (auto links = usb2Links_.lock())
        handler->GetWriters().PrepareLinks (links);
}

void ControlDevice::PrepareRerouteLanes (olvexMixerKnobTypes knob)
{
    // Lanes for a knob are prepared once and the flag is never cleared; handlers added later read
    // it. The caller must hold mappingsMutex_ and pass a valid knob, since the index is not
    // checked here.
    if (rerouteLanes_[(size_t) knob])
        return;
    rerouteLanes_[(size_t) knob] = true;
    for (auto& weak : reroutable_)
        if (auto handler = weak.lock())
            handler->GetWriters().Prepare (knob);
}

void ControlDevice::PublishStudioUSB2Links (const std::shared_ptr<StudioLinkState>& state)
{
    std::lock_guard<std::mutex> lock (mappingsMutex_);
    // The first state stays in use for as long as something else owns it. A new one is taken only
    // after the old one has expired.
    if (! usb2Links_.expired())
        return;
    usb2Links_ = state;
    for (auto& weak : reroutable_)
        if (auto handler = weak.lock())
            handler->GetWriters().PrepareLinks (state);
}

//==============================================================================
void ControlDevice::SetKnobRoutes (CFPropertyListRef routes)
{
    if (! isDictionary (routes))
        return;
    // There is no row for off, which has no routes.
    const std::pair<const char*, KnobRoutes*> modes[] = {
        { kMixerModeMic, &micRoutes_ },       { kMixerModeMix, &mixRoutes_ },         { kMixerModeMixScreen, &mixScreenRoutes_ },
        { kMixerModeStudio, &studioRoutes_ }, { kMixerModeStudioUSB2, &studioUSB2Routes_ },
    };
    for (auto& [name, buffer] : modes)
        SetKnobRoutesForMixerModeString (routes, name, *buffer);
}

void ControlDevice::SetKnobRoutesForMixerModeString (CFTypeRef routes, const char* modeName, KnobRoutes& buffer)
{
    const CFTypeRef table = dictionaryValue (routes, modeName);
    // A mode missing from the dictionary keeps its earlier routes. An empty table is different: it
    // goes on to publish an empty set, which clears them.
    if (! isDictionary (table))
        return;
    std::map<SInt32, olvexMixerKnobTypes> overrides;
    {
        std::lock_guard<std::mutex> lock (mappingsMutex_);
        forEachEntry ((CFDictionaryRef) table, [&] (CFTypeRef key, CFTypeRef value)
        {
            SInt32 knob = 0;
            const auto bundleID = boundedText (key, kBundleIDBound);
            // A bad entry is skipped by itself and the rest of the table still applies. The knob
            // check also keeps the index into rerouteLanes_ in range.
            if (bundleID.empty() || ! exactSInt32 (value, knob) || ! isKnob (knob))
                return;
            MapBundleIDToPIDToKnob (bundleID, (K) knob, overrides);
        });
        // The System devices get their lanes in every ring before a route can send output there.
        for (auto& [pid, knob] : overrides)
            if (knob != K::NotApplicable)
                PrepareRerouteLanes (knob);
        os_log (OS_LOG_DEFAULT, "SetKnobRoutes %lu b2ps -> %lu overrides", (unsigned long) mappings_.bundleIDToPID.size(),
                (unsigned long) overrides.size());
    }
    // Replaces the mode's routes as a whole, after the lanes are ready. The routes hold pids, not
    // bundle IDs, so a process that registers later is not covered until the routes are set again.
    buffer.Set (ClientKnobOverrides (overrides));
}

void ControlDevice::MapBundleIDToPIDToKnob (const std::string& bundleID, olvexMixerKnobTypes knob,
                                            std::map<SInt32, olvexMixerKnobTypes>& overrides)
{
    // Every process registered under the bundle ID gets the knob; repeated registrations of one
    // pid just write the same value again. If a pid is reached through two table entries, the one
    // visited later wins.
    auto [first, last] = mappings_.bundleIDToPID.equal_range (bundleID);
    for (auto it = first; it != last; ++it)
        overrides[it->second] = knob;
    // The aliases come from the keys of one dictionary, which are distinct, so a name stands for
    // one pid at most and the search can stop at the first match.
    for (auto& [pid, alias] : mappings_.pidToAlias)
        if (alias == bundleID)
        {
            overrides[pid] = knob;
            break;
        }
}

void ControlDevice::SetBundleIDAliases (CFPropertyListRef aliases)
{
    if (! isDictionary (aliases))
        return;
    std::lock_guard<std::mutex> lock (mappingsMutex_);
    // The new aliases replace the old set rather than adding to it. Routes already published keep
    // their pids, so a new alias affects routing only at the next SetKnobRoutes.
    mappings_.pidToAlias.clear();
    forEachEntry ((CFDictionaryRef) aliases, [&] (CFTypeRef key, CFTypeRef value)
    {
        SInt32 pid = 0;
        const auto bundleID = boundedText (key, kBundleIDBound);
        // The dictionary maps bundle ID to pid and the map is the reverse, so if two names give
        // the same pid, the last one visited stays.
        if (! bundleID.empty() && exactSInt32 (value, pid) && pid > 0)
            mappings_.pidToAlias[pid] = bundleID;
    });
}

//==============================================================================
void ControlDevice::OnProcessClientOutput (const Client& client, olvexMixerKnobTypes deviceKnob, KnobRingWriters& writers, Float64 sampleTime,
                                           const Float32* samples, UInt32 frameCount)
{
    const SInt32 pid = client.GetProcessID();
    // Loaded once, so the route lookup and the choice of writer below agree even if the mode
    // changes during the call.
    const MixerMode mode = mixerMode_.load();

    K knob = deviceKnob;
    // Only output from a System device can be sent elsewhere; output on other knobs stays where it
    // was played. If the mode is off or the pid has no route, the System knob stands.
    if (knob == K::System)
        if (auto* routes = getMixerModeOverrides (mode))
        {
            // The read handle lasts only for this block, so the routes are not held during mixing.
            const auto read = routes->Get();
            const K routed = read->getKnobTypeForClientPID (pid);
            if (routed != K::NotApplicable)
                knob = routed;
        }

    RingWriter* writer = nullptr;
    // In this mode only the link knobs have a destination, with LinkIn1 at index 0. Any other knob
    // leaves writer null, so its samples are not mixed, though the activity is still recorded.
    if (mode == MixerMode::studioUSB2)
        writer = isLinkInKnob (knob) ? writers.GetLink ((int) knob - (int) K::LinkIn1) : nullptr;
    else
        writer = writers.Get (knob);
    // The stream's volume and mute are the application's to apply; the output is added as it came.
    if (writer != nullptr)
        writer->Mix (samples, frameCount, sampleTime);

    // Taking the token works as a lock that never waits. If another thread has the table, the
    // exchange gives null and this record is dropped, so the IO thread is not held up.
    if (auto* table = activityToken_.exchange (nullptr))
    {
        // This is the knob after routing, so the application sees where the output went and not
        // which device it was played on.
        table->recordClientOutput (pid, knob);
        [[maybe_unused]] auto* previous = activityToken_.exchange (table);
        assert (previous == nullptr);
    }
}

CFPropertyListRef ControlDevice::GetKnobClients()
{
    std::vector<std::pair<std::string, SInt32>> pairs;
    // If an IO thread has the table at this moment, the reply is an empty dictionary and the
    // records stay for the next call.
    if (auto* table = activityToken_.exchange (nullptr))
    {
        {
            // Waiting for this lock while holding the token does not stall the IO threads; they
            // find the token null and move on.
            std::lock_guard<std::mutex> lock (mappingsMutex_);
            table->iterateClientActivity ([&] (SInt32 pid, K knob)
            {
                // A registered bundle ID takes precedence over an alias. A pid that has neither is
                // left out of the reply.
                auto bundle = mappings_.pidToBundleID.find (pid);
                if (bundle != mappings_.pidToBundleID.end())
                    pairs.emplace_back (bundle->second, (SInt32) knob);
                else if (auto alias = mappings_.pidToAlias.find (pid); alias != mappings_.pidToAlias.end())
                    pairs.emplace_back (alias->second, (SInt32) knob);
            });
            // Clears the records just read and makes one slot for each registered process, so
            // three processes give three slots. The table starts with no slots, so nothing is
            // recorded before the first call has sized it.
            table->reset ((SInt32) mappings_.pidToBundleID.size());
        }
        [[maybe_unused]] auto* previous = activityToken_.exchange (table);
        assert (previous == nullptr);
    }

    auto_cf<CFMutableDictionaryRef> reply (
        CFDictionaryCreateMutable (kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    // The reply has one knob for each bundle ID. If two processes share an ID, the later pair
    // replaces the earlier one.
    for (auto& [bundleID, knob] : pairs)
    {
        auto_cf<CFStringRef> key (makeCFString (bundleID));
        auto_cf<CFNumberRef> value (CFNumberCreate (kCFAllocatorDefault, kCFNumberSInt32Type, &knob));
        CFDictionarySetValue (reply.get(), key.get(), value.get());
    }
    // The caller gets a deep mutable copy of its own.
    auto_cf<CFDataRef> data (CFPropertyListCreateData (kCFAllocatorDefault, reply.get(), kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
    if (! data)
        return nullptr;
    return CFPropertyListCreateWithData (kCFAllocatorDefault, data.get(), kCFPropertyListMutableContainersAndLeaves, nullptr, nullptr);
}

} // namespace aspl
