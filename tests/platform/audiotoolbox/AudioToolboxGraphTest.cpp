// Graphs driving the HAL output unit and the matrix mixer on the simulated HAL: the relays' and
// meters' shapes, sample by sample in manual mode, their teardown and their text dump.
#include "AudioToolboxTestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

using namespace au_test;

namespace
{
// Builds graphs on simulated devices, runs them cycle by cycle and compares what the devices
// recorded with values computed from the same test signals. In manual mode a buffer captured in
// one cycle is heard two buffers later, and most expected values rest on that shift. A test adds
// its devices, wires the graph, picks the device, sets formats and initialises before it sets any
// volume, because the mixer refuses its parameters until then. The fixture fails a test whose
// render path broke the real-time rules while the check was on.
double meanSquare (const std::function<double (int64_t)>& sample, int64_t from, int64_t to)
{
    double sum = 0.0;
    for (int64_t t = from; t < to; ++t)
        sum += sample (t) * sample (t);
    // The range is half open and must not be empty. A sine of amplitude a gives about a * a / 2,
    // so 0.5 gives 0.125, which is why some level checks below use 0.1 as their floor.
    return sum / (double) (to - from);
}

/** The mixer relay's graph: the device's input through the matrix mixer back to its output. */
struct MixerRelay : Graph
{
    // Leaves the graph wired and formatted but not initialised, so that a test can look at it
    // before that step or choose when to take it. The device has to be chosen before the formats,
    // since those are read from its side of the HAL unit.
    explicit MixerRelay (AudioObjectID device)
        : Graph (true, true)
    {
        EXPECT_EQ (AUGraphConnectNodeInput (graph, halNode, 1, mixerNode, 0), noErr);
        EXPECT_EQ (AUGraphConnectNodeInput (graph, mixerNode, 0, halNode, 0), noErr);
        EXPECT_EQ (useDevice (device, true, true), noErr);
        for (auto scope : { kAudioUnitScope_Input, kAudioUnitScope_Output })
        {
            // One bus on each side carries all channels, so the elements used later for input and
            // output volumes are channel numbers, not buses.
            EXPECT_EQ (setProperty<UInt32> (mixerUnit, kAudioUnitProperty_ElementCount, scope, 0, 1), noErr);
            EXPECT_EQ (setProperty<UInt32> (mixerUnit, kAudioUnitProperty_MeteringMode, scope, 0, 1), noErr);
        }
        // Input scope of bus 1 is the device's side and output scope the graph's side. The
        // device's channel count is kept and only the layout changes, then both ends of the
        // connection get the same format, without which initialising fails.
        const auto in = nonInterleaved (getFormat (halUnit, kAudioUnitScope_Input, 1), getFormat (halUnit, kAudioUnitScope_Input, 1).mChannelsPerFrame);
        EXPECT_EQ (setFormat (halUnit, kAudioUnitScope_Output, 1, in), noErr);
        EXPECT_EQ (setFormat (mixerUnit, kAudioUnitScope_Input, 0, in), noErr);
        // The same for playback, with the scopes swapped: on bus 0 the device is on the output
        // side and the graph on the input side.
        const auto out = nonInterleaved (getFormat (halUnit, kAudioUnitScope_Output, 0), getFormat (halUnit, kAudioUnitScope_Output, 0).mChannelsPerFrame);
        EXPECT_EQ (setFormat (mixerUnit, kAudioUnitScope_Output, 0, out), noErr);
        EXPECT_EQ (setFormat (halUnit, kAudioUnitScope_Input, 0, out), noErr);
    }

    // The scope decides what the element means: in global scope 0xFFFFFFFF is the master and
    // (input << 16) | output a crosspoint, in input or output scope it is a channel.
    void volume (AudioUnitScope scope, AudioUnitElement element, float value)
    {
        EXPECT_EQ (AudioUnitSetParameter (mixerUnit, kMatrixMixerParam_Volume, scope, element, value, 0), noErr);
    }
    float meter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element)
    {
        // A mean power is never negative, so a read that fails leaves a value that cannot pass for
        // a level.
        AudioUnitParameterValue value = -1.0f;
        EXPECT_EQ (AudioUnitGetParameter (mixerUnit, id, scope, element, &value), noErr);
        return value;
    }
};

struct GraphTest : AudioToolboxTest
{
    void SetUp() override
    {
        AudioToolboxTest::SetUp();
        // Under a sanitizer the graphs still run, only their real-time check stands aside.
        if (! casim::realTimeCheckStandsAside())
        {
            // Without a working check, a count of zero violations would prove nothing.
            ASSERT_TRUE (casim::realTimeCheckAvailable());
        }
    }
    void TearDown() override
    {
        // Holds for every test of this fixture, so a test has only to turn the check on before its
        // cycles run.
        EXPECT_EQ (casim::realTimeViolations(), 0u);
        AudioToolboxTest::TearDown();
    }
};
} // namespace

