// Benchmark of the spectrum captures (not run by ctest): capture_bench [runs]
//
// Each capture's IO procedure for one 512-frame cycle at 48 kHz (10 667 µs), with a snapshot
// offered at every 1024-sample boundary (the analysis always ready for one: the most work a cycle
// can do); the loopback's analysis at 48 kHz stereo (a pass with both channels' snapshots waiting,
// one with none, and their mix over a second: 46.875 snapshots a channel, 100 passes); one getFFT
// of the microphone capture with a snapshot waiting. CPU time of this thread, the least over runs,
// as the machine is shared and other work only ever adds.
#include "BenchCycles.h"
#include "SpectrumCaptureTestSupport.h"

#include <CoreAudioSim/Simulation.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{
using olvex::spectrum::SpectrumChannelTestAccess;
using olvex::test::bench::threadCpuSeconds;

constexpr double kRate = 48000.0;
constexpr UInt32 kFrames = 512;
constexpr double kCycleSeconds = kFrames / kRate;

/** Least CPU seconds per call of work over runs of `calls` calls. */
double leastPerCall (int runs, int calls, const std::function<void()>& work)
{
    double least = 1.0;
    for (int r = 0; r < runs; ++r)
    {
        const double before = threadCpuSeconds();
        for (int i = 0; i < calls; ++i)
            work();
        least = std::min (least, (threadCpuSeconds() - before) / calls);
    }
    return least;
}

void report (const char* what, double seconds, double budgetSeconds, const char* budget)
{
    std::printf ("%-58s %9.2f µs  %6.3f %% of %s\n", what, seconds * 1e6, 100.0 * seconds / budgetSeconds, budget);
}
} // namespace

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 20;
    juce::ScopedJuceInitialiser_GUI juce;
    casim::reset();

    // The microphone capture of a simulated Mic, its IO procedure called directly.
    casim::DeviceSpec mic;
    mic.name = "OLVEX Mic";
    mic.uid = casim::usbAudioEngineUID ("OLVEX Mic", "BENCH", "1,2");
    mic.input.streams = { 1 };
    casim::addDevice (mic);
    HeadsetMicWasapiCapture micCapture;
    micCapture.attach ("OLVEX Mic");
    if (! micCapture.isAttached())
    {
        std::fprintf (stderr, "the microphone capture did not start\n");
        return 1;
    }
    auto* micState = HeadsetMicWasapiCaptureTestAccess::state (micCapture);
    auto& micChannel = HeadsetMicWasapiCaptureTestAccess::channel (micCapture);
    std::vector<float> mono (kFrames);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / kRate);
    AudioBufferList monoInput { 1, { { 1, (UInt32) (mono.size() * sizeof (float)), mono.data() } } };
    const double micCycle = leastPerCall (runs, 500, [&] {
        SpectrumChannelTestAccess::release (micChannel);
        HeadsetMicWasapiCapture::deviceIOProc (0, nullptr, &monoInput, nullptr, nullptr, nullptr, micState);
    });

    std::vector<float> out ((size_t) olvex::test::kBins);
    const double getFFT = leastPerCall (runs, 20, [&] {
        SpectrumChannelTestAccess::release (micChannel);
        for (int i = 0; i < olvex::spectrum::kSnapshotInterval; ++i)
            micChannel.write (mono[(size_t) i % mono.size()]);
        micCapture.getFFT (out.data());
    });
    const double refill = leastPerCall (runs, 20, [&] {
        SpectrumChannelTestAccess::release (micChannel);
        for (int i = 0; i < olvex::spectrum::kSnapshotInterval; ++i)
            micChannel.write (mono[(size_t) i % mono.size()]);
    });
    micCapture.detach();

    // The loopback: its IO procedure and its analysis passes, without its thread.
    HeadphoneLoopbackCapture loopback;
    HeadphoneLoopbackCapture::MacHalLoopbackState loopbackState;
    loopbackState.format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    loopbackState.format.mBitsPerChannel = 32;
    loopbackState.format.mChannelsPerFrame = 2;
    loopbackState.format.mBytesPerFrame = 8;
    loopbackState.left.assign (kFrames, 0.0f);
    loopbackState.right.assign (kFrames, 0.0f);
    auto& left = HeadphoneLoopbackCaptureTestAccess::channel (loopback, 0);
    auto& right = HeadphoneLoopbackCaptureTestAccess::channel (loopback, 1);
    loopbackState.sinks = { &left, &right };
    loopbackState.skip = false;
    std::vector<float> stereo (2 * kFrames);
    for (size_t i = 0; i < kFrames; ++i)
        stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    AudioBufferList stereoInput { 1, { { 2, (UInt32) (stereo.size() * sizeof (float)), stereo.data() } } };
    const double loopbackCycle = leastPerCall (runs, 500, [&] {
        SpectrumChannelTestAccess::release (left);
        SpectrumChannelTestAccess::release (right);
        HeadphoneLoopbackCapture::deviceIOProc (0, nullptr, &stereoInput, nullptr, nullptr, nullptr, &loopbackState);
    });

    auto offerBoth = [&] {
        SpectrumChannelTestAccess::release (left);
        SpectrumChannelTestAccess::release (right);
        for (int i = 0; i < olvex::spectrum::kSnapshotInterval / (int) kFrames; ++i)
            HeadphoneLoopbackCapture::deviceIOProc (0, nullptr, &stereoInput, nullptr, nullptr, nullptr, &loopbackState);
    };
    const double offering = leastPerCall (runs, 20, offerBoth);
    const double offerAndPass = leastPerCall (runs, 20, [&] {
        offerBoth();
        HeadphoneLoopbackCaptureTestAccess::analysisPass (loopback);
    });
    const double fullPass = offerAndPass - offering;
    const double idlePass = leastPerCall (runs, 200, [&] { HeadphoneLoopbackCaptureTestAccess::analysisPass (loopback); });
    const double snapshotsPerSecond = kRate / olvex::spectrum::kSnapshotInterval;
    const double analysisPerSecond = snapshotsPerSecond * fullPass + (100.0 - snapshotsPerSecond) * idlePass;
    loopbackState.sinks = {};

    std::printf ("spectrum captures, 48 kHz, %d runs (least per call)\n", runs);
    report ("microphone capture IO cycle (512 mono frames)", micCycle, kCycleSeconds, "the cycle");
    report ("loopback capture IO cycle (512 stereo frames)", loopbackCycle, kCycleSeconds, "the cycle");
    report ("getFFT with a snapshot waiting", getFFT - refill, 1.0 / 25.0, "a 25 Hz page tick");
    report ("loopback analysis pass, both snapshots waiting", fullPass, 0.010, "its 10 ms");
    report ("loopback analysis pass, nothing waiting", idlePass, 0.010, "its 10 ms");
    report ("loopback analysis over one second of stereo", analysisPerSecond, 1.0, "one core");
    return 0;
}
