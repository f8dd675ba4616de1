// The microphone test on the machine's devices: a private PipeWire session whose null source and
// sink carry a Mic's vendor and product ids and serial stand for the Mic's own audio device, which
// the duplex unit opens by its UID and the spectrum capture finds by its name. Real sound runs in real time: waits are bounded and follow the
// recorders' files.

#include "../platform/coreaudio/pipewire/PipeWireSession.h"
#include "MicDevicePagesTestSupport.h"

#include "micpages/AudioProcess.h"
#include "micpages/EQPlotCalculator.h"
#include "micpages/HeadsetEQUI.h"
#include "micpages/MicVoiceEQParameterAdapter.h"
#include "systemaudio/HeadsetMicWasapiCapture.h"
#include "ui/UiTestHelpers.h"
#include "systemaudio/AUHALRestartableWrapper.h"
#include "systemaudio/CoreAudioUtilities.h"
#include "systemaudio/HubDuplexUnit.h"

#include <CoreAudioSim/AudioBackend.h>
#include <CoreAudioSim/Simulation.h>

#include <cmath>

using pipewire_test::Session;
using pipewire_test::waitUntil;

namespace
{
constexpr const char* micHeadphonesNode = "test-usb-mic-headphones";

struct SessionMic : IASIODeviceNameProvider
{
    juce::String getASIODeviceNameForSN (const juce::String& serial) override { return serial == "PWMIC01" ? pipewire_test::kUsbMicUID : ""; }
};

/** The system audio's microphone capture, as the program installs it. */
struct SystemCaptures : olvex::ISpectrumCaptureFactory
{
    std::unique_ptr<olvex::IMicSpectrumCapture> createMicSpectrumCapture() override { return std::make_unique<HeadsetMicWasapiCapture>(); }
};

/** The grid frequency of the loudest point of the plot's spectrum. */
float peakFrequency (HeadsetEQPlot& plot)
{
    static const EQPlotCalculator grid;
    const auto& levels = plot.getSpectrumLevels();
    size_t loudest = 0;
    for (size_t i = 0; i < levels.size(); i += 2)
        if (levels[i] > levels[loudest])
            loudest = i;
    return grid.frequencies[loudest];
}

class TestRecordingOnPipeWire : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto why = Session::skipReason(); ! why.empty())
            GTEST_SKIP() << why;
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
        })) << "the Mic's source and sink as one device";
    }

    void TearDown() override
    {
        if (session == nullptr)
            return;
        page.reset();
        process.reset();
        olvex::ISpectrumCaptureFactory::install (nullptr);
        casim::setRealTimeCheck (false);
        casim::stopAudioBackend();
        session.reset();
    }

    std::string file (const std::string& name) const { return session->folder() + "/" + name; }
    size_t frames (const std::string& name) const { return pipewire_test::fileSize (file (name)) / (2 * sizeof (float)); }

    std::unique_ptr<Session> session;
    AUHALRestartableWrapper wrapper;
    olvex::systemaudio::HubDuplexUnit unit { wrapper };
    SessionMic audioDevices;
    std::shared_ptr<MicParameterInterface> slot;
    std::unique_ptr<AudioProcess> process;
    SystemCaptures captures;
    olvex::test::SharedLookAndFeel shared;
    std::shared_ptr<HeadsetParameterInterface> voiceEQDevice;
    std::unique_ptr<HeadsetEQUI> page;
};
} // namespace

TEST_F (TestRecordingOnPipeWire, AToneIntoTheMicsSourcePeaksOnTheVoiceEqPlotIsRecordedAndPlaysBackIntoItsSink)
{
    casim::setRealTimeCheck (true);
    olvex::ISpectrumCaptureFactory::install (&captures);
    process = std::make_unique<AudioProcess> (slot, nullptr, &audioDevices, "OLVEX Mic", unit);
    // The voice EQ page, which attaches the Mic's spectrum capture as it is shown.
    voiceEQDevice = std::make_shared<MicVoiceEQParameterAdapter> (slot);
    page = std::make_unique<HeadsetEQUI> (voiceEQDevice, process.get(), &shared.lnf);
    page->setSize (1000, 400);
    page->setVisible (true);
    EXPECT_TRUE (process->isFFTSourceActive()) << "the capture attached to the Mic";
    process->setActiveDeviceSN ("PWMIC01", false);
    ASSERT_TRUE (wrapper.hasUnit()) << "the unit on the Mic's UID";
    auto& take = *process->getActiveCallback();
    EXPECT_EQ (take.getCapacity(), 480000) << "ten seconds at the device's 48 kHz";

    // The take: the test tone played into the Mic's source (its ports linked by hand, as the
    // session manager links no stream to a source).
    ASSERT_TRUE (pipewire_test::writeFloatWav (file ("tone.wav"), pipewire_test::stereoTestTone(), 2, 48000));
    take.recordClicked();
    const pid_t player = session->spawn ({ "pw-cat", "--playback", "-P", "{ node.name=olvex-tone node.autoconnect=false }", "--channels", "2",
                                           file ("tone.wav") });
    EXPECT_TRUE (waitUntil ([&] { return session->run ({ "pw-link", "olvex-tone:output_FL", "test-usb-mic:input_MONO" }) == 0; }))
        << "no link into the Mic's source";
    EXPECT_TRUE (waitUntil ([&] {
        page->update (0.0f, 0.0f);
        const auto f = peakFrequency (page->getPlot());
        return f > 900.0f && f < 1100.0f;
    })) << "the tone's peak on the voice EQ plot's spectrum (now at " << peakFrequency (page->getPlot()) << " Hz)";
    std::string why;
    EXPECT_TRUE (Session::playedThrough (player, file ("tone.wav"), nullptr, 15000, &why)) << "the player did not finish: " << why;
    EXPECT_TRUE (waitUntil ([&] { return take.getPosition() > 48000 * 5 / 2; })) << "the take's frames after the tone";
    take.recordClicked();
    ASSERT_GT (take.getRecordedLength(), 48000 * 2);

    // Played back in a loop, heard on the Mic's sink (its monitor).
    const pid_t recorder = session->spawn ({ "pw-cat", "--record", "--target", micHeadphonesNode, "-P", "{ stream.capture.sink=true }",
                                             "--format", "f32", "--rate", "48000", "--channels", "2", file ("heard.wav") });
    ASSERT_TRUE (waitUntil ([&] { return frames ("heard.wav") > 1024; })) << "the recorder's first frames";
    take.playClicked();
    const auto before = frames ("heard.wav");
    EXPECT_TRUE (waitUntil ([&] { return frames ("heard.wav") > before + (size_t) take.getRecordedLength() + 24000; }, 15000))
        << "the recorder's frames through the take and half a second more";
    take.playClicked();
    Session::end (recorder);
    EXPECT_FALSE (take.isPlaying());

    const auto heard = pipewire_test::measureStereoTone (pipewire_test::readFloatWav (file ("heard.wav")), 0.02f);
    ASSERT_TRUE (heard.heard) << "the take did not reach the Mic's sink";
    // Levels only: a loaded machine loses quanta on the way in or out, which spoils the tone's
    // shape for a window, never its loudest level.
    EXPECT_NEAR (heard.loudestRms, 0.5 / std::sqrt (2.0), 0.02) << "the Mic's one channel, unchanged";
    if (casim::realTimeCheckAvailable())
    {
        EXPECT_EQ (casim::realTimeViolations(), 0u) << "the recorder locked or allocated";
    }
}
