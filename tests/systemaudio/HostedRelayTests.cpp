// The microphone-wrapper relay and a router's input route over the plug-in that olvex-audio-server
// hosts, in a private PipeWire session: sound from the session's own sources reaches the plug-in's
// wrapper node and the headphones. Real sound runs in real time: waits are bounded and follow the
// audio, and levels are compared, as rates are converted on the way.
#include "HostedHubTestSupport.h"
#include "systemaudio/CorvadineAudioRouter.h"
#include "systemaudio/CorvadineMixer.h"
#include "systemaudio/OlvexDeviceUIDs.h"
#include "systemaudio/WrapperStateDictionaries.h"

#include <cmath>
#include <csignal>

using pipewire_test::Session;
using pipewire_test::waitUntil;
namespace proto = olvex::mixscreen;

namespace
{
constexpr unsigned kRate = 48000;

class HostedRelays : public HostedHubTest
{
protected:
    HostedRelays() : HostedHubTest ({ proto::kAux1OutUID }) {}

    /** Plays the test tone into a source's ports (the player's port, the source's) while a recorder
        records a node; what it heard. */
    pipewire_test::HeardTone playAndRecord (const std::vector<std::pair<std::string, std::string>>& into, const std::vector<std::string>& recordFrom)
    {
        EXPECT_TRUE (pipewire_test::writeFloatWav (file ("tone.wav"), pipewire_test::stereoTestTone(), 2, kRate));
        std::vector<std::string> recorder { "pw-cat", "--record", "--format", "f32", "--rate", "48000", "--channels", "2" };
        recorder.insert (recorder.end(), recordFrom.begin(), recordFrom.end());
        recorder.push_back (file ("heard.wav"));
        casim::setRealTimeCheck (true);
        const pid_t recording = session->spawn (recorder);
        EXPECT_TRUE (recorderRecords (file ("heard.wav"))) << "the recorder's first frames";
        // The session manager links no stream to a source: the player's ports are linked by hand.
        const pid_t player = session->spawn ({ "pw-cat", "--playback", "-P", "{ node.name=olvex-tone node.autoconnect=false }", "--channels", "2",
                                               file ("tone.wav") });
        for (auto& [from, to] : into)
            EXPECT_TRUE (waitUntil ([&] { return session->run ({ "pw-link", "olvex-tone:" + from, to }) == 0; })) << "no link to " << to;
        std::string why;
        // The relays answer the graph's changes on the main queue.
        EXPECT_TRUE (Session::playedThrough (
            player, file ("tone.wav"), [] { settle(); }, 15000, &why))
            << "the player did not finish: " << why;
        EXPECT_TRUE (recorderOutlasts (file ("heard.wav"), pipewire_test::fileSize (file ("heard.wav")), kRate))
            << "the recorder's frames after the player ended";
        Session::end (recording);
        casim::setRealTimeCheck (false);
        if (casim::realTimeCheckAvailable())
        {
            EXPECT_EQ (casim::realTimeViolations(), 0u) << "an IO path of the application locked or allocated";
        }
        return pipewire_test::measureStereoTone (pipewire_test::readFloatWav (file ("heard.wav")), 0.02f);
    }
};
} // namespace

TEST_F (HostedRelays, AToneOnTheMicsSourceReachesARecorderOfItsWrapper)
{
    // The session's Mic node under the UID of the Mic of serial PWMIC01.
    auto state = createMicAndStudioWrapperDriverStateDictionary (true, "MIC1", "Session Mic");
    hub->OlvexMicWrapperEnable (state.get(), olvex::cf::makeString (micWrapperRelayUID ("PWMIC01")).get(),
                                olvexMicSerialNumberToCoreAudioUID ("PWMIC01").get());
    const auto wrapper = micWrapperDeviceUID ("MIC1", "IN");
    auto& slot = OlvexDeviceHubTestAccess::micSlot (*hub, 0);
    ASSERT_NE (slot.relay, nullptr);
    ASSERT_TRUE (waitUntil ([&] {
        settle();
        return shown (wrapper) && slot.relay->isRunning();
    })) << "the wrapper shown and its relay started by the device-list change";

    const auto heard = playAndRecord ({ { "output_FL", "test-usb-mic:input_MONO" } }, { "--target", wrapper });
    ASSERT_TRUE (heard.heard) << "the tone did not reach the wrapper";
    EXPECT_NEAR (heard.loudestRms, 0.5 / std::sqrt (2.0), 0.02) << "the Mic's one channel on both of the wrapper's, unchanged";
}

TEST_F (HostedRelays, ALineInRoutedIntoAux1IsHeardOnTheHeadphonesAtTheCrosspointsGain)
{
    CorvadineMixer mixer ("Mix Screen", HardwareType::MixScreen);
    mixer.setInputVolume (olvexMixerKnobTypes::Aux1, 0.8f, mixerRecordingDevice::PersonalMix, volumeSources::userChange); // gain 0.8^4
    CorvadineAudioRouter router (HardwareType::MixScreen);
    ASSERT_EQ (router.startRoutingInputDeviceToMixerPlaybackDevice ("Line In", "Aux 1"), IAudioRouter::routed);
    ASSERT_EQ (router.startRoutingOutputMixToListeningDevice (mixerRecordingDevice::PersonalMix, "Headphones"), "Headphones");
    ASSERT_TRUE (waitUntil ([&] {
        settle();
        return hub->getMixScreenListeningRelay().hasRelay() && hub->getMixerInputRelays().back()->isRunning();
    })) << "the listening relay and the line input's relay";

    const auto heard = playAndRecord ({ { "output_FL", "test-line-in:input_FL" }, { "output_FR", "test-line-in:input_FR" } }, { "--target", "test-headphones", "-P", "{ stream.capture.sink=true }" });
    ASSERT_TRUE (heard.heard) << "the line input did not reach the headphones";
    EXPECT_NEAR (heard.loudestRms, std::pow (0.8, 4.0) * 0.5 / std::sqrt (2.0), 0.02);
}
