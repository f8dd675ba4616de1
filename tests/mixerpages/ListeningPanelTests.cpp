// The personal listening-device panel over the device hub with the real plug-in in the simulated
// audio server (computer-audio and olvex-usb-audio tables): device lists, routing on the Mix,
// slot switching, availability, auto-selection, the Studio's headphone level and the "PLM" meter.
#include "HubFixture.h"
#include "../micpages/VoiceEqTestSupport.h"
#include "../systemaudio/MixingManagerTestSupport.h"

#include "mixerpages/ListeningDeviceChangeUI.h"

#include <OlvexMixScreenProtocol.h>

// Drives the listening-device panel as a page would, by choosing devices in its combos, clicking
// its tags and sending it encoder and volume reports. The tests then check the shared
// listeningDeviceData, what small recording stubs were told and, where routing matters, what the
// simulated devices play. The fixture owns the data, the coordinator and the stubs, and makePanel
// wires a panel to them; updateFromData then loads the stored devices into it. Work that the panel
// defers is awaited by pumping the message loop, and time-driven checks by advancing the simulated
// clock.
struct ListeningDeviceChangeUITestAccess
{
    // True picks slot A, which the data calls the top device, and false picks slot B, the bottom
    // one. The same flag order is used for the combos.
    static juce::TextButton& tag (ListeningDeviceChangeUI& p, bool a) { return a ? p.deviceATag : p.deviceBTag; }
    static juce::Colour tagColour (ListeningDeviceChangeUI& p, bool a) { return a ? p.deviceATagColour : p.deviceBTagColour; }
    static bool ignoringNextHeadphoneLevel (ListeningDeviceChangeUI& p) { return p.ignoreNextStudioHeadphoneVolume; }
};

namespace olvex::test
{
namespace
{
namespace proto = olvex::mixscreen;
using Access = ListeningDeviceChangeUITestAccess;
using Names = std::vector<juce::String>;

// Keeps a device change apart from a mere list change, so a test can tell a routed choice from one
// that was only stored.
struct Strip : IMixerUIListeningDeviceInterface
{
    void setCurrentListeningDevice (const juce::String& name, const float& level) override { devices.emplace_back (name, level); }
    void setCurrentListeningDeviceVolume (const float& level) override { volumes.push_back (level); }
    void listeningDeviceListChanged() override { ++listChanges; }
    std::vector<std::pair<juce::String, float>> devices;
    std::vector<float> volumes;
    int listChanges = 0;
};

// Counts the data's change notices, which the tests read as saves. Tests that care about one step
// compare the count before and after it.
struct Saves : listeningDeviceData::Listener
{
    void listeningDeviceDataChanged() override { ++count; }
    int count = 0;
};

// Keeps the force flag of each call in order, though the tests here look only at how many calls
// came.
struct Coordinator : IActiveMonitorMixToggle
{
    void listeningDeviceChanged (bool force) override { calls.push_back (force); }
    std::vector<bool> calls;
};

/** A software mixer whose personal mix reads 40 left and 60 right. */
struct MeterMixer : FakeMixer
{
    MeterMixer() : FakeMixer (HardwareType::Studio) {}
    std::pair<float, float> getStereoMeterFromZeroToOneHundredForVirtualOutputDevice (const mixerRecordingDevice& m) override
    {
        // Left and right differ so that swapped channels would show, and other devices read zero
        // so that a meter asking for the wrong one fails.
        return m == mixerRecordingDevice::PersonalMix ? std::pair { 40.0f, 60.0f } : std::pair { 0.0f, 0.0f };
    }
    float getMeterFromZeroToOneHundredForVirtualOutputDevice (const mixerRecordingDevice& m) override
    {
        // 50 matches neither channel of the stereo reading, so a peak of 50 cannot be the left or
        // right value passed on by mistake.
        return m == mixerRecordingDevice::PersonalMix ? 50.0f : 0.0f;
    }
    // Keeps a share of the info, so the meter test can still question it after the panel is gone.
    void setStudioListeningDeviceInfoInterface (std::shared_ptr<StudioListeningDeviceInfo> i) override { info = i; }
    std::shared_ptr<StudioListeningDeviceInfo> info;
};

// Serves both as the device that auto-selection must find for the Studio and as the stored device
// in the decibel test, so both follow one spelling.
constexpr const char* studioHeadphones = "Headphones (OLVEX Studio)";

// Panels are locals of the tests and so are destroyed before the fixture's members. That order
// matters because a panel is handed the addresses of strip and monitor.
class ListeningPanelTest : public PagesOverTheHub
{
protected:
    void SetUp() override
    {
        PagesOverTheHub::SetUp();
        loadTable ("olvex-usb-audio");
        settle();
        // Only this first data object reports to saves. A test that replaces data, as the
        // auto-selection test does, must attach the listener again if it wants counts.
        data->listener = &saves;
    }

