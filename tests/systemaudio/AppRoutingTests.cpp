// Per-application routing over the device hub and the real plug-in in the simulated audio server:
// the assignment tables' 'ovnr' and 'oali' as the plug-in's knob report shows them, the process
// watcher over a fake process table, the knob activity and its naming chain, the peak meters,
// default devices by display name, the device availability checker on the manual clock and the
// system-audio facade.
#include "AppRoutingTestSupport.h"
#include "DeviceHubTestSupport.h"
#include "MacAppAssignmentsTestAccess.h"
#include "support/MessageLoop.h"

#include "systemaudio/CFSupport.h"
#include "systemaudio/DeviceAvailabilityChecker.h"
#include "systemaudio/MacAppDeviceAssignments.h"
#include "systemaudio/MacDefaultDeviceManagement.h"
#include "systemaudio/MacAudioDeviceDiscovery.h"
#include "systemaudio/MacAudioSessionDiscovery.h"
#include "systemaudio/MacPeakMeters.h"
#include "systemaudio/SystemAudioControl.h"

#include <AppEnvironment/DesktopEntries.h>
#include <AppEnvironment/EnvironmentTesting.h>
#include <os/log_capture.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>
#include <fstream>

using namespace olvex::test;
namespace proto = olvex::mixscreen;
namespace fs = std::filesystem;

namespace
{
// Level 0.5 at 437.3 Hz. One period is about 109.8 frames at 48 kHz, so whole buffers do not hold
// whole periods, and a recording shifted by a buffer does not look like an unshifted one.
const auto kTone = casim::Signal::sine (437.3, 0.5f);

// The tables' watchers are armed once per process: on the system clock, before any test's clock.
struct ArmTablesFirst : ::testing::Environment
{
    // GoogleTest runs this before the first test's own SetUp. The calls are made only for their
    // side effect of constructing the singletons; otherwise the first test to touch a table would
    // construct it while that test's manual clock is in force.
    void SetUp() override
    {
        MacMixAppDeviceAssignmentsSingleton::getInstance();
        MacMixScreenAppDeviceAssignmentsSingleton::getInstance();
    }
};
// The pointer exists only so that the registration runs during static initialization, before the
// tests start. GoogleTest takes ownership of the environment and deletes it, so nothing here may
// delete it.
const auto* const kArmTables = ::testing::AddGlobalTestEnvironment (new ArmTablesFirst);

// Fixture for everything that routes through a hub. A test starts with empty assignment tables and
// knob activity and with the fixture's hub as the one the controls use. The tables and the
// activity are process-wide singletons, so an entry left behind would change what the next test's
// plug-in is sent.
class AppRouting : public DeviceHubTest
{
protected:
    void SetUp() override
    {
        DeviceHubTest::SetUp();
        // Emptied before the hub comes up, because finding the control device makes the tables
        // resend their routes: entries of an earlier test could otherwise reach this test's
        // plug-in.
        MacAppAssignmentsTestAccess::reset();
        KnobActivityTestAccess::reset();
        // A fatal failure in SetUp skips the test body but TearDown still runs, so TearDown has to
        // cope with a hub that was not initialized.
        ASSERT_TRUE (initializeHub());
        OlvexDeviceHub::useForControls (hub.get());
    }
    void TearDown() override
    {
        // The controls hold a plain pointer to the fixture's hub, so it is withdrawn first, while
        // the hub still exists. The base class tears down last, the reverse of SetUp.
        OlvexDeviceHub::useForControls (nullptr);
        MacAppAssignmentsTestAccess::reset();
        KnobActivityTestAccess::reset();
        DeviceHubTest::TearDown();
    }
    void mode (OlvexDriverEventManager::VirtualDeviceMode m)
    {
        // The hub answers 0 for success. A fatal assertion leaves only this helper, so after a
        // failed switch the calling test goes on in the old mode and its later failures follow
        // from this one.
        ASSERT_EQ (hub->setVirtualDeviceMode (m), 0);
        settle();
    }
    /** The knobs the plug-in reports for what played over the next buffers (the activity's
        hold of earlier reports cleared first). */
    static std::map<std::string, int> playedKnobs()
    {
        KnobOutputActivityDebounced::getInstance().get(); // the plug-in sizes its report at a read
        // Cleared after the sizing read and not before it, since that read can itself record
        // entries. They would be held for two seconds of the manual clock, and an application that
        // has since fallen silent would still show in the result.
        KnobActivityTestAccess::reset();
        run (8);
        return KnobOutputActivityDebounced::getInstance().get();
    }
    // Gives -1 for an application that is not in the report. Knob 0 is a valid report value, so it
    // could not serve as the sign for absence.
    static int knobOf (const std::map<std::string, int>& knobs, const std::string& bundleID)
    {
        auto found = knobs.find (bundleID);
        return found != knobs.end() ? found->second : -1;
    }
    static MacMixScreenAppDeviceAssignmentsSingleton& mixScreenTable() { return MacMixScreenAppDeviceAssignmentsSingleton::getInstance(); }
    static std::vector<std::pair<std::string, MacAppDeviceAssignmentSingletonBase::Assignment>> sorted (
        std::vector<std::pair<std::string, MacAppDeviceAssignmentSingletonBase::Assignment>> entries)
    {
        // One application can have several entries, one per device, so the device name decides
        // between equal application names. The vector is taken by value; sorting it makes the
        // expectations independent of the order in which the table lists its entries.
        std::sort (entries.begin(), entries.end(), [] (auto& a, auto& b) { return std::tie (a.first, a.second.deviceName) < std::tie (b.first, b.second.deviceName); });
        return entries;
    }
    static std::string routingLogged (const olvex::oslog::Capture& log)
    {
        // Searching backwards from position 0 can match only there, so this is a prefix test. The
        // first send in the capture wins: a test that wants a later one needs a new Capture, and
        // one that wants the number of sends uses countLogged. An empty string means nothing was
        // sent.
        for (auto& message : log.messages())
            if (message.rfind ("ROUTING ", 0) == 0)
                return message;
        return {};
    }
};
} // namespace

//==============================================================================
// Assignments

TEST_F (AppRouting, ChannelAndDeviceNamesAreStoredByTheirTables)
{
    struct Case
    {
        const char* channel;
        const char* device;
        int channelStored;
        const char* deviceStored;
    };
    // The channel column shows that a "/ Hardware" suffix makes no difference for the Aux
    // channels: both spellings of Aux 1 give 8. In the device column, Mic, Studio and Mix Screen
    // lose their "OLVEX " prefix, the headset names and an empty name become "Mix Screen", and
    // other names are kept as given. "OLVEX Mix" therefore keeps its prefix, and lookups in the
    // Mix table must spell it that way.
    const Case cases[] = {
        { "Mic", "OLVEX Mic", 1, "Mic" },
        { "Chat", "OLVEX Studio", 3, "Studio" },
        { "Music", "OLVEX Headset", 4, "Mix Screen" },
        { "Game", "OLVEX Headset Wireless", 5, "Mix Screen" },
        { "Browser", "", 6, "Mix Screen" },
        { "System", "OLVEX Mix Screen", 7, "Mix Screen" },
        { "Aux 1 / Hardware", "OLVEX Mix", 8, "OLVEX Mix" },
        { "Aux 1", "studioUSB2", 8, "studioUSB2" },
        { "Aux 2 / Hardware", "Somewhere", 9, "Somewhere" },
        { "Aux 2", "Mic", 9, "Mic" },
        { "Link Out", "Studio", 13, "Studio" },
        { "Link 2 Out", "Studio", 14, "Studio" },
        { "Link 3 Out", "Studio", 15, "Studio" },
        { "Link 4 Out", "Studio", 16, "Studio" },
    };
    for (auto& c : cases)
    {
        // Several rows end on the same stored device, such as "Mix Screen" or "Studio". Starting
        // each row with an empty table means channelOn can only find what this row stored.
        MacAppAssignmentsTestAccess::reset();
        EXPECT_TRUE (mixScreenTable().setApplicationAudioOutputToThisOLVEXDevice ("Player", c.channel, c.device, false)) << c.channel;
        EXPECT_EQ (mixScreenTable().channelOn ("Player", c.deviceStored), c.channelStored) << c.channel << " on " << c.device;
    }
    MacAppAssignmentsTestAccess::reset();
    // Names are matched whole and with their case: "Chat" is a channel, "chat" is not, and the
    // links end at 4. A refused name returns false and must leave no entry behind, which the check
    // after the loop confirms.
    for (auto* unknown : { "Link 5 Out", "chat", "", "Hardware" })
        EXPECT_FALSE (MacAppDeviceAssignments().setApplicationAudioOutputToThisOLVEXDevice ("Player", unknown, "OLVEX Mix Screen", false))
            << unknown;
    EXPECT_TRUE (mixScreenTable().entries().empty());

    // Same device: the channel changes; another device: a second entry.
    mixScreenTable().setApplicationAudioOutputToThisOLVEXDevice ("Player", "Chat", "OLVEX Mix Screen", false);
    mixScreenTable().setApplicationAudioOutputToThisOLVEXDevice ("Player", "Music", "", false);
    mixScreenTable().setApplicationAudioOutputToThisOLVEXDevice ("Player", "Game", "OLVEX Mic", false);
    // Chat (3) on Mix Screen is replaced by Music (4), because the empty device name also means
    // Mix Screen. Game (5) on Mic becomes an entry of its own. "Mic" sorts before "Mix Screen", so
    // it is entry 0.
    const auto entries = sorted (mixScreenTable().entries());
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].second.deviceName, "Mic");
    EXPECT_EQ (entries[0].second.channel, 5);
    EXPECT_EQ (entries[1].second.deviceName, "Mix Screen");
    EXPECT_EQ (entries[1].second.channel, 4);
}

