// Benchmarks of the simulated HAL's IO engine (run by hand, not by ctest):
//   1. CPU cost of one IO cycle of a 16-channel duplex device at 48 kHz with 512-frame buffers and an
//      IO proc that copies every input channel to its output, measured in manual mode;
//   2. real-time mode for a few seconds: cycles run, cycles missed, the latest start.
// Usage: coreaudio_bench [seconds of real time, default 3]
#include <CoreAudio/CoreAudio.h>
#include <CoreAudioSim/Simulation.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace
{
constexpr UInt32 kChannels = 16;
constexpr UInt32 kFrames = 512;

// Each direction of the bench device is one 16-channel stream, so this is a single interleaved
// copy of 512 frames. Both minimums keep the copy inside the smaller side if the stream layouts
// ever differ.
OSStatus copyProc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*, AudioBufferList* output,
                   const AudioTimeStamp*, void*)
{
    const UInt32 n = std::min (input->mNumberBuffers, output->mNumberBuffers);
    for (UInt32 b = 0; b < n; ++b)
        std::memcpy (output->mBuffers[b].mData, input->mBuffers[b].mData,
                     std::min (input->mBuffers[b].mDataByteSize, output->mBuffers[b].mDataByteSize));
    return noErr;
}

// CPU time of the calling thread, not wall time, so being scheduled out does not count. It
// measures cycles only while they run on the thread that asks, which is why the cost is taken in
// manual mode.
double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec / 1e9;
}

AudioObjectID makeDevice (casim::Signal signal)
{
    casim::DeviceSpec setup;
    setup.name = "Bench 16";
    setup.uid = "bench-16";
    setup.input.streams = { kChannels };
    setup.output.streams = { kChannels };
    setup.bufferFrameSize = kFrames;
    setup.sampleRate = 48000.0;
    const auto device = casim::addDevice (setup);
    casim::setInputSignal ("bench-16", -1, signal);
    return device;
}

void measureCycleCost (const char* label, casim::Signal signal)
{
    // Both measurements add a device with the same UID, so each starts from a reset simulation.
    casim::reset();
    const auto device = makeDevice (signal);
    AudioDeviceIOProcID id = nullptr;
    AudioDeviceCreateIOProcID (device, copyProc, nullptr, &id);
    AudioDeviceStart (device, id);
    // Switched on before the warm-up, so the violations printed below cover the warm-up cycles as
    // well as the timed ones.
    casim::setRealTimeCheck (true);

    casim::advanceFrames (kFrames * 100); // warm up
    const int cycles = 20000;
    // The cycle counter is read as a difference, which keeps the warm-up out of the average.
    const auto before = casim::engineStats().cycles;
    const double cpu0 = threadCpuSeconds();
    casim::advanceFrames ((uint64_t) kFrames * cycles);
    const double cpu = threadCpuSeconds() - cpu0;
    const auto ran = casim::engineStats().cycles - before;
    // One buffer lasts 512 / 48000 s, about 10667 us. A cycle costing 106.67 us would therefore
    // print as 1% of one core.
    const double budgetUs = kFrames / 48000.0 * 1e6;
    std::printf ("%-40s %8.2f us per cycle (%llu cycles; budget %.0f us; %.2f%% of one core); real-time violations: %llu\n", label,
                 cpu / (double) ran * 1e6, (unsigned long long) ran, budgetUs, cpu / (double) ran * 1e6 / budgetUs * 100.0,
                 (unsigned long long) casim::realTimeViolations());
    AudioDeviceStop (device, id);
    AudioDeviceDestroyIOProcID (device, id);
}

void soakRealTime (double seconds)
{
    casim::reset();
    const auto device = makeDevice (casim::Signal::sine (1000.0, 0.5f));
    AudioDeviceIOProcID id = nullptr;
    AudioDeviceCreateIOProcID (device, copyProc, nullptr, &id);
    casim::setRealTimeCheck (true);
    // The mode is chosen before the device starts, so the first cycle already runs in real time.
    casim::setIOMode (casim::IOMode::RealTime);
    AudioDeviceStart (device, id);
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    AudioDeviceStop (device, id);
    const auto stats = casim::engineStats();
    // The nominal count, for comparison with the cycles that ran: 3 s * 48000 / 512 = 281.25,
    // printed as 281.
    const double expected = seconds * 48000.0 / kFrames;
    std::printf ("real time, %.1f s: %llu cycles (about %.0f due), %llu missed, latest start %.3f ms after due, violations %llu\n",
                 seconds, (unsigned long long) stats.cycles, expected, (unsigned long long) stats.missedCycles, stats.maxLatenessMs,
                 (unsigned long long) casim::realTimeViolations());
    casim::setIOMode (casim::IOMode::Manual);
    AudioDeviceDestroyIOProcID (device, id);
}
} // namespace

int main (int argc, char** argv)
{
    // Text that is not a number gives 0 from atof, so the soak then stops right after it started.
    const double seconds = argc > 1 ? std::atof (argv[1]) : 3.0;
    measureCycleCost ("16 ch, 48 kHz, 512 frames, silence:", casim::Signal::silence());
    measureCycleCost ("16 ch, 48 kHz, 512 frames, sine inputs:", casim::Signal::sine (1000.0, 0.5f));
    soakRealTime (seconds);
    casim::reset();
    return 0;
}
