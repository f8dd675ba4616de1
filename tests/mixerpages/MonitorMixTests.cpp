// The monitor-mix panels of a mixer page over the device hub with the real plug-in in the simulated
// audio server: the audience toggle and the routing coordinator (the monitored mix heard on the
// simulated headphones), the audience mix on an extra device, the combo's lists, a profile load,
// the device watcher's notices, the mix selector and the audience meter during a hand-over.
#include "HubFixture.h"
#include "KnobStripFixture.h"
#include "MixerPagesTestSupport.h"
#include "../systemaudio/MixingManagerTestSupport.h"

#include "mixerpages/MixRoutingCoordinator.h"
#include "mixerpages/MixSelectorUI.h"
#include "mixerpages/OutputMonitorMixSelectorUI.h"
#include "systemaudio/AudioDeviceListWatcher.h"
#include "systemaudio/AudioEndpointNotificationHub.h"
#include "systemaudio/CorvadineAudioRouter.h"
#include "systemaudio/MacAudioDeviceVolumeControl.h"

#include <OlvexMixScreenProtocol.h>

#include <atomic>
#include <thread>

namespace olvex::test
{
namespace
{
namespace proto = olvex::mixscreen;
using Names = std::vector<juce::String>;
using Route = std::pair<Out, juce::String>;
using Routes = std::vector<Route>;

/** The real mixer, with a log of its output levels. */
struct LevelMixer : CorvadineMixer
{
    LevelMixer() : CorvadineMixer ("Monitor", HardwareType::MixScreen) {}
    void setOutputVolume (const float& v, Out mix) override
    {
        // The request is logged before the base mixer acts on it, so outputs.back() is the latest
        // level asked for, whatever the base then makes of it.
        outputs.emplace_back (mix, v);
        CorvadineMixer::setOutputVolume (v, mix);
    }
    // The pairs stand in call order. A test that needs to know which step set a level clears the
    // list first and then reads back().
    std::vector<std::pair<Out, float>> outputs;
};

/** The platform's routers, with a log of the mixes they were asked to play. */
struct LoggedRouters : IAudioRouterFactory
{
    struct Router : CorvadineAudioRouter
    {
        // The router keeps a reference to the factory's log, not a copy, so the factory has to
        // outlive the routers it made.
        Router (HardwareType t, Routes& l) : CorvadineAudioRouter (t), log (l) {}
        juce::String startRoutingOutputMixToListeningDevice (Out mix, juce::String device) override
        {
            // Logging comes before the real routing, so the list shows what was asked for even if
            // the platform's router fails to start. The return value is still the real one.
            log.emplace_back (mix, device);
            return CorvadineAudioRouter::startRoutingOutputMixToListeningDevice (mix, device);
        }
        Routes& log;
    };
    // The routers made here write into the same list, so the order of the requests survives even
    // if the coordinator asks for a new router on a change.
    std::shared_ptr<IAudioRouter> makeRouter (HardwareType type) override { return std::make_shared<Router> (type, routes); }
    Routes routes;
};

// Records which mix the coordinator names as the monitored one, in the order told. Repeats are
// kept, because the tests count them.
struct Page : MixRoutingCoordinator::Listener
{
    void changeMonitorMix (Out monitored) override { told.push_back (monitored); }
    std::vector<Out> told;
};

// Stands in for the fader strips. It keeps the audience levels the monitor panel sends out and
// ignores the two calls about the listening device.
struct Strip : IMixerUIListeningDeviceInterface
{
    void setCurrentListeningDevice (const juce::String&, const float&) override {}
    void setCurrentListeningDeviceVolume (const float&) override {}
    void setCurrentAudienceMixVolume (const float& level) override { audience.push_back (level); }
    std::vector<float> audience;
};

// Counts the change notices of the output record, which is how a test sees that a choice in the
// panel was reported for keeping.
struct Saves : broadcastMixOutputData::Listener
{
    void monitorMixDataChanged() override { ++count; }
    int count = 0;
};

// Hands the combo a fixed list of playback devices in a known order, so the filter test does not
// depend on the devices in the simulated server.
struct Discovery : IAudioDeviceDiscovery
{
    explicit Discovery (Names r) : render (std::move (r)) {}
    std::vector<juce::String> getListOfRenderDevices() override { return render; }
    std::vector<juce::String> getListOfCaptureDevices() override { return {}; }
    juce::String getDefaultRenderDeviceName() override { return {}; }
    Names render;
};

/** A mixer whose audience mix meters a level left and half of it right. */
struct AudienceMeterMixer : FakeMixer
{
    explicit AudienceMeterMixer (float l) : FakeMixer (HardwareType::MixScreen), level (l) {}
    std::pair<float, float> getStereoMeterFromZeroToOneHundredForVirtualOutputDevice (const Out& m) override
    {
        return m == Out::AudienceMix ? std::pair { level, level / 2 } : std::pair { 0.0f, 0.0f };
    }
    // Three quarters of the level is the mean of the two stereo values: for 80 they are 80 and 40,
    // and the mono meter gives 60.
    float getMeterFromZeroToOneHundredForVirtualOutputDevice (const Out& m) override { return m == Out::AudienceMix ? level * 0.75f : 0.0f; }
    float level;
};

// Chat plays this signal on both channels, and audienceMixPlaysOn evaluates the same object again
// to get the samples it expects.
const auto tone = casim::Signal::sine (437.3, 0.5f);

// Wires the two panels, the coordinator and a logging router factory the way a page does, with
// Studio Headphones as the listening device. The tests act on the panels and then check three
// places: the logs, the data records, and the sound recorded from the simulated devices.
class MonitorMix : public PagesOverTheHub
{
protected:
    void SetUp() override
    {
        // The base goes first, because the look and the hub used below come from it.
        PagesOverTheHub::SetUp();
        mode (OlvexDriverEventManager::mixScreen);
        mixer = std::make_shared<LevelMixer>();
        // The device is put into the record before the panel exists; updateFromData below then
        // brings it into the panel. It is the name startWithThePersonalMix expects in the route.
        listeningData->topListeningDevice = "Studio Headphones";
        listeningData->autoSetPldDevice = false;
        outputData->listener = &saves;

        monitor = std::make_shared<OutputMonitorMixSelectorUI> (&look, outputData, mixer, HardwareType::MixScreen);
        monitor->addMixerUIListeningDeviceInterface (&strip);
        monitor->setBounds (0, 0, 460, 90);
        listening = std::make_shared<ListeningDeviceChangeUI> (&look, listeningData, HardwareType::MixScreen, nullptr, mixer);
        // Through this link the monitor panel learns which devices are taken for listening. The
        // test that picks Speakers as device B relies on it to see the monitor panel give that
        // device up.
        listening->setListeningDeviceChangeListener (monitor.get());
        listening->setBounds (0, 0, 460, 90);
        listening->updateFromData (false);
        // The coordinator is built from both panels, and both panels are then given the
        // coordinator, so it can only be made after them and handed over afterwards.
        coordinator = std::make_unique<MixRoutingCoordinator> (listening, monitor, &page, HardwareType::MixScreen, routers);
        listening->setActiveMonitorMixToggle (coordinator.get());
        monitor->setActiveMonitorMixToggle (coordinator.get());
        pumpMessageLoop (10); // the panel's refresh tells the combo asynchronously

        // Chat is heard in the audience mix only, at the fourth power of 0.5.
        mixer->setInputMute (K::Chat, Out::PersonalMix, volumeSources::userChange);
        // The fourth power of 0.5 is 0.0625, the factor audienceMixPlaysOn applies to the tone
        // through faderLaw. Changing the level here means changing it there too.
        mixer->setInputVolume (K::Chat, 0.5f, Out::AudienceMix, volumeSources::userChange);
    }

