/*
 * Runs one virtual audio device: it keeps the streams, controls and clients, answers the server's
 * property and IO calls, and hands audio buffers to a replaceable handler. Changes to the sample
 * rate or the stream list go through RequestConfigurationChange, which applies them at once before
 * the device is published and otherwise parks them until the server calls
 * PerformConfigurationChange. The stream and client lists are copied, edited and swapped in under
 * a mutex, while IO calls read them without taking that mutex. StartIO sets the host time from
 * which GetZeroTimeStamp derives the device clock, so it has to come first.
 */
#include <aspl/Device.hpp>

#include "PropertyValue.hpp"

#include <mach/mach_time.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace aspl
{

namespace
{
// Returns a pointer into the list instead of a copied shared_ptr, which spares the IO path a
// reference count update. The result is valid only while the caller holds that list; null means no
// match.
template <typename T, typename Getter>
const std::shared_ptr<T>* findByID (const std::vector<std::shared_ptr<T>>& list, UInt32 id, Getter getID)
{
    for (auto& item : list)
        if (((*item).*getID)() == id)
            return &item;
    return nullptr;
}

// A configured UID wins; without one the object ID is used, so ID 7 gives "aspl-device-7". Such a
// UID follows the ID and changes whenever the device gets another one.
std::string uidFor (const DeviceParameters& params, AudioObjectID id)
{
    return params.DeviceUID.empty() ? "aspl-device-" + std::to_string (id) : params.DeviceUID;
}
} // namespace

// The Object base is built first, so GetID() already works when uid_ is computed. The UID is then
// fixed for the device's life.
Device::Device (std::shared_ptr<const Context> context, const DeviceParameters& params)
    : Object (std::move (context), kAudioDeviceClassID, kAudioObjectClassID),
      params_ (params),
      uid_ (uidFor (params, GetID())),
      sampleRate_ (params.SampleRate),
      canBeDefault_ (params.CanBeDefault),
      canBeDefaultForSystemSounds_ (params.CanBeDefaultForSystemSounds)
{
    GetTracer().Message ("device %u created: \"%s\" (%s)", (unsigned) GetID(), params.Name.c_str(), uid_.c_str());
}

Device::~Device() = default;

std::string Device::GetName() const
{
    return params_.Name;
}

std::vector<AudioValueRange> Device::GetAvailableSampleRates() const
{
    const Float64 rate = GetNominalSampleRate();
    // A single range whose ends are equal, for example 44100 to 44100, stands for one discrete
    // rate. WriteProperty checks requested rates against this list.
    return { { rate, rate } };
}

UInt32 Device::GetZeroTimeStampPeriod() const
{
    // A configured period of 0 means one second of frames: at 44100.0 Hz the period is 44100. The
    // cast drops any fraction of the rate, and the period then follows later rate changes.
    return params_.ZeroTimeStampPeriod != 0 ? params_.ZeroTimeStampPeriod : (UInt32) GetNominalSampleRate();
}

void Device::SetFlag (std::atomic<bool>& flag, bool value, AudioObjectPropertySelector selector)
{
    // The exchange stores the value and yields the old one in a single step, so of two threads
    // setting the same new value only one announces it.
    if (flag.exchange (value) != value)
        NotifyPropertyChanged (selector);
}

OSStatus Device::SetIsHidden (bool hidden)
{
    SetFlag (hidden_, hidden, kAudioDevicePropertyIsHidden);
    return kAudioHardwareNoError;
}

OSStatus Device::SetCanBeDefaultDevice (bool canBeDefault)
{
    SetFlag (canBeDefault_, canBeDefault, kAudioDevicePropertyDeviceCanBeDefaultDevice);
    return kAudioHardwareNoError;
}

// Kept apart from the general default-device flag, so a device can take one role and refuse the
// other.
OSStatus Device::SetCanBeDefaultForSystemSounds (bool canBeDefault)
{
    SetFlag (canBeDefaultForSystemSounds_, canBeDefault, kAudioDevicePropertyDeviceCanBeDefaultSystemDevice);
    return kAudioHardwareNoError;
}

OSStatus Device::SetSampleRateAsync (Float64 rate)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (! (rate > 0.0))
        return kAudioHardwareIllegalOperationError;
    // The closure holds a bare this pointer, so the device must stay alive until the change is
    // performed or aborted.
    return RequestConfigurationChange ([this, rate] { SetSampleRateImpl (rate); });
}

