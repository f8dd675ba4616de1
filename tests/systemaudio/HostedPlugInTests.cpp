// The application over the plug-in that olvex-audio-server hosts, in a private PipeWire session:
// the host's devices are the plug-in's devices here, its control crosses through the host's
// metadata both ways, the host outlives the application, and a player's tone reaches the headphones
// through the application's relays and matrix mixer. Real sound runs in real time: waits are
// bounded and follow the audio.
#include "AppRoutingTestSupport.h"
#include "DeviceHubTestSupport.h"
#include "registry/CurrentMixingDevice.h"
#include "systemaudio/MacAppDeviceAssignments.h"
#include "systemaudio/MacAudioDeviceDiscovery.h"
#include "systemaudio/MacDriverSettings.h"

#include "../platform/coreaudio/pipewire/PipeWireProbe.h"
#include "../platform/coreaudio/pipewire/PipeWireSession.h"

#include <CoreAudioSim/AudioBackend.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>
#include <vector>

using pipewire_test::Session;
using pipewire_test::waitUntil;
namespace proto = olvex::mixscreen;

namespace
{
constexpr unsigned kRate = 48000;

/** Standard error of this process, and of each process it starts meanwhile (a host the application
    starts again, which keeps writing there), into a file that outlives the redirection. */
class StandardErrorToFile
{
public:
    explicit StandardErrorToFile (std::string filePath) : path (std::move (filePath))
    {
        std::fflush (stderr);
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        saved = ::dup (2);
        ::dup2 (fd, 2);
        ::close (fd);
    }
    ~StandardErrorToFile() { restore(); }

    /** This process writes to its own standard error again; the processes it started do not. */
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush (stderr);
        ::dup2 (saved, 2);
        ::close (saved);
        saved = -1;
    }

    std::string text() const
    {
        std::ifstream in (path);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

private:
    std::string path;
    int saved = -1;
};

olvex::cf::Owned<CFStringRef> text (const char* s)
{
    return olvex::cf::makeString (s);
}

class HostedPlugIn : public olvex::test::DeviceHubTest
{
protected:
    void SetUp() override
    {
        if (const auto why = Session::skipReason(); ! why.empty())
            GTEST_SKIP() << why;
        SystemAudioTest::SetUp(); // the computer's devices are the session's, the plug-in the host's
        session = std::make_unique<Session>();
        ASSERT_TRUE (session->ready()) << "the private PipeWire session did not start: " << session->problem();
        startApplication();
        host = session->plugInHost();
        ASSERT_TRUE (Session::runs (host)) << "no olvex-audio-server in the session";
        hub = OlvexDeviceHubTestAccess::make();
    }

    void TearDown() override
    {
        if (session == nullptr)
            return;
        hub.reset();
        settle();
        casim::stopAudioBackend();
        // The host would outlive the test otherwise (it ends by itself with the session, too).
        EXPECT_TRUE (Session::endPlugInHost (host)) << "the host did not end on SIGTERM";
        const auto reports = session->sanitizerReports();
        EXPECT_TRUE (reports.empty()) << "the sanitizer's findings in the host:\n"
                                      << reports;
        session.reset();
        SystemAudioTest::TearDown();
    }

    /** What the application does at start with PipeWire: the backend, then the plug-in's host. */
    void startApplication()
    {
        std::string error;
        ASSERT_TRUE (casim::startPipeWireBackend (&error, 5000)) << error;
        ASSERT_TRUE (casim::startPlugInHost (OLVEX_AUDIO_SERVER, OLVEX_PLUGIN_BUNDLE, proto::kCompanionAppBundleID, &error, 10000)) << error;
    }

    /** The plug-in's control device, as the application finds it. */
    static AudioObjectID controlDevice() { return casim::deviceForUID (proto::kControlDeviceUID); }

    static OSStatus setMode (const char* mode)
    {
        auto value = text (mode);
        CFStringRef ref = value.get();
        return hal_test::set (controlDevice(), hal_test::address (proto::kMixerModeProperty), ref);
    }

    static CFDictionaryRef readKnobActivity()
    {
        CFDictionaryRef knobs = nullptr;
        EXPECT_EQ (hal_test::get (controlDevice(), hal_test::address (proto::kKnobClientsProperty), knobs), noErr);
        return knobs;
    }

    static std::string aggregateRate()
    {
        return hal_test::getString (controlDevice(), proto::kAggregateSampleRateProperty);
    }

