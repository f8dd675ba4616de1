// The Core Audio C interface over the simulated system.
#include "System.h"

#include <algorithm>

using namespace casim::detail;

namespace
{
// These are the selectors that AudioObjectSetPropertyData passes to System::setDefault when the
// system object is written; a write to any other property goes to the object's own set.
bool isDefaultSelector (AudioObjectPropertySelector s)
{
    return s == kAudioHardwarePropertyDefaultInputDevice || s == kAudioHardwarePropertyDefaultOutputDevice
        || s == kAudioHardwarePropertyDefaultSystemOutputDevice;
}

/** A custom property of a live device, copied out so that it can run without the lock. */
bool findCustom (System& system, AudioObjectID id, AudioObjectPropertySelector selector, casim::CustomProperty& out)
{
    // Must run with the system's mutex held, because the lookup and the copy below read state that
    // other calls change.
    auto d = system.findDevice (id);
    if (d == nullptr || d->gone)
        return false;
    if (auto* c = d->custom (selector))
    {
        // A copy rather than a pointer: once the mutex is released, the device's own entry may
        // change or go away while the handler still runs.
        out = *c;
        return true;
    }
    return false;
}

/** The start of every property call: the object, under the lock, and the custom property the
    address names, if any (custom handlers run without the lock, so it is released for them). */
struct PropertyAccess
{
    // The order of the members matters. The lock is built from system.mutex, so the reference has
    // to be declared first, and making a PropertyAccess already takes the mutex. The destructor
    // gives it back on every early return, if it is still held.
    System& system = System::get();
    std::unique_lock<std::mutex> lock { system.mutex };
    // The shared pointer keeps the object alive for the length of the call, even after the lock is
    // released.
    std::shared_ptr<Object> object;
    casim::CustomProperty custom;
    // When this is true after open, the mutex is no longer held, so the caller may use the copied
    // handlers but not the object's state.
    bool isCustom = false;

    OSStatus open (AudioObjectID id, AudioObjectPropertySelector selector)
    {
        object = system.find (id);
        if (object == nullptr)
            return kAudioHardwareBadObjectError;
        // A failure set for this object and selector comes before custom handlers and ordinary
        // properties alike. Scope and element are not part of the key, so it applies to all of
        // them. An unknown object has already been reported as such above.
        if (auto failure = system.failingProperties.find ({ id, selector }); failure != system.failingProperties.end())
            return failure->second;
        // The custom property is found by its selector alone; scope and element of the address
        // play no part.
        isCustom = findCustom (system, id, selector, custom);
        if (isCustom)
            lock.unlock();
        return kAudioHardwareNoError;
    }

