// The device hub over the plug-in that olvex-audio-server hosts, in a private PipeWire session: the
// session, the backend and the host started, the hub in the Mix Screen mode with the given devices
// shown, and torn down in the reverse order.
#pragma once

#include "DeviceHubTestSupport.h"
#include "mixerpages/MixScreenAppAssignmentsUI.h"
#include "support/MessageLoop.h"
#include "systemaudio/MacAudioDeviceDiscovery.h"

#include "../platform/coreaudio/pipewire/PipeWireProbe.h"
#include "../platform/coreaudio/pipewire/PipeWireSession.h"

#include <CoreAudioSim/AudioBackend.h>

#include <cstdio>
#include <string>
#include <utility>
#include <algorithm>
#include <memory>
#include <vector>

struct AudioApplicationDetectionTestAccess
{
    static bool polling (AudioApplicationDetectionThread& detection) { return detection.isTimerRunning(); }
};

class HostedHubTest : public olvex::test::DeviceHubTest
{
protected:
    explicit HostedHubTest (std::vector<std::string> modeDevicesToWaitFor,
                            OlvexDriverEventManager::VirtualDeviceMode modeToSet = OlvexDriverEventManager::mixScreen)
        : modeDevices (std::move (modeDevicesToWaitFor)), mode (modeToSet)
    {
    }

    void SetUp() override
    {
        using pipewire_test::Session;
        if (const auto why = Session::skipReason(); ! why.empty())
            GTEST_SKIP() << why;
        SystemAudioTest::SetUp(); // the computer's devices are the session's, the plug-in the host's
        session = std::make_unique<Session>();
        ASSERT_TRUE (session->ready()) << "the private PipeWire session did not start: " << session->problem();
        std::string error;
        ASSERT_TRUE (casim::startPipeWireBackend (&error, 5000)) << error;
        ASSERT_TRUE (casim::startPlugInHost (OLVEX_AUDIO_SERVER, OLVEX_PLUGIN_BUNDLE, olvex::mixscreen::kCompanionAppBundleID, &error, 10000)) << error;
        hub = OlvexDeviceHubTestAccess::make();
        OlvexDeviceHub::useForControls (hub.get());
        ASSERT_TRUE (initializeHub());
        ASSERT_EQ (hub->setVirtualDeviceMode (mode), 0);
        ASSERT_TRUE (pipewire_test::waitUntil ([&] {
            settle();
            return std::all_of (modeDevices.begin(), modeDevices.end(), [] (const std::string& uid) { return shown (uid); });
        })) << "the mode's devices shown";
        // The pages list the devices, which names them for the routers.
        MacAudioDeviceDiscovery discovery;
        discovery.getListOfCaptureDevices();
        discovery.getListOfRenderDevices();
    }

    void TearDown() override
    {
        if (session == nullptr)
            return;
        OlvexDeviceHub::useForControls (nullptr);
        hub.reset();
        settle();
        casim::stopAudioBackend();
        // Ended before the session, so that what the sanitizer found in it until its end is read.
        EXPECT_TRUE (pipewire_test::Session::endPlugInHost (session->plugInHost())) << "the host did not end on SIGTERM";
        const auto reports = session->sanitizerReports();
        EXPECT_TRUE (reports.empty()) << "the sanitizer's findings in the host:\n"
                                      << reports;
        session.reset();
        SystemAudioTest::TearDown();
    }

    static bool shown (const std::string& uid)
    {
        casim::waitForPipeWireSync (1000);
        const auto device = casim::deviceForUID (uid);
        UInt32 hidden = 2;
        return device != 0 && hal_test::get (device, hal_test::address (kAudioDevicePropertyIsHidden), hidden) == noErr && hidden == 0;
    }

    std::string file (const std::string& name) const { return session->folder() + "/" + name; }

    /** Starts pw-cat recording a sink (what it plays) into a file of the session's folder, stereo
        float at 48 kHz, and waits until it records. */
    pid_t startRecorder (const std::string& sink, const std::string& name)
    {
        std::remove (file (name).c_str());
        const pid_t recording = session->spawn ({ "pw-cat", "--record", "--target", sink, "-P", "{ stream.capture.sink=true }", "--format",
                                                  "f32", "--rate", "48000", "--channels", "2", file (name) });
        EXPECT_TRUE (recorderRecords (file (name))) << "the recorder's first frames on " << sink;
        return recording;
    }

