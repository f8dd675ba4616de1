// The mixing page of the Mix and Mix Screen: pages and panels following the device lists, the shown
// page, profiles, strip controls, sleep and wake, the command chain and the hand-over through it,
// with simulated controllers and the plug-in in the simulated audio server.
#include "ContainerCollaborators.h"
#include "MixerPageFixture.h"
#include "../mixer/AppAssignmentsTestSupport.h"
#include "../systemaudio/MixingManagerTestSupport.h"

#include "diagnostics/SoftwareManager.h"
#include "mixerpages/MixerContainerComponent.h"
#include "registry/CurrentMixingDevice.h"

using namespace olvex::test;

namespace
{
/** The Studio's link as the coordinator drives it: the payloads it was asked to send. */
struct SentPayloads : IStudioDeviceLinkCoordination
{
    void startLinkCoordinationThread() override {}
    void stopLinkCoordinationThread() override {}
    // Copies the bytes at once, because the memory is the caller's and need not outlive the call.
    void setNewSecondPCAppAssignment (unsigned char const* data, unsigned length) override { sent.emplace_back (data, data + length); }
    void setLinkCoordinationListener (LinkCoordinationListener*) override {}
    std::vector<std::vector<unsigned char>> sent;
};

/** The second computer's list as the Studio hands it over: {length, channel, name} records, then 0. */
std::array<unsigned char, StudioTwoPCLinkCoordinator::receivedPayloadBytes> payloadOf (std::vector<std::pair<std::string, int>> records)
{
    // Zero-filled, so the byte after the last record is already the 0 that ends the list. For
    // {Player, 1} the loop writes 6, 1 and the six letters, and the next record starts at offset
    // 8.
    std::array<unsigned char, StudioTwoPCLinkCoordinator::receivedPayloadBytes> payload {};
    size_t at = 0;
    for (auto& [name, channel] : records)
    {
        // The length has one byte, so a name can have 255 characters at most, and the records
        // together with the closing 0 have to fit the array.
        payload[at++] = (unsigned char) name.size();
        payload[at++] = (unsigned char) channel;
        for (auto c : name)
            payload[at++] = (unsigned char) c;
    }
    return payload;
}

// Builds the container over simulated services for each test but does not show it: a test that
// checks which page is visible has to call setVisible itself.
class MixerContainer : public MixerPageTest
{
protected:
    void SetUp() override
    {
        MixerPageTest::SetUp();
        // These two are global and outlive a test. A new Mix takes over the mixing only while no
        // other device mixes, so a device left here by an earlier test would change the outcome of
        // the next.
        gCurrentMixerHardwareType = HardwareType::None;
        gCurrentMixerDeviceSN = {};
        clockSource.mixer = mixer;
        MixerContainerComponent::Services services;
        services.look = &look;
        services.screenDimmer = std::make_shared<MixerScreenDimmer>();
        services.defaultDeviceThread = upkeep;
        services.clockSourceControl = &clockSource;
        services.commandRegistry = &registry;
        services.updateService = std::make_shared<SoftwareManager>();
        container = std::make_unique<MixerContainerComponent> (services);
        // Takes the part of the shell's command chain and notes which target asked it.
        container->setParentCommandTarget (&next);
        container->setDeviceScreens (&screens);
        container->setBounds (0, 0, 1600, 230);
    }
    void TearDown() override
    {
        // The container goes first: it was given pointers to the look, the registry and other
        // services, and the base class must not take those down while it still exists.
        container.reset();
        MixerPageTest::TearDown();
    }

    /** The Mix Screen on its bus, and the container told to mix for it. */
    void enableMixScreen()
    {
        olvex::sim::SimMix::Options o;
        o.screen = true;
        rig = std::make_unique<MixOnBus> (o);
        ASSERT_FALSE (rig->openAndInitialize().connectionFailed);
        // The container finds the Mix Screen through this lookup, so the device has to be in place
        // before mixing is enabled; without it no page is built.
        devices.mixScreen = rig->device;
        container->setUsbDevices (&devices);
        container->enableMixingForMixScreen();
        ASSERT_NE (container->getMixScreenPage(), nullptr);
    }