    /** The hardware that keeps this setting of the device itself, if it does (the lock is then released). */
    std::shared_ptr<Endpoint> settingOwner (const AudioObjectPropertyAddress& address)
    {
        auto device = std::dynamic_pointer_cast<Device> (object);
        const auto selector = address.mSelector;
        // The test passes only for a device that is present, has an endpoint that owns its
        // settings, and has this very address. The selector must be the sample rate, the volume or
        // the mute. In every other case the lock stays held and the caller goes on with the
        // ordinary path.
        if (device == nullptr || device->gone || device->endpoint == nullptr || ! device->endpoint->ownsSettings()
            || (selector != kAudioDevicePropertyNominalSampleRate && selector != kAudioDevicePropertyVolumeScalar
                && selector != kAudioDevicePropertyMute)
            || ! device->has (address))
            return nullptr;
        // The pointer is copied while the lock is held, since the device's endpoint may be
        // replaced as soon as it is released.
        auto endpoint = device->endpoint;
        lock.unlock();
        return endpoint;
    }
};

OSStatus addListener (const AudioObjectID id, const AudioObjectPropertyAddress* address, Listener listener)
{
    if (address == nullptr)
        return kAudioHardwareIllegalOperationError;
    auto& system = System::get();
    std::lock_guard<std::mutex> lock (system.mutex);
    auto object = system.find (id);
    if (object == nullptr || object->gone)
        return kAudioHardwareBadObjectError;
    // Adding the same listener twice succeeds but registers nothing new, so one removal is enough
    // to end it. The address is compared byte for byte, which means that scope and element must
    // match too.
    for (auto& l : system.listeners)
        if (l.object == id && std::memcmp (&l.address, address, sizeof (*address)) == 0 && l.proc == listener.proc
            && l.clientData == listener.clientData && l.block == listener.block && l.queue == listener.queue)
            return kAudioHardwareNoError;
    listener.object = id;
    listener.address = *address;
    // Each registration gets its own number, so that removeListener can wait for exactly this one,
    // even if the same proc and client data are added again later.
    listener.token = system.nextToken++;
    system.listeners.push_back (std::move (listener));
    return kAudioHardwareNoError;
}

OSStatus removeListener (const AudioObjectID id, const AudioObjectPropertyAddress* address, const Listener& listener)
{
    if (address == nullptr)
        return kAudioHardwareIllegalOperationError;
    auto& system = System::get();
    // Tokens are collected under the lock and waited for after it, so the two steps need a list
    // between them.
    std::vector<uint64_t> removed;
    {
        std::lock_guard<std::mutex> lock (system.mutex);
        auto& ls = system.listeners;
        for (auto it = ls.begin(); it != ls.end();)
        {
            // This is the same comparison as in addListener. A proc listener has no block and a
            // block listener has no proc, so neither kind can remove the other.
            if (it->object == id && std::memcmp (&it->address, address, sizeof (*address)) == 0 && it->proc == listener.proc
                && it->clientData == listener.clientData && it->block == listener.block && it->queue == listener.queue)
            {
                removed.push_back (it->token);
                // erase returns the iterator after the removed element, so this branch must not
                // advance it as well.
                it = ls.erase (it);
            }
            else
                ++it;
        }
    }
    // The wait is made without the mutex. A listener that is being called may itself make a
    // property call that needs it, and holding it here could then block both threads for good.
    for (auto token : removed)
        system.notifier.waitForCallToEnd (token);
    // Removing a listener that was not registered also succeeds.
    return kAudioHardwareNoError;
}

// The registration points into the device's vector of procs. It is therefore usable only while the
// mutex is held and until that vector is changed; the shared pointer protects the device, not the
// element.
struct ProcLookup
{
    std::shared_ptr<Device> device;
    Device::ProcRegistration* registration = nullptr;
};

// Needs the mutex. The status tells an unknown object, an object that is no device, and a proc ID
// that this device did not hand out apart. A null proc ID succeeds with no registration, which is
// how AudioDeviceCreateIOProcID looks up the device alone.
OSStatus lookUpProc (System& system, AudioObjectID id, AudioDeviceIOProcID procID, ProcLookup& out)
{
    auto object = system.find (id);
    if (object == nullptr)
        return kAudioHardwareBadObjectError;
    out.device = std::dynamic_pointer_cast<Device> (object);
    if (out.device == nullptr)
        return kAudioHardwareBadDeviceError;
    if (procID == nullptr)
        return kAudioHardwareNoError;
    // An IO proc ID is the address of the registration's token dressed up as a function pointer.
    // It is compared here and must not be called.
    for (auto& p : out.device->procs)
        if (reinterpret_cast<AudioDeviceIOProcID> (p.token.get()) == procID)
            out.registration = &p;
    return out.registration != nullptr ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
}

/** Changes a device's procs under the lock (the change reports whether it changed anything), then
    announces a change of "running" and publishes the device's new IO plan. */
template <typename Change>
OSStatus changeProcs (AudioObjectID id, AudioDeviceIOProcID procID, bool needsLiveDevice, Change&& change)
{
    auto& system = System::get();
    std::unique_lock<std::mutex> lock (system.mutex);
    ProcLookup found;
    if (auto status = lookUpProc (system, id, procID, found); status != kAudioHardwareNoError)
        return status;
    // Starting needs a live device. Stopping and destroying do not, so a client can still clean up
    // after its device has gone.
    if (needsLiveDevice && (found.device->gone || ! found.device->alive))
        return kAudioHardwareBadDeviceError;
    // Taken before the change, so that the first start and the last stop can be told from those in
    // between.
    const bool wasRunning = found.device->running();
    // A change that did nothing, such as starting a proc that is started already, is a success
    // without a new plan or a notification.
    if (! change (found))
        return kAudioHardwareNoError;
    System::Update update;
    if (wasRunning != found.device->running())
    {
        // The counter is dropped only when the device as a whole stops. If one of two started
        // procs stops, the device still runs and its cycles keep counting on.
        if (wasRunning)
            found.device->cycleCounter.reset();
        update.changes.push_back ({ id, { kAudioDevicePropertyDeviceIsRunning, kAudioObjectPropertyScopeGlobal, 0 } });
    }
    // The rebuild reads shared state and so needs the lock, while finish runs without it:
    // publishing may wait for a running IO cycle, and a proc in that cycle may be calling into
    // this interface.
    system.rebuild (update);
    lock.unlock();
    system.finish (update);
    return kAudioHardwareNoError;
}
} // namespace

