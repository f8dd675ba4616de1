// The device hub over the plug-in that olvex-audio-server hosts, in a private PipeWire session: the
// session, the backend and the host started, the hub in the Mix Screen mode with the given devices
// shown, and torn down in the reverse order.
#pragma once

#include "DeviceHubTestSupport.h"
#include "systemaudio/MacAudioDeviceDiscovery.h"

#include "../platform/coreaudio/pipewire/PipeWireSession.h"

#include <CoreAudioSim/AudioBackend.h>

#include <cstdio>
#include <string>
#include <utility>
#include <algorithm>
#include <memory>
#include <vector>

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
        if (const auto why = Session::skipReason (Session::Guest::thePlugInHost); ! why.empty())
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
        session.reset(); // ends the host with the rest of the session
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
        std::remove (file ("heard.wav").c_str());
        const pid_t recording = session->spawn ({ "pw-cat", "--record", "--target", sink, "-P", "{ stream.capture.sink=true }", "--format",
                                                  "f32", "--rate", "48000", "--channels", "2", file ("heard.wav") });
        EXPECT_TRUE (recorderRecords (file ("heard.wav"))) << "the recorder's first frames on " << sink;
        const pid_t player = session->spawn ({ "pw-cat", "--playback", "--target", targetUID, "--channels", "2", file ("tone.wav") });
        EXPECT_TRUE (pipewire_test::waitUntil ([&] {
            settle();
            return pipewire_test::Session::ended (player, 50);
        },
                                               15000))
            << "the player did not finish";
        EXPECT_TRUE (recorderOutlasts (file ("heard.wav"), pipewire_test::fileSize (file ("heard.wav")), rate))
            << "the recorder's frames after the player ended";
        pipewire_test::Session::end (recording);
        return pipewire_test::measureStereoTone (pipewire_test::readFloatWav (file ("heard.wav")), 0.02f);
    }

    std::unique_ptr<pipewire_test::Session> session;

private:
    std::vector<std::string> modeDevices;
    OlvexDriverEventManager::VirtualDeviceMode mode;
};
