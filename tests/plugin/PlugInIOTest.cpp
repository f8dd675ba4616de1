// Audio through the loaded plug-in, sample-exact, inside the real-time check: client processes
// play into the knobs' output devices and an IO proc of this process reads them on the mixer
// devices; the mixers' outputs reach the input devices' clients; rings left unread or unwritten
// for laps neither burst nor replay.
#include "plugin/PlugInTestSupport.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

using namespace plugin_test;

namespace
{
constexpr Float64 kLap = 16384.0;

casim::Signal tone (int n)
{
    return casim::Signal::sine (200.0 + 110.0 * n, 0.05f + 0.01f * (float) n);
}

/** Every recorded frame of one channel is `expected (sample time)`; the first mismatch otherwise. */
template <typename Expected>
::testing::AssertionResult channelIs (const std::vector<Float32>& channel, Float64 firstTime, Expected&& expected)
{
    for (size_t i = 0; i < channel.size(); ++i)
        if (channel[i] != (Float32) expected (firstTime + (Float64) i))
            return ::testing::AssertionFailure() << "at sample time " << firstTime + (Float64) i << ": " << channel[i] << " instead of "
                                                 << expected (firstTime + (Float64) i);
    return ::testing::AssertionSuccess();
}

class PlugInIO : public PlugInTest
{
};
} // namespace

TEST_F (PlugInIO, ClientAudioOnEachKnobsDeviceReachesItsPairOfTheMixerSampleExact)
{
    const char* outputs[] = { "OlvexMixScreen_MicSpecial_Out_UID", "OlvexMixScreen_Chat_Out_UID",    "OlvexMixScreen_Music_Out_UID",
                              "OlvexMixScreen_Game_Out_UID",       "OlvexMixScreen_Browser_Out_UID", "OlvexMixScreen_System_Out_UID",
                              "OlvexMixScreen_Aux1_Out_UID",       "OlvexMixScreen_Aux2_Out_UID" };
    std::vector<std::shared_ptr<casim::ClientProcess>> players;
    for (int pair = 0; pair < 8; ++pair)
    {
        players.push_back (client ("com.example.player" + std::to_string (pair)));
        ASSERT_TRUE (players.back()->startIO (outputs[pair], { tone (pair), tone (pair + 20) }));
    }
    IOProc mixer (casim::deviceForUID ("OlvexMixScreen_Mixer_UID"), 24, 12 * kFrames);
    mixer.start();
    casim::advanceFrames (13 * kFrames, kRate);
    ASSERT_EQ (mixer.input[0].size(), 12u * kFrames);

    // The players' first cycle wrote the output starting one buffer in; nothing was there before.
    for (int pair = 0; pair < 12; ++pair)
        for (int side = 0; side < 2; ++side)
            EXPECT_TRUE (channelIs (mixer.input[(size_t) (2 * pair + side)], mixer.firstInputTime, [&] (Float64 t) {
                return pair < 8 && t >= kFrames ? tone (pair + 20 * side).sampleAt (t, kRate) : 0.0f;
            })) << outputs[std::min (pair, 7)] << " pair " << pair << " side " << side;
}

TEST_F (PlugInIO, OutputOfTwoSystemDevicesAndOfTwoClientsAddsUpInTheSystemRing)
{
    auto a = client ("com.example.a"), b = client ("com.example.b"), c = client ("com.example.c");
    ASSERT_TRUE (a->startIO ("OlvexMixScreen_System_Out_UID", { tone (1) }));
    ASSERT_TRUE (b->startIO ("OlvexMix_System_Out_UID", { tone (2) }));
    ASSERT_TRUE (c->startIO ("OlvexMix_System_Out_UID", { tone (3) }));
    IOProc mixer (casim::deviceForUID ("OlvexMix_Mixer_UID"), 10, 8 * kFrames);
    mixer.start();
    casim::advanceFrames (9 * kFrames, kRate);

    auto sum = [] (Float64 t) -> Float32
    {
        if (t < kFrames)
            return 0.0f;
        // The rings sum their writers in order; one device's clients add up in its own lane.
        const Float32 first = tone (1).sampleAt (t, kRate), second = tone (2).sampleAt (t, kRate) + tone (3).sampleAt (t, kRate);
        return (0.0f + first) + second;
    };
    EXPECT_TRUE (channelIs (mixer.input[8], mixer.firstInputTime, sum));
    EXPECT_TRUE (channelIs (mixer.input[9], mixer.firstInputTime, sum));
    EXPECT_TRUE (channelIs (mixer.input[0], mixer.firstInputTime, [] (Float64) { return 0.0f; })) << "Chat";
}