    void TearDown() override
    {
        // The order is the reverse of SetUp: the coordinator goes before the panels it works on,
        // the panels before the mixer they were given, and all of them before the base tears down
        // the hub. Page and routers are declared after the coordinator and would be destroyed
        // before it, so this reset is what keeps them alive for as long as it exists.
        coordinator.reset();
        listening.reset();
        monitor.reset();
        mixer.reset();
        PagesOverTheHub::TearDown();
    }

    /** The page at its start: the personal mix is the monitored one. */
    void startWithThePersonalMix()
    {
        // The coordinator is called directly, not through a click. That gives one notice and one
        // route, where a click that switches panels gives two of each, so the exact comparisons
        // below hold.
        coordinator->mixUIToggledOn (listening.get());
        ASSERT_EQ (page.told, std::vector<Out> { Out::PersonalMix });
        ASSERT_EQ (routers.routes, (Routes { { Out::PersonalMix, "Studio Headphones" } }));
        // The logs start empty for the test proper. A failed ASSERT above leaves only this helper,
        // not the calling test, and the logs then keep their entries.
        page.told.clear();
        routers.routes.clear();
    }

    static void click (juce::Component& panel, juce::DrawableButton& toggle)
    {
        // The panel's handler is called without going through the button, so the button's toggle
        // state does not change by itself; what the tests read afterwards was set by the panel.
        // The cast goes across from Component to the listener base and throws if a panel does not
        // implement it.
        dynamic_cast<juce::Button::Listener&> (panel).buttonClicked (&toggle);
    }

