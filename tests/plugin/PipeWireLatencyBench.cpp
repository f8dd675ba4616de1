// The latency of our crossings of the PipeWire graph against pw-loopback's, in one private session
// at the plug-in's rate (nothing converted): clicks from a probe node of this process come back to
// its input through each path, and the frames between are counted on the graph's position (the
// driver's sample count), so a cycle the probe itself missed between is no shorter path.
//   pipewire_latency_bench [seconds per path]
// Paths: the line-in linked to the headphones directly (no crossing: the probe's own round trip);
// the line-in -> pw-loopback -> headphones; the line-in -> the app's relay (an aggregate's IO proc)
// -> headphones; an application -> "Chat (OLVEX)" -> plug-in -> mixer node; and on from the mixer
// node to the headphones through the app's relay (and the mixer node read directly while that
// relay runs beside). Each at quanta of 256, 512 and 1024 frames, and
// all of it twice: every click's delay of each run is printed, then each cell's spread.
#include "../platform/coreaudio/HalTestSupport.h"
#include "../platform/coreaudio/pipewire/PipeWireProbe.h"
#include "../platform/coreaudio/pipewire/PipeWireSession.h"

#include "OlvexMixScreenProtocol.h"

#include <CoreAudioSim/AudioBackend.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

using pipewire_test::Probe;
using pipewire_test::Session;
using pipewire_test::waitUntil;
namespace proto = olvex::mixscreen;

namespace
{
constexpr unsigned kRate = 96000; // the plug-in's: the graph runs at it, nothing is converted
constexpr float kClick = 0.875f;
constexpr size_t kClickEvery = kRate / 4;
constexpr unsigned kChatPair = 2; // the mixer node's Chat channels

/** Copies input channels [first, first + outputs) of the first input stream to the last output
    stream (the output device's: an aggregate's streams are its sub-devices' in order). */
struct Relay
{
    UInt32 first = 0;
    static OSStatus proc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*, AudioBufferList* output,
                          const AudioTimeStamp*, void* client)
    {
        const auto& self = *static_cast<Relay*> (client);
        if (input == nullptr || input->mNumberBuffers < 1 || output == nullptr || output->mNumberBuffers < 1)
            return noErr;
        const auto& in = input->mBuffers[0];
        auto& out = output->mBuffers[output->mNumberBuffers - 1];
        const UInt32 inWidth = in.mNumberChannels, outWidth = out.mNumberChannels;
        const UInt32 frames = out.mDataByteSize / (sizeof (float) * std::max (1u, outWidth));
        for (UInt32 i = 0; i < frames; ++i)
            for (UInt32 c = 0; c < outWidth && self.first + c < inWidth; ++c)
                static_cast<float*> (out.mData)[i * outWidth + c] = static_cast<const float*> (in.mData)[i * inWidth + self.first + c];
        return noErr;
    }
};

/** A running relay aggregate of an input device and an output device. */
class RunningRelay
{
public:
    RunningRelay (const std::string& from, const std::string& to, UInt32 firstChannel) : relay { firstChannel }
    {
        auto dict = hal_test::aggregateDescription ("bench-relay-" + from, { from, to }, from);
        if (AudioHardwareCreateAggregateDevice (dict, &aggregate) == noErr)
        {
            AudioDeviceCreateIOProcID (aggregate, Relay::proc, &relay, &proc);
            AudioDeviceStart (aggregate, proc);
        }
        CFRelease (dict);
    }
    ~RunningRelay()
    {
        if (aggregate == 0)
            return;
        AudioDeviceStop (aggregate, proc);
        AudioDeviceDestroyIOProcID (aggregate, proc);
        AudioHardwareDestroyAggregateDevice (aggregate);
    }
    bool running() const { return proc != nullptr; }

private:
    Relay relay;
    AudioObjectID aggregate = 0;
    AudioDeviceIOProcID proc = nullptr;
};

bool link (const Session& session, const std::string& node, bool output, size_t index, const std::string& other)
{
    return session.link (node, output, index, other);
}

struct Figure
{
    long median = -1, low = -1, high = -1;
    size_t clicks = 0;
    std::vector<long> each; // every click's delay, in order
    std::vector<long> own;  // the same on the probe's own count of frames (shorter by cycles it missed)
};

