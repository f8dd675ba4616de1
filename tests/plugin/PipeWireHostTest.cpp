// The plug-in hosted by olvex-audio-server in a private PipeWire session: the devices a mixer mode
// shows are nodes every application of the session can choose, hidden ones internal nodes, control writes
// cross through the server's metadata object, and sound played into a node comes back through the
// plug-in. Real sound runs in real time: waits are bounded and follow the audio.
#include "../platform/coreaudio/pipewire/PipeWireProbe.h"
#include "../platform/coreaudio/pipewire/PipeWireSession.h"
#include "../../platform/CoreAudio/server/ClientIdentity.h"
#include "../../platform/CoreAudio/server/NodeStreams.h"
#include "../support/ToneSoak.h"

#include <OlvexMixScreenProtocol.h>

#include <gtest/gtest.h>
#include <spa/node/io.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>

using pipewire_test::Session;
using pipewire_test::StreamPlayer;
using pipewire_test::waitUntil;
namespace proto = olvex::mixscreen;

namespace
{
constexpr unsigned kRate = 48000;

std::string plist (const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>";
}

constexpr unsigned kPlugInRate = 96000;
constexpr size_t kQuantum = 2048; // frames of the graph's cycles in the every-sample rounds

std::string device (const std::string& name, const std::string& uid)
{
    return "<dict><key>name</key><string>" + name + "</string><key>uid</key><string>" + uid + "</string></dict>";
}

class PipeWireHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto why = Session::skipReason(); ! why.empty())
            GTEST_SKIP() << why;
        session = std::make_unique<Session>();
        ASSERT_TRUE (session->ready()) << "the private PipeWire session did not start: " << session->problem();
        startServer();
    }

    void startServer()
    {
        // Its log (standard error) goes to a file: who joined and left, and the real-time check's findings.
        server = session->spawn ({ "sh", "-c", "log=$0; exec \"$@\" 2> \"$log\"", file ("server.log"), OLVEX_AUDIO_SERVER,
                                   OLVEX_PLUGIN_BUNDLE, "--controller", proto::kCompanionAppBundleID });
        ASSERT_TRUE (waitUntil ([&] {
            std::string list;
            session->run ({ "pw-cli", "ls", "Metadata" }, &list);
            return list.find ("metadata.name = \"olvex-audio-server\"") != std::string::npos;
        })) << "the server's control metadata did not appear";
    }

    void TearDown() override
    {
        if (server > 0)
        {
            EXPECT_TRUE (stopServer()) << "the server did not end by itself";
        }
        if (session != nullptr)
        {
            const auto reports = session->sanitizerReports();
            EXPECT_TRUE (reports.empty()) << "the sanitizer's findings in the server:\n"
                                          << reports;
        }
        session.reset();
    }

    bool stopServer()
    {
        ::kill (server, SIGTERM);
        // It ends its nodes' streams one by one, each on the graph's thread: a second or two here,
        // several on a machine busy on every core.
        const bool ended = Session::ended (server, 20000);
        if (! ended)
            Session::end (server);
        server = -1;
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__) // there the server's check stands aside, silent
        EXPECT_NE (serverLog().find ("real-time violations: 0"), std::string::npos) << "the plug-in's cycles or a stream callback locked or allocated";
