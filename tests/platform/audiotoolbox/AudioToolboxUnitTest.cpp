// The HAL output unit's and the matrix mixer's properties, parameters, checks and arithmetic.
#include "AudioToolboxTestSupport.h"

#include <cmath>
#include <functional>

using namespace au_test;

namespace
{
/** A sine per channel from a render callback, so that a mixer renders without any device. */
struct Source
{
    UInt32 channels = 2;
    float base = 0.1f;
    int calls = 0;
    // Depends on its arguments alone, so a test can recompute any rendered sample. The factor
    // channel + 1 makes channels differ in level: base 0.1 gives peaks of 0.1 and 0.2.
    static float sample (UInt32 channel, UInt32 frame, float base) { return base * (float) (channel + 1) * std::sin (0.05f * (float) frame); }
    // The frame index starts at 0 on each call and the time stamp is ignored, so separate renders
    // of the same length deliver identical samples.
    static OSStatus render (void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames, AudioBufferList* io)
    {
        auto* self = static_cast<Source*> (refCon);
        ++self->calls;
        // Each buffer is treated as one channel of floats, which holds only for a non-interleaved
        // bus format. The mixer has to supply mData with room for the requested frames.
        for (UInt32 c = 0; c < io->mNumberBuffers; ++c)
            for (UInt32 f = 0; f < frames; ++f)
                static_cast<float*> (io->mBuffers[c].mData)[f] = sample (c, f, self->base);
        return noErr;
    }
};
} // namespace

