// Aggregate devices and process taps.
#include "System.h"

#include <CoreAudio/AudioHardwareTapping.h>
#include <Foundation/Foundation.h>

using namespace casim::detail;

namespace
{
// The result is borrowed from the dictionary: callers don't release it, and it stays valid only
// while the dictionary holds it. A missing key gives null. The temporary key string is owned here
// and released.
CFTypeRef valueFor (CFDictionaryRef dictionary, const char* key)
{
    auto k = CFStringCreateWithCString (kCFAllocatorDefault, key, kCFStringEncodingUTF8);
    auto v = CFDictionaryGetValue (dictionary, k);
    CFRelease (k);
    return v;
}

// A missing key and a value that is not a string both come back as an empty string, so callers
// cannot tell them apart.
std::string stringFor (CFDictionaryRef dictionary, const char* key)
{
    auto v = valueFor (dictionary, key);
    return v != nullptr && CFGetTypeID (v) == CFStringGetTypeID() ? toStdString ((CFStringRef) v) : std::string();
}

// Takes a CFBoolean or a CFNumber, since descriptions may spell a flag either way: true and the
// number 1 both count as set. A missing key or another type counts as unset.
bool flagFor (CFDictionaryRef dictionary, const char* key)
{
    auto v = valueFor (dictionary, key);
    if (v == nullptr)
        return false;
    if (CFGetTypeID (v) == CFBooleanGetTypeID())
        return CFBooleanGetValue ((CFBooleanRef) v);
    if (CFGetTypeID (v) == CFNumberGetTypeID())
    {
        SInt64 n = 0;
        CFNumberGetValue ((CFNumberRef) v, kCFNumberSInt64Type, &n);
        return n != 0;
    }
    return false;
}

/** The "uid" of every dictionary in an array entry of the description. */
std::vector<std::string> uidsIn (CFDictionaryRef description, const char* key)
{
    std::vector<std::string> uids;
    auto v = valueFor (description, key);
    if (v == nullptr || CFGetTypeID (v) != CFArrayGetTypeID())
        return uids;
    auto array = (CFArrayRef) v;
    for (CFIndex i = 0; i < CFArrayGetCount (array); ++i)
    {
        auto entry = CFArrayGetValueAtIndex (array, i);
        // Entries that are not dictionaries are skipped, but a dictionary without a usable UID
        // still adds an empty string.
        if (entry != nullptr && CFGetTypeID (entry) == CFDictionaryGetTypeID())
            uids.push_back (stringFor ((CFDictionaryRef) entry, kAudioSubDeviceUIDKey));
    }
    return uids;
}
} // namespace

extern "C" {

OSStatus AudioHardwareCreateAggregateDevice (CFDictionaryRef description, AudioObjectID* outDeviceID)
{
    if (description == nullptr || outDeviceID == nullptr || CFGetTypeID (description) != CFDictionaryGetTypeID())
        return kAudioHardwareIllegalOperationError;
    const auto uid = stringFor (description, kAudioAggregateDeviceUIDKey);
    if (uid.empty())
        return kAudioHardwareIllegalOperationError;

    auto& system = System::get();
    std::unique_lock<std::mutex> lock (system.mutex);
    // The lock taken above is held until the new device is added, so two calls with the same UID
    // cannot both pass this check.
    if (system.deviceWithUID (uid) != nullptr)
        return kAudioHardwareIllegalOperationError;

    casim::DeviceSpec setup;
    setup.uid = uid;
    setup.name = stringFor (description, kAudioAggregateDeviceNameKey);
    setup.transportType = kAudioDeviceTransportTypeAggregate;
    // Without the key the aggregate is public and may become a default device.
    const bool isPrivate = flagFor (description, kAudioAggregateDeviceIsPrivateKey);
    setup.canBeDefault = setup.canBeDefaultSystem = ! isPrivate;

    // Sub-devices in the order given; those not present (or aggregates themselves) are left out.
    std::vector<std::shared_ptr<Device>> subs;
    const auto subUIDs = uidsIn (description, kAudioAggregateDeviceSubDeviceListKey);
    for (auto& subUID : subUIDs)
        if (auto d = system.deviceWithUID (subUID); d != nullptr && ! d->isAggregate())
            subs.push_back (d);

    // Taps follow the order of the description, not of system.taps; a UID that matches no tap adds
    // nothing.
    std::vector<std::shared_ptr<Tap>> taps;
    for (auto& tapUID : uidsIn (description, kAudioAggregateDeviceTapListKey))
        for (auto& t : system.taps)
            if (t->uuid == tapUID)
                taps.push_back (t);

    std::string mainUID = stringFor (description, kAudioAggregateDeviceMainSubDeviceKey);
    // The main sub-device has to be one of those found above. If the description names none, or
    // one that was left out, the first takes its place.
    if (std::none_of (subs.begin(), subs.end(), [&] (auto& d) { return d->setup.uid == mainUID; }))
        mainUID = subs.empty() ? std::string() : subs.front()->setup.uid;
    auto main = system.deviceWithUID (mainUID);

    // With a main device its rate wins. Without one, a first tap on a 44100 Hz device gives 44100,
    // a buffer of 512 frames and 44100 as the one available rate; with no taps either, the rate is
    // 48000.
    setup.sampleRate = main != nullptr ? main->setup.sampleRate : ! taps.empty() ? taps.front()->tappedDevice->setup.sampleRate : 48000.0;
    setup.bufferFrameSize = main != nullptr ? main->setup.bufferFrameSize : 512;
    setup.availableSampleRates = main != nullptr ? main->setup.availableSampleRates : std::vector<Float64> { setup.sampleRate };
    // Streams are laid end to end in sub-device order, with the taps' streams after all device
    // inputs. Inputs of {2} and {1, 1} plus a stereo tap give {2, 1, 1, 2}. The order matches
    // activeSubDevices and taps as stored below.
    for (auto& d : subs)
    {
        for (auto c : d->streamChannels (true))
            setup.input.streams.push_back (c);
        for (auto c : d->streamChannels (false))
            setup.output.streams.push_back (c);
    }
    for (auto& t : taps)
        setup.input.streams.push_back (t->channelCount);

    System::Update update;
    // Every sub-device runs at the aggregate's rate where it can; the others are converted.
    for (auto& d : subs)
        system.followRate (*d, setup.sampleRate, update.changes);

    const auto id = system.addDeviceLocked (setup, update, kAudioAggregateDeviceClassID);
    auto aggregate = system.findDevice (id);
    aggregate->composition = CFDictionaryCreateCopy (kCFAllocatorDefault, description); // unknown keys are kept
    // Keeps the UIDs as asked for, including those not present; activeSubDevices holds just the
    // ones found.
    aggregate->fullSubDeviceUIDs = subUIDs;
    aggregate->activeSubDevices = subs;
    aggregate->taps = taps;
    aggregate->mainSubDeviceUID = mainUID;
    system.rebuild (update);
    // std::mutex is not recursive: anything finish runs that takes system.mutex would deadlock if
    // the lock were still held.
    lock.unlock();
    system.finish (update);
    *outDeviceID = id;
    return kAudioHardwareNoError;
}

// An unknown or already retired id is a bad object, while a live object that is not an aggregate
// is an illegal operation.
OSStatus AudioHardwareDestroyAggregateDevice (AudioObjectID id)
{
    auto& system = System::get();
    std::unique_lock<std::mutex> lock (system.mutex);
    auto object = system.find (id);
    if (object == nullptr || object->gone)
        return kAudioHardwareBadObjectError;
    auto device = std::dynamic_pointer_cast<Device> (object);
    if (device == nullptr || ! device->isAggregate())
        return kAudioHardwareIllegalOperationError;
    System::Update update;
    system.retire (device, update, true);
    lock.unlock();
    system.finish (update);
    return kAudioHardwareNoError;
}

} // extern "C"