    // Uses whatever data the fixture holds at the time of the call, so fields and replacements
    // must be set first. The panel comes back without updateFromData having been called; that is
    // left to the test. Without a mixer argument the panel gets a null one.
    std::shared_ptr<ListeningDeviceChangeUI> makePanel (HardwareType type, std::shared_ptr<IMixerControl> mixer = nullptr)
    {
        auto p = std::make_shared<ListeningDeviceChangeUI> (&look, data, type, coordinator, std::move (mixer));
        p->addMixerUIListeningDeviceInterface (&strip);
        p->setActiveMonitorMixToggle (&monitor);
        p->setBounds (0, 0, 460, 90);
        return p;
    }

    /** The user picks a device in a slot's combo. */
    static void choose (ListeningDeviceChangeUI& p, bool top, const juce::String& device)
    {
        // The synchronous notification runs the panel's handler before this returns, so the data
        // can be checked on the next line. JUCE also accepts a text that is not among the combo's
        // items, so the choice does not depend on the list.
        p.getCombo (top).setText (device, juce::sendNotificationSync);
    }

    // Tells only whether anything sounds on the device, not which tone, so a test should have just
    // its one player running.
    bool tonePlaysOn (const std::string& uid)
    {
        auto rec = record (uid, 16);
        return ! isSilent (rec);
    }

