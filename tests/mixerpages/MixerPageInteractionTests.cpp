// The mixer page's interactions: drops of sources, applications and second-computer applications with
// their link lines, application assignments, the monitored mix, a profile reload, the two hotkey
// commands through a command manager and the command chain, the default-device dialog and timer,
// and answers that arrive once the page is gone.
#include "MixerPageFixture.h"
#include "../mixer/AppAssignmentsTestSupport.h"

#include "devices/StudioLinkTracking.h"
#include "diagnostics/SoftwareManager.h"
#include "mixerpages/MixerSourceListItem.h"

using namespace olvex::test;

namespace
{
/** A row of the application list. */
struct AppRow : juce::Component, IMixScreenAppListDragDropItem
{
    AppRow (juce::String n, bool second) : name (std::move (n)), secondPC (second) {}
    juce::String name;
    // Decides the path of a drop on the page: false returns the application to this computer's
    // default output, true unassigns it from its link channel.
    bool secondPC;
    juce::String getItemName() override { return name; }
    bool isThisItemASecondPCApp() override { return secondPC; }
};

// Returns the link tracking log without the text before the first double space in each line, so
// that only the messages are compared. The log is flushed first, since a line still waiting to be
// written would be missed. A line with no double space becomes an empty entry, which makes a
// comparison fail instead of hiding the line.
juce::StringArray linkLines()
{
    EXPECT_TRUE (olvex::studio::flushLinkTracking());
    juce::StringArray lines;
    lines.addLines (olvex::studio::linkTrackingFile().loadFileAsString());
    lines.removeEmptyStrings();
    for (auto& line : lines)
        line = line.fromFirstOccurrenceOf ("  ", false, false);
    return lines;
}

// Wraps any component as an application list drag; the position is a fixed point in it. The
// details refer to the component without owning it, so it has to live until the drop has been
// handled.
juce::DragAndDropTarget::SourceDetails dragOf (juce::Component& c)
{
    return { "mixScreenAppListItem", &c, { 10, 10 } };
}
} // namespace

class MixerPageInteractions : public MixerPageTest
{
protected:
    // The manager has to exist before makePage, which passes it to the page. Its discovery is
    // replaced by the fake sessions, so the tests decide which applications are playing.
    void SetUp() override
    {
        MixerPageTest::SetUp();
        manager = std::make_shared<MixerAppAssignmentsManager> (HardwareType::MixScreen, names, nullptr, std::make_shared<SoftwareManager>());
        MixerAppAssignmentsManagerTestAccess::useDiscovery (*manager, sessions);
    }
    // The page is destroyed before the manager it was made with. The base class then finds the
    // page already gone and resets an empty pointer.
    void TearDown() override
    {
        page.reset();
        manager.reset();
        MixerPageTest::TearDown();
    }
    std::shared_ptr<FakeSessions> sessions = std::make_shared<FakeSessions>();
    Assignments apps;
    LinkAssigner link;
};

