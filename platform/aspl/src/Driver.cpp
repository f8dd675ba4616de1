/*
 * Connects CoreAudio's C driver interface to the C++ plug-in objects. The constructor fills a
 * function table and ties it to the Driver through reference_; GetDriver turns the host's pointer
 * to that record back into the Driver. Property calls then go through FindObject, which covers the
 * plug-in, its devices and what those own, while client, configuration and IO calls look up a
 * device by ID. An ID that matches nothing gives kAudioHardwareBadObjectError, or false from
 * HasProperty. Initialize stores the host in the context, which notifications need.
 */
#include <aspl/Driver.hpp>

#include <cstring>

namespace aspl
{

namespace
{
// Compares all 16 bytes, so two different UUID objects with the same value are equal.
bool sameUUID (const CFUUIDBytes& bytes, CFUUIDRef uuid)
{
    const CFUUIDBytes other = CFUUIDGetUUIDBytes (uuid);
    return std::memcmp (&bytes, &other, sizeof (CFUUIDBytes)) == 0;
}
} // namespace

/** The C entry points of the interface table: each finds the driver and the object, then calls it. */
struct DriverEntryPoints
{
    static Driver* driver (void* self) { return Driver::GetDriver (static_cast<AudioServerPlugInDriverRef> (self)); }

    // The returned shared_ptr keeps the device alive for the length of the call, even if
    // Plugin::RemoveDevice takes it off the list meanwhile. Null covers both a null driver
    // reference and an ID that is not a device, so callers need one check.
    static std::shared_ptr<Device> device (AudioServerPlugInDriverRef ref, AudioObjectID id)
    {
        auto* d = Driver::GetDriver (ref);
        return d != nullptr ? d->GetPlugin()->GetDeviceByID (id) : nullptr;
    }

