// What every unit shares, and the audio unit C calls.
#include "Unit.h"

#include <algorithm>
#include <cstring>

namespace atsim
{

// Takes property, parameter and render calls on a unit handle, makes the checks common to all
// units and hands the rest to the unit's virtual methods. Control calls record callbacks and
// connections; initialize() then settles the formats, picks one source for each input bus and
// allocates scratch memory, which rendering works from. A request goes down the chain: render()
// checks the caller's buffers and calls renderOutput(), which can use pullInput() to reach a
// callback or another unit's render(). Samples travel as planar floats, and only render() and
// pullInput() convert for interleaved buses. Rendering before initialize() is refused.
AudioStreamBasicDescription floatFormat (Float64 sampleRate, UInt32 channels, bool interleaved)
{
    AudioStreamBasicDescription f {};
    f.mSampleRate = sampleRate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked | (interleaved ? 0U : (UInt32) kAudioFormatFlagIsNonInterleaved);
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 8 * kBytesPerSample;
    // Without interleaving the sizes describe one channel's buffer: stereo float32 gives 4 bytes
    // per frame, against 8 when interleaved.
    f.mBytesPerFrame = interleaved ? kBytesPerSample * channels : kBytesPerSample;
    f.mBytesPerPacket = f.mBytesPerFrame;
    return f;
}

// The flag marks the non-interleaved case, so a format that leaves it out counts as interleaved,
// mono included.
bool isInterleaved (const AudioStreamBasicDescription& format)
{
    return (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
}

// The sizes must agree with the layout: interleaved stereo has to state 8 bytes per frame,
// non-interleaved stereo 4. A huge channel count can wrap the product in frameBytes, but the
// 0xFFFF limit rejects it whatever the product. The rate test also turns away NaN, since that
// comparison is false.
bool isSupportedFloatFormat (const AudioStreamBasicDescription& f)
{
    const UInt32 frameBytes = isInterleaved (f) ? kBytesPerSample * f.mChannelsPerFrame : kBytesPerSample;
    return f.mFormatID == kAudioFormatLinearPCM && (f.mFormatFlags & kAudioFormatFlagIsFloat) != 0
        && (f.mFormatFlags & (kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsSignedInteger)) == 0
        && f.mBitsPerChannel == 8 * kBytesPerSample && f.mFramesPerPacket == 1 && f.mChannelsPerFrame > 0
        && f.mChannelsPerFrame <= 0xFFFF && f.mBytesPerFrame == frameBytes && f.mBytesPerPacket == frameBytes && f.mSampleRate > 0.0;
}

// One channel has the same sample order in memory either way, so the interleaving flag counts only
// from two channels up. Sample type is not compared, so both formats should already have passed
// isSupportedFloatFormat().
bool sameLayout (const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b)
{
    return a.mSampleRate == b.mSampleRate && a.mChannelsPerFrame == b.mChannelsPerFrame
        && (a.mChannelsPerFrame <= 1 || isInterleaved (a) == isInterleaved (b));
}

std::string fourCC (UInt32 code)
{
    std::string s = "'";
    // Takes the highest byte first, so 0x6C70636D reads 'lpcm'. Bytes outside printable ASCII
    // become '?', also where char is signed and 128 and up turn negative.
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const char c = (char) ((code >> shift) & 0xFF);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s + "'";
}

// Gives text such as "2 ch, 48000 Hz, float32, interleaved". The cast drops any fraction of the
// rate.
std::string describeFormat (const AudioStreamBasicDescription& f)
{
    std::string s = std::to_string (f.mChannelsPerFrame) + " ch, " + std::to_string ((long long) f.mSampleRate) + " Hz, ";
    // The float and interleaving flags have their meaning for linear PCM, so other formats end
    // with their code.
    if (f.mFormatID != kAudioFormatLinearPCM)
        return s + fourCC (f.mFormatID);
    s += (f.mFormatFlags & kAudioFormatFlagIsFloat) != 0 ? "float" : "int";
    s += std::to_string (f.mBitsPerChannel);
    return s + (isInterleaved (f) ? ", interleaved" : ", non-interleaved");
}

} // namespace atsim

using namespace atsim;

//==============================================================================
ComponentInstanceRecord::ComponentInstanceRecord (const AudioComponentDescription& d)
    : description (d)
{
}

ComponentInstanceRecord::~ComponentInstanceRecord() = default;

// The list and channel pointers aim into this object's own vectors, so a copied BusScratch would
// still point at the original's memory. The frames value must be the frameLimit that render()
// uses, because render() works out the same channel offsets again.
void ComponentInstanceRecord::BusScratch::allocate (const AudioStreamBasicDescription& format, UInt32 frames)
{
    const UInt32 n = format.mChannelsPerFrame;
    // AudioBufferList already contains one AudioBuffer, so adding room for n more always covers n
    // buffers, and the single one an interleaved bus uses.
    listStorage.assign (sizeof (AudioBufferList) + sizeof (AudioBuffer) * std::max<UInt32> (n, 1), 0);
    list = reinterpret_cast<AudioBufferList*> (listStorage.data());
    planar.assign ((size_t) n * frames, 0.0f);
    interleaved.assign (isInterleaved (format) ? (size_t) n * frames : 0, 0.0f);
    // With 2 channels and 4096 frames the planar block has 8192 floats, and the channels start at
    // 0 and 4096.
    channels.resize (n);
    for (UInt32 c = 0; c < n; ++c)
        channels[c] = planar.data() + (size_t) c * frames;
}

// Only kAudioUnitErr_InvalidProperty passes the request on to the unit's own properties. A common
// property that fails for another reason, such as a bad element, keeps its error.
OSStatus ComponentInstanceRecord::getProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
                                               UInt32* ioDataSize)
{
    if (outData == nullptr || ioDataSize == nullptr)
        return kAudio_ParamError;
    const auto status = getCommonProperty (id, scope, element, outData, ioDataSize);
    return status == kAudioUnitErr_InvalidProperty ? getOwnProperty (id, scope, element, outData, ioDataSize) : status;
}