TEST_F (GraphTest, MixerRelayMovesASineThroughTheMatrixWithItsVolumesAndMeters)
{
    casim::addDevice (device ("mic", { 2 }, {}));
    casim::addDevice (device ("speakers", {}, { 2 }));
    const casim::Signal signals[] = { casim::Signal::sine (1000.0, 0.5f), casim::Signal::sine (440.0, 0.25f) };
    casim::setInputSignal ("mic", 0, signals[0]);
    casim::setInputSignal ("mic", 1, signals[1]);
    // The HAL unit works on a single device, so the aggregate joins the microphone's input and the
    // speakers' output into one.
    const auto aggregate = makeAggregate ("relay", { "speakers", "mic" }, "mic");

    MixerRelay relay (aggregate);
    float level = -1.0f;
    // Reading a volume is refused until the mixer is initialised, so the same call is made again
    // after that step.
    EXPECT_EQ (AudioUnitGetParameter (relay.mixerUnit, kMatrixMixerParam_Volume, kAudioUnitScope_Global, 0xFFFFFFFF, &level),
               kAudioUnitErr_Uninitialized);
    ASSERT_EQ (AUGraphInitialize (relay.graph), noErr);
    EXPECT_EQ (AudioUnitGetParameter (relay.mixerUnit, kMatrixMixerParam_Volume, kAudioUnitScope_Global, 0xFFFFFFFF, &level), noErr);
    EXPECT_EQ (level, 0.0f); // every volume starts at 0

    const float master = 0.8f, input[] = { 1.0f, 0.5f }, output[] = { 1.0f, 0.5f };
    // The two off-diagonal values differ, so a matrix read with input and output swapped would
    // give wrong samples.
    const float crosspoint[2][2] = { { 1.0f, 0.25f }, { 0.5f, 0.0f } }; // [input][output]
    relay.volume (kAudioUnitScope_Global, 0xFFFFFFFF, master);
    for (UInt32 c = 0; c < 2; ++c)
    {
        relay.volume (kAudioUnitScope_Input, c, input[c]);
        relay.volume (kAudioUnitScope_Output, c, output[c]);
        for (UInt32 o = 0; o < 2; ++o)
            relay.volume (kAudioUnitScope_Global, (c << 16) | o, crosspoint[c][o]);
    }

    // Recording starts before the graph does, so the silence at the beginning is part of what is
    // compared.
    ASSERT_TRUE (casim::startRecording ("speakers", 8 * kFrames));
    casim::setRealTimeCheck (true);
    ASSERT_EQ (AUGraphStart (relay.graph), noErr);
    EXPECT_EQ (casim::ioProcCount (aggregate), 1u);
    casim::advanceFrames (8 * kFrames);

    // Nothing was captured before time 0, so the signal counts as silence there; this gives the
    // first two buffers of output their expected zeros.
    auto in = [&] (UInt32 c, int64_t t) { return t < 0 ? 0.0 : (double) signals[c].sampleAt ((double) t, kRate); };
    auto expected = [&] (UInt32 o, int64_t t) // a copy through the device comes out two buffers later
    {
        double sum = 0.0;
        for (UInt32 i = 0; i < 2; ++i)
            sum += (double) input[i] * crosspoint[i][o] * in (i, t - 2 * kFrames);
        return (double) master * output[o] * sum;
    };
    const auto rec = casim::recording ("speakers");
    ASSERT_EQ (rec.channels.size(), 2u);
    ASSERT_EQ (rec.channels[0].size(), 8u * kFrames);
    const auto start = (int64_t) rec.startSampleTime;
    // The mixer works in float and the expected value in double, hence a small tolerance and not
    // an exact match.
    for (UInt32 o = 0; o < 2; ++o)
        for (size_t k = 0; k < rec.channels[o].size(); ++k)
            ASSERT_NEAR (rec.channels[o][k], expected (o, start + (int64_t) k), 1e-6) << "output " << o << " sample " << k;

    // The last cycle read inputs [7B, 8B) and wrote what the device plays at [9B, 10B).
    for (UInt32 c = 0; c < 2; ++c)
    {
        const double pre = meanSquare ([&] (int64_t t) { return in (c, t); }, 7 * kFrames, 8 * kFrames);
        // The expected output already looks two buffers back, so the range [9B, 10B) rests on the
        // same captured buffer as the input meter's [7B, 8B).
        const double post = meanSquare ([&] (int64_t t) { return expected (c, t); }, 9 * kFrames, 10 * kFrames);
        EXPECT_NEAR (relay.meter (kMatrixMixerParam_PreAveragePowerLinear, kAudioUnitScope_Input, c), pre, pre * 1e-5);
        EXPECT_NEAR (relay.meter (kMatrixMixerParam_PostAveragePowerLinear, kAudioUnitScope_Output, c), post, post * 1e-5);
    }

    // Volumes change while the graph runs.
    relay.volume (kAudioUnitScope_Global, 0xFFFFFFFF, 0.0f);
    casim::advanceFrames (3 * kFrames);
    // The output meter sits behind the volumes and falls to exactly 0 with the master. The input
    // meter sits in front of them and still shows the 0.5 sine, about 0.125.
    EXPECT_EQ (relay.meter (kMatrixMixerParam_PostAveragePowerLinear, kAudioUnitScope_Output, 0), 0.0f);
    EXPECT_GT (relay.meter (kMatrixMixerParam_PreAveragePowerLinear, kAudioUnitScope_Input, 0), 0.1f);
}