    std::shared_ptr<casim::ClientProcess> playChat()
    {
        // The caller has to keep the returned process and stop its output at the end of the test.
        // The run lets the stream get going before anything is recorded.
        auto voip = client ("com.example.voip");
        EXPECT_TRUE (voip->startIO (proto::kChatOutUID, { tone, tone }));
        run (8);
        return voip;
    }

    /** The audience mix (Chat at 0.5) on a device, sample for sample. */
    static ::testing::AssertionResult audienceMixPlaysOn (const std::string& uid)
    {
        // The channel count is checked before the channels are indexed, so a device that delivered
        // nothing gives a readable failure instead of an access out of range.
        auto heard = record (uid, 16);
        if (heard.channels.size() < 2)
            return ::testing::AssertionFailure() << heard.channels.size() << " channels";
        // Both channels are compared separately, since the tone was sent to both. The expected
        // value at a time t is the tone at t times 0.0625, and a mismatch names the channel it was
        // found in.
        for (size_t c = 0; c < 2; ++c)
            if (auto r = isDelayed (heard.channels[c], heard.startSampleTime, 4 * kServerFrames,
                                    [&] (double t) { return faderLaw (0.5f) * tone.sampleAt (t, kPlugInRate); });
                ! r)
                return r << " (channel " << c << ")";
        return ::testing::AssertionSuccess();
    }

    // A new control reads the volume back from the platform by device name, so the tests compare
    // the panel with the device itself and not with a value the panel remembers.
    static float deviceVolume (const juce::String& name) { return MacAudioDeviceVolumeControl (name, true).getVolume(); }