    // Declared before the container, which points to them, so they are destroyed after it even
    // without the reset in TearDown.
    Devices devices;
    Screens screens;
    ClockSource clockSource;
    std::unique_ptr<MixerContainerComponent> container;
};
} // namespace

TEST_F (MixerContainer, MixPagesFollowTheListRenamesRebuildNothingAndGonePagesLeaveWithTheirPanels)
{
    auto& c = *container;
    c.setNewMixSerialNumberToNameMap ({ { "A1", "Desk" }, { "B2", "Stage" } });
    // The pointer is kept so that the page after the next list can be told from one that was
    // rebuilt.
    auto* desk = c.getMixPage ("A1");
    ASSERT_NE (desk, nullptr);
    ASSERT_NE (c.getSourcePanel ("A1"), nullptr);
    EXPECT_EQ (desk->getPageName(), "Desk");
    EXPECT_EQ (desk->getParentComponent(), &c);
    EXPECT_FALSE (desk->isVisible()) << "shown only once selected";
    EXPECT_EQ (screens.mixes["A1"].pages.told.size(), 1u) << "the renderer hears of the page's fader pages";

    c.setNewMixSerialNumberToNameMap ({ { "A1", "Renamed" }, { "B2", "Stage" } });
    EXPECT_EQ (c.getMixPage ("A1"), desk) << "a listed Mix keeps its page";
    // The name was taken when the page was built; a new name in the list does not reach it.
    EXPECT_EQ (desk->getPageName(), "Desk");

    c.setNewMixSerialNumberToNameMap ({ { "B2", "Stage" } });
    EXPECT_EQ (c.getMixPage ("A1"), nullptr);
    EXPECT_EQ (c.getSourcePanel ("A1"), nullptr);
    EXPECT_NE (c.getMixPage ("B2"), nullptr);
    // B2's page and its source panel: the two of A1 were taken out of the container, not merely
    // hidden.
    EXPECT_EQ (c.getNumChildComponents(), 2);
    EXPECT_EQ (c.getMixPage ("nobody"), nullptr);
    EXPECT_EQ (c.getMixPage ("A1"), nullptr) << "a lookup inserts nothing";
}

TEST_F (MixerContainer, ANewMixBecomesTheMixingDeviceOnlyWhileNoOtherDeviceMixes)
{
    container->setNewMixSerialNumberToNameMap ({ { "A1", "Desk" } });
    // The switch is queued and not made inside the call, so the test has to run the loop until it
    // arrives.
    ASSERT_TRUE (runMessageLoopUntil ([] { return gCurrentMixerHardwareType == HardwareType::Mix; })) << "the main queue's switch";
    EXPECT_EQ (gCurrentMixerDeviceSN, "A1");

    // A Mix Screen mixes: a second Mix must not take the plug-in from it.
    gCurrentMixerHardwareType = HardwareType::MixScreen;
    gCurrentMixerDeviceSN = "SN0001";
    container->setNewMixSerialNumberToNameMap ({ { "A1", "Desk" }, { "B2", "Stage" } });
    // Nothing is expected to happen, so there is no condition to wait for: 50 ms give a switch
    // that was queued after all the time to show itself.
    pumpMessageLoop (50);
    EXPECT_EQ (gCurrentMixerHardwareType, HardwareType::MixScreen);
    EXPECT_EQ (gCurrentMixerDeviceSN, "SN0001");
}

