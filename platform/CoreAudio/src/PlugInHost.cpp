/*
 * Loads audio-server plug-in bundles, offers their devices to the simulated HAL and carries
 * clients' calls to the drivers. A load runs the bundle's factory, initialises the driver and
 * publishes the devices it lists; later notices from the plug-in have a device described again. A
 * client is added, announced to the driver with StartIO and then enters an IO state that updateIO
 * builds and the device's endpoint publishes to the IO threads; stopping runs in the opposite
 * order. Plug-ins, processes and storage share one mutex, recursive because methods call each
 * other and drivers may call back while it is held.
 */
#include "PlugInHost.h"
#include "Objects.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace casim::detail
{

namespace
{
// Buffer size given in a device's description, and the least scratch that updateIO sets aside: an
// endpoint buffer of 256 frames still gets a capacity of 512, one of 1024 gets 1024.
constexpr UInt32 kPublishedBufferFrames = 512;

using Factory = void* (*) (CFAllocatorRef, CFUUIDRef);

// The caller releases the string.
CFStringRef cfString (const std::string& text)
{
    return CFStringCreateWithCString (kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}

// The value is borrowed: it belongs to the dictionary, so callers don't release it, and its type
// is theirs to check. A missing dictionary, or an object of another type in its place, gives null.
CFTypeRef dictionaryValue (CFDictionaryRef dictionary, const char* key)
{
    if (dictionary == nullptr || CFGetTypeID (dictionary) != CFDictionaryGetTypeID())
        return nullptr;
    auto k = cfString (key);
    auto value = CFDictionaryGetValue (dictionary, k);
    CFRelease (k);
    return value;
}

// Parses the text and compares the 16 bytes, so two spellings of one UUID match where a text
// comparison would not. A key that is no string or does not parse counts as different, and
// entryForUUID passes over it.
bool sameUUID (CFStringRef text, CFUUIDRef uuid)
{
    if (text == nullptr || CFGetTypeID (text) != CFStringGetTypeID())
        return false;
    auto parsed = CFUUIDCreateFromString (kCFAllocatorDefault, text);
    if (parsed == nullptr)
        return false;
    const auto a = CFUUIDGetUUIDBytes (parsed), b = CFUUIDGetUUIDBytes (uuid);
    CFRelease (parsed);
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

/** The value of the dictionary entry whose key is the text of the UUID (in any letter case). */
CFTypeRef entryForUUID (CFTypeRef dictionary, CFUUIDRef uuid)
{
    if (dictionary == nullptr || CFGetTypeID (dictionary) != CFDictionaryGetTypeID())
        return nullptr;
    auto d = (CFDictionaryRef) dictionary;
    // A direct lookup would compare the key's text exactly, so the entries are walked instead. The
    // value found is still the dictionary's own.
    std::vector<const void*> keys ((size_t) CFDictionaryGetCount (d)), values (keys.size());
    CFDictionaryGetKeysAndValues (d, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i)
        if (sameUUID ((CFStringRef) keys[i], uuid))
            return values[i];
    return nullptr;
}

/** The factory function names the bundle lists for the audio-server plug-in type. */
std::vector<std::string> factoryNames (CFDictionaryRef info)
{
    // Two lookups lead to a name: CFPlugInTypes maps the type's UUID to an array of factory UUIDs,
    // and CFPlugInFactories maps a factory's UUID to its function name. Types {T: [F]} with
    // factories {F: "Make"} give ["Make"]. The names keep the array's order, in which load tries
    // them.
    std::vector<std::string> names;
    auto types = entryForUUID (dictionaryValue (info, "CFPlugInTypes"), kAudioServerPlugInTypeUUID);
    auto factories = dictionaryValue (info, "CFPlugInFactories");
    if (types == nullptr || CFGetTypeID (types) != CFArrayGetTypeID())
        return names;
    for (CFIndex i = 0; i < CFArrayGetCount ((CFArrayRef) types); ++i)
    {
        auto factory = (CFStringRef) CFArrayGetValueAtIndex ((CFArrayRef) types, i);
        if (factory == nullptr || CFGetTypeID (factory) != CFStringGetTypeID())
            continue;
        auto uuid = CFUUIDCreateFromString (kCFAllocatorDefault, factory);
        if (uuid == nullptr)
            continue;
        auto name = toStdString ((CFStringRef) entryForUUID (factories, uuid));
        CFRelease (uuid);
        if (! name.empty())
            names.push_back (name);
    }
    return names;
}

// Returns false so that a caller can store the reason and leave in one statement. A null error
// means that the text is not wanted.
bool fail (std::string* error, std::string text)
{
    if (error != nullptr)
        *error = std::move (text);
    return false;
}

/** Property reads through a plug-in's driver, as the server makes them. */
struct Reader
{
    LoadedPlugIn& plugIn;

    // Reads into a temporary and hands it over only if the driver reports success and exactly
    // sizeof (T) bytes. Otherwise out keeps what it had, so 4 bytes in answer to a Float64 can't
    // leave a half-filled value.
    template <typename T>
    bool read (AudioObjectID object, AudioObjectPropertySelector selector, T& out, AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal,
               AudioObjectPropertyElement element = kAudioObjectPropertyElementMain) const
    {
        const AudioObjectPropertyAddress address { selector, scope, element };
        UInt32 size = 0;
        T value {};
        if (plugIn.calls().GetPropertyData (plugIn.driver, object, getpid(), &address, 0, nullptr, sizeof (T), &size, &value)
                != kAudioHardwareNoError
            || size != sizeof (T))
            return false;
        out = value;
        return true;
    }

    // Turns a property that is missing, fails or has another size into the fallback, so describe
    // can go on with a plug-in that leaves some properties out.
    template <typename T>
    T value (AudioObjectID object, AudioObjectPropertySelector selector, T fallback, AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) const
    {
        T v = fallback;
        return read (object, selector, v, scope) ? v : fallback;
    }

    // The driver hands over a reference with the string, which is released once the text is
    // copied. Failure and a null string both give an empty text; describe takes that as a device
    // without a UID.
    std::string string (AudioObjectID object, AudioObjectPropertySelector selector) const
    {
        CFStringRef s = nullptr;
        if (! read (object, selector, s) || s == nullptr)
            return {};
        auto text = toStdString (s);
        CFRelease (s);
        return text;
    }

    // Asks for the size first, then reads that many whole items. With 4-byte items a size of 14
    // makes room for 3; if the read then returns 8 bytes, the result is cut to 2. Failure of
    // either call gives an empty list.
    template <typename T>
    std::vector<T> array (AudioObjectID object, AudioObjectPropertySelector selector, AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) const
    {
        const AudioObjectPropertyAddress address { selector, scope, kAudioObjectPropertyElementMain };
        UInt32 size = 0;
        if (plugIn.calls().GetPropertyDataSize (plugIn.driver, object, getpid(), &address, 0, nullptr, &size) != kAudioHardwareNoError)
            return {};
        std::vector<T> items (size / sizeof (T));
        if (items.empty())
            return items;
        size = (UInt32) (items.size() * sizeof (T));
        if (plugIn.calls().GetPropertyData (plugIn.driver, object, getpid(), &address, 0, nullptr, size, &size, items.data()) != kAudioHardwareNoError)
            return {};
        items.resize (size / sizeof (T));
        return items;
    }
};

// The float flag is tested first, as a float format has a bit depth too. Integer formats of other
// depths than 16 bits become SInt24.
SampleFormat formatOf (const AudioStreamBasicDescription& format)
{
    if ((format.mFormatFlags & kAudioFormatFlagIsFloat) != 0)
        return SampleFormat::Float32;
    return format.mBitsPerChannel == 16 ? SampleFormat::SInt16 : SampleFormat::SInt24;
}
} // namespace

PlugInHost& PlugInHost::get()
{
    static auto* host = new PlugInHost(); // lives for the whole process, like the HAL simulation
    return *host;
}

//==============================================================================
// Loading

bool PlugInHost::load (const std::string& path, std::string* error)
{
    // Held through the driver's Initialize below. As the mutex is recursive, a notice the driver
    // sends from within that call on this thread gets through instead of deadlocking.
    std::lock_guard<std::recursive_mutex> lock (mutex);
    auto plugIn = std::make_unique<LoadedPlugIn>();
    plugIn->path = path;

    auto url = CFURLCreateFromFileSystemRepresentation (kCFAllocatorDefault, (const UInt8*) path.c_str(), (CFIndex) path.size(), true);
    plugIn->bundle = CFBundleCreate (kCFAllocatorDefault, url);
    CFRelease (url);
    if (plugIn->bundle == nullptr)
        return fail (error, "not a bundle: " + path);
    auto info = CFBundleGetInfoDictionary (plugIn->bundle);
    plugIn->bundleID = toStdString (CFBundleGetIdentifier (plugIn->bundle));
    const auto executable = toStdString ((CFStringRef) dictionaryValue (info, "CFBundleExecutable"));
    const auto names = factoryNames (info);
    // Undoing comes in two steps: release drops the bundle, and unload further down closes the
    // module and then calls release. They serve until the plug-in is in the list; from there on
    // closeModule does this work.
    auto release = [&] (std::string reason)
    {
        CFRelease (plugIn->bundle);
        return fail (error, std::move (reason));
    };
    // A name with a slash could lead out of Contents/MacOS, so it is refused like an empty one.
    if (executable.empty() || executable.find ('/') != std::string::npos)
        return release ("no executable named in " + path + "/Contents/Info.plist");
    if (names.empty())
        return release ("no factory for the audio-server plug-in type in " + path);

    const auto modulePath = path + "/Contents/MacOS/" + executable;
    // RTLD_NOW makes an unresolved symbol fail here, with a reason to report, and not at a later
    // call. RTLD_LOCAL keeps the module's symbols to itself, so two plug-ins may export factories
    // of the same name.
    plugIn->module = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (plugIn->module == nullptr)
    {
        const char* reason = dlerror();
        return release ("cannot open " + modulePath + ": " + (reason != nullptr ? reason : "unknown"));
    }
    Factory factory = nullptr;
    // The first listed name that the module exports wins; the loop does nothing for the names
    // after it.
    for (auto& name : names)
        if (factory == nullptr)
            factory = reinterpret_cast<Factory> (dlsym (plugIn->module, name.c_str()));
    auto unload = [&] (std::string reason)
    {
        dlclose (plugIn->module);
        return release (std::move (reason));
    };
    if (factory == nullptr)
        return unload ("the factory is not exported by " + modulePath);

    // The factory's object comes with one reference. QueryInterface adds another for the driver
    // interface, and the first is released whatever the outcome. What remains is the reference
    // that closeModule gives back.
    auto* unknown = static_cast<IUnknownVTbl**> (factory (kCFAllocatorDefault, kAudioServerPlugInTypeUUID));
    if (unknown == nullptr)
        return unload ("the factory made no driver");
    void* driver = nullptr;
    const auto status = (*unknown)->QueryInterface (unknown, CFUUIDGetUUIDBytes (kAudioServerPlugInDriverInterfaceUUID), &driver);
    (*unknown)->Release (unknown);
    if (status != S_OK || driver == nullptr)
        return unload ("the driver does not offer the driver interface");
    plugIn->driver = static_cast<AudioServerPlugInDriverRef> (driver);

    // The driver may keep the pointer to this table for as long as it is loaded. The table is part
    // of LoadedPlugIn, which a unique_ptr holds, so moving that pointer into plugIns leaves its
    // address as it is. The owner field leads a callback from the table to its plug-in.
    plugIn->host.interface = { &PlugInHost::propertiesChanged, &PlugInHost::copyFromStorage, &PlugInHost::writeToStorage,
                               &PlugInHost::deleteFromStorage, &PlugInHost::requestConfigurationChange };
    plugIn->host.owner = plugIn.get();
    // Clock domain for those of the plug-in's devices that report none. The two letters fill the
    // upper 16 bits and a counter the lower ones: a counter of 1 gives 0x41530001. Such devices of
    // one plug-in share a domain, and the next plug-in gets the next number.
    plugIn->clockDomain = ('A' << 24) | ('S' << 16) | nextClockDomain++;
    auto* loaded = plugIn.get();
    plugIns.push_back (std::move (plugIn));
    // The plug-in is in the list before this call because onPropertiesChanged drops notices from a
    // plug-in it does not find there, and a driver may announce its devices from within
    // Initialize.
    if (const auto result = loaded->calls().Initialize (loaded->driver, &loaded->host.interface); result != kAudioHardwareNoError)
    {
        // Devices published during Initialize go first, while the driver can still be called. The
        // loop runs over a copy because unpublish erases from the list.
        for (auto& device : std::vector<std::shared_ptr<PlugInDevice>> (loaded->devices))
            unpublish (*loaded, device, true);
        // Out of the list before it is closed, so that a notice the driver sends while being
        // released is dropped by onPropertiesChanged.
        auto failed = std::move (plugIns.back());
        plugIns.pop_back();
        closeModule (*failed);
        return fail (error, "the driver's initialisation failed: " + std::to_string ((int) result));
    }
    // Picks up the devices that the driver lists without having announced them. Those published
    // during Initialize are found by their object ID and left as they are.
    syncDevices (*loaded);
    return true;
}

// Gives back what load took, in reverse order: the driver's code lies in the module, so its
// reference has to go before dlclose. The fields are nulled, and a second call finds nothing to
// do. The plug-in's devices must have no IO state by then, since a cycle calls into the module.
void PlugInHost::closeModule (LoadedPlugIn& plugIn)
{
    if (plugIn.driver != nullptr)
        plugIn.calls().Release (plugIn.driver);
    plugIn.driver = nullptr;
    if (plugIn.module != nullptr)
        dlclose (plugIn.module); // its statics go with it, so a later load starts afresh
    plugIn.module = nullptr;
    if (plugIn.bundle != nullptr)
        CFRelease (plugIn.bundle);
    plugIn.bundle = nullptr;
}

void PlugInHost::unloadAll()
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    for (auto& plugIn : plugIns)
    {
        // A copy again, as unpublish shortens the list. It also calls the driver, so it has to
        // come before closeModule.
        for (auto& device : std::vector<std::shared_ptr<PlugInDevice>> (plugIn->devices))
            unpublish (*plugIn, device, true);
        closeModule (*plugIn);
    }
    plugIns.clear();
}

// The pointer is lent without a reference of its own and holds until the plug-in is unloaded or
// the service restarts. If two plug-ins have the same bundle ID, the one loaded first answers.
AudioServerPlugInDriverRef PlugInHost::driverFor (const std::string& bundleID)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    for (auto& plugIn : plugIns)
        if (plugIn->bundleID == bundleID)
            return plugIn->driver;
    return nullptr;
}

//==============================================================================
// Devices

void PlugInHost::syncDevices (LoadedPlugIn& plugIn)
{
    // Compares object IDs: with 2 and 5 published and 5 and 8 listed, 2 goes, 8 comes and 5 is
    // untouched. Departures come first because publish refuses a UID that is still in use, and a
    // device may return under a new object ID with its old UID. A failed read counts as an empty
    // list.
    const auto listed = Reader { plugIn }.array<AudioObjectID> (kAudioObjectPlugInObject, kAudioPlugInPropertyDeviceList);
    for (auto& device : std::vector<std::shared_ptr<PlugInDevice>> (plugIn.devices))
        if (std::find (listed.begin(), listed.end(), device->objectID) == listed.end())
            unpublish (plugIn, device, true);
    for (auto id : listed)
        if (std::none_of (plugIn.devices.begin(), plugIn.devices.end(), [id] (auto& d) { return d->objectID == id; }))
            publish (plugIn, id);
}

// Fills the HAL's description and the device's own record in one pass, so that both name the same
// streams and controls. An empty UID is the one failure, and it is found before the device's
// record has changed.
bool PlugInHost::describe (LoadedPlugIn& plugIn, PlugInDevice& device, DeviceSpec& description)
{
    const Reader r { plugIn };
    const auto id = device.objectID;
    description.uid = r.string (id, kAudioDevicePropertyDeviceUID);
    if (description.uid.empty())
        return false;
    description.name = r.string (id, kAudioObjectPropertyName);
    description.manufacturer = r.string (id, kAudioObjectPropertyManufacturer);
    description.modelUID = r.string (id, kAudioDevicePropertyModelUID);
    description.transportType = r.value<UInt32> (id, kAudioDevicePropertyTransportType, kAudioDeviceTransportTypeVirtual);
    // Kept in the device as well, since updateIO takes the IO state's rate from there.
    description.sampleRate = device.sampleRate = r.value<Float64> (id, kAudioDevicePropertyNominalSampleRate, 48000.0);
    description.availableSampleRates.clear();
    // A range contributes its two ends, without repeats: {44100, 44100} and {48000, 96000} give
    // 44100, 48000 and 96000. Rates between the ends are not listed.
    for (auto& range : r.array<AudioValueRange> (id, kAudioDevicePropertyAvailableNominalSampleRates))
        for (auto rate : { range.mMinimum, range.mMaximum })
            if (std::find (description.availableSampleRates.begin(), description.availableSampleRates.end(), rate) == description.availableSampleRates.end())
                description.availableSampleRates.push_back (rate);
    if (description.availableSampleRates.empty())
        description.availableSampleRates = { description.sampleRate };
    description.hidden = r.value<UInt32> (id, kAudioDevicePropertyIsHidden, 0) != 0;
    description.canBeDefault = r.value<UInt32> (id, kAudioDevicePropertyDeviceCanBeDefaultDevice, 1) != 0;
    description.canBeDefaultSystem = r.value<UInt32> (id, kAudioDevicePropertyDeviceCanBeDefaultSystemDevice, 1) != 0;
    const auto domain = r.value<UInt32> (id, kAudioDevicePropertyClockDomain, 0);
    // Zero means that the device names no domain of its own, so it gets the plug-in's.
    description.clockDomain = device.clockDomain = domain != 0 ? domain : plugIn.clockDomain;
    description.bufferFrameSize = kPublishedBufferFrames;

    // Emptied because refresh describes the same device again; its streams would otherwise be
    // listed twice.
    device.streams.clear();
    description.input = {};
    description.output = {};
    for (auto stream : r.array<AudioObjectID> (id, kAudioDevicePropertyStreams))
    {
        const bool input = r.value<UInt32> (stream, kAudioStreamPropertyDirection, 0) != 0;
        AudioStreamBasicDescription format {};
        // A stream without a readable format or without channels is left out of both lists, so
        // that the channel numbers updateIO derives from device.streams fit the published
        // description.
        if (! r.read (stream, kAudioStreamPropertyPhysicalFormat, format) || format.mChannelsPerFrame == 0)
            continue;
        auto& scope = input ? description.input : description.output;
        scope.streams.push_back (format.mChannelsPerFrame);
        // One format stands for the whole scope; with several streams the last one's is kept.
        scope.format = formatOf (format);
        device.streams.push_back ({ stream, input, format.mChannelsPerFrame });
    }

    // The controls a client sees as the device's volume and mute: those of the main element.
    device.controls.clear();
    for (auto control : r.array<AudioObjectID> (id, kAudioObjectPropertyControlList))
    {
        PlugInDevice::Control c { control, r.value<AudioClassID> (control, kAudioObjectPropertyClass, 0),
                                  r.value<UInt32> (control, kAudioControlPropertyScope, 0), r.value<UInt32> (control, kAudioControlPropertyElement, 0) };
        // Controls of single channels and of other scopes stop here, and kinds besides volume and
        // mute drop out below. So device.controls holds just those two kinds, which
        // refreshControls relies on.
        if (c.element != kAudioObjectPropertyElementMain
            || (c.scope != kAudioObjectPropertyScopeInput && c.scope != kAudioObjectPropertyScopeOutput))
            continue;
        auto& scope = c.scope == kAudioObjectPropertyScopeInput ? description.input : description.output;
        if (c.classID == kAudioVolumeControlClassID)
        {
            scope.volume = VolumeControls::MainOnly;
            scope.initialVolume = r.value<Float32> (control, kAudioLevelControlPropertyScalarValue, 1.0f);
        }
        else if (c.classID == kAudioMuteControlClassID)
        {
            scope.hasMute = true;
        }
        else
        {
            continue;
        }
        device.controls.push_back (c);
    }
    device.customs = r.array<AudioServerPlugInCustomPropertyInfo> (id, kAudioObjectPropertyCustomPropertyInfoList);
    return true;
}

// Makes a listed device known to the HAL. One without a UID, or whose UID a published plug-in
// device already has, is passed over. The device joins plugIn.devices before addDevice, so a
// lookup by UID or endpoint during that call would find it; if the HAL refuses it, it is taken out
// again.
void PlugInHost::publish (LoadedPlugIn& plugIn, AudioObjectID objectID)
{
    auto device = std::make_shared<PlugInDevice>();
    device->plugIn = &plugIn;
    device->objectID = objectID;
    DeviceSpec description;
    if (! describe (plugIn, *device, description) || find (description.uid) != nullptr)
        return;
    device->uid = description.uid;
    device->endpoint = std::make_shared<PlugInEndpoint> (description.uid);
    plugIn.devices.push_back (device);
    const auto halDevice = addDevice (description, device->endpoint);
    if (halDevice == kAudioObjectUnknown)
    {
        plugIn.devices.pop_back(); // the UID is taken by another device
        return;
    }
    // Custom properties are attached to the HAL's object, so they have to wait for its ID.
    // refreshControls then supplies what the description lacks: it says that there is a mute, but
    // not whether it is on.
    registerCustoms (*device, halDevice);
    refreshControls (*device);
}

// Publishing null first waits until the IO threads have let go of the state, so StopIO and the
// removal of clients come after the last cycle. Pass a pointer that is not itself an element of
// plugIn.devices, because the erase at the end would change it under the caller; the loops that
// call this run over copies.
void PlugInHost::unpublish (LoadedPlugIn& plugIn, const std::shared_ptr<PlugInDevice>& device, bool announce)
{
    device->endpoint->publish (nullptr);
    // This process's client is marked by hostIO and not by io, since startIO takes simulated
    // processes only. Its StopIO is therefore sent here, and the loop below sends those of the
    // others.
    if (device->hostIO)
        if (auto* host = client (*device, getpid()))
            plugIn.calls().StopIO (plugIn.driver, device->objectID, host->id);
    device->hostIO = false;
    // A copy, as removeClient erases from device.clients. Within a round StopIO comes before the
    // removal, the order the driver also sees from close.
    for (auto& c : std::vector<PlugInDevice::Client> (device->clients))
    {
        if (c.io)
            plugIn.calls().StopIO (plugIn.driver, device->objectID, c.id);
        removeClient (*device, c.pid);
    }
    if (announce)
        removeDevice (device->uid);
    plugIn.devices.erase (std::remove (plugIn.devices.begin(), plugIn.devices.end(), device), plugIn.devices.end());
}

void PlugInHost::registerCustoms (PlugInDevice& device, AudioObjectID halDevice)
{
    for (auto& info : device.customs)
    {
        CustomProperty property;
        property.selector = info.mSelector;
        property.dataType = info.mPropertyDataType;
        // The accessors capture the UID and look the device up at each call. They may outlive the
        // PlugInDevice, and a call made after it has gone gets kAudioHardwareBadDeviceError
        // instead of reaching a stale pointer.
        property.get = [uid = device.uid, selector = info.mSelector] (CFTypeRef* out) { return get().customGet (uid, selector, out); };
        property.set = [uid = device.uid, selector = info.mSelector] (CFTypeRef value) { return get().customSet (uid, selector, value); };
        // The plug-in says which of its properties a client may write (and answers any write itself).
        const AudioObjectPropertyAddress address { info.mSelector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
        Boolean settable = false;
        auto& plugIn = *device.plugIn;
        property.settable = plugIn.calls().IsPropertySettable (plugIn.driver, device.objectID, getpid(), &address, &settable) == kAudioHardwareNoError
                            && settable;
        addCustomProperty (halDevice, std::move (property));
    }
}

// Brings the HAL up to date with what the plug-in says now. describe overwrites the device's
// record, so the old values are copied first to tell what changed. restartIO is for a caller that
// has already taken the IO state away: updateIO must then run even if nothing differs.
void PlugInHost::refresh (PlugInDevice& device, bool restartIO)
{
    DeviceSpec description;
    const auto customs = device.customs;
    const auto streams = device.streams;
    const auto rate = device.sampleRate;
    if (! describe (*device.plugIn, device, description))
        return;
    updateDevice (description);
    // Compared in order, so the same properties listed in another order are registered and
    // announced again.
    const bool sameCustoms = customs.size() == device.customs.size()
                          && std::equal (customs.begin(), customs.end(), device.customs.begin(), [] (auto& a, auto& b)
                                         { return a.mSelector == b.mSelector && a.mPropertyDataType == b.mPropertyDataType; });
    if (! sameCustoms)
    {
        const auto halDevice = deviceForUID (device.uid);
        registerCustoms (device, halDevice);
        notifyPropertyChanged (halDevice, { kAudioObjectPropertyCustomPropertyInfoList, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain });
    }
    refreshControls (device);
    const bool sameStreams = streams.size() == device.streams.size()
                          && std::equal (streams.begin(), streams.end(), device.streams.begin(), [] (auto& a, auto& b)
                                         { return a.id == b.id && a.input == b.input && a.channels == b.channels; });
    // The published IO state holds copies of the streams and the rate, so a change of either needs
    // a new one. A new name or volume leaves the running cycles alone.
    if (restartIO || ! sameStreams || rate != description.sampleRate)
        updateIO (device);
}

// describe let in volume and mute controls only, so what is not a volume is a mute here. A level
// that can't be read counts as 1, a mute as off.
void PlugInHost::refreshControls (PlugInDevice& device)
{
    const Reader r { *device.plugIn };
    for (auto& c : device.controls)
    {
        const bool input = c.scope == kAudioObjectPropertyScopeInput;
        if (c.classID == kAudioVolumeControlClassID)
            setVolume (device.uid, input, c.element, r.value<Float32> (c.id, kAudioLevelControlPropertyScalarValue, 1.0f));
        else
            setMute (device.uid, input, c.element, r.value<UInt32> (c.id, kAudioBooleanControlPropertyValue, 0) != 0);
    }
}

std::shared_ptr<PlugInDevice> PlugInHost::find (const std::string& uid) const
{
    for (auto& plugIn : plugIns)
        for (auto& device : plugIn->devices)
            if (device->uid == uid)
                return device;
    return nullptr;
}

// Matches the endpoint by its address. Null means that the device has been withdrawn since, and
// callers then leave the plug-in alone.
std::shared_ptr<PlugInDevice> PlugInHost::find (const PlugInEndpoint& endpoint) const
{
    for (auto& plugIn : plugIns)
        for (auto& device : plugIn->devices)
            if (device->endpoint.get() == &endpoint)
                return device;
    return nullptr;
}

// Climbs from an object to its device by looking at the object, its owner and the owner's owner. A
// control 7 owned by stream 5 of device 2 is found in the third round. The limit also ends the
// climb if owners form a loop; the plug-in object and an unknown owner end it at once.
std::shared_ptr<PlugInDevice> PlugInHost::owner (LoadedPlugIn& plugIn, AudioObjectID object)
{
    for (int depth = 0; depth < 3 && object != kAudioObjectUnknown && object != kAudioObjectPlugInObject; ++depth)
    {
        for (auto& device : plugIn.devices)
            if (device->objectID == object)
                return device;
        object = Reader { plugIn }.value<AudioObjectID> (object, kAudioObjectPropertyOwner, kAudioObjectUnknown);
    }
    return nullptr;
}

//==============================================================================
// IO

void PlugInHost::updateIO (PlugInDevice& device)
{
    // Builds a new state from the device's record, because IO threads may be reading the published
    // one. Callers hold the mutex and change io, hostIO or the streams beforehand. Those that
    // start a client call the driver's StartIO before this, and those that stop one call StopIO
    // after it, so the client's cycles stay between the two.
    auto& plugIn = *device.plugIn;
    auto s = std::make_shared<PlugInIOState>();
    s->driver = plugIn.driver;
    s->device = device.objectID;
    s->sampleRate = device.sampleRate;
    s->clockDomain = device.clockDomain;
    for (auto& stream : device.streams)
    {
        // Channels are numbered through the scope's streams in order: output streams of 2 and 4
        // channels get firstChannel 0 and 2, and outputChannels ends at 6.
        auto& list = stream.input ? s->inputs : s->outputs;
        auto& total = stream.input ? s->inputChannels : s->outputChannels;
        list.push_back ({ stream.id, total, stream.channels });
        total += stream.channels;
    }
    // Clients that have the device open without doing IO are left out. This process's client has
    // io false too and comes in through hostIO below.
    for (auto& c : device.clients)
        if (c.io && c.hosted)
            s->hosted.push_back (c.id);
        else if (c.io)
            s->clients.push_back ({ c.id, c.output, c.recorder, c.audio });
    if (device.hostIO)
        if (auto* host = client (device, getpid()))
            s->hostClient = host->id;
    // One client speaks for the whole device: this process if it does IO, else the first simulated
    // client, else the first hosted one, and 0 without IO.
    s->cycleClient = s->hostClient != 0 ? s->hostClient : ! s->clients.empty() ? s->clients.front().id
                                                      : ! s->hosted.empty()    ? s->hosted.front()
                                                                               : 0;

    if (s->doingIO())
    {
        // An operation counts as done only if the call succeeds and the driver sets will. The
        // answers are kept in the state, so the cycles need not ask; if the driver changes its
        // mind, that shows after the next updateIO.
        auto willDo = [&] (UInt32 operation)
        {
            Boolean will = false, inPlace = true;
            return plugIn.calls().WillDoIOOperation (plugIn.driver, device.objectID, s->cycleClient, operation, &will, &inPlace)
                       == kAudioHardwareNoError
                && will;
        };
        s->cycle = willDo (kAudioServerPlugInIOOperationCycle);
        s->readInput = willDo (kAudioServerPlugInIOOperationReadInput);
        s->processInput = willDo (kAudioServerPlugInIOOperationProcessInput);
        s->processOutput = willDo (kAudioServerPlugInIOOperationProcessOutput);
        s->processMix = willDo (kAudioServerPlugInIOOperationProcessMix);
        s->writeMix = willDo (kAudioServerPlugInIOOperationWriteMix);

        UInt32 widest = 1;
        for (auto& stream : device.streams)
            widest = std::max (widest, stream.channels);
        // Scratch is sized here because the IO threads must not allocate. With a hosted client the
        // capacity is at least 8192 frames, so a widest stream of 2 channels makes streamScratch
        // at least 16384 floats.
        s->capacity = std::max<UInt32> (device.endpoint->bufferFramesValue.load(), kPublishedBufferFrames);
        // Hosted IO comes in the outside clock's quanta: up to a whole one at once.
        if (! s->hosted.empty())
            s->capacity = std::max (s->capacity, PlugInIOState::HostedMix::kLongestCall);
        s->streamScratch.assign ((size_t) widest * s->capacity, 0.0f);
        s->mix.assign ((size_t) std::max<UInt32> (1, s->outputChannels) * s->capacity, 0.0f);
        if (! s->hosted.empty() && s->outputChannels > 0)
        {
            // The current state's window is taken over if the channel count is the same, so sums
            // already written survive the start or stop of another client. After
            // requestConfigurationChange there is no current state, and a new window begins. The
            // raw pointer holds until the publish below replaces that state.
            const auto* before = device.endpoint->current();
            s->hostedMix = before != nullptr && before->hostedMix != nullptr && before->hostedMix->channels == s->outputChannels
                               ? before->hostedMix
                               : std::make_shared<PlugInIOState::HostedMix> (s->outputChannels);
        }
        if (s->hostClient != 0 && s->outputChannels > 0)
        {
            // Carried over like the hosted mix: a new ring would lose what this process has
            // written and the cycles have not consumed yet.
            const auto* before = device.endpoint->current();
            s->hostRing = before != nullptr && before->hostRing != nullptr && before->hostRing->channels == s->outputChannels
                            ? before->hostRing
                            : std::make_shared<PlugInIOState::HostRing> (s->outputChannels);
        }
    }

    // Simulated and hosted clients need the device's clock; IO of this process alone does not turn
    // it on here. It is stopped before a state without such clients goes out and started after one
    // with them is in place.
    const bool clockRuns = ! s->clients.empty() || ! s->hosted.empty();
    if (! clockRuns)
        setDeviceClockRunning (device.uid, false);
    device.endpoint->publish (std::move (s));
    if (clockRuns)
        setDeviceClockRunning (device.uid, true);
}

// Takes up a start or stop of this process's IO. A repeated notice does nothing, as hostIO already
// has that value. If the driver refuses the client or its StartIO, hostIO stays false and no state
// is published. On a stop the new state goes out before StopIO, so no cycle still runs for the
// client.
void PlugInHost::hostIOChanged (PlugInEndpoint& endpoint, bool started)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    auto device = find (endpoint);
    if (stopping || device == nullptr || device->hostIO == started)
        return;
    auto& plugIn = *device->plugIn;
    if (started)
    {
        auto* host = addClient (*device, getpid(), hostBundleID);
        if (host == nullptr || plugIn.calls().StartIO (plugIn.driver, device->objectID, host->id) != kAudioHardwareNoError)
            return;
        device->hostIO = true;
        updateIO (*device);
    }
    else
    {
        device->hostIO = false;
        updateIO (*device);
        if (auto* host = client (*device, getpid()))
            plugIn.calls().StopIO (plugIn.driver, device->objectID, host->id);
    }
}

//==============================================================================
// Clients

PlugInDevice::Client* PlugInHost::client (PlugInDevice& device, pid_t pid)
{
    for (auto& c : device.clients)
        if (c.pid == pid)
            return &c;
    return nullptr;
}

PlugInDevice::Client* PlugInHost::addClient (PlugInDevice& device, pid_t pid, const std::string& bundleID)
{
    // Asking again gives the same client, so callers need not check first and the driver hears of
    // a process once. A new client is listed after the driver has accepted it; a refusal gives
    // null and uses up the ID.
    if (auto* existing = client (device, pid))
        return existing;
    PlugInDevice::Client c;
    c.pid = pid;
    c.id = nextClientID++;
    auto bundle = cfString (bundleID);
    const AudioServerPlugInClientInfo info { c.id, pid, true, bundle };
    auto& plugIn = *device.plugIn;
    const auto status = plugIn.calls().AddDeviceClient (plugIn.driver, device.objectID, &info);
    CFRelease (bundle);
    if (status != kAudioHardwareNoError)
        return nullptr;
    device.clients.push_back (std::move (c));
    return &device.clients.back();
}

void PlugInHost::removeClient (PlugInDevice& device, pid_t pid)
{
    auto* c = client (device, pid);
    if (c == nullptr)
        return;
    // The bundle ID is looked up anew for the driver, so a simulated process must still be in the
    // table at this point. That is why exitProcess erases its entry last.
    const std::string bundleID = pid == getpid() ? hostBundleID : (processBundle (pid) != nullptr ? *processBundle (pid) : std::string());
    auto bundle = cfString (bundleID);
    // Takes the ID before the erase, because c points into the vector that is about to shrink. The
    // distance from data() is the client's index: for the third client it is 2, and begin() + 2 is
    // erased.
    const AudioServerPlugInClientInfo info { c->id, pid, true, bundle };
    device.clients.erase (device.clients.begin() + (c - device.clients.data()));
    auto& plugIn = *device.plugIn;
    plugIn.calls().RemoveDeviceClient (plugIn.driver, device.objectID, &info);
    CFRelease (bundle);
}

const std::string* PlugInHost::processBundle (pid_t pid) const
{
    auto it = processes.find (pid);
    return it != processes.end() ? &it->second : nullptr;
}

void PlugInHost::setHostBundleID (const std::string& bundleID)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    hostBundleID = bundleID;
}

