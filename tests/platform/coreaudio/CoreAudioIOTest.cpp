// IO procedures, the manual IO engine, aggregate devices, process taps and faults during IO.
#include "HalTestSupport.h"

#include "../../../platform/CoreAudio/src/IOEngine.h"

#include <AppEnvironment/EnvironmentTesting.h>

#include <mach/mach_time.h>

#include <cmath>
#include <cstdlib>

using namespace hal_test;

namespace
{
// One buffer, called B below, is 512 frames or about 10.67 ms at 48 kHz. The expected times and
// delays in these tests are multiples of it.
constexpr UInt32 kFrames = 512;
constexpr double kRate = 48000.0;

// The UID doubles as the name, and all channels sit in one stream. There is no output side unless
// the test adds one, and the sample rate stays at the default of the spec, which the tests expect
// to be 48 kHz.
casim::DeviceSpec inputDevice (const std::string& uid, UInt32 channels)
{
    casim::DeviceSpec setup;
    setup.name = uid;
    setup.uid = uid;
    setup.input.streams = { channels };
    setup.bufferFrameSize = kFrames;
    return setup;
}

casim::DeviceSpec outputDevice (const std::string& uid, UInt32 channels)
{
    casim::DeviceSpec setup;
    setup.name = uid;
    setup.uid = uid;
    setup.output.streams = { channels };
    setup.bufferFrameSize = kFrames;
    return setup;
}

/** Copies input channels to output channels (by index map) and records the time stamps it saw. */
struct CopyProc
{
    std::vector<int> outputFromInput; // output channel -> input channel, -1 = silence
    // Recording is opted into by reserving capacity: the proc appends only while there is room. A
    // test that reserves nothing gets no time stamps, and its cycles do not allocate.
    std::vector<AudioTimeStamp> inputTimes, outputTimes, nows;
    std::vector<float> firstInputSamples; // input channel 0 of every cycle, in order
    // Atomic because in real-time mode the proc runs on a different thread from the test that
    // polls the count.
    std::atomic<int> calls { 0 };
    // This flag and the lock below make the proc do, on purpose, what the real-time check has to
    // catch. Either one ends the call early, with the output left as it was handed in.
    bool allocate = false;
    std::mutex* lockToTake = nullptr;

    static OSStatus proc (AudioObjectID, const AudioTimeStamp* now, const AudioBufferList* input, const AudioTimeStamp* inputTime,
                          AudioBufferList* output, const AudioTimeStamp* outputTime, void* client)
    {
        auto* self = static_cast<CopyProc*> (client);
        // Counted ahead of the early returns, so cycles that just allocate or lock are counted
        // too.
        ++self->calls;
        if (self->lockToTake != nullptr)
        {
            std::lock_guard<std::mutex> lock (*self->lockToTake);
            return noErr;
        }
        if (self->allocate)
        {
            // volatile: an optimising build would otherwise drop the pair altogether
            void* volatile p = std::malloc (64);
            std::free (p);
            return noErr;
        }
        // The capacity of inputTimes guards all three vectors. The other two must be reserved to
        // at least the same size, or their push_back would allocate inside the cycle.
        if (self->inputTimes.size() < self->inputTimes.capacity())
        {
            self->inputTimes.push_back (*inputTime);
            self->outputTimes.push_back (*outputTime);
            self->nows.push_back (*now);
        }
        // Flatten stream layouts: input channel c of the device, output channel o.
        auto sample = [&] (const AudioBufferList* list, UInt32 channel, UInt32 frame) -> float
        {
            // Walks the buffers, taking each one's width off the channel number until it falls
            // inside one. With widths 2 and 1, channel 2 skips the first buffer and becomes
            // channel 0 of the second. A channel past the last buffer reads as silence.
            for (UInt32 b = 0; b < list->mNumberBuffers; ++b)
            {
                const auto width = list->mBuffers[b].mNumberChannels;
                if (channel < width)
                    return static_cast<const float*> (list->mBuffers[b].mData)[frame * width + channel];
                channel -= width;
            }
            return 0.0f;
        };
        // The frame count comes from the first input buffer at 4 bytes per float: 2048 bytes of
        // mono are 512 frames. Without input buffers it is 0, and the loops below write nothing.
        const UInt32 frames = input->mNumberBuffers > 0 ? input->mBuffers[0].mDataByteSize / (4 * input->mBuffers[0].mNumberChannels) : 0;
        // A cycle is stored whole or not at all, so the recording never grows past its reserved
        // capacity and never holds part of a buffer.
        if (self->firstInputSamples.size() + frames <= self->firstInputSamples.capacity())
            for (UInt32 i = 0; i < frames; ++i)
                self->firstInputSamples.push_back (sample (input, 0, i));
        // Number of output channels in the buffers already handled. It turns a channel within a
        // buffer into a channel of the whole device, which is what outputFromInput is indexed by.
        UInt32 base = 0;
        for (UInt32 b = 0; b < output->mNumberBuffers; ++b)
        {
            const auto width = output->mBuffers[b].mNumberChannels;
            auto* data = static_cast<float*> (output->mBuffers[b].mData);
            for (UInt32 c = 0; c < width; ++c)
            {
                // Channels beyond the end of the map are treated like -1, so a short map silences
                // the rest instead of reading out of range.
                const int from = base + c < self->outputFromInput.size() ? self->outputFromInput[base + c] : -1;
                for (UInt32 i = 0; i < frames; ++i)
                    data[i * width + c] = from >= 0 ? sample (input, (UInt32) from, i) : 0.0f;
            }
            base += width;
        }
        return noErr;
    }
};

/** Writes a sine to every output channel. */
struct ToneProc
{
    casim::Signal tone;
    static OSStatus proc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList* output,
                          const AudioTimeStamp* outputTime, void* client)
    {
        auto* self = static_cast<ToneProc*> (client);
        for (UInt32 b = 0; b < output->mNumberBuffers; ++b)
        {
            const auto width = output->mBuffers[b].mNumberChannels;
            const auto frames = output->mBuffers[b].mDataByteSize / (4 * width);
            auto* data = static_cast<float*> (output->mBuffers[b].mData);
            for (UInt32 i = 0; i < frames; ++i)
                for (UInt32 c = 0; c < width; ++c)
                    data[i * width + c] = self->tone.sampleAt (outputTime->mSampleTime + i, kRate);
        }
        return noErr;
    }
};