TEST_F (MixerContainer, TheShownPageFollowsTheSelectedSerialAndPagesTakeTheirHeights)
{
    auto& c = *container;
    enableMixScreen();
    c.setNewMixSerialNumberToNameMap ({ { "A1", "Desk" }, { "B2", "Stage" } });
    c.setVisible (true);
    auto* screen = c.getMixScreenPage();
    auto* routing = c.getMixScreenRoutingPanel();

    struct Case
    {
        const char* selected;
        bool a, b, screen;
    };
    // An empty serial selects the Mix Screen's page just as its own serial does. The false entries
    // matter too: they check that the page shown before is hidden again.
    const Case cases[] = {
        { "A1", true, false, false },
        { "B2", false, true, false },
        { "SN0001", false, false, true },
        { "", false, false, true },
    };
    for (auto& k : cases)
    {
        c.setActiveDeviceSerialNumber (k.selected);
        EXPECT_EQ (c.getMixPage ("A1")->isVisible(), k.a) << k.selected;
        EXPECT_EQ (c.getSourcePanel ("A1")->isVisible(), k.a) << k.selected;
        EXPECT_EQ (c.getMixPage ("B2")->isVisible(), k.b) << k.selected;
        EXPECT_EQ (screen->isVisible(), k.screen) << k.selected;
        EXPECT_EQ (routing->isVisible(), k.screen) << k.selected;
    }

    // u = 10.5 at height 230.
    EXPECT_EQ (c.getMixPage ("A1")->getBounds(), juce::Rectangle<int> (0, 0, 1600, 139));
    EXPECT_EQ (c.getSourcePanel ("A1")->getBounds(), juce::Rectangle<int> (0, 139, 1600, 91));
    EXPECT_EQ (screen->getBounds(), juce::Rectangle<int> (0, 0, 1600, 168));
    EXPECT_EQ (routing->getBounds(), juce::Rectangle<int> (0, 168, 1600, 62));

    // The shown Mix leaves: nothing else is shown until the next selection; it comes back anew.
    c.setActiveDeviceSerialNumber ("A1");
    c.setNewMixSerialNumberToNameMap ({ { "B2", "Stage" } });
    EXPECT_FALSE (c.getMixPage ("B2")->isVisible());
    EXPECT_FALSE (screen->isVisible());
    c.setNewMixSerialNumberToNameMap ({ { "A1", "Desk" }, { "B2", "Stage" } });
    c.setActiveDeviceSerialNumber ("A1");
    EXPECT_TRUE (c.getMixPage ("A1")->isVisible());

    // Hidden and shown again: the selected page follows the container.
    c.setVisible (false);
    EXPECT_FALSE (c.getMixPage ("A1")->isVisible());
    c.setVisible (true);
    EXPECT_TRUE (c.getMixPage ("A1")->isVisible());
}

TEST_F (MixerContainer, TheMixScreenPageIsBuiltOnceWithItsPanelAndLeavesWithTheMixScreen)
{
    auto& c = *container;
    // A page needs two things: a way to look devices up, and a Mix Screen found through it. The
    // first is missing here and the second in the next call, and both calls simply build no page.
    c.enableMixingForMixScreen();
    EXPECT_EQ (c.getMixScreenPage(), nullptr) << "no device lookup yet";
    c.setUsbDevices (&devices);
    c.enableMixingForMixScreen();
    EXPECT_EQ (c.getMixScreenPage(), nullptr) << "no Mix Screen interface";

    enableMixScreen();
    auto* page = c.getMixScreenPage();
    EXPECT_EQ (page->getPageName(), "Mixing Suite");
    EXPECT_TRUE (page->hasDeviceInterface());
    ASSERT_NE (c.getMixScreenRoutingPanel(), nullptr);
    EXPECT_EQ (screens.screen.device, rig->device) << "the renderer drives the Mix Screen";
    EXPECT_TRUE (c.getAppAssignmentsManager()->isThreadRunning());
    EXPECT_TRUE (c.getMixScreenRoutingPanel()->getAssignmentsPage()->getDefaultDevicePanel()->isTimerRunning());
    // A repeated call must not replace the page, since others hold on to it: the pointer stays the
    // same and the container still has two children.
    c.enableMixingForMixScreen();
    EXPECT_EQ (c.getMixScreenPage(), page) << "built once";
    EXPECT_EQ (c.getNumChildComponents(), 2);

    c.setNewMixScreenSerialNumberAndName ("SN0001", "Mix Screen");
    EXPECT_EQ (c.getMixScreenPage(), page) << "a named Mix Screen changes nothing";
    // An empty serial is how the container hears that the Mix Screen has gone. The page, its
    // routing panel and the manager's thread end with it.
    c.setNewMixScreenSerialNumberAndName ({}, {});
    EXPECT_EQ (c.getMixScreenPage(), nullptr);
    EXPECT_EQ (c.getMixScreenRoutingPanel(), nullptr);
    EXPECT_EQ (c.getNumChildComponents(), 0);
    EXPECT_FALSE (c.getAppAssignmentsManager()->isThreadRunning()) << "the manager's thread was joined";
}