void PlugInHost::hostLeaves()
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    for (auto& plugIn : plugIns)
        for (auto& device : plugIn->devices)
            if (client (*device, getpid()) != nullptr)
            {
                // As in hostIOChanged, the state without this process goes out before StopIO, and
                // the client is removed after both.
                if (device->hostIO)
                {
                    device->hostIO = false;
                    updateIO (*device);
                    plugIn->calls().StopIO (plugIn->driver, device->objectID, client (*device, getpid())->id);
                }
                removeClient (*device, getpid());
            }
}

bool PlugInHost::startProcess (pid_t pid, const std::string& bundleID)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    // This process's own PID is refused because its client runs through hostIO and hostBundleID. A
    // PID that is in use must exit before it can start again.
    if (pid == getpid() || pid <= 0 || processes.count (pid) != 0)
        return false;
    processes[pid] = bundleID;
    return true;
}

// Makes the process a client of the device without starting IO. The process must have been
// started; opening the device again succeeds without telling the driver twice.
bool PlugInHost::open (pid_t pid, const std::string& uid)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    auto device = find (uid);
    const auto* bundle = processBundle (pid);
    return device != nullptr && bundle != nullptr && addClient (*device, pid, *bundle) != nullptr;
}

// Opens the device if need be but starts no IO; that is left to startIO with hosted set. The
// channel counts are those of the streams as they are now: two input streams of 2 channels give 4
// inputs.
std::shared_ptr<HostedIO> PlugInHost::hostedIO (pid_t pid, const std::string& uid)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    if (! open (pid, uid))
        return nullptr;
    auto device = find (uid);
    UInt32 inputs = 0, outputs = 0;
    for (auto& stream : device->streams)
        (stream.input ? inputs : outputs) += stream.channels;
    return std::make_shared<HostedIO> (device->endpoint, client (*device, pid)->id, inputs, outputs);
}