struct IOTest : HalTest
{
    // Creates and starts in one step. The checks are EXPECT because the fatal ASSERT macros cannot
    // be used in a function that returns a value. The client is passed as a bare pointer, so it
    // has to outlive the running proc.
    AudioDeviceIOProcID startProc (AudioObjectID device, AudioDeviceIOProc proc, void* client)
    {
        AudioDeviceIOProcID id = nullptr;
        EXPECT_EQ (AudioDeviceCreateIOProcID (device, proc, client, &id), noErr);
        EXPECT_EQ (AudioDeviceStart (device, id), noErr);
        return id;
    }
};
} // namespace

// Pins down the timeline the other tests build on: cycle k gets the input that began at kB, runs
// at (k + 1)B once that buffer is full, and writes for (k + 2)B. The signal is compared exactly,
// since copying must not change a sample.
TEST_F (IOTest, ASineCopiedFromInputToOutputArrivesSampleExact)
{
    const auto sine = casim::Signal::sine (1000.0, 0.5f);
    auto setup = inputDevice ("duplex", 1);
    setup.output.streams = { 2 };
    const auto device = casim::addDevice (setup);
    ASSERT_TRUE (casim::setInputSignal ("duplex", 0, sine));
    // Room for eight buffers although six are advanced, so the size checked later shows how much
    // was played and not where the recording filled up.
    ASSERT_TRUE (casim::startRecording ("duplex", 8 * kFrames));

    CopyProc copy;
    copy.outputFromInput = { 0, -1 };
    copy.inputTimes.reserve (16);
    copy.outputTimes.reserve (16);
    copy.nows.reserve (16);
    const auto id = startProc (device, CopyProc::proc, &copy);
    EXPECT_EQ (getUInt32 (device, kAudioDevicePropertyDeviceIsRunning), 1u);

    // Stops one frame short of a full buffer. The single frame after it completes the buffer and
    // triggers the first cycle.
    casim::advanceFrames (kFrames - 1);
    EXPECT_EQ (copy.calls.load(), 0); // the first buffer is not full yet
    casim::advanceFrames (1);
    EXPECT_EQ (copy.calls.load(), 1);
    casim::advanceFrames (5 * kFrames);
    ASSERT_EQ (copy.calls.load(), 6);

    for (int k = 0; k < 6; ++k)
    {
        // For k = 1 the three times are 512, 1024 and 1536: the start of the input, the moment of
        // the call, and the start of the output.
        EXPECT_EQ (copy.inputTimes[(size_t) k].mSampleTime, k * (double) kFrames);
        EXPECT_EQ (copy.nows[(size_t) k].mSampleTime, (k + 1) * (double) kFrames);
        EXPECT_EQ (copy.outputTimes[(size_t) k].mSampleTime, (k + 2) * (double) kFrames);
        EXPECT_TRUE (copy.outputTimes[(size_t) k].mFlags & kAudioTimeStampHostTimeValid);
        // Two buffers are 1024 / 48000 s, about 21333333 ns. The tolerance of 1 ns allows for
        // rounding to whole host ticks.
        EXPECT_NEAR ((double) (copy.outputTimes[(size_t) k].mHostTime - copy.inputTimes[(size_t) k].mHostTime),
                     2.0 * kFrames / kRate * 1e9, 1.0); // nanoseconds
    }

    // The output plays one buffer after the cycle that wrote it: two buffers after the input.
    auto rec = casim::recording ("duplex");
    ASSERT_EQ (rec.channels.size(), 2u);
    ASSERT_EQ (rec.channels[0].size(), 6u * kFrames);
    EXPECT_EQ (rec.startSampleTime, 0.0);
    for (size_t t = 0; t < rec.channels[0].size(); ++t)
    {
        const double sampleTime = rec.startSampleTime + (double) t;
        // Samples 0 to 1023 precede anything a cycle could write and must be silent. Sample 1024
        // is then the sine's sample 0. Of the six cycles run, the first four are heard in this
        // recording.
        const float expected = sampleTime >= 2 * kFrames ? sine.sampleAt (sampleTime - 2 * kFrames, kRate) : 0.0f;
        ASSERT_EQ (rec.channels[0][t], expected) << "at sample " << sampleTime;
        ASSERT_EQ (rec.channels[1][t], 0.0f);
    }

    EXPECT_EQ (AudioDeviceStop (device, id), noErr);
    // Time goes on after the stop, so an unchanged call count shows that the stop took effect and
    // not that the clock stood still.
    casim::advanceFrames (4 * kFrames);
    EXPECT_EQ (copy.calls.load(), 6);
    EXPECT_EQ (getUInt32 (device, kAudioDevicePropertyDeviceIsRunning), 0u);
    EXPECT_EQ (AudioDeviceDestroyIOProcID (device, id), noErr);
    // The first destroy used up the id, so a second one is refused.
    EXPECT_EQ (AudioDeviceDestroyIOProcID (device, id), kAudioHardwareIllegalOperationError);
}