TEST_F (MixerPageInteractions, DropsOfApplicationsSendThemBackAndSecondComputerOnesWriteTheirLinkLine)
{
    auto& p = makePage (screenModel (unlocked ({ K::Music, K::Chat, K::LinkIn1 })));
    // Puts the recording assignments in the page's place for application devices, so the drop is
    // recorded in apps.toDevice.
    Access::appDevices (p) = &apps;
    manager->setAssignment ("Player", K::Music);
    EXPECT_TRUE (p.isInterestedInDragSource (dragOf (strip (0))));

    // An application row goes back to the system's default output and leaves its knob.
    AppRow player ("Player", false);
    ASSERT_TRUE (p.isInterestedInDragSource (dragOf (player)));
    p.itemDropped (dragOf (player));
    ASSERT_EQ (apps.toDevice.size(), 1u);
    // The expected device is asked of the system audio control at this moment rather than written
    // as a name, so the check follows whatever default the simulated server has.
    EXPECT_EQ (apps.toDevice[0], std::make_pair (juce::String ("Player"), SystemAudioControl().getDefaultRenderDeviceName()));
    EXPECT_EQ (manager->getAssignment ("Player"), K::NotApplicable);

    // A second computer's application: the line, and the assigner told channel 0 when there is one.
    AppRow remote ("Remote Game", true);
    // The same drop is made twice, first with no assigner and then with one. Both write a line,
    // but only the second is sent, which is why link.sent holds one entry afterwards.
    p.itemDropped (dragOf (remote));
    p.setStudioLinkAssigner (&link);
    p.itemDropped (dragOf (remote));
    EXPECT_EQ (apps.toDevice.size(), 1u) << "not sent to this computer's default output";
    EXPECT_EQ (link.sent, (std::vector<std::pair<juce::String, int>> { { "Remote Game", 0 } }));

    // Drops on the knob strips: Link In knobs go to the second computer, others to the manager.
    p.setStudioLinkAssigner (nullptr);
    // LinkIn2 is dropped while no assigner is set, so it leaves only a log line. LinkIn4 then
    // reaches the assigner as channel 4, and Chat, which is no link knob, goes to the manager.
    p.applicationAssignmentChange (K::LinkIn2, "Streamer");
    p.setStudioLinkAssigner (&link);
    p.applicationAssignmentChange (K::LinkIn4, "Streamer");
    p.applicationAssignmentChange (K::Chat, "Talker");
    EXPECT_EQ (link.sent.back(), std::make_pair (juce::String ("Streamer"), 4));
    EXPECT_EQ (manager->getAssignment ("Talker"), K::Chat);

    // The lines are in the order of the drops. Channel 0 stands for unassigning, and the suffix
    // marks the two drops made without an assigner.
    const juce::StringArray expected { "MixScreenMixer unassign -> channel 0: 'Remote Game' (assigner interface NULL)",
                                       "MixScreenMixer unassign -> channel 0: 'Remote Game'",
                                       "MixScreenMixer drop -> Link 2: 'Streamer' (assigner interface NULL)",
                                       "MixScreenMixer drop -> Link 4: 'Streamer'" };
    EXPECT_EQ (linkLines(), expected);
}

TEST_F (MixerPageInteractions, ASourceDroppedOnTheMixPageIsUnassignedFromItsFader)
{
    mode (OlvexDriverEventManager::mix);
    auto& p = makePage (std::make_shared<MixerData> (HardwareType::Mix), HardwareType::Mix);
    auto& first = *dynamic_cast<MixMixerKnobAppUI*> (p.getStrips()[0].get());
    first.addSourceToSourceList ("Speakers", AudioSourceType::OutputDevice, true);
    // The coordinator is told directly, so there is an assignment for the drop to remove. Without
    // it the last check would hold before anything was dropped.
    coordinator->deviceAssigned ("Speakers");
    ASSERT_EQ (first.getSourceList().getItems().size(), 1u);

    // The row carries the device name that the page unassigns, and the drag uses the row's own
    // description, which is not the one application rows use.
    MixerSourceListItem row (nullptr, "Speakers", nullptr, &p, names);
    juce::DragAndDropTarget::SourceDetails drag (MixerSourceListItem::dragDescription, &row, { 10, 10 });
    ASSERT_TRUE (p.isInterestedInDragSource (drag));
    p.itemDropped (drag);
    EXPECT_FALSE (coordinator->getAssignedDeviceNames().contains ("Speakers"));
}

TEST_F (MixerPageInteractions, AssignmentNewsMarksTheApplicationOnTheStripsOfItsKnob)
{
    // The application is playing and assigned before the page is made, so the first check covers
    // the strip's initial list and not a later notification.
    sessions->active = { "Player" };
    manager->initializeManager();
    manager->setAssignment ("Player", K::Music);
    auto& p = makePage (screenModel (unlocked ({ K::Music, K::Chat })));
    auto shows = [&] (int i) {
        auto names = strip (i).getListOfItemNames();
        return std::find (names.begin(), names.end(), "Player") != names.end();
    };
    EXPECT_TRUE (shows (0)) << "a playing application assigned to the knob is listed when the strip is made";
    EXPECT_FALSE (shows (1));

    // Reassigning moves the name: it has to leave the Music strip as well as appear on Chat.
    manager->setAssignment ("Player", K::Chat);
    EXPECT_FALSE (shows (0));
    EXPECT_TRUE (shows (1));
    // Stopping takes the name off the strip but keeps the assignment. That is why the start below
    // brings it back on Chat without a new setAssignment.
    p.appStoppedProducingAudio ("Player");
    EXPECT_FALSE (shows (1));
    p.appStartedProducingAudio ("Player");
    EXPECT_TRUE (shows (1));
    p.appUnassigned ("Player");
    EXPECT_FALSE (shows (1));
}

