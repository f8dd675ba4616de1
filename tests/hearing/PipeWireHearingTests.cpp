// A Mic's hearing test and its setup wizard on the machine's devices: a private PipeWire session
// whose null sink carries the Mic's vendor and product ids stands for its headphones.
#include "HearingTestSupport.h"
#include "SetupTestAccess.h"

#include "../platform/coreaudio/pipewire/PipeWireProbe.h"
#include "../platform/coreaudio/pipewire/PipeWireSession.h"

#include "systemaudio/CoreAudioUtilities.h"

#include <CoreAudioSim/AudioBackend.h>

#include <algorithm>
#include <cmath>

using namespace hearing_test;
using pipewire_test::Session;
using pipewire_test::waitUntil;

namespace
{
constexpr const char* micHeadphonesNode = "test-usb-mic-headphones";

class HearingOnPipeWire : public HearingTest
{
protected:
    void SetUp() override
    {
        if (const auto why = Session::skipReason(); ! why.empty())
            GTEST_SKIP() << why;
        simulatedDevices = false;
        HearingTest::SetUp();
        session = std::make_unique<Session>();
        ASSERT_TRUE (session->ready()) << "the private PipeWire session did not start: " << session->problem();
        std::string error;
        ASSERT_TRUE (casim::startPipeWireBackend (&error, 5000)) << error;

        ASSERT_EQ (session->addUsbMicHeadphones (micHeadphonesNode), 0);
        ASSERT_TRUE (waitUntil ([] {
            casim::waitForPipeWireSync (500);
            const auto mic = casim::deviceForUID (pipewire_test::kUsbMicUID);
            OwnedAudioBufferList outputs;
            return mic != 0 && getAudioDeviceStreamConfiguration (mic, kAudioObjectPropertyScopeOutput, outputs) == noErr
                   && channelCountOf (*outputs) == 2;
        })) << "the Mic's headphones as the outputs of its device";
        mic = casim::deviceForUID (pipewire_test::kUsbMicUID);
    }

    void TearDown() override
    {
        if (session == nullptr)
            return;
        casim::setRealTimeCheck (false);
        casim::stopAudioBackend();
        session.reset();
        HearingTest::TearDown();
    }

    std::string file (const std::string& name) const { return session->folder() + "/" + name; }

    /** Plays (under the real-time check) while the recorder records, then ends it once it has
        recorded the sound's frames and half a second more; what it recorded, interleaved. */
    std::vector<float> recordWhile (pid_t recorder, const std::string& name, size_t soundFrames, const std::function<void()>& play)
    {
        casim::setRealTimeCheck (true);
        const auto before = pipewire_test::fileSize (file (name));
        play();
        constexpr size_t frameBytes = 2 * sizeof (float);
        EXPECT_TRUE (waitUntil ([&] { return pipewire_test::fileSize (file (name)) > before + frameBytes * (soundFrames + 24000); }, 15000))
            << "the recorder's frames through the sound and half a second after";
        Session::end (recorder);
        casim::setRealTimeCheck (false);
        if (casim::realTimeCheckAvailable())
        {
            EXPECT_EQ (casim::realTimeViolations(), 0u) << "the IO proc locked or allocated";
        }
        return pipewire_test::readFloatWav (file (name));
    }

    /** Records what reaches the Mic's headphones into a file of the session's folder; 0 when the
        recorder wrote no first frames. */
    pid_t startRecorder (const std::string& name)
    {
        const pid_t recorder = session->spawn ({ "pw-cat", "--record", "--target", micHeadphonesNode, "-P", "{ stream.capture.sink=true }",
                                                 "--format", "f32", "--rate", "48000", "--channels", "2", file (name) });
        const bool recording = waitUntil ([&] { return pipewire_test::fileSize (file (name)) > 4096; });
        EXPECT_TRUE (recording) << "the recorder's first frames";
        return recording ? recorder : 0;
    }

    /** The HAL's volume of the Mic's headphones once the daemon has answered everything sent. */
    float settledVolume()
    {
        casim::waitForPipeWireSync (1000);
        return volumeOf (mic);
    }

    std::unique_ptr<Session> session;
    AudioObjectID mic = 0;
};
} // namespace