    /** True once the device is in the HAL with that hidden flag (the host republishes it, the backend follows). */
    static bool shows (const char* uid, bool hidden)
    {
        casim::waitForPipeWireSync (1000);
        const auto device = casim::deviceForUID (uid);
        UInt32 flag = 2;
        return device != 0 && hal_test::get (device, hal_test::address (kAudioDevicePropertyIsHidden), flag) == noErr && flag == (hidden ? 1u : 0u);
    }

    /** The application's hub in Mix Screen mode, the mode's devices shown. */
    void enterMixScreenMode()
    {
        ASSERT_TRUE (initializeHub());
        ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mixScreen), 0);
        ASSERT_TRUE (waitUntil ([&] {
            settle();
            return shows (proto::kChatOutUID, false);
        })) << "Chat shown";
    }

    /** An enabled microphone wrapper's state in its XML form, as the application writes it. */
    static std::string wrapperState (const std::string& slot)
    {
        auto device = [&] (const char* name, const char* direction) {
            return "<dict><key>name</key><string>" + slot + name + "</string><key>uid</key><string>_OLVEX_micWrapper:" + slot + "_" + direction
                   + "</string></dict>";
        };
        return "<plist version=\"1.0\"><dict><key>enabled</key><true/><key>in</key>" + device (" (Stereo)", "IN") + "<key>out</key>"
               + device (" output (Stereo)", "OUT") + "</dict></plist>";
    }

    /** Writes a property list, given in its XML form, to a custom property of the control device. */
    static OSStatus writeControl (AudioObjectPropertySelector selector, const std::string& xml)
    {
        auto* bytes = CFDataCreate (nullptr, reinterpret_cast<const UInt8*> (xml.data()), (CFIndex) xml.size());
        auto* value = CFPropertyListCreateWithData (nullptr, bytes, kCFPropertyListImmutable, nullptr, nullptr);
        CFRelease (bytes);
        if (value == nullptr)
            return kAudioHardwareIllegalOperationError;
        const auto status = hal_test::set (controlDevice(), hal_test::address (selector), value);
        CFRelease (value);
        return status;
    }

    std::string file (const std::string& name) const { return session->folder() + "/" + name; }

    /** The process-wide assignment tables on this test's hub, empty before and after. */
    struct AssignmentTables
    {
        explicit AssignmentTables (OlvexDeviceHub& hub)
        {
            clear();
            OlvexDeviceHub::useForControls (&hub);
        }
        ~AssignmentTables()
        {
            OlvexDeviceHub::useForControls (nullptr);
            clear();
        }
        static void clear()
        {
            MacAppAssignmentsTestAccess::reset();
            KnobActivityTestAccess::reset();
        }
    };

    std::unique_ptr<Session> session;
    pid_t host = 0;
};
} // namespace