// Reads the defaults, selects the device, compares the formats of both sides, then runs a table of
// calls against that one unit and finally shows which settings are locked by initialisation.
TEST_F (AudioToolboxTest, HALUnitPropertiesFollowTheDeviceAndRefuseBadAddresses)
{
    const auto duplex = casim::addDevice (device ("duplex", { 2 }, { 2, 4 }));
    Graph g;
    const AudioUnit u = g.halUnit;
    // Neither 0 nor 1, so the first check can pass only if the getter really wrote a value. The
    // second read starts from 1 and expects 0 for the same reason.
    UInt32 enabled = 9;
    ASSERT_EQ (getProperty (u, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, enabled), noErr);
    EXPECT_EQ (enabled, 1u);
    ASSERT_EQ (getProperty (u, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, enabled), noErr);
    EXPECT_EQ (enabled, 0u);
    AudioObjectID current = 0;
    ASSERT_EQ (getProperty (u, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, current), noErr);
    EXPECT_EQ (current, duplex); // the default output device until told otherwise
    ASSERT_EQ (g.useDevice (duplex, true, true), noErr);

    // The device side has the device's layout: one stream interleaved, several a buffer per channel.
    const auto in = getFormat (u, kAudioUnitScope_Input, 1);
    EXPECT_EQ (in.mChannelsPerFrame, 2u);
    EXPECT_EQ (in.mSampleRate, kRate);
    EXPECT_EQ (in.mFormatFlags, (UInt32) kAudioFormatFlagsNativeFloatPacked);
    // Two interleaved channels of 4 bytes each share a frame, hence 8.
    EXPECT_EQ (in.mBytesPerFrame, 8u);
    const auto out = getFormat (u, kAudioUnitScope_Output, 0);
    // The streams of 2 and 4 channels add up to 6. Because there are two streams the format is
    // non-interleaved, so a frame is counted as 4 bytes below.
    EXPECT_EQ (out.mChannelsPerFrame, 6u);
    EXPECT_EQ (out.mFormatFlags, (UInt32) (kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved));
    EXPECT_EQ (out.mBytesPerFrame, 4u);
    // The client side starts as the device's channels, a buffer per channel.
    EXPECT_EQ (getFormat (u, kAudioUnitScope_Output, 1).mFormatFlags, 41u);
    EXPECT_EQ (getFormat (u, kAudioUnitScope_Input, 0).mChannelsPerFrame, 6u);
    // Larger than the answer and filled with 99, so the test can see both that the getter shrinks
    // size to the two entries it has and that entry 1 was written.
    std::vector<SInt32> map (8, 99);
    UInt32 size = (UInt32) (map.size() * sizeof (SInt32));
    ASSERT_EQ (AudioUnitGetProperty (u, kAudioOutputUnitProperty_ChannelMap, kAudioUnitScope_Output, 1, map.data(), &size), noErr);
    EXPECT_EQ (size, 2 * sizeof (SInt32)); // the identity over the client's channels
    EXPECT_EQ (map[1], 1);

    AudioStreamBasicDescription interleavedStereo = in;
    AudioStreamBasicDescription int16 = in;
    int16.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    int16.mBitsPerChannel = 16;
    // Two channels of 2 bytes make 4, so this format is consistent in itself and only its integer
    // sample type can be the cause of the refusal.
    int16.mBytesPerFrame = int16.mBytesPerPacket = 4;
    AudioStreamBasicDescription inconsistent = in;
    inconsistent.mChannelsPerFrame = 3; // 8 bytes a frame no longer fits
    UInt32 tooSmall = 2;
    AudioStreamBasicDescription readBack {};
    // An object that exists but isn't a device. Together with the unused ID 999 in the table it
    // shows that the unit checks the kind of object as well as its existence.
    const AudioObjectID notADevice = kAudioObjectSystemObject;
    struct Case
    {
        const char* what;
        // The call is deferred until the loop below. The lambdas capture the test's locals by
        // reference, so these have to outlive the table.
        std::function<OSStatus()> call;
        OSStatus expected;
    };
    // The rows run in order on the same unit. Only the first is expected to succeed; the others
    // must be refused and leave the client format it set in place, which is checked after the
    // loop.
    const Case cases[] = {
        { "interleaved client input", [&] { return setFormat (u, kAudioUnitScope_Output, 1, interleavedStereo); }, noErr },
        { "device side is read only", [&] { return setFormat (u, kAudioUnitScope_Input, 1, in); }, kAudioUnitErr_PropertyNotWritable },
        { "integer samples", [&] { return setFormat (u, kAudioUnitScope_Input, 0, int16); }, kAudioUnitErr_FormatNotSupported },
        { "sizes that disagree", [&] { return setFormat (u, kAudioUnitScope_Input, 0, inconsistent); }, kAudioUnitErr_FormatNotSupported },
        { "format on the global scope", [&] { return getProperty (u, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, readBack); },
          kAudioUnitErr_InvalidScope },
        { "format of bus 2", [&] { return getProperty (u, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 2, readBack); },
          kAudioUnitErr_InvalidElement },
        { "format in too small a buffer",
          [&] { return AudioUnitGetProperty (u, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 1, &readBack, &tooSmall); },
          kAudio_ParamError },
        { "format of the wrong size",
          [&] { return AudioUnitSetProperty (u, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &in, sizeof (in) - 4); },
          kAudioUnitErr_InvalidPropertyValue },
        { "EnableIO on the input scope of element 0",
          [&] { return setProperty<UInt32> (u, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 0, 1); }, kAudioUnitErr_InvalidElement },
        { "EnableIO on the global scope",
          [&] { return setProperty<UInt32> (u, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Global, 0, 1); }, kAudioUnitErr_InvalidScope },
        { "a device that is not one",
          [&] { return setProperty (u, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, notADevice); },
          kAudioOutputUnitErr_InvalidDevice },
        { "a device id that names nothing",
          [&] { return setProperty<AudioObjectID> (u, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, 999); },
          kAudioOutputUnitErr_InvalidDevice },
        { "current device on element 1",
          [&] { return setProperty (u, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 1, duplex); }, kAudioUnitErr_InvalidElement },
        { "a channel map of half an entry",
          [&] { return AudioUnitSetProperty (u, kAudioOutputUnitProperty_ChannelMap, kAudioUnitScope_Output, 1, map.data(), 6); },
          kAudioUnitErr_InvalidPropertyValue },
        { "a channel map entry below -1", [&] { return setChannelMap (u, kAudioUnitScope_Output, 1, { 0, -2 }); }, kAudioUnitErr_InvalidPropertyValue },
        { "a channel map of element 2", [&] { return setChannelMap (u, kAudioUnitScope_Output, 2, { 0 }); }, kAudioUnitErr_InvalidElement },
        { "bus count of the HAL unit", [&] { return setProperty<UInt32> (u, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, 3); },
          kAudioUnitErr_PropertyNotWritable },
        { "metering on the HAL unit", [&] { return setProperty<UInt32> (u, kAudioUnitProperty_MeteringMode, kAudioUnitScope_Input, 0, 1); },
          kAudioUnitErr_InvalidProperty },
        { "reading a write-only callback",
          [&] {
              AURenderCallbackStruct cb {};
              return getProperty (u, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0, cb);
          },
          kAudioUnitErr_InvalidProperty },
        { "a render callback on input bus 1",
          [&] { return setProperty (u, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 1, AURenderCallbackStruct {}); },
          kAudioUnitErr_InvalidElement },
        { "a parameter of the HAL unit",
          [&] { return AudioUnitSetParameter (u, kMatrixMixerParam_Volume, kAudioUnitScope_Global, 0, 1.0f, 0); }, kAudioUnitErr_InvalidParameter },
        { "no unit", [&] { return setProperty<UInt32> (nullptr, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, 1); },
          kAudio_ParamError },
    };
    // EXPECT keeps going after a failing row, and the row's text says which call it was.
    for (const auto& c : cases)
        EXPECT_EQ (c.call(), c.expected) << c.what;
    EXPECT_EQ (getFormat (u, kAudioUnitScope_Output, 1).mBytesPerFrame, 8u); // the accepted interleaved format stands

    ASSERT_EQ (AUGraphInitialize (g.graph), noErr);
    // These three settings were accepted before initialisation. Now they are refused whatever the
    // value: even selecting the device that is already current fails.
    EXPECT_EQ (setProperty<UInt32> (u, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, 0), kAudioUnitErr_Initialized);
    EXPECT_EQ (setFormat (u, kAudioUnitScope_Output, 1, in), kAudioUnitErr_Initialized);
    EXPECT_EQ (setProperty (u, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, duplex), kAudioUnitErr_Initialized);
}