TEST_F (GraphTest, ChannelMapsReorderAndSilenceChannelsAndChangeWhileRunning)
{
    // A relay of one unit whose captured input feeds its own output, on a device with two input streams.
    casim::addDevice (device ("source", { 2, 2 }, {}));
    casim::addDevice (device ("listen", {}, { 4 }));
    std::vector<casim::Signal> signals;
    for (int c = 0; c < 4; ++c)
    {
        // Every channel has its own frequency and level, 300 Hz at 0.2 up to 900 Hz at 0.5, so a
        // sample tells which channel it came from.
        signals.push_back (casim::Signal::sine (300.0 + 200.0 * c, 0.2f + 0.1f * (float) c));
        casim::setInputSignal ("source", c, signals.back());
    }
    const auto aggregate = makeAggregate ("ld-relay", { "source", "listen" }, "source");

    // No mixer is involved: bus 1 of the HAL unit feeds bus 0 of the same unit.
    Graph relay;
    ASSERT_EQ (AUGraphConnectNodeInput (relay.graph, relay.halNode, 1, relay.halNode, 0), noErr);
    ASSERT_EQ (relay.useDevice (aggregate, true, true), noErr);
    const auto deviceInput = getFormat (relay.halUnit, kAudioUnitScope_Input, 1);
    EXPECT_EQ (deviceInput.mChannelsPerFrame, 4u);
    EXPECT_NE (deviceInput.mFormatFlags & kAudioFormatFlagIsNonInterleaved, 0u); // two streams: a buffer per channel
    // The graph's side has two channels and the device four each way, so the maps below decide
    // which ones are used.
    const auto client = nonInterleaved (deviceInput, 2);
    ASSERT_EQ (setFormat (relay.halUnit, kAudioUnitScope_Output, 1, client), noErr);
    ASSERT_EQ (setFormat (relay.halUnit, kAudioUnitScope_Input, 0, client), noErr);
    // On the capture side the map has one entry per client channel, naming a device channel. On
    // the playback side it has one per device channel, naming a client channel, with -1 for
    // silence. Together they lead input 2 to output 2 and input 0 to output 1.
    ASSERT_EQ (setChannelMap (relay.halUnit, kAudioUnitScope_Output, 1, { 2, 0 }), noErr);      // client 0 <- 2, 1 <- 0
    ASSERT_EQ (setChannelMap (relay.halUnit, kAudioUnitScope_Input, 0, { -1, 1, 0, -1 }), noErr); // device 1 <- client 1, 2 <- client 0
    ASSERT_EQ (AUGraphInitialize (relay.graph), noErr);

    ASSERT_TRUE (casim::startRecording ("listen", 8 * kFrames));
    casim::setRealTimeCheck (true);
    ASSERT_EQ (AUGraphStart (relay.graph), noErr);
    casim::advanceFrames (4 * kFrames);
    // A new map of the same size applies from the next cycle; another size is refused while running.
    ASSERT_EQ (setChannelMap (relay.halUnit, kAudioUnitScope_Output, 1, { 3, 1 }), noErr);
    EXPECT_EQ (setChannelMap (relay.halUnit, kAudioUnitScope_Output, 1, { 3, 1, 0 }), kAudioUnitErr_InvalidPropertyValue);
    // The size is right here, but device channels run from 0 to 3, so 4 is out of range. Neither
    // refused map may disturb the one in force, { 3, 1 }, as the samples below show.
    EXPECT_EQ (setChannelMap (relay.halUnit, kAudioUnitScope_Output, 1, { 3, 4 }), kAudioUnitErr_InvalidPropertyValue);
    casim::advanceFrames (4 * kFrames);

    const auto rec = casim::recording ("listen");
    ASSERT_EQ (rec.channels.size(), 4u);
    for (size_t k = 0; k < rec.channels[0].size(); ++k)
    {
        const int64_t t = (int64_t) rec.startSampleTime + (int64_t) k;
        const int64_t source = t - 2 * kFrames;
        // The map changed after four cycles, so it affects what was captured from 4B on, heard
        // from 6B on. Output 1 then carries input 1 and output 2 carries input 3.
        const bool remapped = source >= 4 * kFrames; // cycles after the change
        auto in = [&] (int c) { return source < 0 ? 0.0f : signals[(size_t) c].sampleAt ((double) source, kRate); };
        ASSERT_EQ (rec.channels[0][k], 0.0f) << k;
        // The samples are only copied, with no volume applied, so they must match exactly.
        ASSERT_EQ (rec.channels[1][k], in (remapped ? 1 : 0)) << k;
        ASSERT_EQ (rec.channels[2][k], in (remapped ? 3 : 2)) << k;
        ASSERT_EQ (rec.channels[3][k], 0.0f) << k;
    }
}

