// Soak run of the plug-in hosted by olvex-audio-server in a private PipeWire session: this program,
// as an application of its own, plays a known tone into "Chat (OLVEX)" and records the plug-in's
// mixer from its node, and beside it the same through PipeWire's own pw-loopback (a sink looped to
// a source), the graph held at the plug-in's rate so that nothing is converted on the way. Every
// second of both is compared sample by sample with the tone at the delay found at the start.
// Reports, for both paths, dropped, repeated, late and wrong samples and the delay; for ours each
// slip and each stretch of silence or wrong samples, with when it was heard and the host's counts
// (cycles missed, callbacks out of step, realignments) its log gave around then; the graph's
// xruns (the daemon's profiler); the host's CPU idle and while the tone plays, its count of node
// callbacks out of step and its real-time check. Passes when our path loses no more than
// pw-loopback does (on a quiet machine: nothing). Not run by ctest:
//   scripts/soak.sh --pipewire [seconds]   (default 600)
#include "../platform/coreaudio/pipewire/PipeWireSession.h"
#include "../platform/coreaudio/pipewire/ProfilerReport.h"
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
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

using pipewire_test::Session;
using pipewire_test::waitUntil;
namespace proto = olvex::mixscreen;

namespace
{
constexpr uint32_t kRate = 96000; // the plug-in's
constexpr uint32_t kMixerChannels = 24;
constexpr uint32_t kChatPair = 2; // the mixer's Chat channels
const auto kTone = casim::Signal::sine (437.3, 0.5f);

/** CLOCK_MONOTONIC, as the host stamps its log's counts. */
double monotonicSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_MONOTONIC, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** Stereo frames from the recorder's data thread to the checking thread. */
class FrameRing
{
public:
    static constexpr uint64_t kFrames = 1u << 23; // 87 s: the checker may fall behind on a loaded machine

    void push (float left, float right) noexcept
    {
        const uint64_t w = written.load (std::memory_order_relaxed);
        samples[2 * (w & (kFrames - 1))] = left;
        samples[2 * (w & (kFrames - 1)) + 1] = right;
        if (w % kRate == 0)
            recordedAt[(w / kRate) % kSeconds].store (monotonicSeconds(), std::memory_order_relaxed);
        written.store (w + 1, std::memory_order_release);
    }

    enum class Taken
    {
        frames,
        nothingFor10s, // the recorder received nothing
        overrun        // the checker fell a whole ring behind
    };

    /** Waits (bounded) for the next frames. */
    Taken take (uint64_t frames, std::vector<float>& left, std::vector<float>& right)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (written.load (std::memory_order_acquire) < read + frames)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return Taken::nothingFor10s;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        if (written.load() - read > kFrames)
            return Taken::overrun;
        left.resize (frames);
        right.resize (frames);
        for (uint64_t i = 0; i < frames; ++i)
        {
            left[i] = samples[2 * ((read + i) & (kFrames - 1))];
            right[i] = samples[2 * ((read + i) & (kFrames - 1)) + 1];
        }
        takenAt = recordedAt[(read / kRate) % kSeconds].load (std::memory_order_relaxed);
        read += frames;
        return written.load (std::memory_order_acquire) - (read - frames) > kFrames ? Taken::overrun : Taken::frames;
    }

    /** When the first frame of the frames taken last was recorded (the monotonic clock's seconds,
        for whole seconds of frames). */
    double lastTakenAt() const { return takenAt; }

private:
    static constexpr uint64_t kSeconds = kFrames / kRate + 2;
    std::vector<float> samples = std::vector<float> (2 * kFrames, 0.0f);
    std::array<std::atomic<double>, kSeconds> recordedAt {};
    double takenAt = 0.0;
    std::atomic<uint64_t> written { 0 };
    uint64_t read = 0;
};

/** One path through the graph: a player of the tone, and a recorder of one stereo pair. */
struct Path
{
    Path (const char* pathName, std::string into, std::string from, uint32_t channels, uint32_t firstOfPair)
        : name (pathName), playInto (std::move (into)), recordFrom (std::move (from)), recordChannels (channels), pair (firstOfPair)
    {
    }

    const char* name;
    std::string playInto, recordFrom;
    uint32_t recordChannels = 2, pair = 0;