TEST_F (HostedPlugIn, ItsDevicesAreThePlugInsAndItsControlCrossesBothWays)
{
    // The control device has no streams and so no node: it comes from the host's description alone.
    const auto control = controlDevice();
    ASSERT_NE (control, 0u);
    EXPECT_EQ (hal_test::getUInt32 (control, kAudioDevicePropertyTransportType), kAudioDeviceTransportTypeVirtual);
    EXPECT_EQ (hal_test::getString (control, kAudioDevicePropertyModelUID), proto::kModelUID);
    EXPECT_EQ (aggregateRate(), "96000.000000");

    // Before a mode every device is hidden (Chat's device appears with its node, which the host may
    // still be publishing); a duplex device is one device of both directions.
    EXPECT_TRUE (waitUntil ([&] { return shows (proto::kChatOutUID, true); })) << "Chat, hidden";
    AudioObjectID mixer = 0; // once both its nodes are there
    ASSERT_TRUE (waitUntil ([&] {
        casim::waitForPipeWireSync (500);
        return (mixer = casim::deviceForUID (proto::kMixScreenMixerUID)) != 0;
    })) << "the mixer's device";
    for (auto scope : { kAudioObjectPropertyScopeInput, kAudioObjectPropertyScopeOutput })
    {
        UInt32 size = 0;
        auto a = hal_test::address (kAudioDevicePropertyStreams, scope);
        EXPECT_EQ (AudioObjectGetPropertyDataSize (mixer, &a, 0, nullptr, &size), noErr);
        EXPECT_EQ (size, sizeof (AudioObjectID)) << "one stream each way";
    }

    // The application's mode write shows the mode's devices, named as the plug-in names them, and
    // the application's discovery takes them for the plug-in's.
    ASSERT_EQ (setMode (proto::kMixerModeMixScreen), noErr);
    ASSERT_TRUE (waitUntil ([] { return shows (proto::kChatOutUID, false); })) << "Chat shown";
    EXPECT_EQ (hal_test::getString (casim::deviceForUID (proto::kChatOutUID), kAudioObjectPropertyName), "Chat (OLVEX)");
    std::vector<juce::String> inputs, outputs, allInputs, allOutputs;
    MacAudioDeviceDiscovery::getInputAndOutputAudioDevices (inputs, outputs, false);
    MacAudioDeviceDiscovery::getInputAndOutputAudioDevices (allInputs, allOutputs, true);
    auto listed = [] (const std::vector<juce::String>& names, const char* name) { return std::find (names.begin(), names.end(), name) != names.end(); };
    EXPECT_FALSE (listed (outputs, "Chat (OLVEX)"));
    EXPECT_TRUE (listed (allOutputs, "Chat (OLVEX)"));
    EXPECT_TRUE (listed (outputs, "Headphones")) << "the session's own devices stay";

    // A dictionary crosses as well: a microphone wrapper's pair appears, its output hidden and never
    // a default (the application's), its input for everyone.
    EXPECT_EQ (writeControl (proto::kMicWrapperStateProperty, wrapperState ("MIC1")), noErr);
    EXPECT_TRUE (shows ("_OLVEX_micWrapper:MIC1_IN", false));
    EXPECT_TRUE (shows ("_OLVEX_micWrapper:MIC1_OUT", true));
    EXPECT_EQ (hal_test::getUInt32 (casim::deviceForUID ("_OLVEX_micWrapper:MIC1_OUT"), kAudioDevicePropertyDeviceCanBeDefaultDevice), 0u);

    // Another mode hides them again.
    ASSERT_EQ (setMode (proto::kMixerModeMix), noErr);
    EXPECT_TRUE (waitUntil ([] { return shows (proto::kChatOutUID, true) && shows (proto::kMixSystemOutUID, false); }))
        << "Chat hidden and the mix mode's System shown";

    // Reads cross too: what a client played on a per-client device since the last read, as a dictionary.
    auto* knobs = readKnobActivity();
    ASSERT_NE (knobs, nullptr);
    EXPECT_EQ (CFGetTypeID (knobs), CFDictionaryGetTypeID());
    CFRelease (knobs);

    // Settable as the plug-in answers, through the host's description.
    for (auto [selector, settable] : { std::pair { proto::kMixerModeProperty, true }, std::pair { proto::kKnobRoutesProperty, true },
                                       std::pair { proto::kAggregateSampleRateProperty, false }, std::pair { proto::kKnobClientsProperty, false } })
    {
        const auto address = hal_test::address (selector);
        Boolean canSet = ! settable;
        EXPECT_EQ (AudioObjectIsPropertySettable (control, &address, &canSet), noErr);
        EXPECT_EQ (canSet != 0, settable) << selector;
    }

    // The plug-in's refusal comes back as it is: a read-only property is not written.
    auto rate = text ("48000.000000");
    CFStringRef ref = rate.get();
    EXPECT_NE (hal_test::set (control, hal_test::address (proto::kAggregateSampleRateProperty), ref), noErr);
    EXPECT_EQ (aggregateRate(), "96000.000000");
}

TEST_F (HostedPlugIn, AChangeTheHostAnnouncesReachesTheApplicationsListeners)
{
    struct Heard
    {
        std::atomic<int> count { 0 };
        static OSStatus listener (AudioObjectID, UInt32 n, const AudioObjectPropertyAddress* a, void* data)
        {
            for (UInt32 i = 0; i < n; ++i)
                if (a[i].mSelector == proto::kAggregateSampleRateProperty)
                    static_cast<Heard*> (data)->count.fetch_add (1);
            return noErr;
        }
    } heard;
    auto a = hal_test::address (proto::kAggregateSampleRateProperty);
    ASSERT_EQ (AudioObjectAddPropertyListener (controlDevice(), &a, &Heard::listener, &heard), noErr);
    // As the host writes it when the plug-in announces a change of the property.
    ASSERT_EQ (session->run ({ "pw-metadata", "-n", "olvex-audio-server", "0",
                               std::string ("changed:") + proto::kControlDeviceUID + "/ovns", "7" }),
               0);
    EXPECT_TRUE (waitUntil ([&] {
        casim::waitForPipeWireSync (500);
        casim::waitForNotifications (500);
        return heard.count.load() > 0;
    })) << "the listener's call";
    AudioObjectRemovePropertyListener (controlDevice(), &a, &Heard::listener, &heard);
}

