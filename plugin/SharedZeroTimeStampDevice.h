// The plug-in's devices on the shared timeline: SharedZeroTimeStampDevice keeps one clock state
// for the device, PerClientSharedZeroTimeStampDevice one per client (ZeroTimeStampClient). Both
// keep their rate (a nominal-rate write is checked and ignored) and their own name, which can
// change after creation.
#pragma once

#include "ZeroTimeStampClock.h"

#include <aspl/Device.hpp>

#include <memory>
#include <mutex>
#include <string>

namespace olvex::mixscreen
{

class SharedZeroTimeStampDevice : public aspl::Device
{
public:
    SharedZeroTimeStampDevice (std::shared_ptr<const aspl::Context> context, std::shared_ptr<const ZeroTimeStampClock> clock,
                               const aspl::DeviceParameters& params);

    OSStatus SetPropertyData (AudioObjectID objectID, pid_t clientPID, const AudioObjectPropertyAddress* address, UInt32 qualifierDataSize,
                              const void* qualifierData, UInt32 inDataSize, const void* inData) override;
    std::string GetName() const override;
    std::vector<AudioValueRange> GetAvailableSampleRates() const override;
    OSStatus StartIO (AudioObjectID objectID, UInt32 clientID) override;
    OSStatus StopIO (AudioObjectID objectID, UInt32 clientID) override;
    OSStatus GetZeroTimeStamp (AudioObjectID objectID, UInt32 clientID, Float64* outSampleTime, UInt64* outHostTime,
                               UInt64* outSeed) override;
    OSStatus WillDoIOOperation (AudioObjectID objectID, UInt32 clientID, UInt32 operationID, Boolean* outWillDo,
                                Boolean* outWillDoInPlace) override;
    OSStatus DoIOOperation (AudioObjectID objectID, AudioObjectID streamID, UInt32 clientID, UInt32 operationID, UInt32 ioBufferFrameSize,
                            const AudioServerPlugInIOCycleInfo* ioCycleInfo, void* ioMainBuffer, void* ioSecondaryBuffer) override;

    /** Renames the device and tells the clients (control threads). */
    void SetName (const std::string& name);

    const ZeroTimeStampClock& GetClock() const { return *clock_; }

protected:
    OSStatus SetSampleRateImpl (Float64 rate) override;

    const std::shared_ptr<const ZeroTimeStampClock> clock_;

private:
    mutable std::mutex nameMutex_;
    std::string name_;
    ZeroTimeStampClock::ClientState state_;
};

/** A client of a per-client device, with its own place on the shared timeline. */
class ZeroTimeStampClient : public aspl::Client
{
public:
    explicit ZeroTimeStampClient (const aspl::ClientInfo& info) : Client (info) {}
    ZeroTimeStampClock::ClientState& GetClockState() { return state_; }

private:
    ZeroTimeStampClock::ClientState state_;
};

/** A device whose zero time stamps follow each client's own state; its control handler makes the
    clients (ZeroTimeStampClient) and starts their states. */
class PerClientSharedZeroTimeStampDevice : public SharedZeroTimeStampDevice
{
public:
    using SharedZeroTimeStampDevice::SharedZeroTimeStampDevice;

    OSStatus StartIO (AudioObjectID objectID, UInt32 clientID) override;
    OSStatus GetZeroTimeStamp (AudioObjectID objectID, UInt32 clientID, Float64* outSampleTime, UInt64* outHostTime,
                               UInt64* outSeed) override;
};

} // namespace olvex::mixscreen