// Inputs follow the order of the sub-device list, not the order in which devices were added and
// not which one is the main device. The signals differ per channel, so any mix-up in the routing
// changes the samples compared at the end.
TEST_F (IOTest, AnAggregateConcatenatesChannelsInSubDeviceOrder)
{
    casim::addDevice (inputDevice ("mic-a", 1));
    casim::addDevice (inputDevice ("mic-b", 2));
    casim::addDevice (outputDevice ("speakers", 3));
    const auto a = casim::Signal::sine (440.0, 0.25f), b0 = casim::Signal::sine (300.0, 0.5f), b1 = casim::Signal::sine (5000.0, 1.0f);
    casim::setInputSignal ("mic-a", 0, a);
    casim::setInputSignal ("mic-b", 0, b0);
    casim::setInputSignal ("mic-b", 1, b1);

    // The speakers come first but have no input, so the aggregate's input channels are mic-b 0,
    // mic-b 1, then mic-a, numbered 0, 1 and 2.
    auto description = aggregateDescription ("_OLVEX_relay", { "speakers", "mic-b", "mic-a" }, "mic-b", true);
    AudioObjectID aggregate = 0;
    ASSERT_EQ (AudioHardwareCreateAggregateDevice (description, &aggregate), noErr);
    EXPECT_EQ (AudioHardwareCreateAggregateDevice (description, &aggregate), kAudioHardwareIllegalOperationError); // same UID
    EXPECT_EQ (getUInt32 (aggregate, kAudioObjectPropertyClass), (UInt32) kAudioAggregateDeviceClassID);
    EXPECT_EQ (getString (aggregate, kAudioAggregateDevicePropertyMainSubDevice), "mic-b");

    // The description comes back whole, keys the system does not know included.
    CFDictionaryRef composition = nullptr;
    ASSERT_EQ (get (aggregate, address (kAudioAggregateDevicePropertyComposition), composition), noErr);
    EXPECT_TRUE (CFEqual (composition, description));
    // The property hands over a reference that the caller owns, so it is released here, separately
    // from the test's own description.
    CFRelease (composition);
    CFRelease (description);

    auto config = address (kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput);
    // An AudioBufferList has a variable length. Two buffers need 8 + 2 * 16 = 40 bytes on a 64-bit
    // system, so 256 leaves ample room. The size goes in as the capacity and comes back as the
    // bytes written.
    std::vector<uint8_t> bytes (256);
    UInt32 size = (UInt32) bytes.size();
    ASSERT_EQ (AudioObjectGetPropertyData (aggregate, &config, 0, nullptr, &size, bytes.data()), noErr);
    auto* list = reinterpret_cast<AudioBufferList*> (bytes.data());
    ASSERT_EQ (list->mNumberBuffers, 2u);
    EXPECT_EQ (list->mBuffers[0].mNumberChannels, 2u); // mic-b first
    EXPECT_EQ (list->mBuffers[1].mNumberChannels, 1u);

    // The recording is made on the sub-device itself, so the samples have to pass through the
    // aggregate's routing to get there.
    ASSERT_TRUE (casim::startRecording ("speakers", 4 * kFrames));
    CopyProc copy;
    copy.outputFromInput = { 2, 0, 1 }; // speakers 0 <- mic-a, 1 <- mic-b 0, 2 <- mic-b 1
    const auto id = startProc (aggregate, CopyProc::proc, &copy);
    casim::advanceFrames (4 * kFrames);
    EXPECT_EQ (copy.calls.load(), 4);

    auto rec = casim::recording ("speakers");
    ASSERT_EQ (rec.channels.size(), 3u);
    ASSERT_EQ (rec.channels[0].size(), 4u * kFrames);
    // Starts at 2B, the first output time a cycle writes for, so the source sample for t is t -
    // 1024.
    for (size_t t = 2 * kFrames; t < rec.channels[0].size(); ++t)
    {
        const double source = (double) t - 2 * kFrames;
        ASSERT_EQ (rec.channels[0][t], a.sampleAt (source, kRate));
        ASSERT_EQ (rec.channels[1][t], b0.sampleAt (source, kRate));
        ASSERT_EQ (rec.channels[2][t], b1.sampleAt (source, kRate));
    }

    ASSERT_EQ (AudioDeviceStop (aggregate, id), noErr);
    // A plain device is not an aggregate and gives an illegal operation. The aggregate's own id,
    // once destroyed, gives a bad object instead.
    EXPECT_EQ (AudioHardwareDestroyAggregateDevice (casim::deviceForUID ("speakers")), kAudioHardwareIllegalOperationError);
    ASSERT_EQ (AudioHardwareDestroyAggregateDevice (aggregate), noErr);
    EXPECT_EQ (AudioHardwareDestroyAggregateDevice (aggregate), kAudioHardwareBadObjectError);
    // Starts at a value other than 0, so that the 0 below has to come from the lookup. An unknown
    // UID is not an error; it translates to object 0.
    AudioObjectID found = 1;
    EXPECT_EQ (translate ("_OLVEX_relay", found), noErr);
    EXPECT_EQ (found, 0u);
}

// Both directions are checked: creating the aggregate pulls the 96 kHz device down to the main
// device's 48 kHz, and setting a rate on the aggregate later carries over to its sub-devices.
TEST_F (IOTest, AnAggregateRunsItsSubDevicesAtOneRate)
{
    auto fast = inputDevice ("fast", 2);
    fast.sampleRate = 96000.0;
    casim::addDevice (fast);
    casim::addDevice (inputDevice ("slow", 2));
    auto description = aggregateDescription ("agg", { "fast", "slow" }, "slow");
    AudioObjectID aggregate = 0;
    ASSERT_EQ (AudioHardwareCreateAggregateDevice (description, &aggregate), noErr);
    CFRelease (description);
    Float64 rate = 0;
    EXPECT_EQ (get (casim::deviceForUID ("fast"), address (kAudioDevicePropertyNominalSampleRate), rate), noErr);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (set (aggregate, address (kAudioDevicePropertyNominalSampleRate), 96000.0), noErr);
    EXPECT_EQ (get (casim::deviceForUID ("slow"), address (kAudioDevicePropertyNominalSampleRate), rate), noErr);
    EXPECT_EQ (rate, 96000.0);
}

