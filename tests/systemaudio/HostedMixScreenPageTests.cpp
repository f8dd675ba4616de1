// The Mix Screen page as the mixer container builds it, over the plug-in that olvex-audio-server
// hosts in a private PipeWire session: a pw-cat player gets its row in the page's application list,
// dropped on the Music knob's strip it plays into Music, the strip's meter and its knob's place on
// the display move, and the null sink chosen as listening device plays it. Waits follow the
// session's audio, and the page's ticks on the manual clock, with limits.
#include "HostedHubTestSupport.h"
#include "../devices/MixTestSupport.h"
#include "../mixerpages/ContainerCollaborators.h"

#include "diagnostics/SoftwareManager.h"
#include "mixerpages/MixerContainerComponent.h"
#include "systemaudio/CorvadineMixer.h"
#include "systemaudio/MacAudioSessionDiscovery.h"
#include "ui/CustomLookAndFeel.h"

#include <cmath>

using olvex::test::pumpMessageLoop;
using olvex::test::runMessageLoopUntil;
using pipewire_test::waitUntil;
namespace proto = olvex::mixscreen;
using K = olvexMixerKnobTypes;

namespace
{
constexpr auto kPlayer = "org.example.Player";

class HostedMixScreenPage : public HostedHubTest
{
protected:
    HostedMixScreenPage() : HostedHubTest ({ proto::kSystemOutUID, proto::kMusicOutUID }) {}

    void SetUp() override
    {
        HostedHubTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        clockSource.mixer = std::make_shared<CorvadineMixer> ("Mix Screen", HardwareType::MixScreen);
        olvex::sim::SimMix::Options o;
        o.screen = true;
        rig = std::make_unique<olvex::test::MixOnBus> (o);
        ASSERT_FALSE (rig->openAndInitialize().connectionFailed);
        devices.mixScreen = rig->device;

        MixerContainerComponent::Services services;
        services.look = &look;
        services.screenDimmer = std::make_shared<MixerScreenDimmer>();
        services.clockSourceControl = &clockSource;
        services.updateService = std::make_shared<SoftwareManager>();
        container = std::make_unique<MixerContainerComponent> (services);
        container->setDeviceScreens (&screens);
        container->setUsbDevices (&devices);
        container->setBounds (0, 0, 1600, 600);
        container->enableMixingForMixScreen();
        ASSERT_NE (container->getMixScreenPage(), nullptr) << "the Mix Screen page";
        // The main component hands over the loaded mixer profile: the default knobs, the listening
        // device the user picks.
        MixerData model (HardwareType::MixScreen);
        model.listeningDevice->autoSetPldDevice = false;
        container->updateMixerProfileSelection (olvex::test::savedProfile (model));
        ASSERT_NE (strip (K::Music).first, nullptr) << "the profile's Music strip";
        container->setVisible (true);
        container->setActiveDeviceSerialNumber ("SN0001");
    }

    void TearDown() override
    {
        container.reset();
        rig.reset();
        clockSource.mixer.reset();
        HostedHubTest::TearDown();
    }

    MixerComponent& page() { return *container->getMixScreenPage(); }
    MixScreenAppAssignmentsUI& applicationList()
    {
        return *container->getMixScreenRoutingPanel()->getAssignmentsPage()->getAppAssignmentsPanel();
    }

    /** The page's strip of a knob type, and its index among the page's strips. */
    std::pair<MixScreenMixerKnobAppUI*, int> strip (K type)
    {
        const auto& strips = page().getStrips();
        for (size_t i = 0; i < strips.size(); ++i)
            if (auto* s = dynamic_cast<MixScreenMixerKnobAppUI*> (strips[i].get()); s != nullptr && s->getKnobType() == type)
                return { s, (int) i };
        return { nullptr, -1 };
    }

    /** The hardware knob the page bound to a strip; -1 for none. */
    int knobOf (int stripIndex)
    {
        for (int k = 0; k < 4; ++k)
            if (page().getKnobBinding (k) == stripIndex)
                return k;
        return -1;
    }