TEST_F (MixerContainer, ProfilesLoadIntoTheRightModelAndANullOrUnknownOneChangesNoPage)
{
    auto& c = *container;
    enableMixScreen();
    c.setNewMixSerialNumberToNameMap ({ { "A1", "Desk" } });

    // Three knobs in the saved profile become three strips, and the null profile afterwards leaves
    // those three standing.
    auto screenProfile = savedProfile (*screenModel (unlocked ({ K::Chat, K::Music, K::Game })));
    // No serial is passed because this call serves the Mix Screen's page; a Mix profile goes
    // through updateProfileSelection with the serial of its page.
    c.updateMixerProfileSelection (screenProfile);
    EXPECT_EQ (c.getMixScreenPage()->getStrips().size(), 3u);
    c.updateMixerProfileSelection (nullptr);
    EXPECT_EQ (c.getMixScreenPage()->getStrips().size(), 3u);

    auto mixModel = std::make_shared<MixerData> (HardwareType::Mix);
    const auto mixFaders = mixModel->faders.size();
    auto mixProfile = savedProfile (*mixModel);
    // Emptied by hand so that a load can be seen: the unknown serial leaves the model at none, and
    // the right one brings it to the profile's full count.
    c.getMixPage ("A1")->getMixerData()->faders.clear();
    c.updateProfileSelection ("nobody", "P", "P", mixProfile, HardwareType::Mix);
    EXPECT_TRUE (c.getMixPage ("A1")->getMixerData()->faders.empty());
    c.updateProfileSelection ("A1", "P", "P", mixProfile, HardwareType::Mix);
    EXPECT_EQ (c.getMixPage ("A1")->getMixerData()->faders.size(), mixFaders);
    EXPECT_EQ (c.getMixPage ("A1")->getStrips().size(), mixFaders);
}

TEST_F (MixerContainer, StripControlsJoinTheirPanelOnceAndEncoderListenersAreTheListeningPanels)
{
    auto& c = *container;
    enableMixScreen();
    c.setNewMixSerialNumberToNameMap ({ { "A1", "Desk" } });
    auto control = std::make_shared<SystemAudioControl>();
    c.olvexMixMixerAdded (control, "A1");
    // Adding twice, naming a serial without a page and removing twice all have to pass quietly;
    // the check after them shows that no panel was made for the unknown serial.
    c.olvexMixMixerAdded (control, "A1");
    c.olvexMixMixerAdded (control, "nobody");
    c.olvexMixMixerRemoved (control, "A1");
    c.olvexMixMixerRemoved (control, "A1");
    EXPECT_EQ (c.getSourcePanel ("nobody"), nullptr);

    auto* screenPanel = &c.getMixScreenPage()->getListeningDevicePanel();
    auto* deskPanel = &c.getMixPage ("A1")->getListeningDevicePanel();
    // The first argument decides before the serial does: true gives the Mix Screen's panel
    // whatever serial comes with it, false looks the Mix up by serial and gives null for one not
    // listed.
    EXPECT_EQ (c.getStudioEncoderTurnListener (true, "A1"), screenPanel);
    EXPECT_EQ (c.getStudioEncoderLongPressListener (true, {}), screenPanel);
    EXPECT_EQ (c.getStudioEncoderTurnListener (false, "A1"), deskPanel);
    EXPECT_EQ (c.getStudioEncoderLongPressListener (false, "nobody"), nullptr);
}

