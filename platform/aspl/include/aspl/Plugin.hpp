// The plug-in object (kAudioObjectPlugInObject): the list of devices the server publishes.
#pragma once

#include <aspl/Device.hpp>

#include <string>
#include <vector>

namespace aspl
{

struct PluginParameters
{
    std::string Manufacturer;
    /** The bundle-relative path of the plug-in's resources; empty: the bundle's own. */
    std::string ResourceBundlePath;
};

class Plugin : public Object
{
public:
    explicit Plugin (std::shared_ptr<const Context> context, const PluginParameters& params = {});

    /** Publishes a device (last in the device list) and tells the server. Control threads only. */
    void AddDevice (std::shared_ptr<Device> device);
    void RemoveDevice (std::shared_ptr<Device> device);

    UInt32 GetDeviceCount() const;
    std::shared_ptr<Device> GetDeviceByIndex (UInt32 index) const;
    /** Lock-free, also on IO threads: null for an id that is no device of this plug-in. */
    std::shared_ptr<Device> GetDeviceByID (AudioObjectID deviceID) const;
    /** kAudioObjectUnknown for a UID that no device has. */
    AudioObjectID GetDeviceIDByUID (const std::string& uid) const;
    std::vector<std::shared_ptr<Device>> GetDevices() const;
    std::vector<std::shared_ptr<Object>> GetOwnedObjects() const override;


protected:
    OSStatus ReadProperty (const AudioObjectPropertyAddress& address, UInt32 qualifierDataSize, const void* qualifierData,
                           detail::PropertyValue& out) const override;

private:
    const PluginParameters params_;
    std::mutex devicesMutex_; // writers of devices_
    DoubleBuffer<std::vector<std::shared_ptr<Device>>> devices_;
};

} // namespace aspl