TEST_F (HostedPlugIn, ToolsBindingTheHostsMetadataMeanwhileTakeNoneOfItsAnswersOrDevicesFromTheApplication)
{
    // While a client binds a metadata object, the daemon hands what the object's owner writes to
    // that bind alone: tools that bind the host's metadata over and over take some of its replies
    // and descriptions from the application, whose writes must still be answered and whose HAL
    // must still follow the host.
    std::atomic<bool> binding { true };
    std::vector<std::thread> tools;
    for (int t = 0; t < 3; ++t)
        tools.emplace_back ([&] {
            while (binding.load())
            {
                std::string ignored;
                session->run ({ "pw-metadata", "-n", "olvex-audio-server" }, &ignored);
            }
        });
    for (int round = 0; round < 8; ++round)
    {
        const bool mixScreen = round % 2 == 0;
        EXPECT_EQ (setMode (mixScreen ? proto::kMixerModeMixScreen : proto::kMixerModeMix), noErr) << "the mode write of round " << round;
        EXPECT_TRUE (waitUntil ([&] { return shows (proto::kChatOutUID, ! mixScreen); })) << "Chat " << (mixScreen ? "shown" : "hidden") << " in round " << round;
    }
    binding.store (false);
    for (auto& tool : tools)
        tool.join();
}

TEST_F (HostedPlugIn, TheHostOutlivesTheApplicationWhichFindsItAgainOnItsNextStart)
{
    ASSERT_EQ (setMode (proto::kMixerModeMixScreen), noErr);
    ASSERT_TRUE (waitUntil ([] { return shows (proto::kChatOutUID, false); })) << "Chat shown";

    // The application quits: its devices go here, the host stays and hides the mode's devices,
    // as the plug-in does when its companion leaves.
    casim::stopAudioBackend();
    EXPECT_EQ (casim::deviceForUID (proto::kChatOutUID), 0u);
    EXPECT_TRUE (Session::runs (host));
    EXPECT_TRUE (waitUntil ([&] {
        std::string dump;
        session->run ({ "pw-dump", proto::kChatOutUID }, &dump);
        return dump.find ("\"media.class\": \"Audio/Sink/Internal\"") != std::string::npos;
    })) << "the companion's leaving did not hide the devices";

    // Its next start finds the same host (no second one), the same devices and values.
    startApplication();
    EXPECT_EQ (session->plugInHost(), host);
    // Chat comes back as the host left it: hidden (the HAL may publish it a moment after the start).
    EXPECT_TRUE (waitUntil ([] { return shows (proto::kChatOutUID, true); })) << "Chat found again, hidden";
    EXPECT_EQ (aggregateRate(), "96000.000000");
    ASSERT_EQ (setMode (proto::kMixerModeMixScreen), noErr);
    EXPECT_TRUE (waitUntil ([] { return shows (proto::kChatOutUID, false); })) << "Chat shown again";
}
TEST_F (HostedPlugIn, AToneIntoChatReachesTheHeadphonesThroughTheRelaysAndTheMatrixMixerAtTheCrosspointsGain)
{
    ASSERT_NO_FATAL_FAILURE (enterMixScreenMode());
    hub->getMixScreenProxy().setCrossoverVolume (MixerProxy::mixScreenInputForKnob (olvexMixerKnobTypes::Chat), 0, 0.8f); // gain 0.8^4
    hub->getMixScreenListeningRelay().switchInputAndOutput_ (mixerRecordingDevice::PersonalMix, "test-headphones", false);
    ASSERT_TRUE (waitUntil ([&] {
        settle();
        return hub->getMixScreenListeningRelay().hasRelay();
    })) << "the listening relay";

    ASSERT_TRUE (pipewire_test::writeFloatWav (file ("tone.wav"), pipewire_test::stereoTestTone(), 2, kRate));

    casim::setRealTimeCheck (true);
    const pid_t recorder = session->spawn ({ "pw-cat", "--record", "--target", "test-headphones", "-P", "{ stream.capture.sink=true }",
                                             "--format", "f32", "--rate", "48000", "--channels", "2", file ("heard.wav") });
    // It records once it is linked to the headphones: the tone starts after that.
    ASSERT_TRUE (waitUntil ([&] {
        settle();
        return pipewire_test::fileSize (file ("heard.wav")) > 4096;
    })) << "the recorder's first frames";
    const pid_t player = session->spawn ({ "pw-cat", "--playback", "--target", proto::kChatOutUID, "--channels", "2", file ("tone.wav") });
    // The main queue runs while the sound goes: the relays answer the graph's changes there. The
    // knob activity counts from the previous read on, for the processes known at that read: the
    // player, once it joined, is named by its program (it gives no application id) on Chat's knob.
    SInt32 playerKnob = 0;
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        if (playerKnob == 0)
            if (auto* knobs = readKnobActivity())
            {
                if (auto* knob = (CFNumberRef) CFDictionaryGetValue (knobs, CFSTR ("pw-cat")))
                    CFNumberGetValue (knob, kCFNumberSInt32Type, &playerKnob);
                CFRelease (knobs);
            }
        return Session::playedThrough (player, file ("tone.wav"), nullptr, 0);
    },
                            15000))
        << "the player did not play the tone through";
    EXPECT_EQ (playerKnob, (SInt32) olvexMixerKnobTypes::Chat);
    // The path's last buffers: the recorder goes on for a fifth of a second of the graph's time.
    const auto played = pipewire_test::fileSize (file ("heard.wav"));
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        return pipewire_test::fileSize (file ("heard.wav")) > played + 2 * sizeof (float) * kRate / 5;
    })) << "the recorder's frames after the player ended";
    Session::end (recorder);
    casim::setRealTimeCheck (false);
    if (casim::realTimeCheckAvailable())
    {
        EXPECT_EQ (casim::realTimeViolations(), 0u) << "an IO path of the application locked or allocated";
    }

    // The tone arrives at the crosspoint's gain. Its level only: rates are converted on the way. The
    // path crosses the graph four times, so on a loaded machine a quantum may be lost somewhere
    // (silence, the soak counts them): the loudest stretch shows the gain.
    const auto heard = pipewire_test::measureStereoTone (pipewire_test::readFloatWav (file ("heard.wav")), 0.02f);
    ASSERT_TRUE (heard.heard) << "the tone did not reach the headphones";
    EXPECT_NEAR (heard.loudestRms, std::pow (0.8, 4.0) * 0.5 / std::sqrt (2.0), 0.02);
}