TEST_F (AppRouting, ThePlugInDeviceNameGivesTheChannelOnEveryDeviceTheApplicationIsOn)
{
    struct Case
    {
        const char* osDevice;
        int channel;
    };
    // The part before the parenthesis is the channel, and "OLVEX" inside it is accepted in either
    // case. A bare "Game" works too, while a device that names no channel, such as "Speakers",
    // puts the application on System, 7. An application without entries gets one on Mix Screen.
    for (auto c : { Case { "Game (OLVEX)", 5 }, Case { "Chat (olvex Mix Screen)", 3 }, Case { "Speakers", 7 }, Case { "Game", 5 } })
    {
        MacAppAssignmentsTestAccess::reset();
        MacAppDeviceAssignments().setApplicationAudioOutputToThisDevice ("Player", c.osDevice, false);
        EXPECT_EQ (mixScreenTable().channelOn ("Player", "Mix Screen"), c.channel) << c.osDevice;
        EXPECT_EQ (mixScreenTable().entries().size(), 1u);
    }

    MacAppAssignmentsTestAccess::reset();
    for (auto* device : { "OLVEX Mic", "OLVEX Studio", "studioUSB2" })
        mixScreenTable().setApplicationAudioOutputToThisOLVEXDevice ("Player", "Chat", device, false);
    // The application now has three entries, so the call changes those instead of creating one on
    // Mix Screen. Browser (6) replaces Chat (3) on Mic and Studio, while studioUSB2 keeps its 3.
    mixScreenTable().setApplicationAudioOutputToThisDevice ("Player", "Browser (OLVEX)", false);
    EXPECT_EQ (mixScreenTable().channelOn ("Player", "Mic"), 6);
    EXPECT_EQ (mixScreenTable().channelOn ("Player", "Studio"), 6);
    EXPECT_EQ (mixScreenTable().channelOn ("Player", "studioUSB2"), 3) << "left out";
    EXPECT_FALSE (mixScreenTable().channelOn ("Player", "Mix Screen")) << "only the devices it is on";
}

TEST_F (AppRouting, RoutesGoToThePlugInOnlyForKnownBundleIdentifiersAndKnownDevices)
{
    mode (OlvexDriverEventManager::mixScreen);
    auto assigned = client ("com.example.player");
    auto other = client ("com.example.other");
    // Differs from kTone in both frequency and level, so that each recorded pair below can be
    // matched to exactly one of the two clients.
    const auto otherTone = casim::Signal::sine (311.1, 0.25f);
    ASSERT_TRUE (assigned->startIO (proto::kSystemOutUID, { kTone }));
    ASSERT_TRUE (other->startIO (proto::kSystemOutUID, { otherTone }));
    KnobOutputActivityDebounced::getInstance().get(); // the plug-in's first read sizes its table

    olvex::oslog::Capture log;
    // The entry is stored, but the plug-in knows applications by bundle identifier and the name
    // map is still empty. Without an identifier there is nothing to address the route to, and both
    // clients stay on the default, System (7).
    mixScreenTable().setApplicationAudioOutputToThisOLVEXDevice ("Player", "Chat", "OLVEX Mix Screen", false);
    EXPECT_EQ (routingLogged (log), "") << "no bundle identifier known for Player: nothing sent";
    EXPECT_EQ (playedKnobs(), (std::map<std::string, int> { { "com.example.other", 7 }, { "com.example.player", 7 } }));

    MacAppBundleIDNameMap::getInstance().add ("com.example.player", "Player");
    // Puts an entry for a device that has no mode straight into the table. The call below sends
    // the table: the unknown device is logged and left out, and it must not keep the valid Mix
    // Screen route from being sent.
    mixScreenTable().insertOrReplaceAssignment ("Player", { "Nowhere", 4 });
    mixScreenTable().setApplicationAudioOutputToThisOLVEXDevice ("Player", "Chat", "OLVEX Mix Screen", false);
    EXPECT_TRUE (log.contains ("unknown olvex hw name: Nowhere"));
    const auto sent = routingLogged (log);
    EXPECT_NE (sent.find ("mixScreen"), std::string::npos) << sent;
    EXPECT_EQ (sent.find ("\"mix\""), std::string::npos) << "modes without entries are left out: " << sent;
    EXPECT_EQ (playedKnobs(), (std::map<std::string, int> { { "com.example.other", 7 }, { "com.example.player", 3 } }))
        << "the assigned client reaches Chat, the other stays on System";
    {
        auto recorder = client ("com.example.recorder");
        // No signals are given, so this client only listens: it records 16 buffers of the mixer
        // device's input. The run below is one buffer longer, so the recording is full when it is
        // read.
        ASSERT_TRUE (recorder->startIO (proto::kMixScreenMixerUID, {}, 16 * kServerFrames));
        run (17);
        const auto heard = recorder->recording (proto::kMixScreenMixerUID);
        ASSERT_EQ (heard.channels.size(), 24u);
        // The mixer's input pairs: Mic, Chat, Music, Game, Browser, System.
        for (size_t c : { 2, 3 })
            EXPECT_TRUE (isDelayed (heard.channels[c], heard.startSampleTime, 4 * kServerFrames,
                                    [&] (double t) { return kTone.sampleAt (t, kPlugInRate); }))
                << "Chat hears only the assigned client, channel " << c;
        // System is the sixth pair in the order above, so it starts at channel 2 × 5 = 10. Chat,
        // the second, is at 2 and 3.
        for (size_t c : { 10, 11 })
            EXPECT_TRUE (isDelayed (heard.channels[c], heard.startSampleTime, 4 * kServerFrames,
                                    [&] (double t) { return otherTone.sampleAt (t, kPlugInRate); }))
                << "System hears only the other, channel " << c;
        recorder->exit();
    }

    // The Mix table names only "mix": the Mix Screen routes stay.
    MacMixAppDeviceAssignmentsSingleton::getInstance().insertOrReplaceAssignment ("Player", { "OLVEX Mix", 5 });
    MacMixAppDeviceAssignmentsSingleton::getInstance().sendAssignmentsToASP();
    EXPECT_EQ (playedKnobs().at ("com.example.player"), 3);
    mode (OlvexDriverEventManager::mix);
    ASSERT_TRUE (assigned->startIO (proto::kMixSystemOutUID, { kTone }));
    ASSERT_TRUE (other->startIO (proto::kMixSystemOutUID, { kTone }));
    KnobOutputActivityDebounced::getInstance().get();
    EXPECT_EQ (playedKnobs(), (std::map<std::string, int> { { "com.example.other", 7 }, { "com.example.player", 5 } }));
}