    pw_stream* player = nullptr;
    pw_stream* recorder = nullptr;
    spa_hook playerHook {}, recorderHook {};
    uint64_t played = 0; // the player's data thread
    FrameRing heard;

    // The checking thread's.
    bool describeEvents = false; // each event, not the first lossy seconds
    olvex::test::soak::Findings findings;
    std::optional<long> delay;
    int jumps = 0;
    int unexplained = 0;  // seconds no delay explained
    int lossySeconds = 0; // seconds that lost samples
    int events = 0;
    bool lostTrack = false;

    uint64_t lost() const { return findings.dropped + findings.repeated + findings.silent + findings.wrong; }

    /** The data thread: the tone, sample after sample. */
    static void onPlay (void* data)
    {
        auto& self = *static_cast<Path*> (data);
        auto* buffer = pw_stream_dequeue_buffer (self.player);
        if (buffer == nullptr)
            return;
        auto& d = buffer->buffer->datas[0];
        if (d.data != nullptr)
        {
            uint32_t frames = buffer->requested > 0 ? (uint32_t) buffer->requested : 1024;
            frames = std::min<uint32_t> (frames, d.maxsize / (2 * sizeof (float)));
            auto* out = static_cast<float*> (d.data);
            for (uint32_t i = 0; i < frames; ++i)
                out[2 * i] = out[2 * i + 1] = kTone.sampleAt ((double) self.played++, kRate);
            d.chunk->offset = 0;
            d.chunk->stride = 2 * sizeof (float);
            d.chunk->size = frames * 2 * sizeof (float);
        }
        pw_stream_queue_buffer (self.player, buffer);
    }

    /** The data thread: the recorded pair. */
    static void onRecord (void* data)
    {
        auto& self = *static_cast<Path*> (data);
        while (auto* buffer = pw_stream_dequeue_buffer (self.recorder))
        {
            auto& d = buffer->buffer->datas[0];
            if (d.data != nullptr)
            {
                const uint32_t stride = self.recordChannels * sizeof (float);
                const uint32_t offset = std::min (d.chunk->offset, d.maxsize);
                const uint32_t frames = std::min (d.chunk->size, d.maxsize - offset) / stride;
                const auto* in = reinterpret_cast<const float*> (static_cast<const uint8_t*> (d.data) + offset);
                for (uint32_t i = 0; i < frames; ++i)
                    self.heard.push (in[i * self.recordChannels + self.pair], in[i * self.recordChannels + self.pair + 1]);
            }
            pw_stream_queue_buffer (self.recorder, buffer);
        }
    }
};

class Soak
{
public:
    explicit Soak (std::vector<Path*> p) : paths (std::move (p)) {}