TEST_F (HostedPlugIn, AKilledHostIsStartedAgainAndThePlugInsStateAndSoundComeBack)
{
    // The application's state in the plug-in: a mode with its mixer relay, a microphone wrapper and
    // an application's route (its assignment table's, to Game).
    ASSERT_NO_FATAL_FAILURE (enterMixScreenMode());
    ASSERT_EQ (writeControl (proto::kMicWrapperStateProperty, wrapperState ("MIC2")), noErr);
    ASSERT_TRUE (shows ("_OLVEX_micWrapper:MIC2_IN", false));
    const AssignmentTables tables (*hub);
    MacAppBundleIDNameMap::getInstance().add ("com.example.routed", "Routed");
    ASSERT_TRUE (MacAppDeviceAssignments().setApplicationAudioOutputToThisOLVEXDevice ("Routed", "Game", "OLVEX Mix Screen", false));

    olvex::oslog::Capture applicationLog;
    // The restarted host's log stays readable after the restart: its failures below print it.
    StandardErrorToFile standardError (file ("restart.log"));
    auto hostLog = [&] { return "\nthe restart's and the restarted host's log:\n" + standardError.text(); };
    ASSERT_EQ (::kill (host, SIGKILL), 0);
    const bool devicesWent = waitUntil ([&] {
        settle();
        return controlDevice() == 0 && casim::deviceForUID (proto::kChatOutUID) == 0;
    });
    // Started again one second later on the application's clock, not before.
    clock.advance (999);
    settle();
    const bool noneEarly = session->plugInHost() == 0;
    clock.advance (1);
    settle();
    bool hostRuns = false, chatShown = false, restartNoticed = false, rebuilt = false;
    const bool back = waitUntil ([&] {
        settle();
        host = session->plugInHost();
        hostRuns = Session::runs (host);
        chatShown = hostRuns && shows (proto::kChatOutUID, false);
        restartNoticed = applicationLog.contains ("service restart!");
        rebuilt = olvex::test::countLogged (applicationLog, "OlvexDeviceHub::recreateAudioObjects") > 0;
        return hostRuns && chatShown && restartNoticed && rebuilt;
    },
                                 20000);
    standardError.restore();
    const auto log = standardError.text();
    ASSERT_TRUE (devicesWent) << "the killed host's devices stayed\n"
                              << log;
    EXPECT_TRUE (noneEarly) << "started again before its second\n"
                            << log;
    ASSERT_TRUE (back) << "within 20 s: the host " << (hostRuns ? "ran" : "did not run") << ", Chat " << (chatShown ? "was" : "was not")
                       << " shown, the restart notice " << (restartNoticed ? "came" : "did not come") << ", the application "
                       << (rebuilt ? "rebuilt" : "did not rebuild") << " its audio objects\n"
                       << log << [&] {
                              std::string lines = "the application's log:\n";
                              for (const auto& message : applicationLog.messages())
                                  if (message.find ("control device") != std::string::npos || message.find ("restart") != std::string::npos
                                      || message.find ("recreate") != std::string::npos || message.find ("mode") != std::string::npos)
                                      lines += "  " + message + "\n";
                              return lines;
                          }();
    EXPECT_NE (log.find ("olvex-audio-server ended; starting it again in 1 s"), std::string::npos) << log;
    EXPECT_NE (log.find ("olvex-audio-server started again (try 1)"), std::string::npos) << log;

    // What the application wrote is the plug-in's again: its wrapper is back.
    EXPECT_TRUE (waitUntil ([&] { return shows ("_OLVEX_micWrapper:MIC2_IN", false); })) << "the wrapper did not come back" << hostLog();

    // Sound again: a tone into "Chat (OLVEX)" reaches its pair of the mixer node (pairs Mic, Chat,
    // Music, ...).
    // A node of this process plays it and records the mixer's Chat and Music pairs in PipeWire's
    // data thread, from memory: a tool writing a file there starves on a loaded machine.
    auto tone = pipewire_test::stereoTestTone (1000.0, 6.0);
    const size_t frames = tone.size() / 2;
    pipewire_test::Probe probe ("olvex-hosted-test", 2, 4, frames);
    ASSERT_TRUE (probe.ready()) << "the test's node could not be made";
    const std::string mixerInput = std::string (proto::kMixScreenMixerUID) + ":input";
    ASSERT_TRUE (session->link (proto::kChatOutUID, false, 0, probe.name() + ":output_1")
                 && session->link (proto::kChatOutUID, false, 1, probe.name() + ":output_2"));
    for (unsigned channel = 0; channel < 4; ++channel) // Chat's pair (2, 3), then Music's (4, 5)
        ASSERT_TRUE (session->link (mixerInput, true, 2 + channel, probe.name() + ":input_" + std::to_string (channel + 1)));
    ASSERT_TRUE (waitUntil ([&] { return probe.quantum() > 0; })) << "the test's node did not run";
    probe.start (std::move (tone));
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        return probe.frames() >= frames;
    },
                            30000))
        << "the tone's " << frames << " frames did not play within 30 s (" << probe.frames() << ")" << hostLog();
    const auto mixer = probe.interleaved (frames);
    const auto onChat = pipewire_test::measureTone (mixer, 4, 0, 0.05f);
    // On its own pair only, at its level at least. Neither its exact level nor its pitch: on a
    // loaded machine the path through the host still slips (the soak counts it), which spoils both.
    ASSERT_TRUE (onChat.heard) << "the tone into Chat did not reach the mixer node" << hostLog();
    EXPECT_GT (onChat.loudestRms, 0.5 / std::sqrt (2.0) - 0.04);
    EXPECT_FALSE (pipewire_test::measureTone (mixer, 4, 2, 0.05f).heard) << "nothing on Music";

    // The routed application plays into System after the restart, a client the new host never knew:
    // its route is in place once the application's check of the plug-in's activity has found it.
    ASSERT_TRUE (waitUntil ([&] { return shows (proto::kSystemOutUID, false); })) << "System shown" << hostLog();
    pipewire_test::StreamPlayer routed ({ "--target", proto::kSystemOutUID, "-P", "{ application.id = com.example.routed }" });
    routed.play (pipewire_test::stereoToneSecond (600), true);
    int knob = -1;
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        clock.advance (MacAppDeviceAssignmentSingletonBase::kRouteCheckIntervalMs);
        const auto seen = KnobActivityTestAccess::seen();
        const auto found = seen.find ("com.example.routed");
        knob = found != seen.end() ? found->second : -1;
        return knob == 5;
    },
                            20000))
        << "the routed application's route to Game (knob 5) was not in effect within 20 s; last reported on knob " << knob << hostLog();
}