// Each row gets a graph of its own, so no setting leaks into the next. The setters have to accept
// even combinations that can't work, since counts and maps are only compared with the device when
// the graph is initialised.
TEST_F (AudioToolboxTest, HALUnitInitialisationChecksChannelCountsAndMaps)
{
    const auto duplex = casim::addDevice (device ("duplex", { 4 }, { 2 }));
    const auto inputOnly = casim::addDevice (device ("mic", { 1 }, {}));
    const auto f = canonical (1);
    struct Case
    {
        const char* what;
        AudioObjectID device;
        bool input, output;
        // Client input is the output scope of element 1, where captured samples leave the unit;
        // client output is the input scope of element 0, where samples to be played enter it.
        UInt32 clientIn, clientOut;          // 0: leave the default
        // An input map has an entry per client channel naming a device channel. An output map has
        // an entry per device channel naming a client channel. An entry of -1 names no channel.
        std::vector<SInt32> inMap, outMap; // empty: none
        OSStatus expected;
    };
    // The duplex device has 4 inputs and 2 outputs. With two client inputs { 3, -1 } fits, { 3 }
    // is one entry short and { 3, 4 } names a fifth device channel. For output the limit is the
    // device: { -1 } may be shorter than its two channels, { -1, 0, 0 } is too long, and { 0, 1 }
    // names a second client channel where there is one.
    const Case cases[] = {
        { "defaults", duplex, true, true, 0, 0, {}, {}, noErr },
        { "fewer client channels than the device has", duplex, true, true, 2, 1, {}, {}, noErr },
        { "more client input channels than the device has", duplex, true, false, 5, 0, {}, {}, kAudioUnitErr_FailedInitialization },
        { "more client output channels than the device has", duplex, false, true, 0, 3, {}, {}, kAudioUnitErr_FailedInitialization },
        { "an input map entry per client channel", duplex, true, false, 2, 0, { 3, -1 }, {}, noErr },
        { "an input map shorter than the client", duplex, true, false, 2, 0, { 3 }, {}, kAudioUnitErr_FailedInitialization },
        { "an input map naming a channel the device lacks", duplex, true, false, 2, 0, { 3, 4 }, {}, kAudioUnitErr_FailedInitialization },
        { "an output map shorter than the device", duplex, false, true, 0, 1, {}, { -1 }, noErr },
        { "an output map longer than the device", duplex, false, true, 0, 1, {}, { -1, 0, 0 }, kAudioUnitErr_FailedInitialization },
        { "an output map naming a client channel that is not there", duplex, false, true, 0, 1, {}, { 0, 1 },
          kAudioUnitErr_FailedInitialization },
        { "output on a device without outputs", inputOnly, true, true, 0, 0, {}, {}, kAudioUnitErr_FailedInitialization },
        { "neither direction", duplex, false, false, 0, 0, {}, {}, kAudioUnitErr_FailedInitialization },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Graph g;
        // The device is chosen first, so that a row with a count of 0 keeps the client format
        // derived from it.
        ASSERT_EQ (g.useDevice (c.device, c.input, c.output), noErr);
        if (c.clientIn > 0)
        {
            ASSERT_EQ (setFormat (g.halUnit, kAudioUnitScope_Output, 1, nonInterleaved (f, c.clientIn)), noErr);
        }
        if (c.clientOut > 0)
        {
            ASSERT_EQ (setFormat (g.halUnit, kAudioUnitScope_Input, 0, nonInterleaved (f, c.clientOut)), noErr);
        }
        // An empty vector stands for no call at all, so the unit keeps its default map; it isn't
        // sent as a map of zero length.
        if (! c.inMap.empty())
        {
            ASSERT_EQ (setChannelMap (g.halUnit, kAudioUnitScope_Output, 1, c.inMap), noErr);
        }
        if (! c.outMap.empty())
        {
            ASSERT_EQ (setChannelMap (g.halUnit, kAudioUnitScope_Input, 0, c.outMap), noErr);
        }
        // The only step of a row that may fail; the set-up above is asserted to succeed.
        EXPECT_EQ (AUGraphInitialize (g.graph), c.expected);
    }

    // A client rate other than the device's is accepted (the samples pass without conversion).
    Graph otherRate;
    ASSERT_EQ (otherRate.useDevice (duplex, true, true), noErr);
    auto slow = canonical (2);
    slow.mSampleRate = 44100.0;
    ASSERT_EQ (setFormat (otherRate.halUnit, kAudioUnitScope_Output, 1, slow), noErr);
    ASSERT_EQ (setFormat (otherRate.halUnit, kAudioUnitScope_Input, 0, slow), noErr);
    EXPECT_EQ (AUGraphInitialize (otherRate.graph), noErr);
    // The device side still reports 48000, so setting 44100 on the client side has not changed the
    // device's rate.
    EXPECT_EQ (getFormat (otherRate.halUnit, kAudioUnitScope_Input, 1).mSampleRate, kRate);

    // A device that died cannot be initialised on.
    casim::setDeviceAlive ("duplex", false);
    Graph dead;
    // Selecting the dead device still works, unlike an ID that names nothing, which is refused at
    // once. Whether the device is alive only counts at initialisation.
    ASSERT_EQ (dead.useDevice (duplex, true, true), noErr);
    EXPECT_EQ (AUGraphInitialize (dead.graph), kAudioOutputUnitErr_InvalidDevice);
}

