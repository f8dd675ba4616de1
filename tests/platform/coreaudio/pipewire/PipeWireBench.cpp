// The PipeWire backend's cost per IO cycle (the relay node's callbacks, in the 512-frame quanta the
// relay asks for) and the round-trip latency of a relay, against a private PipeWire session: clicks
// played into the line-in are relayed to the headphones by an aggregate's IO proc, and a tap of the
// headphones in the same aggregate hears them come back.
//   pipewire_bench [seconds]
#include "../HalTestSupport.h"
#include "PipeWireSession.h"

#include <CoreAudio/CATapDescription.h>
#include <CoreAudioSim/AudioBackend.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>

using pipewire_test::Session;
using pipewire_test::waitUntil;

namespace
{
// Sample rate shared by the WAV file, the buffer sizes and the conversion of a quantum to
// microseconds, so all three must change together.
constexpr unsigned kRate = 48000;
// 7/8 is exact in binary floating point, so a click that passes through at unity gain can be found
// with == in the recordings.
constexpr float kClick = 0.875f;
constexpr size_t kClickEvery = kRate / 4;

/** Copies the line-in to the headphones and keeps channel 0 of the line-in and of the tap. */
struct Relay
{
    // Both buffers get their full size here, so the callback has nothing to allocate while IO
    // runs.
    explicit Relay (size_t frames) : lineIn (frames), tapped (frames) {}

    // Buffer 0 of the input is the line-in and buffer 1 the tap. Both recordings share one index,
    // so a sample's position means the same cycle time in each.
    static OSStatus proc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*, AudioBufferList* output,
                          const AudioTimeStamp*, void* client)
    {
        auto& self = *static_cast<Relay*> (client);
        // A cycle without both inputs records nothing, which keeps the two recordings aligned.
        if (input == nullptr || input->mNumberBuffers < 2 || output == nullptr || output->mNumberBuffers < 1)
            return noErr;
        const auto& line = input->mBuffers[0];
        const auto& tap = input->mBuffers[1];
        std::memcpy (output->mBuffers[0].mData, line.mData, std::min (line.mDataByteSize, output->mBuffers[0].mDataByteSize));
        const size_t frames = line.mDataByteSize / (sizeof (float) * line.mNumberChannels);
        const size_t at = self.frames.load (std::memory_order_relaxed);
        // Once the recording is full this is 0: the relay goes on copying audio, but stores
        // nothing more.
        const size_t n = std::min (frames, self.lineIn.size() - at);
        for (size_t i = 0; i < n; ++i)
        {
            self.lineIn[at + i] = static_cast<const float*> (line.mData)[i * line.mNumberChannels];
            self.tapped[at + i] = static_cast<const float*> (tap.mData)[i * tap.mNumberChannels];
        }
        // Published after the samples are written, so a thread that reads this count with acquire
        // ordering also sees every sample below it.
        self.frames.store (at + n, std::memory_order_release);
        return noErr;
    }

    std::vector<float> lineIn, tapped;
    std::atomic<size_t> frames { 0 };
};

} // namespace

