// The device hub over the real plug-in loaded by the simulated audio server, with the computer's
// own devices beside it, the main queue drained by the test and its delayed calls on a manual clock.
#pragma once

#include "SystemAudioTestSupport.h"
#include "support/ManualClock.h"

#include "systemaudio/OlvexDeviceHub.h"

#include <CoreAudioSim/PlugInServer.h>
#include <OlvexMixScreenProtocol.h>
#include <dispatch/dispatch_testing.h>
#include <os/log_capture.h>

#include <memory>
#include <string>

struct OlvexDeviceHubTestAccess
{
    static std::unique_ptr<OlvexDeviceHub> make() { return std::unique_ptr<OlvexDeviceHub> (new OlvexDeviceHub()); }
    static bool initialize (OlvexDeviceHub& hub) { return hub.initialize(); }
    static MacMixerRelay* mixScreenMixer (OlvexDeviceHub& hub) { return hub.mixScreenMixerRelay.get(); }
    static MacMixerRelay* mixMixer (OlvexDeviceHub& hub) { return hub.mixMixerRelay.get(); }
    static std::unique_ptr<MacMixerRelay>& slot (OlvexDeviceHub& hub, bool mixScreen)
    {
        return mixScreen ? hub.mixScreenMixerRelay : hub.mixMixerRelay;
    }
    static const std::string& savedUserOutput (OlvexDeviceHub& hub) { return hub.savedUserOutputUID; }
    static OlvexDeviceHub::RecreatableMacMicRelayWithDriverState& micSlot (OlvexDeviceHub& hub, int index)
    {
        return hub.micWrapperSlots[(size_t) index];
    }
    static OlvexDeviceHub::RecreatableMacStudioLinkRelayWithDriverState& linkSlot (OlvexDeviceHub& hub, int type)
    {
        return hub.studioLinkSlots[(size_t) type];
    }
};

namespace olvex::test
{

inline constexpr Float64 kPlugInRate = 96000.0;
inline constexpr UInt32 kServerFrames = 512;
inline constexpr const char* kHeadphones = "usb-headphones-7a31";
inline constexpr const char* kSpeakers = "builtin-speakers";
inline constexpr const char* kLineInUID = "line-in-2c90";

/** Messages that begin with a text. */
inline int countLogged (const olvex::oslog::Capture& log, const std::string& prefix)
{
    int n = 0;
    for (auto& message : log.messages())
        n += message.rfind (prefix, 0) == 0 ? 1 : 0;
    return n;
}
inline bool logged (const olvex::oslog::Capture& log, const std::string& prefix)
{
    return countLogged (log, prefix) > 0;
}

/** The plug-in loaded, the computer's devices present, the application as its companion, and a hub
    of the test's own (the process-wide one would outlive each test's audio system). */
class DeviceHubTest : public SystemAudioTest
{
protected:
    void SetUp() override
    {
        SystemAudioTest::SetUp();
        loadTable ("computer-audio");
        std::string error;
        ASSERT_TRUE (casim::loadPlugIn (OLVEX_PLUGIN_BUNDLE, &error)) << error;
        casim::setHostProcessBundleID (olvex::mixscreen::kCompanionAppBundleID);
        casim::setRealTimeCheck (true);
        settle();
        hub = OlvexDeviceHubTestAccess::make();
    }

    void TearDown() override
    {
        hub.reset();
        settle();
        casim::setRealTimeCheck (false);
        EXPECT_EQ (casim::realTimeViolations(), 0u) << "an IO path locked or allocated";
        SystemAudioTest::TearDown();
    }

    /** Delivers what the audio system announced and runs what that queued on the main queue. */
    static void settle()
    {
        for (int round = 0; round < 4; ++round)
        {
            ASSERT_TRUE (casim::waitForNotifications());
            if (olvex::dispatch::drainMainQueue() == 0 && olvex::dispatch::pendingMainQueueBlocks() == 0)
                return;
        }
    }

    bool initializeHub()
    {
        const bool ok = OlvexDeviceHubTestAccess::initialize (*hub);
        settle();
        return ok;
    }

    std::shared_ptr<casim::ClientProcess> client (const std::string& bundleID)
    {
        auto made = casim::startClientProcess (nextPid++, bundleID);
        EXPECT_NE (made, nullptr);
        return made;
    }

    static std::string defaultOutputUID()
    {
        AudioObjectID device = 0;
        EXPECT_EQ (hal_test::get (kAudioObjectSystemObject, hal_test::address (kAudioHardwarePropertyDefaultOutputDevice), device), noErr);
        return hal_test::getString (device, kAudioDevicePropertyDeviceUID);
    }

    static void setDefaultOutput (const std::string& uid)
    {
        const auto device = casim::deviceForUID (uid);
        ASSERT_EQ (hal_test::set (kAudioObjectSystemObject, hal_test::address (kAudioHardwarePropertyDefaultOutputDevice), device), noErr);
    }

    /** Runs the timeline for a number of server buffers at the plug-in's rate. */
    static void run (int buffers) { casim::advanceFrames ((uint64_t) buffers * kServerFrames, kPlugInRate); }

    /** What a device of the computer plays over that many server buffers. */
    static casim::Recording record (const std::string& uid, int buffers)
    {
        EXPECT_TRUE (casim::startRecording (uid, (uint32_t) buffers * kServerFrames));
        run (buffers + 1);
        return casim::recording (uid);
    }

    /** Nothing but zeros after the first buffers (a relay's start). */
    static bool isSilent (const casim::Recording& rec)
    {
        for (auto& channel : rec.channels)
            for (size_t i = 4 * kServerFrames; i < channel.size(); ++i)
                if (channel[i] != 0.0f)
                    return false;
        return ! rec.channels.empty();
    }

    /** The computer's "Line In" (computer-audio table) at the plug-in's rate, so its samples pass
        the routes unchanged, playing the signal on every channel. */
    static ::testing::AssertionResult playOnLineIn (const casim::Signal& signal)
    {
        auto line = casim::stereoDevice ("Line In", kLineInUID);
        line.output.streams = {};
        line.input.volume = casim::VolumeControls::None;
        line.output.volume = casim::VolumeControls::None;
        line.input.hasMute = false;
        line.sampleRate = kPlugInRate;
        if (! casim::updateDevice (line) || ! casim::setInputSignal (kLineInUID, -1, signal))
            return ::testing::AssertionFailure() << "the line input could not be set";
        return ::testing::AssertionSuccess();
    }

    ManualClock clock;
    std::unique_ptr<OlvexDeviceHub> hub;
    pid_t nextPid = 6000;
};

} // namespace olvex::test
