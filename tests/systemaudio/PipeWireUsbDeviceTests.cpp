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
#include "systemaudio/SystemAudioControl.h"

#include "../micpages/VoiceEqTestSupport.h"
#include "headphonepages/HeadsetHeadphoneEQLevelsPanel.h"
#include "micpages/HeadsetMicSetupTab.h"
#include "ui/UiTestHelpers.h"

#include "../platform/coreaudio/pipewire/PipeWireSession.h"

#include <CoreAudioSim/AudioBackend.h>

#include <algorithm>

using pipewire_test::Session;
using pipewire_test::waitUntil;
namespace ProductId = OlvexUsbAudioDeviceMatching::ProductId;

namespace
{
// Gives each test a private PipeWire session with the audio backend running on it, and does not
// let the body start until both USB devices can be looked up.
class PipeWireUsbDevice : public olvex::test::SystemAudioTest
{
protected:
    void SetUp() override
    {
        // Skips before anything is set up. GoogleTest still calls TearDown after a skip, which is
        // why that method tests the session pointer first.
        if (const auto why = Session::skipReason(); ! why.empty())
            GTEST_SKIP() << why;
        SystemAudioTest::SetUp();
        session = std::make_unique<Session>();
        ASSERT_TRUE (session->ready()) << "the private PipeWire session did not start";
        std::string error;
        ASSERT_TRUE (casim::startPipeWireBackend (&error, 5000)) << error;
        // The nodes reach the backend asynchronously, and deviceForUID gives 0 until they have.
        // Without this wait the first lookups of a test would depend on timing.
        ASSERT_TRUE (waitUntil ([] {
            casim::waitForPipeWireSync (500);
            return casim::deviceForUID (pipewire_test::kUsbMicUID) != 0 && casim::deviceForUID (pipewire_test::kHeadsetUID) != 0;
        })) << "the session's USB Mic and headset did not appear under their USB audio UIDs";
    }

    void TearDown() override
    {
        // No session means that the base SetUp did not run either, so its TearDown is left out
        // too.
        if (session == nullptr)
            return;
        // The backend is a client of the session, so it stops before the session it is connected
        // to goes away.
        casim::stopAudioBackend();
        session.reset();
        SystemAudioTest::TearDown();
    }

    std::unique_ptr<Session> session;
};

bool listed (const std::vector<juce::String>& names, const char* name)
{
    // Compares whole names, so "Headphones" is not satisfied by "Headphones (OLVEX Headset)". The
    // check on the session's other devices depends on that.
    return std::find (names.begin(), names.end(), name) != names.end();
}
} // namespace