bool PlugInHost::startIO (pid_t pid, const std::string& uid, std::vector<Signal> output, uint32_t recordFrames,
                          std::shared_ptr<ClientAudio> audio, bool hosted)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    if (! open (pid, uid))
        return false;
    auto device = find (uid);
    auto* c = client (*device, pid);
    // Already running: the call succeeds, but the new output, recording length and audio are not
    // taken up. Stop the client first to change them.
    if (c->io)
        return true;
    auto& plugIn = *device->plugIn;
    // The driver hears of the start before a state with this client is published. If it refuses,
    // the client stays open with io false and keeps its earlier recorder.
    if (plugIn.calls().StartIO (plugIn.driver, device->objectID, c->id) != kAudioHardwareNoError)
        return false;
    UInt32 inputs = 0;
    for (auto& stream : device->streams)
        inputs += stream.input ? stream.channels : 0;
    c->io = true;
    c->hosted = hosted;
    c->output = std::move (output);
    // A recorder is made only if frames are asked for and the device has inputs. Its samples are
    // allocated in full here, so the IO threads needn't: 2 channels of 48000 frames make 96000
    // floats.
    c->recorder = recordFrames > 0 && inputs > 0 ? std::make_shared<ClientRecorder> (inputs, recordFrames) : nullptr;
    c->audio = std::move (audio);
    updateIO (*device);
    return true;
}