extern "C" {

Boolean AudioObjectHasProperty (AudioObjectID id, const AudioObjectPropertyAddress* address)
{
    // There is no status to return here, so a null address and an unknown object both count as not
    // having the property.
    if (address == nullptr)
        return false;
    auto& system = System::get();
    std::lock_guard<std::mutex> lock (system.mutex);
    auto object = system.find (id);
    return object != nullptr && object->has (*address);
}

OSStatus AudioObjectIsPropertySettable (AudioObjectID id, const AudioObjectPropertyAddress* address, Boolean* outIsSettable)
{
    if (address == nullptr || outIsSettable == nullptr)
        return kAudioHardwareIllegalOperationError;
    auto& system = System::get();
    std::lock_guard<std::mutex> lock (system.mutex);
    auto object = system.find (id);
    if (object == nullptr)
        return kAudioHardwareBadObjectError;
    bool settable = false;
    const auto status = object->settable (*address, settable);
    // The caller's variable is written only on success and keeps its old value after an error.
    if (status == kAudioHardwareNoError)
        *outIsSettable = settable;
    return status;
}

OSStatus AudioObjectGetPropertyDataSize (AudioObjectID id, const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                         const void* qualifier, UInt32* outDataSize)
{
    if (address == nullptr || outDataSize == nullptr)
        return kAudioHardwareIllegalOperationError;
    PropertyAccess access;
    if (auto status = access.open (id, address->mSelector); status != kAudioHardwareNoError)
        return status;
    if (access.isCustom)
    {
        *outDataSize = sizeof (CFTypeRef);
        return kAudioHardwareNoError;
    }
    // Answered before get is called, so asking for the size works even with a UID that names
    // nothing.
    if (id == kAudioObjectSystemObject
        && (address->mSelector == kAudioHardwarePropertyTranslateUIDToDevice || address->mSelector == kAudioHardwarePropertyTranslateUIDToTap))
    {
        *outDataSize = sizeof (AudioObjectID); // the size needs no UID
        return kAudioHardwareNoError;
    }
    // The size is found by fetching the whole value and measuring it, so for these properties a
    // size query fails wherever reading the data would.
    Value value;
    const auto status = access.object->get (*address, qualifierSize, qualifier, value);
    if (status == kAudioHardwareNoError)
        *outDataSize = (UInt32) value.bytes.size();
    return status;
}

OSStatus AudioObjectGetPropertyData (AudioObjectID id, const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                     const void* qualifier, UInt32* ioDataSize, void* outData)
{
    if (address == nullptr || ioDataSize == nullptr || outData == nullptr)
        return kAudioHardwareIllegalOperationError;
    PropertyAccess access;
    if (auto status = access.open (id, address->mSelector); status != kAudioHardwareNoError)
        return status;
    auto& custom = access.custom;
    auto& object = access.object;
    if (access.isCustom)
    {
        if (*ioDataSize < sizeof (CFTypeRef))
            return kAudioHardwareBadPropertySizeError;
        // A custom property without a getter reads as unknown, although its size can still be
        // asked for.
        if (custom.get == nullptr)
            return kAudioHardwareUnknownPropertyError;
        CFTypeRef result = nullptr;
        const auto status = custom.get (&result);
        if (status != kAudioHardwareNoError)
            return status;
        // The reference is passed on just as the handler gave it; nothing is retained here.
        std::memcpy (outData, &result, sizeof (result));
        *ioDataSize = sizeof (CFTypeRef);
        return kAudioHardwareNoError;
    }

    Value value;
    const auto status = object->get (*address, qualifierSize, qualifier, value);
    if (status != kAudioHardwareNoError)
        return status;
    UInt32 size = (UInt32) value.bytes.size();
    // For an array, the size is cut to whole elements. With elements of 4 bytes, a value of 12
    // bytes and room for 10, the sum is 10 / 4 * 4 = 8, so two elements are copied. A value that
    // is no array must fit entirely.
    if (value.elementSize > 0)
        size = std::min (size, *ioDataSize / value.elementSize * value.elementSize); // arrays may be read in part
    else if (*ioDataSize < size)
        return kAudioHardwareBadPropertySizeError;
    if (size > 0)
        std::memcpy (outData, value.bytes.data(), size);
    *ioDataSize = size;
    value.release(); // the caller owns a Core Foundation value now
    return kAudioHardwareNoError;
}

OSStatus AudioObjectSetPropertyData (AudioObjectID id, const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                     const void* qualifier, UInt32 dataSize, const void* data)
{
    if (address == nullptr)
        return kAudioHardwareIllegalOperationError;
    PropertyAccess access;
    if (auto status = access.open (id, address->mSelector); status != kAudioHardwareNoError)
        return status;
    auto& custom = access.custom;
    auto& object = access.object;
    if (access.isCustom)
    {
        // Without a setter the property is read-only, and the write is refused before its size or
        // data are looked at.
        if (custom.set == nullptr)
            return kAudioHardwareIllegalOperationError;
        // The size must match exactly, unlike reading, where a larger buffer is accepted.
        if (dataSize != sizeof (CFTypeRef))
            return kAudioHardwareBadPropertySizeError;
        if (data == nullptr)
            return kAudioHardwareIllegalOperationError;
        CFTypeRef value = nullptr;
        std::memcpy (&value, data, sizeof (value));
        return custom.set (value);
    }

    // For a setting the hardware keeps, the lock is released by now, so this path must return at
    // once. It records no change and rebuilds no plan here.
    if (auto owner = access.settingOwner (*address))
        return owner->setSetting (*address, dataSize, data);

    auto& system = access.system;
    System::Update update;
    OSStatus status = kAudioHardwareNoError;
    // The UID is copied under the lock, because the observer is told only after it is released.
    std::string chosenDefault;
    if (id == kAudioObjectSystemObject && isDefaultSelector (address->mSelector))
    {
        status = system.setDefault (address->mSelector, dataSize, data, update);
        // The observer is read here just to save the lookup, and once more after the unlock, when
        // it may have been changed or taken away.
        if (status == kAudioHardwareNoError && system.defaultObserver.load() != nullptr)
        {
            AudioObjectID chosen = 0;
            std::memcpy (&chosen, data, sizeof (chosen));
            if (auto d = system.findDevice (chosen))
                chosenDefault = d->setup.uid;
        }
    }
    else
    {
        status = object->set (*address, qualifierSize, qualifier, dataSize, data, update.changes);
        auto device = std::dynamic_pointer_cast<Device> (object);
        // An accepted write that recorded no change has nothing to follow up, so it leaves the IO
        // plans as they are.
        if (status == kAudioHardwareNoError && device != nullptr && ! update.changes.empty())
        {
            const auto selector = address->mSelector;
            // What follows from a new rate is worked out first, so that the rebuild below already
            // sees it.
            if (selector == kAudioDevicePropertyNominalSampleRate)
                system.rateChanged (*device, update.changes);
            // Only the rate and the buffer size lead to new IO plans at this point; a volume or
            // mute write skips the rebuild.
            if (selector == kAudioDevicePropertyNominalSampleRate || selector == kAudioDevicePropertyBufferFrameSize)
                system.rebuild (update);
        }
    }
    // Both finish and the observer run without the mutex, since either may lead to code that takes
    // it again.
    access.lock.unlock();
    system.finish (update);
    if (! chosenDefault.empty())
        if (auto* observer = system.defaultObserver.load())
            observer->defaultChosen (address->mSelector, chosenDefault);
    return status;
}

OSStatus AudioObjectAddPropertyListener (AudioObjectID id, const AudioObjectPropertyAddress* address,
                                         AudioObjectPropertyListenerProc listener, void* clientData)
{
    if (listener == nullptr)
        return kAudioHardwareIllegalOperationError;
    // Block and queue stay empty. They are still part of the comparison, so the matching removal
    // has to leave them empty as well.
    Listener l;
    l.proc = listener;
    l.clientData = clientData;
    return addListener (id, address, std::move (l));
}

OSStatus AudioObjectRemovePropertyListener (AudioObjectID id, const AudioObjectPropertyAddress* address,
                                            AudioObjectPropertyListenerProc listener, void* clientData)
{
    Listener l;
    l.proc = listener;
    l.clientData = clientData;
    return removeListener (id, address, l);
}

} // extern "C"