TEST_F (PlugInIO, TheMixersOutputsReachTheInputDevicesClientsSampleExact)
{
    std::vector<casim::Signal> mixes;
    for (int channel = 0; channel < 12; ++channel)
        mixes.push_back (tone (channel));
    IOProc mixScreen (casim::deviceForUID ("OlvexMixScreen_Mixer_UID"), 0, 0, mixes);
    IOProc mix (casim::deviceForUID ("OlvexMix_Mixer_UID"), 0, 0, { tone (30), tone (31) });

    struct Listener
    {
        const char* uid;
        std::vector<int> channels; // the mixer output channel each input channel carries
        int mixer;                 // 0: MixScreen, 1: Mix
    };
    const Listener listeners[] = {
        { "OlvexMixScreen_PM_AM_In_UID", { 0, 1, 2, 3 }, 0 },       { "OlvexMixScreen_AudienceMix_In_UID", { 2, 3 }, 0 },
        { "OlvexMixScreen_ChatMic_In_UID", { 4, 5 }, 0 },           { "OlvexMixScreen_VODTrack_In_UID", { 6, 7 }, 0 },
        { "OlvexMixScreen_VODTrack2_In_UID", { 8, 9 }, 0 },         { "OlvexMixScreen_VODTrack3_In_UID", { 10, 11 }, 0 },
        { "OlvexMix_ImplicitPersonalMix_In_UID", { 30, 31 }, 1 },
    };
    std::vector<std::shared_ptr<casim::ClientProcess>> clients;
    for (auto& l : listeners)
    {
        clients.push_back (client (std::string ("com.example.listener.") + l.uid));
        ASSERT_TRUE (clients.back()->startIO (l.uid, {}, 8 * kFrames));
    }
    mixScreen.start();
    mix.start();
    casim::advanceFrames (10 * kFrames, kRate);

    for (size_t i = 0; i < std::size (listeners); ++i)
    {
        const auto& l = listeners[i];
        const auto rec = clients[i]->recording (l.uid);
        ASSERT_EQ (rec.channels.size(), l.channels.size()) << l.uid;
        ASSERT_EQ (rec.channels[0].size(), 8u * kFrames) << l.uid;
        for (size_t c = 0; c < l.channels.size(); ++c)
            EXPECT_TRUE (channelIs (rec.channels[c], rec.startSampleTime, [&] (Float64 t) {
                // A proc's first cycle writes the output two buffers ahead.
                return t >= 2 * kFrames ? tone (l.channels[c]).sampleAt (t, kRate) : 0.0f;
            })) << l.uid << " channel " << c;
    }
}

TEST_F (PlugInIO, AKnobRingLeftUnreadForLapsPlaysNoBurstWhenReadingResumes)
{
    auto player = client ("com.example.player");
    ASSERT_TRUE (player->startIO ("OlvexMixScreen_Chat_Out_UID", { tone (4) }));
    casim::advanceFrames ((uint64_t) (5 * kLap), kRate); // five laps of adds, and no mixer to clear them

    IOProc mixer (casim::deviceForUID ("OlvexMixScreen_Mixer_UID"), 24, 8 * kFrames);
    mixer.start();
    casim::advanceFrames (9 * kFrames, kRate);
    ASSERT_EQ (mixer.input[2].size(), 8u * kFrames);
    EXPECT_TRUE (channelIs (mixer.input[2], mixer.firstInputTime, [] (Float64 t) { return tone (4).sampleAt (t, kRate); }));
}

TEST_F (PlugInIO, AMixNoLongerWrittenIsNotPlayedAgainALapLater)
{
    IOProc mixScreen (casim::deviceForUID ("OlvexMixScreen_Mixer_UID"), 0, 0, { {}, {}, {}, {}, {}, {}, tone (5), tone (5) });
    auto recorder = client ("com.example.recorder");
    const auto frames = (uint32_t) (3 * kLap);
    ASSERT_TRUE (recorder->startIO ("OlvexMixScreen_VODTrack_In_UID", {}, frames));
    mixScreen.start();
    casim::advanceFrames ((uint64_t) kLap, kRate);
    mixScreen.stop(); // the application stops writing the VOD track
    const Float64 lastWritten = kLap + kFrames; // its last cycle wrote a buffer ahead
    casim::advanceFrames (frames, kRate);

    const auto rec = recorder->recording ("OlvexMixScreen_VODTrack_In_UID");
    ASSERT_EQ (rec.channels[0].size(), frames);
    EXPECT_TRUE (channelIs (rec.channels[0], rec.startSampleTime, [&] (Float64 t) {
        return t >= 2 * kFrames && t < lastWritten ? tone (5).sampleAt (t, kRate) : 0.0f;
    })) << "after the last frame written, silence: the last lap is not played again";
}

