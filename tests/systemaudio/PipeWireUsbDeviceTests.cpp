// The maker's USB audio devices reached through PipeWire, as the application's lookups and
// captures see them: a private session's Mic and headset nodes carry the build's vendor id, the
// product ids of the maker's tables and serial strings, as udev gives them for real devices.
#include "SpectrumCaptureTestSupport.h"
#include "SystemAudioTestSupport.h"

#include "systemaudio/CoreAudioUtilities.h"
#include "systemaudio/MacAudioDeviceDiscovery.h"
#include "systemaudio/MacMicSerialNumberAndDeviceNameProvider.h"
#include "systemaudio/OlvexDeviceUIDs.h"
#include "systemaudio/OlvexUsbAudioDeviceMatching.h"

#include "../platform/coreaudio/pipewire/PipeWireSession.h"

#include <CoreAudioSim/AudioBackend.h>

#include <algorithm>

using pipewire_test::Session;
using pipewire_test::waitUntil;
namespace ProductId = OlvexUsbAudioDeviceMatching::ProductId;

namespace
{
class PipeWireUsbDevice : public olvex::test::SystemAudioTest
{
protected:
    void SetUp() override
    {
        if (const auto why = Session::skipReason (Session::Guest::theBackend); ! why.empty())
            GTEST_SKIP() << why;
        SystemAudioTest::SetUp();
        session = std::make_unique<Session>();
        ASSERT_TRUE (session->ready()) << "the private PipeWire session did not start";
        std::string error;
        ASSERT_TRUE (casim::startPipeWireBackend (&error, 5000)) << error;
        ASSERT_TRUE (waitUntil ([] {
            casim::waitForPipeWireSync (500);
            return casim::deviceForUID (pipewire_test::kUsbMicUID) != 0 && casim::deviceForUID (pipewire_test::kHeadsetUID) != 0;
        })) << "the session's USB Mic and headset did not appear under their USB audio UIDs";
    }

    void TearDown() override
    {
        if (session == nullptr)
            return;
        casim::stopAudioBackend();
        session.reset();
        SystemAudioTest::TearDown();
    }

    std::unique_ptr<Session> session;
};

bool listed (const std::vector<juce::String>& names, const char* name)
{
    return std::find (names.begin(), names.end(), name) != names.end();
}
} // namespace

TEST_F (PipeWireUsbDevice, TheMakersDevicesAreFoundByTheirSerialsModelsAndLabels)
{
    // Serial to UID, as the application asks for the devices it knows over USB.
    EXPECT_EQ (olvexDeviceSerialNumberToCoreAudioUID (HardwareType::Mic, "PWMIC01"), pipewire_test::kUsbMicUID);
    EXPECT_EQ (olvexDeviceSerialNumberToCoreAudioUID (HardwareType::Headset, "PWHS01"), pipewire_test::kHeadsetUID);
    EXPECT_EQ (usbSerialNumberFromCoreAudioUID (pipewire_test::kHeadsetUID), "PWHS01");
    AudioObjectID mic = kAudioObjectUnknown;
    ASSERT_EQ (getAudioDeviceFromUID (olvexMicSerialNumberToCoreAudioUID ("PWMIC01").get(), &mic), noErr);
    ASSERT_NE (mic, kAudioObjectUnknown);

    // The model UIDs carry the maker's ids.
    const auto headset = casim::deviceForUID (pipewire_test::kHeadsetUID);
    EXPECT_TRUE (OlvexUsbAudioDeviceMatching::modelUidContainsVidPid (getAudioObjectStringProperty (mic, kAudioDevicePropertyModelUID), ProductId::mic));
    EXPECT_TRUE (OlvexUsbAudioDeviceMatching::modelUidIsOlvexHeadsetOrDongle (getAudioObjectStringProperty (headset, kAudioDevicePropertyModelUID)));

    // The device lists label them as the maker's, the headset's two nodes as one device; the name
    // provider then names the Mic by its serial.
    MacMicSerialNumberAndDeviceNameProvider mics;
    EXPECT_EQ (mics.getMicNameForSerialNumber ("PWMIC01"), "") << "no scan has named it yet";
    std::vector<juce::String> inputs, outputs;
    MacAudioDeviceDiscovery::getInputAndOutputAudioDevices (inputs, outputs, false);
    EXPECT_TRUE (listed (inputs, "Microphone (OLVEX Mic)"));
    EXPECT_TRUE (listed (inputs, "Microphone (OLVEX Headset)"));
    EXPECT_TRUE (listed (outputs, "Headphones (OLVEX Headset)"));
    EXPECT_TRUE (listed (outputs, "Headphones")) << "the session's other devices keep their names";
    EXPECT_EQ (mics.getMicNameForSerialNumber ("PWMIC01"), "Microphone (OLVEX Mic)");
    EXPECT_EQ (mics.getMicNameForSerialNumber ("PWMIC02"), "") << "not connected";
}

TEST_F (PipeWireUsbDevice, AToneIntoTheMicsSourceAndOneIntoTheHeadsetShowInTheirCaptures)
{
    using olvex::test::binOf;
    using olvex::test::loudestBin;
    casim::setRealTimeCheck (true);

    // The Mic capture reads the Mic's source node; the session manager links no stream to a
    // source, so the player's port is linked by hand.
    HeadsetMicWasapiCapture mic;
    mic.attach ("OLVEX Mic");
    ASSERT_TRUE (mic.isAttached());
    pipewire_test::StreamPlayer intoMic ({ "-P", "{ node.name=olvex-mic-tone node.autoconnect=false }" });
    intoMic.play (pipewire_test::stereoToneSecond (1000), true);
    EXPECT_TRUE (waitUntil ([&] { return session->run ({ "pw-link", "olvex-mic-tone:output_FL", "test-usb-mic:input_MONO" }) == 0; }))
        << "no link from the player to the Mic's source";
    std::vector<float> spectrum ((size_t) olvex::test::kBins, -140.0f);
    EXPECT_TRUE (waitUntil ([&] {
        mic.getFFT (spectrum.data());
        return loudestBin (spectrum) == binOf (1000.0, 48000.0) && spectrum[(size_t) binOf (1000.0, 48000.0)] > -20.0f;
    })) << "the Mic capture's spectrum did not peak at 1 kHz (its loudest bin: "
        << loudestBin (spectrum) << ")";
    intoMic.end();
    mic.detach();

    // The loopback taps the headset's sink, which a player targets like any application.
    HeadphoneLoopbackCapture loopback;
    loopback.attach ("OLVEX Headset");
    ASSERT_TRUE (loopback.isThreadRunning());
    pipewire_test::StreamPlayer intoHeadset ({ "--target", "test-headset" });
    intoHeadset.play (pipewire_test::stereoToneSecond (3000), true);
    std::vector<float> left ((size_t) olvex::test::kBins, -140.0f), right = left;
    EXPECT_TRUE (waitUntil ([&] {
        return loopback.getChannelSpectrum (0, left.data()) && loopback.getChannelSpectrum (1, right.data())
               && loudestBin (left) == binOf (3000.0, 48000.0) && loudestBin (right) == binOf (3000.0, 48000.0);
    })) << "the loopback's spectra did not peak at 3 kHz in both channels (their loudest bins: "
        << loudestBin (left) << ", "
        << loudestBin (right) << ")";
    intoHeadset.end();
    loopback.detach();

    casim::setRealTimeCheck (false);
    if (casim::realTimeCheckAvailable())
    {
        EXPECT_EQ (casim::realTimeViolations(), 0u) << "a capture's IO procedure locked or allocated";
    }
}
