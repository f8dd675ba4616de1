// The audio objects of the simulation (system object, devices, streams, taps) and their properties.
// Every member here is used under the system's lock (System::mutex).
#pragma once

#include "IOEngine.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace casim::detail
{

struct Change
{
    AudioObjectID object;
    AudioObjectPropertyAddress address;
};
using Changes = std::vector<Change>;

/** A property value as bytes. A fixed value is read whole or not at all; an array (elementSize > 0)
    may be read in part. A Core Foundation value is owned here until it is handed out. */
struct Value
{
    std::vector<uint8_t> bytes;
    UInt32 elementSize = 0;
    CFTypeRef ownedCF = nullptr;

    Value() = default;
    Value (const Value&) = delete;
    Value& operator= (const Value&) = delete;
    ~Value();

    template <typename T>
    void set (const T& v)
    {
        bytes.resize (sizeof (T));
        std::memcpy (bytes.data(), &v, sizeof (T));
    }
    template <typename T>
    void setArray (const std::vector<T>& items)
    {
        elementSize = sizeof (T);
        const auto* first = reinterpret_cast<const uint8_t*> (items.data());
        bytes.assign (first, first + items.size() * sizeof (T));
    }
    void setCF (CFTypeRef owned);  // takes a +1 reference
    void setString (const std::string& utf8);
    CFTypeRef release();          // hands the owned reference over
};

class Object
{
public:
    Object (AudioObjectID objectID, AudioClassID cls, AudioClassID base, AudioObjectID ownerID)
        : id (objectID), classID (cls), baseClassID (base), owner (ownerID)
    {
    }
    virtual ~Object() = default;

    virtual bool has (const AudioObjectPropertyAddress& address) const;
    virtual OSStatus settable (const AudioObjectPropertyAddress& address, bool& result) const;
    virtual OSStatus get (const AudioObjectPropertyAddress& address, UInt32 qualifierSize, const void* qualifier, Value& out) const;
    virtual OSStatus set (const AudioObjectPropertyAddress& address, UInt32 qualifierSize, const void* qualifier, UInt32 size,
                          const void* data, Changes& changes);

    const AudioObjectID id;
    const AudioClassID classID;
    const AudioClassID baseClassID;
    const AudioObjectID owner;
    bool gone = false; // removed: answers only kAudioDevicePropertyDeviceIsAlive (0) and its class
};

class Device;

class Stream final : public Object
{
public:
    Stream (AudioObjectID objectID, AudioObjectID deviceID, bool isInput, UInt32 firstChannel, UInt32 channels, const Device& device);

    bool has (const AudioObjectPropertyAddress& address) const override;
    OSStatus get (const AudioObjectPropertyAddress& address, UInt32 qualifierSize, const void* qualifier, Value& out) const override;

    const bool input;
    const UInt32 startingChannel; // 1-based, as the property reports it
    const UInt32 channelCount;
    const Device& owningDevice;
};

struct VolumeState
{
    VolumeControls kind = VolumeControls::None;
    bool hasMute = false;
    Float32 main = 1.0f;
    std::vector<Float32> perChannel;
    UInt32 mainMute = 0;
    std::vector<UInt32> channelMute;

    bool hasElement (AudioObjectPropertyElement element) const;
    bool hasMuteElement (AudioObjectPropertyElement element) const;
};

class Tap;

class Device : public Object
{
public:
    Device (AudioObjectID objectID, AudioClassID cls, const DeviceSpec& deviceSpec);

    bool has (const AudioObjectPropertyAddress& address) const override;
    OSStatus settable (const AudioObjectPropertyAddress& address, bool& result) const override;
    OSStatus get (const AudioObjectPropertyAddress& address, UInt32 qualifierSize, const void* qualifier, Value& out) const override;
    OSStatus set (const AudioObjectPropertyAddress& address, UInt32 qualifierSize, const void* qualifier, UInt32 size,
                  const void* data, Changes& changes) override;

    bool isAggregate() const { return classID == kAudioAggregateDeviceClassID; }
    /** The scope's volume and mute as its ScopeSpec describes them. */
    void resetVolume (bool input);
    const ScopeSpec& scope (bool input) const { return input ? setup.input : setup.output; }
    std::vector<UInt32> streamChannels (bool input) const;
    UInt32 channels (bool input) const;
    bool listed() const { return alive && ! setup.hidden && ! gone; }
    const CustomProperty* custom (AudioObjectPropertySelector selector) const;
    bool running() const;
    UInt32 clockDomainKey() const;

    DeviceSpec setup; // name, UID and layout; sample rate and hidden flag are kept current here
    bool alive = true;
    VolumeState inputVolume, outputVolume;
    std::vector<std::shared_ptr<Stream>> inputStreams, outputStreams;
    std::vector<CustomProperty> customProperties;

    struct ProcRegistration
    {
        std::unique_ptr<char> token; // its address is the proc's id
        AudioDeviceIOProc proc = nullptr;
        void* clientData = nullptr;
        bool started = false;
    };
    std::vector<ProcRegistration> procs;
    std::shared_ptr<Endpoint> endpoint; // the hardware behind a device; none for aggregates
    /** The simulated physical device behind it, or null (aggregates, devices with their own endpoint). */
    std::shared_ptr<PhysicalEndpoint> physical() const { return std::dynamic_pointer_cast<PhysicalEndpoint> (endpoint); }
    bool clockRunning = false; // the endpoint's clock runs without procs (setDeviceClockRunning)
    std::shared_ptr<std::atomic<int64_t>> cycleCounter; // kept across plan rebuilds while running
    int64_t cycleCounterTpf = 0;
    UInt32 cycleCounterFrames = 0;

    // Aggregate devices.
    CFDictionaryRef composition = nullptr;
    std::vector<std::string> fullSubDeviceUIDs;
    std::vector<std::shared_ptr<Device>> activeSubDevices; // fixed slots: one that went stays (gone) until it comes back
    std::vector<std::shared_ptr<Tap>> taps;
    std::string mainSubDeviceUID;

    ~Device() override;
};

class Tap final : public Object
{
public:
    Tap (AudioObjectID objectID, std::string uuid, std::string name, std::shared_ptr<Device> tapped, UInt32 firstChannel, UInt32 channels);

    bool has (const AudioObjectPropertyAddress& address) const override;
    OSStatus get (const AudioObjectPropertyAddress& address, UInt32 qualifierSize, const void* qualifier, Value& out) const override;
    AudioStreamBasicDescription format() const;

    const std::string uuid;
    const std::string name;
    const std::shared_ptr<Device> tappedDevice;
    const UInt32 firstChannel;
    const UInt32 channelCount;
};

AudioStreamBasicDescription formatFor (SampleFormat format, Float64 rate, UInt32 channels);
std::string toStdString (CFStringRef string);

} // namespace casim::detail