TEST_F (MixerPageInteractions, TheMonitoredMixFollowsTheAudienceToggleAndTheMixButtonsCommand)
{
    auto model = screenModel (unlocked ({ K::Music, K::Chat }));
    model->listeningDevice->topListeningDevice = "Speakers";
    model->listeningDevice->bottomListeningDevice = "Studio Headphones";
    auto& p = makePage (model);
    // The device is attached because the mix LED is read below, and deviceValue needs the poll
    // stepper that attachDevice creates.
    attachDevice();
    ASSERT_NE (p.getAudienceMonitorPanel(), nullptr);
    ASSERT_NE (p.getMixSelector(), nullptr);
    EXPECT_TRUE (p.getListeningDevicePanel().isActive());
    EXPECT_EQ (p.getListeningDevicePanel().getMixToggleButton().getParentComponent(), p.getMixSelector());

    // The audience toggle: the coordinator tells the page 2.
    p.getAudienceMonitorPanel()->buttonClicked (&p.getAudienceMonitorPanel()->getMixToggleButton());
    // activeFader is 0 for the personal mix and 1 for the audience mix. Panels, selector, sliders,
    // renderer and LED each show the choice, so they are checked together against it.
    EXPECT_EQ (data->activeFader, 1);
    EXPECT_FALSE (p.getListeningDevicePanel().isActive());
    EXPECT_FALSE (p.getMixSelector()->isPersonalMixActive());
    EXPECT_FALSE (strip (0).getMainSlider().isActive());
    EXPECT_TRUE (strip (0).getAudienceSlider().isActive());
    EXPECT_EQ (renderer.indicator.mixes.back(), 1);
    EXPECT_EQ (deviceValue (0x401), 0x15b141u);

    // Command 2 toggles back through the listening-device panel.
    juce::ApplicationCommandTarget::InvocationInfo toggleMix (MixerComponent::toggleListeningMixCommand);
    EXPECT_TRUE (p.perform (toggleMix));
    EXPECT_EQ (data->activeFader, 0);
    EXPECT_TRUE (p.getListeningDevicePanel().isActive());
    EXPECT_FALSE (p.getAudienceMonitorPanel()->isActive());
    EXPECT_TRUE (p.getMixSelector()->isPersonalMixActive());
    EXPECT_EQ (deviceValue (0x401), 0xa5a2a9u);

    // Command 1, through a command manager, switches the listening device from A to B.
    juce::ApplicationCommandManager commands;
    commands.registerAllCommandsForTarget (&p);
    commands.setFirstCommandTarget (&p);
    EXPECT_EQ (commands.getNameOfCommand (MixerComponent::toggleListeningDeviceCommand), "Toggle Listening Device A/B");
    ASSERT_TRUE (data->listeningDevice->topListeningDeviceSelected);
    EXPECT_TRUE (commands.invokeDirectly (MixerComponent::toggleListeningDeviceCommand, false));
    // Even with a direct, synchronous invocation the switch to B is waited for on the message loop
    // rather than checked at once.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! data->listeningDevice->topListeningDeviceSelected; })) << "waited for B";
    // Detaches the page from the local command manager before the test ends.
    commands.setFirstCommandTarget (nullptr);
}