    ~Soak()
    {
        if (loop == nullptr)
            return;
        pw_thread_loop_lock (loop);
        for (auto* path : paths)
            for (auto* s : { path->player, path->recorder })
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
            for (auto* path : paths)
                made = made && connect (*path, path->recorder, path->recorderHook, false) && connect (*path, path->player, path->playerHook, true);
        }
        pw_thread_loop_unlock (loop);
        return made;
    }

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
    bool connect (Path& path, pw_stream*& stream, spa_hook& hook, bool playback)
    {
        char latency[32];
        std::snprintf (latency, sizeof (latency), "1024/%u", kRate);
        const auto& target = playback ? path.playInto : path.recordFrom;
        auto* props = pw_properties_new (PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, playback ? "Playback" : "Capture", PW_KEY_MEDIA_ROLE,
                                         "Music", PW_KEY_APP_ID, "org.olvex.soak", PW_KEY_TARGET_OBJECT, target.c_str(), PW_KEY_NODE_LATENCY,
                                         latency, PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
        stream = pw_stream_new (core, playback ? "soak tone" : "soak recorder", props);
        if (stream == nullptr)
            return false;
        pw_stream_add_listener (stream, &hook, playback ? &casim::detail::pw::processEvents<&Path::onPlay>() : &casim::detail::pw::processEvents<&Path::onRecord>(),
                                &path);
        const auto flags = (pw_stream_flags) (PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
        const uint32_t channels = playback ? 2 : path.recordChannels;
        return casim::detail::pw::connectFloatStream (stream, playback ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, flags, kRate, channels,
                                                      { SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR });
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
        unfinished += pipewire_test::readProfile (pod, [&] (int32_t driver, int32_t count) {
            auto [it, fresh] = xrunCounts.emplace (driver, std::make_pair (count, count));
            if (! fresh)
                it->second.second = count;
        });
    }

    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_proxy* profiler = nullptr;
    std::vector<Path*> paths;
    spa_hook registryHook {}, profilerHook {};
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

/** CPU time the process used so far (user and system), in seconds; negative when unknown. */
double cpuSeconds (pid_t pid)
{
    const auto stat = textOf ("/proc/" + std::to_string (pid) + "/stat");
    const auto afterName = stat.rfind (')');
    if (afterName == std::string::npos)
        return -1.0;
    std::istringstream fields (stat.substr (afterName + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) // fields 14 and 15: utime, stime
        if (i == 14)
            user = std::stoull (field);
        else if (i == 15)
            system = std::stoull (field);
    return (double) (user + system) / (double) sysconf (_SC_CLK_TCK);
}

/** The host's share of one core between two moments. */
struct CpuWatch
{
    pid_t pid;
    double cpu = cpuSeconds (pid);
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    double percent() const
    {
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - since).count();
        return wall > 0.0 && cpu >= 0.0 ? 100.0 * (cpuSeconds (pid) - cpu) / wall : -1.0;
    }
};

std::string loadAverage()
{
    const auto text = textOf ("/proc/loadavg");
    return text.substr (0, text.find (' ', text.find (' ') + 1));
}

constexpr long kAhead = 60 * (long) kRate; // the heard frames' timeline starts this far ahead: the delay is positive
// The tone repeats itself exactly after 10 s (4373 of its periods), so a delay is found only modulo
// that: the smallest one found, often 0 (pw-loopback adds nothing), is moved a repeat on, so that a
// path that drops samples after it (its delay shrinks) is followed as a slip, not lost as "wrong".
constexpr long kToneRepeat = 10 * (long) kRate;
static_assert (kAhead % kToneRepeat == 0);

/** The first seconds of a path: two seconds after the first sound (the path settles), its delay. */
bool settle (Path& path, const olvex::test::soak::ToneCheck& tone, double& start)
{
    std::vector<float> left, right;
    int settling = -1;
    for (int s = 0; s < 15 && ! path.delay; ++s, start += kRate)
    {
        if (path.heard.take (kRate, left, right) != FrameRing::Taken::frames)
            return false;
        if (settling < 0 && std::any_of (left.begin(), left.end(), [] (float x) { return x != 0.0f; }))
            settling = 2;
        size_t from = 0;
        if (settling >= 0 && settling-- == 0 && (path.delay = tone.findDelay (left, start, from, 2 * kAhead)))
        {
            *path.delay += kToneRepeat;
            tone.check (left, right, start, *path.delay, path.findings, from);
        }
    }
    return path.delay.has_value();
}

/** What a stretch that no whole-sample delay explains is: the tone's own frequency fitted by least
    squares (level, the delay it implies modulo the tone's period, what is left over), so a shift by
    a fraction of a sample or a change of level tells itself from noise or silence. */
struct ToneFit
{
    double level = 0.0, delay = 0.0, residual = 0.0;
};

ToneFit fitTone (const std::vector<float>& channel, double start)
{
    const double w = 2.0 * M_PI * kTone.frequency / kRate;
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0, xx = 0;
    for (size_t i = 0; i < channel.size(); ++i)
    {
        const double s = std::sin (w * (start + (double) i)), c = std::cos (w * (start + (double) i)), x = channel[i];
        ss += s * s, sc += s * c, cc += c * c, xs += x * s, xc += x * c, xx += x * x;
    }
    const double det = ss * cc - sc * sc;
    if (channel.empty() || det == 0.0)
        return {};
    // x ~ a sin (wt) + b cos (wt) = level sin (w (t - delay))
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    ToneFit fit;
    fit.level = std::hypot (a, b);
    const double period = kRate / kTone.frequency;
    fit.delay = std::fmod (-std::atan2 (b, a) / w + 2.0 * period, period);
    const double left = std::max (0.0, xx - (a * xs + b * xc)); // the energy the fit leaves
    fit.residual = std::sqrt (left / (double) channel.size());
    return fit;
}

/** The host's counts as its log gives them when they change (its control thread looks every
    second at most), with the monotonic clock's time. */
class HostLog
{
public:
    explicit HostLog (std::string file) : path (std::move (file)) {}

    struct Change
    {
        double at = 0.0;
        unsigned long long missed = 0, outOfStep = 0, realigned = 0;
    };

    /** Reads what the host logged since. */
    void update()
    {
        std::ifstream in (path);
        in.seekg (offset);
        std::string line;
        while (std::getline (in, line) && ! in.eof())
        {
            offset += (std::streamoff) line.size() + 1;
            Change c;
            if (std::sscanf (line.c_str(),
                             "olvex-audio-server: at %lf s the graph lost cycles: %llu missed by the host, %llu callbacks out of step, "
                             "streams realigned %llu times",
                             &c.at, &c.missed, &c.outOfStep, &c.realigned)
                == 4)
                changes.push_back (c);
        }
    }

    /** What changed from `before` seconds before `at` to `after` seconds after it. */
    std::string around (double at, double before, double after) const
    {
        std::string text;
        char item[160];
        for (const auto& c : changes)
            if (c.at >= at - before && c.at <= at + after)
            {
                std::snprintf (item, sizeof (item), "%s%+.2f s: %llu missed, %llu out of step, %llu realigned", text.empty() ? "" : "; ",
                               c.at - at, c.missed, c.outOfStep, c.realigned);
                text += item;
            }
        return text.empty() ? "no count changed" : text;
    }

private:
    const std::string path;
    std::streamoff offset = 0;
    std::vector<Change> changes;
};

/** A path's events, said once the host had time to log its counts of that second. */
struct EventReport
{
    double at; // the monotonic clock's
    std::string text;
};

constexpr double kHostCountsBefore = 1.0, kHostCountsAfter = 2.5; // the host logs a change up to a second late
constexpr int kMostEvents = 500;

void sayEvents (std::vector<EventReport>& pending, HostLog& host, bool all)
{
    host.update();
    const double now = monotonicSeconds();
    auto it = pending.begin();
    for (; it != pending.end() && (all || it->at + kHostCountsAfter + 0.5 < now); ++it)
        std::printf ("%s; host from %.1f to %+.1f s: %s\n", it->text.c_str(), -kHostCountsBefore, kHostCountsAfter,
                     host.around (it->at, kHostCountsBefore, kHostCountsAfter).c_str());
    pending.erase (pending.begin(), it);
}

std::string describe (const olvex::test::soak::Event& e)
{
    char text[240];
    if (e.kind == olvex::test::soak::Event::Kind::slip)
        std::snprintf (text, sizeof (text), "the delay went from %ld to %ld frames: %llu dropped, %llu repeated (after %llu silent, %llu wrong)",
                       e.from, e.to, (unsigned long long) e.dropped, (unsigned long long) e.repeated, (unsigned long long) e.silentBefore,
                       (unsigned long long) e.wrongBefore);
    else
        std::snprintf (text, sizeof (text), "on at the same delay after %llu silent (late), %llu wrong", (unsigned long long) e.silentBefore,
                       (unsigned long long) e.wrongBefore);
    return text;
}

/** One second of a path, compared. */
void checkSecond (Path& path, const olvex::test::soak::ToneCheck& tone, double start, int second, std::vector<EventReport>& pending)
{
    std::vector<float> left, right;
    if (path.lostTrack)
        return;
    if (const auto taken = path.heard.take (kRate, left, right); taken != FrameRing::Taken::frames)
    {
        path.lostTrack = true;
        std::printf ("%s: at %d s %s\n", path.name, second,
                     taken == FrameRing::Taken::overrun ? "the checker fell a whole ring behind the recorder" : "the recorder received nothing for 10 s");
        return;
    }
    const auto before = path.findings;
    const auto wrongBefore = path.findings.wrong;
    std::vector<olvex::test::soak::Event> events;
    tone.check (left, right, start, *path.delay, path.findings, 0, path.describeEvents ? &events : nullptr);
    for (const auto& e : events)
        if (path.events++ < kMostEvents)
            pending.push_back ({ path.heard.lastTakenAt() + (double) e.at / kRate,
                                 std::string (path.name) + ": at " + std::to_string (second) + " s + " + std::to_string (e.at) + " frames: " + describe (e) });
    // Once a path has gone unexplained for a while, it is looked for afresh every 10 s only: the
    // search is the checker's costliest, and the checker must keep up with both recorders.
    if (path.findings.wrong - wrongBefore > kRate / 2 && (path.unexplained < 5 || second % 10 == 0))
    {
        // The tone went on beyond the slip search (or stopped): look for it afresh in the second's
        // later half, and count the jump as dropped or repeated samples.
        const size_t half = left.size() / 2;
        const std::vector<float> later (left.begin() + (long) half, left.end());
        size_t from = 0;
        if (const auto again = tone.findDelayNear (later, start + (double) half, from, *path.delay, 2 * (long) kRate))
        {
            ++path.jumps;
            (*again > *path.delay ? path.findings.repeated : path.findings.dropped) += (uint64_t) std::labs (*again - *path.delay);
            char text[160];
            std::snprintf (text, sizeof (text), "%s: at %d s the delay jumped from %ld to %ld frames", path.name, second, *path.delay, *again);
            pending.push_back ({ path.heard.lastTakenAt() + 0.5, text });
            path.delay = again;
        }
        else if (path.unexplained++ < 5)
        {
            const auto fit = fitTone (later, start + (double) half);
            const double period = kRate / kTone.frequency;
            std::printf ("%s: at %d s %llu samples wrong, no whole-sample delay within 2 s explains them; the tone's frequency fitted: "
                         "level %.6f (played %.6f), delay %.4f frames modulo its period (expected %.4f), residual %.2e rms\n",
                         path.name, second, (unsigned long long) (path.findings.wrong - wrongBefore), fit.level, (double) kTone.level, fit.delay,
                         std::fmod ((double) *path.delay, period), fit.residual);
        }
    }
    const auto& f = path.findings;
    if (f.dropped + f.repeated + f.silent + f.wrong > before.dropped + before.repeated + before.silent + before.wrong && path.lossySeconds++ < 20
        && ! path.describeEvents)
        std::printf ("%s: at %d s %llu dropped, %llu repeated, %llu late, %llu wrong\n", path.name, second,
                     (unsigned long long) (f.dropped - before.dropped), (unsigned long long) (f.repeated - before.repeated),
                     (unsigned long long) (f.silent - before.silent), (unsigned long long) (f.wrong - before.wrong));
}

void report (const Path& path, const char* prefix = "")
{
    const auto& f = path.findings;
    std::printf ("%s%s: %llu checked, %llu dropped, %llu repeated (%llu slips, %d jumps), %llu late, %llu wrong; %d seconds with losses\n", prefix,
                 path.name, (unsigned long long) f.checked, (unsigned long long) f.dropped, (unsigned long long) f.repeated,
                 (unsigned long long) f.slips, path.jumps, (unsigned long long) f.silent, (unsigned long long) f.wrong, path.lossySeconds);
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
    const char* serverProgram = std::getenv ("OLVEX_SOAK_SERVER") != nullptr ? std::getenv ("OLVEX_SOAK_SERVER") : OLVEX_AUDIO_SERVER;
    HostProcess server { session.spawn ({ "sh", "-c", "log=$0; exec \"$@\" 2> \"$log\"", log, serverProgram, OLVEX_PLUGIN_BUNDLE, "--controller",
                                          proto::kCompanionAppBundleID }) };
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

    // PipeWire's own path beside ours: a sink looped to a source.
    const pid_t loopback = session.spawn ({ "pw-loopback", "-n", "soak-loopback", "--capture-props",
                                            "media.class=Audio/Sink node.name=soak.loop.in audio.rate=" + std::to_string (kRate),
                                            "--playback-props", "media.class=Audio/Source node.name=soak.loop.out" });
    const bool looped = loopback > 0 && waitUntil ([&] {
                            std::string dump;
                            session.run ({ "pw-dump", "soak.loop.out" }, &dump);
                            return dump.find ("\"node.name\": \"soak.loop.out\"") != std::string::npos;
                        });
    if (! looped)
    {
        std::printf ("pw-loopback did not start\n");
        return 2;
    }

    std::printf ("soak: a tone through olvex-audio-server (Chat (OLVEX) -> plug-in -> mixer node) and through pw-loopback, %d s at %u Hz, "
                 "load average %s\n",
                 seconds, kRate, loadAverage().c_str());
    // The host with its nodes published and nothing linked to them, once its start is done.
    std::this_thread::sleep_for (std::chrono::seconds (3));
    const CpuWatch idle { server.pid };
    std::this_thread::sleep_for (std::chrono::seconds (10));
    const double idlePercent = idle.percent();
    std::printf ("host CPU, nothing playing: %.2f %% of one core (10 s)\n", idlePercent);

    Path ours { "olvex-audio-server", proto::kChatOutUID, std::string (proto::kMixScreenMixerUID) + ":input", kMixerChannels, kChatPair };
    ours.describeEvents = true;
    Path theirs { "pw-loopback", "soak.loop.in", "soak.loop.out", 2, 0 };
    std::vector<Path*> paths { &ours, &theirs };
    double playingPercent = -1.0;
    std::pair<uint64_t, uint64_t> xruns;
    {
        Soak soak (paths);
        if (! soak.start())
        {
            std::printf ("the soak's streams could not be made\n");
            return 2;
        }
        const olvex::test::soak::ToneCheck tone (kTone, kRate, 16384, 1.0e-6f); // slips across a ring; an ulp of rounding
        std::vector<double> starts;
        for (auto* path : paths)
        {
            starts.push_back (kAhead);
            if (! settle (*path, tone, starts.back()))
            {
                std::printf ("%s: the tone never came through\n", path->name);
                return 1;
            }
        }
        const auto settled = soak.xruns(); // those of the start are not the soak's
        HostLog hostLog (log);
        std::vector<EventReport> pending;
        const CpuWatch playing { server.pid };
        for (int s = 1; s < seconds; ++s)
        {
            for (size_t p = 0; p < paths.size(); ++p)
            {
                checkSecond (*paths[p], tone, starts[p], s, pending);
                starts[p] += kRate;
            }
            sayEvents (pending, hostLog, false);
            if (s % 60 == 0)
            {
                std::printf ("%d s (load average %s, host CPU %.2f %%):\n", s, loadAverage().c_str(), playing.percent());
                for (auto* path : paths)
                    report (*path, "  ");
            }
        }
        sayEvents (pending, hostLog, true);
        if (ours.events > kMostEvents)
            std::printf ("%s: %d events more, not said\n", ours.name, ours.events - kMostEvents);
        playingPercent = playing.percent();
        const auto now = soak.xruns();
        xruns = { now.first - settled.first, now.second - settled.second };
    }
    Session::end (loopback);

    std::printf ("checked %d s at a load average of %s at the end\n", seconds, loadAverage().c_str());
    for (auto* path : paths)
        report (*path);
    std::printf ("PipeWire xruns while it was checked: %llu of the drivers, %llu of nodes late in their cycle\n", (unsigned long long) xruns.first,
                 (unsigned long long) xruns.second);
    std::printf ("host CPU: %.2f %% of one core while the tone played, %.2f %% with nothing playing\n", playingPercent, idlePercent);

    const bool ended = server.stop();
    const auto serverLog = textOf (log);
    const auto counts = serverLog.find ("graph cycles");
    std::printf ("host: %s", counts != std::string::npos ? serverLog.substr (counts, serverLog.find ('\n', counts) + 1 - counts).c_str()
                                                         : "no count of its graph cycles (it did not end by itself)\n");
    // OLVEX_SOAK_SERVER may name the host without the check's hooks, for its CPU figure alone.
    const bool checkedHost = std::string (serverProgram) == OLVEX_AUDIO_SERVER;
    const bool realTimeClean = ! checkedHost || serverLog.find ("real-time violations: 0") != std::string::npos;
    std::printf ("the host's real-time check: %s\n", ! checkedHost ? "not in this build" : realTimeClean ? "0 violations"
                                                                                                         : "violations (see below)");
    if (! realTimeClean || ! ended)
        std::printf ("%s", serverLog.c_str());
    pw_deinit();
    const bool clean = ! ours.lostTrack && ended && realTimeClean && ours.lost() <= theirs.lost();
    std::printf ("%s: our path lost %llu samples, pw-loopback %llu\n", clean ? "PASS" : "FAIL", (unsigned long long) ours.lost(),
                 (unsigned long long) theirs.lost());
    return clean ? 0 : 1;
}