    std::shared_ptr<listeningDeviceData> data = std::make_shared<listeningDeviceData>();
    std::shared_ptr<MixOutputDeviceAssignmentCoordinator> coordinator = std::make_shared<MixOutputDeviceAssignmentCoordinator>();
    Saves saves;
    Strip strip;
    Coordinator monitor;
};

// Follows one tone through the whole chain: choosing on A must route it to the speakers, storing a
// device in B must leave it there, and selecting B must move it to the headphones.
TEST_F (ListeningPanelTest, OnTheMixTheSelectedSlotRoutesThePersonalMixAndSwitchingToBMovesIt)
{
    mode (OlvexDriverEventManager::mix);
    // Left on, auto-selection would fill the empty top slot by itself and the first choice would
    // no longer be the test's own.
    data->autoSetPldDevice = false;
    auto panel = makePanel (HardwareType::Mix);
    panel->updateFromData (false);

    choose (*panel, true, "Speakers");
    EXPECT_EQ (data->topListeningDevice, "Speakers");
    EXPECT_TRUE (hub->getMixListeningRelay().hasRelay());
    EXPECT_EQ (coordinator->getAssignedDeviceNames(), juce::StringArray ("Speakers"));
    EXPECT_FALSE (strip.devices.empty());
    EXPECT_EQ (strip.devices.back().first, "Speakers");
    EXPECT_GE (saves.count, 1);
    EXPECT_TRUE (panel->getFader().isMeterRunning()) << "the fader meters the device's own output";

    auto player = client ("com.example.music");
    // The tone enters at the Mix's system output, not at the speakers, so it can be heard there
    // only if the personal mix is relayed to them.
    ASSERT_TRUE (player->startIO (proto::kMixSystemOutUID, { casim::Signal::sine (437.3, 0.5f), casim::Signal::sine (437.3, 0.5f) }));
    run (8);
    EXPECT_TRUE (tonePlaysOn (kSpeakers)) << "the personal mix plays on A";
    EXPECT_FALSE (tonePlaysOn (kHeadphones));

    // B only stores its device: nothing is routed and the strips hear only that the list changed.
    const auto devicesTold = strip.devices.size();
    // Both counts are taken after A's choice, so the checks below measure B's choice alone.
    const auto listChanges = strip.listChanges;
    choose (*panel, false, "Studio Headphones");
    EXPECT_EQ (data->bottomListeningDevice, "Studio Headphones");
    EXPECT_EQ (strip.devices.size(), devicesTold);
    EXPECT_EQ (strip.listChanges, listChanges + 1);
    EXPECT_TRUE (tonePlaysOn (kSpeakers));

    // The switch finishes on the message loop, so the test waits for the data's flag before
    // looking at the strips or the sound.
    panel->buttonClicked (&Access::tag (*panel, false));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! data->topListeningDeviceSelected; })) << "waited for the switch to B";
    EXPECT_EQ (strip.devices.back().first, "Studio Headphones");
    EXPECT_TRUE (tonePlaysOn (kHeadphones)) << "B moved the personal mix";
    EXPECT_FALSE (tonePlaysOn (kSpeakers));
    player->stopIO (proto::kMixSystemOutUID);
}

// Tracks the count of routings: 1 for the choice, 2 once the choice's own check finds the device,
// still 2 while the device is unplugged, and 3 after it returns.
TEST_F (ListeningPanelTest, TheSelectedDeviceIsRoutedAgainWhenItComesBack)
{
    mode (OlvexDriverEventManager::mix);
    data->autoSetPldDevice = false;
    auto panel = makePanel (HardwareType::Mix);
    struct Routed : ListeningDeviceChangeUI::RoutedListener
    {
        void activeDeviceRouted() override { ++count; }
        int count = 0;
    } routed;
    panel->setRoutedListener (&routed);
    panel->updateFromData (false);
    choose (*panel, true, "Studio Headphones");
    EXPECT_EQ (routed.count, 1) << "the page refreshes its strips' meters";
    // The check's passes and final wait run on the clock: time moves on until it has reported.
    const auto checkReports = [&] (int routes) {
        // Each poll moves the clock on by 250 ms, since pumping messages alone would never let the
        // check's timed waits end.
        return runMessageLoopUntil ([&] {
            clock.advance (250);
            return routed.count == routes;
        });
    };
    // The choice's own check finds the device at once.
    ASSERT_TRUE (checkReports (2)) << "waited for the check to route the device found";

    // Described before the removal, so that the same name and UID can be plugged in again later.
    const auto headphones = casim::stereoDevice ("Studio Headphones", kHeadphones);
    ASSERT_TRUE (casim::removeDevice (kHeadphones));
    settle();
    panel->rerouteActivePLDDeviceWhenAvailable(); // as the page does after the device reconnects
    // The clock may move only once the check is waiting on it. Advanced earlier, the two seconds
    // could pass before the check began to wait, and the count below would prove nothing.
    ASSERT_TRUE (clock.awaitWaitingThreads (1)) << "the check's first pass";
    clock.advance (2000);
    pumpMessageLoop (20);
    EXPECT_EQ (routed.count, 2) << "missing: nothing is routed";
    // A zero id would mean that the device was not added.
    ASSERT_NE (casim::addDevice (headphones), 0u);
    settle();
    ASSERT_TRUE (checkReports (3)) << "waited for the returned device to be routed again";
    EXPECT_TRUE (panel->getFader().isMeterRunning());

    auto player = client ("com.example.music");
    ASSERT_TRUE (player->startIO (proto::kMixSystemOutUID, { casim::Signal::sine (437.3, 0.5f), casim::Signal::sine (437.3, 0.5f) }));
    run (8);
    EXPECT_TRUE (tonePlaysOn (kHeadphones)) << "the personal mix plays on the returned device";
    player->stopIO (proto::kMixSystemOutUID);
}