TEST_F (GraphTest, RenderCallbackPullsCapturedInputThroughTheUnit)
{
    // The microphone pages' duplex unit: two mapped input channels in, one mapped output channel out.
    const auto mic = casim::addDevice (device ("mic", { 3 }, { 3 }));
    const auto tone = casim::Signal::sine (700.0, 0.5f);
    casim::setInputSignal ("mic", 2, tone);
    casim::setInputSignal ("mic", 0, casim::Signal::sine (100.0, 0.1f));

    struct Duplex
    {
        AudioUnit unit = nullptr;
        // AudioBufferList has room for one buffer in itself, so a second AudioBuffer is added to
        // its size. The storage is made before IO starts, as the callback must not allocate.
        std::vector<uint8_t> listStorage = std::vector<uint8_t> (sizeof (AudioBufferList) + sizeof (AudioBuffer));
        // These starting values differ from the expected results, so the checks after the run fail
        // if the callback was never called.
        OSStatus lastRender = 1;
        UInt32 bus = 99, frames = 0;

        // The unit calls this when bus 0 needs sound. It pulls the captured input of the same
        // cycle from bus 1 and copies the first client channel into the mono output.
        static OSStatus render (void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus, UInt32 frames,
                                AudioBufferList* ioData)
        {
            auto* self = static_cast<Duplex*> (refCon);
            self->bus = bus;
            self->frames = frames;
            auto* list = reinterpret_cast<AudioBufferList*> (self->listStorage.data());
            // The list is filled in anew on every call, because rendering writes buffer pointers
            // into it; left there, they would be taken as memory to render into the next time.
            list->mNumberBuffers = 2;
            for (UInt32 b = 0; b < 2; ++b)
                list->mBuffers[b] = { 1, frames * 4, nullptr }; // the unit supplies the memory
            self->lastRender = AudioUnitRender (self->unit, flags, time, 1, frames, list);
            if (self->lastRender == noErr)
                std::memcpy (ioData->mBuffers[0].mData, list->mBuffers[0].mData, frames * 4);
            // Reports success to the unit in any case; a failed pull is kept in lastRender, which
            // the test checks after the cycles.
            return noErr;
        }
    } duplex;

    Graph unit;
    duplex.unit = unit.halUnit;
    ASSERT_EQ (unit.useDevice (mic, true, true), noErr);
    const auto mono = nonInterleaved (getFormat (unit.halUnit, kAudioUnitScope_Input, 1), 1);
    ASSERT_EQ (setFormat (unit.halUnit, kAudioUnitScope_Output, 1, nonInterleaved (mono, 2)), noErr);
    // Client channel 0 takes the tone on device input 2, channel 1 the 100 Hz sine on input 0. The
    // callback copies only channel 0, so the second sine must not be heard.
    ASSERT_EQ (setChannelMap (unit.halUnit, kAudioUnitScope_Output, 1, { 2, 0 }), noErr);
    ASSERT_EQ (setFormat (unit.halUnit, kAudioUnitScope_Input, 0, mono), noErr);
    // One entry per device channel: outputs 0 and 1 stay silent and output 2 plays the only client
    // channel.
    ASSERT_EQ (setChannelMap (unit.halUnit, kAudioUnitScope_Output, 0, { -1, -1, 0 }), noErr);
    const AURenderCallbackStruct callback { Duplex::render, &duplex };
    ASSERT_EQ (setProperty (unit.halUnit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0, callback), noErr);
    ASSERT_EQ (AUGraphInitialize (unit.graph), noErr);

    // Captured input exists only inside the device's cycle.
    std::vector<float> left (kFrames), right (kFrames);
    auto* list = reinterpret_cast<AudioBufferList*> (duplex.listStorage.data());
    list->mNumberBuffers = 2;
    // The list is complete and has memory of its own, so the call is refused for the moment it is
    // made and not for its buffers.
    list->mBuffers[0] = { 1, kFrames * 4, left.data() };
    list->mBuffers[1] = { 1, kFrames * 4, right.data() };
    const AudioTimeStamp stamp {};
    EXPECT_EQ (AudioUnitRender (unit.halUnit, nullptr, &stamp, 1, kFrames, list), kAudioUnitErr_CannotDoInCurrentContext);

    ASSERT_TRUE (casim::startRecording ("mic", 4 * kFrames));
    casim::setRealTimeCheck (true);
    ASSERT_EQ (AUGraphStart (unit.graph), noErr);
    casim::advanceFrames (4 * kFrames);
    EXPECT_EQ (duplex.lastRender, noErr);
    EXPECT_EQ (duplex.bus, 0u);
    EXPECT_EQ (duplex.frames, kFrames);

    const auto rec = casim::recording ("mic");
    ASSERT_EQ (rec.channels.size(), 3u);
    // The first two buffers come before any captured sound can arrive and are left out of the
    // comparison.
    for (size_t k = 2 * kFrames; k < rec.channels[0].size(); ++k)
    {
        const double source = rec.startSampleTime + (double) k - 2 * kFrames;
        ASSERT_EQ (rec.channels[0][k], 0.0f);
        ASSERT_EQ (rec.channels[1][k], 0.0f);
        ASSERT_EQ (rec.channels[2][k], tone.sampleAt (source, kRate)) << k;
    }
}