TEST_F (AppRouting, OneRoutesValueNamesItsModesInTheirOrderNonEmptyOnly)
{
    MacAppBundleIDNameMap::getInstance().add ("com.example.player", "Player");
    // The names go in untranslated, with the "OLVEX " prefix that the setter would have removed
    // for Studio and Mix Screen. The send has to map these spellings to their modes as well.
    for (auto* device : { "studioUSB2", "OLVEX Studio", "OLVEX Mix Screen", "OLVEX Mix" }) // inserted backwards, no Mic
        mixScreenTable().insertOrReplaceAssignment ("Player", { device, 3 });

    olvex::oslog::Capture log;
    mixScreenTable().sendAssignmentsToASP();
    const auto sent = routingLogged (log);
    std::vector<size_t> at;
    // The line break with four spaces fixes the match to the mode level, as applications are
    // indented by eight. The " = " after the name keeps "mix" from matching "mixScreen".
    for (auto* mode : { "\n    mix = ", "\n    mixScreen = ", "\n    studio = ", "\n    studioUSB2 = " })
        at.push_back (sent.find (mode));
    // A mode that is not found gives npos, the largest size_t. If an earlier one were missing, the
    // list could only stay sorted if the ones after it were missing too, so checking the last
    // position is enough to prove that all four are present and in order.
    EXPECT_TRUE (std::is_sorted (at.begin(), at.end()) && at.back() != std::string::npos) << sent;
    EXPECT_EQ (sent.find ("\n    mic = "), std::string::npos) << sent;
}

TEST_F (AppRouting, EachTableAliasesTheConferencingDaemonAndBothResendAfterTheControlDeviceReturns)
{
    mode (OlvexDriverEventManager::mixScreen);
    auto daemon = client (""); // plays for the conferencing program, with no bundle identifier of its own
    auto player = client ("com.example.player");
    ASSERT_TRUE (daemon->startIO (proto::kSystemOutUID, { kTone }));
    ASSERT_TRUE (player->startIO (proto::kSystemOutUID, { kTone }));
    KnobOutputActivityDebounced::getInstance().get();

    auto& names = MacAppBundleIDNameMap::getInstance();
    names.add ("com.apple.FaceTime", "FaceTime");
    names.add ("com.example.player", "Player");
    mixScreenTable().setApplicationAudioOutputToThisOLVEXDevice ("FaceTime", "Game", "OLVEX Mix Screen", false);
    mixScreenTable().setApplicationAudioOutputToThisOLVEXDevice ("Player", "Music", "OLVEX Mix Screen", false);

    olvex::oslog::Capture log;
    // The casts give both pointers the base type. The braced list must have a single element type,
    // and the two singletons are of different classes.
    for (MacAppDeviceAssignmentSingletonBase* table :
         { (MacAppDeviceAssignmentSingletonBase*) &MacMixAppDeviceAssignmentsSingleton::getInstance(),
           (MacAppDeviceAssignmentSingletonBase*) &mixScreenTable() })
    {
        // Removes the alias before setting it, so each round proves its own table's write. In the
        // second round it also shows that a write by one table takes away the alias made by the
        // other.
        table->PIDChanged (0);
        mixScreenTable().sendAssignmentsToASP();
        EXPECT_EQ (playedKnobs().count ("com.apple.FaceTime"), 0u);
        table->PIDChanged (daemon->pid());
        mixScreenTable().sendAssignmentsToASP(); // an alias takes effect at the next routes
        // The plug-in sizes its report by the clients registered at the read before; the daemon, with
        // no bundle identifier, is not one, so of the two players only the first to play is reported.
        EXPECT_EQ (playedKnobs(), (std::map<std::string, int> { { "com.apple.FaceTime", 5 } })) << "the daemon plays on FaceTime's knob";
    }
    EXPECT_FALSE (logged (log, "Failed to send routing aliases"));
    auto idle = client ("com.example.idle");
    ASSERT_TRUE (idle->open (proto::kSystemOutUID)); // registered and silent: one more slot from the next read on
    EXPECT_EQ (playedKnobs(), (std::map<std::string, int> { { "com.apple.FaceTime", 5 }, { "com.example.player", 4 } }));

    // A restarted plug-in forgot routes and aliases; the hub finding it again has both tables resend,
    // before any application is back. Routes bind to the clients registered when they arrive: the
    // clients that come back later are routed once the tables' check of the activity finds them.
    casim::restartService();
    settle();
    // Routes and aliases travel through the control device. It is looked up again by its UID, as
    // the hub must hold the device of the restarted service and not one remembered from before;
    // nothing that follows can hold until it does.
    ASSERT_EQ (hub->getControlDevice(), casim::deviceForUID (proto::kControlDeviceUID));
    ASSERT_TRUE (daemon->startIO (proto::kSystemOutUID, { kTone }));
    ASSERT_TRUE (player->startIO (proto::kSystemOutUID, { kTone }));
    ASSERT_TRUE (idle->open (proto::kSystemOutUID));
    for (int check = 0; check < 3; ++check) // the first read sizes the plug-in's report, the second finds them
    {
        // The buffers run before the clock moves, so that play is there to be reported when the
        // check comes due.
        run (8);
        clock.advance (MacAppDeviceAssignmentSingletonBase::kRouteCheckIntervalMs);
    }
    EXPECT_EQ (playedKnobs(), (std::map<std::string, int> { { "com.apple.FaceTime", 5 }, { "com.example.player", 4 } }));

    // Without a control device the alias write fails and says so; routes are silently not sent.
    OlvexDeviceHub::useForControls (nullptr);
    // This hub is never initialized, so it has no control device. With it as the controls' hub,
    // the write has somewhere to go and fails there.
    auto lost = OlvexDeviceHubTestAccess::make();
    OlvexDeviceHub::useForControls (lost.get());
    mixScreenTable().PIDChanged (7);
    EXPECT_TRUE (logged (log, "Failed to send routing aliases: "));
    // The lost hub is local and is destroyed at the end of the test, before TearDown withdraws the
    // pointer. Switching back here keeps the controls from pointing at a destroyed hub in between.
    OlvexDeviceHub::useForControls (hub.get());
}

TEST_F (AppRouting, AProcessOfARoutedApplicationThatStartsAfterItsRouteWasSentIsRoutedAtTheNextCheck)
{
    mode (OlvexDriverEventManager::mixScreen);
    auto& names = MacAppBundleIDNameMap::getInstance();
    names.add ("com.example.player", "Player");
    names.add ("com.example.plain", "Plain");
    names.add ("com.example.elsewhere", "Elsewhere");
    // Routes that leave an application on System in this mode need no check of the activity.
    mixScreenTable().setApplicationAudioOutputToThisOLVEXDevice ("Plain", "System", "OLVEX Mix Screen", false);
    // Elsewhere has a real route, Game, but for the Studio device. In Mix Screen mode it therefore
    // plays on System just like Plain.
    mixScreenTable().setApplicationAudioOutputToThisOLVEXDevice ("Elsewhere", "Game", "OLVEX Studio", false);
    auto player = client ("com.example.player");
    auto plain = client ("com.example.plain");
    auto elsewhere = client ("com.example.elsewhere");
    for (auto* process : { player.get(), plain.get(), elsewhere.get() })
        ASSERT_TRUE (process->startIO (proto::kSystemOutUID, { kTone }));
    // Each round plays eight buffers and then moves the clock by one check interval, so a check
    // that is due finds current play in the plug-in's report.
    auto checks = [&] (int n) {
        for (int i = 0; i < n; ++i)
        {
            run (8);
            clock.advance (MacAppDeviceAssignmentSingletonBase::kRouteCheckIntervalMs);
        }
    };
    checks (3);
    // seen() looks at what earlier reads stored. get() would make a read of its own and so fill
    // the very map whose emptiness is tested.
    EXPECT_TRUE (KnobActivityTestAccess::seen().empty()) << "the activity was read without a route to keep";

    // The player's process was a client before its route was sent: bound at once. A second process
    // of it that starts afterwards plays on System until the check finds it and sends the routes again.
    olvex::oslog::Capture log;
    mixScreenTable().setApplicationAudioOutputToThisOLVEXDevice ("Player", "Chat", "OLVEX Mix Screen", false);
    // A second client with the same bundle identifier, started after the send. Routes bind to the
    // clients registered when they arrive, so this one is not covered by it.
    auto later = client ("com.example.player");
    ASSERT_TRUE (later->startIO (proto::kSystemOutUID, { kTone }));
    // With the first process gone, the knob reported for the identifier can only be that of the
    // unrouted second one. While both played, the routed process could hide it.
    player->exit();
    checks (3); // the first read sizes the plug-in's report, the second finds it
    EXPECT_TRUE (logged (log, "com.example.player plays unrouted: routes sent again"));
    EXPECT_EQ (countLogged (log, "ROUTING "), 2) << "the assignment's send and one more";
    EXPECT_EQ (playedKnobs(),
               (std::map<std::string, int> { { "com.example.elsewhere", 7 }, { "com.example.plain", 7 }, { "com.example.player", 3 } }));

    // Routes in effect: nothing more is sent.
    checks (4);
    // Still two: the check resends only on finding an application on another knob than its route
    // names. A resend at every interval would show up here as further messages.
    EXPECT_EQ (countLogged (log, "ROUTING "), 2);
    EXPECT_EQ (KnobActivityTestAccess::seen().at ("com.example.player"), 3);
}