TEST_F (ListeningPanelTest, ListsOfferOnlyWhatTheSlotMayTake)
{
    // Nine names, four of which should be dropped from both slots' lists on either type: the
    // microphone, the headset's Chat and Game devices and the Mix Screen. The remaining names must
    // keep their order, as the comparisons below are of whole vectors.
    const Names devices { "Speakers", "Studio Headphones", "Headphones (OLVEX Mic)", "Microphone (OLVEX Mic)",
                          "OLVEX Headset Wireless Chat", "OLVEX Headset Wireless Game", "Headphones (OLVEX Headset Wireless)",
                          "OLVEX Mix Screen", "Monitor" };
    coordinator->deviceAssigned ("Monitor"); // the audience monitor's output
    data->topListeningDevice = "Speakers";
    data->autoSetPldDevice = false;

    for (auto type : { HardwareType::Mix, HardwareType::MixScreen })
    {
        auto panel = makePanel (type);
        panel->updateFromData (false);
        Names bottom, top;
        // The last argument names the slot being filled, false for the bottom and true for the
        // top; the names that remain go into the vector passed before it.
        panel->removeUnecessaryComboBoxItems (devices, bottom, false);
        panel->removeUnecessaryComboBoxItems (devices, top, true);
        Names expected { "Studio Headphones", "Headphones (OLVEX Mic)", "Headphones (OLVEX Headset Wireless)" };
        if (type != HardwareType::Mix)
            expected.push_back ("Monitor"); // only the Mix leaves out the mixer outputs' devices
        EXPECT_EQ (bottom, expected) << "the top slot's device is not offered below";
        // The panel reports its own devices to the coordinator too, so on the Mix the top slot's
        // list lacks its own device as well.
        if (type != HardwareType::Mix)
            expected.insert (expected.begin(), "Speakers");
        // On the Mix both lists hold the same three headphones. On the Mix Screen the bottom list
        // has four names, with Monitor last, and the top has five, with Speakers put in front
        // because it comes first in the input.
        EXPECT_EQ (top, expected) << "an empty bottom slot takes nothing from the top";
    }
}