namespace
{
/** A matrix mixer alone, 2 + 1 input channels on two buses and 2 + 1 output channels on two. */
struct Mixer : Graph
{
    // The base class has opened the graph without a HAL node, so mixerUnit exists but is
    // uninitialised and its buses can still be changed. A test initialises the graph itself.
    Mixer()
        : Graph (false, true)
    {
        for (auto scope : { kAudioUnitScope_Input, kAudioUnitScope_Output })
        {
            // The bus count has to come first: a format for bus 1 is refused with an invalid
            // element while that bus doesn't exist.
            EXPECT_EQ (setProperty<UInt32> (mixerUnit, kAudioUnitProperty_ElementCount, scope, 0, 2), noErr);
            EXPECT_EQ (setFormat (mixerUnit, scope, 0, canonical (2)), noErr);
            EXPECT_EQ (setFormat (mixerUnit, scope, 1, canonical (1)), noErr);
        }
    }
    // For the input and output scopes element is a channel counted across the buses, not a bus:
    // input 2 is the single channel of bus 1. On the global scope it is a crosspoint, or
    // 0xFFFFFFFF for the master volume.
    OSStatus volume (AudioUnitScope scope, AudioUnitElement element, float value)
    {
        return AudioUnitSetParameter (mixerUnit, kMatrixMixerParam_Volume, scope, element, value, 0);
    }
    OSStatus read (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element, float& value)
    {
        return AudioUnitGetParameter (mixerUnit, id, scope, element, &value);
    }
};
} // namespace