// Uses the handled flag rather than the status, so a common property whose setter itself answers
// kAudioUnitErr_InvalidProperty is not tried a second time as an own property.
OSStatus ComponentInstanceRecord::setProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData,
                                               UInt32 inDataSize)
{
    if (inData == nullptr)
        return kAudio_ParamError;
    bool handled = false;
    const auto status = setCommonProperty (id, scope, element, inData, inDataSize, handled);
    return handled ? status : setOwnProperty (id, scope, element, inData, inDataSize);
}

OSStatus ComponentInstanceRecord::getCommonProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
                                                     UInt32* ioDataSize)
{
    switch (id)
    {
        case kAudioUnitProperty_StreamFormat:
            // Both arguments are evaluated before checkAddress() runs, so busCount() must cope
            // with scopes other than input and output.
            if (auto status = checkAddress (isBusScope (scope), element < busCount (scope)); status != noErr)
                return status;
            return readProperty (format (scope, element), outData, ioDataSize);
        case kAudioUnitProperty_ElementCount:
            // The global scope has a single element and no buses, so the answer does not come from
            // busCount().
            if (scope == kAudioUnitScope_Global)
                return readProperty<UInt32> (1, outData, ioDataSize);
            if (! isBusScope (scope))
                return kAudioUnitErr_InvalidScope;
            return readProperty (busCount (scope), outData, ioDataSize);
        default:
            return kAudioUnitErr_InvalidProperty; // write-only properties too
    }
}