// Takes the refusals in turn, first an empty slot and then one whose device has been unplugged.
// Between them it checks that the colours follow the device's presence through the periodic
// refresh.
TEST_F (ListeningPanelTest, SwitchingIsRefusedForAnEmptyOrMissingSlotAndAMissingDeviceTurnsRed)
{
    data->topListeningDevice = "Speakers";
    data->autoSetPldDevice = false;
    auto panel = makePanel (HardwareType::MixScreen);
    panel->updateFromData (false);

    panel->buttonClicked (&Access::tag (*panel, false));
    // Gives a deferred switch time to happen, so the unchanged flag afterwards shows a refusal and
    // not a switch still pending.
    pumpMessageLoop (30);
    EXPECT_TRUE (data->topListeningDeviceSelected) << "B shows \"Select Listening Device\"";
    EXPECT_EQ (Access::tagColour (*panel, true), juce::Colour (ListeningDeviceChangeUI::defaultAccent));
    EXPECT_EQ (Access::tagColour (*panel, false), juce::Colour (ListeningDeviceChangeUI::greyText));

    choose (*panel, false, "Studio Headphones");
    // The count runs from the panel's creation, so this one call also shows that loading the data
    // and the refused click made none.
    EXPECT_EQ (monitor.calls.size(), 1u);
    // The periodic check repaints nothing while nothing changes, and what changed when it does.
    panel->setVisible (true);
    // The component takes ownership of the cached image, hence the bare new. The pointer is dead
    // once the image is replaced by null below, so the log must be read before that.
    auto* repaints = new RepaintLog();
    panel->setCachedComponentImage (repaints);
    repaints->areas.clear(); // the setting's own
    clock.advance (2 * ListeningDeviceChangeUI::colourRefreshMs);
    EXPECT_TRUE (repaints->areas.empty());
    ASSERT_TRUE (casim::removeDevice (kHeadphones));
    settle();
    // Cleared after the removal has settled, so that only the periodic refresh can account for the
    // areas found next.
    repaints->areas.clear();
    clock.advance (ListeningDeviceChangeUI::colourRefreshMs);
    EXPECT_FALSE (repaints->areas.empty());
    panel->setCachedComponentImage (nullptr);
    EXPECT_EQ (panel->getCombo (false).findColour (juce::ComboBox::textColourId), juce::Colour (ListeningDeviceChangeUI::mutedRed));
    EXPECT_EQ (panel->getCombo (true).findColour (juce::ComboBox::textColourId), juce::Colour (ListeningDeviceChangeUI::defaultAccent));

    // Goes straight to the selection without the tag, so the refusal is shown to hold for direct
    // callers too.
    panel->selectMonitorDevice (false);
    pumpMessageLoop (30);
    EXPECT_TRUE (data->topListeningDeviceSelected) << "an unplugged device cannot be chosen";
}

// Runs once per hardware type, each time with an empty slot and auto-selection still pending, and
// expects the headphones of the matching family. The Mix Screen and the Mic share the same device.
TEST_F (ListeningPanelTest, AnEmptySlotGetsTheMakersDeviceOfTheFamilyOnce)
{
    struct Case
    {
        HardwareType type;
        const char* expected;
    };
    for (auto [type, expected] : { Case { HardwareType::MixScreen, "Headphones (OLVEX Mic)" }, Case { HardwareType::Mic, "Headphones (OLVEX Mic)" },
                                   Case { HardwareType::Studio, studioHeadphones },
                                   Case { HardwareType::Headset, "Headphones (OLVEX Headset Wireless)" } })
    {
        SCOPED_TRACE ((int) type);
        // Fresh data for each type, because the first update clears autoSetPldDevice and the next
        // round would then select nothing.
        data = std::make_shared<listeningDeviceData>();
        auto panel = makePanel (type);
        panel->updateFromData (false);
        // The flag is already cleared when updateFromData returns, while the device itself arrives
        // later through the message loop.
        EXPECT_FALSE (data->autoSetPldDevice);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return data->topListeningDevice == expected; })) << "waited for " << expected;

        // Emptied again, it stays empty: the auto-selection ran once.
        choose (*panel, true, ListeningDeviceChangeUI::noDevice);
        panel->updateFromData (false);
        pumpMessageLoop (30);
        EXPECT_TRUE (data->topListeningDevice.isEmpty());
    }
}