TEST_F (AudioToolboxTest, MatrixMixerParametersAndPropertiesCheckTheirAddresses)
{
    Mixer m;
    float value = -1.0f;
    // Parameters can't be read until the unit is initialised, even at an address that is valid
    // later.
    EXPECT_EQ (m.read (kMatrixMixerParam_Volume, kAudioUnitScope_Input, 0, value), kAudioUnitErr_Uninitialized);
    EXPECT_EQ (setFormat (m.mixerUnit, kAudioUnitScope_Input, 0, nonInterleaved (canonical (2), 2)), noErr);
    auto interleaved = canonical (2);
    interleaved.mFormatFlags &= ~(UInt32) kAudioFormatFlagIsNonInterleaved;
    // Two channels of 4 bytes make 8, so the sizes agree and the interleaving alone is refused.
    // The HAL unit's client side accepts such a format.
    interleaved.mBytesPerFrame = interleaved.mBytesPerPacket = 8;
    EXPECT_EQ (setFormat (m.mixerUnit, kAudioUnitScope_Input, 0, interleaved), kAudioUnitErr_FormatNotSupported);
    // A refused count leaves the two buses as they were, which the three input channels in the
    // table below depend on.
    EXPECT_EQ (setProperty<UInt32> (m.mixerUnit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, 65), kAudioUnitErr_InvalidPropertyValue);
    // Metering is switched for a whole scope through element 0, so bus 1 is refused although it
    // exists.
    EXPECT_EQ (setProperty<UInt32> (m.mixerUnit, kAudioUnitProperty_MeteringMode, kAudioUnitScope_Input, 1, 1), kAudioUnitErr_InvalidElement);
    EXPECT_EQ (setProperty<UInt32> (m.mixerUnit, kAudioUnitProperty_MeteringMode, kAudioUnitScope_Group, 0, 1), kAudioUnitErr_InvalidScope);
    UInt32 count = 0;
    EXPECT_EQ (getProperty (m.mixerUnit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, count), noErr);
    EXPECT_EQ (count, 2u);
    EXPECT_EQ (setFormat (m.mixerUnit, kAudioUnitScope_Output, 2, canonical (1)), kAudioUnitErr_InvalidElement);
    ASSERT_EQ (AUGraphInitialize (m.graph), noErr);
    EXPECT_EQ (setProperty<UInt32> (m.mixerUnit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, 1), kAudioUnitErr_Initialized);

    // Three input and three output channels: elements 0..2 exist, 3 does not.
    struct Case
    {
        const char* what;
        AudioUnitParameterID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        // Kept apart because meters can be read but not set. A write to a meter reports an invalid
        // parameter even where scope or element is wrong too, while a read reports the scope or
        // element.
        OSStatus read, write;
    };
    // A crosspoint has its input in the upper 16 bits and its output in the lower 16: (2 << 16) |
    // 2 is input 2 to output 2, 3 << 16 is input 3 to output 0, and a plain 3 is input 0 to output
    // 3.
    const Case cases[] = {
        { "master", kMatrixMixerParam_Volume, kAudioUnitScope_Global, 0xFFFFFFFF, noErr, noErr },
        { "last crosspoint", kMatrixMixerParam_Volume, kAudioUnitScope_Global, (2 << 16) | 2, noErr, noErr },
        { "crosspoint from input 3", kMatrixMixerParam_Volume, kAudioUnitScope_Global, 3 << 16, kAudioUnitErr_InvalidElement,
          kAudioUnitErr_InvalidElement },
        { "crosspoint to output 3", kMatrixMixerParam_Volume, kAudioUnitScope_Global, 3, kAudioUnitErr_InvalidElement, kAudioUnitErr_InvalidElement },
        { "input 2", kMatrixMixerParam_Volume, kAudioUnitScope_Input, 2, noErr, noErr },
        { "input 3", kMatrixMixerParam_Volume, kAudioUnitScope_Input, 3, kAudioUnitErr_InvalidElement, kAudioUnitErr_InvalidElement },
        { "output 3", kMatrixMixerParam_Volume, kAudioUnitScope_Output, 3, kAudioUnitErr_InvalidElement, kAudioUnitErr_InvalidElement },
        { "group scope", kMatrixMixerParam_Volume, kAudioUnitScope_Group, 0, kAudioUnitErr_InvalidScope, kAudioUnitErr_InvalidScope },
        { "unknown parameter", 1234, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidParameter, kAudioUnitErr_InvalidParameter },
        { "pre meter", kMatrixMixerParam_PreAveragePowerLinear, kAudioUnitScope_Input, 2, noErr, kAudioUnitErr_InvalidParameter },
        { "pre meter of an output", kMatrixMixerParam_PreAveragePowerLinear, kAudioUnitScope_Output, 0, kAudioUnitErr_InvalidScope,
          kAudioUnitErr_InvalidParameter },
        { "post meter 3", kMatrixMixerParam_PostAveragePowerLinear, kAudioUnitScope_Output, 3, kAudioUnitErr_InvalidElement,
          kAudioUnitErr_InvalidParameter },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (m.read (c.id, c.scope, c.element, value), c.read) << c.what;
        EXPECT_EQ (AudioUnitSetParameter (m.mixerUnit, c.id, c.scope, c.element, 0.5f, 0), c.write) << c.what;
    }
    // The address is valid here, so the refusal is for the value, which isn't a number.
    EXPECT_EQ (m.volume (kAudioUnitScope_Input, 0, std::nanf ("")), kAudio_ParamError);

    // Buses at different rates cannot be mixed.
    Graph rates (false, true);
    auto slow = canonical (2);
    slow.mSampleRate = 44100.0;
    ASSERT_EQ (setFormat (rates.mixerUnit, kAudioUnitScope_Input, 0, canonical (2)), noErr);
    // Each format is accepted by itself; the rates of 48000 and 44100 are only compared when the
    // graph is initialised.
    ASSERT_EQ (setFormat (rates.mixerUnit, kAudioUnitScope_Output, 0, slow), noErr);
    EXPECT_EQ (AUGraphInitialize (rates.graph), kAudioUnitErr_FormatNotSupported);
}

