// The audio units behind AudioUnit handles: a base that owns what every unit shares (buses with
// their stream formats, what feeds each input bus, the render entry with its buffer checks) and the
// two units of this platform, the HAL output unit and the matrix mixer.
//
// Configuration calls come from one control thread at a time, as on the real platform; rendering
// runs on an IO thread of the simulated HAL. Everything rendering reads is fixed while the unit is
// initialised, except parameters, channel maps and meters, which are atomics.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace atsim
{

constexpr UInt32 kBytesPerSample = sizeof (Float32);
/** The most frames one render may ask for (the output unit raises it to its device's buffer). */
constexpr UInt32 kDefaultMaximumFrames = 4096;

AudioStreamBasicDescription floatFormat (Float64 sampleRate, UInt32 channels, bool interleaved);
bool isInterleaved (const AudioStreamBasicDescription& format);
/** Linear PCM native float32, packed, with sizes that agree with the channel count and layout. */
bool isSupportedFloatFormat (const AudioStreamBasicDescription& format);
/** The same rate, channel count and layout: what a connection between two buses needs. */
bool sameLayout (const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b);
std::string describeFormat (const AudioStreamBasicDescription& format);
std::string fourCC (UInt32 code);

template <typename T>
OSStatus readProperty (const T& value, void* outData, UInt32* ioDataSize)
{
    if (outData == nullptr || ioDataSize == nullptr || *ioDataSize < sizeof (T))
        return kAudio_ParamError;
    *static_cast<T*> (outData) = value;
    *ioDataSize = sizeof (T);
    return noErr;
}

template <typename T>
OSStatus takeProperty (const void* inData, UInt32 inDataSize, T& value)
{
    if (inData == nullptr)
        return kAudio_ParamError;
    if (inDataSize != sizeof (T))
        return kAudioUnitErr_InvalidPropertyValue;
    value = *static_cast<const T*> (inData);
    return noErr;
}

} // namespace atsim

/** The record an AudioUnit handle points at. */
struct ComponentInstanceRecord
{
    explicit ComponentInstanceRecord (const AudioComponentDescription& description);
    virtual ~ComponentInstanceRecord();
    ComponentInstanceRecord (const ComponentInstanceRecord&) = delete;
    ComponentInstanceRecord& operator= (const ComponentInstanceRecord&) = delete;

    // ---- Control thread ----------------------------------------------------------------------
    OSStatus getProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData, UInt32* ioDataSize);
    OSStatus setProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData, UInt32 inDataSize);
    virtual OSStatus getParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element, AudioUnitParameterValue& value);
    virtual OSStatus setParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element, AudioUnitParameterValue value);

    OSStatus initialize();
    void uninitialize();
    bool isInitialized() const { return initialized.load (std::memory_order_acquire); }

    virtual UInt32 busCount (AudioUnitScope scope) const = 0;
    /** The format of a bus as it stands (the scope is Input or Output, the bus in range). */
    virtual AudioStreamBasicDescription format (AudioUnitScope scope, UInt32 bus) const = 0;
    /** Whether an input bus can be fed (by a connection or a render callback). */
    virtual bool acceptsInput (UInt32 bus) const { return true; }
    /** Whether an output bus can be rendered by AudioUnitRender or a connection. */
    virtual bool rendersOutput (UInt32 bus) const { return true; }
    /** Whether this output bus gives audio without pulling the unit's inputs (captured input). */
    virtual bool outputIsSource (UInt32 bus) const { return false; }
    virtual std::string describe() const = 0;

    /** Feeds an input bus from another unit's output bus (the graph, before initialising). */
    void connectInput (UInt32 bus, ComponentInstanceRecord* source, UInt32 sourceBus);
    void disconnectInputs();

    const AudioComponentDescription description;

    // ---- Rendering thread --------------------------------------------------------------------
    /** AudioUnitRender: checks the request, renders planar audio and lays it out as asked. */
    OSStatus render (AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus, UInt32 frames, AudioBufferList* io) noexcept;

protected:
    virtual OSStatus getOwnProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData, UInt32* ioDataSize);
    virtual OSStatus setOwnProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData, UInt32 inDataSize);
    virtual OSStatus setFormat (AudioUnitScope scope, UInt32 bus, const AudioStreamBasicDescription& format) = 0;
    virtual OSStatus setBusCount (AudioUnitScope scope, UInt32 count) { return kAudioUnitErr_PropertyNotWritable; }

    /** Checks the configuration and prepares the unit's own state (formats are resolved after). */
    virtual OSStatus prepare() = 0;
    virtual void release() {}
    /** Frames one render may ask for, known once prepared. */
    virtual UInt32 maximumFrames() const { return atsim::kDefaultMaximumFrames; }

    /** Renders an output bus as planar float channels into dest. */
    virtual OSStatus renderOutput (AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus, UInt32 frames,
                                   float* const* dest) noexcept = 0;
    /** Pulls an input bus as planar channels into dest; kAudioUnitErr_NoConnection when nothing feeds it. */
    OSStatus pullInput (const AudioTimeStamp* time, UInt32 bus, UInt32 frames, float* const* dest) noexcept;
    bool inputIsFed (UInt32 bus) const;

    /** The status of a property address: a bad scope first, then a bad element. */
    static OSStatus checkAddress (bool scopeIsValid, bool elementIsValid)
    {
        if (! scopeIsValid)
            return kAudioUnitErr_InvalidScope;
        return elementIsValid ? (OSStatus) noErr : (OSStatus) kAudioUnitErr_InvalidElement;
    }
    static bool isBusScope (AudioUnitScope scope) { return scope == kAudioUnitScope_Input || scope == kAudioUnitScope_Output; }
    /** Takes the value of a setting that can change only while the unit is not initialised. */
    template <typename T>
    OSStatus takeSetting (const void* inData, UInt32 inDataSize, T& value) const
    {
        if (auto status = atsim::takeProperty (inData, inDataSize, value); status != noErr)
            return status;
        return isInitialized() ? (OSStatus) kAudioUnitErr_Initialized : (OSStatus) noErr;
    }

    /** Formats of the buses while initialised (read by rendering instead of format()). */
    std::vector<AudioStreamBasicDescription> inputFormats, outputFormats;

private:
    struct InputSource
    {
        AURenderCallbackStruct callback {};
        ComponentInstanceRecord* unit = nullptr;
        UInt32 bus = 0;
    };
    /** Memory for one bus's audio in another layout: a buffer list and interleaved or planar samples. */
    struct BusScratch
    {
        std::vector<uint8_t> listStorage;
        AudioBufferList* list = nullptr;
        std::vector<float> interleaved, planar;
        std::vector<float*> channels;
        void allocate (const AudioStreamBasicDescription& format, UInt32 frames);
    };

    OSStatus getCommonProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData, UInt32* ioDataSize);
    OSStatus setCommonProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData,
                                UInt32 inDataSize, bool& handled);

    std::vector<InputSource> callbacks;   // render callbacks set through the property, by input bus
    std::vector<InputSource> connections; // graph connections, by input bus; they win over callbacks
    std::vector<InputSource> sources;     // what feeds each input bus while initialised
    std::vector<BusScratch> inputScratch, outputScratch;
    UInt32 frameLimit = 0;
    std::atomic<bool> initialized { false };
};

namespace atsim
{
using Unit = ComponentInstanceRecord;
/** A new unit for a component description, or null when this platform has no such unit. */
std::unique_ptr<Unit> makeUnit (const AudioComponentDescription& description);
} // namespace atsim