// The body of the rate change, run through RequestConfigurationChange so that a published device
// does not switch rate in the middle of IO.
OSStatus Device::SetSampleRateImpl (Float64 rate)
{
    GetTracer().Message ("device %u: nominal sample rate %.1f", (unsigned) GetID(), rate);
    // exchange returns the previous rate; if it is the same, the streams are left alone and
    // nothing is announced.
    if (sampleRate_.exchange (rate) == rate)
        return kAudioHardwareNoError;
    for (auto& stream : GetStreams())
    {
        // Only the rate is replaced; channel count and sample layout stay as they were, so bytes
        // per frame do not change.
        auto format = stream->GetPhysicalFormat();
        format.mSampleRate = rate;
        stream->ApplyFormat (format);
    }
    // Announced after the streams have been updated, so a listener that reads their formats in
    // response finds the new rate there too.
    NotifyPropertyChanged (kAudioDevicePropertyNominalSampleRate);
    return kAudioHardwareNoError;
}

//==============================================================================
bool Device::IsPublished() const
{
    // Both parts are needed: the owner ID is unknown until the device has been added to an owner,
    // and without a host nobody could perform a requested change.
    return GetOwnerID() != kAudioObjectUnknown && GetContext()->GetHost() != nullptr;
}

// Central gate for changes that must not overlap IO. A published device only queues the change
// here, so callers cannot assume it has taken effect on return.
OSStatus Device::RequestConfigurationChange (std::function<void()> change)
{
    if (! IsPublished())
    {
        // Runs on the calling thread, before the function returns.
        change();
        return kAudioHardwareNoError;
    }
    UInt64 action = 0;
    {
        // The lock covers only the map and the counter and is released before the host is called.
        // If the host called back into PerformConfigurationChange on the same thread, holding it
        // would deadlock.
        std::lock_guard<std::mutex> lock (changesMutex_);
        action = nextChangeAction_++;
        // Stored before the host hears of the action number, so the entry exists by the time the
        // host can refer to it.
        pendingChanges_[action] = std::move (change);
    }
    auto host = GetContext()->GetHost();
    return host->RequestDeviceConfigurationChange (host, GetID(), action, nullptr);
}

OSStatus Device::PerformConfigurationChange (UInt64 changeAction, void*)
{
    std::function<void()> change;
    {
        std::lock_guard<std::mutex> lock (changesMutex_);
        auto it = pendingChanges_.find (changeAction);
        if (it == pendingChanges_.end())
            return kAudioHardwareIllegalOperationError;
        // The entry is taken out under the lock, so an action runs at most once; a repeated or
        // unknown number gets the error above.
        change = std::move (it->second);
        pendingChanges_.erase (it);
    }
    // Run without changesMutex_, because a change may itself call RequestConfigurationChange,
    // which locks it.
    change();
    return kAudioHardwareNoError;
}

OSStatus Device::AbortConfigurationChange (UInt64 changeAction, void*)
{
    std::lock_guard<std::mutex> lock (changesMutex_);
    // Erasing destroys the closure and releases the streams and controls it captured. An unknown
    // number erases nothing and still counts as success.
    pendingChanges_.erase (changeAction);
    return kAudioHardwareNoError;
}

//==============================================================================
std::shared_ptr<Stream> Device::AddStreamAsync (Direction direction)
{
    StreamParameters params;
    params.Direction = direction;
    params.Format = MakeFloatFormat (GetNominalSampleRate(), params_.ChannelCount);
    // StartingChannel begins at 1 and moves past the streams of the same direction: after one
    // two-channel output, the next output starts at channel 3. Streams of the other direction are
    // not counted.
    for (auto& s : GetStreams())
        if (s->GetDirection() == direction)
            params.StartingChannel += s->GetChannelCount();
    return AddStream (params, false);
}

std::shared_ptr<Stream> Device::AddStreamAsync (const StreamParameters& params)
{
    return AddStream (params, false);
}

std::shared_ptr<Stream> Device::AddStreamWithControlsAsync (Direction direction)
{
    StreamParameters params;
    params.Direction = direction;
    params.Format = MakeFloatFormat (GetNominalSampleRate(), params_.ChannelCount);
    return AddStream (params, true);
}