TEST_F (MixerContainer, SleepStopsPanelsAndScreensWakeStartsThemAndTheCommandChainStartsAtTheMixScreenPage)
{
    auto& c = *container;
    c.setNewMixSerialNumberToNameMap ({ { "A1", "Desk" } });
    // The result would be null as well if nobody had been asked, so the target noted by next is
    // what proves that the container passed the question on.
    EXPECT_EQ (c.getNextApplicationCommandTarget (nullptr), nullptr);
    EXPECT_EQ (next.asked, &c) << "without a Mix Screen page the shell's chain goes on from the container";

    enableMixScreen();
    auto* panel = c.getSourcePanel ("A1");
    auto* screen = c.getMixScreenPage();
    auto* desk = c.getMixPage ("A1");
    ASSERT_TRUE (panel->isTimerRunning());

    // Suspend has to reach the source panel's timer and the timing threads of both kinds of page,
    // and the resume has to start the same three again.
    c.handleAppSuspend();
    EXPECT_FALSE (panel->isTimerRunning());
    EXPECT_FALSE (screen->getCentralTiming().isThreadRunning());
    EXPECT_FALSE (desk->getCentralTiming().isThreadRunning());
    c.handleAppResume();
    // Compares the interval and not just whether the timer runs, so a restart at another rate
    // would show.
    EXPECT_EQ (panel->getTimerInterval(), MixerContainerComponent::sourcePanelRefreshMs);
    EXPECT_TRUE (screen->getCentralTiming().isThreadRunning());
    EXPECT_TRUE (desk->getCentralTiming().isThreadRunning());

    next.asked = nullptr;
    // With a Mix Screen page the search goes on from that page, so asking the container and asking
    // the page must give the same target.
    EXPECT_EQ (c.getNextApplicationCommandTarget (nullptr), screen->getNextApplicationCommandTarget (nullptr));
    juce::Array<juce::CommandID> commands;
    // The container offers no commands of its own; it is a link in the chain.
    c.getAllCommands (commands);
    EXPECT_TRUE (commands.isEmpty());
    EXPECT_EQ (c.getNextCommandTarget(), nullptr);
}

TEST_F (MixerContainer, TheHandOverReachesTheManagerTheAssignmentsTabAndTheRoutingRows)
{
    auto& c = *container;
    enableMixScreen();
    auto& tab = *c.getMixScreenRoutingPanel()->getAssignmentsPage();
    EXPECT_FALSE (tab.getLinkPanel()->isVisible());

    auto studio = std::make_shared<PageMixer> (HardwareType::Studio);
    // One call has to bring three parts into line: the page's mixer, the manager's hardware type
    // and the assignments tab.
    c.setMixerControl (studio);
    EXPECT_TRUE (c.getMixScreenPage()->usesMixer (studio.get()));
    EXPECT_EQ (c.getAppAssignmentsManager()->getHardwareType(), HardwareType::Studio);
    EXPECT_TRUE (c.getAppAssignmentsManager()->isThreadRunning()) << "initialised again";
    EXPECT_TRUE (tab.getLinkPanel()->isVisible()) << "a Studio mixes: its outgoing link is offered";

    // With a Mic mixing there is no outgoing link to offer, so the panel hides again while the
    // manager takes the new type.
    c.setMixerControl (std::make_shared<PageMixer> (HardwareType::Mic));
    EXPECT_FALSE (tab.getLinkPanel()->isVisible());
    EXPECT_EQ (c.getAppAssignmentsManager()->getHardwareType(), HardwareType::Mic);

    // Mixing suspended for the Mix Screen: checks and tick stop; the next set-up starts them.
    c.stopMixScreenMixing();
    EXPECT_FALSE (c.getAppAssignmentsManager()->isThreadRunning());
    EXPECT_FALSE (c.getMixScreenPage()->getCentralTiming().isThreadRunning());
    c.setMixerControl (studio);
    EXPECT_TRUE (c.getAppAssignmentsManager()->isThreadRunning());
    EXPECT_TRUE (c.getMixScreenPage()->getCentralTiming().isThreadRunning());

    // Without a Mix Screen page nothing moves.
    c.setNewMixScreenSerialNumberAndName ({}, {});
    // With the page and its routing panel gone, these calls find nobody to pass their news to and
    // have to return quietly. The manager lives on and keeps the type it was last given.
    c.setMixerControl (studio);
    c.studioLinkChannelCountChangeIncoming();
    c.setStudioAppAssignmentLists ({ { "Player", 1 } }, {});
    c.olvexLinkNotResponding();
    c.setListOfConnectedHeadsets ({});
    EXPECT_EQ (c.getAppAssignmentsManager()->getHardwareType(), HardwareType::Studio);
}