TEST_F (GraphTest, InputCallbackRendersTheMixerAndItsMeterReadsTheLastBuffer)
{
    // An input device's meter: an input-only unit feeding a one-channel matrix mixer.
    const auto mic = casim::addDevice (device ("mic", { 2 }, {}));
    const auto tone = casim::Signal::sine (1000.0, 0.6f);
    casim::setInputSignal ("mic", 0, tone);
    casim::setInputSignal ("mic", 1, casim::Signal::sine (50.0, 1.0f)); // not metered

    struct Meter
    {
        AudioUnit mixer = nullptr;
        // 2048 floats are the 8192 bytes the callback declares in its buffer list, so a cycle may
        // have at most 2048 frames.
        std::vector<float> buffer = std::vector<float> (2048);
        OSStatus last = 1;
        int calls = 0;
        // Runs when a buffer has been captured. Rendering the mixer's bus 0 makes it pull that
        // buffer through the connection from the HAL unit, which updates the meter.
        static OSStatus input (void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32, UInt32 frames,
                               AudioBufferList*)
        {
            auto* self = static_cast<Meter*> (refCon);
            AudioBufferList list { 1, { { 1, 8192, self->buffer.data() } } };
            self->last = AudioUnitRender (self->mixer, flags, time, 0, frames, &list);
            ++self->calls;
            return self->last;
        }
    } meter;

    Graph graph (true, true);
    meter.mixer = graph.mixerUnit;
    ASSERT_EQ (AUGraphConnectNodeInput (graph.graph, graph.halNode, 1, graph.mixerNode, 0), noErr);
    // Only input is enabled, so no output pulls the mixer and the input callback has to render it.
    ASSERT_EQ (graph.useDevice (mic, true, false), noErr);
    ASSERT_EQ (setProperty<UInt32> (graph.mixerUnit, kAudioUnitProperty_MeteringMode, kAudioUnitScope_Input, 0, 1), noErr);
    const auto mono = nonInterleaved (getFormat (graph.halUnit, kAudioUnitScope_Input, 1), 1);
    // All three points get the same one-channel format, so the mixer receives device channel 0
    // only and the loud 50 Hz sine on channel 1 stays out of the meter.
    for (auto [unit, scope, element] : { std::tuple { graph.halUnit, kAudioUnitScope_Output, 1U },
                                         std::tuple { graph.mixerUnit, kAudioUnitScope_Input, 0U },
                                         std::tuple { graph.mixerUnit, kAudioUnitScope_Output, 0U } })
        ASSERT_EQ (setFormat (unit, scope, element, mono), noErr);
    const AURenderCallbackStruct callback { Meter::input, &meter };
    ASSERT_EQ (setProperty (graph.halUnit, kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0, callback), noErr);
    ASSERT_EQ (AUGraphInitialize (graph.graph), noErr);
    ASSERT_EQ (AudioUnitSetParameter (graph.mixerUnit, kMatrixMixerParam_Volume, kAudioUnitScope_Global, 0xFFFFFFFF, 1.0f, 0), noErr);
    ASSERT_EQ (AudioUnitSetParameter (graph.mixerUnit, kMatrixMixerParam_Volume, kAudioUnitScope_Input, 0, 1.0f, 0), noErr);

    casim::setRealTimeCheck (true);
    ASSERT_EQ (AUGraphStart (graph.graph), noErr);
    casim::advanceFrames (5 * kFrames);
    EXPECT_EQ (meter.calls, 5);
    EXPECT_EQ (meter.last, noErr);
    AudioUnitParameterValue level = -1.0f;
    ASSERT_EQ (AudioUnitGetParameter (graph.mixerUnit, kMatrixMixerParam_PreAveragePowerLinear, kAudioUnitScope_Input, 0, &level), noErr);
    // Each call renders one buffer, so after five cycles the meter stands for [4B, 5B), the last
    // one captured.
    const double expected = meanSquare ([&] (int64_t t) { return (double) tone.sampleAt ((double) t, kRate); }, 4 * kFrames, 5 * kFrames);
    EXPECT_NEAR (level, expected, expected * 1e-5);
    EXPECT_EQ (meter.buffer[10], 0.0f); // no crosspoint set: the mix itself is silent
}