TEST_F (PlugInIO, RealTimeIOCarriesAKnobToTheMixerSampleExact)
{
    auto player = client ("com.example.player");
    ASSERT_TRUE (player->startIO ("OlvexMixScreen_Chat_Out_UID", { tone (6) }));
    casim::advanceFrames (2 * kFrames, kRate); // the ring holds the tone before the mixer reads it

    // A round whose cycles a loaded machine made late (dropped, so their part of the ring was never
    // written) proves nothing either way and runs again, up to eight rounds; a round that lost
    // samples without a missed cycle fails at once.
    for (int round = 1;; ++round)
    {
        IOProc mixer (casim::deviceForUID ("OlvexMixScreen_Mixer_UID"), 24, 8 * kFrames);
        const auto missedBefore = casim::engineStats().missedCycles;
        casim::setIOMode (casim::IOMode::RealTime);
        mixer.start();
        for (int i = 0; i < 500 && mixer.recorded.load() < 8 * kFrames; ++i)
            usleep (10000); // waits for the recording, bounded
        mixer.stop();
        casim::setIOMode (casim::IOMode::Manual);
        const auto missed = casim::engineStats().missedCycles - missedBefore;
        ASSERT_EQ (mixer.input[2].size(), 8u * kFrames) << "the recording filled in real time";
        // The plug-in's devices share one IO thread: a ring is written before it is read.
        if (channelIs (mixer.input[2], mixer.firstInputTime, [] (Float64 t) { return tone (6).sampleAt (t, kRate); }))
            return;
        ASSERT_TRUE (missed > 0 && round < 8) << "round " << round << " was not the tone, with " << missed << " cycles missed";
    }
}

TEST_F (PlugInIO, InRealTimeAnOutsideClockMovesThePlugInsCyclesAndNothingElseDoes)
{
    auto player = client ("com.example.player"), reader = client ("com.example.reader");
    ASSERT_TRUE (player->startIO ("OlvexMixScreen_Chat_Out_UID", { tone (7) }));
    ASSERT_TRUE (reader->startIO ("OlvexMixScreen_Mixer_UID", {}, 64 * kFrames));
    UInt32 domain = 0;
    ASSERT_EQ (get (casim::deviceForUID ("OlvexMixScreen_Chat_Out_UID"), address (kAudioDevicePropertyClockDomain), domain), noErr);
    casim::setExternalClockDomain (domain);
    casim::setIOMode (casim::IOMode::RealTime);
    // Steps of an uneven size, as a graph's quanta after rate conversion may be; far faster than
    // real time, so every cycle recorded was moved by them.
    constexpr int kSteps = 24;
    for (int i = 0; i < kSteps; ++i)
        casim::advanceExternalClock (i % 2 == 0 ? 1000 : 1048, kRate);
    casim::setIOMode (casim::IOMode::Manual);
    casim::setExternalClockDomain (0);

    const auto rec = reader->recording ("OlvexMixScreen_Mixer_UID");
    ASSERT_EQ (rec.channels.size(), 24u);
    const auto recorded = rec.channels[2].size();
    EXPECT_GE (recorded, (size_t) (kSteps * 1024 / kFrames - 2) * kFrames) << "each step ran the cycles that fell due";
    EXPECT_LE (recorded, (size_t) (kSteps * 1024 / kFrames) * kFrames) << "no thread of the engine ran the domain besides";
    // The ring holds the tone from the player's first cycle on: silence before it, then exact.
    const auto& chat = rec.channels[2];
    const auto first = (size_t) (std::find_if (chat.begin(), chat.end(), [] (float s) { return s != 0.0f; }) - chat.begin());
    EXPECT_LE (first, 2u * kFrames);
    EXPECT_TRUE (channelIs (std::vector<Float32> (chat.begin() + (std::ptrdiff_t) first, chat.end()), rec.startSampleTime + (Float64) first,
                            [] (Float64 t) { return tone (7).sampleAt (t, kRate); }));
}