// Two procs run side by side: one plays a tone to the headphones, the other reads the tap through
// an aggregate. Because ToneProc derives its samples from the output time, the captured samples
// can be checked against their input time alone.
TEST_F (IOTest, AProcessTapHandsTheMixedOutputToTheAggregateInput)
{
    const auto headphones = casim::addDevice (outputDevice ("headphones", 2));
    ToneProc tone { casim::Signal::sine (750.0, 0.3f) };
    startProc (headphones, ToneProc::proc, &tone);

    CATapDescription description ({}, CFSTR ("headphones"), 0);
    description.setName (CFSTR ("Loopback"));
    description.setPrivateTap (true);
    // An exclusive tap treats its process list as the processes to leave out, so the empty list
    // given above means the output of all processes is tapped.
    description.setExclusive (true);
    description.setMuteBehavior (CATapUnmuted);
    AudioObjectID tap = 0;
    {
        // The older version is reported just inside this block. The same description is refused
        // there and accepted right after it, so the version alone makes the difference.
        olvex::appenv::ScopedOperatingSystemVersion older ({ 14, 1, 0 });
        EXPECT_EQ (AudioHardwareCreateProcessTap (&description, &tap), kAudioHardwareUnsupportedOperationError);
    }
    ASSERT_EQ (AudioHardwareCreateProcessTap (&description, &tap), noErr);
    // Reads the UID twice to show that it is stable, not made up anew for each query.
    EXPECT_EQ (getString (tap, kAudioTapPropertyUID), getString (tap, kAudioTapPropertyUID));
    AudioStreamBasicDescription format {};
    ASSERT_EQ (get (tap, address (kAudioTapPropertyFormat), format), noErr);
    EXPECT_EQ (format.mChannelsPerFrame, 2u);
    EXPECT_EQ (format.mBitsPerChannel, 32u);
    EXPECT_TRUE (format.mFormatFlags & kAudioFormatFlagIsFloat);

    // The loopback aggregate: only a tap, no sub-devices.
    auto dict = tapAggregateDescription (CFSTR ("loopback-aggregate"), description.UUIDString());
    AudioObjectID aggregate = 0;
    ASSERT_EQ (AudioHardwareCreateAggregateDevice (dict, &aggregate), noErr);
    CFRelease (dict);

    CopyProc capture;
    // Exactly the eight buffers advanced below. CopyProc stores whole buffers while they fit, so a
    // smaller reserve would lose the last cycles.
    capture.firstInputSamples.reserve (8 * kFrames);
    capture.inputTimes.reserve (8);
    capture.outputTimes.reserve (8);
    capture.nows.reserve (8);
    startProc (aggregate, CopyProc::proc, &capture);
    casim::advanceFrames (8 * kFrames);

    // The tone written for output time t was played at t, so the tap delivers it with input time t.
    ASSERT_EQ (capture.firstInputSamples.size(), 8u * kFrames);
    // The start is taken from the first recorded time stamp instead of being assumed, so the
    // comparison holds wherever the aggregate's clock begins.
    const double start = capture.inputTimes[0].mSampleTime;
    size_t nonZero = 0;
    for (size_t i = 0; i < capture.firstInputSamples.size(); ++i)
    {
        const double t = start + (double) i;
        // The first tone cycle writes for output time 2B, so the headphones play silence before
        // that and the tap must deliver it as such.
        const float expected = t >= 2 * kFrames ? tone.tone.sampleAt (t, kRate) : 0.0f;
        ASSERT_EQ (capture.firstInputSamples[i], expected) << "at sample " << t;
        nonZero += expected != 0.0f ? 1 : 0;
    }
    // Guards against a comparison of silence with silence. Starting from time 0, six of the eight
    // buffers carry the tone. Asking for more than four leaves room for the samples where the sine
    // crosses zero.
    EXPECT_GT (nonZero, 4u * kFrames);
    EXPECT_EQ (AudioHardwareDestroyProcessTap (tap), noErr);
    EXPECT_EQ (AudioHardwareDestroyProcessTap (tap), kAudioHardwareBadObjectError);
}

namespace
{
// Reacts to a device's death as a client would: the listener stops and destroys the proc from
// within the notification. Device and proc have to be filled in before the listener is registered,
// because it uses them without checking.
struct StopOnDeath
{
    AudioObjectID device = 0;
    AudioDeviceIOProcID proc = nullptr;
    std::atomic<int> stops { 0 };
    static OSStatus listener (AudioObjectID object, UInt32, const AudioObjectPropertyAddress*, void* client)
    {
        auto* self = static_cast<StopOnDeath*> (client);
        // Starts as alive, and a failed read does not count as a death. The proc is torn down just
        // when the device answers that it is gone.
        UInt32 alive = 1;
        if (get (object, address (kAudioDevicePropertyDeviceIsAlive), alive) == noErr && alive == 0)
        {
            AudioDeviceStop (self->device, self->proc);
            AudioDeviceDestroyIOProcID (self->device, self->proc);
            // Raised after both calls, so a test that sees 1 knows the proc has already been
            // stopped and destroyed.
            ++self->stops;
        }
        return noErr;
    }
};
} // namespace

TEST_F (IOTest, ADeviceDyingDuringIOStopsItsProcsCleanly)
{
    const auto device = casim::addDevice (inputDevice ("usb-mic", 1));
    CopyProc copy;
    StopOnDeath handler;
    handler.device = device;
    handler.proc = startProc (device, CopyProc::proc, &copy);
    const auto alive = address (kAudioDevicePropertyDeviceIsAlive);
    ASSERT_EQ (AudioObjectAddPropertyListener (device, &alive, StopOnDeath::listener, &handler), noErr);

    casim::advanceFrames (3 * kFrames);
    EXPECT_EQ (copy.calls.load(), 3);
    // The old id still answers after the removal, with IsAlive at 0. That is what lets the
    // listener tell a death from other changes.
    ASSERT_TRUE (casim::removeDevice ("usb-mic"));
    EXPECT_EQ (getUInt32 (device, kAudioDevicePropertyDeviceIsAlive), 0u);
    // No cycle may run here whether or not the listener has been called yet: the removal itself
    // ends the IO.
    casim::advanceFrames (3 * kFrames);
    EXPECT_EQ (copy.calls.load(), 3);
    // Notifications arrive on their own time, so the count of stops is read after they have been
    // delivered.
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_EQ (handler.stops.load(), 1);
    EXPECT_EQ (AudioDeviceStart (device, handler.proc), kAudioHardwareIllegalOperationError); // destroyed by the listener
}

TEST_F (IOTest, AServiceRestartEndsIOAndRecreatesTheObjects)
{
    const auto device = casim::addDevice (inputDevice ("mic", 1));
    CopyProc copy;
    startProc (device, CopyProc::proc, &copy);
    casim::advanceFrames (kFrames);
    EXPECT_EQ (copy.calls.load(), 1);

    ListenerLog log;
    const auto restarted = address (kAudioHardwarePropertyServiceRestarted);
    // Registered on the system object, whose id stays the same through the restart, whereas the
    // device gets a new one.
    ASSERT_EQ (AudioObjectAddPropertyListener (kAudioObjectSystemObject, &restarted, ListenerLog::proc, &log), noErr);
    casim::restartService();
    // The proc is not carried over to the recreated device: four buffers pass and the count stays
    // at 1. A client has to look the device up again by its UID and start afresh.
    casim::advanceFrames (4 * kFrames);
    EXPECT_EQ (copy.calls.load(), 1);
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_EQ (log.countOf (kAudioHardwarePropertyServiceRestarted), 1u);
    EXPECT_NE (casim::deviceForUID ("mic"), device);
    EXPECT_EQ (AudioDeviceStart (device, nullptr), kAudioHardwareBadObjectError);
}