bool PlugInHost::stopIO (pid_t pid, const std::string& uid)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    auto device = find (uid);
    auto* c = device != nullptr ? client (*device, pid) : nullptr;
    if (c == nullptr || ! c->io)
        return false;
    // The client leaves the published state first, and the driver is told once no IO thread holds
    // the old one. The recorder stays with the client, so recording still returns the samples
    // until the next start or the close.
    c->io = false;
    const auto id = c->id;
    updateIO (*device);
    device->plugIn->calls().StopIO (device->plugIn->driver, device->objectID, id);
    return true;
}

Recording PlugInHost::recording (pid_t pid, const std::string& uid)
{
    // The mutex covers the lookup alone. The shared pointer keeps the recorder alive during the
    // copy even if the client closes meanwhile, and control calls don't have to wait for a long
    // copy.
    std::shared_ptr<ClientRecorder> recorder;
    {
        std::lock_guard<std::recursive_mutex> lock (mutex);
        auto device = find (uid);
        auto* c = device != nullptr ? client (*device, pid) : nullptr;
        if (c != nullptr)
            recorder = c->recorder;
    }
    Recording result;
    if (recorder == nullptr)
        return result;
    // The length is read once and bounds the copy, so frames added meanwhile are left to the next
    // call. A recorder that no cycle has reached has length 0 and start -1, which becomes 0 here.
    const auto length = recorder->length.load (std::memory_order_acquire);
    result.startSampleTime = (Float64) std::max<int64_t> (0, recorder->start.load());
    for (auto& channel : recorder->samples)
    {
        auto& copy = result.channels.emplace_back (length);
        for (uint32_t i = 0; i < length; ++i) // an IO thread may be recording still
            copy[i] = std::atomic_ref<float> (channel[i]).load (std::memory_order_relaxed);
    }
    return result;
}