TEST_F (MixerPageInteractions, CommandsAreDescribedAndThePageLinksTheCommandChain)
{
    auto& p = makePage (screenModel (unlocked ({ K::ListeningDevice, K::Music, K::Chat })));
    EXPECT_EQ (registry.registered.count (&p), 1u);
    juce::Array<juce::CommandID> listed;
    p.getAllCommands (listed);
    // Only command 1 is listed, although the page also describes and performs command 2. A command
    // manager that registers the page's list therefore learns of the first alone.
    EXPECT_EQ (listed, juce::Array<juce::CommandID> { 1 });

    struct Expected
    {
        int id;
        const char* name;
        const char* description;
    };
    for (auto e : { Expected { 1, "Toggle Listening Device A/B", "Toggle Listening Device A/B" }, Expected { 2, "Toggle Listening Mix", "Toggles Listening Mix" } })
    {
        juce::ApplicationCommandInfo info (e.id);
        p.getCommandInfo (e.id, info);
        EXPECT_EQ (info.shortName, e.name);
        EXPECT_EQ (info.description, e.description);
        EXPECT_EQ (info.categoryName, "LISTENING DEVICE");
        // No default key is offered for either command, and flags of 0 leave the command enabled
        // and unticked.
        EXPECT_TRUE (info.defaultKeypresses.isEmpty());
        EXPECT_EQ (info.flags, 0);
    }
    // An id the page does not know must be refused with false, not silently accepted.
    juce::ApplicationCommandTarget::InvocationInfo unknown (9);
    EXPECT_FALSE (p.perform (unknown));

    // The chain: the strips in page order, then the page; the page asks its owner for what follows.
    EXPECT_EQ (p.getNextApplicationCommandTarget (nullptr), &strip (0));
    EXPECT_EQ (p.getNextApplicationCommandTarget (&strip (0)), &strip (1));
    EXPECT_EQ (p.getNextApplicationCommandTarget (&strip (2)), &p);
    // The owner given to makePage returns null here, and it records who asked, which shows the
    // page passed on itself as the starting point.
    EXPECT_EQ (p.getNextCommandTarget(), nullptr);
    EXPECT_EQ (next.asked, &p);

    page.reset();
    EXPECT_TRUE (registry.registered.empty()) << "the page and its strips leave the hotkeys";

    mode (OlvexDriverEventManager::mix);
    auto& mix = makePage (std::make_shared<MixerData> (HardwareType::Mix), HardwareType::Mix);
    // A Mix page starts no chain through its strips, so the same question gets null.
    EXPECT_EQ (mix.getNextApplicationCommandTarget (nullptr), nullptr);
}

TEST_F (MixerPageInteractions, AProfileReloadZeroesTheMixerResetsTheTableRebuildsTheStripsAndMutesToAllAgain)
{
    auto model = screenModel (unlocked ({ K::Mic, K::Chat, K::LinkIn1 }));
    auto& mic = *model->faders[0];
    mic.muteMode = MuteModes::MuteToAll;
    mic.buttonMuteState = true;
    // Given a value other than 1 so that the reset by the load can be seen.
    model->broadcastOutput->broadcastMixVolume = 0.3f;
    auto& p = makePage (model);

    // makePage already loads the profile once, so one zeroing and one table reset are expected
    // before the test reloads anything.
    EXPECT_EQ (mixer->zeroed, 1);
    EXPECT_EQ (std::count (table.calls.begin(), table.calls.end(), "reset"), 1);
    EXPECT_EQ (stripTypes(), (std::vector { K::Mic, K::Chat })) << "no Link In strip without a Studio";
    EXPECT_TRUE (data->faders[0]->buttonMuteState) << "mute to all applied again";
    EXPECT_TRUE (strip (0).getButtonMuteButton().isMuted());
    EXPECT_GT (crosspointGain (*hub, K::Chat, Out::PersonalMix), 0.0f);
    EXPECT_EQ (data->broadcastOutput->broadcastMixVolume, 1.0f) << "the audience mix's level is reset";
    EXPECT_FALSE (data->updatingFromProfileTree);

    // A second load rebuilds from scratch: the old strips leave the tick, the hotkeys and the knobs.
    juce::Component::SafePointer<MixScreenMixerKnobAppUI> oldChat (&strip (1));
    // Changed in the model alone, between the loads. The gain checked below can follow it only if
    // the reload sends the stored levels to the mixer again.
    data->faders[1]->mixerHPLevel = 0.8f;
    p.UpdatedFromProfileTree (data.get(), true);
    EXPECT_EQ (mixer->zeroed, 2);
    EXPECT_EQ (oldChat.getComponent(), nullptr);
    // Had the two old strips stayed registered, there would be five entries.
    EXPECT_EQ (registry.registered.size(), 3u) << "the page and its two new strips";
    EXPECT_NEAR (crosspointGain (*hub, K::Chat, Out::PersonalMix), faderLaw (0.8f), 1e-4f);

    // On a Studio the Link In knob is built.
    mixer = std::make_shared<PageMixer> (HardwareType::Studio);
    auto studio = screenModel (unlocked ({ K::Mic, K::Chat, K::LinkIn1 }));
    makePage (studio);
    EXPECT_EQ (stripTypes(), (std::vector { K::Mic, K::Chat, K::LinkIn1 }));
}