TEST_F (IOTest, TheRealTimeCheckCatchesAllocationAndLocksInsideACycleOnly)
{
    if (casim::realTimeCheckStandsAside())
        GTEST_SKIP() << "the sanitizer owns malloc and the mutexes";
    ASSERT_TRUE (casim::realTimeCheckAvailable());
    const auto device = casim::addDevice (inputDevice ("mic", 2));
    casim::setRealTimeCheck (true);

    // Nothing is reserved, so CopyProc records nothing and its cycles have no reason to allocate.
    // A violation in this part would come from the engine.
    CopyProc clean;
    const auto cleanID = startProc (device, CopyProc::proc, &clean);
    casim::advanceFrames (4 * kFrames);
    EXPECT_EQ (clean.calls.load(), 4);
    EXPECT_EQ (casim::realTimeViolations(), 0u) << "the engine's own cycle allocated or locked";
    AudioDeviceStop (device, cleanID);

    // Made while the check is on but between cycles. The exact count of 2 further down shows that
    // it was left out.
    std::vector<int> outsideACycle (1000); // allocations here do not count
    CopyProc dirty;
    dirty.allocate = true;
    const auto dirtyID = startProc (device, CopyProc::proc, &dirty);
    casim::advanceFrames (2 * kFrames);
    // One per cycle: the malloc and free pair of a call counts once, not twice.
    EXPECT_EQ (casim::realTimeViolations(), 2u);
    AudioDeviceStop (device, dirtyID);

    std::mutex mutex;
    CopyProc locking;
    // No other thread holds this mutex. Taking it inside a cycle is enough to count, even without
    // having to wait.
    locking.lockToTake = &mutex;
    startProc (device, CopyProc::proc, &locking);
    casim::advanceFrames (kFrames);
    // The count keeps adding up across procs: two allocating cycles and one locking cycle make 3.
    EXPECT_EQ (casim::realTimeViolations(), 3u);

    casim::setRealTimeCheck (false);
    // The locking proc is still running and takes the mutex again, but with the check off the
    // count stays where it was.
    casim::advanceFrames (kFrames);
    EXPECT_EQ (casim::realTimeViolations(), 3u);
}

TEST_F (IOTest, RealTimeModeRunsCyclesOnItsOwnThread)
{
    const auto device = casim::addDevice (inputDevice ("mic", 1));
    struct Probe
    {
        std::atomic<int> calls { 0 };
        std::atomic<bool> otherThread { false };
        std::thread::id testThread;
        static OSStatus proc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
                              const AudioTimeStamp*, void* client)
        {
            auto* self = static_cast<Probe*> (client);
            // Stored before the count goes up, so once the test has seen three calls the answer is
            // there to read.
            self->otherThread = std::this_thread::get_id() != self->testThread;
            ++self->calls;
            return noErr;
        }
    } probe;
    // Set before the start, because the proc reads this plain field from the IO thread.
    probe.testThread = std::this_thread::get_id();
    casim::setIOMode (casim::IOMode::RealTime);
    const auto id = startProc (device, Probe::proc, &probe);
    // Gives up after 500 * 10 ms = 5 s, while three cycles are due within about 32 ms. A slow
    // machine delays the test but does not fail it.
    for (int i = 0; i < 500 && probe.calls.load() < 3; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10)); // waits for a condition, bounded
    EXPECT_GE (probe.calls.load(), 3);
    EXPECT_TRUE (probe.otherThread.load());
    // The probe lives on this stack frame, so the proc has to be stopped before the test returns.
    ASSERT_EQ (AudioDeviceStop (device, id), noErr);
    casim::setIOMode (casim::IOMode::Manual);
}

namespace
{
/** A device served by its own endpoint, as a plug-in host publishes one: inputs give the sample time,
    outputs remember which client wrote what. */
struct RampEndpoint : casim::DeviceEndpoint
{
    void readInput (int64_t sampleTime, UInt32 frames, UInt32, UInt32 channels, float* const* dest) noexcept override
    {
        // The samples are planar, one pointer per channel, unlike the interleaved buffers an IO
        // proc sees. Each value is its own sample time, so a sample tells when it was read. A
        // float holds these whole numbers exactly up to 2^24.
        for (UInt32 c = 0; c < channels; ++c)
            for (UInt32 i = 0; i < frames; ++i)
                dest[c][i] = (float) (sampleTime + i);
    }
    void writeOutput (int64_t sampleTime, UInt32, UInt32, UInt32, const float* const* src, AudioDeviceIOProcID client) noexcept override
    {
        // Each write replaces the one before, so a test sees the last cycle's write. The starting
        // values of -1 and null mean that none has happened.
        lastWriteTime = sampleTime;
        lastClient = client;
        lastFirstSample = src[0][0];
    }
    int64_t lastWriteTime = -1;
    AudioDeviceIOProcID lastClient = nullptr;
    float lastFirstSample = -1.0f;
};
} // namespace

TEST_F (IOTest, ADeviceCanBeServedByItsOwnEndpoint)
{
    auto setup = inputDevice ("virtual", 2);
    setup.output.streams = { 2 };
    auto endpoint = std::make_shared<RampEndpoint>();
    const auto device = casim::addDevice (setup, endpoint);
    CopyProc copy;
    copy.outputFromInput = { 0, 1 };
    const auto id = startProc (device, CopyProc::proc, &copy);
    casim::advanceFrames (3 * kFrames);
    EXPECT_EQ (copy.calls.load(), 3);
    EXPECT_EQ (endpoint->lastClient, id);
    // Three cycles ran, numbered 0 to 2. The last one read from 1024, so its ramp begins with
    // 1024, and it wrote for 2048.
    EXPECT_EQ (endpoint->lastWriteTime, 4 * (int64_t) kFrames); // cycle 2 writes for output time 4B
    EXPECT_EQ (endpoint->lastFirstSample, 2.0f * kFrames);      // its input started at 2B
    // The endpoint supplies the input of this device, so a test signal for it is refused.
    EXPECT_FALSE (casim::setInputSignal ("virtual", 0, casim::Signal::sine (100.0, 1.0f)));

    casim::restartService(); // the endpoint serves the device under its new id
    EXPECT_NE (casim::deviceForUID ("virtual"), device);
    EXPECT_TRUE (endpoint->alive.load());
}

