// Benchmark of the matrix mixer (run by hand, not by ctest): the CPU cost of rendering a 24-in by
// 12-out matrix at 512 frames and 48 kHz with every crosspoint set, inside the mixer relay's graph
// on a simulated device in manual mode, as a fraction of the cycle's deadline.
// Usage: audiotoolbox_bench [cycles, default 20000]
#include <AudioToolbox/AudioToolbox.h>
#include <CoreAudioSim/Simulation.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{
// Times the same simulated device twice, once with an IOProc that does nothing and once with the
// HAL unit and matrix mixer running on it, so that subtracting the two leaves the cost of the
// graph alone. Each run starts from a reset simulation, builds its device and client, lets some
// cycles pass unmeasured and then divides the CPU time by the cycles the engine reports. The
// simulation is global state, so the runs must follow one another and never overlap.
constexpr UInt32 kInputs = 24, kOutputs = 12, kFrames = 512;
constexpr double kRate = 48000.0;

// Counts only the CPU time of the calling thread, so waiting and work on other threads stay out of
// it. Only the difference of two readings taken on one thread means anything: 1 s and 250,000,000
// ns read as 1.25.
double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec / 1e9;
}

AudioStreamBasicDescription format (UInt32 channels)
{
    AudioStreamBasicDescription f {};
    f.mSampleRate = kRate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    // Without interleaving each channel has its own buffer, so a frame takes 4 bytes whatever the
    // channel count: 512 frames are 2048 bytes per channel for the 24 inputs and the 12 outputs
    // alike.
    f.mBytesPerFrame = f.mBytesPerPacket = 4;
    return f;
}