//==============================================================================
// Process watcher

namespace
{
// PIDChanged is the watcher's report to its owner. Keeping every call in order lets the tests
// check both the values and that nothing was reported twice.
class RecordingWatcher final : public ProcessWatcher
{
public:
    void PIDChanged (int pid) override { calls.push_back (pid); }
    std::vector<int> calls;
};
constexpr int kGonePid = 99999999; // no process has it: kill (pid, 0) fails
} // namespace

TEST (ProcessWatcher, ReportsTheDaemonAppearingRestartingAndQuittingOncePerChange)
{
    ManualClock clock;
    olvex::appenv::FakeProcessTable processes;
    // One name is longer than the daemon's by a letter and one is shorter by a letter, so both a
    // prefix match and a substring match in either direction would be caught.
    processes.add (4242, "avconferencedX");
    processes.add (4243, "avconference");

    // Created after the clock and the process table, so that its timer is armed on the manual
    // clock. Destroyed in reverse order, it is gone before either of them.
    RecordingWatcher watcher;
    clock.advance (0); // the first fire is due at once
    clock.advance (ProcessWatcher::kIntervalMs);
    EXPECT_TRUE (watcher.calls.empty()) << "names that merely resemble it do not match";

    processes.add (kGonePid, "avconferenced");
    clock.advance (ProcessWatcher::kIntervalMs);
    EXPECT_EQ (watcher.calls, (std::vector<int> { kGonePid })) << "appears: one call";

    // Gone at the next fire, back under a new id that is alive.
    processes.remove (kGonePid);
    // The fake table supplies only names and ids; whether a process lives is asked of the real
    // system. The test's own id is certain to be alive, so later fires find nothing to report.
    processes.add (getpid(), "avconferenced");
    clock.advance (ProcessWatcher::kIntervalMs - 1);
    EXPECT_EQ (watcher.calls.size(), 1u) << "fires every 30 s";
    clock.advance (1);
    // A process found dead is looked up by name again in the same fire. The replacement is
    // therefore reported directly, without a 0 in between; the next test shows the 0 that comes
    // when no replacement exists.
    EXPECT_EQ (watcher.calls, (std::vector<int> { kGonePid, getpid() })) << "restart: one call with the new id";
    clock.advance (3 * ProcessWatcher::kIntervalMs);
    EXPECT_EQ (watcher.calls.size(), 2u) << "alive: nothing";
}

TEST (ProcessWatcher, ADaemonThatQuitsIsReportedAsZeroOnce)
{
    ManualClock clock;
    olvex::appenv::FakeProcessTable processes;
    processes.add (kGonePid, "avconferenced");
    RecordingWatcher watcher;
    clock.advance (0); // the first fire is due at once
    EXPECT_EQ (watcher.calls, (std::vector<int> { kGonePid })) << "first fire at once";
    processes.remove (kGonePid);
    // Three fires pass without the daemon, yet 0 is reported once: the watcher tells of changes
    // and does not repeat a state.
    clock.advance (3 * ProcessWatcher::kIntervalMs);
    EXPECT_EQ (watcher.calls, (std::vector<int> { kGonePid, 0 }));
    processes.add (getpid(), "avconferenced");
    clock.advance (ProcessWatcher::kIntervalMs);
    EXPECT_EQ (watcher.calls, (std::vector<int> { kGonePid, 0, getpid() }));
}

//==============================================================================
// Sessions and knob activity

namespace
{
/** A private XDG data folder for desktop entries, no system folders. */
class DesktopEntries
{
public:
    DesktopEntries()
    {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("olvex-desktop-" + std::to_string (getpid()));
        fs::create_directories (root / "home/applications");
        fs::create_directories (root / "system/applications");
        setenv ("XDG_DATA_HOME", (root / "home").c_str(), 1);
        // Both variables are needed. With XDG_DATA_DIRS unset, the standard falls back to the
        // system's own data folders, and entries installed on the machine could answer in place of
        // those written here.
        setenv ("XDG_DATA_DIRS", (root / "system").c_str(), 1);
    }
    ~DesktopEntries()
    {
        unsetenv ("XDG_DATA_HOME");
        unsetenv ("XDG_DATA_DIRS");
        fs::remove_all (root);
    }
    void write (const char* folder, const std::string& file, const std::string& text)
    {
        // The stream is a temporary, so the file is flushed and closed when the statement ends and
        // can be read at once. The folder must be "home" or "system"; the constructor created only
        // those, and opening a stream creates no folders.
        std::ofstream (root / folder / "applications" / file) << text;
    }
    fs::path root;
};
} // namespace

TEST (DesktopEntryNames, IdThenStartupClassOrProgramElseNothing)
{
    DesktopEntries entries;
    entries.write ("system", "org.example.Player.desktop", "[Desktop Entry]\nName=System Player\nExec=player %U\n");
    entries.write ("home", "org.example.Player.desktop", "[Desktop Entry]\nName=My Player\n");
    // The wrong name stands first, in another group. Only keys of the [Desktop Entry] group count,
    // so a reader that takes the first Name in the file would fail here.
    entries.write ("system", "a-chat.desktop", "[Desktop Action new]\nName=Wrong\n[Desktop Entry]\nName=Chatter\nStartupWMClass=chatwin\n");
    entries.write ("system", "b-editor.desktop", "[Desktop Entry]\nName = Editor\nExec=\"/usr/bin/edit\" --new %F\n");
    entries.write ("system", "c-noname.desktop", "[Desktop Entry]\nExec=broken\n");
    fs::create_directories (entries.root / "home/applications/unreadable.desktop"); // cannot be read as a file
    // Its program is the very identifier that names the folder above. Getting "After" shows that
    // the search goes on past an entry file that cannot be read.
    entries.write ("system", "z-after.desktop", "[Desktop Entry]\nName=After\nExec=unreadable\n");

    struct Case
    {
        const char* id;
        std::optional<std::string> name;
    };
    // An identifier is tried as a file name before entries are searched by window class and
    // program. "player" names no file, so it finds the system entry through Exec, even though the
    // home folder has a file of the same name as that entry. "edit" matches "/usr/bin/edit" by its
    // last path part, with quotes and arguments left aside.
    const Case cases[] = {
        { "org.example.Player", "My Player" }, // the data home first
        { "chatwin", "Chatter" },
        { "edit", "Editor" },
        { "player", "System Player" },
        { "broken", std::nullopt }, // an entry without a name is skipped
        { "org.example.Unknown", std::nullopt },
        { "", std::nullopt },
        { "unreadable", "After" }, // the unreadable entry skipped
    };
    for (auto& c : cases)
        EXPECT_EQ (olvex::appenv::desktopEntryNameForApplicationID (c.id), c.name) << c.id;
}

