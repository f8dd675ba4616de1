// The base of every object a driver publishes: its id, class and owner, property access as the
// server asks for it, custom properties, and change notices to the server.
#pragma once

#include <aspl/Context.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace aspl
{

namespace detail
{
struct PropertyValue;
}

class Object : public std::enable_shared_from_this<Object>
{
public:
    /** objectID 0 takes a fresh id from the context. */
    Object (std::shared_ptr<const Context> context, AudioClassID classID, AudioClassID baseClassID, AudioObjectID objectID = 0);
    virtual ~Object() = default;
    Object (const Object&) = delete;
    Object& operator= (const Object&) = delete;

    AudioObjectID GetID() const { return id_; }
    AudioClassID GetClass() const { return class_; }
    AudioClassID GetBaseClass() const { return baseClass_; }
    /** The object that owns this one (the plug-in for a device, the device for a stream); 0 before. */
    AudioObjectID GetOwnerID() const { return owner_.load(); }
    std::shared_ptr<const Context> GetContext() const { return context_; }

    /** Objects this one owns: the plug-in's devices, a device's streams and controls. */
    virtual std::vector<std::shared_ptr<Object>> GetOwnedObjects() const { return {}; }

    /** A custom property (global scope, main element) whose value is one CFString. The getter's
        result goes to the client, who releases it; the setter borrows the client's value, which is
        always a CFString. Without a setter the property is read-only. Listed in
        kAudioObjectPropertyCustomPropertyInfoList with the CFString data type. */
    template <typename ObjectType>
    void RegisterCustomProperty (AudioObjectPropertySelector selector, ObjectType& object, CFStringRef (ObjectType::*getter)() const,
                                 void (ObjectType::*setter) (CFStringRef) = nullptr)
    {
        AddCustomProperty (selector, kAudioServerPlugInCustomPropertyDataTypeCFString,
                           [&object, getter] { return (CFTypeRef) (object.*getter)(); }, StringSetter (object, setter));
    }
    template <typename ObjectType>
    void RegisterCustomProperty (AudioObjectPropertySelector selector, ObjectType& object, CFStringRef (ObjectType::*getter)(),
                                 void (ObjectType::*setter) (CFStringRef) = nullptr)
    {
        AddCustomProperty (selector, kAudioServerPlugInCustomPropertyDataTypeCFString,
                           [&object, getter] { return (CFTypeRef) (object.*getter)(); }, StringSetter (object, setter));
    }

    /** The same with any property-list value (dictionary, array, string, number, data, boolean),
        listed with the CFPropertyList data type. The value a setter gets is never null. */
    template <typename ObjectType>
    void RegisterCustomProperty (AudioObjectPropertySelector selector, ObjectType& object, CFPropertyListRef (ObjectType::*getter)() const,
                                 void (ObjectType::*setter) (CFPropertyListRef) = nullptr)
    {
        AddCustomProperty (selector, kAudioServerPlugInCustomPropertyDataTypeCFPropertyList,
                           [&object, getter] { return (CFTypeRef) (object.*getter)(); }, ListSetter (object, setter));
    }
    template <typename ObjectType>
    void RegisterCustomProperty (AudioObjectPropertySelector selector, ObjectType& object, CFPropertyListRef (ObjectType::*getter)(),
                                 void (ObjectType::*setter) (CFPropertyListRef) = nullptr)
    {
        AddCustomProperty (selector, kAudioServerPlugInCustomPropertyDataTypeCFPropertyList,
                           [&object, getter] { return (CFTypeRef) (object.*getter)(); }, ListSetter (object, setter));
    }

    // Property access, as the server asks for it through the driver (control threads).
    virtual Boolean HasProperty (AudioObjectID objectID, pid_t clientPID, const AudioObjectPropertyAddress* address) const;
    virtual OSStatus IsPropertySettable (AudioObjectID objectID, pid_t clientPID, const AudioObjectPropertyAddress* address,
                                         Boolean* outIsSettable) const;
    virtual OSStatus GetPropertyDataSize (AudioObjectID objectID, pid_t clientPID, const AudioObjectPropertyAddress* address,
                                          UInt32 qualifierDataSize, const void* qualifierData, UInt32* outDataSize) const;
    virtual OSStatus GetPropertyData (AudioObjectID objectID, pid_t clientPID, const AudioObjectPropertyAddress* address,
                                      UInt32 qualifierDataSize, const void* qualifierData, UInt32 inDataSize, UInt32* outDataSize,
                                      void* outData) const;
    virtual OSStatus SetPropertyData (AudioObjectID objectID, pid_t clientPID, const AudioObjectPropertyAddress* address,
                                      UInt32 qualifierDataSize, const void* qualifierData, UInt32 inDataSize, const void* inData);

    /** Tells the server that a property changed, so that it re-reads it and tells its clients. Does
        nothing before the driver is initialised. Control threads only. */
    void NotifyPropertyChanged (AudioObjectPropertySelector selector, AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal,
                                AudioObjectPropertyElement element = kAudioObjectPropertyElementMain) const;

protected:
    void NotifyPropertiesChanged (const std::vector<AudioObjectPropertyAddress>& addresses) const;
    void SetOwnerID (AudioObjectID owner) { owner_.store (owner); }
    static void SetOwnerOf (Object& object, AudioObjectID owner) { object.SetOwnerID (owner); }
    Tracer& GetTracer() const { return *context_->Tracer; }

    /** The standard properties of the class: kAudioHardwareUnknownPropertyError for one it lacks. */
    virtual OSStatus ReadProperty (const AudioObjectPropertyAddress& address, UInt32 qualifierDataSize, const void* qualifierData,
                                   detail::PropertyValue& out) const;
    virtual bool IsWritableProperty (const AudioObjectPropertyAddress& address) const { return false; }
    /** Only called for a writable property. */
    virtual OSStatus WriteProperty (const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data)
    {
        return kAudioHardwareUnsupportedOperationError;
    }

private:
    struct CustomProperty
    {
        AudioObjectPropertySelector selector = 0;
        UInt32 dataType = 0;
        std::function<CFTypeRef()> get;
        std::function<void (CFTypeRef)> set; // empty: read-only
    };

    void AddCustomProperty (AudioObjectPropertySelector selector, UInt32 dataType, std::function<CFTypeRef()> get,
                            std::function<void (CFTypeRef)> set);
    bool FindCustomProperty (const AudioObjectPropertyAddress& address, CustomProperty& out) const;

    template <typename ObjectType>
    static std::function<void (CFTypeRef)> StringSetter (ObjectType& object, void (ObjectType::*setter) (CFStringRef))
    {
        if (setter == nullptr)
            return {};
        return [&object, setter] (CFTypeRef value) { (object.*setter) ((CFStringRef) value); };
    }
    template <typename ObjectType>
    static std::function<void (CFTypeRef)> ListSetter (ObjectType& object, void (ObjectType::*setter) (CFPropertyListRef))
    {
        if (setter == nullptr)
            return {};
        return [&object, setter] (CFTypeRef value) { (object.*setter) ((CFPropertyListRef) value); };
    }

    const std::shared_ptr<const Context> context_;
    const AudioObjectID id_;
    const AudioClassID class_;
    const AudioClassID baseClass_;
    std::atomic<AudioObjectID> owner_ { kAudioObjectUnknown };

    mutable std::mutex customMutex_;
    std::vector<CustomProperty> customProperties_;
};

} // namespace aspl
