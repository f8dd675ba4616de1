/*
 * Answers property queries and changes for the simulated audio objects: streams, devices and taps
 * over a common base. A query is first tested by has(), then get() packs the answer into a Value
 * as plain bytes or as a CF object the Value owns; selectors a class does not handle itself fall
 * through to Object. Changes to devices pass through settable(), are read, checked and stored, and
 * are added to the caller's Changes list only when the stored value differs. Streams and taps keep
 * no format of their own but derive it from their device's setup at each query. No lock is taken
 * here, so callers must keep reads and changes of one object apart.
 */
#include "Objects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace casim::detail
{

namespace
{
// The global scope gives false, so properties that exist per direction are refused when asked for
// without one.
bool isScope (AudioObjectPropertyScope scope)
{
    return scope == kAudioObjectPropertyScopeInput || scope == kAudioObjectPropertyScopeOutput;
}

// The size must match exactly, so a larger buffer is refused as well as a smaller one. Size is
// tested before the pointer: null data with a wrong size reports the size error. On failure out
// keeps its old value.
template <typename T>
OSStatus readValue (UInt32 size, const void* data, T& out)
{
    if (size != sizeof (T))
        return kAudioHardwareBadPropertySizeError;
    if (data == nullptr)
        return kAudioHardwareIllegalOperationError;
    // Copied bytewise because the caller's pointer carries no promise of alignment for T.
    std::memcpy (&out, data, sizeof (T));
    return kAudioHardwareNoError;
}

UInt32 bytesPerSample (SampleFormat format)
{
    // 24-bit samples are packed into 3 bytes, not padded to 4; this has to agree with the packed
    // flag and the bit depth in formatFor.
    return format == SampleFormat::SInt16 ? 2 : format == SampleFormat::SInt24 ? 3 : 4;
}
} // namespace

// Null, a CF object of another type and a failed conversion all give an empty string, so a caller
// cannot tell these from a string that really is empty.
std::string toStdString (CFStringRef string)
{
    if (string == nullptr || CFGetTypeID (string) != CFStringGetTypeID())
        return {};
    const CFIndex length = CFStringGetLength (string);
    // The length counts UTF-16 units, not bytes: "é" is one unit but two bytes in UTF-8. The
    // maximum size is the worst case without the terminator, hence the extra byte.
    const CFIndex capacity = CFStringGetMaximumSizeForEncoding (length, kCFStringEncodingUTF8) + 1;
    std::string buffer ((size_t) capacity, '\0');
    if (! CFStringGetCString (string, buffer.data(), capacity, kCFStringEncodingUTF8))
        return {};
    // Cuts the worst-case buffer down to the text. The cut is at the first NUL, so a string with
    // an embedded NUL ends there.
    buffer.resize (std::strlen (buffer.c_str()));
    return buffer;
}

// Describes interleaved linear PCM, where one packet is one frame. Two channels of SInt24 give 24
// bits per channel and 3 * 2 = 6 bytes per frame and per packet; two of Float32 give 32 bits and 8
// bytes.
AudioStreamBasicDescription formatFor (SampleFormat format, Float64 rate, UInt32 channels)
{
    AudioStreamBasicDescription d {};
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = format == SampleFormat::Float32 ? kAudioFormatFlagsNativeFloatPacked
                                                     : (kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked);
    d.mBitsPerChannel = format == SampleFormat::SInt16 ? 16 : format == SampleFormat::SInt24 ? 24 : 32;
    d.mChannelsPerFrame = channels;
    d.mFramesPerPacket = 1;
    d.mBytesPerFrame = bytesPerSample (format) * channels;
    d.mBytesPerPacket = d.mBytesPerFrame;
    return d;
}

//==============================================================================
Value::~Value()
{
    // Does nothing after release(), which leaves the reference with its new owner.
    if (ownedCF != nullptr)
        CFRelease (ownedCF);
}

// Takes over one reference without retaining it, so pass the result of a Create or Copy call, or
// retain first. An object held from an earlier call is released. Null is accepted and leaves a
// null value with nothing to release.
void Value::setCF (CFTypeRef owned)
{
    if (ownedCF != nullptr)
        CFRelease (ownedCF);
    ownedCF = owned;
    set (owned);
}

void Value::setString (const std::string& utf8)
{
    // The created string's single reference goes straight to setCF, so there is nothing to release
    // here.
    setCF (CFStringCreateWithCString (kCFAllocatorDefault, utf8.c_str(), kCFStringEncodingUTF8));
}

// Passes the owned reference to the caller, who must release it from then on. The value already
// set stays as it is; only the ownership ends. A second call returns null.
CFTypeRef Value::release()
{
    auto r = ownedCF;
    ownedCF = nullptr;
    return r;
}

//==============================================================================
bool Object::has (const AudioObjectPropertyAddress& a) const
{
    // Class and base class stay readable after the object is gone, so a stale ID can still be
    // identified; the owner does not.
    switch (a.mSelector)
    {
        case kAudioObjectPropertyClass:
        case kAudioObjectPropertyBaseClass:
            return true;
        case kAudioObjectPropertyOwner:
            return ! gone;
        default:
            return false;
    }
}

// The default for classes without settable properties: what exists is read-only. For an unknown
// property result is left untouched, so look at the status first.
OSStatus Object::settable (const AudioObjectPropertyAddress& a, bool& result) const
{
    if (! has (a))
        return kAudioHardwareUnknownPropertyError;
    result = false;
    return kAudioHardwareNoError;
}

OSStatus Object::get (const AudioObjectPropertyAddress& a, UInt32, const void*, Value& out) const
{
    // Qualified so that the base's own short list decides, not a subclass's has(), which also
    // accepts selectors the switch below cannot answer.
    if (! Object::has (a))
        return kAudioHardwareUnknownPropertyError;
    switch (a.mSelector)
    {
        case kAudioObjectPropertyClass: out.set (classID); break;
        case kAudioObjectPropertyBaseClass: out.set (baseClassID); break;
        case kAudioObjectPropertyOwner: out.set (owner); break;
        default: return kAudioHardwareUnknownPropertyError;
    }
    return kAudioHardwareNoError;
}

// Refuses every write, but tells a property that exists and is read-only from one that does not
// exist.
OSStatus Object::set (const AudioObjectPropertyAddress& a, UInt32, const void*, UInt32, const void*, Changes&)
{
    return has (a) ? kAudioHardwareIllegalOperationError : kAudioHardwareUnknownPropertyError;
}

//==============================================================================
Stream::Stream (AudioObjectID objectID, AudioObjectID deviceID, bool isInput, UInt32 firstChannel, UInt32 channels, const Device& device)
    : Object (objectID, kAudioStreamClassID, kAudioObjectClassID, deviceID),
      input (isInput),
      startingChannel (firstChannel + 1),
      channelCount (channels),
      owningDevice (device)
{
}

// Scope and element are not looked at: a stream answers the same for any of them.
bool Stream::has (const AudioObjectPropertyAddress& a) const
{
    switch (a.mSelector)
    {
        case kAudioStreamPropertyDirection:
        case kAudioStreamPropertyStartingChannel:
        case kAudioStreamPropertyVirtualFormat:
        case kAudioStreamPropertyPhysicalFormat:
        case kAudioStreamPropertyIsActive:
        case kAudioStreamPropertyTerminalType:
        case kAudioStreamPropertyLatency:
            return ! gone;
        default:
            return Object::has (a);
    }
}

OSStatus Stream::get (const AudioObjectPropertyAddress& a, UInt32 qs, const void* q, Value& out) const
{
    if (! has (a))
        return kAudioHardwareUnknownPropertyError;
    switch (a.mSelector)
    {
        case kAudioStreamPropertyDirection: out.set<UInt32> (input ? 1 : 0); break;
        case kAudioStreamPropertyStartingChannel: out.set (startingChannel); break;
        case kAudioStreamPropertyVirtualFormat:
        case kAudioStreamPropertyPhysicalFormat:
            // Virtual and physical format are the same here. Rate and sample format come from the
            // device at the time of the query, so a rate change shows in its streams at once; the
            // channel count is this stream's, not the device's total.
            out.set (formatFor (owningDevice.scope (input).format, owningDevice.setup.sampleRate, channelCount));
            break;
        case kAudioStreamPropertyIsActive: out.set<UInt32> (1); break;
        case kAudioStreamPropertyTerminalType:
        case kAudioStreamPropertyLatency: out.set<UInt32> (0); break;
        default: return Object::get (a, qs, q, out);
    }
    return kAudioHardwareNoError;
}

//==============================================================================
bool VolumeState::hasElement (AudioObjectPropertyElement element) const
{
    // The main element is 0 and is settled here, so below the element is at least 1. With two
    // channels, elements 1 and 2 pass and 3 fails. Device::get and Device::set rely on this bound
    // when they index with element - 1.
    if (element == kAudioObjectPropertyElementMain)
        return kind == VolumeControls::MainOnly || kind == VolumeControls::MainAndPerChannel;
    return (kind == VolumeControls::PerChannel || kind == VolumeControls::MainAndPerChannel) && element <= perChannel.size();
}

bool VolumeState::hasMuteElement (AudioObjectPropertyElement element) const
{
    if (! hasMute)
        return false;
    // Without volume controls a device can still have one mute, on the main element. Otherwise
    // mutes sit on the same elements as the volumes.
    if (kind == VolumeControls::None)
        return element == kAudioObjectPropertyElementMain;
    return hasElement (element);
}

//==============================================================================
Device::Device (AudioObjectID objectID, AudioClassID cls, const DeviceSpec& deviceSpec)
    : Object (objectID, cls, cls == kAudioAggregateDeviceClassID ? kAudioDeviceClassID : kAudioObjectClassID, kAudioObjectSystemObject),
      setup (deviceSpec)
{
    resetVolume (true);
    resetVolume (false);
}

// Puts one direction back to its initial level, unmuted, and sizes the channel arrays to the
// current channel count. It must run again when that count changes: hasElement takes its limit
// from perChannel, and channelMute is indexed under the same limit. No change is announced.
void Device::resetVolume (bool input)
{
    auto& v = input ? inputVolume : outputVolume;
    const auto& s = scope (input);
    v.kind = s.volume;
    v.hasMute = s.hasMute;
    v.main = s.initialVolume;
    v.perChannel.assign (s.channelCount(), s.initialVolume);
    v.mainMute = 0;
    v.channelMute.assign (s.channelCount(), 0);
}

Device::~Device()
{
    // The device holds one reference to its composition; queries hand out copies.
    if (composition != nullptr)
        CFRelease (composition);
}

std::vector<UInt32> Device::streamChannels (bool input) const
{
    // One entry per stream, holding that stream's channel count: a stereo stream and a mono one
    // give { 2, 1 }.
    return scope (input).streams;
}

UInt32 Device::channels (bool input) const
{
    return scope (input).channelCount();
}

// Returns the first match or null. The pointer is into customProperties, so it must not be kept
// across a change to that list.
const CustomProperty* Device::custom (AudioObjectPropertySelector selector) const
{
    for (auto& p : customProperties)
        if (p.selector == selector)
            return &p;
    return nullptr;
}

bool Device::running() const
{
    // A registered proc that has not been started does not count; with no procs the answer is
    // false.
    return std::any_of (procs.begin(), procs.end(), [] (const ProcRegistration& p) { return p.started; });
}

UInt32 Device::clockDomainKey() const
{
    // Domain 0 means that no shared clock is declared, so such a device gets a key from its own
    // ID: ID 42 gives 0x8000002A. Devices with the same non-zero domain share a key. The result is
    // never 0.
    return setup.clockDomain != 0 ? setup.clockDomain : (0x80000000u | id);
}

bool Device::has (const AudioObjectPropertyAddress& a) const
{
    // A gone device still answers whether it is alive, which get() reports as 0, so clients can
    // find out that it went. Of the rest only class and base class remain.
    if (gone)
        return a.mSelector == kAudioDevicePropertyDeviceIsAlive || Object::has (a);

    const bool scoped = isScope (a.mScope);
    switch (a.mSelector)
    {
        case kAudioObjectPropertyName:
        case kAudioObjectPropertyManufacturer:
        case kAudioDevicePropertyDeviceUID:
        case kAudioDevicePropertyModelUID:
        case kAudioDevicePropertyTransportType:
        case kAudioDevicePropertyClockDomain:
        case kAudioDevicePropertyDeviceIsAlive:
        case kAudioDevicePropertyDeviceIsRunning:
        case kAudioDevicePropertyDeviceIsRunningSomewhere:
        case kAudioDevicePropertyIsHidden:
        case kAudioDevicePropertyNominalSampleRate:
        case kAudioDevicePropertyAvailableNominalSampleRates:
        case kAudioDevicePropertyActualSampleRate:
        case kAudioDevicePropertyBufferFrameSize:
        case kAudioDevicePropertyBufferFrameSizeRange:
        case kAudioDevicePropertyStreams:
        case kAudioObjectPropertyOwnedObjects:
        case kAudioDevicePropertyLatency:
        case kAudioDevicePropertySafetyOffset:
        case kAudioDevicePropertyDeviceCanBeDefaultDevice:
        case kAudioDevicePropertyDeviceCanBeDefaultSystemDevice:
        case kAudioDevicePropertyPreferredChannelsForStereo:
            return true;
        case kAudioDevicePropertyStreamConfiguration:
            return scoped;
        case kAudioDevicePropertyStreamFormat:
            // A direction without streams has no format; get() takes the first stream and depends
            // on this test.
            return scoped && ! scope (a.mScope == kAudioObjectPropertyScopeInput).streams.empty();
        case kAudioDevicePropertyVolumeScalar:
            // Checks direction and element together, because get() and set() index the channel
            // arrays without a further test.
            return scoped && (a.mScope == kAudioObjectPropertyScopeInput ? inputVolume : outputVolume).hasElement (a.mElement);
        case kAudioDevicePropertyMute:
            return scoped && (a.mScope == kAudioObjectPropertyScopeInput ? inputVolume : outputVolume).hasMuteElement (a.mElement);
        case kAudioObjectPropertyCustomPropertyInfoList:
            return ! customProperties.empty();
        case kAudioAggregateDevicePropertyFullSubDeviceList:
        case kAudioAggregateDevicePropertyActiveSubDeviceList:
        case kAudioAggregateDevicePropertyComposition:
        case kAudioAggregateDevicePropertyMainSubDevice:
        case kAudioAggregateDevicePropertyTapList:
            return isAggregate();
        default:
            return custom (a.mSelector) != nullptr || Object::has (a);
    }
}

OSStatus Device::settable (const AudioObjectPropertyAddress& a, bool& result) const
{
    if (! has (a))
        return kAudioHardwareUnknownPropertyError;
    switch (a.mSelector)
    {
        case kAudioDevicePropertyNominalSampleRate:
        case kAudioDevicePropertyBufferFrameSize:
        case kAudioDevicePropertyVolumeScalar:
        case kAudioDevicePropertyMute:
            result = ! gone;
            break;
        default:
        {
            // A custom property can be set only if it both has a set handler and is marked
            // settable.
            const auto* c = custom (a.mSelector);
            result = c != nullptr && c->set != nullptr && c->settable;
            break;
        }
    }
    return kAudioHardwareNoError;
}

OSStatus Device::get (const AudioObjectPropertyAddress& a, UInt32 qs, const void* q, Value& out) const
{
    // Separates a device that is gone from a property it never had.
    if (! has (a))
        return gone ? kAudioHardwareBadObjectError : kAudioHardwareUnknownPropertyError;
    // Also false for the global scope, so it is meaningful only where has() insisted on input or
    // output.
    const bool input = a.mScope == kAudioObjectPropertyScopeInput;
    switch (a.mSelector)
    {
        case kAudioObjectPropertyName: out.setString (setup.name); break;
        case kAudioObjectPropertyManufacturer: out.setString (setup.manufacturer); break;
        case kAudioDevicePropertyDeviceUID: out.setString (setup.uid); break;
        case kAudioDevicePropertyModelUID: out.setString (setup.modelUID); break;
        case kAudioDevicePropertyTransportType: out.set<UInt32> (isAggregate() ? (UInt32) kAudioDeviceTransportTypeAggregate : setup.transportType); break;
        // Reports the domain as declared, 0 included, not the per-device key of clockDomainKey().
        case kAudioDevicePropertyClockDomain: out.set<UInt32> (setup.clockDomain); break;
        case kAudioDevicePropertyDeviceIsAlive: out.set<UInt32> (alive && ! gone ? 1 : 0); break;
        case kAudioDevicePropertyDeviceIsRunning: out.set<UInt32> (running() ? 1 : 0); break;
        // Also 1 when clockRunning is set while no proc registered here is started, a case in
        // which the plain running property says 0.
        case kAudioDevicePropertyDeviceIsRunningSomewhere: out.set<UInt32> (running() || clockRunning ? 1 : 0); break;
        case kAudioDevicePropertyIsHidden: out.set<UInt32> (setup.hidden ? 1 : 0); break;
        case kAudioDevicePropertyNominalSampleRate:
        case kAudioDevicePropertyActualSampleRate: out.set<Float64> (setup.sampleRate); break;
        case kAudioDevicePropertyAvailableNominalSampleRates:
        {
            std::vector<AudioValueRange> ranges;
            // Each discrete rate becomes a range with equal ends, such as { 44100, 44100 }.
            for (auto r : setup.availableSampleRates)
                ranges.push_back ({ r, r });
            out.setArray (ranges);
            break;
        }
        case kAudioDevicePropertyBufferFrameSize: out.set<UInt32> (setup.bufferFrameSize); break;
        // The same limits are checked in set(); change both together.
        case kAudioDevicePropertyBufferFrameSizeRange: out.set (AudioValueRange { 15.0, 4096.0 }); break;
        case kAudioDevicePropertyStreams:
        case kAudioObjectPropertyOwnedObjects:
        {
            // The global scope lists the input streams followed by the output streams; a
            // directional scope lists its own side only.
            std::vector<AudioObjectID> ids;
            if (a.mScope != kAudioObjectPropertyScopeOutput)
                for (auto& s : inputStreams)
                    ids.push_back (s->id);
            if (a.mScope != kAudioObjectPropertyScopeInput)
                for (auto& s : outputStreams)
                    ids.push_back (s->id);
            out.setArray (ids);
            break;
        }
        case kAudioDevicePropertyLatency:
        case kAudioDevicePropertySafetyOffset: out.set<UInt32> (0); break;
        case kAudioDevicePropertyDeviceCanBeDefaultDevice: out.set<UInt32> (setup.canBeDefault ? 1 : 0); break;
        case kAudioDevicePropertyDeviceCanBeDefaultSystemDevice: out.set<UInt32> (setup.canBeDefaultSystem ? 1 : 0); break;
        case kAudioDevicePropertyPreferredChannelsForStereo: out.set (std::array<UInt32, 2> { 1, 2 }); break;
        case kAudioDevicePropertyStreamConfiguration:
        {
            const auto streams = streamChannels (input);
            // AudioBufferList is declared with one buffer, so the size is computed from where the
            // buffers begin. On a 64-bit platform two streams need 8 + 2 * 16 = 40 bytes; without
            // streams only the 8 header bytes are kept.
            out.bytes.assign (offsetof (AudioBufferList, mBuffers) + std::max<size_t> (1, streams.size()) * sizeof (AudioBuffer), 0);
            if (streams.empty())
                out.bytes.resize (offsetof (AudioBufferList, mBuffers));
            auto* list = reinterpret_cast<AudioBufferList*> (out.bytes.data());
            list->mNumberBuffers = (UInt32) streams.size();
            // Only the layout is described: the channel count is filled in, while byte size and
            // data pointer stay empty.
            for (size_t i = 0; i < streams.size(); ++i)
                list->mBuffers[i] = { streams[i], 0, nullptr };
            break;
        }
        case kAudioDevicePropertyStreamFormat:
            // Gives the first stream's channel count only; has() has made sure there is one.
            out.set (formatFor (scope (input).format, setup.sampleRate, scope (input).streams.front()));
            break;
        case kAudioDevicePropertyVolumeScalar:
        {
            const auto& v = input ? inputVolume : outputVolume;
            // Elements count from 1 and the array from 0, so element 2 reads perChannel[1].
            out.set<Float32> (a.mElement == kAudioObjectPropertyElementMain ? v.main : v.perChannel[a.mElement - 1]);
            break;
        }
        case kAudioDevicePropertyMute:
        {
            const auto& v = input ? inputVolume : outputVolume;
            out.set<UInt32> (a.mElement == kAudioObjectPropertyElementMain ? v.mainMute : v.channelMute[a.mElement - 1]);
            break;
        }
        case kAudioObjectPropertyCustomPropertyInfoList:
        {
            std::vector<AudioServerPlugInCustomPropertyInfo> infos;
            for (auto& c : customProperties)
                infos.push_back ({ c.selector, c.dataType, kAudioServerPlugInCustomPropertyDataTypeNone });
            out.setArray (infos);
            break;
        }
        case kAudioAggregateDevicePropertyFullSubDeviceList:
        {
            auto array = CFArrayCreateMutable (kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
            for (auto& uid : fullSubDeviceUIDs)
            {
                auto s = CFStringCreateWithCString (kCFAllocatorDefault, uid.c_str(), kCFStringEncodingUTF8);
                CFArrayAppendValue (array, s);
                // The array retains what is appended, so the local reference has to be dropped or
                // the string would leak.
                CFRelease (s);
            }
            out.setCF (array);
            break;
        }
        case kAudioAggregateDevicePropertyActiveSubDeviceList:
        {
            std::vector<AudioObjectID> ids;
            // Sub-devices that are gone are left out here, whereas the full list above names its
            // UIDs without looking at the devices.
            for (auto& d : activeSubDevices)
                if (! d->gone)
                    ids.push_back (d->id);
            out.setArray (ids);
            break;
        }
        case kAudioAggregateDevicePropertyComposition:
            // A copy gives the Value a reference of its own to release and leaves the device's
            // dictionary untouched. Without a composition the answer is a null value, not an
            // error.
            out.setCF (composition != nullptr ? CFDictionaryCreateCopy (kCFAllocatorDefault, composition) : nullptr);
            break;
        case kAudioAggregateDevicePropertyMainSubDevice: out.setString (mainSubDeviceUID); break;
        case kAudioAggregateDevicePropertyTapList:
        {
            std::vector<AudioObjectID> ids;
            for (auto& t : taps)
                ids.push_back (t->id);
            out.setArray (ids);
            break;
        }
        default: return Object::get (a, qs, q, out);
    }
    return kAudioHardwareNoError;
}

OSStatus Device::set (const AudioObjectPropertyAddress& a, UInt32 qs, const void* q, UInt32 size, const void* data, Changes& changes)
{
    bool canSet = false;
    // Also covers unknown properties and elements out of range, so the channel indexing further
    // down needs no test of its own.
    if (auto status = settable (a, canSet); status != kAudioHardwareNoError)
        return status;
    if (! canSet)
        return kAudioHardwareIllegalOperationError;
    auto& volume = a.mScope == kAudioObjectPropertyScopeInput ? inputVolume : outputVolume;
    const bool mainElement = a.mElement == kAudioObjectPropertyElementMain;
    const bool perElement = a.mSelector == kAudioDevicePropertyVolumeScalar || a.mSelector == kAudioDevicePropertyMute;
    // Volume and mute are announced at the scope and element written. Rate and buffer size belong
    // to the whole device, so they are announced as global and main even if the caller named the
    // input scope.
    const AudioObjectPropertyAddress announced = perElement ? a : AudioObjectPropertyAddress { a.mSelector, kAudioObjectPropertyScopeGlobal,
                                                                                              kAudioObjectPropertyElementMain };

    // Reads the value, checks it and stores it; only a real change is announced.
    auto store = [&] (auto& slot, auto check) -> OSStatus
    {
        // The slot's type fixes the size the caller must send: a mute is a UInt32, so 4 bytes.
        std::remove_reference_t<decltype (slot)> value {};
        if (auto status = readValue (size, data, value); status != kAudioHardwareNoError)
            return status;
        // The check may also adjust the value, by taking it by reference. The comparison below
        // then sees the adjusted one: writing volume 1.5 over 1.0 succeeds and announces nothing.
        if (auto status = check (value); status != kAudioHardwareNoError)
            return status;
        if (slot != value)
        {
            slot = value;
            changes.push_back ({ id, announced });
        }
        return kAudioHardwareNoError;
    };

    switch (a.mSelector)
    {
        case kAudioDevicePropertyNominalSampleRate:
            return store (setup.sampleRate, [&] (Float64 rate)
            {
                const auto& rates = setup.availableSampleRates;
                // The rate must equal a listed one exactly; it is not rounded to the nearest.
                return std::find (rates.begin(), rates.end(), rate) != rates.end() ? (OSStatus) kAudioHardwareNoError
                                                                                   : (OSStatus) kAudioDeviceUnsupportedFormatError;
            });
        case kAudioDevicePropertyBufferFrameSize:
            return store (setup.bufferFrameSize, [] (UInt32 frames)
            {
                // Out-of-range sizes are refused rather than clamped: 15 and 4096 pass, 14 and
                // 4097 do not.
                return frames >= 15 && frames <= 4096 ? (OSStatus) kAudioHardwareNoError : (OSStatus) kAudioHardwareIllegalOperationError;
            });
        case kAudioDevicePropertyVolumeScalar:
            return store (mainElement ? volume.main : volume.perChannel[a.mElement - 1], [] (Float32& v)
            {
                // NaN has to be caught before the clamp, whose comparisons would let it through.
                // Once stored it would differ from every value, itself included, and each later
                // write would be announced as a change.
                if (std::isnan (v))
                    return (OSStatus) kAudioHardwareIllegalOperationError;
                v = std::clamp (v, 0.0f, 1.0f);
                return (OSStatus) kAudioHardwareNoError;
            });
        case kAudioDevicePropertyMute:
            return store (mainElement ? volume.mainMute : volume.channelMute[a.mElement - 1], [] (UInt32& v)
            {
                // Any non-zero value becomes 1, so writing 5 to a muted element is no change.
                v = v != 0 ? 1 : 0;
                return (OSStatus) kAudioHardwareNoError;
            });
        default:
            return Object::set (a, qs, q, size, data, changes);
    }
}

//==============================================================================
Tap::Tap (AudioObjectID objectID, std::string tapUUID, std::string tapName, std::shared_ptr<Device> tapped, UInt32 first, UInt32 channels)
    : Object (objectID, kAudioTapClassID, kAudioObjectClassID, kAudioObjectSystemObject),
      uuid (std::move (tapUUID)),
      name (std::move (tapName)),
      tappedDevice (std::move (tapped)),
      firstChannel (first),
      channelCount (channels)
{
}

// Once the tap is gone only class and base class are still answered.
bool Tap::has (const AudioObjectPropertyAddress& a) const
{
    switch (a.mSelector)
    {
        case kAudioTapPropertyUID:
        case kAudioTapPropertyFormat:
        case kAudioObjectPropertyName:
            return ! gone;
        default:
            return Object::has (a);
    }
}

AudioStreamBasicDescription Tap::format() const
{
    // Float32 whatever the device's own sample format, at the device's current rate and with the
    // tap's own channel count. The tapped device must not be null; the shared pointer keeps it
    // readable even after it is gone from the system.
    return formatFor (SampleFormat::Float32, tappedDevice->setup.sampleRate, channelCount);
}

OSStatus Tap::get (const AudioObjectPropertyAddress& a, UInt32 qs, const void* q, Value& out) const
{
    if (! has (a))
        return kAudioHardwareUnknownPropertyError;
    switch (a.mSelector)
    {
        case kAudioTapPropertyUID: out.setString (uuid); break;
        case kAudioObjectPropertyName: out.setString (name); break;
        case kAudioTapPropertyFormat: out.set (format()); break;
        default: return Object::get (a, qs, q, out);
    }
    return kAudioHardwareNoError;
}

} // namespace casim::detail