    std::shared_ptr<LevelMixer> mixer;
    std::shared_ptr<listeningDeviceData> listeningData = std::make_shared<listeningDeviceData>();
    std::shared_ptr<broadcastMixOutputData> outputData = std::make_shared<broadcastMixOutputData>();
    std::shared_ptr<OutputMonitorMixSelectorUI> monitor;
    std::shared_ptr<ListeningDeviceChangeUI> listening;
    std::unique_ptr<MixRoutingCoordinator> coordinator;
    LoggedRouters routers;
    Page page;
    Strip strip;
    Saves saves;
};

//==============================================================================
// The toggles and the coordinator

TEST_F (MonitorMix, TheAudienceTogglePlaysTheAudienceMixOnTheListeningDeviceSampleExactAndThePersonalOneBringsItBack)
{
    startWithThePersonalMix();
    auto voip = playChat();
    // SetUp muted Chat in the personal mix, so silence here is the baseline: tone heard on the
    // headphones later must come from the audience mix.
    EXPECT_TRUE (isSilent (record (kHeadphones, 16))) << "Chat is not in the personal mix";

    click (*monitor, monitor->getMixToggleButton());
    EXPECT_TRUE (monitor->isActive());
    EXPECT_TRUE (monitor->getMixToggleButton().getToggleState());
    EXPECT_FALSE (listening->isActive()) << "the personal toggle went off";
    EXPECT_FALSE (listening->getMixToggleButton().getToggleState());
    // The panel tells the coordinator as it goes on and once more for the click.
    EXPECT_EQ (page.told, (std::vector<Out> { Out::AudienceMix, Out::AudienceMix }));
    EXPECT_EQ (routers.routes, (Routes { { Out::AudienceMix, "Studio Headphones" }, { Out::AudienceMix, "Studio Headphones" } }));
    EXPECT_EQ (coordinator->getRoutedDevice(), "Studio Headphones");
    // The new route gets time to run before the recording starts, so that the recording does not
    // begin in the change from one mix to the other.
    run (8);
    EXPECT_TRUE (audienceMixPlaysOn (kHeadphones));

    // The toggle of the panel already on changes nothing.
    click (*monitor, monitor->getMixToggleButton());
    // The counts are still the two entries of the first click. A third would mean that a click on
    // the active toggle routes again.
    EXPECT_EQ (page.told.size(), 2u);
    EXPECT_EQ (routers.routes.size(), 2u);

    click (*listening, listening->getMixToggleButton());
    EXPECT_TRUE (listening->isActive());
    EXPECT_FALSE (monitor->isActive());
    EXPECT_FALSE (monitor->getMixToggleButton().getToggleState());
    // Only the last entries are compared here, as the number of notices per click was checked
    // above.
    EXPECT_EQ (page.told.back(), Out::PersonalMix);
    EXPECT_EQ (routers.routes.back(), (Route { Out::PersonalMix, "Studio Headphones" }));
    run (8);
    EXPECT_TRUE (isSilent (record (kHeadphones, 16))) << "the personal mix again";
    voip->stopIO (proto::kChatOutUID);
}

TEST_F (MonitorMix, ADeviceChangeRoutesTheMonitoredMixAndWithoutADeviceOnlyThePageIsTold)
{
    startWithThePersonalMix();
    // The device the coordinator last routed on a change is not routed again, unless forced.
    coordinator->listeningDeviceChanged (false);
    // The start already routed this device through the toggle, but that does not count as a
    // change: the first unforced call still routes, and the second, with the same device, does
    // not.
    EXPECT_EQ (routers.routes.size(), 1u) << "the first change it hears of";
    coordinator->listeningDeviceChanged (false);
    EXPECT_EQ (routers.routes.size(), 1u);
    coordinator->listeningDeviceChanged (true);
    // The second entry comes from the forced call alone, for a device that was already routed.
    EXPECT_EQ (routers.routes, (Routes { { Out::PersonalMix, "Studio Headphones" }, { Out::PersonalMix, "Studio Headphones" } }));
    // The synchronous notification runs the combo's listeners inside setText, so the log can be
    // read on the next line without pumping messages.
    listening->getCombo (true).setText ("Speakers", juce::sendNotificationSync);
    EXPECT_EQ (routers.routes.back(), (Route { Out::PersonalMix, "Speakers" }));

    // With the audience mix monitored, a device change moves the audience mix.
    click (*monitor, monitor->getMixToggleButton());
    listening->getCombo (true).setText ("Studio Headphones", juce::sendNotificationSync);
    EXPECT_EQ (routers.routes.back(), (Route { Out::AudienceMix, "Studio Headphones" }));
    EXPECT_EQ (coordinator->getRoutedDevice(), "Studio Headphones");

    // No listening device: no route, but the page still hears which mix is monitored.
    listening->getCombo (true).setText (ListeningDeviceChangeUI::noDevice, juce::sendNotificationSync);
    // The logs are cleared after the device is gone, so whatever they hold below comes from the
    // click alone.
    routers.routes.clear();
    page.told.clear();
    click (*listening, listening->getMixToggleButton());
    EXPECT_TRUE (routers.routes.empty());
    // The page gets the same two notices as with a device. Only the routing is left out.
    EXPECT_EQ (page.told, (std::vector<Out> { Out::PersonalMix, Out::PersonalMix }));
}

TEST_F (MonitorMix, TheWatchersNoticeThatTheRoutedDeviceWentDropsTheRouteUntilTheNextToggle)
{
    startWithThePersonalMix();
    click (*monitor, monitor->getMixToggleButton());
    ASSERT_EQ (coordinator->getRoutedDevice(), "Studio Headphones");
    // The watcher must exist before the device is removed below, because it is what turns the
    // removal into a notice on the hub the coordinator listens to.
    AudioDeviceListWatcher watcher; // posts to the process's hub
    // From here on the log must stay empty, so the check after the device's return covers the
    // removal as well.
    routers.routes.clear();

    // Other devices going, and the notices the coordinator ignores, leave the route alone.
    using N = AudioDeviceNotificationInterface::Notification;
    // This local hides the fixture's member of the same name: in the rest of this test, hub is the
    // notification hub and not the device hub.
    auto& hub = AudioEndpointNotificationHub::get();
    // The first notice has the right kind but another device, the other two the right device but
    // another kind. To drop the route both must match: a removal, and the name of the routed
    // device.
    hub.OnAudioDeviceNotification (N::deviceRemoved, L"Speakers");
    hub.OnAudioDeviceNotification (N::deviceStateChanged, L"Studio Headphones");
    hub.OnAudioDeviceNotification (N::propertyValueChanged, L"Studio Headphones");
    // Pumping gives notices that are handled asynchronously time to arrive. Checked at once, the
    // route could look untouched only because nothing had been delivered yet.
    pumpMessageLoop (20);
    EXPECT_EQ (coordinator->getRoutedDevice(), "Studio Headphones");

    // The description is kept so that the device can come back with the same name and UID. A
    // different one would not show that a return of the routed device is ignored.
    const auto headphones = casim::stereoDevice ("Studio Headphones", kHeadphones);
    ASSERT_TRUE (casim::removeDevice (kHeadphones));
    settle();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return coordinator->getRoutedDevice().isEmpty(); })) << "waited for the watcher's notice to drop the route";

    // Back again: no route until the user toggles.
    ASSERT_NE (casim::addDevice (headphones), 0u);
    settle();
    // This checks that something does not happen, so the loop runs for a while to give an unwanted
    // route the chance to show up.
    pumpMessageLoop (50);
    EXPECT_TRUE (routers.routes.empty());
    EXPECT_TRUE (coordinator->getRoutedDevice().isEmpty());

    auto voip = playChat();
    // The audience panel is still on although its route was dropped, and a click on an active
    // toggle does nothing. Switching to the personal mix first makes the second click a real
    // change that routes again.
    click (*listening, listening->getMixToggleButton());
    click (*monitor, monitor->getMixToggleButton());
    EXPECT_EQ (coordinator->getRoutedDevice(), "Studio Headphones");
    run (8);
    EXPECT_TRUE (audienceMixPlaysOn (kHeadphones)) << "routed again by the toggle";
    voip->stopIO (proto::kChatOutUID);
}