// Covers the scale itself, then an encoder turn, reports from outside the app, a volume set
// without the Studio, and the post-fader curve. The steps build on each other's levels, so their
// order matters.
TEST_F (ListeningPanelTest, TheStudiosHeadphoneLevelIsInDecibels)
{
    // The scale is linear over 70 dB: dB = 70 * p - 70, so position 0.5 gives -35 dB, and -35 dB
    // gives 0.5 back.
    for (auto [p, dB] : { std::pair { 0.0f, -70.0f }, { 1.0f, 0.0f }, { 0.5f, -35.0f } })
    {
        EXPECT_FLOAT_EQ (ListeningDeviceChangeUI::dBFromPosition (p), dB);
        EXPECT_NEAR (ListeningDeviceChangeUI::positionFromDb (dB), p, 1e-6);
    }
    // Unclamped, -80 dB would give about -0.14 and +3 dB about 1.04, so both ends need the limit.
    EXPECT_EQ (ListeningDeviceChangeUI::positionFromDb (-80.0f), 0.0f);
    EXPECT_EQ (ListeningDeviceChangeUI::positionFromDb (3.0f), 1.0f) << "never above the top";

    auto studio = std::make_shared<RecordingMic>();
    studio->setParameterF (MicAudioParameters::HeadphoneLevel, -1.5f);
    // Drops the write that set up the starting level.
    studio->written.clear();
    data->topListeningDevice = studioHeadphones;
    data->autoSetPldDevice = false;
    auto panel = makePanel (HardwareType::Studio);
    panel->setStudioParameterInterface (studio);
    panel->updateFromData (false);
    // Loading the data arms this flag, which lets exactly one later report from the Studio pass
    // without effect.
    EXPECT_TRUE (Access::ignoringNextHeadphoneLevel (*panel));

    panel->studioEncoderTurnOccurred (3.0f);
    // -1.5 + 3 would be +1.5 dB, above the scale's top, so 0 dB is written and the fader stands at
    // 100.
    EXPECT_EQ (studio->getParameterF (MicAudioParameters::HeadphoneLevel), 0.0f) << "+3 dB at -1.5 dB writes 0 dB";
    EXPECT_EQ (panel->getFader().getValue(), 100.0f);

    panel->studioHPVolumeChangeFromOutsideApp (-35.0f);
    EXPECT_EQ (panel->getFader().getValue(), 100.0f) << "the first report after the reload is ignored";
    // Taken after the ignored report, so the one extra save belongs to the repeated report that is
    // accepted.
    const auto savesBefore = saves.count;
    panel->studioHPVolumeChangeFromOutsideApp (-35.0f);
    EXPECT_NEAR (panel->getFader().getValue(), 50.0f, 1e-3);
    EXPECT_NEAR (panel->getVolume(), 0.5f, 1e-6);
    EXPECT_EQ (saves.count, savesBefore + 1);
    panel->studioHPVolumeChangeFromOutsideApp (-35.2f); // rounds to the same level
    EXPECT_EQ (saves.count, savesBefore + 1);

    // Not through the Studio: the operating system's volume of the device moves, the parameter not.
    studio->written.clear();
    panel->setCurrentPersonalListeningDeviceVolume (0.25f, false);
    EXPECT_TRUE (studio->written.empty());
    EXPECT_NEAR (panel->getFader().getValue(), 25.0f, 1e-3);

    // With true, 0.5 first becomes -35 dB and then 10^(-35/80), about 0.365. With false it is
    // 0.5^0.75, about 0.595.
    EXPECT_NEAR (panel->getMonitorDevicePostFaderPosition (true, 0.5f), std::pow (10.0f, -35.0f / 80.0f), 1e-5);
    EXPECT_NEAR (panel->getMonitorDevicePostFaderPosition (false, 0.5f), std::pow (0.5f, 0.75f), 1e-5);
}

// Starting at 0.995 leaves only 0.005 of room, so the step has to be cut off at exactly 1.0, and
// the strips must be told that same limited value.
TEST_F (ListeningPanelTest, AnEncoderStepOnAnOrdinaryDeviceStopsAtTheTop)
{
    data->topListeningDevice = "Speakers";
    data->autoSetPldDevice = false;
    auto panel = makePanel (HardwareType::MixScreen);
    panel->updateFromData (false);
    panel->setCurrentPersonalListeningDeviceVolume (0.995f, true);
    panel->studioEncoderTurnOccurred (1.0f);
    EXPECT_EQ (panel->getVolume(), 1.0f);
    EXPECT_EQ (strip.volumes.back(), 1.0f);
}

