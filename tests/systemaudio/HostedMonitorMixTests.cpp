// The Mix Screen page's monitor panels and routing coordinator over the plug-in that
// olvex-audio-server hosts, in a private PipeWire session: the null sink chosen as listening
// device A receives the personal mix, and the audience toggle makes it receive the audience mix.
// Waits follow the session's audio, with limits.
#include "HostedHubTestSupport.h"

#include "mixerpages/MixRoutingCoordinator.h"
#include "support/MessageLoop.h"
#include "systemaudio/CorvadineMixer.h"

using pipewire_test::waitUntil;
namespace proto = olvex::mixscreen;
using Out = mixerRecordingDevice;
using K = olvexMixerKnobTypes;

namespace
{
struct Page : MixRoutingCoordinator::Listener
{
    void changeMonitorMix (Out monitored) override { told.push_back (monitored); }
    std::vector<Out> told;
};

class HostedMonitorMix : public HostedHubTest
{
protected:
    HostedMonitorMix() : HostedHubTest ({ proto::kChatOutUID, proto::kMusicOutUID }) {}

};
} // namespace

TEST_F (HostedMonitorMix, ThePersonalMixPlaysOnANullSinkChosenAsListeningDeviceAndTheAudienceToggleFollows)
{
    CustomLookAndFeel look;
    // Chat is heard in the personal mix only, Music in the audience mix only.
    auto mixer = std::make_shared<CorvadineMixer> ("Mix Screen", HardwareType::MixScreen);
    mixer->setInputVolume (K::Chat, 1.0f, Out::PersonalMix, volumeSources::userChange);
    mixer->setInputMute (K::Chat, Out::AudienceMix, volumeSources::userChange);
    mixer->setInputVolume (K::Music, 1.0f, Out::AudienceMix, volumeSources::userChange);
    mixer->setInputMute (K::Music, Out::PersonalMix, volumeSources::userChange);

    auto data = std::make_shared<listeningDeviceData>();
    data->autoSetPldDevice = false;
    auto monitor = std::make_shared<OutputMonitorMixSelectorUI> (&look, std::make_shared<broadcastMixOutputData>(), mixer, HardwareType::MixScreen);
    auto listening = std::make_shared<ListeningDeviceChangeUI> (&look, data, HardwareType::MixScreen, nullptr, mixer);
    listening->setListeningDeviceChangeListener (monitor.get());
    listening->updateFromData (false);
    Page page;
    MixRoutingCoordinator coordinator (listening, monitor, &page, HardwareType::MixScreen);
    listening->setActiveMonitorMixToggle (&coordinator);
    monitor->setActiveMonitorMixToggle (&coordinator);
    coordinator.mixUIToggledOn (listening.get()); // the page at its start, before any device

    listening->getCombo (true).setText ("Headphones", juce::sendNotificationSync);
    ASSERT_EQ (data->topListeningDevice, "Headphones");
    ASSERT_EQ (coordinator.getRoutedDevice(), "Headphones");
    ASSERT_TRUE (waitUntil ([&] {
        settle();
        return hub->getMixScreenListeningRelay().hasRelay();
    })) << "the Mix Screen listening relay on A";
    auto heard = playIntoAndRecordSink (proto::kChatOutUID, "test-headphones");
    EXPECT_TRUE (heard.heard) << "the personal mix did not reach A";

    monitor->buttonClicked (&monitor->getMixToggleButton());
    ASSERT_TRUE (monitor->isActive());
    EXPECT_FALSE (listening->isActive());
    EXPECT_EQ (page.told.back(), Out::AudienceMix);
    ASSERT_TRUE (waitUntil ([&] {
        settle();
        return hub->getMixScreenListeningRelay().hasRelay();
    })) << "the Mix Screen listening relay with the audience mix";
    heard = playIntoAndRecordSink (proto::kMusicOutUID, "test-headphones");
    EXPECT_TRUE (heard.heard) << "the audience mix did not reach A";
    heard = playIntoAndRecordSink (proto::kChatOutUID, "test-headphones");
    EXPECT_FALSE (heard.heard) << "A still received the personal mix";
}
