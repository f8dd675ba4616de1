/*
 * Connects one HAL device to the two client buses of a unit. Property calls record the device, the
 * enabled directions, client formats and channel maps; prepare checks these against the device and
 * fixes the layouts, sample buffers and live map copies that cycle reads, so start works only
 * after initialisation. start gives the HAL a raw pointer to the unit, and cycle then carries
 * samples between the device's buffers and one buffer per client channel. Captured input can be
 * fetched through renderOutput only on the cycle's own thread while that cycle runs.
 */
#include "HALOutputUnit.h"

#include <algorithm>
#include <cstring>

namespace atsim
{
namespace
{
// Reads a fixed-size property from the main element. Callers preset the value, since some of them
// ignore the result and go on with what they initialised.
template <typename T>
bool readHAL (AudioObjectID object, AudioObjectPropertySelector selector, AudioObjectPropertyScope scope, T& value)
{
    const AudioObjectPropertyAddress address { selector, scope, kAudioObjectPropertyElementMain };
    UInt32 size = sizeof (T);
    return AudioObjectGetPropertyData (object, &address, 0, nullptr, &size, &value) == noErr;
}

// Joins the entries with single spaces, so { 1, -1, 0 } becomes "1 -1 0".
std::string mapText (const std::vector<SInt32>& entries)
{
    std::string s;
    for (auto e : entries)
        s += (s.empty() ? "" : " ") + std::to_string (e);
    return s;
}
} // namespace

HALOutputUnit::HALOutputUnit (const AudioComponentDescription& d)
    : Unit (d)
{
    // The default output device until a caller names another, as on the real platform.
    AudioObjectID defaultOutput = kAudioObjectUnknown;
    // If the read fails the device stays kAudioObjectUnknown, which prepare refuses until a caller
    // sets one.
    if (readHAL (kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal, defaultOutput))
        device = defaultOutput;
}

HALOutputUnit::~HALOutputUnit()
{
    // The IO proc holds a raw pointer to this object, so it has to be gone before the members are.
    stop();
}

// Asks the HAL afresh on each call, so the result follows the current device. An unknown device or
// a failed configuration read gives a side with no streams and zero channels, which prepare
// rejects for an enabled direction.
HALOutputUnit::DeviceSide HALOutputUnit::readDeviceSide (bool input) const
{
    DeviceSide side;
    if (device == kAudioObjectUnknown)
        return side;
    const AudioObjectPropertyScope scope = input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
    readHAL (device, kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, side.sampleRate);
    const AudioObjectPropertyAddress address { kAudioDevicePropertyStreamConfiguration, scope, kAudioObjectPropertyElementMain };
    UInt32 size = 0;
    // The list has a variable length, so its size is asked first; fewer bytes than a UInt32 could
    // not even hold the buffer count.
    if (AudioObjectGetPropertyDataSize (device, &address, 0, nullptr, &size) != noErr || size < sizeof (UInt32))
        return side;
    // AudioBufferList already contains one AudioBuffer, so a device that reports a shorter list
    // still gets storage for the whole struct.
    std::vector<uint8_t> storage (std::max<size_t> (size, sizeof (AudioBufferList)));
    auto* list = reinterpret_cast<AudioBufferList*> (storage.data());
    if (AudioObjectGetPropertyData (device, &address, 0, nullptr, &size, list) != noErr)
        return side;
    // Two streams of 2 and 1 channels give streams { 2, 1 } and channels 3.
    for (UInt32 s = 0; s < list->mNumberBuffers; ++s)
    {
        side.streams.push_back (list->mBuffers[s].mNumberChannels);
        side.channels += list->mBuffers[s].mNumberChannels;
    }
    AudioStreamBasicDescription streamFormat {};
    // One format read stands for all streams of the direction. cycle moves samples only for a side
    // marked float32.
    if (! side.streams.empty() && readHAL (device, kAudioDevicePropertyStreamFormat, scope, streamFormat))
        side.float32 = (streamFormat.mFormatFlags & kAudioFormatFlagIsFloat) != 0 && streamFormat.mBitsPerChannel == 32;
    return side;
}

AudioStreamBasicDescription HALOutputUnit::deviceFormat (bool input) const
{
    // The device's own layout: one stream reads as interleaved, several as one channel per buffer.
    const auto side = readDeviceSide (input);
    return floatFormat (side.sampleRate, side.channels, side.streams.size() == 1);
}

// A format set by the caller wins, even after the device changes. Otherwise the bus takes the
// device's rate and channel count with one buffer per channel, whatever the stream layout.
AudioStreamBasicDescription HALOutputUnit::clientFormat (bool input) const
{
    const auto& explicitFormat = input ? clientInput : clientOutput;
    if (explicitFormat.has_value())
        return *explicitFormat;
    const auto side = readDeviceSide (input);
    return floatFormat (side.sampleRate, side.channels, false);
}

AudioStreamBasicDescription HALOutputUnit::format (AudioUnitScope scope, UInt32 bus) const
{
    const bool inputElement = bus == 1;
    // Equality picks the device side for input scope with element 1 and for output scope with
    // element 0. Input scope with element 0 compares true with false and so is the client side.
    const bool deviceSide = (scope == kAudioUnitScope_Input) == inputElement;
    return deviceSide ? deviceFormat (inputElement) : clientFormat (inputElement);
}

// Keeps the format as given; channel counts are compared with the device only in prepare.
OSStatus HALOutputUnit::setFormat (AudioUnitScope scope, UInt32 bus, const AudioStreamBasicDescription& f)
{
    const bool inputElement = bus == 1;
    if ((scope == kAudioUnitScope_Input) == inputElement)
        return kAudioUnitErr_PropertyNotWritable; // the device side follows the device
    (inputElement ? clientInput : clientOutput) = f;
    return noErr;
}

OSStatus HALOutputUnit::getOwnProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
                                        UInt32* ioDataSize)
{
    switch (id)
    {
        case kAudioOutputUnitProperty_CurrentDevice:
            if (auto status = checkAddress (scope == kAudioUnitScope_Global, element == 0); status != noErr)
                return status;
            return readProperty (device, outData, ioDataSize);
        case kAudioOutputUnitProperty_EnableIO:
            // The input scope goes with element 1 and the output scope with element 0; the other
            // two pairings are refused.
            if (auto status = checkAddress (isBusScope (scope), element == (scope == kAudioUnitScope_Input ? 1U : 0U)); status != noErr)
                return status;
            return readProperty<UInt32> (element == 1 ? inputEnabled : outputEnabled, outData, ioDataSize);
        case kAudioOutputUnitProperty_ChannelMap:
        {
            if (auto status = checkAddress (isBusScope (scope), element <= 1); status != noErr)
                return status;
            const bool input = element == 1;
            // A copy, so that filling in the identity below leaves the stored map empty and cycle
            // keeps its own default.
            std::vector<SInt32> entries = (input ? inputMap : outputMap).entries;
            if (entries.empty()) // the identity the unit uses without a map
            {
                const UInt32 client = clientFormat (input).mChannelsPerFrame;
                // Input maps have one entry per client channel, output maps one per device
                // channel.
                const UInt32 count = input ? client : readDeviceSide (false).channels;
                // With 2 client and 4 device channels the output identity reads 0 1 -1 -1, as the
                // last two device channels have no source; the input identity reads 0 1.
                for (UInt32 k = 0; k < count; ++k)
                    entries.push_back (input || k < client ? (SInt32) k : -1);
            }
            const UInt32 bytes = (UInt32) (entries.size() * sizeof (SInt32));
            // The buffer must hold the whole map; on success the size is set to the bytes written.
            if (*ioDataSize < bytes)
                return kAudio_ParamError;
            // The data pointer of an empty vector may be null, which memcpy does not allow even
            // for zero bytes.
            if (bytes > 0)
                std::memcpy (outData, entries.data(), bytes);
            *ioDataSize = bytes;
            return noErr;
        }
        default:
            return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus HALOutputUnit::setOwnProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData,
                                        UInt32 inDataSize)
{
    switch (id)
    {
        case kAudioOutputUnitProperty_CurrentDevice:
        {
            AudioObjectID value = kAudioObjectUnknown;
            if (auto status = checkAddress (scope == kAudioUnitScope_Global, element == 0); status != noErr)
                return status;
            if (auto status = takeSetting (inData, inDataSize, value); status != noErr)
                return status;
            AudioClassID objectClass = 0;
            // Only an object whose class can be read and is a device or an aggregate device is
            // taken. The member is assigned after this test, so a refused value leaves the earlier
            // device in place.
            if (! readHAL (value, kAudioObjectPropertyClass, kAudioObjectPropertyScopeGlobal, objectClass)
                || (objectClass != kAudioDeviceClassID && objectClass != kAudioAggregateDeviceClassID))
                return kAudioOutputUnitErr_InvalidDevice;
            device = value;
            return noErr;
        }
        case kAudioOutputUnitProperty_EnableIO:
        {
            UInt32 value = 0;
            if (auto status = checkAddress (isBusScope (scope), element == (scope == kAudioUnitScope_Input ? 1U : 0U)); status != noErr)
                return status;
            if (auto status = takeSetting (inData, inDataSize, value); status != noErr)
                return status;
            (element == 1 ? inputEnabled : outputEnabled) = value != 0;
            return noErr;
        }
        case kAudioOutputUnitProperty_ChannelMap:
        {
            // The output map is accepted on either scope of element 0, the input map on either of element 1.
            if (auto status = checkAddress (isBusScope (scope), element <= 1); status != noErr)
                return status;
            // The size must be a whole number of entries. Zero is refused, which keeps an empty
            // list as the mark for "no map set".
            if (inDataSize == 0 || inDataSize % sizeof (SInt32) != 0)
                return kAudioUnitErr_InvalidPropertyValue;
            const auto* first = static_cast<const SInt32*> (inData);
            std::vector<SInt32> entries (first, first + inDataSize / sizeof (SInt32));
            // -1 stands for silence, so anything lower is wrong for every device. The upper bound
            // depends on channel counts and is left to checkMap, here when initialised and
            // otherwise in prepare.
            if (std::any_of (entries.begin(), entries.end(), [] (SInt32 e) { return e < -1; }))
                return kAudioUnitErr_InvalidPropertyValue;
            const bool input = element == 1;
            auto& map = input ? inputMap : outputMap;
            if (isInitialized())
            {
                // A running unit takes a new map of the same shape; the IO thread sees it from its next cycle.
                const bool fits = input ? checkMap (true, entries, clientInChannels, deviceIn.channels)
                                        : checkMap (false, entries, clientOutChannels, deviceOut.channels);
                // The live array was sized in prepare and cannot grow while the IO thread reads
                // it. A unit initialised without a map has liveSize 0 and therefore takes none
                // until it is initialised again.
                if (! fits || entries.size() != map.liveSize)
                    return kAudioUnitErr_InvalidPropertyValue;
                // Each entry is stored separately, so a cycle already under way may read old
                // values for some channels and new ones for others. Both maps passed checkMap, so
                // either value is in range.
                for (size_t k = 0; k < entries.size(); ++k)
                    map.live[k].store (entries[k], std::memory_order_relaxed);
            }
            // Updated last, after all refusals, so that reading the property and the next prepare
            // see the accepted map.
            map.entries = std::move (entries);
            return noErr;
        }
        // A struct with a null inputProc is accepted and turns the callback off, as cycle tests
        // for it.
        case kAudioOutputUnitProperty_SetInputCallback:
        {
            AURenderCallbackStruct callback {};
            if (auto status = checkAddress (scope == kAudioUnitScope_Global, element == 0); status != noErr)
                return status;
            if (auto status = takeSetting (inData, inDataSize, callback); status != noErr)
                return status;
            inputCallback = callback;
            return noErr;
        }
        default:
            return kAudioUnitErr_InvalidProperty;
    }
}

bool HALOutputUnit::checkMap (bool input, const std::vector<SInt32>& entries, UInt32 clientChannels, UInt32 deviceChannels) const
{
    // Input: one entry per client channel naming a device channel. Output: one entry per device
    // channel (at most) naming a client channel.
    const UInt32 sourceChannels = input ? deviceChannels : clientChannels;
    // With 2 client and 4 device channels an input map needs exactly 2 entries, each from -1 to 3,
    // while an output map may have up to 4, each from -1 to 1. cycle indexes the input map by
    // client channel without a length test and relies on the exact size.
    const bool sized = input ? entries.size() == clientChannels : entries.size() <= deviceChannels;
    // The count is cast to signed because -1 compared with an unsigned number would turn into a
    // huge value and fail.
    return sized && std::all_of (entries.begin(), entries.end(), [&] (SInt32 e) { return e >= -1 && e < (SInt32) sourceChannels; });
}

// The index in the result is the device channel number. Streams { 2, 1 } give { 0, 0, 2 }, { 0, 1,
// 2 } and { 1, 0, 1 }: the third channel is alone in the second buffer.
std::vector<HALOutputUnit::ChannelPlace> HALOutputUnit::placesFor (const std::vector<UInt32>& streams)
{
    std::vector<ChannelPlace> places;
    for (UInt32 s = 0; s < streams.size(); ++s)
        for (UInt32 c = 0; c < streams[s]; ++c)
            places.push_back ({ s, c, streams[s] });
    return places;
}

// Checks the configuration and builds everything the IO thread uses, so that cycle itself neither
// queries the HAL nor sizes a buffer.
OSStatus HALOutputUnit::prepare()
{
    // Starts at 0 so that an unanswered query counts as a dead device.
    UInt32 alive = 0;
    if (device == kAudioObjectUnknown || ! readHAL (device, kAudioDevicePropertyDeviceIsAlive, kAudioObjectPropertyScopeGlobal, alive)
        || alive == 0)
        return kAudioOutputUnitErr_InvalidDevice;
    if (! inputEnabled && ! outputEnabled)
        return kAudioUnitErr_FailedInitialization;

    // A disabled direction gets an empty side and zero client channels, so it adds nothing to the
    // frame count or buffers in cycle.
    deviceIn = inputEnabled ? readDeviceSide (true) : DeviceSide {};
    deviceOut = outputEnabled ? readDeviceSide (false) : DeviceSide {};
    clientInChannels = inputEnabled ? clientFormat (true).mChannelsPerFrame : 0;
    clientOutChannels = outputEnabled ? clientFormat (false).mChannelsPerFrame : 0;

    auto directionFits = [this] (bool input)
    {
        const auto& side = input ? deviceIn : deviceOut;
        const auto& map = input ? inputMap : outputMap;
        const UInt32 client = input ? clientInChannels : clientOutChannels;
        if (side.channels == 0)
            return false;
        // Without a map the client may be narrower than the device but not wider: 2 on 4 fits, 4
        // on 2 fails. A map lifts that limit, since { 0, 1, 0, 1 } feeds 4 client channels from a
        // 2 channel input.
        return map.entries.empty() ? client <= side.channels : checkMap (input, map.entries, client, side.channels);
    };
    if ((inputEnabled && ! directionFits (true)) || (outputEnabled && ! directionFits (false)))
        return kAudioUnitErr_FailedInitialization;

    UInt32 bufferFrames = 0;
    readHAL (device, kAudioDevicePropertyBufferFrameSize, kAudioObjectPropertyScopeGlobal, bufferFrames);
    // Never below the default, also when the buffer size could not be read and is still 0. cycle
    // clips each cycle to this capacity.
    frameCapacity = std::max (kDefaultMaximumFrames, bufferFrames);
    auto allocate = [this] (std::vector<float>& samples, std::vector<float*>& channels, UInt32 count)
    {
        // Channels lie one after another, channel c starting at c * frameCapacity. The pointers
        // are taken after assign because it may move the storage, and the vector must not be
        // resized later without redoing them.
        samples.assign ((size_t) count * frameCapacity, 0.0f);
        channels.resize (count);
        for (UInt32 c = 0; c < count; ++c)
            channels[c] = samples.data() + (size_t) c * frameCapacity;
    };
    allocate (captured, capturedChannels, clientInChannels);
    allocate (played, playedChannels, clientOutChannels);
    inPlaces = placesFor (deviceIn.streams);
    outPlaces = placesFor (deviceOut.streams);
    for (auto* map : { &inputMap, &outputMap })
    {
        // The live copy lets the control thread replace entries while the IO thread reads them.
        // liveSize 0 tells cycle to use the identity.
        map->liveSize = (UInt32) map->entries.size();
        map->live = std::make_unique<std::atomic<SInt32>[]> (map->liveSize);
        for (UInt32 k = 0; k < map->liveSize; ++k)
            map->live[k].store (map->entries[k]);
    }
    return noErr;
}

void HALOutputUnit::release()
{
    // The IO thread must be off the buffers and maps before a later prepare replaces them.
    stop();
}

OSStatus HALOutputUnit::start()
{
    if (! isInitialized())
        return kAudioUnitErr_Uninitialized;
    // A set procID means IO is running, so a second start succeeds without creating another proc.
    if (procID != nullptr)
        return noErr;
    AudioDeviceIOProcID id = nullptr;
    if (auto status = AudioDeviceCreateIOProcID (device, ioProc, this, &id); status != noErr)
        return status;
    // The first cycle may come before procID is stored below, which is harmless because cycle does
    // not read it. If starting fails, the new proc is destroyed and procID stays null, so start
    // can be tried again.
    if (auto status = AudioDeviceStart (device, id); status != noErr)
    {
        AudioDeviceDestroyIOProcID (device, id);
        return status;
    }
    procID = id;
    // Remembered separately so that stop addresses the device that owns the proc, whatever the
    // device member holds by then.
    procDevice = device;
    return noErr;
}

// Does nothing when no proc exists, so release and the destructor can both call it.
void HALOutputUnit::stop()
{
    if (procID == nullptr)
        return;
    // A device that died or went away already stopped its IO; the proc is forgotten either way.
    AudioDeviceStop (procDevice, procID);
    AudioDeviceDestroyIOProcID (procDevice, procID);
    // Cleared so that the next start creates a new proc instead of returning early.
    procID = nullptr;
    procDevice = kAudioObjectUnknown;
}

OSStatus HALOutputUnit::ioProc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp* inputTime,
                                AudioBufferList* output, const AudioTimeStamp* outputTime, void* client)
{
    // The client pointer is the unit that start passed when it created the proc.
    static_cast<HALOutputUnit*> (client)->cycle (input, inputTime, output, outputTime);
    return noErr;
}