TEST_F (GraphTest, StoppingUninitialisingAndDisposingInAnyOrderLeavesNoIOProc)
{
    casim::addDevice (device ("mic", { 2 }, {}));
    casim::addDevice (device ("speakers", {}, { 2 }));
    const auto aggregate = makeAggregate ("relay", { "speakers", "mic" }, "mic");
    // The steps a test case can take on a running graph; DeviceGoes takes the microphone away
    // beneath it, the others are graph calls.
    enum Step
    {
        Stop,
        Uninitialize,
        Close,
        Dispose,
        DeviceGoes
    };
    // Each order ends in Dispose. Some skip steps, some repeat one, some close before stopping and
    // two lose the device first, and each graph call must still report success.
    const std::vector<std::vector<Step>> orders = {
        { Stop, Uninitialize, Close, Dispose }, { Dispose }, { Uninitialize, Dispose }, { Close, Stop, Dispose },
        { Uninitialize, Stop, Uninitialize, Dispose }, { Stop, Stop, Dispose }, { DeviceGoes, Stop, Dispose }, { DeviceGoes, Dispose },
    };
    for (const auto& order : orders)
    {
        SCOPED_TRACE ("order of " + std::to_string (order.size()) + " steps starting with " + std::to_string (order.front()));
        // An earlier order may have taken the microphone away, so it is brought back before the
        // next relay is built.
        casim::setDeviceAlive ("mic", true);
        auto relay = std::make_unique<MixerRelay> (aggregate);
        ASSERT_EQ (AUGraphInitialize (relay->graph), noErr);
        ASSERT_EQ (AUGraphStart (relay->graph), noErr);
        casim::advanceFrames (kFrames);
        ASSERT_EQ (casim::ioProcCount (aggregate), 1u);
        for (auto step : order)
        {
            switch (step)
            {
                case Stop: EXPECT_EQ (AUGraphStop (relay->graph), noErr); break;
                case Uninitialize: EXPECT_EQ (AUGraphUninitialize (relay->graph), noErr); break;
                case Close: EXPECT_EQ (AUGraphClose (relay->graph), noErr); break;
                case Dispose:
                    EXPECT_EQ (DisposeAUGraph (relay->graph), noErr);
                    // The handle is no longer valid after disposal, so it is cleared before the
                    // relay itself is destroyed.
                    relay->graph = nullptr;
                    break;
                case DeviceGoes: casim::setDeviceAlive ("mic", false); break;
            }
            // A device cycle after each step lets a callback left behind by a half dismantled
            // graph show itself.
            casim::advanceFrames (kFrames);
        }
        EXPECT_EQ (casim::ioProcCount (aggregate), 0u);
    }
}

TEST_F (GraphTest, InRealTimeTheRelayRendersOnTheIOThreadWhileOtherThreadsSetVolumesAndReadMeters)
{
    casim::addDevice (device ("mic", { 2 }, {}));
    casim::addDevice (device ("speakers", {}, { 2 }));
    casim::setInputSignal ("mic", -1, casim::Signal::sine (1000.0, 0.5f));
    const auto aggregate = makeAggregate ("relay", { "speakers", "mic" }, "mic");
    MixerRelay relay (aggregate);
    ASSERT_EQ (AUGraphInitialize (relay.graph), noErr);
    for (UInt32 c = 0; c < 2; ++c)
    {
        relay.volume (kAudioUnitScope_Input, c, 1.0f);
        relay.volume (kAudioUnitScope_Output, c, 1.0f);
        // Only the straight crosspoints are opened, 0x00000 and 0x10001, so each input goes to the
        // output of the same number. The master is still 0; the thread below sets it.
        relay.volume (kAudioUnitScope_Global, (c << 16) | c, 1.0f);
    }

    casim::setRealTimeCheck (true);
    // From here the cycles run on the simulation's IO thread in real time, so the test waits for
    // them and does not advance frames itself.
    casim::setIOMode (casim::IOMode::RealTime);
    ASSERT_EQ (AUGraphStart (relay.graph), noErr);
    std::atomic<bool> done { false };
    std::thread mixer ([&] // a second control thread, as the meter poller is
    {
        for (int i = 0; ! done; ++i)
        {
            // Switches the master between 0 and 1 as fast as it can while the IO thread renders;
            // the last write after the loop leaves it at 1.
            relay.volume (kAudioUnitScope_Global, 0xFFFFFFFF, (float) (i % 2));
            std::this_thread::yield();
        }
        relay.volume (kAudioUnitScope_Global, 0xFFFFFFFF, 1.0f);
    });
    const auto cyclesBefore = casim::engineStats().cycles;
    float post = 0.0f;
    // Waits for at least six more cycles and an output level above 0, for at most 500 * 10 ms = 5
    // s of sleep. A reading of 0 may just mean that the master was 0 in that buffer, so it is
    // taken again.
    for (int i = 0; i < 500 && (casim::engineStats().cycles < cyclesBefore + 6 || post == 0.0f); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10)); // waits for a condition, bounded
        post = relay.meter (kMatrixMixerParam_PostAveragePowerLinear, kAudioUnitScope_Output, 0);
    }
    done = true;
    // The thread has to be joined before the next ASSERT, which returns from the test when it
    // fails; destroying a thread that is still joinable ends the program.
    mixer.join();
    EXPECT_GT (post, 0.0f);
    EXPECT_GT (relay.meter (kMatrixMixerParam_PreAveragePowerLinear, kAudioUnitScope_Input, 1), 0.1f);
    ASSERT_EQ (AUGraphStop (relay.graph), noErr);
    EXPECT_EQ (casim::ioProcCount (aggregate), 0u);
    // The mode goes back to manual only after the graph has stopped and its IOProc is gone.
    casim::setIOMode (casim::IOMode::Manual);
}