OSStatus ComponentInstanceRecord::setCommonProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                                     const void* inData, UInt32 inDataSize, bool& handled)
{
    handled = true;
    switch (id)
    {
        case kAudioUnitProperty_StreamFormat:
        {
            AudioStreamBasicDescription f {};
            if (auto status = checkAddress (isBusScope (scope), element < busCount (scope)); status != noErr)
                return status;
            // Errors come in a fixed order: address, then data size, then the initialised state,
            // and only then the format itself. A running unit therefore answers
            // kAudioUnitErr_Initialized even for an unsupported format.
            if (auto status = takeSetting (inData, inDataSize, f); status != noErr)
                return status;
            if (! isSupportedFloatFormat (f))
                return kAudioUnitErr_FormatNotSupported;
            return setFormat (scope, element, f);
        }
        case kAudioUnitProperty_ElementCount:
        {
            UInt32 count = 0;
            if (! isBusScope (scope))
                return kAudioUnitErr_InvalidScope;
            if (auto status = takeSetting (inData, inDataSize, count); status != noErr)
                return status;
            return setBusCount (scope, count);
        }
        case kAudioUnitProperty_SetRenderCallback:
        {
            AURenderCallbackStruct callback {};
            // Global and input scope lead to the same slot, chosen by element alone. The && keeps
            // acceptsInput() from being asked about a bus that is out of range.
            if (auto status = checkAddress (scope == kAudioUnitScope_Global || scope == kAudioUnitScope_Input,
                                            element < busCount (kAudioUnitScope_Input) && acceptsInput (element));
                status != noErr)
                return status;
            if (auto status = takeSetting (inData, inDataSize, callback); status != noErr)
                return status;
            // Slots skipped by the growth keep a null inputProc and count as not fed: setting bus
            // 2 first makes three slots, with 0 and 1 vacant.
            if (callbacks.size() <= element)
                callbacks.resize (element + 1);
            // A null inputProc is accepted and takes the callback away, since inputIsFed() tests
            // for it.
            callbacks[element] = { callback, nullptr, 0 };
            return noErr;
        }
        default:
            // This flag is what sends setProperty() on to setOwnProperty(); the status returned
            // with it is then ignored.
            handled = false;
            return kAudioUnitErr_InvalidProperty;
    }
}

// Reached for ids the common switch does not know. A unit without properties of its own keeps this
// refusal.
OSStatus ComponentInstanceRecord::getOwnProperty (AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*, UInt32*)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus ComponentInstanceRecord::setOwnProperty (AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, UInt32)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus ComponentInstanceRecord::getParameter (AudioUnitParameterID, AudioUnitScope, AudioUnitElement, AudioUnitParameterValue&)
{
    return kAudioUnitErr_InvalidParameter;
}

OSStatus ComponentInstanceRecord::setParameter (AudioUnitParameterID, AudioUnitScope, AudioUnitElement, AudioUnitParameterValue)
{
    return kAudioUnitErr_InvalidParameter;
}

// Nothing is checked here: the caller must make sure the buses exist and their layouts match. The
// source is a plain pointer that is not owned, so it must outlive its use. Rendering reads the
// sources table, so a change takes effect at the next initialize().
void ComponentInstanceRecord::connectInput (UInt32 bus, ComponentInstanceRecord* source, UInt32 sourceBus)
{
    if (connections.size() <= bus)
        connections.resize (bus + 1);
    connections[bus] = { {}, source, sourceBus };
}

// Callbacks stay, so at the next initialize() they feed the buses the connections had covered.
void ComponentInstanceRecord::disconnectInputs()
{
    connections.clear();
}

// A second call succeeds without doing anything, so new connections need uninitialize() first.
OSStatus ComponentInstanceRecord::initialize()
{
    if (isInitialized())
        return noErr;
    // Has to come first, as maximumFrames() is known only once the unit is prepared. On failure
    // the unit stays uninitialised.
    if (auto status = prepare(); status != noErr)
        return status;
    frameLimit = maximumFrames();
    const UInt32 ins = busCount (kAudioUnitScope_Input), outs = busCount (kAudioUnitScope_Output);
    inputFormats.resize (ins);
    outputFormats.resize (outs);
    sources.assign (ins, {});
    inputScratch.resize (ins);
    outputScratch.resize (outs);
    for (UInt32 b = 0; b < ins; ++b)
    {
        inputFormats[b] = format (kAudioUnitScope_Input, b);
        // A callback on a connected bus is kept but passed over; it is used only where the
        // connection has no unit.
        if (b < connections.size() && connections[b].unit != nullptr)
            sources[b] = connections[b];
        else if (b < callbacks.size())
            sources[b] = callbacks[b];
        inputScratch[b].allocate (inputFormats[b], frameLimit);
    }
    for (UInt32 b = 0; b < outs; ++b)
    {
        outputFormats[b] = format (kAudioUnitScope_Output, b);
        outputScratch[b].allocate (outputFormats[b], frameLimit);
    }
    // Stored last with release order, so a rendering thread that sees true through isInitialized()
    // also sees the formats, sources and scratch memory written above.
    initialized.store (true, std::memory_order_release);
    return noErr;
}