void HALOutputUnit::cycle (const AudioBufferList* input, const AudioTimeStamp* inputTime, AudioBufferList* output,
                           const AudioTimeStamp* outputTime) noexcept
{
    // Derives the frame count from the first buffer: 4096 bytes of a 2 channel stream of 4 byte
    // floats are 512 frames. The early return also keeps the divisor from being zero.
    auto framesIn = [] (const AudioBufferList* list, const DeviceSide& side) -> UInt32
    {
        if (list == nullptr || list->mNumberBuffers == 0 || side.streams.empty() || side.streams[0] == 0 || ! side.float32)
            return 0;
        return list->mBuffers[0].mDataByteSize / (side.streams[0] * kBytesPerSample);
    };
    // Taking the larger count lets a unit with only one working direction run on that side's
    // frames.
    UInt32 frames = std::max (framesIn (input, deviceIn), framesIn (output, deviceOut));
    frames = std::min (frames, frameCapacity);
    if (frames == 0)
        return;
    // Marks this thread as the one allowed to call renderOutput. Relaxed order is enough, since a
    // thread compares the value only with its own id, which no other thread stores here.
    cycleThread.store (std::this_thread::get_id(), std::memory_order_relaxed);

    if (inputEnabled)
    {
        for (UInt32 i = 0; i < clientInChannels; ++i)
        {
            float* dest = capturedChannels[i];
            const SInt32 d = inputMap.liveSize > 0 ? inputMap.live[i].load (std::memory_order_relaxed) : (SInt32) i;
            // Entry -1 finds no place and leads to silence below.
            const ChannelPlace* place = d >= 0 && d < (SInt32) inPlaces.size() ? &inPlaces[(size_t) d] : nullptr;
            if (place == nullptr || ! deviceIn.float32 || input == nullptr || place->buffer >= input->mNumberBuffers)
            {
                std::fill (dest, dest + frames, 0.0f);
                continue;
            }
            const auto* src = static_cast<const float*> (input->mBuffers[place->buffer].mData);
            // Picks one channel out of an interleaved buffer: with width 2 and offset 1 it reads
            // src[1], src[3], src[5] and so on.
            for (UInt32 f = 0; f < frames; ++f)
                dest[f] = src[(size_t) f * place->width + place->offset];
        }
        // Set before the callback runs, because renderOutput refuses requests for more frames than
        // this.
        capturedFrames = frames;
        if (inputCallback.inputProc != nullptr)
        {
            // The callback gets no sample buffers, only bus 1 and the frame count; it obtains the
            // samples by rendering that bus during the call.
            AudioUnitRenderActionFlags flags = 0;
            inputCallback.inputProc (inputCallback.inputProcRefCon, &flags, inputTime, 1, frames, nullptr);
        }
    }

    if (outputEnabled && output != nullptr && deviceOut.float32)
    {
        // An unfed bus or a failed pull plays silence rather than what the last cycle left in the
        // buffers.
        if (! inputIsFed (0) || pullInput (outputTime, 0, frames, playedChannels.data()) != noErr)
            for (auto* channel : playedChannels)
                std::fill (channel, channel + frames, 0.0f);
        for (UInt32 k = 0; k < outPlaces.size(); ++k)
        {
            const auto& place = outPlaces[k];
            // Places are in ascending buffer order, so once one buffer is missing all later places
            // lack theirs too.
            if (place.buffer >= output->mNumberBuffers)
                break;
            SInt32 c = -1;
            // Device channels past the end of the map are silent: { 1, 0 } on 4 channels swaps the
            // first two and mutes the others.
            if (outputMap.liveSize > 0)
                c = k < outputMap.liveSize ? outputMap.live[k].load (std::memory_order_relaxed) : -1;
            else if (k < clientOutChannels)
                c = (SInt32) k;
            auto* dest = static_cast<float*> (output->mBuffers[place.buffer].mData);
            const float* src = c >= 0 && c < (SInt32) clientOutChannels ? playedChannels[(size_t) c] : nullptr;
            // Silence is written out too, so unmapped channels do not keep whatever the device
            // buffer held.
            for (UInt32 f = 0; f < frames; ++f)
                dest[(size_t) f * place.width + place.offset] = src != nullptr ? src[f] : 0.0f;
        }
    }

    // Reset only after the output stage, so whatever feeds element 0 can still fetch captured
    // input during pullInput. Afterwards the default thread id matches no running thread and
    // renderOutput refuses.
    capturedFrames = 0;
    cycleThread.store (std::thread::id(), std::memory_order_relaxed);
}

