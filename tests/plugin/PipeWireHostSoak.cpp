// Soak run of the plug-in hosted by olvex-audio-server in a private PipeWire session: this program,
// as an application of its own, plays a known tone into "Chat (OLVEX)" and records the plug-in's
// mixer from its node, the graph held at the plug-in's rate so that nothing is converted on the
// way. Every second is compared sample by sample with the tone at the delay found at the start.
// Reports dropped, repeated and late samples, the graph's xruns (the daemon's profiler) and the
// host's real-time check; exits non-zero on any finding but xruns. Not run by ctest:
//   scripts/soak.sh --pipewire [seconds]   (default 600)
#include "../platform/coreaudio/pipewire/PipeWireSession.h"
#include "support/ToneSoak.h"
#include "../../platform/CoreAudio/src/pipewire/PipeWireStreamSupport.h"

#include <OlvexMixScreenProtocol.h>

#include <pipewire/extensions/profiler.h>
#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/profiler.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

using pipewire_test::Session;
using pipewire_test::waitUntil;
namespace proto = olvex::mixscreen;

namespace
{
constexpr uint32_t kRate = 96000; // the plug-in's
constexpr uint32_t kMixerChannels = 24;
constexpr uint32_t kChatPair = 2; // the mixer's Chat channels
const auto kTone = casim::Signal::sine (437.3, 0.5f);

/** Stereo frames from the recorder's data thread to the checking thread. */
class FrameRing
{
public:
    static constexpr uint64_t kFrames = 1u << 21; // 21 s

    void push (float left, float right) noexcept
    {
        const uint64_t w = written.load (std::memory_order_relaxed);
        samples[2 * (w & (kFrames - 1))] = left;
        samples[2 * (w & (kFrames - 1)) + 1] = right;
        written.store (w + 1, std::memory_order_release);
    }

    /** Waits (bounded) for the next frames; false when they did not come in time. */
    bool take (uint64_t frames, std::vector<float>& left, std::vector<float>& right)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (written.load (std::memory_order_acquire) < read + frames)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        if (written.load() - read > kFrames)
            return false; // overrun: the checker fell too far behind
        left.resize (frames);
        right.resize (frames);
        for (uint64_t i = 0; i < frames; ++i)
        {
            left[i] = samples[2 * ((read + i) & (kFrames - 1))];
            right[i] = samples[2 * ((read + i) & (kFrames - 1)) + 1];
        }
        read += frames;
        return true;
    }

private:
    std::vector<float> samples = std::vector<float> (2 * kFrames, 0.0f);
    std::atomic<uint64_t> written { 0 };
    uint64_t read = 0;
};

class Soak
{
public:
    ~Soak()
    {
        if (loop == nullptr)
            return;
        pw_thread_loop_lock (loop);
        for (auto* s : { player, recorder })
            if (s != nullptr)
                pw_stream_destroy (s);
        if (profiler != nullptr)
            pw_proxy_destroy (profiler);
        if (registry != nullptr)
            pw_proxy_destroy (reinterpret_cast<pw_proxy*> (registry));
        if (core != nullptr)
            pw_core_disconnect (core);
        pw_thread_loop_unlock (loop);
        pw_thread_loop_stop (loop);
        if (context != nullptr)
            pw_context_destroy (context);
        pw_thread_loop_destroy (loop);
    }