// Goes from serial to UID to device, then from the model UID to the product, and last to the
// labels in the device lists, which is the route the application takes to recognise a device.
TEST_F (PipeWireUsbDevice, TheMakersDevicesAreFoundByTheirSerialsModelsAndLabels)
{
    // Serial to UID, as the application asks for the devices it knows over USB.
    EXPECT_EQ (olvexDeviceSerialNumberToCoreAudioUID (HardwareType::Mic, "PWMIC01"), pipewire_test::kUsbMicUID);
    EXPECT_EQ (olvexDeviceSerialNumberToCoreAudioUID (HardwareType::Headset, "PWHS01"), pipewire_test::kHeadsetUID);
    EXPECT_EQ (usbSerialNumberFromCoreAudioUID (pipewire_test::kHeadsetUID), "PWHS01");
    AudioObjectID mic = kAudioObjectUnknown;
    ASSERT_EQ (getAudioDeviceFromUID (olvexMicSerialNumberToCoreAudioUID ("PWMIC01").get(), &mic), noErr);
    // Checked apart from the status, because in Core Audio a UID lookup can succeed and still give
    // kAudioObjectUnknown when no device has that UID.
    ASSERT_NE (mic, kAudioObjectUnknown);

    // The model UIDs carry the maker's ids.
    const auto headset = casim::deviceForUID (pipewire_test::kHeadsetUID);
    EXPECT_TRUE (OlvexUsbAudioDeviceMatching::modelUidContainsVidPid (getAudioObjectStringProperty (mic, kAudioDevicePropertyModelUID), ProductId::mic));
    EXPECT_TRUE (OlvexUsbAudioDeviceMatching::modelUidIsOlvexHeadsetOrDongle (getAudioObjectStringProperty (headset, kAudioDevicePropertyModelUID)));

    // The device lists label them as the maker's, the headset's two nodes as one device; the name
    // provider then names the Mic by its serial.
    MacMicSerialNumberAndDeviceNameProvider mics;
    // Has to come before the scan below. The provider learns names from that scan, so the same
    // question gives an empty string here and the label afterwards.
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

// Plays tones into three places and looks for them in the captures: the Mic's source for the
// microphone capture, then the Mic's and the headset's sinks for the loopback. A tone counts as
// found when the loudest bin of the spectrum is the bin of its frequency.
TEST_F (PipeWireUsbDevice, TonesIntoTheMicsSourceTheMicsSinkAndTheHeadsetShowInTheirCaptures)
{
    using olvex::test::binOf;
    using olvex::test::loudestBin;
    const int bin1k = binOf (1000.0, 48000.0);
    // Switched on before the first capture starts, so that the IO procedures of all three captures
    // are watched. The verdict is read at the end of the test.
    casim::setRealTimeCheck (true);

    // The Mic capture reads the Mic's source node; the session manager links no stream to a
    // source, so the player's port is linked by hand.
    HeadsetMicWasapiCapture mic;
    mic.attach ("OLVEX Mic");
    ASSERT_TRUE (mic.isAttached());
    pipewire_test::StreamPlayer intoMic ({ "-P", "{ node.name=olvex-mic-tone node.autoconnect=false }" });
    intoMic.play (pipewire_test::stereoToneSecond (1000), true);
    // The player's port exists only some time after the player starts, so the link command is
    // repeated until it exits with 0.
    EXPECT_TRUE (waitUntil ([&] { return session->run ({ "pw-link", "olvex-mic-tone:output_FL", "test-usb-mic:input_MONO" }) == 0; }))
        << "no link from the player to the Mic's source";
    // Starts at a floor of -140, so a peak can't be there before the capture has delivered one.
    std::vector<float> spectrum ((size_t) olvex::test::kBins, -140.0f);
    EXPECT_TRUE (waitUntil ([&] {
        mic.getFFT (spectrum.data());
        // The level is required as well as the bin, since in near silence the loudest bin may be
        // the right one by chance.
        return loudestBin (spectrum) == bin1k && spectrum[(size_t) bin1k] > -20.0f;
    })) << "the Mic capture's spectrum did not peak at 1 kHz (its loudest bin: "
        << loudestBin (spectrum) << ")";
    intoMic.end();
    mic.detach();

    // The Mic's headphone output: a null sink with the Mic's USB properties joins its device.
    char vendor[8];
    // For a 16-bit id the text is "0x" and four digits, 6 characters, and with the terminator 7 of
    // the 8 bytes.
    std::snprintf (vendor, sizeof (vendor), "0x%04x", (unsigned) (OLVEX_USB_VENDOR_ID));
    // The vendor and product ids and the serial tie this sink to the Mic that is already there.
    // object.linger keeps the node alive after pw-cli exits; without it the sink would vanish with
    // the command that made it.
    ASSERT_EQ (session->run ({ "pw-cli", "create-node", "adapter",
                               std::string ("{ factory.name=support.null-audio-sink node.name=test-usb-mic-out media.class=Audio/Sink "
                                            "audio.position=[ FL FR ] audio.rate=48000 device.bus=usb device.vendor.id=")
                                   + vendor
                                   + " device.product.id=0x0001 device.vendor.name=OLVEX device.product.name=\"OLVEX Mic\" "
                                     "device.serial=OLVEX_OLVEX_Mic_PWMIC01B priority.session=100 object.linger=true "
                                     "session.suspend-timeout-seconds=0 node.pause-on-idle=false }" }),
               0);
    // Until the sink has joined, the Mic has no two-channel output for the loopback to tap. The
    // buffer list is made inside the lambda, so each attempt reads the configuration afresh.
    EXPECT_TRUE (waitUntil ([] {
        casim::waitForPipeWireSync (500);
        OwnedAudioBufferList outputs;
        return getAudioDeviceStreamConfiguration (casim::deviceForUID (pipewire_test::kUsbMicUID), kAudioObjectPropertyScopeOutput, outputs)
                   == noErr
               && channelCountOf (*outputs) == 2;
    })) << "the Mic's sink did not join its device as its output";

    // The loopback taps a sink, which a player targets like any application.
    struct Case
    {
        // The part of the device name that attach() looks for, whereas the player is aimed at the
        // sink by its node name.
        const char* fragment;
        const char* sink;
        unsigned frequency;
    };
    // The two cases use different tones, 1000 and 3000 Hz, so sound left over from the Mic can't
    // pass for the headset's.
    for (const Case c : { Case { "OLVEX Mic", "test-usb-mic-out", 1000 }, Case { "OLVEX Headset", "test-headset", 3000 } })
    {
        SCOPED_TRACE (c.fragment);
        HeadphoneLoopbackCapture loopback;
        loopback.attach (c.fragment);
        ASSERT_TRUE (loopback.isThreadRunning());
        pipewire_test::StreamPlayer player ({ "--target", c.sink });
        player.play (pipewire_test::stereoToneSecond (c.frequency), true);
        const int bin = binOf (c.frequency, 48000.0);
        std::vector<float> left ((size_t) olvex::test::kBins, -140.0f), right = left;
        EXPECT_TRUE (waitUntil ([&] {
            // A channel without a spectrum yet makes the condition false and the wait goes on.
            // Both channels have to peak, so a loopback that carried one side alone would fail.
            return loopback.getChannelSpectrum (0, left.data()) && loopback.getChannelSpectrum (1, right.data()) && loudestBin (left) == bin
                   && loudestBin (right) == bin;
        })) << "the loopback's spectra did not peak at "
            << c.frequency << " Hz in both channels (their loudest bins: " << loudestBin (left)
            << ", " << loudestBin (right) << ")";
        player.end();
        loopback.detach();
    }

    casim::setRealTimeCheck (false);
    // Where the check can't be made, a count of zero would prove nothing, so it isn't looked at.
    if (casim::realTimeCheckAvailable())
    {
        EXPECT_EQ (casim::realTimeViolations(), 0u) << "a capture's IO procedure locked or allocated";
    }
}

// Tests the link in both directions: moving the monitor slider sets the node's volume, and
// changing the node from outside moves the slider.
TEST_F (PipeWireUsbDevice, TheHeadsetTabsLinkedMonitorSetsTheHeadsetNodesVolumeAndFollowsIt)
{
    ISystemAudioOutputControl::install (&SystemAudioControlFactory::instance());
    olvex::test::SharedLookAndFeel shared;
    auto headset = std::make_shared<olvex::test::RecordingHeadset>();
    // Turns the level link on before the tab is built, as the test concerns the monitor in its
    // linked state.
    headset->hold ((unsigned) HeadsetAudioParameters::LevelLink, 1);
    // Declared outside the inner block, like the headset and the look-and-feel, so that all three
    // outlive the tab that uses them.
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    {
        HeadsetMicSetupTab tab (slot, &shared.lnf);
        tab.setSize (700, 240);
        tab.setVisible (true);
        EXPECT_EQ (tab.getChosenEndpointName(), "Headphones (OLVEX Headset)")
            << tab.getAttachedEndpointNames().joinIntoString (", ");

        const auto device = casim::deviceForUID (pipewire_test::kHeadsetUID);
        auto nodeVolume = [device] (AudioObjectPropertyElement element) {
            // The status of the read is ignored, so the value starts at -1, outside the scalar
            // range of 0 to 1. A failed read then can't satisfy the comparison.
            Float32 volume = -1.0f;
            UInt32 size = sizeof (volume);
            const AudioObjectPropertyAddress a { kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, element };
            AudioObjectGetPropertyData (device, &a, 0, nullptr, &size, &volume);
            return volume;
        };
        auto& monitor = tab.getPanel().micMonitorSlider;
        monitor.setValue (-14.5, juce::sendNotificationSync);
        // The change has to travel to PipeWire and back, hence the sync in each attempt. A slider
        // value of -14.5 is expected to arrive as 0.5, within a thousandth.
        EXPECT_TRUE (waitUntil ([&] {
            casim::waitForPipeWireSync (500);
            return std::abs (nodeVolume (1) - 0.5f) < 1e-3f;
        })) << "the node's volume after the monitor moved: "
            << nodeVolume (1);

        // The node's volume changed from outside (as a desktop mixer would): the monitor follows.
        ASSERT_EQ (session->run ({ "pw-cli", "set-param", "test-headset", "Props", "{ channelVolumes = [ 0.0156, 0.0156 ] }" }), 0)
            << "pw-cli could not set the node's volume";
        // Waits with the message loop running, so that the tab can take in the change and move its
        // slider. The limit of -20 lies below the -14.5 set earlier, so the condition can't hold
        // until the slider has moved.
        EXPECT_TRUE (olvex::test::runMessageLoopUntil ([&] { return monitor.getValue() < -20.0; }, 10000))
            << "the monitor did not follow the node's volume; it reads " << monitor.getValue() << ", the node "
            << nodeVolume (1);
    }
    // Takes the real control out again after the block has destroyed the tab, so that no component
    // is left using it and later tests don't inherit it.
    ISystemAudioOutputControl::install (nullptr);
}

// The headphone panel's counterpart, in one direction: the slider counts in percent of the node's
// scalar volume, so 37 has to arrive as 0.37.
TEST_F (PipeWireUsbDevice, TheHeadphoneLevelSetsTheHeadsetNodesVolume)
{
    ISystemAudioOutputControl::install (&SystemAudioControlFactory::instance());
    olvex::test::SharedLookAndFeel shared;
    auto headset = std::make_shared<olvex::test::RecordingHeadset>();
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    {
        HeadsetHeadphoneEQLevelsPanel panel (slot, &shared.lnf);
        panel.setSize (200, 110);
        // Activation comes before the endpoint is read, and deactivation at the end of the block
        // has to detach it again.
        panel.setActive (true);
        EXPECT_EQ (panel.getEndpoints().getChosenName(), "Headphones (OLVEX Headset)")
            << panel.getEndpoints().getNames().joinIntoString (", ");

        const auto device = casim::deviceForUID (pipewire_test::kHeadsetUID);
        auto nodeVolume = [device] {
            Float32 volume = -1.0f;
            UInt32 size = sizeof (volume);
            // Element 1 is the first channel, so the level is read from the channel itself and not
            // from a master element, which a device need not have.
            const AudioObjectPropertyAddress a { kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 1 };
            AudioObjectGetPropertyData (device, &a, 0, nullptr, &size, &volume);
            return volume;
        };
        panel.getHeadphoneSlider().setValue (37.0, juce::sendNotificationSync);
        EXPECT_TRUE (waitUntil ([&] {
            casim::waitForPipeWireSync (500);
            return std::abs (nodeVolume() - 0.37f) < 1e-3f;
        })) << "the node's volume after the slider moved: "
            << nodeVolume();
        panel.setActive (false);
        EXPECT_FALSE (panel.getEndpoints().isAttached());
    }
    ISystemAudioOutputControl::install (nullptr);
}