bool PlugInHost::close (pid_t pid, const std::string& uid)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    auto device = find (uid);
    auto* c = device != nullptr ? client (*device, pid) : nullptr;
    if (c == nullptr)
        return false;
    // A running client is stopped before it is removed, so the driver gets StopIO ahead of
    // RemoveDeviceClient.
    if (c->io)
        stopIO (pid, uid);
    removeClient (*device, pid);
    return true;
}

void PlugInHost::exitProcess (pid_t pid)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    // For devices that the process has not opened, close returns false and changes nothing.
    for (auto& plugIn : plugIns)
        for (auto& device : plugIn->devices)
            close (pid, device->uid);
    processes.erase (pid);
}

//==============================================================================
// Properties that this process reads and writes through the HAL

OSStatus PlugInHost::customGet (const std::string& uid, AudioObjectPropertySelector selector, CFTypeRef* outValue)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    auto device = find (uid);
    if (device == nullptr)
        return kAudioHardwareBadDeviceError;
    // The driver gets this process's PID with the read, so the process is introduced as a client
    // first.
    addClient (*device, getpid(), hostBundleID);
    auto& plugIn = *device->plugIn;
    const AudioObjectPropertyAddress address { selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
    CFTypeRef value = nullptr;
    UInt32 size = 0;
    const auto status = plugIn.calls().GetPropertyData (plugIn.driver, device->objectID, getpid(), &address, 0, nullptr, sizeof (value), &size,
                                                        &value);
    if (status != kAudioHardwareNoError)
        return status;
    // The value crosses a process boundary on the platform: the client gets a copy of its own.
    *outValue = value != nullptr ? CFPropertyListCreateDeepCopy (kCFAllocatorDefault, value, kCFPropertyListImmutable) : nullptr;
    // The driver handed over a reference with the value, and it is released here now that the
    // client has its copy. A null value is a success with a null result.
    if (value != nullptr)
        CFRelease (value);
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::customSet (const std::string& uid, AudioObjectPropertySelector selector, CFTypeRef value)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    auto device = find (uid);
    if (device == nullptr)
        return kAudioHardwareBadDeviceError;
    addClient (*device, getpid(), hostBundleID);
    // Only property-list values can cross to the server; the plug-in gets its own copy.
    auto copy = value != nullptr ? CFPropertyListCreateDeepCopy (kCFAllocatorDefault, value, kCFPropertyListImmutable) : nullptr;
    // Catches a null value as well as one that can't be copied as a property list; the driver is
    // not called for either.
    if (copy == nullptr)
        return kAudioHardwareIllegalOperationError;
    auto& plugIn = *device->plugIn;
    const AudioObjectPropertyAddress address { selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
    // The data is the reference itself, hence the size of a pointer. It is released right after
    // the call, so a driver that keeps the value has to retain it.
    const auto status = plugIn.calls().SetPropertyData (plugIn.driver, device->objectID, getpid(), &address, 0, nullptr, sizeof (copy), &copy);
    CFRelease (copy);
    return status;
}

OSStatus PlugInHost::setSetting (PlugInEndpoint& endpoint, const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    auto device = find (endpoint);
    if (device == nullptr)
        return kAudioHardwareBadDeviceError;
    auto& plugIn = *device->plugIn;
    OSStatus status = kAudioHardwareUnknownPropertyError;
    if (address.mSelector == kAudioDevicePropertyNominalSampleRate)
    {
        const AudioObjectPropertyAddress global { address.mSelector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
        // The rate belongs to the device as a whole, so the caller's scope and element are
        // replaced by the global ones. The device is described again whatever the status, and
        // refresh rebuilds the IO if the rate has moved.
        status = plugIn.calls().SetPropertyData (plugIn.driver, device->objectID, getpid(), &global, 0, nullptr, dataSize, data);
        refresh (*device, false);
        return status;
    }
    // Volume and mute of a scope are the plug-in's controls of that scope and element.
    const bool volume = address.mSelector == kAudioDevicePropertyVolumeScalar;
    // A volume set on the output scope's main element goes to that control as its scalar value.
    // refreshControls then reads back what the control made of it, so the HAL shows the plug-in's
    // value and not the one asked for. If no control matches, the status stays
    // kAudioHardwareUnknownPropertyError.
    for (auto& c : device->controls)
        if (c.scope == address.mScope && c.element == address.mElement && c.classID == (volume ? kAudioVolumeControlClassID : kAudioMuteControlClassID))
        {
            const AudioObjectPropertyAddress value { volume ? kAudioLevelControlPropertyScalarValue : kAudioBooleanControlPropertyValue,
                                                     kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
            status = plugIn.calls().SetPropertyData (plugIn.driver, c.id, getpid(), &value, 0, nullptr, dataSize, data);
            refreshControls (*device);
            break;
        }
    return status;
}

//==============================================================================
// The host interface

OSStatus PlugInHost::propertiesChanged (AudioServerPlugInHostRef host, AudioObjectID object, UInt32 count,
                                        const AudioObjectPropertyAddress* addresses)
{
    if (host == nullptr || (count > 0 && addresses == nullptr))
        return kAudioHardwareIllegalOperationError;
    // The host pointer is the address of the interface table that load passed to Initialize. The
    // cast from it to the whole block holds only while interface is the first member of HostBlock.
    auto& plugIn = *reinterpret_cast<const LoadedPlugIn::HostBlock*> (host)->owner;
    get().onPropertiesChanged (plugIn, object, count, addresses);
    return kAudioHardwareNoError;
}

void PlugInHost::onPropertiesChanged (LoadedPlugIn& plugIn, AudioObjectID object, UInt32 count, const AudioObjectPropertyAddress* addresses)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    // Notices are dropped while the service stops or resets, and for a plug-in that is not in the
    // list, such as one being released after a failed load.
    if (stopping || std::none_of (plugIns.begin(), plugIns.end(), [&] (auto& p) { return p.get() == &plugIn; }))
        return;
    // Whatever the property, a change on the plug-in object itself is taken as a change of its
    // device list.
    if (object == kAudioObjectPlugInObject)
    {
        syncDevices (plugIn);
        return;
    }
    auto device = owner (plugIn, object);
    if (device == nullptr)
        return;
    const auto halDevice = deviceForUID (device->uid);
    bool described = false;
    // Custom properties are passed on one by one, while the others share a single refresh: a
    // custom property, a volume and a mute in one call give one notification and one refresh. The
    // running state is passed over because describe reads nothing of it.
    for (UInt32 i = 0; i < count; ++i)
    {
        const auto& a = addresses[i];
        const bool custom = object == device->objectID
                         && std::any_of (device->customs.begin(), device->customs.end(), [&] (auto& c) { return c.mSelector == a.mSelector; });
        if (custom)
            notifyPropertyChanged (halDevice, a);
        else if (a.mSelector != kAudioDevicePropertyDeviceIsRunning && ! described)
        {
            refresh (*device, false); // whatever it was, the published description catches up
            described = true;
        }
    }
}

OSStatus PlugInHost::copyFromStorage (AudioServerPlugInHostRef, CFStringRef key, CFPropertyListRef* outData)
{
    // A key that is not stored is no error: outData then gets null. Otherwise it gets a copy that
    // the plug-in has to release.
    if (key == nullptr || outData == nullptr)
        return kAudioHardwareIllegalOperationError;
    *outData = get().copyStorage (toStdString (key));
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::writeToStorage (AudioServerPlugInHostRef, CFStringRef key, CFPropertyListRef data)
{
    // Null data is refused because setStorage takes null as a request to delete the key.
    if (key == nullptr || data == nullptr)
        return kAudioHardwareIllegalOperationError;
    get().setStorage (toStdString (key), data);
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::deleteFromStorage (AudioServerPlugInHostRef, CFStringRef key)
{
    // Deleting a key that is not stored succeeds too.
    if (key == nullptr)
        return kAudioHardwareIllegalOperationError;
    get().setStorage (toStdString (key), nullptr);
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::requestConfigurationChange (AudioServerPlugInHostRef host, AudioObjectID deviceID, UInt64 action, void* info)
{
    if (host == nullptr)
        return kAudioHardwareIllegalOperationError;
    auto& plugIn = *reinterpret_cast<const LoadedPlugIn::HostBlock*> (host)->owner;
    auto& self = get();
    // The change runs at once on the calling thread, so the driver's
    // PerformDeviceConfigurationChange is entered from within its own request, together with any
    // lock it holds there. The recursive mutex lets notices it sends on this thread during the
    // change through.
    std::lock_guard<std::recursive_mutex> lock (self.mutex);
    auto device = self.owner (plugIn, deviceID);
    if (device == nullptr)
    {
        // Not published yet: nothing does IO on it.
        return plugIn.calls().PerformDeviceConfigurationChange (plugIn.driver, deviceID, action, info);
    }
    // The change happens while the device does no IO; then its description and IO catch up.
    device->endpoint->publish (nullptr);
    const auto status = plugIn.calls().PerformDeviceConfigurationChange (plugIn.driver, deviceID, action, info);
    // restartIO is true because the IO state was taken away above: without it, a change that
    // leaves the streams and the rate alone would leave running clients without cycles. This
    // happens whatever the status, as a refused change has to bring IO back too.
    self.refresh (*device, true);
    return status;
}

void PlugInHost::setStorage (const std::string& key, CFPropertyListRef value)
{
    // The table owns its copies, so the old one is released before it is replaced or erased. A
    // null value deletes the key, and so does a value that can't be copied.
    auto copy = value != nullptr ? CFPropertyListCreateDeepCopy (kCFAllocatorDefault, value, kCFPropertyListImmutable) : nullptr;
    std::lock_guard<std::recursive_mutex> lock (mutex);
    auto it = storage.find (key);
    if (it != storage.end())
    {
        CFRelease (it->second);
        storage.erase (it);
    }
    if (copy != nullptr)
        storage[key] = copy;
}

CFPropertyListRef PlugInHost::copyStorage (const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    auto it = storage.find (key);
    // The caller owns the copy and releases it, so later changes to the table don't affect it.
    return it != storage.end() ? CFPropertyListCreateDeepCopy (kCFAllocatorDefault, it->second, kCFPropertyListImmutable) : nullptr;
}

//==============================================================================
// Reset and service restart

void PlugInHost::prepareReset()
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    // From here until reset ends, hostIOChanged and onPropertiesChanged do nothing, so the removal
    // of the devices in between leads to no new IO state and no new description.
    stopping = true;
}

void PlugInHost::reset()
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    // The simulation dropped every device already; what is left is to let the plug-ins go.
    for (auto& plugIn : plugIns)
    {
        // The IO state goes before the module is closed, since a cycle would otherwise call into
        // code that is no longer there. Unlike unloadAll, this sends the drivers no StopIO and no
        // RemoveDeviceClient.
        for (auto& device : plugIn->devices)
            device->endpoint->publish (nullptr);
        plugIn->devices.clear();
        closeModule (*plugIn);
    }
    plugIns.clear();
    for (auto& [key, value] : storage)
        CFRelease (value);
    storage.clear();
    processes.clear();
    hostBundleID.clear();
    stopping = false;
}

void PlugInHost::serviceStopping()
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    // Stays set until serviceStarted. The plug-ins remain loaded in between, but their devices
    // have no IO state, and notices and IO changes of this process are ignored.
    stopping = true;
    for (auto& plugIn : plugIns)
        for (auto& device : plugIn->devices)
            device->endpoint->publish (nullptr);
}

void PlugInHost::serviceStarted()
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    // A new server process: the plug-ins load afresh, and no process is a client of them yet.
    std::vector<std::string> paths;
    // The paths are collected and the list is emptied before the first load, because load appends
    // to plugIns. Storage and the process table are kept over the restart.
    for (auto& plugIn : plugIns)
    {
        plugIn->devices.clear();
        closeModule (*plugIn);
        paths.push_back (plugIn->path);
    }
    plugIns.clear();
    // Cleared before the loads, as devices that a driver announces from within Initialize would
    // otherwise be ignored.
    stopping = false;
    // The plug-ins load in their earlier order. One that fails to load this time drops out of the
    // list, and its error text is not kept.
    for (auto& path : paths)
        load (path, nullptr);
}

} // namespace casim::detail