TEST_F (GraphTest, CAShowFilePrintsAStableDescriptionOfTheGraph)
{
    casim::addDevice (device ("mic", { 2 }, {}));
    casim::addDevice (device ("speakers", {}, { 2 }));
    const auto aggregate = makeAggregate ("relay", { "speakers", "mic" }, "mic");
    MixerRelay relay (aggregate);
    ASSERT_EQ (AUGraphInitialize (relay.graph), noErr);

    char* text = nullptr;
    size_t length = 0;
    FILE* file = open_memstream (&text, &length);
    ASSERT_EQ (CAShowFile (relay.graph, file), noErr);
    // The stream sets text and length when it is flushed or closed, so they are read only after
    // this. The buffer then belongs to the test, which frees it.
    std::fclose (file);
    const std::string id = std::to_string (aggregate);
    // The whole text is compared, so a change in wording or order fails here. The device's number
    // can differ and is put in from the aggregate; the state reads "stopped" because the graph was
    // initialised but not started.
    EXPECT_EQ (std::string (text, length),
               "AUGraph: 2 nodes, 2 connections; open, initialized, stopped\n"
               "  node 1: 'auou' 'ahal' 'appl', HAL output, device " + id + "; "
               "input [2 ch, 48000 Hz, float32, non-interleaved] from device [2 ch, 48000 Hz, float32, interleaved]; "
               "output [2 ch, 48000 Hz, float32, non-interleaved] to device [2 ch, 48000 Hz, float32, interleaved]\n"
               "  node 2: 'aumx' 'mxmx' 'appl', matrix mixer; 1 input bus [2 ch, 48000 Hz, float32, non-interleaved]; "
               "1 output bus [2 ch, 48000 Hz, float32, non-interleaved]; metering inputs and outputs\n"
               "  node 1 bus 1 -> node 2 bus 0 [2 ch, 48000 Hz, float32, non-interleaved]\n"
               "  node 2 bus 0 -> node 1 bus 0 [2 ch, 48000 Hz, float32, non-interleaved]\n");
    std::free (text);
    EXPECT_EQ (CAShowFile (relay.halUnit, stderr), kAudio_ParamError); // not a graph
}