/** CPU seconds per cycle of the device with only its IO, or with the relay graph on it. */
double cycleCost (bool withGraph, int cycles, uint64_t& violations)
{
    casim::reset();
    casim::DeviceSpec setup;
    setup.name = setup.uid = "mixer";
    setup.input.streams = { kInputs };
    setup.output.streams = { kOutputs };
    setup.bufferFrameSize = kFrames;
    setup.sampleRate = kRate;
    const AudioObjectID device = casim::addDevice (setup);
    // Channel -1 puts the sine on every input channel, so the mixer works on sound and not on
    // silence.
    casim::setInputSignal ("mixer", -1, casim::Signal::sine (1000.0, 0.5f));

    // Just one of these two gets a value, and the teardown at the end tells by graph which kind of
    // client to remove.
    AUGraph graph = nullptr;
    AudioDeviceIOProcID idle = nullptr;
    if (withGraph)
    {
        const AudioComponentDescription hal { kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, 0, 0 };
        const AudioComponentDescription matrix { kAudioUnitType_Mixer, kAudioUnitSubType_MatrixMixer, kAudioUnitManufacturer_Apple, 0, 0 };
        AUNode halNode = 0, mixerNode = 0;
        AudioUnit halUnit = nullptr, mixerUnit = nullptr;
        NewAUGraph (&graph);
        AUGraphAddNode (graph, &hal, &halNode);
        AUGraphAddNode (graph, &matrix, &mixerNode);
        // The units exist only once the graph is open, so the node lookups below have to come
        // after this.
        AUGraphOpen (graph);
        AUGraphNodeInfo (graph, halNode, nullptr, &halUnit);
        AUGraphNodeInfo (graph, mixerNode, nullptr, &mixerUnit);
        // On the HAL unit bus 1 carries captured input and bus 0 takes what is to be played, so
        // these two connections lead from the device through the mixer and back.
        AUGraphConnectNodeInput (graph, halNode, 1, mixerNode, 0);
        AUGraphConnectNodeInput (graph, mixerNode, 0, halNode, 0);
        const UInt32 one = 1;
        // Capture is off by default on an output unit and has to be enabled before the graph is
        // initialised.
        AudioUnitSetProperty (halUnit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, &one, sizeof (one));
        AudioUnitSetProperty (halUnit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, &device, sizeof (device));
        for (auto scope : { kAudioUnitScope_Input, kAudioUnitScope_Output })
            AudioUnitSetProperty (mixerUnit, kAudioUnitProperty_MeteringMode, scope, 0, &one, sizeof (one));
        // Each connection needs one format at both ends: 24 channels from the HAL unit's bus 1
        // into the mixer, 12 from the mixer into bus 0.
        const auto in = format (kInputs), out = format (kOutputs);
        AudioUnitSetProperty (halUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, &in, sizeof (in));
        AudioUnitSetProperty (mixerUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &in, sizeof (in));
        AudioUnitSetProperty (mixerUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &out, sizeof (out));
        AudioUnitSetProperty (halUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &out, sizeof (out));
        if (AUGraphInitialize (graph) != noErr)
        {
            std::fprintf (stderr, "the graph did not initialise\n");
            std::exit (1);
        }
        // Element 0xFFFFFFFF is the master volume. Volumes start at 0, so master, inputs, outputs
        // and crosspoints all need a value before anything is heard.
        AudioUnitSetParameter (mixerUnit, kMatrixMixerParam_Volume, kAudioUnitScope_Global, 0xFFFFFFFF, 1.0f, 0);
        for (UInt32 i = 0; i < kInputs; ++i)
            AudioUnitSetParameter (mixerUnit, kMatrixMixerParam_Volume, kAudioUnitScope_Input, i, 1.0f, 0);
        for (UInt32 o = 0; o < kOutputs; ++o)
        {
            // A crosspoint's element holds the input in the upper 16 bits and the output in the
            // lower: input 2 to output 3 is 0x20003. With 24 equal sines of 0.5 at 0.01 each, an
            // output peaks at about 0.12.
            AudioUnitSetParameter (mixerUnit, kMatrixMixerParam_Volume, kAudioUnitScope_Output, o, 1.0f, 0);
            for (UInt32 i = 0; i < kInputs; ++i) // every crosspoint in use: the most work a cycle can have
                AudioUnitSetParameter (mixerUnit, kMatrixMixerParam_Volume, kAudioUnitScope_Global, (i << 16) | o, 0.01f, 0);
        }
        AUGraphStart (graph);
    }
    else
    {
        // The empty IOProc keeps the device cycling, which gives the base cost that main
        // subtracts.
        AudioDeviceCreateIOProcID (device, [] (AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                                               AudioBufferList*, const AudioTimeStamp*, void*) -> OSStatus { return noErr; },
                                   nullptr, &idle);
        AudioDeviceStart (device, idle);
    }

    casim::setRealTimeCheck (true);
    casim::advanceFrames (kFrames * 100); // warm up
    const auto before = casim::engineStats().cycles;
    const double cpu0 = threadCpuSeconds();
    // The product is formed in 64 bits, as 32 would wrap from 8,388,608 cycles of 512 frames on.
    casim::advanceFrames ((uint64_t) kFrames * (uint64_t) cycles);
    const double cpu = threadCpuSeconds() - cpu0;
    const auto ran = casim::engineStats().cycles - before;
    violations = casim::realTimeViolations();
    // The graph is still running here; disposing of it also ends its IO.
    if (graph != nullptr)
        DisposeAUGraph (graph);
    else
    {
        AudioDeviceStop (device, idle);
        AudioDeviceDestroyIOProcID (device, idle);
    }
    return cpu / (double) ran;
}
} // namespace

int main (int argc, char** argv)
{
    const int cycles = argc > 1 ? std::atoi (argv[1]) : 20000;
    // 512 frames at 48 kHz last about 10,667 us, the time one cycle may take.
    const double deadlineUs = kFrames / kRate * 1e6;
    uint64_t idleViolations = 0, graphViolations = 0;
    const double idle = cycleCost (false, cycles, idleViolations);
    const double relay = cycleCost (true, cycles, graphViolations);
    // With 8 us for the device alone and 40 us with the graph, the graph costs 32 us, which is
    // 0.300% of the deadline.
    const double graphUs = (relay - idle) * 1e6;
    std::printf ("device cycle alone (%u in, %u out, sine inputs): %8.2f us\n", kInputs, kOutputs, idle * 1e6);
    std::printf ("with the mixer relay graph:                  %8.2f us\n", relay * 1e6);
    std::printf ("HAL unit + %u x %u matrix mixer, %u frames:    %8.2f us = %.3f%% of the %.0f us deadline; real-time violations: %llu\n",
                 kInputs, kOutputs, kFrames, graphUs, graphUs / deadlineUs * 100.0, deadlineUs,
                 (unsigned long long) (idleViolations + graphViolations));
    casim::reset();
    return 0;
}