std::shared_ptr<Stream> Device::AddStreamWithControlsAsync (const StreamParameters& params)
{
    return AddStream (params, true);
}

// Creates the objects at once but links them into the device inside a configuration change. On a
// published device the returned stream may therefore not be in GetStreams() yet.
std::shared_ptr<Stream> Device::AddStream (const StreamParameters& params, bool withControls)
{
    auto stream = std::make_shared<Stream> (GetContext(), params);
    std::shared_ptr<VolumeControl> volume;
    std::shared_ptr<MuteControl> mute;
    if (withControls)
    {
        // Only the scope is given, so the remaining parameters keep their defaults: for the
        // volume, -96 to 0 dB and a starting scalar of 1. Without controls both pointers stay
        // null.
        volume = std::make_shared<VolumeControl> (GetContext(), VolumeControlParameters { stream->GetScope() });
        mute = std::make_shared<MuteControl> (GetContext(), MuteControlParameters { stream->GetScope() });
    }
    // Done before the stream enters the list, so a thread that finds it there also finds its
    // device and controls in place.
    stream->AttachControls (this, volume, mute);
    // The captured shared_ptrs keep the new objects alive while the change waits for the server.
    RequestConfigurationChange ([this, stream, volume, mute]
    {
        {
            // Serialises writers: without it, two additions could copy the same old list and one
            // stream would be lost. It also guards controls_, which is edited in place.
            std::lock_guard<std::mutex> lock (streamsMutex_);
            auto list = *streams_.Get();
            list.push_back (stream);
            streams_.Set (std::move (list));
            SetOwnerOf (*stream, GetID());
            for (std::shared_ptr<Object> control : { std::shared_ptr<Object> (volume), std::shared_ptr<Object> (mute) })
                if (control != nullptr)
                {
                    SetOwnerOf (*control, GetID());
                    controls_.push_back (control);
                }
        }
        // Sent after the lock is released, because a listener reading the owned objects ends up in
        // GetOwnedObjects, which takes the same mutex. The stream list is announced for the global
        // scope and the stream's own, as ReadProperty answers both.
        NotifyPropertiesChanged ({ { kAudioDevicePropertyStreams, kAudioObjectPropertyScopeGlobal, 0 },
                                   { kAudioDevicePropertyStreams, stream->GetScope(), 0 },
                                   { kAudioObjectPropertyOwnedObjects, kAudioObjectPropertyScopeGlobal, 0 },
                                   { kAudioObjectPropertyControlList, kAudioObjectPropertyScopeGlobal, 0 } });
    });
    GetTracer().Message ("device %u: stream %u added (%s, %u channels)", (unsigned) GetID(), (unsigned) stream->GetID(),
                         params.Direction == Direction::Input ? "input" : "output", (unsigned) params.Format.mChannelsPerFrame);
    return stream;
}

std::vector<std::shared_ptr<Stream>> Device::GetStreams() const
{
    // Returns a copy, so callers can loop over it while another thread swaps in a new list.
    return *streams_.Get();
}

std::shared_ptr<Stream> Device::GetStreamByID (AudioObjectID streamID) const
{
    auto streams = streams_.Get();
    auto* found = findByID (*streams, streamID, &Stream::GetID);
    // found points into the list held by streams, so the shared_ptr is copied out before that goes
    // out of scope.
    return found != nullptr ? *found : nullptr;
}

bool Device::HasStreams (Direction direction) const
{
    auto streams = streams_.Get();
    return std::any_of (streams->begin(), streams->end(), [direction] (auto& s) { return s->GetDirection() == direction; });
}

std::vector<std::shared_ptr<Object>> Device::GetOwnedObjects() const
{
    std::vector<std::shared_ptr<Object>> owned;
    for (auto& s : GetStreams())
        owned.push_back (s);
    // Needed for controls_ only; the streams above come from their own snapshot. The result lists
    // streams first, then controls.
    std::lock_guard<std::mutex> lock (streamsMutex_);
    owned.insert (owned.end(), controls_.begin(), controls_.end());
    return owned;
}