#endif
        return ended;
    }

    /** A custom property of the control device read through the host's metadata, as the
        application reads it: a request, and the host's reply. */
    std::string readControl (const char (&selector)[5])
    {
        const auto serial = std::to_string (++requests);
        EXPECT_EQ (session->run ({ "pw-metadata", "-n", "olvex-audio-server", "0", "request:host-test",
                                   serial + " get " + proto::kControlDeviceUID + "/" + selector }),
                   0);
        std::string value;
        EXPECT_TRUE (waitUntil ([&] {
            std::string dump;
            session->run ({ "pw-metadata", "-n", "olvex-audio-server" }, &dump);
            const std::string reply = "key:'reply:host-test' value:'" + serial + " 0\n";
            const auto at = dump.find (reply);
            if (at == std::string::npos)
                return false;
            const auto from = at + reply.size();
            value = dump.substr (from, dump.find ("' type:", from) - from);
            return true;
        })) << "no reply to " << selector;
        return value;
    }

    /** The knob activity: application id -> knob. */
    std::map<std::string, int> knobClients()
    {
        std::map<std::string, int> clients;
        const auto text = readControl ("ovnk");
        const std::regex entry ("<key>([^<]*)</key>\\s*<integer>(-?[0-9]+)</integer>");
        for (auto it = std::sregex_iterator (text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
            clients[(*it)[1].str()] = std::stoi ((*it)[2].str());
        return clients;
    }

    bool logged (const std::string& line) const { return serverLog().find (line) != std::string::npos; }

    std::string serverLog() const
    {
        std::ifstream in (file ("server.log"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /** Writes a control-device property as the application would. */
    void control (const char (&selector)[5], const std::string& value)
    {
        ASSERT_EQ (session->run ({ "pw-metadata", "-n", "olvex-audio-server", "0", std::string (proto::kControlDeviceUID) + "/" + selector,
                                   plist (value) }),
                   0);
    }

    /** The node's properties as pw-dump prints them ("" when there is no such node). */
    std::string node (const std::string& name) const
    {
        std::string dump;
        session->run ({ "pw-dump", name }, &dump);
        return dump.find ("\"node.name\": \"" + name + "\"") != std::string::npos ? dump : std::string();
    }

    bool published (const std::string& name, const std::string& mediaClass, const std::string& description = {}) const
    {
        const auto dump = node (name);
        return dump.find ("\"media.class\": \"" + mediaClass + "\"") != std::string::npos
            && (description.empty() || dump.find ("\"node.description\": \"" + description + "\"") != std::string::npos);
    }

    std::string file (const std::string& name) const { return session->folder() + "/" + name; }

    /** The count the host printed at its end after `label` (0 when it did not). */
    static uint64_t hostCount (const std::string& log, const std::string& label)
    {
        const auto at = log.find (label + " ");
        return at != std::string::npos ? std::strtoull (log.c_str() + at + label.size() + 1, nullptr, 10) : 0ull;
    }

    /** Plays seconds of a tone into the node `into` at the plug-in's rate, the graph held there too
        (nothing is converted), while recording `from` (channels wide); then checks every sample of
        the recorded pair from the tone's first sample heard: the tone at one delay, nothing
        dropped, repeated, late or wrong up to its last quantum (which the player may cut). A round
        that lost samples while the graph lost cycles (the daemon's profiler: its drivers' xruns,
        nodes late in their cycle) or the host's callbacks missed theirs proves nothing either way
        (no path keeps every sample across those: a loaded machine) and is made again with a new
        host, `prepare` setting it up; one that lost samples without them fails. */
    void expectEverySample (const std::string& into, const std::string& from, unsigned pair, const std::function<void()>& prepare)
    {
#if defined(__SANITIZE_THREAD__)
        // The checker slows the host's callbacks past the graph's clock, so samples go missing
        // there by design: one round still drives the whole path for the checker to watch, and
        // the tone must come through it.
        prepare();
        const auto round = playAndCheck (into, from, pair);
        EXPECT_TRUE (stopServer());
        EXPECT_TRUE (round.heard) << round.problem;
        return;
#endif
        constexpr int kAttempts = 8;
        for (int attempt = 1;; ++attempt)
        {
            prepare();
            const auto round = playAndCheck (into, from, pair);
            EXPECT_TRUE (stopServer());
            const auto log = serverLog();
            const auto& findings = round.findings;
            const bool lost = ! round.problem.empty() || findings.dropped + findings.repeated + findings.silent + findings.wrong > 0;
            const auto missed = hostCount (log, "callbacks out of step") + hostCount (log, "realignments") + hostCount (log, "cycles missed");
            const auto counts = log.find ("graph cycles");
            const auto hostCounts = counts != std::string::npos ? log.substr (counts, log.find ('\n', counts) - counts) : "no count of the host's cycles";
            if (lost && (round.graphLosses > 0 || missed > 0))
            {
                std::fprintf (stderr, "round %d lost samples while the graph lost %llu cycles (host: %s); %s\n", attempt,
                              (unsigned long long) round.graphLosses, hostCounts.c_str(), attempt < kAttempts ? "again" : "giving up");
                if (attempt < kAttempts)
                {
                    startServer();
                    continue;
                }
                ADD_FAILURE() << "the graph lost cycles in each of " << kAttempts << " rounds: the machine is overloaded";
                return;
            }
            SCOPED_TRACE (hostCounts);
            EXPECT_EQ (round.problem, "");
            EXPECT_GT (findings.checked, (uint64_t) (2.0 * kPlugInRate));
            EXPECT_EQ (findings.dropped, 0u);
            EXPECT_EQ (findings.repeated, 0u);
            EXPECT_EQ (findings.silent, 0u) << "late samples";
            EXPECT_EQ (findings.wrong, 0u);
            return;
        }
    }

    struct Round
    {
        olvex::test::soak::Findings findings;
        std::string problem;      // what kept the recording from being checked
        bool heard = false;       // the tone came through, at some delay
        uint64_t graphLosses = 0; // cycles the graph lost meanwhile
    };

    Round playAndCheck (const std::string& into, const std::string& from, unsigned pair, double seconds = 3.0)
    {
        Round round;
        // The graph at the plug-in's rate, in quanta of 2048 frames.
        EXPECT_EQ (session->run ({ "pw-metadata", "-n", "settings", "0", "clock.force-rate", std::to_string (kPlugInRate) }), 0);
        EXPECT_EQ (session->run ({ "pw-metadata", "-n", "settings", "0", "clock.force-quantum", std::to_string (kQuantum) }), 0);
        const auto tone = casim::Signal::sine (437.3, 0.5f);
        const size_t frames = (size_t) (seconds * kPlugInRate);
        std::vector<float> samples (2 * frames);
        for (size_t i = 0; i < frames; ++i)
            samples[2 * i] = samples[2 * i + 1] = tone.sampleAt ((double) i, kPlugInRate);

        // A node of this process plays the tone into `into` and records the pair of `from` in
        // PipeWire's data thread, from memory (no tool of its own that could be late).
        const size_t recorded = frames + 8 * kQuantum;
        pipewire_test::Probe probe ("olvex-host-test-" + std::to_string (++probes), 2, 2, recorded);
        if (! probe.ready())
            return round.problem = "the test's node could not be made", round;
        const bool linked = session->link (into, false, 0, probe.name() + ":output_1") && session->link (into, false, 1, probe.name() + ":output_2")
                            && session->link (from, true, pair, probe.name() + ":input_1")
                            && session->link (from, true, pair + 1, probe.name() + ":input_2");
        if (! linked)
            return round.problem = "the test's node could not be linked to " + into + " and " + from, round;
        // The host links a tap of its own to each port of a client it sees linked to its sink, and
        // reads the source's input while something links to it.
        if (! waitUntil ([&] {
                std::string links;
                session->run ({ "pw-link", "-l" }, &links);
                size_t taps = 0;
                for (auto at = links.find ("|-> " + into + ":client-"); at != std::string::npos; at = links.find ("|-> " + into + ":client-", at + 1))
                    ++taps;
                const auto device = from.size() > 6 && from.compare (from.size() - 6, 6, ":input") == 0 ? from.substr (0, from.size() - 6) : from;
                return taps >= 2 && probe.quantum() == kQuantum && logged ("reading " + device + "'s input");
            }))
            return round.problem = "the host's tap of the test's node, its reading of " + from + " or the quantum held did not come", round;
        probe.start (std::move (samples));
        if (! waitUntil ([&] { return probe.frames() >= recorded; }, 30000))
            return round.problem = "the tone and what follows it did not play within 30 s", round;
        round.graphLosses = probe.graphLosses();

        const auto left = probe.recorded (0), right = probe.recorded (1);
        // Heard frame i is the tone's frame i - delay (the tone repeats itself only after ten seconds).
        const double start = 0.0;
        const olvex::test::soak::ToneCheck check (tone, kPlugInRate, 16384, 0.0f); // nothing is converted: every sample exact
        size_t first = 0;
        const auto delay = check.findDelay (left, start, first, (long) left.size());
        if (! delay || first >= left.size())
            return round.problem = "the tone did not come through", round;
        round.heard = true;
        // From the first sample heard (a tap that starts within its first cycles may miss the
        // tone's first quantum) to the tone's last.
        const long played = (long) first - *delay;
        if (played > (long) (2 * kQuantum))
            return round.problem = "the tone's start was cut by more than two quanta", round;
        const size_t end = (size_t) (*delay + (long) frames);
        if (left.size() < end)
            return round.problem = "the recording ended before the tone", round;
        std::vector<float> l (left.begin(), left.begin() + (long) end), r (right.begin(), right.begin() + (long) end);
        long at = *delay;
        check.check (l, r, start, at, round.findings, first);
        return round;
    }

    std::unique_ptr<Session> session;
    pid_t server = -1;
    int probes = 0;
    int requests = 0;
};
} // namespace

TEST_F (PipeWireHostTest, TheModesVisibleDevicesAreSinksAndSourcesAndHiddenOnesInternalNodes)
{
    // Everything is hidden until a mode shows it.
    EXPECT_TRUE (waitUntil ([&] { return published (proto::kChatOutUID, "Audio/Sink/Internal"); })) << "Chat's node, internal";

    control ("ovmm", "<string>mixScreen</string>");
    struct Expected
    {
        const char* uid;
        const char* mediaClass;
        const char* description;
    };
    for (const Expected& e : { Expected { proto::kChatOutUID, "Audio/Sink", "Chat (OLVEX)" },
                               Expected { proto::kMusicOutUID, "Audio/Sink", "Music (OLVEX)" },
                               Expected { proto::kSystemOutUID, "Audio/Sink", "System (OLVEX)" },
                               Expected { proto::kVODTrackInUID, "Audio/Source", "VOD Track (OLVEX)" } })
        EXPECT_TRUE (waitUntil ([&] { return published (e.uid, e.mediaClass, e.description); })) << e.uid;
    // Hidden devices are internal nodes: no device list offers them, the application's relays reach
    // them by name. A duplex device has both sides.
    EXPECT_TRUE (published (proto::kMixScreenMixerUID, "Audio/Sink/Internal"));
    EXPECT_TRUE (published (std::string (proto::kMixScreenMixerUID) + ":input", "Audio/Source/Internal"));
    EXPECT_TRUE (published (proto::kMixSystemOutUID, "Audio/Sink/Internal"));

    // Another mode withdraws them and shows its own.
    control ("ovmm", "<string>mix</string>");
    EXPECT_TRUE (waitUntil ([&] {
        return published (proto::kChatOutUID, "Audio/Sink/Internal") && published (proto::kVODTrackInUID, "Audio/Source/Internal");
    })) << "Chat and VOD Track withdrawn";
    EXPECT_TRUE (waitUntil ([&] { return published (proto::kMixSystemOutUID, "Audio/Sink", "System (OLVEX)"); })) << "the mix mode's System shown";

    // A malformed write changes nothing and the server carries on.
    control ("ovmm", "<string>mixScreen");
    control ("ovmm", "<string>mixScreen</string>");
    EXPECT_TRUE (waitUntil ([&] { return published (proto::kChatOutUID, "Audio/Sink") && published (proto::kMixSystemOutUID, "Audio/Sink/Internal"); }))
        << "the mixScreen mode's nodes back after the malformed write";
}

TEST_F (PipeWireHostTest, EverySampleIntoChatReachesTheMixerNodeOnce)
{
    // The mixer's Chat pair (its channels 2 and 3).
    expectEverySample (proto::kChatOutUID, std::string (proto::kMixScreenMixerUID) + ":input", 2, [&] {
        control ("ovmm", "<string>mixScreen</string>");
        EXPECT_TRUE (waitUntil ([&] { return published (proto::kChatOutUID, "Audio/Sink", "Chat (OLVEX)"); }));
    });
}

TEST_F (PipeWireHostTest, EverySampleIntoAWrapperOutputComesBackFromItsInput)
{
    const std::string in = "_OLVEX_micWrapper:MIC1_IN", out = "_OLVEX_micWrapper:MIC1_OUT";
    // The device mixes its clients and writes the mix (not each client on its own).
    expectEverySample (out, in, 0, [&] {
        control ("ovmm", "<string>mixScreen</string>");
        control ("ovwr", "<dict><key>enabled</key><true/><key>in</key>" + device ("MIC1 (Stereo)", in) + "<key>out</key>"
                             + device ("MIC1 output (Stereo)", out) + "</dict>");
        EXPECT_TRUE (waitUntil ([&] { return published (out, "Audio/Sink/Internal") && published (in, "Audio/Source"); }));
    });
}

TEST_F (PipeWireHostTest, AToneIntoAWrapperOutputComesBackFromItsInputThroughThePlugIn)
{
    const std::string in = "_OLVEX_micWrapper:MIC1_IN", out = "_OLVEX_micWrapper:MIC1_OUT";
    control ("ovmm", "<string>mixScreen</string>");
    control ("ovwr", "<dict><key>enabled</key><true/><key>in</key>" + device ("MIC1 (Stereo)", in) + "<key>out</key>"
                         + device ("MIC1 output (Stereo)", out) + "</dict>");
    // The wrapper's output is the application's (hidden), its input the one applications see.
    ASSERT_TRUE (waitUntil ([&] { return published (out, "Audio/Sink/Internal", "MIC1 output (Stereo)") && published (in, "Audio/Source", "MIC1 (Stereo)"); }))
        << "the wrapper's nodes";

    // A node of this process plays the tone into the output and records the input in PipeWire's
    // data thread, from memory (a tool writing a file there starves on a loaded machine).
    auto tone = pipewire_test::stereoTestTone();
    const size_t frames = tone.size() / 2, recorded = frames + kRate / 5; // and the path's last buffers
    pipewire_test::Probe probe ("olvex-host-test-wrapper", 2, 2, recorded);
    ASSERT_TRUE (probe.ready()) << "the test's node could not be made";
    ASSERT_TRUE (session->link (out, false, 0, probe.name() + ":output_1") && session->link (out, false, 1, probe.name() + ":output_2")
                 && session->link (in, true, 0, probe.name() + ":input_1") && session->link (in, true, 1, probe.name() + ":input_2"));
    ASSERT_TRUE (waitUntil ([&] { return probe.quantum() > 0 && logged ("reading " + in + "'s input"); }))
        << "the test's node did not run, or the host did not read the wrapper's input\n"
        << serverLog();
    probe.start (std::move (tone));
    ASSERT_TRUE (waitUntil ([&] { return probe.frames() >= recorded; }, 15000)) << "the tone and what follows it did not play within 15 s";
    const auto stereo = probe.interleaved (recorded);

    // The tone comes back at its level and frequency (rates are converted on the way: not sample-exact).
    const auto heard = pipewire_test::measureStereoTone (stereo, 0.05f);
    ASSERT_TRUE (heard.heard) << "the tone did not come back";
    EXPECT_NEAR (heard.rms, 0.5 / std::sqrt (2.0), 0.04);
    EXPECT_NEAR (heard.risingCrossings, 200, 3);
}

TEST_F (PipeWireHostTest, EachApplicationIsAClientOfItsOwnRoutedByItsIdAndReportedUntilItLeaves)
{
    control ("ovmm", "<string>mixScreen</string>");
    ASSERT_TRUE (waitUntil ([&] { return published (proto::kSystemOutUID, "Audio/Sink", "System (OLVEX)"); })) << "System's node shown";
    // The graph at the plug-in's rate: this is about what is routed where. (With every core
    // saturated, a player's tap that converts 48 to 96 kHz left short holes now and then.)
    ASSERT_EQ (session->run ({ "pw-metadata", "-n", "settings", "0", "clock.force-rate", std::to_string (kPlugInRate) }), 0);
    ASSERT_EQ (session->run ({ "pw-metadata", "-n", "settings", "0", "clock.force-quantum", std::to_string (kQuantum) }), 0);
    // They play until they are ended, however long the steps below take on a loaded machine.
    StreamPlayer music ({ "--target", proto::kSystemOutUID, "-P", "{ application.id = com.example.music }" });
    StreamPlayer voice ({ "--target", proto::kSystemOutUID, "-P", "{ application.id = com.example.voice }" });
    music.play (pipewire_test::stereoToneSecond (600), true);
    voice.play (pipewire_test::stereoToneSecond (1100), true);
    ASSERT_TRUE (waitUntil ([&] {
        return logged ("(com.example.music) joined " + std::string (proto::kSystemOutUID))
            && logged ("(com.example.voice) joined " + std::string (proto::kSystemOutUID));
    })) << serverLog();

    // The routes bind the processes the plug-in knows; the activity table is sized at a read.
    control ("ovnr", "<dict><key>mixScreen</key><dict><key>com.example.music</key><integer>4</integer></dict></dict>");
    // A tool's write has no reply: the route is in place once the activity names the music on its knob.
    ASSERT_TRUE (waitUntil ([&] {
        const auto clients = knobClients();
        const auto music = clients.find ("com.example.music");
        return music != clients.end() && music->second == 4;
    })) << "the route of com.example.music to knob 4 in effect\n"
        << serverLog();
    // A node of this process records the mixer's inputs in PipeWire's data thread, from memory.
    const size_t frames = 2 * kPlugInRate;
    pipewire_test::Probe probe ("olvex-host-test-mixer", 0, 24, frames);
    ASSERT_TRUE (probe.ready()) << "the test's node could not be made";
    const std::string mixerInput = std::string (proto::kMixScreenMixerUID) + ":input";
    for (unsigned c = 0; c < 24; ++c)
        ASSERT_TRUE (session->link (mixerInput, true, c, probe.name() + ":input_" + std::to_string (c + 1))) << "the mixer's channel " << c;
    ASSERT_TRUE (waitUntil ([&] { return probe.quantum() > 0; })) << "the test's node did not run";
    probe.start ({});
    ASSERT_TRUE (waitUntil ([&] { return probe.frames() >= frames; }, 15000)) << "two seconds of the mixer's inputs";
    const auto mixer = probe.interleaved (frames, 2); // every other frame: the tones' measure reads 48 kHz

    // The mixer's input pairs: Mic, Chat, Music, Game, Browser, System, ...
    const auto onMusic = pipewire_test::measureTone (mixer, 24, 4, 0.05f), onSystem = pipewire_test::measureTone (mixer, 24, 10, 0.05f);
    ASSERT_TRUE (onMusic.heard) << "the routed application is not on its knob's channels";
    ASSERT_TRUE (onSystem.heard) << "the other one is not on the default";
    EXPECT_NEAR (onMusic.risingCrossings, 120, 3) << "600 Hz";
    EXPECT_NEAR (onMusic.rms, 0.5 / std::sqrt (2.0), 0.04);
    EXPECT_NEAR (onSystem.risingCrossings, 220, 3) << "1100 Hz";
    EXPECT_NEAR (onSystem.rms, 0.5 / std::sqrt (2.0), 0.04);
    EXPECT_FALSE (pipewire_test::measureTone (mixer, 24, 2, 0.05f).heard) << "nothing on Chat";
    EXPECT_EQ (knobClients(), (std::map<std::string, int> { { "com.example.music", 4 }, { "com.example.voice", 7 } }));

    // One leaves: the plug-in lets it go and reports only the other.
    music.end();
    EXPECT_TRUE (waitUntil ([&] { return logged ("(com.example.music) left " + std::string (proto::kSystemOutUID)); })) << serverLog();
    knobClients();
    EXPECT_TRUE (waitUntil ([&] { return knobClients() == std::map<std::string, int> { { "com.example.voice", 7 } }; }))
        << "the knob activity without the one that left";
}

TEST_F (PipeWireHostTest, ADeviceRunsItsInputOnlyWhileSomethingLinksToItsSourceNode)
{
    control ("ovmm", "<string>mixScreen</string>");
    const std::string mixer = std::string (proto::kMixScreenMixerUID) + ":input";
    ASSERT_TRUE (waitUntil ([&] { return published (mixer, "Audio/Source/Internal"); }));
    EXPECT_FALSE (logged ("reading")) << "no device's input runs while nothing links to it";

    auto probe = std::make_unique<pipewire_test::Probe> ("olvex-host-test-reader", 0, 1, 0);
    ASSERT_TRUE (probe->ready()) << "the test's node could not be made";
    ASSERT_TRUE (session->link (mixer, true, 0, probe->name() + ":input_1"));
    EXPECT_TRUE (waitUntil ([&] { return logged ("reading " + std::string (proto::kMixScreenMixerUID) + "'s input"); })) << serverLog();
    probe.reset(); // its node and link go
    EXPECT_TRUE (waitUntil ([&] { return logged ("stopped reading " + std::string (proto::kMixScreenMixerUID) + "'s input"); })) << serverLog();
    const auto log = serverLog();
    EXPECT_EQ (log.find ("reading"), log.find ("reading " + std::string (proto::kMixScreenMixerUID))) << "only the linked device's input ran";
}

TEST_F (PipeWireHostTest, TheNodesVolumeAndMuteAreTheDevicesBothWays)
{
    control ("ovmm", "<string>mixScreen</string>");
    ASSERT_TRUE (waitUntil ([&] { return published (proto::kSystemOutUID, "Audio/Sink"); }));
    const std::regex idOf ("\"id\": ([0-9]+)");
    std::smatch id;
    const auto dump = node (proto::kSystemOutUID);
    ASSERT_TRUE (std::regex_search (dump, id, idOf));
    // As a mixer application sets a node's volume (linear 0.125: the device's scalar 0.5) and mute.
    // Set in the instant the node appears, the device's own may still win: it is set again then.
    const auto taken = std::string (proto::kSystemOutUID) + " output volume 0.500, muted from its node";
    ASSERT_TRUE (waitUntil ([&] {
        session->run ({ "pw-cli", "set-param", id[1].str(), "Props", "{ channelVolumes: [ 0.125, 0.125 ], mute: true }" });
        return waitUntil ([&] { return logged (taken); }, 1000);
    })) << serverLog();

    // The device keeps them: its node, published again after the device was hidden and shown, starts
    // with the device's volume and mute.
    auto shows = [&] (const std::string& props) {
        const std::regex volumes ("\"channelVolumes\": \\[\\s*([0-9.]+)");
        std::smatch v;
        return std::regex_search (props, v, volumes) && std::fabs (std::stod (v[1].str()) - 0.125) < 1.0e-3
               && props.find ("\"mute\": true") != std::string::npos;
    };
    EXPECT_TRUE (waitUntil ([&] {
        control ("ovmm", "<string>mix</string>");
        const bool hidden = waitUntil ([&] { return published (proto::kSystemOutUID, "Audio/Sink/Internal"); });
        control ("ovmm", "<string>mixScreen</string>");
        return hidden && waitUntil ([&] { return published (proto::kSystemOutUID, "Audio/Sink"); })
               && waitUntil ([&] { return shows (node (proto::kSystemOutUID)); }, 3000);
    },
                            30000))
        << node (proto::kSystemOutUID);
}

TEST (ClientIdentity, OutsideValuesAreCheckedAndTheSocketsPidComesFirst)
{
    using namespace casim::server;
    const std::string longest (255, 'a'), tooLong (256, 'a');
    struct Case
    {
        ClientProperties props;
        pid_t pid;
        std::string bundleID;
    } cases[] = {
        { { "715", "716", "com.example.node", "com.example.client", "player" }, 715, "com.example.node" },
        { { nullptr, "716", nullptr, "com.example.client", "player" }, 716, "com.example.client" },
        { { nullptr, nullptr, nullptr, nullptr, "player" }, kFirstStandInPid + 9, "player" },
        // Ids that are no process id, or this process's own.
        { { "-5", "0", nullptr, nullptr, nullptr }, kFirstStandInPid + 9, "" },
        { { "4194305", " 716", nullptr, nullptr, nullptr }, kFirstStandInPid + 9, "" },
        { { "99999999999999999999", "12a", nullptr, nullptr, nullptr }, kFirstStandInPid + 9, "" },
        { { "4242", "4194304", nullptr, nullptr, nullptr }, 4194304, "" },
        // Identifiers: too long, control characters, broken or overlong UTF-8 fall through to the next.
        { { "800", nullptr, tooLong.c_str(), longest.c_str(), nullptr }, 800, longest },
        { { "800", nullptr, "com.example\nforged", "", "pl\xc3\xa4yer" }, 800, "pl\xc3\xa4yer" },
        { { "800", nullptr, "\xc3", "\xc0\xaf", "\xed\xa0\x80" }, 800, "" },
    };
    for (auto& c : cases)
    {
        const auto identity = clientIdentity (c.props, 9, 4242);
        EXPECT_EQ (identity.pid, c.pid) << (c.props.securityPid ? c.props.securityPid : "-") << " " << (c.props.processID ? c.props.processID : "-");
        EXPECT_EQ (identity.bundleID, c.bundleID);
    }
}

TEST_F (PipeWireHostTest, TheServerWithdrawsItsNodesWhenItEnds)
{
    control ("ovmm", "<string>mixScreen</string>");
    ASSERT_TRUE (waitUntil ([&] { return ! node (proto::kChatOutUID).empty(); })) << "Chat's node";
    EXPECT_TRUE (stopServer());
    EXPECT_TRUE (waitUntil ([&] { return node (proto::kChatOutUID).empty(); })) << "Chat's node withdrawn";
}

TEST (GraphTime, EachCycleGoesOnWhereTheLastEndedAndLateCallsTakeTheCyclesTheDriverLeftBehind)
{
    // The plug-in's timeline in frames of 96 kHz from the first cycle, as streams of the host see
    // the driver's position. A leap of the position (the host's thread woke too late for a cycle)
    // is no gap: the readers were not run in it either, and the clients' audio of it waits in
    // their queues, so a path goes on without losing or repeating anything. A stream called again
    // at that position after a whole quantum (the late trigger of the cycle it skipped) takes the
    // cycle the leap left behind, and no more; a cycle no call took is counted as missed once the
    // driver moves on. Another driver, rate, or a position that runs back or leaps far goes on from
    // where the last cycle ended, counted as a restart.
    struct Step
    {
        uint64_t driver, position, duration;
        int rate;
        int lateCalls;   // calls after a whole quantum at this position
        int lateGranted; // of which took a cycle the driver left behind
        int64_t start;   // 96 kHz frames since the first cycle: the position's first cycle
        uint64_t cycles, restarts, missed;
    };
    const Step steps[] = {
        { 1, 5000, 1024, 96000, 0, 0, 0, 1, 0, 0 },     // the first cycle
        { 1, 5000, 1024, 96000, 1, 0, 0, 1, 0, 0 },     // another stream of the same cycle; a second call of one takes nothing
        { 1, 6024, 1024, 96000, 0, 0, 1024, 2, 0, 0 },  // the next
        { 1, 8072, 1024, 96000, 2, 1, 2048, 3, 0, 0 },  // the driver leapt a cycle: no gap; one late call takes it
        { 1, 9096, 2048, 96000, 0, 0, 4096, 4, 0, 0 },  // after the late cycle; a longer quantum
        { 1, 13192, 2048, 96000, 0, 0, 6144, 5, 0, 0 }, // a leap no late call fills ...
        { 1, 15240, 2048, 96000, 0, 0, 8192, 6, 0, 1 }, // ... is a cycle missed, counted as the driver moves on
        { 2, 100, 1024, 96000, 0, 0, 10240, 7, 1, 1 },  // another driver
        { 2, 50, 1024, 96000, 0, 0, 11264, 8, 2, 1 },   // its position ran back
        { 2, 1074, 512, 48000, 0, 0, 12288, 9, 3, 1 },  // another rate: 512 frames at 48 kHz are 1024 at 96
        { 2, 1586, 512, 48000, 0, 0, 13312, 10, 3, 1 },
        { 2, 500000, 512, 48000, 1, 0, 14336, 11, 4, 1 }, // a leap of seconds: the clock restarted, no late cycle
    };
    casim::server::GraphTime time;
    spa_io_position position {};
    casim::server::GraphTime::Cycle cycle, first, late;
    EXPECT_FALSE (time.cycle (nullptr, cycle)) << "no position: the graph does not run";
    for (const auto& step : steps)
    {
        SCOPED_TRACE ("position " + std::to_string (step.position) + " of driver " + std::to_string (step.driver));
        position.clock.id = (uint32_t) step.driver;
        position.clock.position = step.position;
        position.clock.duration = step.duration;
        position.clock.rate = SPA_FRACTION (1, (uint32_t) step.rate);
        ASSERT_TRUE (time.cycle (&position, cycle));
        if (&step == &steps[0])
            first = cycle;
        const int64_t ticksPer96k = first.tpf;
        EXPECT_EQ (cycle.start - first.start, step.start * ticksPer96k);
        EXPECT_EQ (cycle.duration, (int64_t) step.duration * (96000 / step.rate) * ticksPer96k);
        int granted = 0;
        for (auto after = cycle; granted < step.lateCalls && time.lateCycle (after, late); after = late)
        {
            ++granted;
            EXPECT_EQ (late.start, after.start + after.duration) << "a late cycle follows the one before";
        }
        EXPECT_EQ (granted, step.lateGranted);
        EXPECT_EQ (time.counts().cycles, step.cycles);
        EXPECT_EQ (time.counts().rebases, step.restarts);
        EXPECT_EQ (time.counts().missed, step.missed);
    }
}

namespace casim::server
{
struct NodeStreamTestAccess
{
    static NodeStream::Placement place (NodeStream& s, int64_t due, UInt32 frames, int64_t margin, bool exactRate)
    {
        return s.place (due, frames, margin, exactRate);
    }
    /** What a callback at the driver's `position` does with a block of `frames` (nothing converted). */
    static NodeStream::Placement block (NodeStream& s, const spa_io_position& position, UInt32 frames)
    {
        GraphTime::Cycle first;
        if (! s.time.cycle (&position, first))
            return {};
        return s.placeBlock (first, frames, true);
    }
};
} // namespace casim::server

TEST (NodeStreamPlacement, StreamsGoOnFromTheirLastBlockWithinTheReadersMarginAndRealignOnlyBeyondIt)
{
    // Blocks in frames of the device, a quantum of 1024 and the readers that far behind the
    // cycle's writers. A writer goes on from its last block while that is within the margin behind
    // its cycle's time (a client late into the next cycle, one whose queue holds a block): nothing
    // lost, nothing played twice, the path keeps its delay. Further behind a cycle was really
    // lost: it goes on at the back of the margin (inside it by a conversion's jitter, an eighth of
    // its block). Ahead beyond the jitter it leaves out what it handed over already, a whole block so
    // and then goes on from where it ended, never over it. A reader goes on only behind its cycle's time (a writer a margin behind would write
    // ahead of it later): further behind it goes on at its cycle's time, ahead it hands over
    // silence and waits (it never reads a time twice).
    struct Step
    {
        bool reader, exact;
        int64_t due;
        UInt32 frames;
        int64_t start;
        UInt32 skip;
        bool silent;
        uint64_t realigned;
    };
    const Step steps[] = {
        { false, false, 0, 960, 0, 0, false, 0 },          // a tap, new: a converter's first block comes short
        { false, false, 1024, 1024, 960, 0, false, 0 },    // goes on 64 frames behind the cycle
        { false, false, 3072, 1024, 2176, 0, false, 1 },   // its client lost a cycle: 1088 behind, realigned
        { false, false, 4096, 1030, 3200, 0, false, 1 },   // goes on 896 behind, a few frames more
        { false, false, 4000, 1024, 4230, 230, false, 2 }, // 230 ahead, beyond the jitter: what it handed over is left out
        { false, true, 5154, 1024, 5024, 0, false, 2 },    // 130 behind: goes on
        { false, true, 7300, 1024, 6276, 0, false, 3 },    // 1122 behind: at the back of the margin
        { false, true, 8324, 1024, 7300, 0, false, 3 },    // just the margin behind: goes on
        { false, true, 9348, 1024, 8324, 0, false, 3 },    // and again (its client's queue holds a block)
        { false, true, 9348, 1024, 9348, 0, false, 3 },    // a second block in the cycle: caught up
        { false, true, 10372, 1024, 10372, 0, false, 3 },  // on time
        { false, true, 11396, 1024, 11396, 0, false, 3 },  // two blocks more in the cycle (a client's backlog) ...
        { false, true, 12420, 1024, 12420, 0, false, 3 },
        { false, true, 11396, 1024, 12420, 1024, false, 4 }, // ... two ahead in the next: the whole block left out,
        { false, true, 12420, 1024, 13444, 1024, false, 5 }, // and so the next, never written over what it wrote
        { false, true, 13444, 1024, 13444, 0, false, 5 },    // on time again
        { true, true, 0, 1024, 0, 0, false, 5 },             // a reader, new
        { true, true, 2048, 1024, 1024, 0, false, 5 },       // called once for two cycles: goes on a quantum behind
        { true, true, 4096, 1024, 4096, 0, false, 6 },       // two behind: at its cycle's time, realigned
        { true, true, 4096, 1024, 5120, 0, true, 7 },        // called again in the cycle: never ahead of its time, silence
        { true, true, 5120, 1024, 5120, 0, false, 7 },       // its time came: goes on
        { true, false, 6144, 1000, 6144, 0, false, 7 },      // converting: on time
        { true, false, 8176, 1000, 7144, 0, false, 7 },      // a quantum and a jitter behind: goes on
        { true, false, 8100, 1000, 8144, 0, false, 7 },      // 44 ahead: within the jitter
    };
    casim::server::GraphTime time;
    casim::server::NodeStream tap (casim::server::NodeStream::Role::tap, nullptr, 2, 96000.0, time);
    casim::server::NodeStream source (casim::server::NodeStream::Role::source, nullptr, 2, 96000.0, time);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (std::string (step.reader ? "a reader's" : "a tap's") + " block due at " + std::to_string (step.due));
        const auto p = casim::server::NodeStreamTestAccess::place (step.reader ? source : tap, step.due, step.frames, 1024, step.exact);
        EXPECT_EQ (p.start, step.start);
        EXPECT_EQ (p.skip, step.skip);
        EXPECT_EQ (p.silent, step.silent);
        EXPECT_EQ (time.counts().realigned, step.realigned);
        if (! step.reader)
        {
            EXPECT_GE (p.start, step.due - 1024) << "beyond the readers' margin";
        }
    }
}

TEST (NodeStreamPlacement, NoStreamHandsOutATimeTwiceWhateverTheOrderAndLatenessOfItsCallbacks)
{
    // The host's data thread woken late by a cycle or more (PipeWire runs a node's triggers that
    // piled up once, or one by one at a later position), the source and the tap in either order, the
    // client's blocks a cycle late now and then and one of them never made: a source never reads a
    // time of the plug-in twice and a tap never writes one twice, so no path through the host plays
    // a block twice.
    constexpr uint32_t kQuantum = 1024;
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        std::mt19937 random (seed);
        auto chance = [&] (int percent) { return (int) (random() % 100) < percent; };
        casim::server::GraphTime time;
        casim::server::NodeStream source (casim::server::NodeStream::Role::source, nullptr, 2, 96000.0, time);
        casim::server::NodeStream tap (casim::server::NodeStream::Role::tap, nullptr, 2, 96000.0, time);
        spa_io_position position {};
        position.clock.id = 1;
        position.clock.duration = kQuantum;
        position.clock.rate = SPA_FRACTION (1, 96000);
        int sourceTriggers = 0, clientBlocks = 0;
        int64_t readTo = INT64_MIN, writtenTo = INT64_MIN;
        std::string calls;
        for (uint64_t cycle = 0; cycle < 3000; ++cycle)
        {
            position.clock.position = 10000 + cycle * kQuantum;
            ++sourceTriggers;
            if (! chance (2)) // the client made its block (or ran once for two cycles)
                ++clientBlocks;
            if (chance (12)) // the host's thread woke too late for this cycle
            {
                calls += "-";
                continue;
            }
            const bool merged = chance (50);
            const bool tapFirst = chance (30);
            const int handed = chance (10) ? clientBlocks - 1 : clientBlocks; // the client's latest block may still be on its way
            for (int part = 0; part < 2; ++part)
                if ((part == 0) != tapFirst)
                    for (; sourceTriggers > 0; sourceTriggers = merged ? 0 : sourceTriggers - 1)
                    {
                        calls += "s";
                        const auto p = casim::server::NodeStreamTestAccess::block (source, position, kQuantum);
                        if (p.silent)
                            continue;
                        ASSERT_GE (p.start, readTo) << "a source read a time twice, calls (s source, t tap, - none in a cycle): " << calls;
                        readTo = p.start + kQuantum;
                    }
                else
                    for (int block = 0; block < handed; ++block, --clientBlocks)
                    {
                        calls += "t";
                        const auto p = casim::server::NodeStreamTestAccess::block (tap, position, kQuantum);
                        if (p.skip == kQuantum)
                            continue;
                        ASSERT_GE (p.start, writtenTo) << "a tap wrote a time twice, calls (s source, t tap, - none in a cycle): " << calls;
                        writtenTo = p.start + (kQuantum - p.skip);
                    }
            calls += "|";
        }
    }
}

TEST (ToneCheck, ASlipIsDroppedOrRepeatedSamplesButTheToneGoingOnLaterAfterAsLongAGapOnlyLate)
{
    // A chunk of 8000 samples heard from a path at a delay of 1000: the tone, then at sample 1500 a
    // glitch (samples no delay explains) and/or a stretch of silence, and/or a slip of the delay. A
    // later delay after at least as long a gap played nothing twice (its samples came late, counted
    // as such); without it the samples of the slip were heard twice. After a glitch the checker
    // searches again only after a while: the tone at the new delay before then is neither wrong nor
    // an end of the gap. Each is one event, where the tone went on.
    using Kind = olvex::test::soak::Event::Kind;
    struct Case
    {
        const char* what;
        long glitch, silence, slip;
        uint64_t dropped, repeated, silent, wrong;
        Kind event;
        long eventAt; // none: -1
    };
    const Case cases[] = {
        { "on time", 0, 0, 0, 0, 0, 0, 0, Kind::slip, -1 },
        { "a gap, then on at the same delay", 0, 300, 0, 0, 0, 300, 0, Kind::gap, 1800 },
        { "a gap, then on as much later", 0, 300, 300, 0, 0, 300, 0, Kind::slip, 1800 },
        { "a gap, then on later by more", 0, 100, 300, 0, 200, 100, 0, Kind::slip, 1600 },
        { "on later without a gap: heard twice", 0, 0, 200, 0, 200, 0, 0, Kind::slip, 1500 },
        { "on earlier: dropped", 0, 0, -200, 200, 0, 0, 0, Kind::slip, 1500 },
        { "a glitch, then on at the same delay", 100, 0, 0, 0, 0, 0, 100, Kind::gap, 1600 },
        { "a glitch, then on two quanta later", 10, 0, 2048, 0, 2038, 0, 10, Kind::slip, 1510 },
        { "a glitch and a silence, then on as much later", 10, 2038, 2048, 0, 0, 2038, 10, Kind::slip, 3548 },
    };
    const auto tone = casim::Signal::sine (437.3, 0.5f);
    const olvex::test::soak::ToneCheck check (tone, 96000.0, 4096, 0.0f);
    const double kStart = 96000.0; // the tone's sample 0 is silent: none of it is heard here
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<float> heard (8000);
        for (long i = 0; i < (long) heard.size(); ++i)
        {
            const long delay = i < 1500 ? 1000 : 1000 + c.slip;
            const bool glitch = i >= 1500 && i < 1500 + c.glitch, silent = i >= 1500 + c.glitch && i < 1500 + c.glitch + c.silence;
            heard[(size_t) i] = glitch ? 0.75f : silent ? 0.0f
                                                        : tone.sampleAt (kStart + (double) (i - delay), 96000.0);
        }
        olvex::test::soak::Findings f;
        std::vector<olvex::test::soak::Event> events;
        long delay = 1000;
        check.check (heard, heard, kStart, delay, f, 0, &events);
        EXPECT_EQ (delay, 1000 + c.slip);
        EXPECT_EQ (f.dropped, c.dropped);
        EXPECT_EQ (f.repeated, c.repeated);
        EXPECT_EQ (f.silent, c.silent);
        EXPECT_EQ (f.wrong, c.wrong);
        if (c.eventAt < 0)
        {
            EXPECT_TRUE (events.empty());
            continue;
        }
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].kind, c.event);
        EXPECT_EQ (events[0].at, c.eventAt);
        EXPECT_EQ (events[0].silentBefore, (uint64_t) c.silence);
        EXPECT_EQ (events[0].wrongBefore, (uint64_t) c.glitch);
        EXPECT_EQ (events[0].to - events[0].from, c.event == Kind::slip ? c.slip : 0);
    }
}