//==============================================================================
// The audience-monitor panel

TEST_F (MonitorMix, AnExtraDeviceTakesTheAudienceMixAndItsFaderDrivesThatDevice)
{
    startWithThePersonalMix();
    EXPECT_EQ (monitor->getOutputCombo().getText(), "Audience Mix");
    // A return of 0 means that the device was not added. It is added now so that it is there when
    // the combo's list is rebuilt further down.
    ASSERT_TRUE (casim::addDevice (casim::stereoDevice ("Desk Monitors", "desk-monitors-5e02")) != 0u);
    settle();
    auto voip = playChat();

    // Only growth is checked against this count, because one choice may report more than one
    // change.
    const int savesBefore = saves.count;
    monitor->getOutputCombo().setText ("Speakers", juce::sendNotificationSync);
    EXPECT_EQ (outputData->broadcastOutputDeviceName, "Speakers");
    EXPECT_GT (saves.count, savesBefore);
    ASSERT_NE (hub->getAudienceMixListeningRelay(), nullptr);
    run (8);
    EXPECT_TRUE (audienceMixPlaysOn (kSpeakers));
    // The extra device is a second output beside the listening device. Chat is muted in the
    // personal mix, so tone on the headphones would mean that the audience mix had been routed
    // there too.
    EXPECT_TRUE (isSilent (record (kHeadphones, 16))) << "the personal mix stays where it was";
    // The fader runs from 0 to 100 and the device volume from 0 to 1, hence the factor.
    EXPECT_NEAR (monitor->getFader().getValue(), 100.0f * deviceVolume ("Speakers"), 1e-3f) << "the fader shows the device's volume";

    // The fader sets the device's volume, the record keeps it and the strips hear it.
    monitor->volumeLevelSliderChanged (0.4f);
    // The slider call takes a level from 0 to 1. The device's value has been through the platform
    // and is compared with a tolerance, while the record holds the very float that was passed.
    EXPECT_NEAR (deviceVolume ("Speakers"), 0.4f, 1e-6f);
    EXPECT_EQ (outputData->broadcastOutputDeviceVolume, 0.4f);
    EXPECT_NEAR (strip.audience.back(), 0.4f, 1e-6f);

    // Another device takes the audience mix over; the user opens the list and picks it.
    monitor->getOutputCombo().rebuildItems();
    monitor->getOutputCombo().setText ("Desk Monitors", juce::sendNotificationSync);
    // The test stops here on a null relay, since the next line dereferences it.
    ASSERT_NE (hub->getAudienceMixListeningRelay(), nullptr);
    EXPECT_EQ (hub->getAudienceMixListeningRelay()->getListeningDeviceUID(), "desk-monitors-5e02");
    run (8);
    EXPECT_TRUE (audienceMixPlaysOn ("desk-monitors-5e02"));

    // "Audience Mix": no extra device; the fader is the audience mix's own level.
    monitor->getOutputCombo().setText ("Audience Mix", juce::sendNotificationSync);
    EXPECT_EQ (hub->getAudienceMixListeningRelay(), nullptr);
    // The same slider call now has another target: with no relay the level goes to the mixer's
    // audience output, and the record keeps it as the mix volume instead of the device volume.
    monitor->volumeLevelSliderChanged (0.25f);
    EXPECT_EQ (mixer->outputs.back(), (std::pair { Out::AudienceMix, 0.25f }));
    EXPECT_EQ (outputData->broadcastMixVolume, 0.25f);
    EXPECT_EQ (strip.audience.back(), 0.25f);
    voip->stopIO (proto::kChatOutUID);
}