TEST_F (AppRouting, ActivityHoldsEachApplicationTwoSecondsOnTheMonotonicClock)
{
    mode (OlvexDriverEventManager::mixScreen);
    auto music = client ("com.example.music");
    ASSERT_TRUE (music->startIO (proto::kSystemOutUID, { kTone }));
    auto& activity = KnobOutputActivityDebounced::getInstance();
    activity.get();
    run (8);
    ASSERT_EQ (activity.get(), (std::map<std::string, int> { { "com.example.music", 7 } }));
    ASSERT_TRUE (music->stopIO (proto::kSystemOutUID));
    // Read while the clock stands still, so that play not yet reported is taken now. The two
    // seconds then count from this known instant; a later read could otherwise renew the entry.
    activity.get();

    clock.advance (500);
    EXPECT_EQ (activity.get().count ("com.example.music"), 1u) << "0.5 s";
    clock.advance (1000);
    ASSERT_TRUE (music->startIO (proto::kSystemOutUID, { kTone }));
    run (8);
    EXPECT_EQ (activity.get().count ("com.example.music"), 1u) << "reported again after 1.5 s";
    ASSERT_TRUE (music->stopIO (proto::kSystemOutUID));
    activity.get();
    // The second report came at 1500 ms, so the entry must last until 3500 ms. Counted from the
    // first report it would already have ended at 2000 ms. The check at 3499 ms and the one a
    // millisecond later enclose the limit.
    clock.advance (1999);
    EXPECT_EQ (activity.get().count ("com.example.music"), 1u) << "held 2 s from the second report";
    clock.advance (1);
    EXPECT_TRUE (activity.get().empty()) << "2 s: gone";

    // Without the plug-in the held entries still age out.
    ASSERT_TRUE (music->startIO (proto::kSystemOutUID, { kTone }));
    run (8);
    activity.get();
    casim::unloadPlugIns();
    // The read gets no report now, but the entry is within its two seconds. A failed read must
    // neither clear what is held nor renew its time, or the check after the next advance would
    // fail.
    EXPECT_EQ (activity.get().size(), 1u);
    clock.advance (2000);
    EXPECT_TRUE (activity.get().empty());
}