TEST_F (IOTest, AStartThatTakesTimeBeginsAtTheClockItEndsAtWithNoBacklogOfCycles)
{
    // The endpoint's hand-off takes as long as a plug-in's StartIO on a loaded machine; the first
    // cycle is due from the clock once the start is through, not from before it.
    struct SlowStart : RampEndpoint
    {
        void ioStarted() override
        {
            // Spins for 60 ms, between five and six buffers. A clock read before the start would
            // leave that many cycles overdue at once.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (60);
            while (std::chrono::steady_clock::now() < until)
            {
            }
            startedAt = mach_absolute_time();
        }
        std::atomic<UInt64> startedAt { 0 };
    };
    auto endpoint = std::make_shared<SlowStart>();
    const auto device = casim::addDevice (inputDevice ("slow", 1), endpoint);
    CopyProc copy;
    copy.inputTimes.reserve (4);
    copy.outputTimes.reserve (4);
    copy.nows.reserve (4);
    casim::setIOMode (casim::IOMode::RealTime);
    const auto id = startProc (device, CopyProc::proc, &copy);
    for (int i = 0; i < 500 && copy.calls.load() < 2; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10)); // waits for a condition, bounded
    ASSERT_EQ (AudioDeviceStop (device, id), noErr);
    casim::setIOMode (casim::IOMode::Manual);

    // A fatal check, since the first entry is read below.
    ASSERT_FALSE (copy.inputTimes.empty());
    mach_timebase_info_data_t base { 1, 1 };
    mach_timebase_info (&base);
    // Host ticks times numer / denom are nanoseconds, and 1e6 of those make a millisecond. With
    // 125 / 3, for example, 24000 ticks are 1 ms. Converting to double before subtracting also
    // lets the difference go below zero. The limit is 10.67 + 2 ms, whereas a clock taken before
    // the start would give around 60 ms.
    const auto ms = [&] (UInt64 hostTime) { return (double) hostTime * base.numer / base.denom / 1.0e6; };
    // Input from at most one buffer (10.7 ms) before the start was through, with a little slack.
    EXPECT_LE (ms (endpoint->startedAt.load()) - ms (copy.inputTimes[0].mHostTime), 1000.0 * kFrames / kRate + 2.0)
        << "ms of the first cycle's input before the start was through";
}

namespace
{
/** A device that runs only at 96 kHz, as a plug-in's devices do. */
casim::DeviceSpec fixedRateDevice (const std::string& uid, bool input)
{
    auto setup = input ? inputDevice (uid, 1) : outputDevice (uid, 1);
    setup.sampleRate = 96000.0;
    // With a single rate on offer the device cannot follow an aggregate, unlike one that merely
    // starts at 96 kHz and can be switched.
    setup.availableSampleRates = { 96000.0 };
    return setup;
}
} // namespace

TEST_F (IOTest, ASubDeviceThatCannotFollowTheAggregatesRateIsConvertedNotSilenced)
{
    // 96 kHz in, 48 kHz out: the aggregate runs at its main device's 48 kHz, the other one at its own.
    const auto sine = casim::Signal::sine (500.0, 0.5f);
    casim::addDevice (fixedRateDevice ("fixed-mic", true));
    casim::addDevice (outputDevice ("speakers", 1));
    casim::setInputSignal ("fixed-mic", 0, sine);
    auto description = aggregateDescription ("mixed-rates", { "speakers", "fixed-mic" }, "speakers");
    AudioObjectID aggregate = 0;
    ASSERT_EQ (AudioHardwareCreateAggregateDevice (description, &aggregate), noErr);
    CFRelease (description);
    Float64 rate = 0;
    // Joining the aggregate leaves the device at 96 kHz, so its samples have to be converted.
    EXPECT_EQ (get (casim::deviceForUID ("fixed-mic"), address (kAudioDevicePropertyNominalSampleRate), rate), noErr);
    EXPECT_EQ (rate, 96000.0);

    const uint32_t seconds3 = 3 * 48000;
    ASSERT_TRUE (casim::startRecording ("speakers", seconds3));
    CopyProc copy;
    copy.outputFromInput = { 0 };
    startProc (aggregate, CopyProc::proc, &copy);
    // Runs two buffers past the length of the recording, so it is full when read.
    casim::advanceFrames (seconds3 + 2 * kFrames);

    // Aggregate frame t is the 96 kHz device's frame 2t: every sample exact, for all three seconds.
    auto rec = casim::recording ("speakers");
    ASSERT_EQ (rec.channels[0].size(), seconds3);
    // The output delay of 1024 is in 48 kHz frames and is taken off before doubling: t = 1025
    // plays frame 2 of the 96 kHz input. Checking all three seconds would reveal a slow drift
    // between the two clocks.
    for (size_t t = 2 * kFrames; t < seconds3; ++t)
        ASSERT_EQ (rec.channels[0][t], sine.sampleAt (2.0 * ((double) t - 2 * kFrames), 96000.0)) << "at 48 kHz sample " << t;
}

TEST_F (IOTest, AnAggregateWritesAFixedRateSubDeviceAtItsOwnRate)
{
    casim::addDevice (inputDevice ("mic", 1));
    casim::addDevice (fixedRateDevice ("fixed-out", false));
    const auto sine = casim::Signal::sine (300.0, 0.5f);
    casim::setInputSignal ("mic", 0, sine);
    auto description = aggregateDescription ("relay", { "fixed-out", "mic" }, "mic");
    AudioObjectID aggregate = 0;
    ASSERT_EQ (AudioHardwareCreateAggregateDevice (description, &aggregate), noErr);
    CFRelease (description);

    // Two seconds counted in the output device's own frames. The time advanced below is counted at
    // 48 kHz, hence half as many, plus four buffers to fill the recording.
    const uint32_t frames = 2 * 96000;
    ASSERT_TRUE (casim::startRecording ("fixed-out", frames));
    CopyProc copy;
    copy.outputFromInput = { 0 };
    startProc (aggregate, CopyProc::proc, &copy);
    casim::advanceFrames (frames / 2 + 4 * kFrames);

    // Even 96 kHz frames are the 48 kHz samples, odd ones lie halfway between their neighbours.
    auto rec = casim::recording ("fixed-out");
    ASSERT_EQ (rec.channels[0].size(), frames);
    // Takes a time in 48 kHz frames and gives what the relay should play then: silence for the
    // first two buffers, then the microphone's sine 1024 frames late.
    auto played = [&] (double t48) { return t48 >= 2 * kFrames ? sine.sampleAt (t48 - 2 * kFrames, kRate) : 0.0f; };
    // 2048 frames at 96 kHz are 1024 at 48 kHz, the point where the relayed signal begins. Each
    // step checks one even frame and the odd one after it.
    for (size_t g = 4 * kFrames; g + 1 < frames; g += 2)
    {
        ASSERT_EQ (rec.channels[0][g], played ((double) g / 2)) << "at 96 kHz sample " << g;
        // For g = 2050 the neighbours are the 48 kHz samples 1025 and 1026, and frame 2051 has to
        // be their mean. That frame is computed, so it is compared with a small tolerance, while
        // even frames must match exactly.
        const float a = played ((double) g / 2), b = played ((double) g / 2 + 1);
        ASSERT_NEAR (rec.channels[0][g + 1], a + 0.5f * (b - a), 1e-6f) << "at 96 kHz sample " << g + 1;
    }
}