OSStatus HALOutputUnit::renderOutput (AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames, float* const* dest) noexcept
{
    if (! inputEnabled)
        return kAudioUnitErr_NoConnection;
    // Tested before capturedFrames is read, because that member is not atomic and belongs to the
    // cycle's thread.
    if (cycleThread.load (std::memory_order_relaxed) != std::this_thread::get_id())
        return kAudioUnitErr_CannotDoInCurrentContext; // captured input exists only inside the device's cycle
    if (frames > capturedFrames)
        return kAudioUnitErr_TooManyFramesToProcess;
    // Nothing is consumed: a second call in the same cycle returns the same samples, and a shorter
    // request gets the first frames.
    for (UInt32 c = 0; c < clientInChannels; ++c)
        std::memcpy (dest[c], capturedChannels[c], (size_t) frames * kBytesPerSample);
    return noErr;
}

// Builds one line such as "HAL output, device 42; input off; output [...] to device [...], map 1
// 0", with formats read from the device at the time of the call.
std::string HALOutputUnit::describe() const
{
    std::string s = "HAL output, device " + std::to_string (device);
    auto direction = [&] (bool input)
    {
        const bool enabled = input ? inputEnabled : outputEnabled;
        s += input ? "; input " : "; output ";
        if (! enabled)
        {
            s += "off";
            return;
        }
        s += "[" + describeFormat (clientFormat (input)) + "] " + (input ? "from" : "to") + " device ["
           + describeFormat (deviceFormat (input)) + "]";
        const auto& map = input ? inputMap : outputMap;
        if (! map.entries.empty())
            s += ", map " + mapText (map.entries);
    };
    direction (true);
    direction (false);
    if (inputCallback.inputProc != nullptr)
        s += "; input callback";
    return s;
}

} // namespace atsim