//==============================================================================
void Device::SetControlHandler (std::shared_ptr<ControlRequestHandler> handler)
{
    // The raw pointer is installed first, because the move below empties handler. Earlier handlers
    // stay in ownedHandlers_, so a call still running in a replaced one does not lose its object.
    SetControlHandler (handler.get());
    if (handler != nullptr)
        ownedHandlers_.push_back (std::move (handler));
}

void Device::SetControlHandler (ControlRequestHandler* handler)
{
    // Null selects the built-in handler, so the stored pointer is never null and AddClient and
    // RemoveClient use it unchecked.
    controlHandler_.store (handler != nullptr ? handler : &defaultControlHandler_);
}

void Device::SetIOHandler (std::shared_ptr<IORequestHandler> handler)
{
    // Same order and ownership as for the control handler: an IO thread may still be inside the
    // old handler when the new one is installed.
    SetIOHandler (handler.get());
    if (handler != nullptr)
        ownedHandlers_.push_back (std::move (handler));
}

void Device::SetIOHandler (IORequestHandler* handler)
{
    // A null handler falls back to the default one, which lets DoIOOperation call through the
    // pointer without a test.
    ioHandler_.store (handler != nullptr ? handler : &defaultIOHandler_);
}

//==============================================================================
std::shared_ptr<Client> Device::GetClientByID (UInt32 clientID) const
{
    auto clients = clients_.Get();
    auto* found = findByID (*clients, clientID, &Client::GetClientID);
    return found != nullptr ? *found : nullptr;
}

std::vector<std::shared_ptr<Client>> Device::GetClients() const
{
    return *clients_.Get();
}

OSStatus Device::AddClient (const AudioServerPlugInClientInfo* clientInfo)
{
    if (clientInfo == nullptr)
        return kAudioHardwareIllegalOperationError;
    const ClientInfo info (*clientInfo);
    // Client IDs must be unique, since the IO path finds a client by ID and would only ever reach
    // the first of two.
    if (GetClientByID (info.ClientID) != nullptr)
        return kAudioHardwareIllegalOperationError;
    // The handler may return its own Client subclass, or null to refuse the client. It is called
    // outside clientsMutex_, so it can take its time without blocking other list changes.
    auto client = GetControlHandler()->OnAddClient (info);
    if (client == nullptr)
        return kAudioHardwareIllegalOperationError;
    {
        std::lock_guard<std::mutex> lock (clientsMutex_);
        auto list = *clients_.Get();
        list.push_back (std::move (client));
        clients_.Set (std::move (list));
    }
    GetTracer().Message ("device %u: client %u added (pid %d, \"%s\")", (unsigned) GetID(), (unsigned) info.ClientID, (int) info.ProcessID,
                         info.BundleID.c_str());
    return kAudioHardwareNoError;
}

OSStatus Device::RemoveClient (const AudioServerPlugInClientInfo* clientInfo)
{
    if (clientInfo == nullptr)
        return kAudioHardwareIllegalOperationError;
    auto client = GetClientByID (clientInfo->mClientID);
    if (client == nullptr)
        return kAudioHardwareBadObjectError;
    // The handler is told while the client is still listed, so a lookup by ID during the callback
    // succeeds. The local shared_ptr keeps the object alive until the function returns.
    GetControlHandler()->OnRemoveClient (client);
    {
        std::lock_guard<std::mutex> lock (clientsMutex_);
        auto list = *clients_.Get();
        list.erase (std::remove (list.begin(), list.end(), client), list.end());
        clients_.Set (std::move (list));
    }
    GetTracer().Message ("device %u: client %u removed", (unsigned) GetID(), (unsigned) clientInfo->mClientID);
    return kAudioHardwareNoError;
}

//==============================================================================
OSStatus Device::StartIO (AudioObjectID, UInt32 clientID)
{
    GetTracer().Message ("device %u: start IO for client %u", (unsigned) GetID(), (unsigned) clientID);
    // fetch_add yields the count before the increment, so only the start that takes it from 0 to 1
    // enters here; further clients just raise the count.
    if (ioCount_.fetch_add (1) == 0)
    {
        // Sample time 0 is pinned to this moment. A second client must not reset it, or the clock
        // would jump under the first.
        anchorHostTime_.store (mach_absolute_time());
        NotifyPropertyChanged (kAudioDevicePropertyDeviceIsRunning);
    }
    return kAudioHardwareNoError;
}