/** Plays clicks for the given seconds through whatever the probe's ports are linked to. */
Figure measure (Probe& probe, double seconds)
{
    const auto frames = (size_t) (seconds * kRate);
    std::vector<float> clicks (frames, 0.0f);
    for (size_t f = kClickEvery / 2; f < frames; f += kClickEvery)
        clicks[f] = kClick;
    probe.start (clicks);
    waitUntil ([&] { return probe.frames() >= frames + kClickEvery / 2; }, (int) (seconds * 1000) + 10000);
    const auto heard = probe.recorded (0);
    std::vector<long> latencies, own;
    for (size_t i = 0; i < frames; ++i)
        if (clicks[i] == kClick)
            for (size_t j = i; j < heard.size() && j < i + kClickEvery; ++j)
                if (std::fabs (heard[j]) > kClick / 2)
                {
                    latencies.push_back ((long) (probe.graphPosition (j) - probe.graphPosition (i)));
                    own.push_back ((long) (j - i));
                    break;
                }
    Figure figure;
    if (latencies.empty())
    {
        float loudest = 0.0f;
        for (auto x : heard)
            loudest = std::max (loudest, std::fabs (x));
        std::printf ("  no click came back (%zu frames heard, loudest %.3f, %llu cycles lost by the graph)\n", heard.size(), loudest,
                     (unsigned long long) probe.graphLosses());
        return figure;
    }
    figure.each = latencies;
    figure.own = own;
    std::sort (latencies.begin(), latencies.end());
    figure.median = latencies[latencies.size() / 2];
    figure.low = latencies.front();
    figure.high = latencies.back();
    figure.clicks = latencies.size();
    return figure;
}

