// Per-client knob routing through the loaded plug-in: simulated client processes play into System
// devices, the application writes routes and aliases and reads the activity back through the HAL,
// and a mixer device shows which ring each client's audio reached, sample-exact, inside the
// real-time check.
#include "plugin/PlugInTestSupport.h"

#include <os/log_capture.h>

#include <functional>
#include <unistd.h>

using namespace plugin_test;
namespace proto = olvex::mixscreen;

namespace
{
// Frequency and level both rise with `n`, so the samples themselves tell which client is heard:
// tone 1 is 340 Hz at 0.05, tone 2 is 430 Hz at 0.06, tone 3 is 520 Hz at 0.07.
casim::Signal tone (int n)
{
    return casim::Signal::sine (250.0 + 90.0 * n, 0.04f + 0.01f * (float) n);
}

/** Every recorded frame of one channel is `expected (sample time)`; the first mismatch otherwise. */
template <typename Expected>
::testing::AssertionResult channelIs (const std::vector<Float32>& channel, Float64 firstTime, Expected&& expected)
{
    if (channel.empty())
        return ::testing::AssertionFailure() << "nothing recorded";
    // Samples are compared for equality, with no tolerance, so a changed gain, a shift by one
    // frame or a second source mixed in is a mismatch. An empty channel had to fail above, since
    // this loop would pass it.
    for (size_t i = 0; i < channel.size(); ++i)
        if (channel[i] != (Float32) expected (firstTime + (Float64) i))
            return ::testing::AssertionFailure() << "at sample time " << firstTime + (Float64) i << ": " << channel[i] << " instead of "
                                                 << expected (firstTime + (Float64) i);
    return ::testing::AssertionSuccess();
}

// The tone is a function of the device's sample time, not of the time since the client started, so
// a recording can begin at any cycle and still be compared exactly.
auto playing (int n, Float64 from = 0)
{
    return [n, from] (Float64 t) { return t >= from ? tone (n).sampleAt (t, kRate) : 0.0f; };
}
auto silence()
{
    return [] (Float64) { return 0.0f; };
}

// Mix mixer input pairs: Chat, Music, Game, Browser, System.
constexpr size_t kChat = 0, kMusic = 2, kGame = 4, kSystem = 8;

class KnobRouting : public PlugInTest
{
protected:
    void SetUp() override
    {
        PlugInTest::SetUp();
        casim::setHostProcessBundleID (proto::kCompanionAppBundleID);
    }

    using PlugInTest::client;
    std::shared_ptr<casim::ClientProcess> client (pid_t pid, const std::string& bundleID)
    {
        auto made = casim::startClientProcess (pid, bundleID);
        EXPECT_NE (made, nullptr);
        return made;
    }
    void setMode (const std::string& mode) { EXPECT_EQ (setControl (proto::kMixerModeProperty, str (mode)), noErr); }
    void setRoutes (CF routes) { EXPECT_EQ (setControl (proto::kKnobRoutesProperty, routes), noErr); }
    // Reading has side effects: the first read gives the activity table its size, and a later one
    // returns what was recorded since the read before and resets it. That is why tests call this
    // and drop the result once their clients are registered, before the playback they want
    // reported.
    std::map<std::string, SInt32> knobClients() { return numbersByText (getControl (proto::kKnobClientsProperty)); }

    /** What the Mix mixer reads for a while, from a cycle after any change before it. */
    std::unique_ptr<IOProc> recordMixMixer (uint32_t frames = 6 * kFrames)
    {
        // Two cycles pass before the recorder starts, so frames from before a route or mode change
        // are not held against the new expectation. The advance after the start is one cycle
        // longer than the recording (7 cycles for the default 6), so that it can fill up.
        casim::advanceFrames (2 * kFrames, kRate);
        auto proc = std::make_unique<IOProc> (casim::deviceForUID (proto::kMixMixerUID), 10, frames);
        proc->start();
        casim::advanceFrames (frames + kFrames, kRate);
        proc->stop();
        EXPECT_EQ (proc->input[0].size(), frames);
        return proc;
    }
};
} // namespace