OSStatus Device::StopIO (AudioObjectID, UInt32 clientID)
{
    GetTracer().Message ("device %u: stop IO for client %u", (unsigned) GetID(), (unsigned) clientID);
    // A plain decrement could wrap an unsigned 0 to 4294967295 on an unmatched stop. The loop
    // tests for 0 before each attempt, and a failed exchange reloads count, so the test sees the
    // current value.
    UInt32 count = ioCount_.load();
    do
    {
        if (count == 0)
            return kAudioHardwareNotRunningError;
    } while (! ioCount_.compare_exchange_weak (count, count - 1));
    // count still holds the value before the decrement, so 1 means the last client has stopped.
    if (count == 1)
        NotifyPropertyChanged (kAudioDevicePropertyDeviceIsRunning);
    return kAudioHardwareNoError;
}

// Reports the latest period boundary already passed, computed from the host clock alone, without
// any state kept between calls.
OSStatus Device::GetZeroTimeStamp (AudioObjectID, UInt32, Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed)
{
    if (outSampleTime == nullptr || outHostTime == nullptr || outSeed == nullptr)
        return kAudioHardwareIllegalOperationError;
    mach_timebase_info_data_t base { 1, 1 };
    mach_timebase_info (&base);
    const Float64 rate = GetNominalSampleRate();
    const UInt32 period = GetZeroTimeStampPeriod();
    if (! (rate > 0.0) || period == 0 || base.numer == 0)
        return kAudioHardwareIllegalOperationError;
    // Nanoseconds per period, turned into host ticks by the inverse timebase. With 48000 frames at
    // 48000 Hz and a timebase of 125/3, one period is 1.0e9 * 3 / 125 = 24000000 ticks.
    const Float64 ticksPerPeriod = (Float64) period * 1.0e9 / rate * base.denom / base.numer;
    const UInt64 anchor = anchorHostTime_.load();
    const UInt64 now = mach_absolute_time();
    // Whole periods since the anchor: 60000000 ticks at 24000000 per period give 2, hence sample
    // time 96000 and a host time 48000000 ticks after the anchor. The comparison keeps the
    // unsigned subtraction from wrapping when now is not past the anchor.
    const Float64 index = now > anchor ? std::floor ((Float64) (now - anchor) / ticksPerPeriod) : 0.0;
    *outSampleTime = index * period;
    *outHostTime = anchor + (UInt64) (index * ticksPerPeriod);
    *outSeed = 1;
    return kAudioHardwareNoError;
}

// Tells the server which IO steps to request. Operations not named in the switch are declined, and
// the work is in place because DoIOOperation ignores the secondary buffer.
OSStatus Device::WillDoIOOperation (AudioObjectID, UInt32, UInt32 operationID, Boolean* outWillDo, Boolean* outWillDoInPlace)
{
    if (outWillDo == nullptr || outWillDoInPlace == nullptr)
        return kAudioHardwareIllegalOperationError;
    bool willDo = false;
    switch (operationID)
    {
        case kAudioServerPlugInIOOperationReadInput:
        case kAudioServerPlugInIOOperationProcessInput: willDo = HasStreams (Direction::Input); break;
        case kAudioServerPlugInIOOperationProcessOutput: willDo = HasStreams (Direction::Output); break;
        case kAudioServerPlugInIOOperationProcessMix:
        // Both mix steps depend on EnableMixing as well as on an output stream; with mixing off,
        // output reaches the handler only per client.
        case kAudioServerPlugInIOOperationWriteMix: willDo = params_.EnableMixing && HasStreams (Direction::Output); break;
        default: break;
    }
    *outWillDo = willDo;
    *outWillDoInPlace = true;
    return kAudioHardwareNoError;
}

OSStatus Device::BeginIOOperation (AudioObjectID, UInt32, UInt32, UInt32, const AudioServerPlugInIOCycleInfo*)
{
    // Nothing to prepare, as DoIOOperation looks up the stream and client afresh on each call.
    return kAudioHardwareNoError;
}

OSStatus Device::EndIOOperation (AudioObjectID, UInt32, UInt32, UInt32, const AudioServerPlugInIOCycleInfo*)
{
    return kAudioHardwareNoError;
}