TEST_F (HearingOnPipeWire, AMicsTestPlaysOnItsHeadphonesAndHoldsTheirVolume)
{
    setVolume (mic, 0.3f);
    ASSERT_TRUE (waitUntil ([&] { return std::abs (settledVolume() - 0.3f) < 1e-3f; })) << "the user's volume on the node";

    // A round during which the graph lost cycles (the daemon's profiler: xruns, nodes late in their
    // cycle, the recorder's among them) proves nothing about the pips either way: a quantum lost in
    // a gap joins two pips. It runs again, up to eight rounds.
    std::vector<float> heard;
    for (int round = 1;; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        pipewire_test::Probe losses ("olvex-hearing-test-losses", 0, 0, 0);
        const auto name = "heard-" + std::to_string (round) + ".wav";
        const pid_t recorder = startRecorder (name);
        ASSERT_GT (recorder, 0);

        auto engine = makeEngine ("OLVEX Mic");
        engine->startTest();
        ASSERT_TRUE (engine->isRunning());
        EXPECT_EQ (Access::own (*engine).getCurrentDeviceName(), "Headphones (OLVEX Mic)");
        ASSERT_TRUE (Access::pinned (*engine));
        EXPECT_TRUE (waitUntil ([&] { return settledVolume() == 1.0f; })) << "the held volume on the node";

        heard = recordWhile (recorder, name, 30715, [&] { clock.advance (1000); }); // the screening tone, left ear

        // The user's volume comes back with the audio path's teardown.
        engine->stopTest();
        EXPECT_FALSE (Access::pinned (*engine));
        EXPECT_TRUE (waitUntil ([&] { return std::abs (settledVolume() - 0.3f) < 1e-3f; })) << "the user's volume back on the node";
        EXPECT_EQ (casim::ioProcCount (mic), 0u);
        if (losses.graphLosses() == 0 || round == 8)
            break;
    }

    // The pips of 1000 Hz at level 0 (peak 0.2) on the left channel only, none longer than a pip and
    // all within one presentation. Sample-exact lengths are the simulation's tests' business: on a
    // loaded machine the graph or the recorder loses quanta, which shortens pips and gaps.
    float leftPeak = 0.0f, rightPeak = 0.0f;
    std::vector<std::pair<size_t, size_t>> bursts; // first and last loud frame
    for (size_t i = 0; i + 1 < heard.size(); i += 2)
    {
        leftPeak = std::max (leftPeak, std::abs (heard[i]));
        rightPeak = std::max (rightPeak, std::abs (heard[i + 1]));
        if (std::abs (heard[i]) <= 0.01f)
            continue;
        const size_t frame = i / 2;
        if (bursts.empty() || frame - bursts.back().second > 1000)
            bursts.emplace_back (frame, frame);
        bursts.back().second = frame;
    }
    EXPECT_NEAR (leftPeak, 0.2f, 0.005f);
    EXPECT_EQ (rightPeak, 0.0f) << "only the presented ear";
    ASSERT_FALSE (bursts.empty());
    EXPECT_LE (bursts.size(), 3u);
    for (const auto& [first, last] : bursts)
        EXPECT_LT (last - first, 7679u) << "a pip";
    EXPECT_LE (bursts.back().second - bursts.front().first, 30655u + 64u) << "one presentation";
}

TEST_F (HearingOnPipeWire, TheSetupWizardPlaysItsExampleOnTheMicsHeadphonesAndHoldsTheirVolume)
{
    setVolume (mic, 0.3f);
    ASSERT_TRUE (waitUntil ([&] { return std::abs (settledVolume() - 0.3f) < 1e-3f; })) << "the user's volume on the node";
    const pid_t recorder = startRecorder ("example.wav");
    ASSERT_GT (recorder, 0);

    auto wizard = std::make_unique<HearingAssessmentSetup> (std::make_shared<RecordingHost> (HeadphoneEQHost::Mic));
    wizard->setSize (600, 525);
    wizard->goToPage (Page::welcome);
    wizard->prewarmAudioDevice();
    ASSERT_TRUE (workerReported (*wizard));
    ASSERT_TRUE (SetupAccess::deviceOpen (*wizard));
    EXPECT_EQ (SetupAccess::device (*wizard)->getCurrentDeviceName(), "Headphones (OLVEX Mic)");
    EXPECT_TRUE (waitUntil ([&] { return settledVolume() == 1.0f; })) << "the held volume on the node";

    wizard->goToPage (Page::howItWorks);
    const auto heard = recordWhile (recorder, "example.wav", 90'230, [&] { ASSERT_TRUE (click (SetupAccess::playExample (*wizard))); });

    // Pips of 1000 Hz at a peak of 0.2, first on the left, then on the right. Sample-exact lengths
    // are the simulation's tests' business.
    size_t firstLeft = heard.size(), firstRight = heard.size();
    float leftPeak = 0.0f, rightPeak = 0.0f;
    for (size_t i = 0; i + 1 < heard.size(); i += 2)
    {
        leftPeak = std::max (leftPeak, std::abs (heard[i]));
        rightPeak = std::max (rightPeak, std::abs (heard[i + 1]));
        if (std::abs (heard[i]) > 0.01f)
            firstLeft = std::min (firstLeft, i / 2);
        if (std::abs (heard[i + 1]) > 0.01f)
            firstRight = std::min (firstRight, i / 2);
    }
    EXPECT_NEAR (leftPeak, 0.2f, 0.005f);
    EXPECT_NEAR (rightPeak, 0.2f, 0.005f);
    ASSERT_LT (firstLeft, heard.size());
    ASSERT_LT (firstRight, heard.size());
    EXPECT_GT (firstRight, firstLeft + 30'715) << "the right ear after the left one's pips and the pause";

    wizard.reset();
    EXPECT_TRUE (waitUntil ([&] { return std::abs (settledVolume() - 0.3f) < 1e-3f; })) << "the user's volume back on the node";
    EXPECT_EQ (casim::ioProcCount (mic), 0u);
}