    bool start()
    {
        loop = pw_thread_loop_new ("soak", nullptr);
        context = pw_context_new (pw_thread_loop_get_loop (loop), pw_properties_new (PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
        if (context == nullptr || pw_thread_loop_start (loop) != 0)
            return false;
        pw_thread_loop_lock (loop);
        // The profiler's protocol, for its events to reach us.
        pw_context_load_module (context, PW_EXTENSION_MODULE_PROFILER, nullptr, nullptr);
        core = pw_context_connect (context, nullptr, 0);
        bool made = core != nullptr;
        if (made)
        {
            registry = pw_core_get_registry (core, PW_VERSION_REGISTRY, 0);
            static const pw_registry_events events = [] {
                pw_registry_events e {};
                e.version = PW_VERSION_REGISTRY_EVENTS;
                e.global = &Soak::onGlobal;
                return e;
            }();
            pw_registry_add_listener (registry, &registryHook, &events, this);
            made = connect (recorder, recorderHook, false, std::string (proto::kMixScreenMixerUID) + ":input", kMixerChannels)
                && connect (player, playerHook, true, proto::kChatOutUID, 2);
        }
        pw_thread_loop_unlock (loop);
        return made;
    }

    FrameRing heard;

    /** Xruns while we watched: the drivers' own counts, and the nodes that had not finished when
        their cycle ended (what pw-top counts as a node's errors). */
    std::pair<uint64_t, uint64_t> xruns()
    {
        pw_thread_loop_lock (loop);
        uint64_t drivers = 0;
        for (auto& [driver, counts] : xrunCounts)
            drivers += (uint64_t) (counts.second - counts.first);
        const uint64_t nodes = unfinished;
        pw_thread_loop_unlock (loop);
        return { drivers, nodes };
    }

private:
    bool connect (pw_stream*& stream, spa_hook& hook, bool playback, const std::string& target, uint32_t channels)
    {
        char latency[32];
        std::snprintf (latency, sizeof (latency), "1024/%u", kRate);
        auto* props = pw_properties_new (PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, playback ? "Playback" : "Capture", PW_KEY_MEDIA_ROLE,
                                         "Music", PW_KEY_APP_ID, "org.olvex.soak", PW_KEY_TARGET_OBJECT, target.c_str(), PW_KEY_NODE_LATENCY,
                                         latency, PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
        stream = pw_stream_new (core, playback ? "soak tone" : "soak mixer", props);
        if (stream == nullptr)
            return false;
        pw_stream_add_listener (stream, &hook, playback ? &casim::detail::pw::processEvents<&Soak::onPlay>() : &casim::detail::pw::processEvents<&Soak::onRecord>(), this);
        const auto flags = (pw_stream_flags) (PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
        return casim::detail::pw::connectFloatStream (stream, playback ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, flags, kRate, channels,
                                                      { SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR });
    }

    static void onPlay (void* data) { static_cast<Soak*> (data)->play(); }
    static void onRecord (void* data) { static_cast<Soak*> (data)->record(); }

    /** The data thread: the tone, sample after sample. */
    void play() noexcept
    {
        auto* buffer = pw_stream_dequeue_buffer (player);
        if (buffer == nullptr)
            return;
        auto& d = buffer->buffer->datas[0];
        if (d.data != nullptr)
        {
            uint32_t frames = buffer->requested > 0 ? (uint32_t) buffer->requested : 1024;
            frames = std::min<uint32_t> (frames, d.maxsize / (2 * sizeof (float)));
            auto* out = static_cast<float*> (d.data);
            for (uint32_t i = 0; i < frames; ++i)
                out[2 * i] = out[2 * i + 1] = kTone.sampleAt ((double) played++, kRate);
            d.chunk->offset = 0;
            d.chunk->stride = 2 * sizeof (float);
            d.chunk->size = frames * 2 * sizeof (float);
        }
        pw_stream_queue_buffer (player, buffer);
    }

    /** The data thread: the Chat pair of the mixer. */
    void record() noexcept
    {
        while (auto* buffer = pw_stream_dequeue_buffer (recorder))
        {
            auto& d = buffer->buffer->datas[0];
            if (d.data != nullptr)
            {
                const uint32_t stride = kMixerChannels * sizeof (float);
                const uint32_t offset = std::min (d.chunk->offset, d.maxsize);
                const uint32_t frames = std::min (d.chunk->size, d.maxsize - offset) / stride;
                const auto* in = reinterpret_cast<const float*> (static_cast<const uint8_t*> (d.data) + offset);
                for (uint32_t i = 0; i < frames; ++i)
                    heard.push (in[i * kMixerChannels + kChatPair], in[i * kMixerChannels + kChatPair + 1]);
            }
            pw_stream_queue_buffer (recorder, buffer);
        }
    }

    static void onGlobal (void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict*)
    {
        auto& self = *static_cast<Soak*> (data);
        if (std::strcmp (type, PW_TYPE_INTERFACE_Profiler) != 0 || self.profiler != nullptr)
            return;
        self.profiler = static_cast<pw_proxy*> (pw_registry_bind (self.registry, id, type, PW_VERSION_PROFILER, 0));
        static const pw_profiler_events events = [] {
            pw_profiler_events e {};
            e.version = PW_VERSION_PROFILER_EVENTS;
            e.profile = [] (void* d, const spa_pod* pod) { static_cast<Soak*> (d)->onProfile (pod); };
            return e;
        }();
        if (self.profiler != nullptr)
            pw_profiler_add_listener (reinterpret_cast<pw_profiler*> (self.profiler), &self.profilerHook, &events, &self);
    }

    /** The loop thread: each driver's count of xruns, first and latest seen. */
    void onProfile (const spa_pod* pod)
    {
        if (pod == nullptr || ! spa_pod_is_struct (pod))
            return;
        const void* body = SPA_POD_BODY_CONST (pod);
        for (auto* o = static_cast<const spa_pod*> (body); spa_pod_is_inside (body, SPA_POD_BODY_SIZE (pod), o);
             o = static_cast<const spa_pod*> (spa_pod_next (o)))
        {
            if (! spa_pod_is_object_type (o, SPA_TYPE_OBJECT_Profiler))
                continue;
            int32_t driver = -1, count = -1;
            const spa_pod_prop* p = nullptr;
            SPA_POD_OBJECT_FOREACH ((const spa_pod_object*) o, p)
            {
                if (p->key == SPA_PROFILER_info)
                {
                    int64_t counter = 0;
                    float fast = 0, medium = 0, slow = 0;
                    spa_pod_parse_struct (&p->value, SPA_POD_Long (&counter), SPA_POD_Float (&fast), SPA_POD_Float (&medium), SPA_POD_Float (&slow),
                                          SPA_POD_Int (&count));
                }
                else if (p->key == SPA_PROFILER_driverBlock)
                {
                    spa_pod_parse_struct (&p->value, SPA_POD_Int (&driver));
                }
                else if (p->key == SPA_PROFILER_followerBlock)
                {
                    int32_t id = 0, status = 0;
                    const char* name = nullptr;
                    int64_t previous = 0, signal = 0, awake = 0, finish = 0;
                    if (spa_pod_parse_struct (&p->value, SPA_POD_Int (&id), SPA_POD_String (&name), SPA_POD_Long (&previous), SPA_POD_Long (&signal),
                                              SPA_POD_Long (&awake), SPA_POD_Long (&finish), SPA_POD_Int (&status))
                            >= 0
                        && status != kFinished)
                        ++unfinished;
                }
            }
            if (driver < 0 || count < 0)
                continue;
            auto [it, fresh] = xrunCounts.emplace (driver, std::make_pair (count, count));
            if (! fresh)
                it->second.second = count;
        }
    }

    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_proxy* profiler = nullptr;
    pw_stream* player = nullptr;
    pw_stream* recorder = nullptr;
    spa_hook registryHook {}, profilerHook {}, playerHook {}, recorderHook {};
    uint64_t played = 0; // the player's data thread
    static constexpr int32_t kFinished = 3; // a node's activation status at the end of its cycle
    std::map<int32_t, std::pair<int32_t, int32_t>> xrunCounts; // the loop thread's
    uint64_t unfinished = 0;
};

/** Ends the host on every way out of the soak. */
struct HostProcess
{
    pid_t pid = -1;
    bool stop()
    {
        if (pid <= 0)
            return true;
        ::kill (pid, SIGTERM);
        const bool ended = Session::ended (pid, 5000);
        if (! ended)
            Session::end (pid);
        pid = -1;
        return ended;
    }
    ~HostProcess() { stop(); }
};

std::string textOf (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

int main (int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 600;
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    if (const auto missing = Session::missingPrograms(); ! missing.empty())
    {
        std::printf ("PipeWire is not installed here (missing: %s); scripts/deps.sh installs it\n", missing.c_str());
        return 2;
    }
    Session session;
    if (! session.ready())
    {
        std::printf ("the private PipeWire session did not start: %s\n", session.problem().c_str());
        return 2;
    }
    pw_init (nullptr, nullptr);
    const auto log = session.folder() + "/server.log";
    HostProcess server { session.spawn ({ "sh", "-c", "log=$0; exec \"$@\" 2> \"$log\"", log, OLVEX_AUDIO_SERVER, OLVEX_PLUGIN_BUNDLE,
                                          "--controller", proto::kCompanionAppBundleID }) };
    const auto mode = std::string (proto::kControlDeviceUID) + "/ovmm";
    const bool ready = server.pid > 0 && waitUntil ([&] {
        // The graph at the plug-in's rate: nothing is converted between the tone and the mixer.
        return session.run ({ "pw-metadata", "-n", "settings", "0", "clock.force-rate", std::to_string (kRate) }) == 0
            && session.run ({ "pw-metadata", "-n", "olvex-audio-server", "0", mode, "<plist version=\"1.0\"><string>mixScreen</string></plist>" }) == 0;
    }) && waitUntil ([&] { return textOf (log).find ("published \"Chat (OLVEX)\"") != std::string::npos; });
    if (! ready)
    {
        std::printf ("the host did not publish Chat (OLVEX):\n%s", textOf (log).c_str());
        return 2;
    }

    olvex::test::soak::Findings findings;
    bool lostTrack = false;
    {
        Soak soak;
        if (! soak.start())
        {
            std::printf ("the soak's streams could not be made\n");
            return 2;
        }
        std::printf ("soak: a tone through olvex-audio-server, Chat (OLVEX) -> plug-in -> mixer node, %d s at %u Hz\n", seconds, kRate);

        // The player starts before the session links it, so the first frames heard may be any of
        // the tone's: the heard frames' timeline starts far enough ahead that the delay is positive.
        // Two seconds after the first sound, while the path settles, are not checked.
        const olvex::test::soak::ToneCheck tone (kTone, kRate, 16384, 1.0e-6f); // slips across a ring; an ulp of rounding
        constexpr long kAhead = 60 * (long) kRate;
        std::vector<float> left, right;
        std::optional<long> delay;
        double start = kAhead;
        int settling = -1;
        for (int s = 0; s < 15 && ! delay; ++s, start += kRate)
        {
            if (! soak.heard.take (kRate, left, right))
                break;
            if (settling < 0 && std::any_of (left.begin(), left.end(), [] (float x) { return x != 0.0f; }))
                settling = 2;
            size_t from = 0;
            if (settling >= 0 && settling-- == 0 && (delay = tone.findDelay (left, start, from, 2 * kAhead)))
                tone.check (left, right, start, *delay, findings, from);
        }
        if (! delay)
        {
            std::printf ("the tone never reached the mixer\n");
            return 1;
        }
        int jumps = 0;
        const auto settled = soak.xruns(); // those of the start are not the soak's
        auto xrunsSince = [&] {
            const auto now = soak.xruns();
            return std::make_pair (now.first - settled.first, now.second - settled.second);
        };
        for (int s = 1; s < seconds; ++s)
        {
            if (! soak.heard.take (kRate, left, right))
            {
                lostTrack = true;
                std::printf ("at %d s the mixer's node stopped delivering\n", s);
                break;
            }
            const auto wrongBefore = findings.wrong;
            tone.check (left, right, start, *delay, findings);
            if (findings.wrong - wrongBefore > kRate / 2)
            {
                // The tone went on beyond the slip search (or stopped): look for it afresh, and count
                // the jump as dropped or repeated samples.
                size_t from = 0;
                if (const auto again = tone.findDelay (left, start, from, 2 * kAhead))
                {
                    ++jumps;
                    (*again > *delay ? findings.repeated : findings.dropped) += (uint64_t) std::labs (*again - *delay);
                    delay = again;
                }
            }
            start += kRate;
            if (s % 60 == 0)
                std::printf ("%d s: %llu samples checked, %llu dropped, %llu repeated, %llu late, %llu wrong, %llu xruns\n", s,
                             (unsigned long long) findings.checked, (unsigned long long) findings.dropped, (unsigned long long) findings.repeated,
                             (unsigned long long) findings.silent, (unsigned long long) findings.wrong,
                             (unsigned long long) (xrunsSince().first + xrunsSince().second));
        }
        const auto xruns = xrunsSince();
        std::printf ("checked %llu samples per channel (%d s)\n", (unsigned long long) findings.checked, seconds);
        std::printf ("dropped samples: %llu, repeated samples: %llu (in %llu slips and %d jumps beyond the search)\n",
                     (unsigned long long) findings.dropped, (unsigned long long) findings.repeated, (unsigned long long) findings.slips, jumps);
        std::printf ("late samples (silence where the tone was due): %llu, wrong samples: %llu\n", (unsigned long long) findings.silent,
                     (unsigned long long) findings.wrong);
        std::printf ("PipeWire xruns while it was checked: %llu of the drivers, %llu of nodes late in their cycle\n", (unsigned long long) xruns.first,
                     (unsigned long long) xruns.second);
    }

    const bool ended = server.stop();
    const auto serverLog = textOf (log);
    const bool realTimeClean = serverLog.find ("real-time violations: 0") != std::string::npos;
    std::printf ("the host's real-time check: %s\n", realTimeClean ? "0 violations" : "violations (see below)");
    if (! realTimeClean || ! ended)
        std::printf ("%s", serverLog.c_str());
    pw_deinit();
    const bool clean = ! lostTrack && ended && realTimeClean && findings.dropped + findings.repeated + findings.silent + findings.wrong == 0;
    std::printf ("%s\n", clean ? "PASS" : "FAIL");
    return clean ? 0 : 1;
}
