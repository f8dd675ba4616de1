/*
 * Puts virtual devices on one shared timeline by overriding the points where aspl::Device would
 * answer for itself: rate writes, the name, IO start, time stamps and the choice of IO operations.
 * A successful start initialises the clock state from the device's rate and period, and
 * GetZeroTimeStamp then hands that same state to the clock for each stamp. The per-client variant
 * leaves the device state alone and uses the one held by the client object, so its stamps need a
 * ZeroTimeStampClient registered under the client ID. What is not answered here goes on to the
 * base class.
 */
#include "SharedZeroTimeStampDevice.h"
#include "SampleRates.h"

#include <os/log.h>

namespace olvex::mixscreen
{

SharedZeroTimeStampDevice::SharedZeroTimeStampDevice (std::shared_ptr<const aspl::Context> context,
                                                      std::shared_ptr<const ZeroTimeStampClock> clock, const aspl::DeviceParameters& params)
    : Device (std::move (context), params), clock_ (std::move (clock)), name_ (params.Name)
{
}

OSStatus SharedZeroTimeStampDevice::SetPropertyData (AudioObjectID objectID, pid_t clientPID, const AudioObjectPropertyAddress* address,
                                                     UInt32 qualifierDataSize, const void* qualifierData, UInt32 inDataSize,
                                                     const void* inData)
{
    if (address == nullptr)
        return kAudioHardwareIllegalOperationError;
    // The rate is fixed: a well-formed write is answered and changes nothing.
    if (address->mSelector == kAudioDevicePropertyNominalSampleRate && objectID == GetID())
    {
        // The size is checked but the value is not read: a write of 44100 returns success and the
        // device keeps its rate.
        if (inDataSize != sizeof (Float64))
            return kAudioHardwareBadPropertySizeError;
        if (inData == nullptr)
            return kAudioHardwareIllegalOperationError;
        return kAudioHardwareNoError;
    }
    return Device::SetPropertyData (objectID, clientPID, address, qualifierDataSize, qualifierData, inDataSize, inData);
}

std::string SharedZeroTimeStampDevice::GetName() const
{
    // The name is copied out under the lock, so a rename on another thread cannot change the
    // string a caller already holds.
    std::lock_guard<std::mutex> lock (nameMutex_);
    return name_;
}

void SharedZeroTimeStampDevice::SetName (const std::string& name)
{
    {
        // The inner scope ends the lock before the notification. The mutex is not recursive, so a
        // listener that called GetName from within the notification would otherwise deadlock.
        std::lock_guard<std::mutex> lock (nameMutex_);
        name_ = name;
    }
    NotifyPropertyChanged (kAudioObjectPropertyName, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain);
}

std::vector<AudioValueRange> SharedZeroTimeStampDevice::GetAvailableSampleRates() const
{
    return OlvexGetAvailableSampleRates();
}

OSStatus SharedZeroTimeStampDevice::StartIO (AudioObjectID objectID, UInt32 clientID)
{
    // The base class starts first, and a refused start leaves the clock state as it was.
    const OSStatus status = Device::StartIO (objectID, clientID);
    // Every start puts the device back on the shared timeline.
    if (status == kAudioHardwareNoError)
        clock_->InitializeClientState (GetNominalSampleRate(), GetZeroTimeStampPeriod(), state_);
    return status;
}

OSStatus SharedZeroTimeStampDevice::StopIO (AudioObjectID objectID, UInt32 clientID)
{
    return Device::StopIO (objectID, clientID);
}

OSStatus SharedZeroTimeStampDevice::GetZeroTimeStamp (AudioObjectID, UInt32, Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed)
{
    // All three pointers are checked before the first write, so a refused call changes none of the
    // outputs.
    if (outSampleTime == nullptr || outHostTime == nullptr || outSeed == nullptr)
        return kAudioHardwareIllegalOperationError;
    // The clock fills the sample and host time through references. The seed stays 1, which tells
    // the host that the timeline has not been restarted.
    clock_->GetZeroTimeStamp (*outSampleTime, *outHostTime, state_);
    *outSeed = 1;
    return kAudioHardwareNoError;
}

OSStatus SharedZeroTimeStampDevice::WillDoIOOperation (AudioObjectID objectID, UInt32 clientID, UInt32 operationID, Boolean* outWillDo,
                                                       Boolean* outWillDoInPlace)
{
    // Both processing stages are declined here; the remaining operations are left to the base
    // class.
    if (operationID == kAudioServerPlugInIOOperationProcessInput || operationID == kAudioServerPlugInIOOperationProcessMix)
    {
        if (outWillDo == nullptr || outWillDoInPlace == nullptr)
            return kAudioHardwareIllegalOperationError;
        *outWillDo = false;
        *outWillDoInPlace = false;
        return kAudioHardwareNoError;
    }
    return Device::WillDoIOOperation (objectID, clientID, operationID, outWillDo, outWillDoInPlace);
}

OSStatus SharedZeroTimeStampDevice::DoIOOperation (AudioObjectID objectID, AudioObjectID streamID, UInt32 clientID, UInt32 operationID,
                                                   UInt32 ioBufferFrameSize, const AudioServerPlugInIOCycleInfo* ioCycleInfo,
                                                   void* ioMainBuffer, void* ioSecondaryBuffer)
{
    if (ioMainBuffer == nullptr)
        return kAudio_ParamError;
    return Device::DoIOOperation (objectID, streamID, clientID, operationID, ioBufferFrameSize, ioCycleInfo, ioMainBuffer,
                                  ioSecondaryBuffer);
}

OSStatus SharedZeroTimeStampDevice::SetSampleRateImpl (Float64 rate)
{
    os_log (OS_LOG_DEFAULT, "SharedZeroTimeStampDevice::SetSampleRateImpl: %s %lf", GetDeviceUID().c_str(), rate);
    return Device::SetSampleRateImpl (rate);
}

//==============================================================================
OSStatus PerClientSharedZeroTimeStampDevice::StartIO (AudioObjectID objectID, UInt32 clientID)
{
    // The client's state was started when the client was added.
    return Device::StartIO (objectID, clientID);
}

OSStatus PerClientSharedZeroTimeStampDevice::GetZeroTimeStamp (AudioObjectID, UInt32 clientID, Float64* outSampleTime, UInt64* outHostTime,
                                                               UInt64* outSeed)
{
    if (outSampleTime == nullptr || outHostTime == nullptr || outSeed == nullptr)
        return kAudioHardwareIllegalOperationError;
    // The cast gives null both for an unknown client ID and for a client that is not a
    // ZeroTimeStampClient.
    auto client = std::dynamic_pointer_cast<ZeroTimeStampClient> (GetClientByID (clientID));
    if (client == nullptr)
        return kAudioHardwareBadObjectError;
    clock_->GetZeroTimeStamp (*outSampleTime, *outHostTime, client->GetClockState());
    *outSeed = 1;
    return kAudioHardwareNoError;
}

} // namespace olvex::mixscreen