    CustomLookAndFeel look;
    olvex::test::ClockSource clockSource;
    olvex::test::Devices devices;
    olvex::test::Screens screens;
    std::unique_ptr<olvex::test::MixOnBus> rig;
    std::unique_ptr<MixerContainerComponent> container;
};
} // namespace

TEST_F (HostedMixScreenPage, APlayerDroppedOnTheMusicStripLightsItsMeterAndPlaysOnTheListeningDevice)
{
    pipewire_test::StreamPlayer player ({ "--target", proto::kSystemOutUID, "-P", "{ application.id = org.example.Player }" });
    player.play (pipewire_test::stereoToneSecond (440), true);
    MacAudioSessionDiscovery sessions;
    ASSERT_TRUE (waitUntil ([&] {
        settle();
        const auto listed = sessions.getSessions();
        return std::find (listed.begin(), listed.end(), juce::String (kPlayer)) != listed.end();
    })) << "waited for the plug-in to report the player";
    ASSERT_TRUE (rowWithinDetectionCycles (applicationList(), 2)) << "waited for the player's row in the page's application list within two detection cycles";
    auto row = applicationList().getRows().front();
    EXPECT_EQ (row->getItemName(), kPlayer);
    EXPECT_EQ (row->getKnobLabel().getText(), "System") << "unassigned: where it plays";

    // The user drags the row onto the Music strip.
    auto [music, musicIndex] = strip (K::Music);
    const juce::DragAndDropTarget::SourceDetails drop (juce::var(), row.get(), { 10, 10 });
    ASSERT_TRUE (music->isInterestedInDragSource (drop));
    music->itemDropped (drop);
    EXPECT_EQ (container->getAppAssignmentsManager()->getAssignment (kPlayer), K::Music);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return row->getKnobLabel().getText() == "Music"; })) << "the row names its knob";
    EXPECT_NE (music->getSourceList().findRow (kPlayer), nullptr) << "the strip lists the application";

    // The page's ticks carry the Music input's level to the strip's meter and its knob's place.
    const int knob = knobOf (musicIndex);
    ASSERT_GE (knob, 0) << "the Music strip is on a hardware knob";
    auto& place = screens.screen.places[(size_t) knob];
    auto& meter = music->getMainSlider().getPeakMeterPollThread();
    float left = 0.0f, right = 0.0f;
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        clock.advance (MixerCentralTiming::tickIntervalMs);
        pumpMessageLoop (5);
        left = std::max (left, meter.leftPeak.load());
        right = std::max (right, meter.rightPeak.load());
        return left > 1.0f && right > 1.0f && place.loudestMeter > 0.0f;
    },
                            15000))
        << "waited for the tone on the Music strip's meter and its knob's place: the player on " << sessions.getDeviceForAudioSession (kPlayer) << ", meter " << left << " / " << right << ", place " << place.loudestMeter;

    // The null sink chosen as listening device A plays the personal mix, Music in it at the
    // personal fader's gain (its level to the fourth). Its level only: rates are converted on the
    // way; the loudest stretch stands a quantum lost on a loaded machine.
    page().getListeningDevicePanel().getCombo (true).setText ("Headphones", juce::sendNotificationSync);
    ASSERT_TRUE (waitUntil ([&] {
        settle();
        return hub->getMixScreenListeningRelay().hasRelay();
    })) << "the Mix Screen listening relay on A";
    music->getMainSlider().mixerSliderValueChanged (0.8f); // the user drags the fader
    auto heard = recordSink ("test-headphones", 1.5);
    EXPECT_TRUE (heard.heard) << "the listening device did not play the player";
    EXPECT_NEAR (heard.loudestRms, std::pow (0.8, 4.0) * 0.5 / std::sqrt (2.0), 0.02);

    // Through the Music knob: its personal mute silences it there, once the change has crossed the
    // graph (a recording that starts on what was already under way counts it as heard).
    music->personalMuteStateChange (true);
    EXPECT_TRUE (waitUntil ([&] { return ! recordSink ("test-headphones", 1.0).heard; }, 15000))
        << "the listening device still played the player with Music muted";
    player.end();
}