TEST_F (PlugInIO, HostedClientsRunTheirPartsOfEachCycleForTheFramesTheyGiveSampleExact)
{
    // As the host's graph callbacks run them: in each cycle the reader (a source node, early in the
    // cycle) reads the quantum before, then two players hand over this quantum. A knob's device
    // (each client processed into the ring) and the mixer's output (the clients' mix written).
    struct Path
    {
        const char* out;
        const char* in;
        UInt32 inChannel; // where the players' first output channel arrives
    };
    for (const Path path : { Path { "OlvexMixScreen_Chat_Out_UID", "OlvexMixScreen_Mixer_UID", 2 },
                             Path { "OlvexMixScreen_Mixer_UID", "OlvexMixScreen_VODTrack_In_UID", 0 } })
        for (const UInt32 quantum : { 1000u, 256u })
        {
            SCOPED_TRACE (std::string (path.out) + " at a quantum of " + std::to_string (quantum));
            auto a = client ("com.example.a"), b = client ("com.example.b"), reader = client ("com.example.reader");
            auto playA = a->hostedIO (path.out), playB = b->hostedIO (path.out), read = reader->hostedIO (path.in);
            ASSERT_TRUE (playA != nullptr && playB != nullptr && read != nullptr);
            const UInt32 outs = playA->outputChannels(), ins = read->inputChannels();
            // The mixer's output: its first pair carries the players' tones on to the VOD track.
            const UInt32 first = path.inChannel == 0 ? 6 : 0;

            std::vector<float> toA ((size_t) outs * quantum), toB (toA.size()), heard ((size_t) ins * quantum);
            std::vector<float> left;
            size_t elsewhere = 0; // samples not silent on the channels no tone reaches, or left unwritten
            const int64_t start = 3 * (int64_t) kLap + 77;
            auto cycles = [&] (int count, int64_t from) {
                for (int n = 0; n < count; ++n)
                {
                    const int64_t t = from + (int64_t) n * quantum;
                    std::fill (heard.begin(), heard.end(), 0.5f); // a node's buffer holds what it held before
                    read->input (t - quantum, quantum, heard.data());
                    for (UInt32 i = 0; i < quantum; ++i)
                    {
                        left.push_back (heard[(size_t) i * ins + path.inChannel]);
                        for (UInt32 c = 0; c < ins; ++c)
                            elsewhere += c != path.inChannel && c != path.inChannel + 1 && heard[(size_t) i * ins + c] != 0.0f;
                        for (UInt32 c = 0; c < outs; ++c)
                        {
                            toA[(size_t) i * outs + c] = c == first ? tone (1).sampleAt ((Float64) (t + i), kRate) : 0.0f;
                            toB[(size_t) i * outs + c] = c == first ? tone (2).sampleAt ((Float64) (t + i), kRate) : 0.0f;
                        }
                    }
                    playA->output (t, quantum, toA.data());
                    playB->output (t, quantum, toB.data());
                }
            };

            cycles (4, start);
            EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return x == 0.0f; })) << "nothing runs before IO starts";
            ASSERT_TRUE (a->startHostedIO (path.out) && b->startHostedIO (path.out) && reader->startHostedIO (path.in));
            left.clear();
            cycles (24, start + 4 * (int64_t) quantum);
            // One quantum after the players' first, every sample is both tones added.
            EXPECT_TRUE (channelIs (left, (Float64) (start + 3 * (int64_t) quantum), [&] (Float64 t) {
                return t < (Float64) (start + 4 * (int64_t) quantum) ? 0.0f
                                                                     : 0.0f + (tone (1).sampleAt (t, kRate) + tone (2).sampleAt (t, kRate));
            }));

            // Stopped, the reader hears silence and the players reach nothing.
            ASSERT_TRUE (reader->stopIO (path.in) && a->stopIO (path.out) && b->stopIO (path.out));
            left.clear();
            cycles (2, start + 28 * (int64_t) quantum);
            EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return x == 0.0f; }));
            EXPECT_EQ (elsewhere, 0u) << "every sample of the reader's block is written, silence where no tone is";
            for (auto* process : { a.get(), b.get(), reader.get() })
                process->exit();
        }
}

TEST_F (PlugInIO, ARateWrittenThroughTheSystemIsAnsweredAndKept)
{
    const auto chat = casim::deviceForUID ("OlvexMixScreen_Chat_Out_UID");
    EXPECT_EQ (set (chat, address (kAudioDevicePropertyNominalSampleRate), 48000.0), noErr);
    EXPECT_EQ (set (chat, address (kAudioDevicePropertyNominalSampleRate), 96000.0f), kAudioHardwareBadPropertySizeError);
    Float64 rate = 0;
    EXPECT_EQ (get (chat, address (kAudioDevicePropertyNominalSampleRate), rate), noErr);
    EXPECT_EQ (rate, 96000.0);
}