    static HRESULT QueryInterface (void* self, REFIID iid, LPVOID* out)
    {
        auto* d = driver (self);
        if (d == nullptr || out == nullptr)
            return E_POINTER;
        // Both interfaces are served by one table, so either request gets the same reference. For
        // any other UUID, out is set to null.
        if (sameUUID (iid, IUnknownUUID) || sameUUID (iid, kAudioServerPlugInDriverInterfaceUUID))
        {
            // The reference handed out counts as held by the caller, to be paired with a later
            // Release.
            d->references_.fetch_add (1);
            *out = d->GetReference();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    static ULONG AddRef (void* self)
    {
        auto* d = driver (self);
        // fetch_add yields the count before the addition, so 1 is added to report the new one:
        // from 1 it returns 2.
        return d != nullptr ? d->references_.fetch_add (1) + 1 : 0;
    }

    // The driver lives as long as whoever made it keeps it; the count is only reported.
    static ULONG Release (void* self)
    {
        auto* d = driver (self);
        if (d == nullptr)
            return 0;
        ULONG count = d->references_.load();
        // Lowers the count but stops at zero, where a plain subtraction would wrap the unsigned
        // value. A failed exchange reloads count and the loop tries again. From 1, the exchange
        // stores 0 while count stays 1, so 0 is returned; from 0, nothing is stored and 0 is
        // returned.
        while (count > 0 && ! d->references_.compare_exchange_weak (count, count - 1))
        {
        }
        return count > 0 ? count - 1 : 0;
    }

    static OSStatus Initialize (AudioServerPlugInDriverRef ref, AudioServerPlugInHostRef host)
    {
        auto* d = Driver::GetDriver (ref);
        return d != nullptr ? d->Initialize (host) : kAudioHardwareBadObjectError;
    }

    // Devices come from code that calls Plugin::AddDevice, so a request from the host to create
    // one is refused, as is DestroyDevice.
    static OSStatus CreateDevice (AudioServerPlugInDriverRef, CFDictionaryRef, const AudioServerPlugInClientInfo*, AudioObjectID*)
    {
        return kAudioHardwareUnsupportedOperationError;
    }

    static OSStatus DestroyDevice (AudioServerPlugInDriverRef, AudioObjectID) { return kAudioHardwareUnsupportedOperationError; }

    static OSStatus AddDeviceClient (AudioServerPlugInDriverRef ref, AudioObjectID id, const AudioServerPlugInClientInfo* info)
    {
        auto d = device (ref, id);
        return d != nullptr ? d->AddClient (info) : kAudioHardwareBadObjectError;
    }

    static OSStatus RemoveDeviceClient (AudioServerPlugInDriverRef ref, AudioObjectID id, const AudioServerPlugInClientInfo* info)
    {
        auto d = device (ref, id);
        return d != nullptr ? d->RemoveClient (info) : kAudioHardwareBadObjectError;
    }

    // Part of a handshake: a device asks the host for a change, and the host answers here when it
    // may happen, or through the abort call. action and info are passed on unchanged.
    static OSStatus PerformDeviceConfigurationChange (AudioServerPlugInDriverRef ref, AudioObjectID id, UInt64 action, void* info)
    {
        auto d = device (ref, id);
        return d != nullptr ? d->PerformConfigurationChange (action, info) : kAudioHardwareBadObjectError;
    }

    static OSStatus AbortDeviceConfigurationChange (AudioServerPlugInDriverRef ref, AudioObjectID id, UInt64 action, void* info)
    {
        auto d = device (ref, id);
        return d != nullptr ? d->AbortConfigurationChange (action, info) : kAudioHardwareBadObjectError;
    }

    // Wider than device(): a property call may address the plug-in itself, a device or an object
    // that a device owns, so the lookup goes through FindObject.
    static std::shared_ptr<Object> object (AudioServerPlugInDriverRef ref, AudioObjectID id)
    {
        auto* d = Driver::GetDriver (ref);
        return d != nullptr ? d->FindObject (id) : nullptr;
    }

    static Boolean HasProperty (AudioServerPlugInDriverRef ref, AudioObjectID id, pid_t pid, const AudioObjectPropertyAddress* address)
    {
        auto o = object (ref, id);
        // The return type has no room for an error code, so an unknown object reads as not having
        // the property.
        return o != nullptr && o->HasProperty (id, pid, address);
    }

    static OSStatus IsPropertySettable (AudioServerPlugInDriverRef ref, AudioObjectID id, pid_t pid, const AudioObjectPropertyAddress* address,
                                        Boolean* out)
    {
        auto o = object (ref, id);
        return o != nullptr ? o->IsPropertySettable (id, pid, address, out) : kAudioHardwareBadObjectError;
    }

    static OSStatus GetPropertyDataSize (AudioServerPlugInDriverRef ref, AudioObjectID id, pid_t pid, const AudioObjectPropertyAddress* address,
                                         UInt32 qualifierSize, const void* qualifier, UInt32* outSize)
    {
        auto o = object (ref, id);
        return o != nullptr ? o->GetPropertyDataSize (id, pid, address, qualifierSize, qualifier, outSize) : kAudioHardwareBadObjectError;
    }

    static OSStatus GetPropertyData (AudioServerPlugInDriverRef ref, AudioObjectID id, pid_t pid, const AudioObjectPropertyAddress* address,
                                     UInt32 qualifierSize, const void* qualifier, UInt32 inSize, UInt32* outSize, void* outData)
    {
        auto o = object (ref, id);
        return o != nullptr ? o->GetPropertyData (id, pid, address, qualifierSize, qualifier, inSize, outSize, outData)
                            : kAudioHardwareBadObjectError;
    }

    static OSStatus SetPropertyData (AudioServerPlugInDriverRef ref, AudioObjectID id, pid_t pid, const AudioObjectPropertyAddress* address,
                                     UInt32 qualifierSize, const void* qualifier, UInt32 inSize, const void* data)
    {
        auto o = object (ref, id);
        return o != nullptr ? o->SetPropertyData (id, pid, address, qualifierSize, qualifier, inSize, data) : kAudioHardwareBadObjectError;
    }

    static OSStatus StartIO (AudioServerPlugInDriverRef ref, AudioObjectID id, UInt32 client)
    {
        auto d = device (ref, id);
        return d != nullptr ? d->StartIO (id, client) : kAudioHardwareBadObjectError;
    }

    static OSStatus StopIO (AudioServerPlugInDriverRef ref, AudioObjectID id, UInt32 client)
    {
        auto d = device (ref, id);
        return d != nullptr ? d->StopIO (id, client) : kAudioHardwareBadObjectError;
    }

    static OSStatus GetZeroTimeStamp (AudioServerPlugInDriverRef ref, AudioObjectID id, UInt32 client, Float64* sampleTime, UInt64* hostTime,
                                      UInt64* seed)
    {
        auto d = device (ref, id);
        if (d == nullptr)
            return kAudioHardwareBadObjectError;
        const auto status = d->GetZeroTimeStamp (id, client, sampleTime, hostTime, seed);
        // A failed call may leave sampleTime unwritten, so it is read and stored on success alone.
        if (status == kAudioHardwareNoError)
            d->StoreLastZeroTimestamp (*sampleTime);
        return status;
    }

    static OSStatus WillDoIOOperation (AudioServerPlugInDriverRef ref, AudioObjectID id, UInt32 client, UInt32 operation, Boolean* willDo,
                                       Boolean* inPlace)
    {
        auto d = device (ref, id);
        return d != nullptr ? d->WillDoIOOperation (id, client, operation, willDo, inPlace) : kAudioHardwareBadObjectError;
    }

    static OSStatus BeginIOOperation (AudioServerPlugInDriverRef ref, AudioObjectID id, UInt32 client, UInt32 operation, UInt32 frames,
                                      const AudioServerPlugInIOCycleInfo* cycle)
    {
        auto d = device (ref, id);
        return d != nullptr ? d->BeginIOOperation (id, client, operation, frames, cycle) : kAudioHardwareBadObjectError;
    }

    static OSStatus DoIOOperation (AudioServerPlugInDriverRef ref, AudioObjectID id, AudioObjectID stream, UInt32 client, UInt32 operation,
                                   UInt32 frames, const AudioServerPlugInIOCycleInfo* cycle, void* main, void* secondary)
    {
        auto d = device (ref, id);
        return d != nullptr ? d->DoIOOperation (id, stream, client, operation, frames, cycle, main, secondary) : kAudioHardwareBadObjectError;
    }

    static OSStatus EndIOOperation (AudioServerPlugInDriverRef ref, AudioObjectID id, UInt32 client, UInt32 operation, UInt32 frames,
                                    const AudioServerPlugInIOCycleInfo* cycle)
    {
        auto d = device (ref, id);
        return d != nullptr ? d->EndIOOperation (id, client, operation, frames, cycle) : kAudioHardwareBadObjectError;
    }
};

// A null context or plugin is replaced by a default one. The default plug-in is built from
// context_, not from the parameter, which may have been moved from by then. This needs context_ to
// be declared before plugin_, since members are initialised in declaration order.
Driver::Driver (std::shared_ptr<Context> context, std::shared_ptr<Plugin> plugin)
    : context_ (context != nullptr ? std::move (context) : std::make_shared<Context>()),
      plugin_ (plugin != nullptr ? std::move (plugin) : std::make_shared<Plugin> (context_))
{
    // Clears the slots that are not assigned below, such as the reserved one, so the host finds
    // null there.
    table_ = {};
    table_.QueryInterface = &DriverEntryPoints::QueryInterface;
    table_.AddRef = &DriverEntryPoints::AddRef;
    table_.Release = &DriverEntryPoints::Release;
    table_.Initialize = &DriverEntryPoints::Initialize;
    table_.CreateDevice = &DriverEntryPoints::CreateDevice;
    table_.DestroyDevice = &DriverEntryPoints::DestroyDevice;
    table_.AddDeviceClient = &DriverEntryPoints::AddDeviceClient;
    table_.RemoveDeviceClient = &DriverEntryPoints::RemoveDeviceClient;
    table_.PerformDeviceConfigurationChange = &DriverEntryPoints::PerformDeviceConfigurationChange;
    table_.AbortDeviceConfigurationChange = &DriverEntryPoints::AbortDeviceConfigurationChange;
    table_.HasProperty = &DriverEntryPoints::HasProperty;
    table_.IsPropertySettable = &DriverEntryPoints::IsPropertySettable;
    table_.GetPropertyDataSize = &DriverEntryPoints::GetPropertyDataSize;
    table_.GetPropertyData = &DriverEntryPoints::GetPropertyData;
    table_.SetPropertyData = &DriverEntryPoints::SetPropertyData;
    table_.StartIO = &DriverEntryPoints::StartIO;
    table_.StopIO = &DriverEntryPoints::StopIO;
    table_.GetZeroTimeStamp = &DriverEntryPoints::GetZeroTimeStamp;
    table_.WillDoIOOperation = &DriverEntryPoints::WillDoIOOperation;
    table_.BeginIOOperation = &DriverEntryPoints::BeginIOOperation;
    table_.DoIOOperation = &DriverEntryPoints::DoIOOperation;
    table_.EndIOOperation = &DriverEntryPoints::EndIOOperation;
    // The record starts with the table pointer because the host treats the driver reference as a
    // pointer to a pointer to the table. It also stores this, so the Driver must stay at its
    // address: a copied record would still name the old table and owner.
    reference_ = { &table_, this };
}

Driver* Driver::GetDriver (AudioServerPlugInDriverRef driverRef)
{
    // The cast is unchecked: a non-null reference must point to a Reference set up by a Driver's
    // constructor.
    return driverRef != nullptr ? reinterpret_cast<Reference*> (driverRef)->owner : nullptr;
}

OSStatus Driver::Initialize (AudioServerPlugInHostRef host)
{
    if (host == nullptr)
        return kAudioHardwareIllegalOperationError;
    // From here on, NotifyPropertiesChanged has a host to call in the objects that share this
    // context.
    context_->SetHost (host);
    context_->Tracer->Message ("driver initialised with %u devices", (unsigned) plugin_->GetDeviceCount());
    return kAudioHardwareNoError;
}

// Checks the plug-in, then each device followed by the objects that device owns. The search goes
// one level below a device and no further, so whatever must answer property calls has to appear in
// its device's GetOwnedObjects. The result shares ownership, which keeps the object alive while
// the caller uses it.
std::shared_ptr<Object> Driver::FindObject (AudioObjectID objectID) const
{
    if (objectID == plugin_->GetID())
        return plugin_;
    for (auto& device : plugin_->GetDevices())
    {
        if (device->GetID() == objectID)
            return device;
        for (auto& owned : device->GetOwnedObjects())
            if (owned->GetID() == objectID)
                return owned;
    }
    return nullptr;
}

} // namespace aspl