TEST (KnobActivityReply, OnlyTextKeysWithKnobsInRangeCount)
{
    // Maps a bundle identifier to the time of the read and the knob. A reply that is null or not a
    // dictionary adds nothing.
    std::map<std::string, std::pair<double, int>> into;
    KnobOutputActivityDebounced::mergeFresh (olvex::cf::makeString ("not a dictionary").get(), 1.0, into);
    KnobOutputActivityDebounced::mergeFresh (nullptr, 1.0, into);
    EXPECT_TRUE (into.empty());

    auto n = [] (SInt32 v) { return olvex::cf::makeNumber (v); };
    auto k0 = n (0), k16 = n (16), k17 = n (17), kMinus = n (-1), keyNumber = n (5);
    auto text = olvex::cf::makeString ("3");
    olvex::cf::Owned<CFMutableDictionaryRef> reply (
        CFDictionaryCreateMutable (nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    // The key is a temporary that releases its string at the end of the statement. That is fine
    // because the dictionary was created with the CFType callbacks, which retain keys and values.
    CFDictionarySetValue (reply.get(), olvex::cf::makeString ("a.zero").get(), k0.get());
    CFDictionarySetValue (reply.get(), olvex::cf::makeString ("a.sixteen").get(), k16.get());
    CFDictionarySetValue (reply.get(), olvex::cf::makeString ("a.seventeen").get(), k17.get());
    CFDictionarySetValue (reply.get(), olvex::cf::makeString ("a.negative").get(), kMinus.get());
    CFDictionarySetValue (reply.get(), olvex::cf::makeString ("a.text").get(), text.get());
    CFDictionarySetValue (reply.get(), keyNumber.get(), k16.get());
    KnobOutputActivityDebounced::mergeFresh (reply.get(), 2.5, into);
    // The range is 0 to 16 with both ends included, so -1 and 17 are dropped. The text "3" is
    // dropped although it reads as a valid knob, because the value must be a number, and the entry
    // with a number as its key is dropped although its knob is valid.
    EXPECT_EQ (into, (std::map<std::string, std::pair<double, int>> { { "a.sixteen", { 2.5, 16 } }, { "a.zero", { 2.5, 0 } } }));
}

TEST_F (AppRouting, SessionsAreNamedByRunningApplicationBundleDesktopEntryOrTheirId)
{
    olvex::appenv::FakeApplications apps;
    DesktopEntries entries;
    const auto bundles = entries.root / "bundles";
    // Writes the smallest property list that names a bundle. The extra keys are pasted in as raw
    // XML, so a caller must pass complete key and value elements.
    auto makeBundle = [&] (const fs::path& app, const std::string& id, const std::string& keys) {
        fs::create_directories (app / "Contents");
        std::ofstream (app / "Contents/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" << id
            << "</string>" << keys << "</dict></plist>\n";
    };
    makeBundle (bundles / "Outer.app", "com.example.outer", "<key>CFBundleDisplayName</key><string>Outer Shown</string>");
    makeBundle (bundles / "Outer.app/Contents/Helper.app", "com.example.outer.helper", "<key>CFBundleName</key><string>Helper</string>");
    makeBundle (bundles / "Named.app", "com.example.named", "<key>CFBundleName</key><string>Named Bundle</string>");
    apps.addApplicationFolder (bundles.string());
    apps.addRunning (NSRunningApplication ("com.apple.Safari", "Safari Running", 4100));
    entries.write ("home", "org.example.Tool.desktop", "[Desktop Entry]\nName=Tool Entry\n");

    struct Case
    {
        const char* id;
        const char* name;
    };
    // One row for each source of a name. A WebKit helper process takes the name of the running
    // Safari, a nested helper that of the outermost bundle, and an application that is not running
    // its bundle's name. After those come the desktop entry and finally the identifier itself, so
    // a session always has some name.
    const Case cases[] = {
        { "com.apple.WebKit.GPU", "Safari Running" },
        { "com.example.outer.helper", "Outer Shown" }, // nested in another application's bundle
        { "com.example.named", "Named Bundle" },
        { "org.example.Tool", "Tool Entry" },
        { "org.example.bare", "org.example.bare" },
    };
    for (auto& c : cases)
        EXPECT_EQ (displayNameForBundleID (c.id), c.name) << c.id;

    // Through the activity: one name per identifier, remembered both ways.
    mode (OlvexDriverEventManager::mixScreen);
    auto tool = client ("org.example.Tool");
    auto bare = client ("org.example.bare");
    ASSERT_TRUE (tool->startIO (proto::kSystemOutUID, { kTone }));
    // This client plays on the Chat device directly, without an assignment. Its session is
    // therefore reported on Chat, while the other one, playing on the system output, is on System.
    ASSERT_TRUE (bare->startIO (proto::kChatOutUID, { kTone }));
    KnobOutputActivityDebounced::getInstance().get();
    run (8);
    MacAudioSessionDiscovery sessions;
    EXPECT_EQ (sessions.getSessions(), (std::vector<juce::String> { "Tool Entry", "org.example.bare" }));
    EXPECT_EQ (MacAppBundleIDNameMap::getInstance().bundleIDFor ("Tool Entry"), "org.example.Tool");
    EXPECT_EQ (sessions.getDeviceForAudioSession ("org.example.Tool"), "System");
    EXPECT_EQ (sessions.getDeviceForAudioSession ("org.example.bare"), "Chat");
    EXPECT_EQ (sessions.getOlvexDeviceForAudioSession ("H", "org.example.bare"), "Chat(H)");
    EXPECT_EQ (sessions.getDeviceForAudioSession ("not.playing"), "System");
    EXPECT_TRUE (sessions.getAudioSessionsForDevice ("3", "H").empty());
}

TEST (KnobChannelNames, KnobsWithoutAChannelGiveNothing)
{
    // Both 0 and 7 name System. 1, which the assignment tables store for Mic, has no name here,
    // and neither has 12; such knobs give an empty string.
    const std::pair<int, const char*> table[] = { { 0, "System" }, { 3, "Chat" }, { 4, "Music" }, { 5, "Game" }, { 6, "Browser" }, { 7, "System" }, { 8, "Aux 1" }, { 9, "Aux 2" }, { 1, "" }, { 12, "" } };
    for (auto [knob, name] : table)
        EXPECT_EQ (channelNameForKnob (knob), name) << knob;
}

//==============================================================================
// Peak meters

namespace
{
constexpr const char* kLineIn = "line-in-2c90";
// Eight whole cycles per 512-frame buffer at 48 kHz: each buffer's average power is level^2 / 2.
constexpr double kWholeCyclesHz = 750.0;

class Meters : public AppRouting
{
protected:
    /** The line input with a sine of the given average power on its first channel only. */
    void lineIn (double power, UInt32 bufferFrames = 512)
    {
        auto line = casim::stereoDevice ("Line In", kLineIn);
        line.output.streams = {};
        line.bufferFrameSize = bufferFrames;
        ASSERT_TRUE (casim::updateDevice (line));
        ASSERT_TRUE (casim::setInputSignal (kLineIn, -1, casim::Signal::silence()));
        // The power of a sine is level² / 2, so the level is √(2 × power): 0.25 needs about 0.707.
        // All channels are silenced first; in the other order the silence would wipe out the sine.
        ASSERT_TRUE (casim::setInputSignal (kLineIn, 0, casim::Signal::sine (kWholeCyclesHz, (float) std::sqrt (2.0 * power))));
        MacAudioDeviceDiscovery().getListOfCaptureDevices(); // the pages list the devices, which names them
    }
    // Counts in 512-frame steps whatever the device's own buffer size is. Sixteen steps are 8192
    // frames, which makes sixteen buffers at 512 but just two at 4096.
    static void runLine (int buffers) { casim::advanceFrames ((uint64_t) buffers * 512, 48000.0); }
    MacPeakMeterCollector collector;
};
} // namespace

TEST_F (Meters, AnInputMeterReadsItsFirstChannelsPowerTimesAHundredTruncated)
{
    struct Case
    {
        double power;
        UInt32 bufferFrames;
        float reads;
    };
    // 4096 frames: more than the usual render buffer holds.
    for (auto c : { Case { 0.4567, 512, 45.0f }, Case { 0.1, 512, 10.0f }, Case { 0.25, 4096, 25.0f } })
    {
        lineIn (c.power, c.bufferFrames);
        auto meter = collector.getPeakMeterInfoForInputSource ("Line In");
        ASSERT_NE (meter, nullptr);
        runLine (16);
        const auto value = meter->getPeakValue();
        // The meter truncates, so 0.4567 reads 45 and not 46. A power computed a hair below 0.1
        // gives 9.99… and reads 9, which is why one less is accepted.
        EXPECT_TRUE (value == c.reads || value == c.reads - 1.0f) << c.power << " reads " << value << " (float rounding may cost one)";
        EXPECT_EQ (value, std::trunc (value));
        // Started at -1 so that values the call does not write would show: the sum would then be
        // -2. An input meter reports its level through getPeakValue and gives zeros per channel.
        float left = -1, right = -1;
        meter->getChannelsPeaks (left, right);
        EXPECT_EQ (left + right, 0.0f);
        EXPECT_TRUE (meter->representsThisAudioSource ("Line In"));
        EXPECT_FALSE (meter->representsThisAudioSource ("line in"));
    }

    // Only the first channel: a tone on the second alone reads nothing.
    ASSERT_TRUE (casim::setInputSignal (kLineIn, 0, casim::Signal::silence()));
    // At level 0.9 the second channel carries a power of 0.405. It would read about 40 if it were
    // measured, or about 20 if both channels were averaged, so 0 can only come from the first.
    ASSERT_TRUE (casim::setInputSignal (kLineIn, 1, casim::Signal::sine (kWholeCyclesHz, 0.9f)));
    auto meter = collector.getPeakMeterInfoForInputSource ("Line In");
    ASSERT_NE (meter, nullptr);
    runLine (16);
    EXPECT_EQ (meter->getPeakValue(), 0.0f);

    olvex::oslog::Capture log;
    EXPECT_EQ (collector.getPeakMeterInfoForInputSource ("No Such Input"), nullptr);
    EXPECT_TRUE (log.messages().empty());
}

TEST_F (Meters, MixApplicationAndOutputMetersReadTheMixMixerUnroundedAndZeroWithoutARelayOrEntry)
{
    mode (OlvexDriverEventManager::mix);
    auto player = client ("com.example.player");
    ASSERT_TRUE (player->startIO (proto::kMixSystemOutUID, { casim::Signal::sine (1500.0, 0.8f), casim::Signal::sine (1500.0, 0.4f) }));
    MacAppBundleIDNameMap::getInstance().add ("com.example.player", "Player");
    auto& mixTable = MacMixAppDeviceAssignmentsSingleton::getInstance();
    mixTable.insertOrReplaceAssignment ("Player", { "OLVEX Mix", 5 });
    // This entry is in the Mix table but not for "OLVEX Mix". The meter looks for that device
    // alone, so it has to treat the application as if it had no entry.
    mixTable.insertOrReplaceAssignment ("Elsewhere", { "Mix Screen", 5 });
    mixTable.sendAssignmentsToASP();
    KnobOutputActivityDebounced::getInstance().get();
    // Opens Game towards output 0, so that the output meter has a signal to show.
    hub->getMixProxy().setCrossoverVolume (MixerProxy::mixInputForKnob (olvexMixerKnobTypes::Game), 0, 1.0f);
    run (16);

    auto app = collector.getPeakMeterInfoForApplicationSource ("Player");
    auto output = collector.getPeakMeterInfoForRenderSource ("Mix");
    float left = 0, right = 0;
    hub->getMixProxy().getInputMeterStereo (MixerProxy::mixInputForKnob (olvexMixerKnobTypes::Game), left, right);
    ASSERT_GT (left, 0.0f) << "the player reached Game";
    // Exact comparison is allowed because no buffers run between the two reads and the arithmetic
    // is the same. The next line checks the size: levels 0.8 and 0.4 have powers 0.32 and 0.08,
    // whose mean times 100 is 20.
    EXPECT_EQ (app->getPeakValue(), (left + right) * 0.5f * 100.0f) << "unrounded";
    EXPECT_NEAR (app->getPeakValue(), (0.32f + 0.08f) * 0.5f * 100.0f, 1.0f);
    hub->getMixProxy().getOutputMeterStereo (0, left, right);
    EXPECT_GT (output->getPeakValue(), 0.0f);
    EXPECT_EQ (output->getPeakValue(), (left + right) * 0.5f * 100.0f);

    olvex::oslog::Capture log;
    // Unlike an unknown input, an application without an entry still gets a meter object, which
    // reads 0. The assignment may be made later, so the table is consulted when the meter is read.
    EXPECT_EQ (collector.getPeakMeterInfoForApplicationSource ("Elsewhere")->getPeakValue(), 0.0f) << "no OLVEX Mix entry";
    EXPECT_EQ (collector.getPeakMeterInfoForApplicationSource ("Unknown")->getPeakValue(), 0.0f);
    mode (OlvexDriverEventManager::mixScreen);
    EXPECT_EQ (app->getPeakValue(), 0.0f) << "no Mix relay";
    EXPECT_EQ (output->getPeakValue(), 0.0f);
    EXPECT_FALSE (logged (log, "error getting"));
}

TEST_F (Meters, MixMetersReadWhileTheTableGrowsOnAnotherThread)
{
    mode (OlvexDriverEventManager::mix);
    auto& mixTable = MacMixAppDeviceAssignmentsSingleton::getInstance();
    mixTable.insertOrReplaceAssignment ("Player", { "OLVEX Mix", 4 });
    auto meter = collector.getPeakMeterInfoForApplicationSource ("Player");
    std::atomic<bool> done { false };
    // No fatal assertion may stand between here and the join. It would return from the test with
    // the thread still joinable, and destroying such a thread ends the process.
    std::thread poll ([&] {
        while (! done)
            meter->getPeakValue();
    });
    for (int i = 0; i < 5000; ++i) // rehashes many times under the reader
        mixTable.insertOrReplaceAssignment ("App " + std::to_string (i), { "OLVEX Mix", 3 + i % 5 });
    // Must come before the join, as the polling loop has no other end.
    done = true;
    poll.join();
    EXPECT_EQ (mixTable.channelOn ("Player", "OLVEX Mix"), 4);
}

//==============================================================================
// Default devices

TEST_F (AppRouting, DefaultsAreSetByScannedDisplayNamesWithTheOrdinaryRoleOnly)
{
    MacDefaultDeviceManagement defaults;
    IDefaultDeviceManagement& pages = defaults;
    EXPECT_EQ (pages.SetDefaultDevice (MacDefaultDeviceManagement::kSystem, IDefaultDeviceManagement::defaultRole,
                                       IDefaultDeviceManagement::outputFlow),
               -1)
        << "no scan has entered it";
    EXPECT_TRUE (pages.SetAllOlvexDefaults (false)) << "true though both requests failed";
    EXPECT_EQ (pages.getDefaultPlaybackDevice(), "") << "the default output was never entered in the table";
    EXPECT_EQ (pages.getDefaultCommsPlaybackDevice(), "Chat (OLVEX)");
    EXPECT_EQ (pages.getDefaultCommsRecordingDevice(), "Voice Chat Mic (OLVEX)");

    mode (OlvexDriverEventManager::mixScreen);
    const auto outputs = pages.getPlaybackDevices();
    const auto inputs = pages.getRecordingDevices();
    EXPECT_NE (std::find (outputs.begin(), outputs.end(), MacDefaultDeviceManagement::kSystem), outputs.end()) << "the plug-in's included";
    EXPECT_NE (std::find (inputs.begin(), inputs.end(), MacDefaultDeviceManagement::kVoiceChatMic), inputs.end());
    // Picks a name other than kSystem whichever way the list is ordered, given at least two
    // outputs. That makes the later switch back to kSystem a visible change.
    const auto speakers = outputs.front() == MacDefaultDeviceManagement::kSystem ? outputs.back() : outputs.front();

    // The refused calls come before the accepted one, and each differs from it in a single
    // argument, the role or the flow. The -1 can therefore only be due to that argument.
    for (auto role : { IDefaultDeviceManagement::communicationsRole, (IDefaultDeviceManagement::Roles) 2 })
        EXPECT_EQ (pages.SetDefaultDevice (speakers, role, IDefaultDeviceManagement::outputFlow), -1) << role;
    EXPECT_EQ (pages.SetDefaultDevice (speakers, IDefaultDeviceManagement::defaultRole, (IDefaultDeviceManagement::Flows) 2), -1);
    EXPECT_EQ (pages.SetDefaultDevice (speakers, IDefaultDeviceManagement::defaultRole, IDefaultDeviceManagement::outputFlow), 0);
    EXPECT_EQ (pages.getDefaultPlaybackDevice(), speakers);

    EXPECT_TRUE (pages.SetAllOlvexDefaults (true));
    EXPECT_EQ (pages.getDefaultPlaybackDevice(), MacDefaultDeviceManagement::kSystem);
    EXPECT_EQ (pages.getDefaultRecordingDevice(), MacDefaultDeviceManagement::kVoiceChatMic);
    // Asks the audio server itself, so the names above are not merely the manager's own record of
    // what it was told.
    EXPECT_EQ (defaultOutputUID(), proto::kSystemOutUID);
}

//==============================================================================
// Device availability checker

struct DeviceAvailabilityCheckerTestAccess
{
    static int passesLeft (DeviceAvailabilityChecker& checker) { return checker.passesLeft.load(); }
};

namespace
{
struct Report : DeviceAvailabilityChecker::Listener
{
    // Runs from the message loop, which the tests pump on their own thread, so the fields need no
    // locking. The time is taken from the manual clock and can be compared to the millisecond.
    void deviceAvailabilityCheckComplete (std::vector<juce::String> f, std::vector<juce::String> m) override
    {
        found = f;
        missing = m;
        ++reports;
        atMs = olvex::Clock::get().nowMs();
    }
    std::vector<juce::String> found, missing;
    int reports = 0;
    juce::int64 atMs = 0;
};

class Availability : public SystemAudioTest
{
protected:
    void SetUp() override
    {
        SystemAudioTest::SetUp();
        loadTable ("computer-audio");
        MacAudioDeviceDiscovery discovery;
        playback = discovery.getListOfRenderDevices();
        recording = discovery.getListOfCaptureDevices();
        // Fatal, because the tests take the front of both lists, which must not be done on an
        // empty one.
        ASSERT_FALSE (playback.empty());
        ASSERT_FALSE (recording.empty());
    }
    /** Lets the checker's thread into the wait with that many passes left, then moves the clock on. */
    void passWait (DeviceAvailabilityChecker& checker, int passesLeft, int ms)
    {
        // The limit is in real time: the manual clock stands still during this wait, so it could
        // never run out. On a timeout the assertion leaves the helper without moving the clock.
        const auto limit = juce::Time::getMillisecondCounterHiRes() + 5000;
        // The count first: the thread lowers it only after leaving the previous wait, so a thread
        // in a wait then is in the next one, not still leaving the previous one.
        while (! (DeviceAvailabilityCheckerTestAccess::passesLeft (checker) == passesLeft && clock.waitingThreads() == 1))
            ASSERT_LT (juce::Time::getMillisecondCounterHiRes(), limit)
                << "waited for the checker's wait with " << passesLeft << " passes left (it has "
                << DeviceAvailabilityCheckerTestAccess::passesLeft (checker) << ")";
        clock.advance (ms);
    }
    ManualClock clock;
    // Initialized from the clock, so it must stay declared after it; members are built in the
    // order of their declaration.
    const juce::int64 start = clock.nowMs();
    std::vector<juce::String> playback, recording;
    Report report;
};
} // namespace

TEST_F (Availability, NamesPresentAtTheFirstPassAreReportedAfterTheFinalWaitPlaybackFirst)
{
    DeviceAvailabilityChecker checker (&report, { recording.front(), playback.front() }, 0, 2000, 0);
    // Both names are found in the first of sixteen passes, so 15 are left when the checker goes
    // into its final wait. 1999 ms is one short of its end.
    passWait (checker, 15, 1999);
    // Gives a report that was sent too early the chance to arrive; without pumping, the count
    // would be 0 in either case.
    pumpMessageLoop (5);
    EXPECT_EQ (report.reports, 0) << "the final wait first";
    clock.advance (1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return report.reports == 1; })) << "waited for the report";
    EXPECT_EQ (report.found, (std::vector<juce::String> { playback.front(), recording.front() }));
    EXPECT_TRUE (report.missing.empty());
    EXPECT_EQ (report.atMs - start, 2000);
}

TEST_F (Availability, AMissingNameIsReportedAfterSixteenPassesAndALateOneIsFound)
{
    DeviceAvailabilityChecker checker (&report, { "Ghost", "Dock", playback.front(), "System (OLVEX)" }, 500, 3000, 0);
    clock.advance (499);
    EXPECT_EQ (clock.waitingThreads(), 0) << "starts after 500 ms";
    clock.advance (1);
    passWait (checker, 15, 1000);
    ASSERT_TRUE (casim::addDevice (casim::stereoDevice ("Dock", "dock-1")));
    // After the first pass 15 are left. This loop waits out passes 2 to 16, with 14 down to 0
    // left, and the count of -1 afterwards marks the final wait. Sixteen waits of 1000 ms, the 500
    // ms start and the final 3000 ms add up to 19500 ms.
    for (int left = 14; left >= 0; --left)
        passWait (checker, left, 1000);
    passWait (checker, -1, 3000);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return report.reports == 1; })) << "waited for the report";
    // Found names come in the order they were found: Dock was added after the first pass, so it
    // follows the speaker although it was asked for earlier. Missing names keep the order in which
    // they were given.
    EXPECT_EQ (report.found, (std::vector<juce::String> { playback.front(), "Dock" }));
    EXPECT_EQ (report.missing, (std::vector<juce::String> { "Ghost", "System (OLVEX)" }));
    EXPECT_EQ (report.atMs - start, 500 + 16 * 1000 + 3000);
}