TEST_F (IOTest, ASubDevicePluggedBackInCarriesAudioAgain)
{
    casim::addDevice (inputDevice ("mic", 1));
    casim::addDevice (outputDevice ("speakers", 1));
    const auto sine = casim::Signal::sine (700.0, 0.5f);
    casim::setInputSignal ("mic", 0, sine);
    auto description = aggregateDescription ("relay", { "speakers", "mic" }, "mic");
    AudioObjectID aggregate = 0;
    ASSERT_EQ (AudioHardwareCreateAggregateDevice (description, &aggregate), noErr);
    CFRelease (description);
    CopyProc copy;
    copy.outputFromInput = { 0 };
    startProc (aggregate, CopyProc::proc, &copy);
    casim::advanceFrames (4 * kFrames);

    ListenerLog log;
    const auto active = address (kAudioAggregateDevicePropertyActiveSubDeviceList);
    ASSERT_EQ (AudioObjectAddPropertyListener (aggregate, &active, ListenerLog::proc, &log), noErr);
    ASSERT_TRUE (casim::removeDevice ("speakers"));
    // The aggregate goes on running without its output device, so the later return is into IO that
    // was not stopped.
    casim::advanceFrames (4 * kFrames);
    UInt32 size = 0;
    ASSERT_EQ (AudioObjectGetPropertyDataSize (aggregate, &active, 0, nullptr, &size), noErr);
    EXPECT_EQ (size, sizeof (AudioObjectID)); // only the mic

    // A new device under the same UID takes the old one's place. The proc is neither stopped nor
    // started again; the aggregate has to pick the device up by itself.
    casim::addDevice (outputDevice ("speakers", 1));
    ASSERT_EQ (AudioObjectGetPropertyDataSize (aggregate, &active, 0, nullptr, &size), noErr);
    EXPECT_EQ (size, 2 * sizeof (AudioObjectID));
    ASSERT_TRUE (casim::startRecording ("speakers", 96000));
    casim::advanceFrames (96000 + 4 * kFrames);
    auto rec = casim::recording ("speakers");
    ASSERT_EQ (rec.channels[0].size(), 96000u);
    // The recording begins in the middle of running IO, so the expected phase is worked out from
    // its start time. The first two buffers are left out, since the delay from input to output is
    // two buffers.
    for (size_t i = 2 * kFrames; i < rec.channels[0].size(); ++i)
        ASSERT_EQ (rec.channels[0][i], sine.sampleAt (rec.startSampleTime + (double) i - 2 * kFrames, kRate)) << "at sample " << i;
    ASSERT_TRUE (casim::waitForNotifications());
    // One change when the speakers went and one when they came back. Listing the members in
    // between must not cause another.
    EXPECT_EQ (log.countOf (kAudioAggregateDevicePropertyActiveSubDeviceList), 2u);
}

// Needs real-time mode, where a slow proc really delays the cycles after it.
TEST_F (IOTest, ACycleRunLateIsAnnouncedAsAnOverload)
{
    const auto device = casim::addDevice (inputDevice ("mic", 1));
    struct Stall
    {
        std::atomic<int> calls { 0 };
        static OSStatus proc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
                              const AudioTimeStamp*, void* client)
        {
            // The third cycle takes three buffers' time, so the next one starts late.
            if (static_cast<Stall*> (client)->calls.fetch_add (1) == 2)
            {
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (35);
                while (std::chrono::steady_clock::now() < until)
                {
                }
            }
            return noErr;
        }
    } stall;
    ListenerLog log;
    const auto overload = address (kAudioDeviceProcessorOverload);
    ASSERT_EQ (AudioObjectAddPropertyListener (device, &overload, ListenerLog::proc, &log), noErr);
    casim::setIOMode (casim::IOMode::RealTime);
    const auto id = startProc (device, Stall::proc, &stall);
    // Polls for up to 3 s and stops as soon as the overload has been announced.
    for (int i = 0; i < 300 && log.countOf (kAudioDeviceProcessorOverload) == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10)); // waits for a condition, bounded
    ASSERT_EQ (AudioDeviceStop (device, id), noErr);
    casim::setIOMode (casim::IOMode::Manual);
    EXPECT_GE (log.countOf (kAudioDeviceProcessorOverload), 1u);
    EXPECT_GE (casim::engineStats().missedCycles, 1u);
}

TEST_F (IOTest, AfterAStallOfManyBuffersTheLateCyclesAreDroppedNotReplayed)
{
    const auto device = casim::addDevice (inputDevice ("mic", 1));
    struct Stall
    {
        std::atomic<int> calls { 0 };
        // Sample times of the stalled cycle's input and of the next one's. Both begin at -1, which
        // the wait below takes as not yet reached.
        std::atomic<Float64> stalledAt { -1.0 }, nextAfterStall { -1.0 };
        static OSStatus proc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp* inputTime, AudioBufferList*,
                              const AudioTimeStamp*, void* client)
        {
            auto& self = *static_cast<Stall*> (client);
            const int call = self.calls.fetch_add (1);
            if (call == 2)
            {
                // Fifteen buffers' time in one cycle, as a loaded machine stalls a thread.
                self.stalledAt = inputTime->mSampleTime;
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (160);
                while (std::chrono::steady_clock::now() < until)
                {
                }
            }
            else if (call == 3)
                self.nextAfterStall = inputTime->mSampleTime;
            return noErr;
        }
    } stall;
    // Misses are compared with this earlier count, so those from before the test do not add to the
    // result.
    const auto missedBefore = casim::engineStats().missedCycles;
    casim::setIOMode (casim::IOMode::RealTime);
    const auto id = startProc (device, Stall::proc, &stall);
    for (int i = 0; i < 300 && stall.nextAfterStall.load() < 0.0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10)); // waits for a condition, bounded
    ASSERT_EQ (AudioDeviceStop (device, id), noErr);
    casim::setIOMode (casim::IOMode::Manual);

    ASSERT_GE (stall.nextAfterStall.load(), 0.0);
    // Replaying, the next cycle takes the very next buffer (1); dropping, only the last couple of the
    // stall's run (about 13 skipped). A loaded machine only drops more.
    const double buffersOn = (stall.nextAfterStall.load() - stall.stalledAt.load()) / kFrames;
    EXPECT_GE (buffersOn, 10.0) << "buffers between the stalled cycle's input and the next one's";
    EXPECT_GE (casim::engineStats().missedCycles - missedBefore, 8u);
}

