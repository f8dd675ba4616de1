// The maker's USB audio devices reached through PipeWire, as the application's lookups see them: a
// private session's Mic and headset nodes carry the build's vendor id, the product ids of the
// maker's tables and serial strings, as udev gives them for real devices.
#include "SystemAudioTestSupport.h"

#include "systemaudio/CoreAudioUtilities.h"
#include "systemaudio/MacAudioDeviceDiscovery.h"
#include "systemaudio/MacMicSerialNumberAndDeviceNameProvider.h"
#include "systemaudio/OlvexDeviceUIDs.h"
#include "systemaudio/OlvexUsbAudioDeviceMatching.h"
#include "systemaudio/SystemAudioControl.h"

#include "../micpages/VoiceEqTestSupport.h"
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

TEST_F (PipeWireUsbDevice, TheHeadsetTabsLinkedMonitorSetsTheHeadsetNodesVolumeAndFollowsIt)
{
    ISystemAudioOutputControl::install (&SystemAudioControlFactory::instance());
    olvex::test::SharedLookAndFeel shared;
    auto headset = std::make_shared<olvex::test::RecordingHeadset>();
    headset->hold ((unsigned) HeadsetAudioParameters::LevelLink, 1);
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    {
        HeadsetMicSetupTab tab (slot, &shared.lnf);
        tab.setSize (700, 240);
        tab.setVisible (true);
        EXPECT_EQ (tab.getChosenEndpointName(), "Headphones (OLVEX Headset)")
            << tab.getAttachedEndpointNames().joinIntoString (", ");

        const auto device = casim::deviceForUID (pipewire_test::kHeadsetUID);
        auto nodeVolume = [device] (AudioObjectPropertyElement element) {
            Float32 volume = -1.0f;
            UInt32 size = sizeof (volume);
            const AudioObjectPropertyAddress a { kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, element };
            AudioObjectGetPropertyData (device, &a, 0, nullptr, &size, &volume);
            return volume;
        };
        auto& monitor = tab.getPanel().micMonitorSlider;
        monitor.setValue (-14.5, juce::sendNotificationSync);
        EXPECT_TRUE (waitUntil ([&] {
            casim::waitForPipeWireSync (500);
            return std::abs (nodeVolume (1) - 0.5f) < 1e-3f;
        })) << "the node's volume after the monitor moved: "
            << nodeVolume (1);

        // The node's volume changed from outside (as a desktop mixer would): the monitor follows.
        ASSERT_EQ (session->run ({ "pw-cli", "set-param", "test-headset", "Props", "{ channelVolumes = [ 0.0156, 0.0156 ] }" }), 0)
            << "pw-cli could not set the node's volume";
        EXPECT_TRUE (olvex::test::runMessageLoopUntil ([&] { return monitor.getValue() < -20.0; }, 10000))
            << "the monitor did not follow the node's volume; it reads " << monitor.getValue() << ", the node "
            << nodeVolume (1);
    }
    ISystemAudioOutputControl::install (nullptr);
}