// The mixer goes on reporting 40, 60 and 50 throughout, so the zeros after muting must come from
// the panel's own meter.
TEST_F (ListeningPanelTest, MutedThePersonalMixMeterReadsZeroAndNothingIsLit)
{
    auto mixer = std::make_shared<MeterMixer>();
    data->topListeningDevice = "Speakers";
    data->autoSetPldDevice = false;
    auto panel = makePanel (HardwareType::Studio, mixer);
    panel->updateFromData (false);

    std::shared_ptr<IPeakMeter> meter = panel->getIPeakMeterForListeningDevice();
    EXPECT_EQ (meter->getName(), "PLM");
    EXPECT_TRUE (meter->representsThisAudioSource ("PLM"));
    EXPECT_TRUE (meter->getAudioSourceName().isEmpty());
    float l = 0, r = 0;
    meter->getChannelsPeaks (l, r);
    EXPECT_EQ (std::pair (l, r), std::pair (40.0f, 60.0f));
    EXPECT_EQ (meter->getPeakValue(), 50.0f);

    panel->setCurrentPersonalListeningDeviceMute (true);
    meter->getChannelsPeaks (l, r);
    EXPECT_EQ (std::pair (l, r), std::pair (0.0f, 0.0f));
    EXPECT_EQ (meter->getPeakValue(), 0.0f);
    // Muting overrides the fader curve as well: a position of 0.8 gives 0.
    EXPECT_EQ (panel->getMonitorDevicePostFaderPosition (true, 0.8f), 0.0f);
    EXPECT_EQ (Access::tagColour (*panel, true), juce::Colour (ListeningDeviceChangeUI::mutedRed));

    // The Studio's mixer asks the panel for its device until the panel goes.
    ASSERT_NE (mixer->info, nullptr);
    juce::String active;
    EXPECT_TRUE (mixer->info->getActivePersonalListeningDevice (active));
    EXPECT_EQ (active, "Speakers");
    // Released before the panel, so that the info held by the mixer is the only thing taken from
    // the panel that outlives it.
    meter.reset();
    panel.reset();
    EXPECT_FALSE (mixer->info->getActivePersonalListeningDevice (active)) << "the panel left the info before it went";
}

TEST_F (ListeningPanelTest, TheTagsMarkTheirRowsWithoutCoveringEachOtherAtAnyWidth)
{
    mode (OlvexDriverEventManager::mix);
    auto panel = makePanel (HardwareType::Mix);
    // The panel's sizes on the pages, and a wide, short one where the tags would outgrow the rows.
    const juce::Point<int> sizes[] { { 460, 90 }, { 600, 80 }, { 1000, 70 }, { 200, 90 } };
    for (auto size : sizes)
    {
        panel->setSize (size.x, size.y);
        // JUCE lays the panel out within setSize, so the bounds are already those of the new size.
        // Tags that merely touch do not count as intersecting.
        const auto a = Access::tag (*panel, true).getBounds(), b = Access::tag (*panel, false).getBounds();
        EXPECT_FALSE (a.intersects (b)) << size.x << " x " << size.y << ": " << a.toString() << " / " << b.toString();
        EXPECT_TRUE (panel->getLocalBounds().contains (a.getUnion (b))) << size.x << " x " << size.y;
        EXPECT_GE (a.getWidth(), 12) << size.x << " x " << size.y;
    }
}

// Checks nothing by itself; it saves a picture of the panel with both slots filled, A selected and
// the level at 0.7.
TEST_F (ListeningPanelTest, Screenshot)
{
    mode (OlvexDriverEventManager::mix);
    data->topListeningDevice = "Speakers";
    data->bottomListeningDevice = "Studio Headphones";
    data->topListeningDevicevol = 0.7f;
    data->autoSetPldDevice = false;
    auto panel = makePanel (HardwareType::Mix);
    panel->updateFromData (false);
    panel->setCurrentPersonalListeningDeviceVolume (0.7f, true);
    saveSnapshot (renderComponent (*panel, 460, 90), "listening_device_panel");
}

} // namespace
} // namespace olvex::test
