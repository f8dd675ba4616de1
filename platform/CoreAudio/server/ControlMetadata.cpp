/*
 * Publishes the audio devices of a plug-in as PipeWire metadata and carries reads and writes of
 * their custom properties from other clients back to them. PipeWire callbacks and HAL notices only
 * record what happened under the mutex and wake the control thread, where serve() takes the queues
 * over, performs the accesses and writes descriptions, change counts and state. Replies to writes
 * are held until answerSets(), so a client has the new descriptions before its answer. create()
 * comes before serving, and destroy() before the destructor, which removes the device listeners
 * that destroy() leaves in place.
 */
#include "ControlMetadata.h"

#include <CoreAudio/CoreAudio.h>
#include <pipewire/impl-metadata.h>
#include <pipewire/pipewire.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace casim::server
{
namespace
{
AudioObjectPropertyAddress global (AudioObjectPropertySelector selector, AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal)
{
    return { selector, scope, kAudioObjectPropertyElementMain };
}

// Copies the string into UTF-8 and gives an empty result for null. The caller keeps its reference:
// nothing is released here.
std::string text (CFStringRef s)
{
    if (s == nullptr)
        return {};
    char buffer[512] = {};
    CFStringGetCString (s, buffer, sizeof (buffer), kCFStringEncodingUTF8);
    return buffer;
}

std::string stringProperty (AudioObjectID object, AudioObjectPropertySelector selector)
{
    auto a = global (selector);
    CFStringRef value = nullptr;
    UInt32 size = sizeof (value);
    if (AudioObjectGetPropertyData (object, &a, 0, nullptr, &size, &value) != kAudioHardwareNoError)
        return {};
    auto result = text (value);
    // A Core Audio property read hands over a reference that the reader owns, so it is given back
    // once the text is copied.
    CFRelease (value);
    return result;
}

// Any failed read gives the fallback, so a caller picks the answer that fits a device without the
// property.
template <typename T>
T scalarProperty (AudioObjectID object, AudioObjectPropertySelector selector, T fallback = {})
{
    auto a = global (selector);
    T value = fallback;
    UInt32 size = sizeof (value);
    return AudioObjectGetPropertyData (object, &a, 0, nullptr, &size, &value) == kAudioHardwareNoError ? value : fallback;
}

// Sums the channels over all streams of one direction: streams of 2 and 4 channels give 6. A
// failed read counts as no channels.
UInt32 channels (AudioObjectID device, AudioObjectPropertyScope scope)
{
    auto a = global (kAudioDevicePropertyStreamConfiguration, scope);
    UInt32 size = 0;
    if (AudioObjectGetPropertyDataSize (device, &a, 0, nullptr, &size) != kAudioHardwareNoError || size < sizeof (AudioBufferList))
        return 0;
    // An AudioBufferList varies in length with its buffer count, so it is read into raw bytes of
    // the size the device reported.
    std::vector<uint8_t> storage (size);
    auto* list = reinterpret_cast<AudioBufferList*> (storage.data());
    if (AudioObjectGetPropertyData (device, &a, 0, nullptr, &size, list) != kAudioHardwareNoError)
        return 0;
    UInt32 n = 0;
    for (UInt32 b = 0; b < list->mNumberBuffers; ++b)
        n += list->mBuffers[b].mNumberChannels;
    return n;
}

std::vector<control::CustomPropertyInfo> customProperties (AudioObjectID device)
{
    auto a = global (kAudioObjectPropertyCustomPropertyInfoList);
    UInt32 size = 0;
    if (AudioObjectGetPropertyDataSize (device, &a, 0, nullptr, &size) != kAudioHardwareNoError || size == 0)
        return {};
    std::vector<AudioServerPlugInCustomPropertyInfo> infos (size / sizeof (AudioServerPlugInCustomPropertyInfo));
    if (AudioObjectGetPropertyData (device, &a, 0, nullptr, &size, infos.data()) != kAudioHardwareNoError)
        return {};
    // The read sets size to what it really delivered, so entries that went away since the size
    // query are cut off rather than passed on as zeros.
    infos.resize (size / sizeof (AudioServerPlugInCustomPropertyInfo));
    std::vector<control::CustomPropertyInfo> result;
    for (auto& info : infos)
    {
        const auto address = global (info.mSelector);
        Boolean settable = true;
        if (AudioObjectIsPropertySettable (device, &address, &settable) != kAudioHardwareNoError)
            settable = true; // the plug-in decides at the write
        result.push_back ({ info.mSelector, info.mPropertyDataType, settable != 0 });
    }
    return result;
}

/** A custom property of a device of this process's HAL, read or written as property-list text. */
OSStatus accessCustom (const std::string& uid, AudioObjectPropertySelector selector, bool set, const std::string& in, std::string& out)
{
    // Clients name devices by UID because object ids mean something only inside this process. The
    // id is looked up afresh at each access, so a device that has gone answers with a bad-device
    // status.
    const auto device = deviceForUID (uid);
    if (device == 0)
        return kAudioHardwareBadDeviceError;
    auto a = global (selector);
    if (set)
    {
        CFPropertyListRef list = control::propertyListFromText (in);
        // Text that does not parse is refused before the device is touched.
        if (list == nullptr)
            return kAudioHardwareIllegalOperationError;
        const OSStatus status = AudioObjectSetPropertyData (device, &a, 0, nullptr, sizeof (list), &list);
        // The setter only borrows the list, so the reference made by parsing is released here
        // whether the write succeeded or not.
        CFRelease (list);
        return status;
    }
    CFTypeRef value = nullptr;
    UInt32 size = sizeof (value);
    const OSStatus status = AudioObjectGetPropertyData (device, &a, 0, nullptr, &size, &value);
    // On an error, or on success with a null value, out stays as the caller passed it.
    if (status == kAudioHardwareNoError && value != nullptr)
    {
        out = control::propertyListText (value);
        CFRelease (value);
    }
    return status;
}

// With wildcards one listener per device hears every property. Removal has to name the same
// address, function and data pointer as the registration, which is why both use this constant.
const AudioObjectPropertyAddress kEverything { kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard,
                                               kAudioObjectPropertyElementWildcard };
const AudioObjectPropertyAddress kDeviceList { kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
} // namespace

// Takes the list of devices from the plug-in but nearly all details from the HAL. The two number
// their objects separately, so the UID is the link between them: plug-in id to UID, then UID to
// HAL id. Returns an empty list if the plug-in cannot give its devices.
std::vector<control::DeviceDescription> describePlugInDevices (AudioServerPlugInDriverRef driver)
{
    auto& d = **driver;
    const AudioObjectPropertyAddress list = global (kAudioPlugInPropertyDeviceList);
    UInt32 size = 0;
    if (d.GetPropertyDataSize (driver, kAudioObjectPlugInObject, 0, &list, 0, nullptr, &size) != kAudioHardwareNoError)
        return {};
    std::vector<AudioObjectID> ids (size / sizeof (AudioObjectID));
    if (ids.empty() || d.GetPropertyData (driver, kAudioObjectPlugInObject, 0, &list, 0, nullptr, size, &size, ids.data()) != kAudioHardwareNoError)
        return {};
    ids.resize (size / sizeof (AudioObjectID));

    std::vector<control::DeviceDescription> result;
    for (auto id : ids)
    {
        const AudioObjectPropertyAddress uidAddress = global (kAudioDevicePropertyDeviceUID);
        CFStringRef uid = nullptr;
        UInt32 uidSize = sizeof (uid);
        if (d.GetPropertyData (driver, id, 0, &uidAddress, 0, nullptr, uidSize, &uidSize, &uid) != kAudioHardwareNoError)
            continue;
        control::DeviceDescription device;
        device.uid = text (uid);
        CFRelease (uid);
        // The rest as the HAL of this process shows it, which the plug-in's notices keep current.
        const auto hal = deviceForUID (device.uid);
        // Without a HAL device under this UID there is nothing to read the details from, so the
        // device is absent from this result.
        if (device.uid.empty() || hal == 0)
            continue;
        device.name = stringProperty (hal, kAudioObjectPropertyName);
        device.manufacturer = stringProperty (hal, kAudioObjectPropertyManufacturer);
        device.modelUID = stringProperty (hal, kAudioDevicePropertyModelUID);
        device.transportType = scalarProperty<UInt32> (hal, kAudioDevicePropertyTransportType);
        device.hidden = scalarProperty<UInt32> (hal, kAudioDevicePropertyIsHidden) != 0;
        // These two flags fall back to 1, so a device that does not answer counts as able to be a
        // default; the other scalars fall back to 0.
        device.canBeDefault = scalarProperty<UInt32> (hal, kAudioDevicePropertyDeviceCanBeDefaultDevice, 1) != 0;
        device.canBeDefaultSystem = scalarProperty<UInt32> (hal, kAudioDevicePropertyDeviceCanBeDefaultSystemDevice, 1) != 0;
        device.sampleRate = scalarProperty<Float64> (hal, kAudioDevicePropertyNominalSampleRate);
        device.inputChannels = channels (hal, kAudioObjectPropertyScopeInput);
        device.outputChannels = channels (hal, kAudioObjectPropertyScopeOutput);
        // Looks at the main element only. A volume or mute found solely on the channel elements is
        // reported as absent.
        auto has = [hal] (AudioObjectPropertySelector selector, AudioObjectPropertyScope scope) {
            const AudioObjectPropertyAddress a { selector, scope, kAudioObjectPropertyElementMain };
            return AudioObjectHasProperty (hal, &a) != 0;
        };
        device.inputVolume = has (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeInput);
        device.inputMute = has (kAudioDevicePropertyMute, kAudioObjectPropertyScopeInput);
        device.outputVolume = has (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput);
        device.outputMute = has (kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput);
        device.customProperties = customProperties (hal);
        result.push_back (std::move (device));
    }
    return result;
}

//==============================================================================
ControlMetadata::ControlMetadata (AudioServerPlugInDriverRef plugIn, Waker& w)
    : driver (plugIn),
      waker (w),
      hook (std::make_unique<spa_hook>()),
      coreHook (std::make_unique<spa_hook>()),
      registryHook (std::make_unique<spa_hook>())
{
}

ControlMetadata::~ControlMetadata()
{
    std::map<AudioObjectID, std::pair<std::string, std::set<AudioObjectPropertySelector>>> listened;
    {
        std::lock_guard<std::mutex> lock (mutex);
        // Once the map is emptied, a notice still under way finds no device in it and leaves the
        // queues alone. The listeners are removed after the lock is released, since
        // onDeviceChanged() takes the same mutex.
        listened.swap (watched);
    }
    for (auto& [device, what] : listened)
        AudioObjectRemovePropertyListener (device, &kEverything, &ControlMetadata::onDeviceChanged, this);
    waitForNotifications (1000); // none of them still runs
}

// Returns false when the metadata object cannot be made or exported. What was set up before that
// stays in place for destroy(), which checks each pointer. No loop lock is taken here, so with a
// running thread loop the caller has to hold it.
bool ControlMetadata::create (pw_context* context, pw_core* c)
{
    // Not in the constructor: a notice then would wake a waker still being made.
    AudioObjectAddPropertyListener (kAudioObjectSystemObject, &kDeviceList, &ControlMetadata::onDeviceChanged, this);
    core = c;
    // The event tables are static because PipeWire keeps a pointer to them for as long as the
    // listener is attached.
    static const pw_core_events coreEvents = [] {
        pw_core_events e {};
        e.version = PW_VERSION_CORE_EVENTS;
        e.error = &ControlMetadata::onCoreError;
        return e;
    }();
    pw_core_add_listener (core, coreHook.get(), &coreEvents, this);
    static const pw_registry_events registryEvents = [] {
        pw_registry_events e {};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = &ControlMetadata::onGlobal;
        e.global_remove = &ControlMetadata::onGlobalRemove;
        return e;
    }();
    registry = pw_core_get_registry (core, PW_VERSION_REGISTRY, 0);
    // Without a registry the rest still works, but departing clients are not noticed.
    if (registry != nullptr)
        pw_registry_add_listener (registry, registryHook.get(), &registryEvents, this);

    // Our own metadata, exported: what other clients write reaches it through the daemon.
    impl = pw_context_create_metadata (context, kControlMetadataName, nullptr, 0);
    if (impl == nullptr)
        return false;
    static const pw_impl_metadata_events events = [] {
        pw_impl_metadata_events e {};
        e.version = PW_VERSION_IMPL_METADATA_EVENTS;
        e.property = [] (void* data, uint32_t subject, const char* key, const char* type, const char* value) -> int {
            onProperty (data, subject, key, type, value);
            return 0;
        };
        return e;
    }();
    pw_impl_metadata_add_listener (impl, hook.get(), &events, this);
    auto* props = pw_properties_new (PW_KEY_METADATA_NAME, kControlMetadataName, nullptr);
    exported = static_cast<pw_proxy*> (pw_core_export (core, PW_TYPE_INTERFACE_Metadata, &props->dict, pw_impl_metadata_get_implementation (impl), 0));
    pw_properties_free (props);
    return exported != nullptr;
}

void ControlMetadata::onCoreError (void* data, uint32_t id, int, int res, const char* message)
{
    auto& self = *static_cast<ControlMetadata*> (data);
    // Only a broken pipe on the core object means that the connection is gone; errors on other
    // objects, or with other codes, are ignored.
    if (id != PW_ID_CORE || res != -EPIPE)
        return;
    std::fprintf (stderr, "olvex-audio-server: the PipeWire daemon went away (%s)\n", message != nullptr ? message : "");
    // Set before the wake, so the woken thread finds the flag.
    self.connectionLost.store (true);
    self.waker.wake();
}

void ControlMetadata::onGlobal (void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props)
{
    auto& self = *static_cast<ControlMetadata*> (data);
    if (std::strcmp (type, PW_TYPE_INTERFACE_Client) != 0 || props == nullptr)
        return;
    // The daemon's own record of the peer, not what the client says of itself.
    if (const char* pid = spa_dict_lookup (props, PW_KEY_SEC_PID))
        self.clients[id] = (pid_t) std::atoi (pid);
}

// Notices when the last controlling process leaves. The maps of clients and controllers are used
// by PipeWire callbacks only and so need no mutex, unlike controllersLeft, which serve() reads.
void ControlMetadata::onGlobalRemove (void* data, uint32_t id)
{
    auto& self = *static_cast<ControlMetadata*> (data);
    auto it = self.clients.find (id);
    if (it == self.clients.end())
        return;
    const pid_t pid = it->second;
    self.clients.erase (it);
    // A process may hold several connections. If process 500 has two clients and one goes, the
    // other still carries pid 500 and the process stays a controller.
    const bool stillThere = std::any_of (self.clients.begin(), self.clients.end(), [&] (auto& c) { return c.second == pid; });
    // The order of the tests matters: the erase runs only when no client of the process is left,
    // and it gives 0 for a process that never sent a request. The flag is raised only if this
    // erase emptied the set.
    if (stillThere || self.controllers.erase (pid) == 0 || ! self.controllers.empty())
        return;
    {
        std::lock_guard<std::mutex> lock (self.mutex);
        self.controllersLeft = true;
    }
    self.waker.wake();
}

// Hooks come off before the objects they listen to are destroyed, so no callback arrives from a
// half-removed object. The exported proxy goes before the metadata whose implementation it
// exposes. The core is only forgotten, not disconnected, as it was passed in to create(). With
// impl cleared, a later set() does nothing.
void ControlMetadata::destroy()
{
    AudioObjectRemovePropertyListener (kAudioObjectSystemObject, &kDeviceList, &ControlMetadata::onDeviceChanged, this);
    if (registry != nullptr)
    {
        spa_hook_remove (registryHook.get());
        pw_proxy_destroy (reinterpret_cast<pw_proxy*> (registry));
    }
    registry = nullptr;
    if (core != nullptr)
        spa_hook_remove (coreHook.get());
    core = nullptr;
    if (exported != nullptr)
        pw_proxy_destroy (exported);
    exported = nullptr;
    if (impl != nullptr)
    {
        spa_hook_remove (hook.get());
        pw_impl_metadata_destroy (impl);
    }
    impl = nullptr;
}

/** The loop thread: queued for the control thread. */
void ControlMetadata::onProperty (void* data, uint32_t subject, const char* key, const char* type, const char* value)
{
    auto& self = *static_cast<ControlMetadata*> (data);
    if (subject != PW_ID_CORE || key == nullptr || value == nullptr)
        return; // a key removed, or the whole object cleared: nothing to do
    const std::string k = key;
    std::string tag;
    // Writes made by set() come back through this listener. Each kind of key this class publishes
    // must be listed here, or its own output would be queued as a control write.
    if (control::hasPrefix (k, control::kReplyPrefix) || control::hasPrefix (k, control::kDevicePrefix) || control::hasPrefix (k, control::kChangedPrefix)
        || k == control::kDeviceListKey || k == control::kStateKey)
        return; // our own
    const bool request = control::hasPrefix (k, control::kRequestPrefix, &tag);
    // atoi stops at the first character that is not a digit, so a tag like "1234-7" gives 1234.
    // onGlobalRemove() matches this number against the pid the daemon recorded, so the two must
    // agree for a departure to be noticed.
    if (request) // the tag begins with the requester's process id
        self.controllers.insert ((pid_t) std::atoi (tag.c_str()));
    {
        std::lock_guard<std::mutex> lock (self.mutex);
        // Key and value are copied because the pointers last only for the callback. An empty tag
        // marks a direct property write, which gets no reply.
        self.pending.push_back ({ request ? tag : std::string(), k, value });
    }
    self.waker.wake();
    (void) type;
}

/** The HAL's notification thread. */
OSStatus ControlMetadata::onDeviceChanged (AudioObjectID object, UInt32 count, const AudioObjectPropertyAddress* addresses, void* data)
{
    auto& self = *static_cast<ControlMetadata*> (data);
    bool any = false;
    {
        std::lock_guard<std::mutex> lock (self.mutex);
        auto it = self.watched.find (object);
        if (object == kAudioObjectSystemObject)
            any = self.stale = true; // devices came, went, or were shown or hidden
        else if (it != self.watched.end())
            for (UInt32 i = 0; i < count; ++i)
            {
                // A custom property is announced on its own by UID and selector. Any other
                // selector, such as the name or sample rate, marks the descriptions stale instead.
                // One notice can carry both kinds.
                if (it->second.second.count (addresses[i].mSelector) != 0)
                    self.changes.emplace_back (it->second.first, addresses[i].mSelector);
                else
                    self.stale = true; // anything else may be in its description
                any = true;
            }
    }
    // An object no longer watched changes nothing and wakes nobody.
    if (any)
        self.waker.wake();
    return kAudioHardwareNoError;
}

// Writes one key, or removes it when value is null. Must not be called with the mutex held: the
// loop thread holds the loop lock while it runs onProperty(), which then takes the mutex, so the
// opposite order here could deadlock.
void ControlMetadata::set (pw_thread_loop* loop, const std::string& key, const char* value)
{
    pw_thread_loop_lock (loop);
    if (impl != nullptr)
        pw_impl_metadata_set_property (impl, PW_ID_CORE, key.c_str(), value != nullptr ? "Spa:String" : nullptr, value);
    pw_thread_loop_unlock (loop);
}

// One pass of the control thread. The queues are emptied by swapping under the mutex and worked
// through without it, so callbacks are not held up by device access, and whatever arrives
// meanwhile waits for the next pass.
void ControlMetadata::serve (pw_thread_loop* loop)
{
    std::vector<Pending> work;
    std::vector<std::pair<std::string, AudioObjectPropertySelector>> changed;
    bool left = false;
    {
        std::lock_guard<std::mutex> lock (mutex);
        // The devices a write shows, hides or changes are described before its answer, though
        // their notices may still be on the way.
        stale = stale || ! pending.empty();
        work.swap (pending);
        changed.swap (changes);
        std::swap (left, controllersLeft);
    }
    // Handled before the queued work, so the accesses of this batch run after the departure has
    // been dealt with.
    if (left)
    {
        std::fprintf (stderr, "olvex-audio-server: the controller left\n");
        hostProcessLeaves();
    }
    for (auto& p : work)
    {
        if (! p.tag.empty())
        {
            control::Request request;
            // A request that cannot be decoded has no serial to answer to, so it is logged and
            // dropped without a reply.
            if (! control::decode (p.value, request))
            {
                std::fprintf (stderr, "olvex-audio-server: ignored request \"%s\"\n", p.value.c_str());
                continue;
            }
            control::Reply reply;
            reply.serial = request.serial;
            reply.status = accessCustom (request.uid, request.selector, request.set, request.value, reply.value);
            // A read is answered at once. The reply to a write waits in setReplies until
            // answerSets(), after this pass has published the descriptions the write may have
            // altered.
            if (request.set)
                setReplies.emplace_back (control::kReplyPrefix + p.tag, control::encode (reply));
            else
                set (loop, control::kReplyPrefix + p.tag, control::encode (reply).c_str());
            continue;
        }
        std::string uid, ignored;
        AudioObjectPropertySelector selector = 0;
        // Without a tag the key itself names device and property and the value is what to write.
        // Failures show up in the log only.
        if (! control::parsePropertyKey (p.key, uid, selector))
        {
            std::fprintf (stderr, "olvex-audio-server: ignored control key \"%s\"\n", p.key.c_str());
            continue;
        }
        if (const OSStatus status = accessCustom (uid, selector, true, p.value, ignored); status != kAudioHardwareNoError)
            std::fprintf (stderr, "olvex-audio-server: control write to \"%s\" refused (%d)\n", p.key.c_str(), (int) status);
    }

    for (auto& [uid, selector] : changed)
    {
        const auto key = control::propertyKey (uid, selector);
        // Announces that the property changed, not its new value. The count differs each time, "1"
        // for the first change and "2" for the second, so two changes in a row remain
        // distinguishable.
        set (loop, control::kChangedPrefix + key, std::to_string (++changeCounts[key]).c_str());
    }
    // Descriptions come first because the state carries a digest of the texts they leave behind.
    publishDescriptions (loop);
    publishState (loop);
}

// To be called after serve() on the same thread, as setReplies has no lock. Replies go out in the
// order the writes were carried out.
void ControlMetadata::answerSets (pw_thread_loop* loop)
{
    for (auto& [key, value] : setReplies)
        set (loop, key, value.c_str());
    setReplies.clear();
}

/** After the descriptions, and again every second: a client that missed the last write of a
    description or of the list finds out here, be it the last write of all. */
void ControlMetadata::publishState (pw_thread_loop* loop)
{
    const auto digest = control::stateDigest (describedTexts, listText);
    const auto now = std::chrono::steady_clock::now();
    // With an unchanged digest, a call 400 ms after the last write returns here and one after 1 s
    // writes again with a higher count. A changed digest is written at once. The repeat has no
    // timer in this class: it relies on serve() being called often enough.
    if (digest == stateDigest && now - stateWrittenAt < std::chrono::seconds (1))
        return;
    stateDigest = digest;
    stateWrittenAt = now;
    set (loop, control::kStateKey, control::encodeState (++stateCount, digest).c_str());
}

void ControlMetadata::publishDescriptions (pw_thread_loop* loop)
{
    // The HAL's view of the plug-in changes only with its notices: unchanged devices are not
    // described again.
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (! stale)
            return;
        // Cleared before the devices are read, so a notice that arrives during the reading sets it
        // again and leads to another pass.
        stale = false;
    }
    latest = describePlugInDevices (driver);
    const auto& devices = latest;
    // Collected first and erased afterwards, because erasing from the map inside the loop over it
    // would invalidate the iterator.
    std::vector<std::string> gone;
    for (auto& [uid, d] : described)
        if (std::none_of (devices.begin(), devices.end(), [&] (auto& now) { return now.uid == uid; }))
            gone.push_back (uid);
    bool listChanged = ! gone.empty();
    for (auto& uid : gone)
    {
        set (loop, control::kDevicePrefix + uid, nullptr);
        described.erase (uid);
        describedTexts.erase (uid);
    }
    // Only new or altered devices are written. If A of A and B is renamed, just A's key changes;
    // if C joins, C's key is written and then the list "A", "B", "C", one UID per line.
    for (auto& d : devices)
        if (auto it = described.find (d.uid); it == described.end() || ! (it->second == d))
        {
            listChanged = listChanged || it == described.end();
            const auto text = control::encode (d);
            set (loop, control::kDevicePrefix + d.uid, text.c_str());
            // The struct is kept to compare with at the next pass, the text for the digest in
            // publishState().
            described[d.uid] = d;
            describedTexts[d.uid] = text;
        }
    if (listChanged) // after the descriptions: a client that reads the list has them all
    {
        listText.clear();
        for (auto& d : devices)
            listText += d.uid + "\n";
        set (loop, control::kDeviceListKey, listText.c_str());
    }

    // Every device's notices: its custom properties' announced, any other makes it described again.
    std::map<AudioObjectID, std::pair<std::string, std::set<AudioObjectPropertySelector>>> wanted;
    // Listeners hang on HAL object ids, so a device that returned under the same UID with a new id
    // is treated as one to remove and one to add.
    for (auto& d : devices)
        if (const auto id = deviceForUID (d.uid); id != 0)
        {
            wanted[id].first = d.uid;
            for (auto& p : d.customProperties)
                wanted[id].second.insert (p.selector);
        }
    std::vector<AudioObjectID> add, remove;
    {
        std::lock_guard<std::mutex> lock (mutex);
        for (auto& [id, what] : watched)
            if (wanted.count (id) == 0)
                remove.push_back (id);
        for (auto& [id, what] : wanted)
            if (watched.count (id) == 0)
                add.push_back (id);
        // Assigned before the listeners are added, so that the first notice already finds its
        // device. Replacing the whole map also refreshes the selectors of devices that keep their
        // listener.
        watched = wanted;
        // A change between its description and its listener's start is caught by the next sync.
        stale = stale || ! add.empty();
    }
    // The HAL calls are made outside the mutex, which the listener itself takes.
    for (auto id : remove)
        AudioObjectRemovePropertyListener (id, &kEverything, &ControlMetadata::onDeviceChanged, this);
    for (auto id : add)
        AudioObjectAddPropertyListener (id, &kEverything, &ControlMetadata::onDeviceChanged, this);
}

} // namespace casim::server
