// Helpers for driving the audio units and graphs through their C interface in tests.
#pragma once

#include "../coreaudio/HalTestSupport.h"

#include <AudioToolbox/AudioToolbox.h>

#include <vector>

namespace au_test
{

// device() puts both constants into the device spec and canonical() uses the same rate, so a
// default client format agrees with the device unless a test changes it.
constexpr UInt32 kFrames = 512;
constexpr double kRate = 48000.0;

template <typename T>
OSStatus setProperty (AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const T& value)
{
    // The size comes from T alone, so T has to be the exact type the property stores. Callers name
    // UInt32 explicitly where they pass a literal, which would otherwise be deduced as int.
    return AudioUnitSetProperty (unit, id, scope, element, &value, sizeof (T));
}

template <typename T>
OSStatus getProperty (AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, T& value)
{
    // The call takes the capacity of value here and writes back the size it used. Tests that check
    // that size call AudioUnitGetProperty themselves.
    UInt32 size = sizeof (T);
    return AudioUnitGetProperty (unit, id, scope, element, &value, &size);
}

inline OSStatus setChannelMap (AudioUnit unit, AudioUnitScope scope, AudioUnitElement element, const std::vector<SInt32>& map)
{
    // The size is in bytes: a map of two entries is passed as 8.
    return AudioUnitSetProperty (unit, kAudioOutputUnitProperty_ChannelMap, scope, element, map.data(), (UInt32) (map.size() * sizeof (SInt32)));
}

inline AudioStreamBasicDescription getFormat (AudioUnit unit, AudioUnitScope scope, AudioUnitElement element)
{
    AudioStreamBasicDescription f {};
    // EXPECT rather than ASSERT, because a googletest ASSERT can't be used in a function that
    // returns a value. After a failure the caller goes on with whatever f holds.
    EXPECT_EQ (getProperty (unit, kAudioUnitProperty_StreamFormat, scope, element, f), noErr);
    return f;
}

inline OSStatus setFormat (AudioUnit unit, AudioUnitScope scope, AudioUnitElement element, const AudioStreamBasicDescription& f)
{
    return setProperty (unit, kAudioUnitProperty_StreamFormat, scope, element, f);
}

/** Float32 at 48 kHz with one buffer per channel. */
inline AudioStreamBasicDescription canonical (UInt32 channels)
{
    AudioStreamBasicDescription f {};
    f.mSampleRate = kRate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    // Without interleaving the byte sizes describe one buffer, which holds one channel, so they
    // stay at 4 whatever the channel count is.
    f.mBytesPerFrame = f.mBytesPerPacket = 4;
    return f;
}

/** Float32 with one buffer per channel, as the units use inside a graph. */
inline AudioStreamBasicDescription nonInterleaved (AudioStreamBasicDescription f, UInt32 channels)
{
    f.mFormatFlags |= kAudioFormatFlagIsNonInterleaved;
    f.mChannelsPerFrame = channels;
    f.mBytesPerFrame = f.mBytesPerPacket = f.mBitsPerChannel / 8;
    return f;
}

inline casim::DeviceSpec device (const std::string& uid, std::vector<UInt32> inputStreams, std::vector<UInt32> outputStreams)
{
    casim::DeviceSpec setup;
    setup.name = uid;
    setup.uid = uid;
    // One entry per stream, holding its channel count: { 2, 4 } makes two streams with six
    // channels in all, and an empty list leaves that direction without channels.
    setup.input.streams = std::move (inputStreams);
    setup.output.streams = std::move (outputStreams);
    setup.bufferFrameSize = kFrames;
    setup.sampleRate = kRate;
    return setup;
}

inline AudioObjectID makeAggregate (const std::string& uid, const std::vector<std::string>& subDevices, const std::string& main)
{
    auto description = hal_test::aggregateDescription (uid, subDevices, main);
    AudioObjectID aggregate = 0;
    EXPECT_EQ (AudioHardwareCreateAggregateDevice (description, &aggregate), noErr);
    // The description belongs to this function and is released once the call has returned; the
    // aggregate's ID is left to the caller.
    CFRelease (description);
    return aggregate;
}

/** A graph with a HAL output node and, when asked, a matrix mixer node; disposed at the end. */
struct Graph
{
    explicit Graph (bool withHAL = true, bool withMixer = false)
    {
        EXPECT_EQ (NewAUGraph (&graph), noErr);
        const AudioComponentDescription hal { kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, 0, 0 };
        const AudioComponentDescription matrix { kAudioUnitType_Mixer, kAudioUnitSubType_MatrixMixer, kAudioUnitManufacturer_Apple, 0, 0 };
        if (withHAL)
        {
            EXPECT_EQ (AUGraphAddNode (graph, &hal, &halNode), noErr);
        }
        if (withMixer)
        {
            EXPECT_EQ (AUGraphAddNode (graph, &matrix, &mixerNode), noErr);
        }
        // The units are instantiated when the graph opens, so nodes are added before this call and
        // the units fetched after it. Nothing is initialised yet, which leaves tests free to set
        // properties first.
        EXPECT_EQ (AUGraphOpen (graph), noErr);
        if (withHAL)
        {
            EXPECT_EQ (AUGraphNodeInfo (graph, halNode, nullptr, &halUnit), noErr);
        }
        if (withMixer)
        {
            EXPECT_EQ (AUGraphNodeInfo (graph, mixerNode, nullptr, &mixerUnit), noErr);
        }
    }
    ~Graph()
    {
        if (graph != nullptr)
            DisposeAUGraph (graph);
    }
    // A copy would dispose the same AUGraph a second time.
    Graph (const Graph&) = delete;
    Graph& operator= (const Graph&) = delete;

    /** EnableIO and the current device, as the relays set them. */
    OSStatus useDevice (AudioObjectID device, bool input, bool output)
    {
        // Element 0 is the output side and element 1 the input side. Both switches are written, as
        // output starts enabled and input disabled, and the device follows once the directions are
        // settled. The first failing status ends the sequence and is returned.
        OSStatus status = setProperty<UInt32> (halUnit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, output ? 1 : 0);
        if (status == noErr)
            status = setProperty<UInt32> (halUnit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, input ? 1 : 0);
        if (status == noErr)
            status = setProperty (halUnit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, device);
        return status;
    }

    AUGraph graph = nullptr;
    AUNode halNode = 0, mixerNode = 0;
    AudioUnit halUnit = nullptr, mixerUnit = nullptr;
};

class AudioToolboxTest : public hal_test::HalTest
{
};

} // namespace au_test