void ComponentInstanceRecord::uninitialize()
{
    if (! isInitialized())
        return;
    // Runs while sources and scratch still exist. Clearing them takes no lock, so no render of
    // this unit may still be under way by then.
    release();
    initialized.store (false, std::memory_order_release);
    sources.clear();
    inputScratch.clear();
    outputScratch.clear();
}

// The sources table is empty while the unit is not initialised, so every bus then counts as not
// fed.
bool ComponentInstanceRecord::inputIsFed (UInt32 bus) const
{
    return bus < sources.size() && (sources[bus].unit != nullptr || sources[bus].callback.inputProc != nullptr);
}

// The caller supplies one pointer per channel in dest, each with room for the frames asked for,
// and must stay within frameLimit, which is what the scratch memory was sized for.
OSStatus ComponentInstanceRecord::pullInput (const AudioTimeStamp* time, UInt32 bus, UInt32 frames, float* const* dest) noexcept
{
    if (! inputIsFed (bus))
        return kAudioUnitErr_NoConnection;
    const auto& f = inputFormats[bus];
    auto& scratch = inputScratch[bus];
    AudioBufferList* list = scratch.list;
    const UInt32 channels = f.mChannelsPerFrame;
    const bool interleaved = isInterleaved (f);
    if (interleaved)
    {
        list->mNumberBuffers = 1;
        list->mBuffers[0] = { channels, frames * f.mBytesPerFrame, scratch.interleaved.data() };
    }
    else
    {
        // A planar source writes straight into dest, with no copy. The list is filled anew on each
        // pull because a source may have changed its pointers and sizes.
        list->mNumberBuffers = channels;
        for (UInt32 c = 0; c < channels; ++c)
            list->mBuffers[c] = { 1, frames * kBytesPerSample, dest[c] };
    }

    AudioUnitRenderActionFlags flags = 0;
    const auto& source = sources[bus];
    // A connected unit is asked for its own output bus, while a callback is told this unit's input
    // bus. This method is noexcept, so an exception leaving a callback ends the program.
    const OSStatus status = source.unit != nullptr
                              ? source.unit->render (&flags, time, source.bus, frames, list)
                              : source.callback.inputProc (source.callback.inputProcRefCon, &flags, time, bus, frames, list);
    if (status != noErr)
        return status;

    if (interleaved)
    {
        const auto* in = static_cast<const float*> (list->mBuffers[0].mData);
        // Frame 3 of channel 1 in a stereo buffer is sample 3 * 2 + 1 = 7.
        for (UInt32 i = 0; i < frames; ++i)
            for (UInt32 c = 0; c < channels; ++c)
                dest[c][i] = in[(size_t) i * channels + c];
    }
    else
    {
        for (UInt32 c = 0; c < channels; ++c) // a callback may hand back buffers of its own
            if (list->mBuffers[c].mData != dest[c] && list->mBuffers[c].mData != nullptr)
                std::memcpy (dest[c], list->mBuffers[c].mData, (size_t) frames * kBytesPerSample);
    }
    return noErr;
}

