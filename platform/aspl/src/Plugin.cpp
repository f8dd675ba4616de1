/*
 * Keeps the list of devices and answers the plug-in's own properties. Writers copy the list under
 * devicesMutex_, change the copy and publish it with devices_.Set, while readers take a snapshot
 * through Get without that mutex. Adding a device makes this plug-in its owner, removing it clears
 * the owner, and both are announced to the host.
 */
#include <aspl/Plugin.hpp>

#include "PropertyValue.hpp"

#include <algorithm>

namespace aspl
{

// Passes the fixed plug-in object ID, so none is drawn from the context.
Plugin::Plugin (std::shared_ptr<const Context> context, const PluginParameters& params)
    : Object (std::move (context), kAudioPlugInClassID, kAudioObjectClassID, kAudioObjectPlugInObject), params_ (params)
{
}

void Plugin::AddDevice (std::shared_ptr<Device> device)
{
    if (device == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock (devicesMutex_);
        auto list = *devices_.Get();
        // Adding a device twice leaves the list as it is and sends no notification.
        if (std::find (list.begin(), list.end(), device) != list.end())
            return;
        // The owner is set first, so a reader that finds the device in the new list already sees
        // it.
        SetOwnerOf (*device, GetID());
        list.push_back (device);
        devices_.Set (std::move (list));
    }
    // devicesMutex_ is released by now, so a callback may add or remove devices without deadlock.
    GetTracer().Message ("plug-in: device %u added", (unsigned) device->GetID());
    NotifyPropertiesChanged ({ { kAudioPlugInPropertyDeviceList, kAudioObjectPropertyScopeGlobal, 0 },
                               { kAudioObjectPropertyOwnedObjects, kAudioObjectPropertyScopeGlobal, 0 } });
}

void Plugin::RemoveDevice (std::shared_ptr<Device> device)
{
    {
        std::lock_guard<std::mutex> lock (devicesMutex_);
        auto list = *devices_.Get();
        auto it = std::find (list.begin(), list.end(), device);
        // Also covers null, which AddDevice keeps out of the list.
        if (it == list.end())
            return;
        list.erase (it);
        devices_.Set (std::move (list));
    }
    GetTracer().Message ("plug-in: device %u removed", (unsigned) device->GetID());
    NotifyPropertiesChanged ({ { kAudioPlugInPropertyDeviceList, kAudioObjectPropertyScopeGlobal, 0 },
                               { kAudioObjectPropertyOwnedObjects, kAudioObjectPropertyScopeGlobal, 0 } });
    SetOwnerOf (*device, kAudioObjectUnknown);
}

UInt32 Plugin::GetDeviceCount() const
{
    return (UInt32) devices_.Get()->size();
}

std::shared_ptr<Device> Plugin::GetDeviceByIndex (UInt32 index) const
{
    // One snapshot serves both the bounds check and the access, so a concurrent removal cannot
    // shrink the list in between.
    auto devices = devices_.Get();
    return index < devices->size() ? (*devices)[index] : nullptr;
}

std::shared_ptr<Device> Plugin::GetDeviceByID (AudioObjectID deviceID) const
{
    auto devices = devices_.Get();
    for (auto& d : *devices)
        if (d->GetID() == deviceID)
            return d;
    return nullptr;
}

AudioObjectID Plugin::GetDeviceIDByUID (const std::string& uid) const
{
    for (auto& d : GetDevices())
        if (d->GetDeviceUID() == uid)
            return d->GetID();
    return kAudioObjectUnknown;
}

std::vector<std::shared_ptr<Device>> Plugin::GetDevices() const
{
    return *devices_.Get();
}

std::vector<std::shared_ptr<Object>> Plugin::GetOwnedObjects() const
{
    auto devices = GetDevices();
    // The range constructor converts each device pointer to an object pointer that shares
    // ownership.
    return { devices.begin(), devices.end() };
}

OSStatus Plugin::ReadProperty (const AudioObjectPropertyAddress& address, UInt32 qualifierDataSize, const void* qualifierData,
                               detail::PropertyValue& out) const
{
    switch (address.mSelector)
    {
        case kAudioObjectPropertyManufacturer: out.SetString (params_.Manufacturer); break;
        case kAudioPlugInPropertyDeviceList:
        {
            std::vector<AudioObjectID> ids;
            for (auto& d : GetDevices())
                ids.push_back (d->GetID());
            out.SetArray (ids);
            break;
        }
        case kAudioPlugInPropertyTranslateUIDToDevice:
        {
            // The qualifier carries the UID as one CFStringRef, so its size must be that of a
            // pointer.
            if (qualifierDataSize != sizeof (CFStringRef))
                return kAudioHardwareBadPropertySizeError;
            if (qualifierData == nullptr)
                return kAudioHardwareIllegalOperationError;
            const auto uid = *static_cast<const CFStringRef*> (qualifierData);
            if (uid == nullptr || CFGetTypeID (uid) != CFStringGetTypeID())
                return kAudioHardwareIllegalOperationError;
            // A UID without a match is not an error: the call succeeds with kAudioObjectUnknown as
            // the value.
            out.Set<AudioObjectID> (GetDeviceIDByUID (detail::ToString (uid)));
            break;
        }
        case kAudioPlugInPropertyResourceBundle: out.SetString (params_.ResourceBundlePath); break;
        default: return Object::ReadProperty (address, qualifierDataSize, qualifierData, out);
    }
    return kAudioHardwareNoError;
}

} // namespace aspl