//==============================================================================
namespace casim
{

using detail::PlugInHost;

// This function and those below forward to the one PlugInHost, which is made at the first call.
bool loadPlugIn (const std::string& bundlePath, std::string* error)
{
    return PlugInHost::get().load (bundlePath, error);
}

void unloadPlugIns()
{
    PlugInHost::get().unloadAll();
}

AudioServerPlugInDriverRef plugInDriver (const std::string& bundleID)
{
    return PlugInHost::get().driverFor (bundleID);
}

void setPlugInStorage (const std::string& key, CFPropertyListRef value)
{
    PlugInHost::get().setStorage (key, value);
}

// The caller releases the result, which is null for a key that is not stored.
CFPropertyListRef copyPlugInStorage (const std::string& key)
{
    return PlugInHost::get().copyStorage (key);
}

void setHostProcessBundleID (const std::string& bundleID)
{
    PlugInHost::get().setHostBundleID (bundleID);
}

void hostProcessLeaves()
{
    PlugInHost::get().hostLeaves();
}

std::shared_ptr<ClientProcess> startClientProcess (pid_t pid, const std::string& bundleID)
{
    if (! PlugInHost::get().startProcess (pid, bundleID))
        return nullptr;
    // The handle stands for the process's life: when its last reference goes, the destructor makes
    // the process exit, which stops its IO and closes its devices.
    return std::shared_ptr<ClientProcess> (new ClientProcess (pid, bundleID));
}

ClientProcess::~ClientProcess()
{
    exit();
}

bool ClientProcess::open (const std::string& deviceUID)
{
    return PlugInHost::get().open (processID, deviceUID);
}

bool ClientProcess::startIO (const std::string& deviceUID, std::vector<Signal> output, uint32_t recordFrames)
{
    return PlugInHost::get().startIO (processID, deviceUID, std::move (output), recordFrames);
}

bool ClientProcess::startIO (const std::string& deviceUID, std::shared_ptr<ClientAudio> audio)
{
    // The audio object takes the place of both signals and recording, hence the empty list and the
    // 0. No recorder is made, so recording returns no channels for such a client.
    return audio != nullptr && PlugInHost::get().startIO (processID, deviceUID, {}, 0, std::move (audio));
}

std::shared_ptr<HostedIO> ClientProcess::hostedIO (const std::string& deviceUID)
{
    return PlugInHost::get().hostedIO (processID, deviceUID);
}

bool ClientProcess::startHostedIO (const std::string& deviceUID)
{
    // The last argument marks the client as hosted: updateIO lists it apart from the clients that
    // the server's own cycles serve, and its blocks come from outside through HostedIO.
    return PlugInHost::get().startIO (processID, deviceUID, {}, 0, nullptr, true);
}

bool ClientProcess::stopIO (const std::string& deviceUID)
{
    return PlugInHost::get().stopIO (processID, deviceUID);
}

bool ClientProcess::close (const std::string& deviceUID)
{
    return PlugInHost::get().close (processID, deviceUID);
}

Recording ClientProcess::recording (const std::string& deviceUID) const
{
    return PlugInHost::get().recording (processID, deviceUID);
}

void ClientProcess::exit()
{
    PlugInHost::get().exitProcess (processID);
}

} // namespace casim