// The capacity check skips buffers with null data: such a buffer asks the unit to lend its own
// memory, which stays valid only until this bus is rendered again or the unit is uninitialised.
OSStatus ComponentInstanceRecord::render (AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus, UInt32 frames,
                                          AudioBufferList* io) noexcept
{
    if (io == nullptr || time == nullptr)
        return kAudio_ParamError;
    if (! isInitialized())
        return kAudioUnitErr_Uninitialized;
    if (bus >= outputFormats.size() || ! rendersOutput (bus))
        return kAudioUnitErr_InvalidElement;
    if (frames > frameLimit)
        return kAudioUnitErr_TooManyFramesToProcess;

    const auto& f = outputFormats[bus];
    auto& scratch = outputScratch[bus];
    const UInt32 channels = f.mChannelsPerFrame;
    const bool interleaved = isInterleaved (f);
    // Counted per buffer: 512 stereo frames take 4096 bytes in one interleaved buffer, or 2048 in
    // each of two planar ones.
    const UInt32 bytes = frames * f.mBytesPerFrame;
    if (io->mNumberBuffers != (interleaved ? 1 : channels))
        return kAudio_ParamError;
    for (UInt32 b = 0; b < io->mNumberBuffers; ++b)
        if (io->mBuffers[b].mData != nullptr && io->mBuffers[b].mDataByteSize < bytes)
            return kAudio_ParamError;

    AudioUnitRenderActionFlags localFlags = 0;
    // Points at the channel table itself, so the pointers swapped in below are seen by
    // renderOutput() as well.
    float* const* dest = scratch.channels.data();
    if (! interleaved)
    {
        for (UInt32 c = 0; c < channels; ++c)
        {
            // Must precede the next assignment, while the table still holds the unit's own planar
            // memory to lend.
            if (io->mBuffers[c].mData == nullptr)
                io->mBuffers[c].mData = scratch.channels[c];
            scratch.channels[c] = static_cast<float*> (io->mBuffers[c].mData);
        }
    }
    const OSStatus status = renderOutput (flags != nullptr ? flags : &localFlags, time, bus, frames, dest);
    if (! interleaved)
    {
        for (UInt32 c = 0; c < channels; ++c)
        {
            // Points the table back at the unit's own memory, even when rendering failed.
            // Otherwise a later request with null data would be lent this caller's buffers.
            scratch.channels[c] = scratch.planar.data() + (size_t) c * frameLimit;
            io->mBuffers[c].mNumberChannels = 1;
            io->mBuffers[c].mDataByteSize = bytes;
        }
        return status;
    }
    if (status != noErr)
        return status;
    if (io->mBuffers[0].mData == nullptr)
        io->mBuffers[0].mData = scratch.interleaved.data();
    auto* out = static_cast<float*> (io->mBuffers[0].mData);
    for (UInt32 i = 0; i < frames; ++i)
        for (UInt32 c = 0; c < channels; ++c)
            out[(size_t) i * channels + c] = scratch.channels[c][i];
    io->mBuffers[0].mNumberChannels = channels;
    io->mBuffers[0].mDataByteSize = bytes;
    return noErr;
}

//==============================================================================
extern "C" {

OSStatus AudioUnitGetProperty (AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
                               UInt32* ioDataSize)
{
    return unit == nullptr ? kAudio_ParamError : unit->getProperty (id, scope, element, outData, ioDataSize);
}

OSStatus AudioUnitSetProperty (AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData,
                               UInt32 inDataSize)
{
    return unit == nullptr ? kAudio_ParamError : unit->setProperty (id, scope, element, inData, inDataSize);
}

OSStatus AudioUnitGetParameter (AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                AudioUnitParameterValue* outValue)
{
    // The value pointer is checked here because it is turned into a reference in the call below.
    if (unit == nullptr || outValue == nullptr)
        return kAudio_ParamError;
    return unit->getParameter (id, scope, element, *outValue);
}

// The unnamed last argument is ignored, so a change cannot be aimed at a frame within a buffer.
OSStatus AudioUnitSetParameter (AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                AudioUnitParameterValue value, UInt32)
{
    return unit == nullptr ? kAudio_ParamError : unit->setParameter (id, scope, element, value);
}

OSStatus AudioUnitRender (AudioUnit unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus, UInt32 frames,
                          AudioBufferList* io)
{
    return unit == nullptr ? kAudio_ParamError : unit->render (flags, time, bus, frames, io);
}

} // extern "C"