TEST_F (KnobRouting, SystemOutputFollowsItsApplicationsRouteInTheCurrentModeAndIsReported)
{
    setMode ("mix");
    auto voip = client (5001, "com.example.voip"), music = client (5002, "com.example.music");
    auto voipOnMusic = client (5003, "com.example.voip");
    ASSERT_TRUE (voip->startIO (proto::kMixSystemOutUID, { tone (1) }));
    ASSERT_TRUE (music->startIO (proto::kMixSystemOutUID, { tone (2) }));
    ASSERT_TRUE (voipOnMusic->startIO (proto::kMusicOutUID, { tone (3) }));

    // This route belongs to a mode that is not current: it is stored and has no effect until
    // `setMode ("mixScreen")` below.
    setRoutes (dict ({ { "mixScreen", dict ({ { "com.example.music", num (5) } }) } }));
    // Entries naming no knob are skipped; the others apply. A mode missing keeps its routes.
    setRoutes (dict ({ { "mix", dict ({ { "com.example.voip", num (3) },
                                        { "com.example.music", num (17) },
                                        { "com.example.other", num (-1) },
                                        { "com.example.text", str ("3") },
                                        { "com.example.half", real (2.5) } }) },
                       { "mixScreen", str ("not a table") } }));
    EXPECT_TRUE (knobClients().empty()) << "the first read sizes the table; nothing was recorded before it";

    {
        auto mix = recordMixMixer();
        EXPECT_TRUE (channelIs (mix->input[kChat], mix->firstInputTime, playing (1))) << "voip routed to Chat";
        EXPECT_TRUE (channelIs (mix->input[kChat + 1], mix->firstInputTime, playing (1)));
        EXPECT_TRUE (channelIs (mix->input[kSystem], mix->firstInputTime, playing (2))) << "music: knob 17 was skipped";
        EXPECT_TRUE (channelIs (mix->input[kMusic], mix->firstInputTime, playing (3))) << "only System output is re-routed";
        EXPECT_TRUE (channelIs (mix->input[kGame], mix->firstInputTime, silence()));
    }
    const auto reported = knobClients();
    // Three processes played, but two share a bundle identifier and the table has one entry per
    // identifier. Music reports 7, the System knob, because its route to 17 was skipped.
    EXPECT_EQ (reported.size(), 2u);
    EXPECT_EQ (reported.count ("com.example.music") ? reported.at ("com.example.music") : -1, 7);
    // Stops the test when the entry is missing, since `at` would throw. Process 5001 plays on knob
    // 3 by its route and 5003 on knob 4 by its device, so either number is right.
    ASSERT_TRUE (reported.count ("com.example.voip"));
    EXPECT_TRUE (reported.at ("com.example.voip") == 3 || reported.at ("com.example.voip") == 4) << "either of its processes' knobs";
    EXPECT_TRUE (knobClients().empty()) << "read and reset: nothing played since";

    // Changing the mode is enough to switch routes; none are written again. The second write gave
    // `mixScreen` a text instead of a table, so music's route to knob 5 from the first write still
    // stands.
    setMode ("mixScreen");
    {
        auto mix = recordMixMixer();
        EXPECT_TRUE (channelIs (mix->input[kGame], mix->firstInputTime, playing (2))) << "music follows the mixScreen route";
        EXPECT_TRUE (channelIs (mix->input[kSystem], mix->firstInputTime, playing (1))) << "voip has no mixScreen route";
        EXPECT_TRUE (channelIs (mix->input[kChat], mix->firstInputTime, silence()));
    }
}