TEST_F (HostedPlugIn, AMicsMixerRequestShowsTheMicModesNodesAndItsNoMixerRequestHidesThem)
{
    ASSERT_TRUE (initializeHub());
    MacDriverSettingsTestAccess::reset();
    MacDriverSettings::useHubs (hub.get(), nullptr);
    struct Restore
    {
        ~Restore()
        {
            MacDriverSettings::useHubs (nullptr, nullptr);
            MacDriverSettingsTestAccess::reset();
        }
    } restore;
    auto nodeOf = [this] (const char* uid) {
        std::string dump;
        session->run ({ "pw-dump", uid }, &dump);
        return dump;
    };
    const std::string visible = "\"media.class\": \"Audio/Sink\"", hidden = "\"media.class\": \"Audio/Sink/Internal\"";

    MacDriverSettings settings (nullptr);
    ASSERT_TRUE (settings.setMicToMixerMode ("M1"));
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        return shows (proto::kChatOutUID, false) && nodeOf (proto::kChatOutUID).find (visible) != std::string::npos;
    })) << "the host never showed the mic mode's Chat node";
    EXPECT_EQ (hub->getCurrentMode(), OlvexDriverEventManager::mic);
    EXPECT_EQ (gCurrentMixerHardwareType, HardwareType::Mic);
    EXPECT_EQ (gCurrentMixerDeviceSN, "M1");

    ASSERT_TRUE (settings.setMicToNoMixerMode ("M1"));
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        return shows (proto::kChatOutUID, true) && nodeOf (proto::kChatOutUID).find (hidden) != std::string::npos;
    })) << "the host never hid the Chat node again";
    EXPECT_EQ (gCurrentMixerHardwareType, HardwareType::None);
}