TEST_F (MonitorMix, ADeviceBecomingAListeningDeviceLeavesTheAudienceMixAndALoadResetsItsLevel)
{
    // The start with the personal mix is left out, because this test looks at the relay, the
    // record and the levels and not at the coordinator's routes.
    monitor->getOutputCombo().setText ("Speakers", juce::sendNotificationSync);
    ASSERT_NE (hub->getAudienceMixListeningRelay(), nullptr);

    // Speakers chosen as device B: the panel drops it and stops; the record keeps the name.
    listening->getCombo (false).setText ("Speakers", juce::sendNotificationSync);
    EXPECT_EQ (monitor->getOutputCombo().getText(), "Audience Mix");
    EXPECT_EQ (hub->getAudienceMixListeningRelay(), nullptr);
    // The record and the combo differ on purpose at this point. The stale name is what the load
    // below has to deal with.
    EXPECT_EQ (outputData->broadcastOutputDeviceName, "Speakers");
    monitor->getOutputCombo().rebuildItems();
    for (int i = 0; i < monitor->getOutputCombo().getNumItems(); ++i)
        EXPECT_NE (monitor->getOutputCombo().getItemText (i), "Speakers") << "a listening device is not offered";

    // A profile load: the name no longer offered becomes "Audience Mix", whose level is 1.0 again.
    monitor->volumeLevelSliderChanged (0.3f);
    // With the log empty, the level read from back() below can only have been set by the load and
    // not by the 0.3 just before it.
    mixer->outputs.clear();
    // The load finds Speakers in the record, which is still device B and so not offered. The name
    // falls back to Audience Mix and the 0.3 is replaced by 1.0 in the record, the mixer, the
    // strips and the fader.
    monitor->updateFromData();
    EXPECT_EQ (outputData->broadcastOutputDeviceName, "Audience Mix");
    EXPECT_EQ (outputData->broadcastMixVolume, 1.0f);
    EXPECT_EQ (mixer->outputs.back(), (std::pair { Out::AudienceMix, 1.0f }));
    EXPECT_EQ (strip.audience.back(), 1.0f);
    EXPECT_EQ (monitor->getFader().getValue(), 100.0f);

    // The page setting the level from outside: the mix follows, the record and the fader show it.
    monitor->setVolume (0.6f);
    EXPECT_EQ (mixer->outputs.back(), (std::pair { Out::AudienceMix, 0.6f }));
    EXPECT_EQ (outputData->broadcastMixVolume, 0.6f);
    // 0.6 has no exact float value, so the fader is compared with a tolerance, while 1.0 gave
    // exactly 100 above.
    EXPECT_NEAR (monitor->getFader().getValue(), 60.0f, 1e-4f);
}

TEST_F (MonitorMix, TheComboOffersTheDevicesTheMixingDeviceMayTake)
{
    // For the product families the list holds names that differ only in their prefix or suffix, so
    // that a filter matching too much or too little changes the result.
    const Names devices { "Speakers", "Desk Monitors", "Studio Monitors", "Speakers (OLVEX Mic)", "Headphones (OLVEX Mic)",
                          "Line Out (OLVEX Studio)", "Headphones (OLVEX Studio)", "OLVEX Headset Wireless Game",
                          "Headphones (OLVEX Headset Wireless)", "OLVEX Headset Chat", "OLVEX Mix Screen", "Headphones (OLVEX Mix Screen)" };
    const Names common { "Audience Mix", "Desk Monitors" }; // Speakers and Studio Monitors are devices A and B
    // The two common entries come first and the rest follow in the order of the device list. The
    // comparison below includes the order, so new names must be added in the same order.
    const auto with = [&] (Names more) {
        auto all = common;
        all.insert (all.end(), more.begin(), more.end());
        return all;
    };
    struct Case
    {
        HardwareType type;
        Names expected;
    };
    // Mic loses Speakers (OLVEX Mic) but keeps the Headphones entry of the same name, and Studio
    // loses just its Line Out. MixScreen loses both of its entries. Headset loses Game and Chat
    // but keeps Headphones (OLVEX Headset Wireless). Mix and None are offered no device at all.
    const Case cases[] = {
        { HardwareType::Mic, with ({ "Headphones (OLVEX Mic)", "Line Out (OLVEX Studio)", "Headphones (OLVEX Studio)", "OLVEX Headset Wireless Game",
                                     "Headphones (OLVEX Headset Wireless)", "OLVEX Headset Chat", "OLVEX Mix Screen", "Headphones (OLVEX Mix Screen)" }) },
        { HardwareType::Mix, { "Audience Mix" } },
        { HardwareType::MixScreen, with ({ "Speakers (OLVEX Mic)", "Headphones (OLVEX Mic)", "Line Out (OLVEX Studio)", "Headphones (OLVEX Studio)",
                                           "OLVEX Headset Wireless Game", "Headphones (OLVEX Headset Wireless)", "OLVEX Headset Chat" }) },
        { HardwareType::Studio, with ({ "Speakers (OLVEX Mic)", "Headphones (OLVEX Mic)", "Headphones (OLVEX Studio)", "OLVEX Headset Wireless Game",
                                        "Headphones (OLVEX Headset Wireless)", "OLVEX Headset Chat", "OLVEX Mix Screen", "Headphones (OLVEX Mix Screen)" }) },
        { HardwareType::Headset, with ({ "Speakers (OLVEX Mic)", "Headphones (OLVEX Mic)", "Line Out (OLVEX Studio)", "Headphones (OLVEX Studio)",
                                         "Headphones (OLVEX Headset Wireless)", "OLVEX Mix Screen", "Headphones (OLVEX Mix Screen)" }) },
        { HardwareType::None, { "Audience Mix" } },
    };
    // The inner loop takes the Headset case a second time as Dongle, which must offer the same
    // list. For the other types it repeats the same check.
    for (const auto& c : cases)
        for (auto type : { c.type, c.type == HardwareType::Headset ? HardwareType::Dongle : c.type })
        {
            // A new record for each panel keeps a choice from carrying over to the next case. The
            // list needs no mixer, so none is given.
            OutputMonitorMixSelectorUI panel (&look, std::make_shared<broadcastMixOutputData>(), nullptr, type);
            panel.getSystemAudio().audioDeviceDiscovery = std::make_shared<Discovery> (devices);
            // Devices A and B are announced straight to the panel, as the listening panel would do
            // it, so both must be missing from the list in every case.
            panel.topListeningDeviceChanged ("Speakers");
            panel.bottomListeningDeviceChanged ("Studio Monitors");
            auto& combo = panel.getOutputCombo();
            combo.rebuildItems(); // as the pop-up opens
            Names offered;
            for (int i = 0; i < combo.getNumItems(); ++i)
                offered.push_back (combo.getItemText (i));
            EXPECT_EQ (offered, c.expected) << "hardware type " << (int) type;
        }
}