TEST_F (KnobRouting, RoutesBindTheProcessesKnownWhenWrittenAndAliasesNameProcessesWithoutOne)
{
    setMode ("mix");
    auto idle = client (5100, "com.example.idle");
    // Opens the device without playing, so a process is registered when the routes are first
    // written. It stays silent and is therefore absent from the report at the end.
    ASSERT_TRUE (idle->open (proto::kMixSystemOutUID));
    const auto routes = [] { return dict ({ { "mix", dict ({ { "com.example.late", num (3) }, { "com.apple.FaceTime", num (5) } }) } }); };
    setRoutes (routes());

    auto late = client (5101, "com.example.late");
    auto daemon = client (5102, ""); // plays for an application, with no bundle identifier of its own
    ASSERT_TRUE (late->startIO (proto::kMixSystemOutUID, { tone (1) }));
    ASSERT_TRUE (daemon->startIO (proto::kMixSystemOutUID, { tone (2) }));
    {
        auto mix = recordMixMixer();
        // Two sources on one ring are summed. Adding two floats gives the same result in either
        // order, so the sum can be compared exactly too.
        EXPECT_TRUE (channelIs (mix->input[kSystem], mix->firstInputTime, [] (Float64 t) {
            return tone (1).sampleAt (t, kRate) + tone (2).sampleAt (t, kRate);
        })) << "both stay on System until routes are written again";
        EXPECT_TRUE (channelIs (mix->input[kChat], mix->firstInputTime, silence()));
    }

    // One entry is usable: process 5102 gets FaceTime's name. Process number 0 and a number given
    // as text are ignored without failing the write, and 5101 keeps its own name in the report
    // below.
    EXPECT_EQ (setControl (proto::kBundleIDAliasesProperty,
                           dict ({ { "com.apple.FaceTime", num (5102) }, { "com.example.zero", num (0) }, { "com.example.text", str ("5101") } })),
               noErr);
    {
        auto mix = recordMixMixer();
        EXPECT_TRUE (channelIs (mix->input[kGame], mix->firstInputTime, silence())) << "an alias takes effect at the next routes";
    }
    // Both processes are known by now, so the same table binds 5101 to knob 3 by its bundle
    // identifier and 5102 to knob 5 by its alias.
    setRoutes (routes());
    knobClients(); // sized for the two registered processes
    {
        auto mix = recordMixMixer();
        EXPECT_TRUE (channelIs (mix->input[kChat], mix->firstInputTime, playing (1)));
        EXPECT_TRUE (channelIs (mix->input[kGame], mix->firstInputTime, playing (2))) << "the aliased process follows FaceTime's route";
        EXPECT_TRUE (channelIs (mix->input[kSystem], mix->firstInputTime, silence()));
    }
    EXPECT_EQ (knobClients(), (std::map<std::string, SInt32> { { "com.apple.FaceTime", 5 }, { "com.example.late", 3 } }));
}

TEST_F (KnobRouting, AProcessStaysKnownUntilItsLastDeviceLetsItGo)
{
    setMode ("mix");
    auto player = client (5201, "com.example.player");
    ASSERT_TRUE (player->startIO (proto::kMixSystemOutUID, { tone (1) }));

    // The same process also becomes a client of the Music device, then leaves it.
    auto d = driver();
    const auto music = plugInDevice (proto::kMusicOutUID);
    // A second client number for the same process 5201, handed straight to the driver. No audio is
    // played through it; the tone goes on through the System device.
    AudioServerPlugInClientInfo second { 900001, 5201, true, CFSTR ("com.example.player") };
    ASSERT_EQ ((*d)->AddDeviceClient (d, music, &second), noErr);
    knobClients();
    ASSERT_EQ ((*d)->RemoveDeviceClient (d, music, &second), noErr);

    casim::advanceFrames (4 * kFrames, kRate);
    EXPECT_EQ (knobClients(), (std::map<std::string, SInt32> { { "com.example.player", 7 } })) << "still reported";
    // Routes bind the processes known at the time of the write, so this one can take effect only
    // if 5201 outlived the removal above. Otherwise the tone would stay on System.
    setRoutes (dict ({ { "mix", dict ({ { "com.example.player", num (4) } }) } }));
    {
        auto mix = recordMixMixer();
        EXPECT_TRUE (channelIs (mix->input[kMusic], mix->firstInputTime, playing (1))) << "still routed";
    }
    EXPECT_EQ (knobClients(), (std::map<std::string, SInt32> { { "com.example.player", 4 } }));

    // A client without a bundle identifier was never registered.
    olvex::oslog::Capture log;
    // Adding a client with a null bundle identifier succeeds but leaves no record, so its removal
    // logs a miss and still returns `noErr`. The name in the message is empty, and 4 is the Music
    // device's own knob.
    AudioServerPlugInClientInfo anonymous { 900002, 5202, true, nullptr };
    ASSERT_EQ ((*d)->AddDeviceClient (d, music, &anonymous), noErr);
    ASSERT_EQ ((*d)->RemoveDeviceClient (d, music, &anonymous), noErr);
    EXPECT_TRUE (log.contains ("client not found for remove: , pid: 5202, knob: 4"));
}

