/*
 * Implements the property protocol shared by the audio objects: existence, settability, size, read
 * and write. Calls first look for a custom property, then fall back to ReadProperty,
 * IsWritableProperty and WriteProperty, which subclasses can override, passing selectors they do
 * not know to Object::ReadProperty. Values are gathered in a PropertyValue, which releases an
 * unclaimed Core Foundation reference. customMutex_ guards the custom list; callbacks and
 * notifications run after it is released, so they may call back into the object.
 */
#include <aspl/Object.hpp>

#include "PropertyValue.hpp"

#include <algorithm>

namespace aspl
{

namespace detail
{
std::string ToString (CFStringRef string)
{
    if (string == nullptr || CFGetTypeID (string) != CFStringGetTypeID())
        return {};
    // Core Foundation may return null here even for a valid string, when it has no matching
    // characters to point to, hence the copy below.
    if (const char* text = CFStringGetCStringPtr (string, kCFStringEncodingUTF8))
        return text;
    // Sized for the worst case plus a terminator: UTF-8 needs up to 3 bytes per UTF-16 unit, so 4
    // units reserve 13 bytes.
    std::string buffer ((size_t) CFStringGetMaximumSizeForEncoding (CFStringGetLength (string), kCFStringEncodingUTF8) + 1, '\0');
    if (! CFStringGetCString (string, buffer.data(), (CFIndex) buffer.size(), kCFStringEncodingUTF8))
        return {};
    buffer.resize (std::strlen (buffer.c_str()));
    return buffer;
}
} // namespace detail

Context::Context (std::shared_ptr<aspl::Tracer> tracer) : Tracer (tracer != nullptr ? std::move (tracer) : std::make_shared<aspl::Tracer>())
{
}

// Object ID 0 asks for a fresh one from the context, which must then be non-null. The ID is taken
// through context_, so that member has to be initialised before id_.
Object::Object (std::shared_ptr<const Context> context, AudioClassID classID, AudioClassID baseClassID, AudioObjectID objectID)
    : context_ (std::move (context)),
      id_ (objectID != 0 ? objectID : context_->NewObjectID()),
      class_ (classID),
      baseClass_ (baseClassID)
{
}

// Adds a property or, when the selector is already listed, replaces it in place, so a selector
// appears once.
void Object::AddCustomProperty (AudioObjectPropertySelector selector, UInt32 dataType, std::function<CFTypeRef()> get,
                                std::function<void (CFTypeRef)> set)
{
    {
        std::lock_guard<std::mutex> lock (customMutex_);
        CustomProperty property { selector, dataType, std::move (get), std::move (set) };
        auto it = std::find_if (customProperties_.begin(), customProperties_.end(), [&] (auto& p) { return p.selector == selector; });
        if (it != customProperties_.end())
            *it = std::move (property);
        else
            customProperties_.push_back (std::move (property));
    }
    // Sent outside the lock: a host that reads the list in response takes customMutex_ again,
    // which would deadlock if it were still held.
    NotifyPropertyChanged (kAudioObjectPropertyCustomPropertyInfoList);
}

bool Object::FindCustomProperty (const AudioObjectPropertyAddress& address, CustomProperty& out) const
{
    // Custom properties exist for the global scope and main element; the same selector elsewhere
    // falls through to the built-in ones.
    if (address.mScope != kAudioObjectPropertyScopeGlobal || address.mElement != kAudioObjectPropertyElementMain)
        return false;
    std::lock_guard<std::mutex> lock (customMutex_);
    for (auto& p : customProperties_)
        if (p.selector == address.mSelector)
        {
            // Copied out so the callbacks can run without customMutex_ held, and stay valid if the
            // entry is replaced meanwhile.
            out = p;
            return true;
        }
    return false;
}

OSStatus Object::ReadProperty (const AudioObjectPropertyAddress& address, UInt32, const void*, detail::PropertyValue& out) const
{
    switch (address.mSelector)
    {
        case kAudioObjectPropertyBaseClass: out.Set (baseClass_); return kAudioHardwareNoError;
        case kAudioObjectPropertyClass: out.Set (class_); return kAudioHardwareNoError;
        case kAudioObjectPropertyOwner: out.Set (GetOwnerID()); return kAudioHardwareNoError;
        case kAudioObjectPropertyOwnedObjects:
        {
            std::vector<AudioObjectID> ids;
            for (auto& o : GetOwnedObjects())
                ids.push_back (o->GetID());
            out.SetArray (ids);
            return kAudioHardwareNoError;
        }
        case kAudioObjectPropertyCustomPropertyInfoList:
        {
            std::vector<AudioServerPlugInCustomPropertyInfo> infos;
            {
                std::lock_guard<std::mutex> lock (customMutex_);
                for (auto& p : customProperties_)
                    infos.push_back ({ p.selector, p.dataType, kAudioServerPlugInCustomPropertyDataTypeNone });
            }
            // An empty list is reported as unknown, so HasProperty is false for it until the first
            // custom property is added.
            if (infos.empty())
                return kAudioHardwareUnknownPropertyError;
            out.SetArray (infos);
            return kAudioHardwareNoError;
        }
        default: return kAudioHardwareUnknownPropertyError;
    }
}

Boolean Object::HasProperty (AudioObjectID, pid_t, const AudioObjectPropertyAddress* address) const
{
    if (address == nullptr)
        return false;
    CustomProperty custom;
    if (FindCustomProperty (*address, custom))
        return true;
    detail::PropertyValue value;
    // Other errors still mean the property exists. For instance, the plug-in's UID lookup fails
    // here with a size error, as no qualifier is passed, yet counts as present.
    return ReadProperty (*address, 0, nullptr, value) != kAudioHardwareUnknownPropertyError;
}

OSStatus Object::IsPropertySettable (AudioObjectID objectID, pid_t clientPID, const AudioObjectPropertyAddress* address,
                                     Boolean* outIsSettable) const
{
    if (address == nullptr || outIsSettable == nullptr)
        return kAudioHardwareIllegalOperationError;
    CustomProperty custom;
    if (FindCustomProperty (*address, custom))
    {
        *outIsSettable = custom.set != nullptr;
        return kAudioHardwareNoError;
    }
    // The qualified name calls this class's version, which still reaches the subclass through
    // ReadProperty.
    if (! Object::HasProperty (objectID, clientPID, address))
        return kAudioHardwareUnknownPropertyError;
    *outIsSettable = IsWritableProperty (*address);
    return kAudioHardwareNoError;
}

OSStatus Object::GetPropertyDataSize (AudioObjectID, pid_t, const AudioObjectPropertyAddress* address, UInt32 qualifierDataSize,
                                      const void* qualifierData, UInt32* outDataSize) const
{
    if (address == nullptr || outDataSize == nullptr)
        return kAudioHardwareIllegalOperationError;
    CustomProperty custom;
    if (FindCustomProperty (*address, custom))
    {
        *outDataSize = sizeof (CFTypeRef); // the getter may have side effects: it runs only for the data
        return kAudioHardwareNoError;
    }
    detail::PropertyValue value;
    // The value is built just to measure it; a string created on the way is released when value
    // goes out of scope.
    const auto status = ReadProperty (*address, qualifierDataSize, qualifierData, value);
    if (status == kAudioHardwareNoError)
        *outDataSize = (UInt32) value.bytes.size();
    return status;
}

OSStatus Object::GetPropertyData (AudioObjectID, pid_t, const AudioObjectPropertyAddress* address, UInt32 qualifierDataSize,
                                  const void* qualifierData, UInt32 inDataSize, UInt32* outDataSize, void* outData) const
{
    if (address == nullptr || outDataSize == nullptr || outData == nullptr)
        return kAudioHardwareIllegalOperationError;
    CustomProperty custom;
    if (FindCustomProperty (*address, custom))
    {
        if (inDataSize < sizeof (CFTypeRef))
            return kAudioHardwareBadPropertySizeError;
        // The reference leaves as the getter returned it, with no retain added, so the getter
        // decides what ownership the caller receives.
        const CFTypeRef value = custom.get();
        std::memcpy (outData, &value, sizeof (value));
        *outDataSize = sizeof (CFTypeRef);
        return kAudioHardwareNoError;
    }
    detail::PropertyValue value;
    if (auto status = ReadProperty (*address, qualifierDataSize, qualifierData, value); status != kAudioHardwareNoError)
        return status;
    auto size = (UInt32) value.bytes.size();
    // Arrays may be read in part, cut to whole elements: 3 object IDs take 12 bytes, and a 10-byte
    // buffer gets 10 / 4 * 4 = 8 bytes, which is two IDs. Scalars and strings are all or nothing.
    if (value.elementSize > 0)
        size = std::min (size, inDataSize / value.elementSize * value.elementSize);
    else if (inDataSize < size)
        return kAudioHardwareBadPropertySizeError;
    if (size > 0)
        std::memcpy (outData, value.bytes.data(), size);
    *outDataSize = size;
    // Done last: on the earlier error returns the reference is still owned by value and gets
    // released with it.
    value.HandOver();
    return kAudioHardwareNoError;
}

OSStatus Object::SetPropertyData (AudioObjectID, pid_t, const AudioObjectPropertyAddress* address, UInt32, const void*, UInt32 inDataSize,
                                  const void* inData)
{
    if (address == nullptr)
        return kAudioHardwareIllegalOperationError;
    CustomProperty custom;
    if (FindCustomProperty (*address, custom))
    {
        if (! custom.set)
            return kAudioHardwareUnsupportedOperationError;
        CFTypeRef value = nullptr;
        if (auto status = detail::ReadValue (inDataSize, inData, value); status != kAudioHardwareNoError)
            return status;
        // Checked before CFGetTypeID, which must not be given null.
        if (value == nullptr)
            return kAudioHardwareIllegalOperationError;
        if (custom.dataType == kAudioServerPlugInCustomPropertyDataTypeCFString && CFGetTypeID (value) != CFStringGetTypeID())
            return kAudioHardwareIllegalOperationError;
        // Prints the selector as its four characters, high byte first: 0x6D757465 gives mute.
        GetTracer().Message ("object %u: custom property '%c%c%c%c' set", (unsigned) id_, (char) (address->mSelector >> 24),
                             (char) (address->mSelector >> 16), (char) (address->mSelector >> 8), (char) address->mSelector);
        custom.set (value);
        return kAudioHardwareNoError;
    }
    detail::PropertyValue probe;
    // Reads the value just to tell an unknown property from a read-only one, as the two return
    // different errors.
    if (ReadProperty (*address, 0, nullptr, probe) == kAudioHardwareUnknownPropertyError)
        return kAudioHardwareUnknownPropertyError;
    if (! IsWritableProperty (*address))
        return kAudioHardwareUnsupportedOperationError;
    return WriteProperty (*address, inDataSize, inData);
}

void Object::NotifyPropertyChanged (AudioObjectPropertySelector selector, AudioObjectPropertyScope scope,
                                    AudioObjectPropertyElement element) const
{
    NotifyPropertiesChanged ({ { selector, scope, element } });
}

void Object::NotifyPropertiesChanged (const std::vector<AudioObjectPropertyAddress>& addresses) const
{
    // Without a host there is nobody to tell, and the change still stands in the object.
    if (auto host = context_->GetHost(); host != nullptr && ! addresses.empty())
        host->PropertiesChanged (host, id_, (UInt32) addresses.size(), addresses.data());
}

} // namespace aspl
