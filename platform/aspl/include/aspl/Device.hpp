// A device the driver publishes: its description, streams and controls, its clients, and the IO
// entry points the server calls. Subclasses override the virtual members to change one behaviour
// and call the base for the rest; the audio itself goes to the IO handler.
#pragma once

#include <aspl/ControlRequestHandler.hpp>
#include <aspl/DoubleBuffer.hpp>
#include <aspl/IORequestHandler.hpp>
#include <aspl/MuteControl.hpp>
#include <aspl/Object.hpp>
#include <aspl/Stream.hpp>
#include <aspl/VolumeControl.hpp>

#include <map>
#include <string>
#include <vector>

namespace aspl
{

struct DeviceParameters
{
    std::string Name = "Audio Device";
    std::string Manufacturer;
    /** Empty: a UID made from the device's object id. */
    std::string DeviceUID;
    std::string ModelUID;
    /** The text of a file URL; empty: no icon. */
    std::string IconURL;
    bool CanBeDefault = true;
    bool CanBeDefaultForSystemSounds = true;
    Float64 SampleRate = 44100.0;
    /** Channels of the streams AddStreamAsync (Direction) makes. */
    UInt32 ChannelCount = 2;
    UInt32 Latency = 0;
    UInt32 SafetyOffset = 0;
    /** Frames per zero time stamp; 0: one second at the sample rate. */
    UInt32 ZeroTimeStampPeriod = 0;
    bool ClockIsStable = true;
    UInt32 ClockAlgorithm = kAudioDeviceClockAlgorithmRaw;
    UInt32 ClockDomain = 0;
    /** Whether the device takes the server's mix of its clients' output (WriteMix, ProcessMix). */
    bool EnableMixing = true;
};

class Device : public Object
{
public:
    explicit Device (std::shared_ptr<const Context> context, const DeviceParameters& params = {});
    ~Device() override;

    // ---- Description ---------------------------------------------------------------------------
    std::string GetDeviceUID() const { return uid_; }
    virtual std::string GetName() const;
    std::string GetManufacturer() const { return params_.Manufacturer; }
    std::string GetModelUID() const { return params_.ModelUID; }
    std::string GetIconURL() const { return params_.IconURL; }
    virtual Float64 GetNominalSampleRate() const { return sampleRate_.load(); }
    virtual std::vector<AudioValueRange> GetAvailableSampleRates() const;
    virtual UInt32 GetZeroTimeStampPeriod() const;
    UInt32 GetSafetyOffset() const { return params_.SafetyOffset; }
    UInt32 GetLatency() const { return params_.Latency; }
    bool GetEnableMixing() const { return params_.EnableMixing; }

    bool GetIsHidden() const { return hidden_.load(); }
    /** Shows or hides the device in the clients' device lists (kAudioDevicePropertyIsHidden). */
    OSStatus SetIsHidden (bool hidden);
    bool GetCanBeDefaultDevice() const { return canBeDefault_.load(); }
    OSStatus SetCanBeDefaultDevice (bool canBeDefault);
    bool GetCanBeDefaultForSystemSounds() const { return canBeDefaultForSystemSounds_.load(); }
    OSStatus SetCanBeDefaultForSystemSounds (bool canBeDefault);

    /** Changes the nominal rate: at once before the device is published, else as a configuration
        change (SetSampleRateImpl runs when the server performs it). */
    OSStatus SetSampleRateAsync (Float64 rate);

    // ---- Streams and controls ------------------------------------------------------------------
    /** A stream in that direction with ChannelCount float channels at the device's rate. */
    std::shared_ptr<Stream> AddStreamAsync (Direction direction);
    std::shared_ptr<Stream> AddStreamAsync (const StreamParameters& params);
    /** The same, with a volume and a mute control on the stream's scope (main element). */
    std::shared_ptr<Stream> AddStreamWithControlsAsync (Direction direction);
    std::shared_ptr<Stream> AddStreamWithControlsAsync (const StreamParameters& params);

    std::vector<std::shared_ptr<Stream>> GetStreams() const;
    /** Lock-free: the stream with this id, or null. */
    std::shared_ptr<Stream> GetStreamByID (AudioObjectID streamID) const;
    std::vector<std::shared_ptr<Object>> GetOwnedObjects() const override;

    // ---- Handlers ------------------------------------------------------------------------------
    /** Until one is set, clients get plain Client objects and IO moves nothing (input is silence).
        A handler given by raw pointer must outlive the device. */
    void SetControlHandler (std::shared_ptr<ControlRequestHandler> handler);
    void SetControlHandler (ControlRequestHandler* handler);
    void SetIOHandler (std::shared_ptr<IORequestHandler> handler);
    void SetIOHandler (IORequestHandler* handler);
    ControlRequestHandler* GetControlHandler() const { return controlHandler_.load(); }
    IORequestHandler* GetIOHandler() const { return ioHandler_.load(); }