TEST_F (KnobRouting, AProcessThatLeavesTheDeviceIsForgottenUntilItOpensItAgain)
{
    setMode ("mix");
    auto player = client (5401, "com.example.player");
    ASSERT_TRUE (player->startIO (proto::kMixSystemOutUID, { tone (1) }));
    knobClients(); // sized for the player
    casim::advanceFrames (4 * kFrames, kRate);
    // The player was heard for four cycles, but closing the one device it had open forgets the
    // process, and a forgotten process is left out of the report.
    ASSERT_TRUE (player->close (proto::kMixSystemOutUID));
    EXPECT_FALSE (player->close (proto::kMixSystemOutUID)) << "no longer its client";
    EXPECT_TRUE (knobClients().empty()) << "it played, but the plug-in let it go";

    ASSERT_TRUE (player->startIO (proto::kMixSystemOutUID, { tone (1) }));
    knobClients(); // sized for it again
    casim::advanceFrames (4 * kFrames, kRate);
    EXPECT_EQ (knobClients(), (std::map<std::string, SInt32> { { "com.example.player", 7 } }));
}

TEST_F (KnobRouting, InModeStudioUSB2RoutedOutputReachesItsLinkAndTheRestIsDroppedButReported)
{
    setMode ("studioUSB2");
    auto routed = client (5301, "com.example.link2"), unrouted = client (5302, "com.example.other");
    ASSERT_TRUE (routed->startIO (proto::kStudioUSB2SystemOutUID, { tone (1), tone (2) }));
    ASSERT_TRUE (unrouted->startIO (proto::kStudioUSB2SystemOutUID, { tone (3) }));
    // Knob 14 is Link In 2, which in this mode leads to link pair 2: channels 2 and 3 of the
    // multi-link device, counted from 0. The two different tones show that its sides are not
    // swapped.
    setRoutes (dict ({ { "studioUSB2", dict ({ { "com.example.link2", num (14) } }) } }));
    knobClients();

    casim::advanceFrames (2 * kFrames, kRate);
    IOProc multiLink (casim::deviceForUID (proto::kStudioUSB2MultiLinkUID), 8, 6 * kFrames);
    IOProc mix (casim::deviceForUID (proto::kMixMixerUID), 10, 6 * kFrames);
    multiLink.start();
    mix.start();
    casim::advanceFrames (7 * kFrames, kRate);
    // `std::function` gives the branches one common type, because the lambdas of `playing` and
    // `silence` have different ones.
    for (size_t channel = 0; channel < 8; ++channel)
        EXPECT_TRUE (channelIs (multiLink.input[channel], multiLink.firstInputTime,
                                channel == 2 ? playing (1) : channel == 3 ? playing (2) : std::function<Float32 (Float64)> (silence())))
            << "link pair " << channel / 2 + 1 << " side " << channel % 2;
    EXPECT_TRUE (channelIs (mix.input[kSystem], mix.firstInputTime, silence())) << "unrouted output is dropped";
    EXPECT_EQ (knobClients(), (std::map<std::string, SInt32> { { "com.example.link2", 14 }, { "com.example.other", 7 } }));
}

TEST_F (KnobRouting, TheApplicationLeavingHidesEverythingAndTheLastModesRoutesGoOn)
{
    setMode ("mix");
    auto voip = client (5401, "com.example.voip");
    ASSERT_TRUE (voip->startIO (proto::kMixSystemOutUID, { tone (1) }));
    setRoutes (dict ({ { "mix", dict ({ { "com.example.voip", num (3) } }) } }));
    ASSERT_EQ (setControl (proto::kMicWrapperStateProperty,
                           dict ({ { "enabled", boolean (true) },
                                   { "in", nameAndUID ("Studio Mic (Stereo)", "_OLVEX_micWrapper:MIC1_IN") },
                                   { "out", nameAndUID ("Studio Mic output (Stereo)", "_OLVEX_micWrapper:MIC1_OUT") } })),
               noErr);
    std::vector<CF> links;
    for (int i = 0; i < 4; ++i)
        links.push_back (nameAndUID ("Link " + std::to_string (i + 1), "OlvexStudioLinkUSB2_Link_Device_USB2_LINKSET4_" + std::to_string (i) + "_UID"));
    ASSERT_EQ (setControl (proto::kStudioLinkStateProperty,
                           dict ({ { "numEnabledLinks", num (4) },
                                   { "multilink", nameAndUID ("Studio MultiLink", proto::kStudioUSB2MultiLinkUID) },
                                   { "links", array (std::move (links)) } })),
               noErr);
    // Checked before the application leaves: finding the devices unlisted afterwards proves
    // nothing unless they were listed here.
    ASSERT_TRUE (isListed (proto::kMixSystemOutUID));
    ASSERT_TRUE (isListed ("_OLVEX_micWrapper:MIC1_IN"));
    ASSERT_TRUE (isListed ("OlvexStudioLinkUSB2_Link_Device_USB2_LINKSET4_3_UID"));

    olvex::oslog::Capture log;
    casim::hostProcessLeaves();
    EXPECT_TRUE (log.contains ("ControlDevice::OnRemoveClient: com.MarrowfieldWorks.OLVEX"));
    EXPECT_TRUE (log.contains ("NOT removing all wrappers on exit"));
    // The devices are hidden, not destroyed: the plug-in's device list still gives their objects
    // while `isListed` is false for them. That is why the client can play on and the mixer can
    // still be found by its UID below.
    for (auto id : plugInArray<AudioObjectID> (kAudioObjectPlugInObject, kAudioPlugInPropertyDeviceList))
        EXPECT_FALSE (isListed (plugInString (id, kAudioDevicePropertyDeviceUID))) << plugInString (id, kAudioDevicePropertyDeviceUID);

    auto mix = recordMixMixer();
    EXPECT_TRUE (channelIs (mix->input[kChat], mix->firstInputTime, playing (1))) << "the mode was kept";
}