TEST_F (Availability, ADeviceSatisfiesOneExpectedEntryOfItsNameOverAllPasses)
{
    // "Dock" only plays and is listed again in every pass; "Bay" plays and records, so each pass
    // lists it twice. Each is one device: one entry of its name is found, the other stays missing.
    auto playbackOnly = casim::stereoDevice ("Dock", "dock-1");
    playbackOnly.input.streams = {};
    ASSERT_TRUE (casim::addDevice (playbackOnly));
    ASSERT_TRUE (casim::addDevice (casim::stereoDevice ("Bay", "bay-1")));
    DeviceAvailabilityChecker checker (&report, { "Dock", "Dock", "Bay", "Bay" }, 0, 2000, 0);
    // The second "Dock" and the second "Bay" never find a device, so the checker cannot finish
    // early and uses all sixteen passes.
    for (int left = 15; left >= 0; --left)
        passWait (checker, left, 1000);
    passWait (checker, -1, 2000);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return report.reports == 1; })) << "waited for the report";
    auto found = report.found;
    // Sorted because the order of the two finds depends on how the devices are listed. The missing
    // names are compared unsorted, as they keep the order of the request.
    std::sort (found.begin(), found.end());
    EXPECT_EQ (found, (std::vector<juce::String> { "Bay", "Dock" }));
    EXPECT_EQ (report.missing, (std::vector<juce::String> { "Dock", "Bay" }));
}