namespace
{
/** What a graph's runner hears of the plans it is to run. */
struct PlansHeard final : casim::detail::GraphRunner
{
    // The engine passes the complete set of current plans, so the old list is replaced rather than
    // added to. An empty list means that nothing is left to run.
    void plansChanged (const std::vector<casim::detail::GraphPlan>& p) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        plans = p;
    }
    // Returns a copy made under the lock, so a test can look through the plans while the engine
    // may already be sending new ones.
    std::vector<casim::detail::GraphPlan> heard()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return plans;
    }
    std::mutex mutex;
    std::vector<casim::detail::GraphPlan> plans;
};

/** A graph's domain for the scope of a test. */
struct GraphDomain
{
    GraphDomain (UInt32 domain, casim::detail::GraphRunner& runner) { casim::detail::engine().setGraphDomain (domain, &runner); }
    // Clears the domain and the runner pointer. The guard is declared after its runner and so is
    // destroyed first, which keeps the engine from holding a pointer to a runner that is gone.
    ~GraphDomain() { casim::detail::engine().setGraphDomain (0, nullptr); }
};
} // namespace

// The roles are turned round here: the test plays the graph, calling runGraphCycle with its own
// frames, position and buffers, and the engine just runs the proc inside that call.
TEST_F (IOTest, AGraphsDevicesRunInItsCyclesForTheFramesItGives)
{
    constexpr UInt32 kGraph = 'grph';
    PlansHeard runner;
    GraphDomain graph (kGraph, runner);
    auto setup = inputDevice ("graph-duplex", 2);
    setup.output.streams = { 2 };
    // The matching clock domain is what hands the device over to the graph.
    setup.clockDomain = kGraph;
    auto endpoint = std::make_shared<RampEndpoint>(); // never asked: the graph brings the samples
    const auto device = casim::addDevice (setup, endpoint);
    CopyProc copy;
    copy.outputFromInput = { 1, 0 };
    // The cycles below make four calls in all: one, one, and two for the long one. Each is
    // recorded without allocating while the real-time check is on.
    copy.inputTimes.reserve (4);
    copy.outputTimes.reserve (4);
    copy.nows.reserve (4);
    const auto id = startProc (device, CopyProc::proc, &copy);

    // The runner hears the plan: the device's channel ranges and the endpoint behind them.
    auto plans = runner.heard();
    ASSERT_EQ (plans.size(), 1u);
    EXPECT_EQ (plans[0].device, device);
    EXPECT_EQ (plans[0].bufferFrames, kFrames);
    ASSERT_EQ (plans[0].inputs.size(), 1u);
    ASSERT_EQ (plans[0].outputs.size(), 1u);
    EXPECT_EQ (plans[0].inputs[0].endpoint, endpoint);
    EXPECT_EQ (plans[0].inputs[0].channels, 2u);
    EXPECT_FALSE (plans[0].inputs[0].fromPlayed);

    casim::advanceFrames (4 * kFrames);
    EXPECT_EQ (copy.calls.load(), 0) << "no clock of the engine's own runs a graph's device";

    // Each cycle of the graph runs the proc once, for the graph's frames, its output in the same cycle.
    casim::setRealTimeCheck (true);
    // A start other than 0 shows that the time stamps follow the position the graph passes in and
    // not a clock that began with the device.
    int64_t position = 1000;
    // The first two lengths are smaller and larger than the device's own 512 frames. The third is
    // one and a half times the largest buffer, so it has to be split.
    for (const UInt32 frames : { 256u, 1024u, 3u * casim::detail::kGraphMaxFrames / 2 })
    {
        SCOPED_TRACE (frames);
        std::vector<float> left (frames), right (frames), outLeft (frames, 0.0f), outRight (frames, 0.0f);
        for (UInt32 i = 0; i < frames; ++i)
        {
            left[i] = (float) i;
            right[i] = -(float) i;
        }
        const float* in[] = { left.data(), right.data() };
        float* out[] = { outLeft.data(), outRight.data() };
        const int before = copy.calls.load();
        ASSERT_TRUE (casim::detail::engine().runGraphCycle (device, frames, position, in, 2, out, 2));
        // The map { 1, 0 } swaps the channels, so left comes out as right. Comparing whole vectors
        // also shows that a split cycle leaves no gap where its parts meet.
        EXPECT_EQ (outLeft, right);
        EXPECT_EQ (outRight, left);
        // A cycle longer than the largest buffer runs as several calls.
        EXPECT_EQ (copy.calls.load() - before, frames > casim::detail::kGraphMaxFrames ? 2 : 1);
        // The next cycle begins where this one ended, which gives the 1256 expected for the second
        // input time.
        position += frames;
    }
    casim::setRealTimeCheck (false);
    if (casim::realTimeCheckAvailable())
    {
        EXPECT_EQ (casim::realTimeViolations(), 0u);
    }
    ASSERT_GE (copy.inputTimes.size(), 2u);
    EXPECT_EQ (copy.inputTimes[0].mSampleTime, 1000.0);
    // 1000 + 256 frames. The output time equals now, one buffer sooner than in the engine's own
    // cycles, where the output lies a further buffer ahead.
    EXPECT_EQ (copy.nows[0].mSampleTime, 1256.0);
    EXPECT_EQ (copy.outputTimes[0].mSampleTime, 1256.0) << "written in the cycle, heard from its end";
    EXPECT_EQ (copy.inputTimes[1].mSampleTime, 1256.0);

    // A stopped proc runs in no cycle once Stop returned, and the runner hears no plan.
    EXPECT_EQ (AudioDeviceStop (device, id), noErr);
    EXPECT_TRUE (runner.heard().empty());
    std::vector<float> silence (256, 0.0f), sink (256, 0.0f);
    const float* in[] = { silence.data(), silence.data() };
    float* out[] = { sink.data(), sink.data() };
    const int calls = copy.calls.load();
    // With no running proc the cycle reports false, which tells the graph that the device took no
    // part.
    EXPECT_FALSE (casim::detail::engine().runGraphCycle (device, 256, position, in, 2, out, 2));
    EXPECT_EQ (copy.calls.load(), calls);
    EXPECT_EQ (AudioDeviceDestroyIOProcID (device, id), noErr);
}