int main (int argc, char** argv)
{
    // Text that isn't a number gives 0 from atof and is raised to the one-second minimum.
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 5.0;
    if (const auto missing = Session::missingPrograms(); ! missing.empty())
    {
        std::fprintf (stderr, "PipeWire is not installed here (missing: %s)\n", missing.c_str());
        return 1;
    }
    casim::reset();
    Session session;
    std::string error;
    if (! session.ready() || ! casim::startPipeWireBackend (&error))
    {
        std::fprintf (stderr, "no private PipeWire session: %s\n", error.c_str());
        return 1;
    }
    waitUntil ([] { return casim::deviceForUID ("test-line-in") != 0 && casim::deviceForUID ("test-headphones") != 0; }, 10000);

    CATapDescription description ({}, CFSTR ("test-headphones"), 0);
    AudioObjectID tap = 0;
    AudioHardwareCreateProcessTap (&description, &tap);
    auto dict = CFDictionaryCreateMutableCopy (kCFAllocatorDefault, 0, hal_test::aggregateDescription ("relay", { "test-line-in", "test-headphones" }, "test-line-in"));
    // Built only for its tap list, which is grafted onto the relay's description so that one
    // aggregate holds both devices and the tap.
    auto tapOnly = hal_test::tapAggregateDescription (CFSTR ("unused"), description.UUIDString());
    CFDictionarySetValue (dict, CFSTR (kAudioAggregateDeviceTapListKey), CFDictionaryGetValue (tapOnly, CFSTR (kAudioAggregateDeviceTapListKey)));
    AudioObjectID relay = 0;
    if (AudioHardwareCreateAggregateDevice (dict, &relay) != noErr)
    {
        std::fprintf (stderr, "no relay aggregate\n");
        return 1;
    }

    // The extra second covers the frames recorded before the player starts, the linking and the
    // last click's return. Five seconds give 288000 frames for a clip of 240000.
    const auto frames = (size_t) (seconds * kRate) + kRate;
    std::vector<float> clicks ((size_t) (seconds * kRate) * 2, 0.0f);
    // Clicks start a quarter second in; a five-second clip has 19, at frames 12000 to 228000.
    for (size_t f = kClickEvery; f < clicks.size() / 2; f += kClickEvery)
        clicks[f * 2] = clicks[f * 2 + 1] = kClick;
    const auto wav = session.folder() + "/clicks.wav";
    pipewire_test::writeFloatWav (wav, clicks, 2, kRate);

    casim::setRealTimeCheck (true);
    Relay relayed (frames);
    AudioDeviceIOProcID proc = nullptr;
    AudioDeviceCreateIOProcID (relay, Relay::proc, &relayed, &proc);
    AudioDeviceStart (relay, proc);
    // Lets a quarter second pass first, so the start-up cycles stay out of the measured
    // difference.
    waitUntil ([&] { return relayed.frames.load() > kRate / 4; }, 10000);
    const auto before = casim::pipeWireStats();
    // Target 0 keeps pw-cat from linking itself to a default sink; the links are made by hand
    // below, using this node name.
    const pid_t player = session.spawn ({ "pw-cat", "--playback", "--target", "0", "-P", "{ node.name=olvex-bench-player }", "--channels", "2", wav });
    for (const char* channel : { "FL", "FR" })
        waitUntil ([&] { return session.run ({ "pw-link", std::string ("olvex-bench-player:output_") + channel, std::string ("test-line-in:input_") + channel }) == 0; },
                   10000);
    Session::ended (player, (int) (seconds * 1000) + 10000);
    // Equality is reachable because the callback clamps its last write to the buffer's end.
    waitUntil ([&] { return relayed.frames.load() == frames; }, 10000);
    const auto after = casim::pipeWireStats();
    AudioDeviceStop (relay, proc);
    AudioDeviceDestroyIOProcID (relay, proc);

    // Each click read at the relay's input comes back through the tap some frames later.
    std::vector<long> latencies;
    const size_t n = relayed.frames.load();
    for (size_t i = 0; i < n; ++i)
        if (relayed.lineIn[i] == kClick)
            for (size_t j = i; j < n && j < i + kClickEvery / 2; ++j)
                if (relayed.tapped[j] == kClick)
                {
                    latencies.push_back ((long) (j - i));
                    break;
                }
    // Sorted so that the front, middle and back give the minimum, median and maximum.
    std::sort (latencies.begin(), latencies.end());

    const double cycles = (double) (after.cycles - before.cycles);
    // Nanoseconds per cycle, scaled to microseconds: 20000000 ns over 1000 cycles is 20 us, about
    // 0.19 % of the 10667 us quantum.
    const double perCycleUs = cycles > 0 ? (double) (after.busyNanoseconds - before.busyNanoseconds) / cycles / 1000.0 : 0.0;
    const double quantumUs = 512.0 * 1e6 / kRate;
    std::printf ("PipeWire backend, relay of a stereo line-in to stereo headphones with a tap, 512-frame quanta at 48 kHz\n");
    std::printf ("  cost per IO cycle (the relay node's process callback with the proc): %.1f us, %.2f %% of the %.0f us quantum, over %.0f cycles\n", perCycleUs,
                 100.0 * perCycleUs / quantumUs, quantumUs, cycles);
    if (latencies.empty())
        std::printf ("  round trip: no click came back\n");
    else
        std::printf ("  round trip, relay input to the tap of its output: %ld frames median (%ld to %ld, %zu clicks)\n", latencies[latencies.size() / 2],
                     latencies.front(), latencies.back(), latencies.size());
    // The suffix tells a count of zero from a check that could not run.
    std::printf ("  real-time violations: %llu%s\n", (unsigned long long) casim::realTimeViolations(),
                 casim::realTimeCheckAvailable() ? "" : " (check not available)");
    CFRelease (tapOnly);
    CFRelease (dict);
    casim::reset();
    return 0;
}