TEST_F (MixerContainer, AReconnectedMixingDeviceGetsTheApplicationsListedOnTheKnobsBack)
{
    auto& c = *container;
    EXPECT_FALSE (c.reapplyApplicationAssignments()) << "no Mix Screen page";
    enableMixScreen();
    c.updateMixerProfileSelection (savedProfile (*screenModel (unlocked ({ K::Chat, K::Mic, K::Aux2 }))));
    // The strips come in the order of the profile's knobs: Chat, Mic, Aux2.
    auto strips = c.getMixScreenPage()->getStrips();
    ASSERT_EQ (strips.size(), 3u);
    // A cast to a reference throws when the strip is of another kind, so the test would fail here
    // and not on a null pointer later.
    auto& chat = dynamic_cast<MixScreenMixerKnobAppUI&> (*strips[0]);
    auto& aux = dynamic_cast<MixScreenMixerKnobAppUI&> (*strips[2]);
    // Puts the names on the strips' lists directly. These lists are what the routes are rebuilt
    // from.
    chat.getSourceList().appAssigned ("Player");
    aux.getSourceList().appAssigned ("Synth");

    // The device went and came back: the plug-in lost the routes; the page puts them back.
    auto& service = assignmentService();
    // Empties the routes but leaves the lists on the strips as they were, which is how things
    // stand after a reconnect.
    resetAssignmentService();
    EXPECT_TRUE (c.reapplyApplicationAssignments());
    // Player comes back on the Chat strip's channel and Synth on that of Aux2: the strip that
    // lists an application decides its channel.
    EXPECT_EQ (service.channelOn ("Player", "Mix Screen"), 3);
    EXPECT_EQ (service.channelOn ("Synth", "Mix Screen"), 9);
    EXPECT_EQ (chat.getListOfItemNames(), (std::vector<juce::String> { "Player" })) << "listed once";
}