TEST_F (HostedPlugIn, AToneThroughThePlugInStaysWholeAfterItsPlayerRanLate)
{
    // A player that runs late into the graph's next cycle hands that cycle its audio late, and its
    // tap goes on from its last block. The personal mix must stay whole afterwards: no stretch of
    // every quantum left silent where the mixer read before the late block was there.
    ASSERT_NO_FATAL_FAILURE (enterMixScreenMode());
    hub->getMixScreenProxy().setCrossoverVolume (MixerProxy::mixScreenInputForKnob (olvexMixerKnobTypes::Chat), 0, 0.8f);
    const auto path = file ("mix.wav");
    constexpr size_t frameBytes = 4 * sizeof (float); // the personal mix, then the audience mix
    const pid_t recorder = session->spawn ({ "pw-cat", "--record", "--target", proto::kPersonalAndAudienceMixInUID, "--format", "f32",
                                             "--rate", "48000", "--channels", "4", path });
    auto recorded = [&] { return pipewire_test::fileSize (path) / frameBytes; };
    auto recordedFor = [&] (size_t from, unsigned frames) {
        return waitUntil ([&] {
            settle();
            return recorded() > from + frames;
        });
    };
    ASSERT_TRUE (recordedFor (0, kRate / 10)) << "waited for the recorder's first frames";
    // A new player's tone reaches the personal mix after its start-up, its new tap and the silence
    // already queued before it, which a loaded machine stretches beyond any fixed wait: a stop
    // before it is heard tests nothing (and loses no cycle, so such a try looked clean).
    auto toneHeardSince = [&] (size_t from) {
        const auto samples = pipewire_test::readFloatWav (path, from * 4);
        size_t loud = 0;
        for (size_t i = 0; i < samples.size(); i += 4)
            loud += std::fabs (samples[i]) > 0.15f;
        return loud >= kRate / 20;
    };

    // A player stopped for a quantum and a half misses its cycle's end, or two: the first of them
    // on a new tap is the case. A new player for each try, so one of them misses just one.
    // Every try is judged: under load the graph loses a cycle in nearly every try (the daemon's
    // profiler counts them), and the fault is told from such losses by its pattern (below).
    pipewire_test::Probe losses ("olvex-hosted-test-losses", 0, 0, 0);
    constexpr int kTries = 6;
    std::vector<size_t> afterStops;
    std::vector<uint64_t> lost;
    for (int attempt = 0; attempt < kTries; ++attempt)
    {
        const auto lostBefore = losses.graphLosses();
        pipewire_test::StreamPlayer player ({ "--target", proto::kChatOutUID });
        const size_t started = recorded();
        player.play (pipewire_test::stereoToneSecond (1000), true);
        ASSERT_TRUE (waitUntil ([&] {
            settle();
            return toneHeardSince (started);
        },
                                20000))
            << "waited 20 s for player " << attempt << "'s tone in the personal mix";
        ::kill (player.pid(), SIGSTOP);
        std::this_thread::sleep_for (std::chrono::milliseconds (16)); // the application asks for quanta of 512 frames at 48 kHz
        ::kill (player.pid(), SIGCONT);
        const size_t afterStop = recorded();
        ASSERT_TRUE (recordedFor (afterStop, kRate)) << "waited for a second of the mix after player " << attempt << "'s stop";
        afterStops.push_back (afterStop);
        lost.push_back (losses.graphLosses() - lostBefore);
    }
    Session::end (recorder);

    // Runs of near silence inside the tone (0.2 at 1 kHz: a crossing stays below 0.01 a frame at
    // most), per block of 1024 frames over 800 ms from 50 ms after each stop. A writer behind the
    // readers leaves a stretch of every quantum silent (512 to 1024 frames here): the tone with a
    // hole in every block, on and on; a tap ahead of its cycle's time for good, no tone at all. A
    // loaded machine loses whole cycles here and there (a hole in a block, a few in a row at worst)
    // and may stall the player for a while (blocks without the tone).
    constexpr size_t kBlock = 1024, kBlocks = kRate * 4 / 5 / kBlock, kLongestHoledRun = 9;
    const auto samples = pipewire_test::readFloatWav (path);
    std::vector<float> mix;
    for (size_t i = 0; i + 3 < samples.size(); i += 4)
        mix.push_back (samples[i]);
    for (size_t attempt = 0; attempt < afterStops.size(); ++attempt)
    {
        const size_t from = afterStops[attempt] + kRate / 20, to = from + kBlocks * kBlock;
        ASSERT_GE (mix.size(), to) << "the recording after player " << attempt << "'s stop";
        std::vector<bool> holeIn (kBlocks);
        std::vector<int> loud (kBlocks);
        std::string holes; // where each starts after the window's start, and its length
        for (size_t i = from; i < to;)
        {
            size_t j = i;
            while (j < to && std::fabs (mix[j]) < 0.01f)
                ++j;
            if (j - i >= 4)
            {
                holeIn[(i - from) / kBlock] = true;
                if (holes.size() < 400)
                    holes += " " + std::to_string (i - from) + "+" + std::to_string (j - i);
            }
            loud[(i - from) / kBlock] += std::fabs (mix[i]) > 0.15f;
            i = j + 1;
        }
        size_t toned = 0, holedRun = 0, longestHoledRun = 0;
        std::string pattern; // a block: '#' the tone, 'h' the tone with a hole, '.' no tone
        for (size_t b = 0; b < kBlocks; ++b)
        {
            const bool tone = loud[b] > (int) kBlock / 8;
            toned += tone;
            holedRun = tone && holeIn[b] ? holedRun + 1 : 0;
            longestHoledRun = std::max (longestHoledRun, holedRun);
            pattern += ! tone ? '.' : holeIn[b] ? 'h'
                                                : '#';
        }
        const auto said = [&] {
            return " after player " + std::to_string (attempt) + "'s stop (" + pattern + "; the graph lost " + std::to_string (lost[attempt])
                   + " cycles in the try; holes at frame+length" + holes + ")";
        };
#if ! defined(__SANITIZE_THREAD__) // there the checker slows the callbacks past the graph's clock: holes in every block
        EXPECT_GE (toned, kBlocks / 4) << "the tone in under a quarter of the personal mix's blocks" << said();
        EXPECT_LE (longestHoledRun, kLongestHoledRun) << "a hole in each of " << longestHoledRun << " blocks of the personal mix in a row" << said();
#else
        (void) said, (void) toned, (void) longestHoledRun;
#endif
    }
}