// Routes one buffer of one stream to the IO handler. It runs on IO threads, so it takes no mutex
// here and does no tracing.
OSStatus Device::DoIOOperation (AudioObjectID, AudioObjectID streamID, UInt32 clientID, UInt32 operationID, UInt32 ioBufferFrameSize,
                                const AudioServerPlugInIOCycleInfo* ioCycleInfo, void* ioMainBuffer, void*)
{
    if (ioMainBuffer == nullptr || ioCycleInfo == nullptr)
        return kAudio_ParamError;
    // Held until the function returns, because stream points into this list.
    auto streams = streams_.Get();
    auto* stream = findByID (*streams, streamID, &Stream::GetID);
    if (stream == nullptr)
        return kAudioHardwareBadStreamError;
    auto* handler = GetIOHandler();
    const Float64 zero = GetLastZeroTimestamp();
    // Input steps pass the cycle's input time and output steps its output time, so the handler
    // gets the timeline position that belongs to the buffer.
    const Float64 inputTime = ioCycleInfo->mInputTime.mSampleTime;
    const Float64 outputTime = ioCycleInfo->mOutputTime.mSampleTime;
    auto* frames = static_cast<Float32*> (ioMainBuffer);

    switch (operationID)
    {
        case kAudioServerPlugInIOOperationReadInput:
        case kAudioServerPlugInIOOperationProcessInput:
        case kAudioServerPlugInIOOperationProcessOutput:
        {
            // Looked up only for the per-client steps; the mix steps below concern all clients
            // together and ignore clientID.
            auto clients = clients_.Get();
            auto* client = findByID (*clients, clientID, &Client::GetClientID);
            if (client == nullptr)
                return kAudioHardwareBadObjectError;
            // Reading passes a byte count in the stream's format, while the processing calls pass
            // Float32 samples and a frame count. For 512 frames of two-channel Float32, that is
            // 4096 bytes against 512 frames.
            if (operationID == kAudioServerPlugInIOOperationReadInput)
                handler->OnReadClientInput (*client, *stream, zero, inputTime, ioMainBuffer, (*stream)->ConvertFramesToBytes (ioBufferFrameSize));
            else if (operationID == kAudioServerPlugInIOOperationProcessInput)
                handler->OnProcessClientInput (*client, *stream, zero, inputTime, frames, ioBufferFrameSize);
            else
                handler->OnProcessClientOutput (*client, *stream, zero, outputTime, frames, ioBufferFrameSize);
            break;
        }
        case kAudioServerPlugInIOOperationProcessMix: handler->OnProcessMixedOutput (*stream, zero, outputTime, frames, ioBufferFrameSize); break;
        case kAudioServerPlugInIOOperationWriteMix:
            handler->OnWriteMixedOutput (*stream, zero, outputTime, ioMainBuffer, (*stream)->ConvertFramesToBytes (ioBufferFrameSize));
            break;
        // Other operations leave the buffer untouched and still report success.
        default: break;
    }
    return kAudioHardwareNoError;
}