TEST_F (MonitorMix, TheAudienceMeterReadsWhicheverMixerThePanelHoldsWhileTheHandOverReplacesIt)
{
    OutputMonitorMixSelectorUI panel (&look, outputData, nullptr, HardwareType::MixScreen);
    EXPECT_EQ (panel.getName(), "Audience Mix");
    EXPECT_TRUE (panel.representsThisAudioSource ("Audience Mix"));
    EXPECT_FALSE (panel.representsThisAudioSource ("PLM"));
    // The start values lie outside the meter's range, so zeros afterwards prove that the call
    // wrote both of them.
    float l = -1, r = -1;
    panel.getChannelsPeaks (l, r);
    EXPECT_EQ (std::pair (l, r), std::pair (0.0f, 0.0f)) << "no mixer";
    EXPECT_EQ (panel.getPeakValue(), 0.0f);

    panel.setMixerControl (std::make_shared<AudienceMeterMixer> (80.0f));
    panel.getChannelsPeaks (l, r);
    EXPECT_EQ (std::pair (l, r), std::pair (80.0f, 40.0f));
    EXPECT_EQ (panel.getPeakValue(), 60.0f);

    // The panel meters its own fader, as the page sets it up; the poll thread reads the mixer while
    // the hand-over swaps it, and each read sees one whole mixer.
    panel.getFader().addPeakForDevice (static_cast<IPeakMeter*> (&panel));
    std::atomic<bool> done { false };
    // This thread competes with the loop below for the panel's mixer. It reads left and right in
    // one call, which is where a swap halfway through would show.
    std::thread poller ([&] {
        while (! done)
        {
            float a = 0, b = 0;
            panel.getChannelsPeaks (a, b);
            // The swapped mixers give 80 and 40 or 20 and 10. A pair such as 80 and 10 would come
            // from two mixers, and two zeros from a moment without one.
            EXPECT_TRUE ((a == 80.0f && b == 40.0f) || (a == 20.0f && b == 10.0f));
            // Waking the fader's own poll thread adds a second reader, as the panel was registered
            // there as a meter.
            panel.getFader().getPollThread().notify();
        }
    });
    // The panel starts with 80 and the first swap brings 20, so each swap changes the level. The
    // test keeps no pointer to the mixers, so a replaced one can go away while a read is under
    // way.
    for (int i = 0; i < 2000; ++i)
        panel.setMixerControl (std::make_shared<AudienceMeterMixer> (i % 2 == 0 ? 20.0f : 80.0f));
    // The flag has to be set before the join, or the poller would never leave its loop.
    done = true;
    poller.join();
}