std::string textOf (const std::string& path)
{
    std::ifstream in (path);
    return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 3.0;
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    if (const auto missing = Session::missingPrograms(); ! missing.empty())
    {
        std::printf ("PipeWire is not installed here (missing: %s)\n", missing.c_str());
        return 2;
    }
    casim::reset();
    Session session;
    std::string error;
    if (! session.ready() || ! casim::startPipeWireBackend (&error))
    {
        std::printf ("no private PipeWire session: %s\n", error.c_str());
        return 2;
    }
    const auto log = session.folder() + "/server.log";
    const pid_t server = session.spawn ({ "sh", "-c", "log=$0; exec \"$@\" 2> \"$log\"", log, OLVEX_AUDIO_SERVER, OLVEX_PLUGIN_BUNDLE, "--controller",
                                          proto::kCompanionAppBundleID });
    const auto mode = std::string (proto::kControlDeviceUID) + "/ovmm";
    const bool hostReady = server > 0 && waitUntil ([&] {
                               return session.run ({ "pw-metadata", "-n", "settings", "0", "clock.force-rate", std::to_string (kRate) }) == 0
                                      && session.run ({ "pw-metadata", "-n", "olvex-audio-server", "0", mode, "<plist version=\"1.0\"><string>mixScreen</string></plist>" }) == 0;
                           })
                           && waitUntil ([&] { return textOf (log).find ("published \"Chat (OLVEX)\"") != std::string::npos; });
    if (! hostReady)
        std::printf ("the host did not publish Chat (OLVEX); its paths are left out:\n%s", textOf (log).c_str());
    const std::string mixer = proto::kMixScreenMixerUID;
    if (hostReady)
        waitUntil ([&] { return casim::deviceForUID (mixer) != 0; });
    casim::setRealTimeCheck (true);

    const auto headphonesMonitor = [&] (Probe& probe) { return link (session, "test-headphones", true, 0, probe.name() + ":input_1"); };
    const auto intoLineIn = [&] (Probe& probe) { return link (session, "test-line-in", false, 0, probe.name() + ":output_1"); };
    const auto intoChat = [&] (Probe& probe) { return link (session, proto::kChatOutUID, false, 0, probe.name() + ":output_1"); };
    struct Held
    {
        explicit Held (const Session& s) : session (s) {}
        const Session& session;
        pid_t tool = -1;
        std::unique_ptr<RunningRelay> relay;
        std::vector<std::string> link; // one made between the devices, undone after
        ~Held()
        {
            if (tool > 0)
                Session::end (tool);
            if (! link.empty())
                session.run ({ "pw-link", "-d", link[0], link[1] });
        }
    };
    struct Path
    {
        const char* name;
        bool throughHost;
        std::function<bool (Probe&, Held&)> setUp; // links the probe's output first, then its input
    };
    const std::vector<Path> paths = {
        { "line-in -> headphones, linked directly", false,
          [&] (Probe& probe, Held& held) {
              held.link = { "test-line-in:capture_FL", "test-headphones:playback_FL" };
              return intoLineIn (probe) && link (session, "test-line-in", true, 0, held.link[1]) && headphonesMonitor (probe);
          } },
        { "line-in -> pw-loopback -> headphones", false,
          [&] (Probe& probe, Held& held) {
              held.tool = session.spawn ({ "pw-loopback", "-C", "test-line-in", "-P", "test-headphones" });
              return intoLineIn (probe) && headphonesMonitor (probe);
          } },
        { "line-in -> the app's relay -> headphones", false,
          [&] (Probe& probe, Held& held) {
              held.relay = std::make_unique<RunningRelay> ("test-line-in", "test-headphones", 0);
              return held.relay->running() && intoLineIn (probe) && headphonesMonitor (probe);
          } },
        { "application -> \"Chat (OLVEX)\" -> mixer node", true,
          [&] (Probe& probe, Held&) { return intoChat (probe) && link (session, mixer + ":input", true, kChatPair, probe.name() + ":input_1"); } },
        { "the same, a relay from the mixer to the headphones beside", true,
          [&] (Probe& probe, Held& held) {
              held.relay = std::make_unique<RunningRelay> (mixer, "test-headphones", kChatPair);
              return held.relay->running() && intoChat (probe) && link (session, mixer + ":input", true, kChatPair, probe.name() + ":input_1");
          } },
        { "application -> \"Chat (OLVEX)\" -> mixer -> relay -> headphones", true,
          [&] (Probe& probe, Held& held) {
              held.relay = std::make_unique<RunningRelay> (mixer, "test-headphones", kChatPair);
              return held.relay->running() && intoChat (probe) && headphonesMonitor (probe);
          } },
    };

    std::printf ("latency at %u Hz in frames: clicks from a probe node of this process back to its input (median, range)\n", kRate);
    std::printf ("%-62s %-30s %-30s %-30s\n", "path", "quantum 256", "quantum 512", "quantum 1024");
    constexpr int kRuns = 2;
    std::vector<std::vector<Figure>> figures (paths.size() * kRuns);
    int serial = 0;
    for (int run = 0; run < kRuns; ++run)
        for (const unsigned quantum : { 256u, 512u, 1024u })
        {
            session.run ({ "pw-metadata", "-n", "settings", "0", "clock.force-quantum", std::to_string (quantum) });
            for (size_t p = 0; p < paths.size(); ++p)
            {
                auto& cells = figures[(size_t) run * paths.size() + p];
                if (paths[p].throughHost && ! hostReady)
                {
                    cells.push_back ({});
                    continue;
                }
                Probe probe ("olvex-bench-probe-" + std::to_string (++serial), 1, 1, (size_t) ((seconds + 2) * kRate));
                Held held (session);
                if (! probe.ready() || ! paths[p].setUp (probe, held) || ! waitUntil ([&] { return probe.quantum() == quantum; }))
                {
                    std::printf ("%s: not set up at quantum %u\n", paths[p].name, quantum);
                    cells.push_back ({});
                    continue;
                }
                cells.push_back (measure (probe, seconds));
                std::printf ("run %d, quantum %4u, %-62s every click:", run + 1, quantum, paths[p].name);
                const auto& cell = cells.back();
                for (size_t c = 0; c < cell.each.size(); ++c)
                    if (cell.own[c] == cell.each[c])
                        std::printf (" %ld", cell.each[c]);
                    else
                        std::printf (" %ld(own %ld)", cell.each[c], cell.own[c]);
                std::printf ("\n");
            }
        }
    for (size_t row = 0; row < figures.size(); ++row)
    {
        const auto p = row % paths.size();
        if (p == 0)
            std::printf ("run %zu\n", row / paths.size() + 1);
        std::printf ("%-62s", paths[p].name);
        for (const auto& f : figures[row])
        {
            char cell[64] = "-";
            if (f.clicks > 0)
                std::snprintf (cell, sizeof (cell), "%ld (%ld..%ld, spread %ld)", f.median, f.low, f.high, f.high - f.low);
            std::printf (" %-30s", cell);
        }
        std::printf ("\n");
    }
    std::printf ("real-time violations: %llu%s\n", (unsigned long long) casim::realTimeViolations(),
                 casim::realTimeCheckAvailable() ? "" : " (check not available)");
    casim::reset();
    if (server > 0)
    {
        ::kill (server, SIGTERM);
        waitUntil ([&] { return ::kill (server, 0) != 0; });
    }
    return 0;
}