OSStatus AudioHardwareCreateProcessTap (CATapDescription* description, AudioObjectID* outTapID)
{
    if (description == nullptr || outTapID == nullptr)
        return kAudioHardwareIllegalOperationError;
    auto& system = System::get();
    std::unique_lock<std::mutex> lock (system.mutex);
    // Taps came with macOS 14.2; on an older (simulated) system they are not there.
    if (! NSProcessInfo::processInfo().isOperatingSystemAtLeastVersion ({ 14, 2, 0 }))
        return kAudioHardwareUnsupportedOperationError;

    std::shared_ptr<Device> device;
    // Without a device UID the tap goes on whatever is the default output at the time of this
    // call.
    if (description->deviceUID() != nullptr)
        device = system.deviceWithUID (toStdString (description->deviceUID()));
    else
        device = system.findDevice (system.defaultOutput);
    if (device == nullptr || device->gone || device->isAggregate())
        return kAudioHardwareBadDeviceError;

    const auto streams = device->streamChannels (false);
    // A device without output streams fails here for any index, 0 included.
    if (description->stream < 0 || (size_t) description->stream >= streams.size())
        return kAudioHardwareIllegalOperationError;
    // Offset of the tapped stream's first channel among the device's output channels: with streams
    // of {2, 2, 4} channels, stream 2 starts at channel 4 and is 4 wide.
    UInt32 first = 0;
    for (NSInteger i = 0; i < description->stream; ++i)
        first += streams[(size_t) i];

    auto tap = std::make_shared<Tap> (system.nextObjectID++, toStdString (description->UUIDString()), toStdString (description->name()),
                                      device, first, streams[(size_t) description->stream]);
    // Registered twice: objects finds the tap by id for destroying it, taps is searched by UUID
    // when an aggregate is made.
    system.objects[tap->id] = tap;
    system.taps.push_back (tap);
    System::Update update;
    update.changes.push_back ({ kAudioObjectSystemObject, { kAudioHardwarePropertyTapList, kAudioObjectPropertyScopeGlobal, 0 } });
    lock.unlock();
    system.finish (update);
    *outTapID = tap->id;
    return kAudioHardwareNoError;
}

OSStatus AudioHardwareDestroyProcessTap (AudioObjectID id)
{
    auto& system = System::get();
    std::unique_lock<std::mutex> lock (system.mutex);
    // The cast gives null for an unknown id and for an object of another type, so both are
    // reported as a bad object.
    auto tap = std::dynamic_pointer_cast<Tap> (system.find (id));
    if (tap == nullptr || tap->gone)
        return kAudioHardwareBadObjectError;
    // The entry in system.objects is not erased here, so this flag is what makes a second destroy
    // of the same id fail. An aggregate made with the tap has its own shared pointer to it.
    tap->gone = true;
    system.taps.erase (std::remove (system.taps.begin(), system.taps.end(), tap), system.taps.end());
    System::Update update;
    update.changes.push_back ({ kAudioObjectSystemObject, { kAudioHardwarePropertyTapList, kAudioObjectPropertyScopeGlobal, 0 } });
    lock.unlock();
    system.finish (update);
    return kAudioHardwareNoError;
}