TEST_F (MixerContainer, BesideAStudioTheLinkCoordinatorShowsTheSecondComputerOnTheMixScreenPageAndCarriesItsAssignments)
{
    auto& c = *container;
    StudioTwoPCLinkCoordinator coordinator;
    SentPayloads link;
    coordinator.setDeviceLink (&link);
    // The shell connects before its set-up builds the page: the page takes the coordinator when built.
    c.connectLinkCoordinator (coordinator);
    EXPECT_EQ (coordinator.getLinkListener(), &c);
    enableMixScreen();
    c.setMixerControl (std::make_shared<PageMixer> (HardwareType::Studio));
    // Strips 0, 1 and 2 are Link In 1, Link In 2 and Chat; the indices further down rely on this
    // order.
    c.updateMixerProfileSelection (savedProfile (*screenModel (unlocked ({ K::LinkIn1, K::LinkIn2, K::Chat }))));
    auto& page = *c.getMixScreenPage();
    ASSERT_EQ (page.getStrips().size(), 3u);
    const auto namesOn = [&] (size_t i) { return dynamic_cast<MixScreenMixerKnobAppUI&> (*page.getStrips()[i]).getListOfItemNames(); };
    const auto panelRows = [&] {
        std::vector<juce::String> shown;
        for (auto& row : c.getMixScreenRoutingPanel()->getAssignmentsPage()->getAppAssignmentsPanel()->getSecondComputerRows())
            shown.push_back (row->getItemName());
        // Sorted, because the check is about which applications the panel lists and not about the
        // order of its rows.
        std::sort (shown.begin(), shown.end());
        return shown;
    };

    // The second computer plays Player on Link 1 and Voice on Link 2; Idle is on none.
    auto payload = payloadOf ({ { "Player", 1 }, { "Voice", 2 }, { "Idle", 0 } });
    // The channel picks the strip: 1 is Link In 1 and 2 is Link In 2. Idle has 0, so it appears in
    // the panel but on no strip. The names get the mark (PC2), which sets them apart from
    // applications of this computer.
    coordinator.setLinkCoordinationData (payload.data());
    EXPECT_EQ (namesOn (0), std::vector<juce::String> { "Player (PC2)" });
    EXPECT_EQ (namesOn (1), std::vector<juce::String> { "Voice (PC2)" });
    EXPECT_EQ (namesOn (2), std::vector<juce::String> {});
    EXPECT_EQ (panelRows(), (std::vector<juce::String> { "Idle (PC2)", "Player (PC2)", "Voice (PC2)" }));

    // Player moves to Link 2 on the second computer: its strip follows.
    payload = payloadOf ({ { "Player", 2 }, { "Voice", 2 } });
    // The payload names Player first, yet Player ends up behind Voice: Voice keeps its row and
    // Player joins after it, so the strip is brought up to date and not filled anew in payload
    // order.
    coordinator.setLinkCoordinationData (payload.data());
    EXPECT_EQ (namesOn (0), std::vector<juce::String> {});
    EXPECT_EQ (namesOn (1), (std::vector<juce::String> { "Voice (PC2)", "Player (PC2)" }));

    // A silent link reaches the page host as empty lists: nothing of the second computer stays.
    coordinator.olvexLinkNotResponding();
    EXPECT_EQ (panelRows(), std::vector<juce::String> {});
    EXPECT_EQ (namesOn (1), std::vector<juce::String> {});

    // An application put on Link In 1 goes to the second computer through the coordinator, without
    // its mark.
    page.applicationAssignmentChange (K::LinkIn1, "Player (PC2)");
    // Length 6, channel 1, the six letters and the closing 0: the same layout in which the second
    // computer's list arrives.
    const std::vector<unsigned char> playerOnLink1 { 6, 1, 'P', 'l', 'a', 'y', 'e', 'r', 0 };
    // One payload in total, so the lists that came in before were not sent back to the Studio as
    // if the user had made those changes here.
    ASSERT_EQ (link.sent.size(), 1u);
    EXPECT_EQ (link.sent[0], playerOnLink1);

    // Connected again once the page exists (another coordinator): the page sends through it at once.
    StudioTwoPCLinkCoordinator other;
    SentPayloads otherLink;
    other.setDeviceLink (&otherLink);
    c.connectLinkCoordinator (other);
    page.applicationAssignmentChange (K::LinkIn1, "Player (PC2)");
    // One entry at the new link and still one at the old: the page has changed over and does not
    // send through both.
    EXPECT_EQ (otherLink.sent, std::vector<std::vector<unsigned char>> { playerOnLink1 });
    EXPECT_EQ (link.sent.size(), 1u);
}

TEST_F (MixerContainer, TheStudioThatMixesBesideTheMixScreenTakesTheMixScreenPagesMicrophoneMute)
{
    // Adds a record of the mutes it receives to the support class, so their number can be checked
    // as well as their value.
    struct Studio : RowsDevice
    {
        std::vector<bool> mutes;
        void setMuteStateFromAppUI (bool const& m) override { mutes.push_back (m); }
    };
    auto& c = *container;
    enableMixScreen();
    c.setMixerControl (std::make_shared<PageMixer> (HardwareType::Studio));
    auto& page = *c.getMixScreenPage();
    auto studio = std::make_shared<Studio>();
    bool muted = true;

    // The page reaches the Studio's microphone mute through this interface, which the container
    // passes on to it.
    c.setStudioHeadphonesInterface (studio);
    page.muteAllOnSelectedStudioMicOccurred (muted);
    EXPECT_EQ (studio->mutes, std::vector<bool> { true });
    // The test keeps its own hold on the Studio, so the record can still be read; a count that
    // stays at 1 shows that the second mute did not arrive.
    c.setStudioHeadphonesInterface (nullptr);
    page.muteAllOnSelectedStudioMicOccurred (muted);
    EXPECT_EQ (studio->mutes.size(), 1u) << "the Studio was taken back";
}