// Feeds three input channels from two callbacks, gives each gain stage its own values, and
// compares samples and meters with the same arithmetic done in double.
TEST_F (AudioToolboxTest, MatrixMixerMixesEveryInputChannelIntoEveryOutputChannel)
{
    Mixer m;
    // The unit is handed pointers to these, so they have to stay in place while it renders. The
    // peaks are 0.1 and 0.2 on bus 0 and 0.3 on bus 1.
    Source first { 2, 0.1f }, second { 1, 0.3f };
    ASSERT_EQ (setProperty (m.mixerUnit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, AURenderCallbackStruct { Source::render, &first }),
               noErr);
    ASSERT_EQ (setProperty (m.mixerUnit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 1, AURenderCallbackStruct { Source::render, &second }),
               noErr);
    for (auto scope : { kAudioUnitScope_Input, kAudioUnitScope_Output })
        ASSERT_EQ (setProperty<UInt32> (m.mixerUnit, kAudioUnitProperty_MeteringMode, scope, 0, 1), noErr);
    // Has to come after the callbacks and metering are set and before the volumes, as parameters
    // are refused on an uninitialised unit.
    ASSERT_EQ (AUGraphInitialize (m.graph), noErr);

    const float master = 0.5f, input[3] = { 1.0f, 0.5f, 2.0f }, output[3] = { 1.0f, 0.25f, 0.5f };
    // No pair of mirrored entries is equal, for example 0.0 from input 0 to output 1 but 0.5 from
    // input 1 to output 0, so swapped indices would show in the result.
    const float crosspoint[3][3] = { { 1.0f, 0.0f, 0.3f }, { 0.5f, 1.0f, 0.0f }, { 0.0f, 0.75f, 1.0f } }; // [input][output]
    ASSERT_EQ (m.volume (kAudioUnitScope_Global, 0xFFFFFFFF, master), noErr);
    for (UInt32 i = 0; i < 3; ++i)
    {
        ASSERT_EQ (m.volume (kAudioUnitScope_Input, i, input[i]), noErr);
        ASSERT_EQ (m.volume (kAudioUnitScope_Output, i, output[i]), noErr);
        for (UInt32 o = 0; o < 3; ++o)
            ASSERT_EQ (m.volume (kAudioUnitScope_Global, (i << 16) | o, crosspoint[i][o]), noErr);
    }
    // Turns a channel number counted across the buses into a source and its own channel: 0 and 1
    // belong to first, and 2 is channel 0 of second.
    auto in = [&] (UInt32 i, UInt32 f) { return (double) (i < 2 ? Source::sample (i, f, first.base) : Source::sample (0, f, second.base)); };
    // For output 0 the sum is 1 * 1 * in0 + 0.5 * 0.5 * in1 + 2 * 0 * in2. Times the master 0.5
    // and output gain 1 this peaks at 0.5 * (0.1 + 0.05) = 0.075.
    auto expected = [&] (UInt32 o, UInt32 f)
    {
        double sum = 0.0;
        for (UInt32 i = 0; i < 3; ++i)
            sum += (double) input[i] * crosspoint[i][o] * in (i, f);
        return (double) master * output[o] * sum;
    };

    const AudioTimeStamp stamp {};
    const UInt32 frames = 300;
    // Bus 0 (outputs 0 and 1) into buffers the unit supplies; bus 1 (output 2) into the caller's.
    std::vector<uint8_t> storage (sizeof (AudioBufferList) + sizeof (AudioBuffer));
    // AudioBufferList declares room for one buffer, so the storage adds a second AudioBuffer for
    // the two channels of bus 0.
    auto* list = reinterpret_cast<AudioBufferList*> (storage.data());
    list->mNumberBuffers = 2;
    // A null mData asks the unit to point the buffer at its own memory. The samples are compared
    // only after bus 1 has been rendered as well, so that memory must still hold bus 0's output
    // then.
    list->mBuffers[0] = list->mBuffers[1] = { 1, 0, nullptr };
    ASSERT_EQ (AudioUnitRender (m.mixerUnit, nullptr, &stamp, 0, frames, list), noErr);
    std::vector<float> third (frames);
    AudioBufferList single { 1, { { 1, frames * 4, third.data() } } };
    ASSERT_EQ (AudioUnitRender (m.mixerUnit, nullptr, &stamp, 1, frames, &single), noErr);
    const float* out[3] = { static_cast<float*> (list->mBuffers[0].mData), static_cast<float*> (list->mBuffers[1].mData), third.data() };
    EXPECT_EQ (list->mBuffers[0].mDataByteSize, frames * 4);
    for (UInt32 o = 0; o < 3; ++o)
        for (UInt32 f = 0; f < frames; ++f)
            ASSERT_NEAR (out[o][f], expected (o, f), 1e-6) << "output " << o << " frame " << f;

    for (UInt32 c = 0; c < 3; ++c)
    {
        double pre = 0.0, post = 0.0;
        for (UInt32 f = 0; f < frames; ++f)
        {
            // The meters report the mean square over the rendered frames. The pre value is taken
            // before the input volume, hence the bare source samples; the post value includes the
            // output and master volumes.
            pre += in (c, f) * in (c, f) / frames;
            post += expected (c, f) * expected (c, f) / frames;
        }
        float value = -1.0f;
        ASSERT_EQ (m.read (kMatrixMixerParam_PreAveragePowerLinear, kAudioUnitScope_Input, c, value), noErr);
        // The tolerance scales with the level, because the powers of the channels differ widely
        // and a fixed one would be loose for the quiet ones.
        EXPECT_NEAR (value, pre, pre * 1e-5) << c;
        ASSERT_EQ (m.read (kMatrixMixerParam_PostAveragePowerLinear, kAudioUnitScope_Output, c, value), noErr);
        EXPECT_NEAR (value, post, post * 1e-5) << c;
    }

    // Render requests the unit cannot serve.
    std::vector<float> small (8);
    AudioBufferList tooSmall { 1, { { 1, 8 * 4, small.data() } } };
    // Nine frames need 36 bytes and the buffer has 32, so the request is one frame too long.
    EXPECT_EQ (AudioUnitRender (m.mixerUnit, nullptr, &stamp, 1, 9, &tooSmall), kAudio_ParamError);
    EXPECT_EQ (AudioUnitRender (m.mixerUnit, nullptr, &stamp, 0, 8, &tooSmall), kAudio_ParamError); // one buffer for two channels
    EXPECT_EQ (AudioUnitRender (m.mixerUnit, nullptr, &stamp, 2, 8, &tooSmall), kAudioUnitErr_InvalidElement);
    // The limit is 4096 frames. The buffer is too small for this request as well, but the frame
    // count is what gets reported.
    EXPECT_EQ (AudioUnitRender (m.mixerUnit, nullptr, &stamp, 1, 4097, &single), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ (AudioUnitRender (m.mixerUnit, nullptr, nullptr, 1, 8, &tooSmall), kAudio_ParamError);
    // Without a callback or connection the graph still initialises, and the missing input is
    // reported only on rendering. The request itself fits, as 8 frames fill the 32 bytes exactly.
    // Once uninitialised, the same call reports that state instead.
    Mixer unfed;
    ASSERT_EQ (AUGraphInitialize (unfed.graph), noErr);
    EXPECT_EQ (AudioUnitRender (unfed.mixerUnit, nullptr, &stamp, 1, 8, &tooSmall), kAudioUnitErr_NoConnection);
    ASSERT_EQ (AUGraphUninitialize (unfed.graph), noErr);
    EXPECT_EQ (AudioUnitRender (unfed.mixerUnit, nullptr, &stamp, 1, 8, &tooSmall), kAudioUnitErr_Uninitialized);
}