    // ---- Clients -------------------------------------------------------------------------------
    /** Lock-free, also on IO threads: the client with this id, or null. */
    std::shared_ptr<Client> GetClientByID (UInt32 clientID) const;
    std::vector<std::shared_ptr<Client>> GetClients() const;
    OSStatus AddClient (const AudioServerPlugInClientInfo* clientInfo);
    OSStatus RemoveClient (const AudioServerPlugInClientInfo* clientInfo);

    // ---- Configuration changes -----------------------------------------------------------------
    /** Runs the change at once while the device is unpublished, else when the server performs it. */
    OSStatus RequestConfigurationChange (std::function<void()> change);
    OSStatus PerformConfigurationChange (UInt64 changeAction, void* changeInfo);
    OSStatus AbortConfigurationChange (UInt64 changeAction, void* changeInfo);

    // ---- IO (the server's calls) ---------------------------------------------------------------
    bool IsRunning() const { return ioCount_.load() > 0; }
    virtual OSStatus StartIO (AudioObjectID objectID, UInt32 clientID);
    virtual OSStatus StopIO (AudioObjectID objectID, UInt32 clientID);
    /** One zero time stamp every ZeroTimeStampPeriod frames since the first start, on the host clock. */
    virtual OSStatus GetZeroTimeStamp (AudioObjectID objectID, UInt32 clientID, Float64* outSampleTime, UInt64* outHostTime,
                                       UInt64* outSeed);
    /** Reads and per-client processing where the device has streams of that direction; the mix steps
        where it also takes the mix; nothing else. */
    virtual OSStatus WillDoIOOperation (AudioObjectID objectID, UInt32 clientID, UInt32 operationID, Boolean* outWillDo,
                                        Boolean* outWillDoInPlace);
    virtual OSStatus BeginIOOperation (AudioObjectID objectID, UInt32 clientID, UInt32 operationID, UInt32 ioBufferFrameSize,
                                       const AudioServerPlugInIOCycleInfo* ioCycleInfo);
    /** Hands the buffer to the IO handler. */
    virtual OSStatus DoIOOperation (AudioObjectID objectID, AudioObjectID streamID, UInt32 clientID, UInt32 operationID,
                                    UInt32 ioBufferFrameSize, const AudioServerPlugInIOCycleInfo* ioCycleInfo, void* ioMainBuffer,
                                    void* ioSecondaryBuffer);
    virtual OSStatus EndIOOperation (AudioObjectID objectID, UInt32 clientID, UInt32 operationID, UInt32 ioBufferFrameSize,
                                     const AudioServerPlugInIOCycleInfo* ioCycleInfo);

    /** The sample time of the zero time stamp last handed to the server (what handlers receive). */
    Float64 GetLastZeroTimestamp() const { return lastZeroTimestamp_.load (std::memory_order_relaxed); }
    void StoreLastZeroTimestamp (Float64 sampleTime) { lastZeroTimestamp_.store (sampleTime, std::memory_order_relaxed); }

protected:
    /** Stores the rate and announces it; the server performs it as a configuration change. */
    virtual OSStatus SetSampleRateImpl (Float64 rate);

    OSStatus ReadProperty (const AudioObjectPropertyAddress& address, UInt32 qualifierDataSize, const void* qualifierData,
                           detail::PropertyValue& out) const override;
    bool IsWritableProperty (const AudioObjectPropertyAddress& address) const override;
    OSStatus WriteProperty (const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data) override;

private:
    friend class Plugin;
    bool IsPublished() const;
    std::shared_ptr<Stream> AddStream (const StreamParameters& params, bool withControls);
    bool HasStreams (Direction direction) const;
    void SetFlag (std::atomic<bool>& flag, bool value, AudioObjectPropertySelector selector);

    const DeviceParameters params_;
    const std::string uid_;
    std::atomic<Float64> sampleRate_;
    std::atomic<bool> hidden_ { false }, canBeDefault_, canBeDefaultForSystemSounds_;

    mutable std::mutex streamsMutex_; // writers of streams_, and controls_
    DoubleBuffer<std::vector<std::shared_ptr<Stream>>> streams_;
    std::vector<std::shared_ptr<Object>> controls_;

    std::mutex clientsMutex_; // writers of clients_
    DoubleBuffer<std::vector<std::shared_ptr<Client>>> clients_;

    ControlRequestHandler defaultControlHandler_;
    IORequestHandler defaultIOHandler_;
    std::atomic<ControlRequestHandler*> controlHandler_ { &defaultControlHandler_ };
    std::atomic<IORequestHandler*> ioHandler_ { &defaultIOHandler_ };
    std::vector<std::shared_ptr<void>> ownedHandlers_; // kept for the device's life: an IO thread may still use one

    std::mutex changesMutex_;
    std::map<UInt64, std::function<void()>> pendingChanges_;
    UInt64 nextChangeAction_ = 1;

    std::atomic<UInt32> ioCount_ { 0 };
    std::atomic<UInt64> anchorHostTime_ { 0 };
    std::atomic<Float64> lastZeroTimestamp_ { 0.0 };
};

} // namespace aspl
