// The Mix's listening-device panel over the plug-in that olvex-audio-server hosts, in a private
// PipeWire session: the null sink chosen as device A receives the personal mix through the Mix
// listening relay, and switching to B moves it. Waits follow the session's audio, with limits.
#include "HostedHubTestSupport.h"

#include "mixerpages/ListeningDeviceChangeUI.h"
#include "support/MessageLoop.h"

#include <cmath>

using pipewire_test::Session;
using pipewire_test::waitUntil;
namespace proto = olvex::mixscreen;

namespace
{
class HostedListeningPanel : public HostedHubTest
{
protected:
    HostedListeningPanel() : HostedHubTest ({}) {}

    void SetUp() override
    {
        HostedHubTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mix), 0);
        ASSERT_TRUE (waitUntil ([&] {
            settle();
            return shown (proto::kMixSystemOutUID);
        })) << "the Mix mode's System device shown";
        MacAudioDeviceDiscovery discovery;
        for (const auto& name : discovery.getListOfRenderDevices())
            if (name.contains ("Headset") && ! name.contains ("OLVEX)"))
                headset = name;
        ASSERT_TRUE (headset.isNotEmpty()) << "the session's headset sink is listed";
    }

    /** Plays the test tone into the Mix's System device while a recorder records a sink. */
    pipewire_test::HeardTone playIntoSystemAndRecord (const std::string& sink) { return playIntoAndRecordSink (proto::kMixSystemOutUID, sink); }

    juce::String headset;
};
} // namespace

TEST_F (HostedListeningPanel, ANullSinkChosenAsDeviceAReceivesThePersonalMixAndBMovesIt)
{
    CustomLookAndFeel look;
    auto data = std::make_shared<listeningDeviceData>();
    data->autoSetPldDevice = false;
    auto panel = std::make_shared<ListeningDeviceChangeUI> (&look, data, HardwareType::Mix, nullptr, nullptr);
    panel->updateFromData (false);

    panel->getCombo (true).setText ("Headphones", juce::sendNotificationSync);
    ASSERT_EQ (data->topListeningDevice, "Headphones");
    ASSERT_TRUE (waitUntil ([&] {
        settle();
        return hub->getMixListeningRelay().hasRelay();
    })) << "the Mix listening relay on A";
    auto heard = playIntoSystemAndRecord ("test-headphones");
    EXPECT_TRUE (heard.heard) << "the personal mix did not reach A";

    panel->getCombo (false).setText (headset, juce::sendNotificationSync);
    panel->selectMonitorDevice (false);
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return ! data->topListeningDeviceSelected; })) << "waited for the switch to B";
    ASSERT_TRUE (waitUntil ([&] {
        settle();
        return hub->getMixListeningRelay().hasRelay();
    })) << "the Mix listening relay on B";
    heard = playIntoSystemAndRecord ("test-headset");
    EXPECT_TRUE (heard.heard) << "B did not receive the personal mix";
    heard = playIntoSystemAndRecord ("test-headphones");
    EXPECT_FALSE (heard.heard) << "A still received it";
}