TEST_F (MixerPageInteractions, TheWarningOpensTheDialogAtThreeByOneAndItsAnswerStartsTheUpkeepOnlyWhileThePageLives)
{
    // Page height and the expected dialog height. At 900 it is a third of the page, giving 900 by
    // 300. At 300 a third would be only 100, but the dialog keeps 175 and is 525 wide.
    for (auto [height, d] : { std::pair { 300, 175 }, std::pair { 900, 300 } })
    {
        auto& p = makePage (screenModel (unlocked ({ K::Music })), HardwareType::MixScreen, 1600, height);
        p.deviceNotSetToOLVEXDefault();
        p.buttonClicked (p.getWarningButton());
        auto* dialog = p.getDefaultDeviceDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Reset macOS Default Devices");
        EXPECT_EQ (dialog->getContentComponent()->getWidth(), 3 * d);
        EXPECT_EQ (dialog->getContentComponent()->getHeight(), d);
        EXPECT_FALSE (dialog->isResizable());
        EXPECT_FALSE (dialog->isUsingNativeTitleBar());
        EXPECT_EQ (dialog->findColour (juce::DialogWindow::backgroundColourId).getARGB(), 0xff272629u);

        // The page goes while its dialog is open: "Reset Automatically" no longer reaches it.
        auto* content = dynamic_cast<WindowsDefaultDeviceComponent*> (dialog->getContentComponent());
        ASSERT_NE (content, nullptr);
        page.reset();
        content->buttonClicked (&content->getResetAutomaticallyButton());
        // Lets an answer that was posted to the message loop arrive before the checks that nothing
        // happened.
        pumpMessageLoop (20);
        EXPECT_FALSE (upkeep->isThreadRunning());
        EXPECT_TRUE (defaults->calls.empty());
    }

    // While it lives, the answer starts the upkeep for the mixing device.
    auto& p = makePage (screenModel (unlocked ({ K::Music })));
    WindowsDefaultDeviceComponent::dialogReturn answer = WindowsDefaultDeviceComponent::resetAutomatically;
    p.windowsDefaultDeviceDialogReturn (answer);
    EXPECT_TRUE (upkeep->isThreadRunning());
    // The exact list also depends on the loop above having recorded nothing.
    EXPECT_EQ (defaults->calls, (std::vector<juce::String> { "type 2", "ids", "max" }));
    // The answer is stored as well, and a page made later reads this key and starts the upkeep by
    // itself.
    EXPECT_TRUE (SettingsFile::getBool (MixerComponent::resetDevicesKey, false));
}

TEST_F (MixerPageInteractions, TheOldResetKeyStartsTheUpkeepAndAScreenShutDownStopsItOffTheMessageThread)
{
    // SetUp removed both keys, so this page shows the state without them. The reference must not
    // be used after the next makePage, which destroys this page.
    auto& first = makePage (screenModel (unlocked ({ K::Music })));
    EXPECT_FALSE (upkeep->isThreadRunning()) << "neither key set";
    juce::ignoreUnused (first);

    // Only the old key is set. Loading a page has to carry its value over to the new key and
    // delete it, so the choice is kept and the move happens once.
    SettingsFile::set ("MixScreen" + MixerComponent::resetDevicesKey, true);
    auto& p = makePage (screenModel (unlocked ({ K::Music })));
    EXPECT_TRUE (upkeep->isThreadRunning());
    EXPECT_FALSE (SettingsFile::contains ("MixScreen" + MixerComponent::resetDevicesKey)) << "the old key is removed";
    EXPECT_TRUE (SettingsFile::getBool (MixerComponent::resetDevicesKey, false));

    // The screen goes and comes back at once: the upkeep starts again only once its stop is done.
    p.shutDownScreen();
    // Checked before the message loop runs again, while the stop is still counted as under way.
    EXPECT_EQ (Access::stopsInFlight (p), 1);
    // Called with the stop unfinished, so the restart has to be held back. The waits below follow
    // that order: first the count returns to 0, then the thread runs again.
    p.startUpScreen();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return Access::stopsInFlight (p) == 0; })) << "waited for the upkeep thread to stop";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return upkeep->isThreadRunning(); })) << "waited for the restart";
}