//==============================================================================
OSStatus Device::ReadProperty (const AudioObjectPropertyAddress& address, UInt32 qualifierDataSize, const void* qualifierData,
                               detail::PropertyValue& out) const
{
    const auto scope = address.mScope;
    // The global scope yields all streams, any other scope only those on that side; a scope
    // without streams gives an empty list, not an error.
    auto streamsIn = [&] (AudioObjectPropertyScope s)
    {
        std::vector<AudioObjectID> ids;
        for (auto& stream : GetStreams())
            if (s == kAudioObjectPropertyScopeGlobal || stream->GetScope() == s)
                ids.push_back (stream->GetID());
        return ids;
    };
    switch (address.mSelector)
    {
        case kAudioObjectPropertyName: out.SetString (GetName()); break;
        case kAudioObjectPropertyManufacturer: out.SetString (params_.Manufacturer); break;
        case kAudioDevicePropertyDeviceUID: out.SetString (uid_); break;
        case kAudioDevicePropertyModelUID: out.SetString (params_.ModelUID); break;
        case kAudioDevicePropertyTransportType: out.Set<UInt32> (kAudioDeviceTransportTypeVirtual); break;
        case kAudioDevicePropertyRelatedDevices: out.SetArray (std::vector<AudioObjectID> { GetID() }); break;
        case kAudioDevicePropertyClockDomain: out.Set<UInt32> (params_.ClockDomain); break;
        case kAudioDevicePropertyDeviceIsAlive: out.Set<UInt32> (1); break;
        case kAudioDevicePropertyDeviceIsRunning: out.Set<UInt32> (IsRunning() ? 1 : 0); break;
        case kAudioDevicePropertyDeviceCanBeDefaultDevice: out.Set<UInt32> (GetCanBeDefaultDevice() ? 1 : 0); break;
        case kAudioDevicePropertyDeviceCanBeDefaultSystemDevice: out.Set<UInt32> (GetCanBeDefaultForSystemSounds() ? 1 : 0); break;
        case kAudioDevicePropertyLatency: out.Set<UInt32> (params_.Latency); break;
        case kAudioDevicePropertySafetyOffset: out.Set<UInt32> (params_.SafetyOffset); break;
        case kAudioDevicePropertyStreams: out.SetArray (streamsIn (scope)); break;
        case kAudioObjectPropertyControlList:
        {
            std::vector<AudioObjectID> ids;
            // Controls are whatever the device owns that is not a stream, so a new kind of owned
            // object would show up in this list too.
            for (auto& o : GetOwnedObjects())
                if (o->GetClass() != kAudioStreamClassID)
                    ids.push_back (o->GetID());
            out.SetArray (ids);
            break;
        }
        case kAudioDevicePropertyNominalSampleRate: out.Set<Float64> (GetNominalSampleRate()); break;
        case kAudioDevicePropertyAvailableNominalSampleRates: out.SetArray (GetAvailableSampleRates()); break;
        case kAudioDevicePropertyIsHidden: out.Set<UInt32> (GetIsHidden() ? 1 : 0); break;
        // Channel numbers count from 1, so this is the first pair, whatever the number of
        // channels.
        case kAudioDevicePropertyPreferredChannelsForStereo: out.Set (std::array<UInt32, 2> { 1, 2 }); break;
        case kAudioDevicePropertyZeroTimeStampPeriod: out.Set<UInt32> (GetZeroTimeStampPeriod()); break;
        case kAudioDevicePropertyClockIsStable: out.Set<UInt32> (params_.ClockIsStable ? 1 : 0); break;
        case kAudioDevicePropertyClockAlgorithm: out.Set<UInt32> (params_.ClockAlgorithm); break;
        case kAudioDevicePropertyIcon:
        {
            // Without an icon the property is reported as unknown, not as an empty URL.
            if (params_.IconURL.empty())
                return kAudioHardwareUnknownPropertyError;
            // IconURL is parsed as URL text, not as a file path, so it needs its scheme. The
            // temporary string is released once the URL has been made.
            auto text = CFStringCreateWithCString (kCFAllocatorDefault, params_.IconURL.c_str(), kCFStringEncodingUTF8);
            out.SetCF (CFURLCreateWithString (kCFAllocatorDefault, text, nullptr));
            CFRelease (text);
            break;
        }
        // Properties common to all objects, such as class and owner, are left to the base class.
        default: return Object::ReadProperty (address, qualifierDataSize, qualifierData, out);
    }
    return kAudioHardwareNoError;
}

bool Device::IsWritableProperty (const AudioObjectPropertyAddress& address) const
{
    return address.mSelector == kAudioDevicePropertyNominalSampleRate;
}

// Ignores the address, relying on IsWritableProperty to let through the nominal sample rate alone.
// Making another selector writable there needs a branch on it here.
OSStatus Device::WriteProperty (const AudioObjectPropertyAddress&, UInt32 dataSize, const void* data)
{
    Float64 rate = 0.0;
    if (auto status = detail::ReadValue (dataSize, data, rate); status != kAudioHardwareNoError)
        return status;
    const auto rates = GetAvailableSampleRates();
    // Both ends of a range count as supported. NaN fails both comparisons and is refused as an
    // unsupported format.
    if (std::none_of (rates.begin(), rates.end(), [rate] (const AudioValueRange& r) { return rate >= r.mMinimum && rate <= r.mMaximum; }))
        return kAudioDeviceUnsupportedFormatError;
    // Writing the current rate succeeds without asking the server for a configuration change,
    // which would interrupt IO for nothing.
    if (rate == GetNominalSampleRate())
        return kAudioHardwareNoError;
    return SetSampleRateAsync (rate);
}

} // namespace aspl