    /** Serving the main queue, waits until a recorder's file holds its first frames (it records
        once it is linked: a tone starts after that). */
    static bool recorderRecords (const std::string& path)
    {
        return pipewire_test::waitUntil ([&] {
            settle();
            return pipewire_test::fileSize (path) > 4096;
        });
    }

    /** Waits until a stereo float recorder went on for a fifth of a second of the graph's time
        past `played` bytes: the path's last buffers. */
    static bool recorderOutlasts (const std::string& path, size_t played, unsigned rate)
    {
        return pipewire_test::waitUntil ([&] {
            settle();
            return pipewire_test::fileSize (path) > played + 2 * sizeof (float) * rate / 5;
        });
    }

    /** Plays the test tone into a device (by UID, as the player's target) while a recorder records
        a sink, and measures what the sink received. */
    pipewire_test::HeardTone playIntoAndRecordSink (const std::string& targetUID, const std::string& sink)
    {
        constexpr unsigned rate = 48000;
        EXPECT_TRUE (pipewire_test::writeFloatWav (file ("tone.wav"), pipewire_test::stereoTestTone(), 2, rate));
        const pid_t recording = startRecorder (sink, "heard.wav");
        const pid_t player = session->spawn ({ "pw-cat", "--playback", "--target", targetUID, "--channels", "2", file ("tone.wav") });
        std::string why;
        EXPECT_TRUE (pipewire_test::Session::playedThrough (
            player, file ("tone.wav"), [] { settle(); }, 15000, &why))
            << "the player of about 2 s did not play it through within 15 s (" << why << "); the graph's links:\n"
            << [&] {
                   std::string links;
                   session->run ({ "pw-link", "--links", "--id" }, &links);
                   return links;
               }();
        EXPECT_TRUE (recorderOutlasts (file ("heard.wav"), pipewire_test::fileSize (file ("heard.wav")), rate))
            << "the recorder's frames after the player ended";
        pipewire_test::Session::end (recording);
        return pipewire_test::measureStereoTone (pipewire_test::readFloatWav (file ("heard.wav")), 0.02f);
    }

    /** Records what a sink receives while something already plays into it, for that many seconds
        of the graph's time, and measures it as the test tone. A recording during which the graph
        lost cycles (the daemon's profiler: xruns, nodes late in their cycle, the recorder's among
        them) proves nothing about the level either way: it is made again, up to eight in all. */
    pipewire_test::HeardTone recordSink (const std::string& sink, double seconds)
    {
        constexpr unsigned rate = 48000;
        pipewire_test::Probe losses ("olvex-hosted-test-losses", 0, 0, 0);
        for (int round = 1;; ++round)
        {
            const auto lostBefore = losses.graphLosses();
            const pid_t recording = startRecorder (sink, "playing.wav");
            EXPECT_TRUE (pipewire_test::waitUntil ([&] {
                settle();
                return pipewire_test::fileSize (file ("playing.wav")) > (size_t) (seconds * rate) * 2 * sizeof (float);
            },
                                                   (int) (seconds * 1000) + 10000))
                << "the recorder's " << seconds << " s on " << sink;
            pipewire_test::Session::end (recording);
            if (losses.graphLosses() == lostBefore || round == 8)
                return pipewire_test::measureStereoTone (pipewire_test::readFloatWav (file ("playing.wav")), 0.02f);
        }
    }

    /** Serving the main queue and the manual clock, lets an application list's detection run poll
        by poll until the list shows a row, at most `cycles` polls. */
    bool rowWithinDetectionCycles (MixScreenAppAssignmentsUI& list, int cycles)
    {
        auto armed = [&] {
            return pipewire_test::waitUntil ([&] {
                settle();
                olvex::test::pumpMessageLoop (5);
                return AudioApplicationDetectionTestAccess::polling (list.getDetection());
            });
        };
        for (int cycle = 0; cycle < cycles && list.getRows().empty(); ++cycle)
        {
            if (! armed())
            {
                ADD_FAILURE() << "waited for the detection to arm its poll, cycle " << cycle;
                return false;
            }
            clock.advance (AudioApplicationDetectionThread::pollIntervalMs);
            if (! armed())
            {
                ADD_FAILURE() << "waited for the detection's poll and delivery, cycle " << cycle;
                return false;
            }
        }
        return ! list.getRows().empty();
    }

    std::unique_ptr<pipewire_test::Session> session;

private:
    std::vector<std::string> modeDevices;
    OlvexDriverEventManager::VirtualDeviceMode mode;
};