TEST_F (Availability, DestroyedMidwayItEndsWithoutAReport)
{
    {
        DeviceAvailabilityChecker checker (&report, { "Ghost" }, 0, 2000, 0);
        passWait (checker, 15, 1000);
        // Moves no time: it only makes certain that the thread is inside its second wait when the
        // checker is destroyed. The destructor then has to end that wait although the clock stands
        // still.
        passWait (checker, 14, 0);
    }
    // A full run would take 16 × 1000 + 2000 = 18000 ms, so a checker that had survived would have
    // reported long before this.
    clock.advance (60000);
    pumpMessageLoop (10);
    EXPECT_EQ (report.reports, 0);
}

//==============================================================================
// The facade

TEST_F (AppRouting, TheFacadeKeepsOneControlPerNameAndCachesMetersItCanMake)
{
    mode (OlvexDriverEventManager::mixScreen);
    SystemAudioControl facade;
    auto* first = facade.initializeAudioOutputDeviceControl (nullptr, "Speakers");
    // The facade owns the controls and keeps one per name, so this call replaces the first. That
    // pointer may be compared from here on but not used.
    auto* second = facade.initializeAudioOutputDeviceControl (nullptr, "Speakers");
    EXPECT_NE (first, nullptr);
    EXPECT_NE (first, second) << "a new control each time";
    EXPECT_NE (facade.initializeAudioInputDeviceControl (nullptr, "Speakers"), second) << "inputs are kept apart";
    // One name has a control and one never had any; removing either must be harmless.
    for (auto* name : { "Speakers", "Nothing" })
    {
        facade.removeAudioOutputDeviceControl (name);
        facade.removeAudioInputDeviceControl (name);
        facade.removeSessionControl (L"Nothing");
    }

    auto mix = facade.getPeakMeterForOutputDevice ("Mix");
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (facade.getPeakMeterForOutputDevice ("Mix"), mix);
    EXPECT_EQ (facade.cachedMeterCount(), 1u);
    EXPECT_EQ (facade.getPeakMeterForInputSource ("No Such Input"), nullptr);
    EXPECT_EQ (facade.cachedMeterCount(), 1u) << "nothing cached for a source that cannot be metered";
    auto app = facade.getPeakMeterForApplicationSource ("Player");
    EXPECT_EQ (facade.getPeakMeterForApplicationSource ("Player"), app);
    // Two meters are cached by now, Mix and Player. An unknown name removes nothing, and removing
    // Mix must leave Player's meter the same object.
    facade.removeMeterForSource ("Unknown");
    EXPECT_EQ (facade.cachedMeterCount(), 2u);
    facade.removeMeterForSource ("Mix");
    EXPECT_EQ (facade.cachedMeterCount(), 1u);
    EXPECT_EQ (facade.getPeakMeterForApplicationSource ("Player"), app) << "the others keep their place";

    // A session control replaced sends the routes again.
    MacAppBundleIDNameMap::getInstance().add ("com.example.player", "Player");
    olvex::oslog::Capture log;
    auto* session = facade.initializeSessionControl (nullptr, L"Player", 1);
    // The last argument selects the channel and is stored as itself plus 3: 1 gives Music (4), 3
    // gives Browser (6). The replaced control's release does not undo the assignment made by the
    // new one, which the check for 6 below shows.
    auto* replaced = facade.initializeSessionControl (nullptr, L"Player", 3);
    EXPECT_NE (session, replaced);
    EXPECT_EQ (countLogged (log, "ROUTING "), 2);
    EXPECT_EQ (countLogged (log, "MacAudioSessionVolumeControl:: ("), 2 + 1) << "two made, the first released";
    EXPECT_EQ (MacMixAppDeviceAssignmentsSingleton::getInstance().channelOn ("Player", "OLVEX Mix"), 6);
    facade.removeSessionControl (L"Player");
    EXPECT_EQ (MacMixAppDeviceAssignmentsSingleton::getInstance().channelOn ("Player", "OLVEX Mix"), 6) << "the assignment stays";
}

TEST_F (AppRouting, AMixSessionControlRoutesItsApplicationAndSetsItsGainOnTheListeningDevice)
{
    mode (OlvexDriverEventManager::mix);
    hub->getMixListeningRelay().switchListeningDevice (kHeadphones);
    ASSERT_TRUE (hub->getMixListeningRelay().hasRelay());
    auto player = client ("com.example.player");
    ASSERT_TRUE (player->startIO (proto::kMixSystemOutUID, { kTone, kTone }));
    KnobOutputActivityDebounced::getInstance().get();
    run (8);
    MacAudioSessionDiscovery sessions;
    // More than a check: listing the sessions also enters the application's name and identifier
    // into the name map. There is no other name for it, so the two are equal. Without that entry
    // the control below could not send a route.
    ASSERT_EQ (sessions.getSessions(), (std::vector<juce::String> { "com.example.player" })) << "the activity has seen it";

    SystemAudioControl facade;
    olvex::oslog::Capture log;
    // Channel argument 2 means 2 + 3 = 5, Game, which is the knob in the message below.
    auto* control = facade.initializeSessionControl (nullptr, L"com.example.player", 2);
    EXPECT_EQ (routingLogged (log), "ROUTING {\n    mix = {\n        com.example.player = 5;\n    };\n}");
    EXPECT_EQ (knobOf (playedKnobs(), "com.example.player"), 5);
    control->setVolume (0.5f);

    // Recording starts after the volume is set, so the buffers compared below carry the new gain.
    // 0.0625 is 0.5 to the fourth power, which takes the tone's peak from 0.5 to about 0.031.
    EXPECT_TRUE (casim::startRecording (kHeadphones, 16 * kServerFrames));
    run (17);
    const auto rec = casim::recording (kHeadphones);
    ASSERT_EQ (rec.channels.size(), 2u);
    for (auto& channel : rec.channels)
        EXPECT_TRUE (isDelayed (channel, rec.startSampleTime, 4 * kServerFrames,
                                [] (double t) { return 0.0625f * kTone.sampleAt (t, kPlugInRate); }))
            << "Game at 0.5 in the personal mix";
}