OSStatus AudioObjectAddPropertyListenerBlock (AudioObjectID id, const AudioObjectPropertyAddress* address,
                                             dispatch_queue_t queue, AudioObjectPropertyListenerBlock block)
{
    if (! block)
        return kAudioHardwareIllegalOperationError;
    Listener l;
    l.block = std::move (block);
    // The queue belongs to the listener's identity: removing the same block with another queue
    // matches nothing.
    l.queue = queue;
    return addListener (id, address, std::move (l));
}

OSStatus AudioObjectRemovePropertyListenerBlock (AudioObjectID id, const AudioObjectPropertyAddress* address,
                                                dispatch_queue_t queue, AudioObjectPropertyListenerBlock block)
{
    Listener l;
    l.block = std::move (block);
    l.queue = queue;
    return removeListener (id, address, l);
}

//==============================================================================
// IO procedures
extern "C" {

OSStatus AudioDeviceCreateIOProcID (AudioObjectID id, AudioDeviceIOProc proc, void* clientData, AudioDeviceIOProcID* outID)
{
    if (proc == nullptr || outID == nullptr)
        return kAudioHardwareIllegalOperationError;
    auto& system = System::get();
    std::lock_guard<std::mutex> lock (system.mutex);
    ProcLookup found;
    if (auto status = lookUpProc (system, id, nullptr, found); status != kAudioHardwareNoError)
        return status;
    if (found.device->gone || ! found.device->alive)
        return kAudioHardwareBadDeviceError;
    Device::ProcRegistration r;
    // The token is a separate allocation whose address serves as the ID. It stays where it is when
    // the vector of procs grows and moves its registrations, so an ID handed out earlier remains
    // valid until its proc is destroyed.
    r.token = std::make_unique<char>();
    r.proc = proc;
    r.clientData = clientData;
    *outID = reinterpret_cast<AudioDeviceIOProcID> (r.token.get());
    // Nothing is rebuilt or announced for a proc that was merely created; that happens in
    // AudioDeviceStart.
    found.device->procs.push_back (std::move (r));
    return kAudioHardwareNoError;
}

OSStatus AudioDeviceDestroyIOProcID (AudioObjectID id, AudioDeviceIOProcID procID)
{
    // lookUpProc accepts a null ID and then finds no registration, so it has to be refused here.
    if (procID == nullptr)
        return kAudioHardwareIllegalOperationError;
    return changeProcs (id, procID, false, [] (ProcLookup& found)
    {
        auto& procs = found.device->procs;
        // The registration is matched by its address in this same vector, so the pointer is of no
        // use after the erase. The change is reported even for a proc that was never started, and
        // the plan is rebuilt then too.
        procs.erase (std::remove_if (procs.begin(), procs.end(), [&] (const Device::ProcRegistration& p) { return &p == found.registration; }),
                     procs.end());
        return true;
    });
}

OSStatus AudioDeviceStart (AudioObjectID id, AudioDeviceIOProcID procID)
{
    return changeProcs (id, procID, true, [] (ProcLookup& found)
    {
        // A null proc ID finds no registration, so starting with one changes nothing and returns
        // success.
        if (found.registration == nullptr || found.registration->started)
            return false;
        found.registration->started = true;
        return true;
    });
}

OSStatus AudioDeviceStop (AudioObjectID id, AudioDeviceIOProcID procID)
{
    // Returns once no IO thread runs the procedure any more.
    return changeProcs (id, procID, false, [] (ProcLookup& found)
    {
        if (found.registration == nullptr || ! found.registration->started)
            return false;
        found.registration->started = false;
        return true;
    });
}

OSStatus AudioDeviceGetCurrentTime (AudioObjectID id, AudioTimeStamp* outTime)
{
    if (outTime == nullptr)
        return kAudioHardwareIllegalOperationError;
    auto& system = System::get();
    std::lock_guard<std::mutex> lock (system.mutex);
    auto device = system.findDevice (id);
    if (device == nullptr)
        return kAudioHardwareBadDeviceError;
    if (device->gone || ! device->alive || ! device->running())
        return kAudioHardwareNotRunningError;
    // The time is rounded down to a whole frame, and the host time is that of the same frame. With
    // 10 ticks per frame and a clock at 57, the sample time is 5 and the host time belongs to tick
    // 50, not 57, so both describe one instant.
    const int64_t ticks = engine().nowTicks();
    const int64_t tpf = ticksPerFrame (device->setup.sampleRate);
    *outTime = {};
    outTime->mSampleTime = (Float64) (ticks / tpf);
    outTime->mHostTime = engine().hostTimeForTicks (ticks / tpf * tpf);
    outTime->mRateScalar = 1.0;
    outTime->mFlags = kAudioTimeStampSampleHostTimeValid | kAudioTimeStampRateScalarValid;
    return kAudioHardwareNoError;
}

} // extern "C"