//==============================================================================
// The mix selector

TEST_F (MonitorMix, TheSelectorAdoptsBothTogglesAndLightsTheCaptionOfTheMonitoredMix)
{
    MixSelectorUI selector (&look);
    auto& personal = listening->getMixToggleButton();
    auto& audience = monitor->getMixToggleButton();
    // The buttons remain members of their panels and only change their parent component. The
    // selector is a local, so it is gone before TearDown releases the panels.
    selector.adoptMixButtons (&personal, &audience);
    for (auto* b : { &personal, &audience })
    {
        EXPECT_EQ (b->getParentComponent(), &selector) << "out of its panel";
        EXPECT_TRUE (b->isVisible());
        // The background is the same for on and off, so the toggle's state does not show as a
        // change of background.
        EXPECT_EQ (b->findColour (juce::DrawableButton::backgroundColourId), juce::Colour (0xff272629));
        EXPECT_EQ (b->findColour (juce::DrawableButton::backgroundOnColourId), juce::Colour (0xff272629));
    }

    // 180 x 90: margin 5, inner 170 x 80, caption band 20, toggles of 44 at a quarter and three.
    selector.setBounds (0, 0, 180, 90);
    // The centres are 5 + 42.5 and 5 + 127.5. Less half a toggle that is 25.5 and 110.5, cut to 25
    // and 110. The caption takes 20 of the inner height of 80, and 44 centred in the remaining 60
    // starts at 5 + 8 = 13.
    EXPECT_EQ (personal.getBounds(), juce::Rectangle<int> (25, 13, 44, 44));
    EXPECT_EQ (audience.getBounds(), juce::Rectangle<int> (110, 13, 44, 44));

    // The brightest ink of each caption: the monitored mix's is lit, the other dim.
    const auto brightest = [&] (bool left) {
        const auto image = renderComponent (selector, 180, 90);
        juce::Colour best;
        // The toggles end at row 57, so rows 60 to 79 hold caption ink and background but no
        // toggle. The columns split at 90, the middle of the selector.
        for (int y = 60; y < 80; ++y)
            for (int x = left ? 5 : 90; x < (left ? 90 : 175); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getPerceivedBrightness() > best.getPerceivedBrightness())
                    best = c;
        return best;
    };
    // Text edges are smoothed, so even the brightest pixel may miss the full ink colour slightly.
    // A difference of 8 per channel is allowed, far less than the gap between the lit and the dim
    // colour; alpha is not compared.
    const auto near = [] (juce::Colour a, juce::uint32 b) {
        const juce::Colour e (b);
        return std::abs (a.getRed() - e.getRed()) <= 8 && std::abs (a.getGreen() - e.getGreen()) <= 8 && std::abs (a.getBlue() - e.getBlue()) <= 8;
    };
    EXPECT_TRUE (near (brightest (true), 0xffe4e0eb)) << brightest (true).toDisplayString (false);
    EXPECT_TRUE (near (brightest (false), 0xffa5a2a9)) << brightest (false).toDisplayString (false);
    saveSnapshot (renderComponent (selector, 180, 90), "mix_selector_personal");
    // This sets the captions directly, without a click on a toggle, and the two colours must
    // change places.
    selector.setPersonalMixActive (false);
    EXPECT_TRUE (near (brightest (true), 0xffa5a2a9));
    EXPECT_TRUE (near (brightest (false), 0xffe4e0eb));
    saveSnapshot (renderComponent (selector, 180, 90), "mix_selector_audience");
}

TEST_F (MonitorMix, Screenshot)
{
    monitor->getOutputCombo().setText ("Speakers", juce::sendNotificationSync);
    monitor->setMixerControl (std::make_shared<AudienceMeterMixer> (90.0f));
    monitor->getFader().addPeakForDevice (static_cast<IPeakMeter*> (monitor.get()));
    // The test clock stands still unless it is advanced, so the poll is made due here and the wait
    // below is for the other thread to store the 90.
    clock.advance (HorizontalSlider::meterIntervalMs);
    ASSERT_TRUE (waitForOtherThread ([&] { return monitor->getFader().getPollThread().leftPeak.load() == 90.0f; })) << "the poll thread did not poll";
    // Eight more intervals give the drawn meter time to follow the polled level before the picture
    // is taken.
    for (int step = 0; step < 8; ++step)
        clock.advance (HorizontalSlider::meterIntervalMs);
    saveSnapshot (renderComponent (*monitor, 460, 90), "audience_monitor_panel");
}

} // namespace
} // namespace olvex::test