TEST_F (GraphTest, GraphOperationsOutOfOrderOrOnBadNodesFail)
{
    const auto mic = casim::addDevice (device ("mic", { 2 }, { 2 }));
    const AudioComponentDescription hal { kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, 0, 0 };
    const AudioComponentDescription other { kAudioUnitType_Output, 'vpio', kAudioUnitManufacturer_Apple, 0, 0 };
    AUNode node = 0;

    AUGraph graph = nullptr;
    ASSERT_EQ (NewAUGraph (&graph), noErr);
    AUNode first = 0;
    ASSERT_EQ (AUGraphAddNode (graph, &hal, &first), noErr);
    EXPECT_EQ (AUGraphAddNode (graph, &hal, &node), kAUGraphErr_OutputNodeErr); // one output unit per graph
    EXPECT_EQ (AUGraphAddNode (graph, &other, &node), kAUGraphErr_InvalidAudioUnit);
    // Starts with a value that is not null, so the check below shows that the lookup itself wrote
    // the null.
    AudioUnit unit = reinterpret_cast<AudioUnit> (1);
    AudioComponentDescription found {};
    EXPECT_EQ (AUGraphNodeInfo (graph, first, &found, &unit), noErr);
    EXPECT_EQ (unit, nullptr); // no unit before the graph is open
    EXPECT_EQ (found.componentSubType, (OSType) kAudioUnitSubType_HALOutput);
    // 42 is a number that no call has returned for this graph, so lookups and connections naming
    // it must fail.
    EXPECT_EQ (AUGraphNodeInfo (graph, 42, nullptr, &unit), kAUGraphErr_NodeNotFound);
    EXPECT_EQ (AUGraphConnectNodeInput (graph, first, 1, 42, 0), kAUGraphErr_NodeNotFound);
    // This graph was never opened, so it can neither be initialised nor started, yet disposing of
    // it succeeds.
    EXPECT_EQ (AUGraphInitialize (graph), kAUGraphErr_CannotDoInCurrentContext);
    EXPECT_EQ (AUGraphStart (graph), kAUGraphErr_CannotDoInCurrentContext);
    ASSERT_EQ (DisposeAUGraph (graph), noErr);

    // One way of wiring a fresh graph and the status AUGraphInitialize must then give; the verdict
    // is taken there and not from the connect calls.
    struct Case
    {
        const char* what;
        std::function<void (Graph&)> arrange;
        OSStatus initialize;
    };
    const Case cases[] = {
        { "output bus 0 of the HAL unit is not a source", [] (Graph& g) { AUGraphConnectNodeInput (g.graph, g.halNode, 0, g.mixerNode, 0); },
          kAUGraphErr_InvalidConnection },
        { "input bus 1 of the HAL unit takes no audio", [] (Graph& g) { AUGraphConnectNodeInput (g.graph, g.mixerNode, 0, g.halNode, 1); },
          kAUGraphErr_InvalidConnection },
        { "a bus the mixer does not have", [] (Graph& g) { AUGraphConnectNodeInput (g.graph, g.halNode, 1, g.mixerNode, 3); },
          kAUGraphErr_InvalidConnection },
        { "a mixer feeding itself", [] (Graph& g) { AUGraphConnectNodeInput (g.graph, g.mixerNode, 0, g.mixerNode, 0); },
          kAUGraphErr_InvalidConnection },
        { "formats that differ across a connection (2 ch device, 2 ch default mixer at 44.1 kHz)",
          [] (Graph& g) { AUGraphConnectNodeInput (g.graph, g.halNode, 1, g.mixerNode, 0); }, kAudioUnitErr_FormatNotSupported },
        { "a valid relay", [] (Graph& g)
          {
              AUGraphConnectNodeInput (g.graph, g.halNode, 1, g.mixerNode, 0);
              AUGraphConnectNodeInput (g.graph, g.mixerNode, 0, g.halNode, 0);
              // Giving the mixer the device's format on both sides removes the mismatch of the
              // case before, which connects the units with the mixer's default format.
              const auto f = nonInterleaved (getFormat (g.halUnit, kAudioUnitScope_Input, 1), 2);
              setFormat (g.mixerUnit, kAudioUnitScope_Input, 0, f);
              setFormat (g.mixerUnit, kAudioUnitScope_Output, 0, f);
          },
          noErr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Graph g (true, true);
        ASSERT_EQ (g.useDevice (mic, true, true), noErr);
        c.arrange (g);
        EXPECT_EQ (AUGraphInitialize (g.graph), c.initialize);
        // A graph that failed to initialise must refuse to start and leave no IOProc on the
        // device; the valid one starts and has exactly one.
        EXPECT_EQ (AUGraphStart (g.graph), c.initialize == noErr ? (OSStatus) noErr : (OSStatus) kAUGraphErr_CannotDoInCurrentContext);
        EXPECT_EQ (casim::ioProcCount (mic), c.initialize == noErr ? 1u : 0u);
    }

    Graph connected (true, true);
    ASSERT_EQ (AUGraphConnectNodeInput (connected.graph, connected.halNode, 1, connected.mixerNode, 0), noErr);
    // An input bus takes one source, so connecting it a second time is refused, even from the same
    // place.
    EXPECT_EQ (AUGraphConnectNodeInput (connected.graph, connected.halNode, 1, connected.mixerNode, 0), kAUGraphErr_InvalidConnection);
    Graph mixerOnly (false, true);
    EXPECT_EQ (AUGraphInitialize (mixerOnly.graph), noErr); // its input is fed by nothing yet: checked when rendering
    // Starting needs an output unit to drive the graph, and this one has only the mixer.
    EXPECT_EQ (AUGraphStart (mixerOnly.graph), kAUGraphErr_OutputNodeErr);
    // Once the graph is initialised its shape is fixed: adding a node and making a connection are
    // both refused.
    AUNode late = 0;
    EXPECT_EQ (AUGraphAddNode (mixerOnly.graph, &hal, &late), kAUGraphErr_CannotDoInCurrentContext);
    EXPECT_EQ (AUGraphConnectNodeInput (mixerOnly.graph, mixerOnly.mixerNode, 0, mixerOnly.mixerNode, 0), kAUGraphErr_CannotDoInCurrentContext);
}