TEST_F (KnobRouting, RoutesRewrittenWhileIORunsInRealTimeNeverHoldUpTheIOThread)
{
    setMode ("mix");
    auto voip = client (5501, "com.example.voip");
    ASSERT_TRUE (voip->startIO (proto::kMixSystemOutUID, { tone (1) }));
    // Room for a slow control thread: the IO runs until both the writes and the frames are in.
    constexpr size_t kWanted = 40 * kFrames, kRoom = 800 * kFrames;
    constexpr int kWrites = 10;
    IOProc mix (casim::deviceForUID (proto::kMixMixerUID), 10, kRoom);
    // From here the IO runs on its own instead of being stepped by `advanceFrames`, so a route
    // write can land at any point of a cycle.
    casim::setIOMode (casim::IOMode::RealTime);
    mix.start();
    int writes = 0;
    // Ends once there are at least 10 writes and 40 cycles of frames. The limits of 1000 writes
    // and a full recorder end it as well if the IO stalls or the control thread is slow; the
    // assertions after the loop then tell.
    for (; writes < 1000 && (writes < kWrites || mix.recorded.load() < kWanted) && mix.recorded.load() < kRoom; ++writes)
    {
        // The control thread swaps the route between Chat and Music and reads the activity, as fast as it can.
        setRoutes (dict ({ { "mix", dict ({ { "com.example.voip", num (writes % 2 == 0 ? 3 : 4) } }) } }));
        knobClients();
        usleep (5000); // bounded: the room fills in about 4 s
    }
    mix.stop();
    // Set back before the assertions, since a failing `ASSERT` returns from the test and would
    // leave real-time mode on.
    casim::setIOMode (casim::IOMode::Manual);
    ASSERT_GE (mix.input[0].size(), kWanted);
    EXPECT_GE (writes, kWrites) << "the route was rewritten while the IO ran";

    // Each frame went to one of the two rings, whole, wherever the route stood at that cycle.
    size_t onChat = 0, onMusic = 0;
    for (size_t i = 0; i < mix.input[0].size(); ++i)
    {
        const Float64 t = mix.firstInputTime + (Float64) i;
        const Float32 chat = mix.input[kChat][i], music = mix.input[kMusic][i], expected = tone (1).sampleAt (t, kRate);
        // Frames silent on both rings are accepted and count for neither: the tone itself can be
        // zero at a sample time.
        if (chat != 0.0f || music != 0.0f)
        {
            // One ring must have the exact sample and the other zero, so a frame that reached both
            // rings during a swap fails.
            ASSERT_TRUE ((chat == expected && music == 0.0f) || (music == expected && chat == 0.0f)) << "at sample time " << t;
        }
        onChat += chat != 0.0f;
        onMusic += music != 0.0f;
    }
    // Both counts above zero show that the rewritten routes took effect while the IO ran; had one
    // route stood throughout, one count would be 0.
    EXPECT_GT (onChat, 0u);
    EXPECT_GT (onMusic, 0u);
}
