// What the Mic, Studio and Headset mixer pages do with drops, assignments and commands: an
// application dropped on the page, the Studio's second-computer applications and Link In strips,
// the assignment manager's notices reaching the strips' lists, routing-table clicks, the monitored
// mix, the default-device warning with its dialog and automatic reset, and the hotkey command with
// the command chain.
#include "DevicePageFixture.h"

#include "devices/StudioLinkTracking.h"

namespace olvex::test
{
namespace
{
using Keys = std::vector<K>;

// Flushes the tracking log before reading it, so a line still waiting to be written is not missed.
// trimEnd drops the closing line break, which keeps the last entry from being read as blank. An
// empty file gives an empty string.
juce::String lastLinkTrackingLine()
{
    EXPECT_TRUE (olvex::studio::flushLinkTracking());
    auto lines = juce::StringArray::fromLines (olvex::studio::linkTrackingFile().loadFileAsString().trimEnd());
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
}

// Drops are handed straight to the page's itemDropped, with no mouse drag. Whether the page would
// accept the source is therefore a separate question, asked through isInterestedInDragSource.
class DevicePageDrops : public DevicePageTest
{
protected:
    void drop (juce::Component& item) { page->itemDropped ({ "mixScreenAppListItem", &item, { 600, 60 } }); }

    /** The strips whose source list shows the application, by knob type. */
    Keys listing (const juce::String& app)
    {
        // One entry per strip that shows the row, in strip order. Comparing with Keys { K::Music }
        // therefore proves two things at once: Music lists the application and no other strip
        // does.
        Keys types;
        for (auto& s : page->getStrips())
            if (s->getSourceList().findRow (app) != nullptr)
                types.push_back (s->getKnobType());
        return types;
    }

    // The reference cast throws std::bad_cast on a Mic or Headset page, so call this only after a
    // Studio page was made.
    StudioMixerComponent& studio() { return dynamic_cast<StudioMixerComponent&> (*page); }
};

TEST_F (DevicePageDrops, AnApplicationDroppedOnThePageGoesToTheDefaultOutputsChannelAndLeavesEveryStrip)
{
    for (auto kind : { PageKind::mic, PageKind::studio, PageKind::headset })
    {
        SCOPED_TRACE (kindName (kind));
        auto& p = makePage (kind, { K::ListeningDevice, K::Chat, K::Music, K::Game });
        // The recorder is shared by the three passes. Without the clear, the counts below would
        // include the drops made on the previous page kind.
        appDevices->toDevice.clear();
        AppRow player ("Player");
        p.applicationAssignmentChange (K::Music, "Player");
        EXPECT_EQ (manager->getAssignment ("Player"), K::Music);
        EXPECT_EQ (listing ("Player"), Keys { K::Music });

        EXPECT_TRUE (p.isInterestedInDragSource ({ "mixScreenAppListItem", &player, {} }));
        EXPECT_FALSE (p.isInterestedInDragSource ({ "goose", p.getStrips()[1].get(), {} }));
        // Set after the page was built and just before the drop, so the pair expected below shows
        // which output is the default at the time of the drop.
        defaults->playback = "Speakers";
        drop (player);
        EXPECT_EQ (appDevices->toDevice, (std::vector<std::pair<juce::String, juce::String>> { { "Player", "Speakers" } }));
        EXPECT_EQ (manager->getAssignment ("Player"), K::NotApplicable);
        EXPECT_TRUE (listing ("Player").empty());

        // Anything else dropped on the page is ignored.
        juce::Component other;
        drop (other);
        // Still the single entry from Player: the plain component added no second one.
        EXPECT_EQ (appDevices->toDevice.size(), 1u);
    }
}

TEST_F (DevicePageDrops, TheStudioSendsSecondComputerApplicationsAndLinkInDropsOverTheLink)
{
    auto& p = makePage (PageKind::studio, { K::ListeningDevice, K::Chat, K::LinkIn1, K::LinkIn2 });
    AppRow remote ("Remote Player", true);

    // Before the link coordinator is handed over: a line with the suffix, nothing sent.
    p.applicationAssignmentChange (K::LinkIn2, "Remote Player");
    // The comparison starts at "StudioMixer", leaving out whatever the log puts before it on the
    // line. LinkIn2 is written as "Link 2".
    EXPECT_EQ (lastLinkTrackingLine().fromFirstOccurrenceOf ("StudioMixer", true, false),
               "StudioMixer drop -> Link 2: 'Remote Player' (assigner interface NULL)");
    drop (remote);
    EXPECT_EQ (lastLinkTrackingLine().fromFirstOccurrenceOf ("StudioMixer", true, false),
               "StudioMixer unassign -> channel 0: 'Remote Player' (assigner interface NULL)");

    // From here on the same two actions are really sent. The list checked below holds just two
    // entries, LinkIn1 as channel 1 and the page drop as channel 0, so the two earlier attempts
    // were not kept and sent late.
    studio().setSecondPCAppAssigner (&secondComputer);
    p.applicationAssignmentChange (K::LinkIn1, "Remote Player");
    drop (remote);
    EXPECT_EQ (secondComputer.sent, (std::vector<std::pair<juce::String, int>> { { "Remote Player", 1 }, { "Remote Player", 0 } }));
    EXPECT_EQ (lastLinkTrackingLine().fromFirstOccurrenceOf ("StudioMixer", true, false), "StudioMixer unassign -> channel 0: 'Remote Player'");
    // The local assignments are untouched by both.
    EXPECT_EQ (manager->getAssignment ("Remote Player"), K::NotApplicable);
    EXPECT_TRUE (appDevices->toDevice.empty());
    // A local channel still goes to the manager.
    p.applicationAssignmentChange (K::Chat, "Player");
    EXPECT_EQ (manager->getAssignment ("Player"), K::Chat);
}

TEST_F (DevicePageDrops, TheManagersNoticesReachTheStripsOfTheAssignedChannel)
{
    auto& p = makePage (PageKind::mic, { K::ListeningDevice, K::Chat, K::Music });
    // The assignment is made on the manager, not through the page, so the strips' lists can change
    // only if the manager's notice reaches them.
    manager->setAssignment ("Player", K::Chat);
    EXPECT_EQ (listing ("Player"), Keys { K::Chat });
    manager->setAssignment ("Player", K::Music);
    EXPECT_EQ (listing ("Player"), Keys { K::Music }) << "assigned anew: every other strip lets it go";
    // Stopping the sound removes the row but not the assignment: when the application starts again
    // it returns to Music, with no new assignment in between.
    p.appStoppedProducingAudio ("Player");
    EXPECT_TRUE (listing ("Player").empty());
    p.appStartedProducingAudio ("Player");
    EXPECT_EQ (listing ("Player"), Keys { K::Music });
    p.appStartedProducingAudio ("Player");
    EXPECT_EQ (listing ("Player"), Keys { K::Music }) << "no second row";
    p.appUnassigned ("Player");
    EXPECT_TRUE (listing ("Player").empty());
    // An application assigned to no channel matches no strip.
    p.appStartedProducingAudio ("Nowhere");
    EXPECT_TRUE (listing ("Nowhere").empty());
}

TEST_F (DevicePageDrops, RoutingTableClicksAndTheMonitoredMixReachTheStrips)
{
    auto& p = makePage (PageKind::studio, { K::ListeningDevice, K::Chat, K::Music });
    // Strips stand in the order given to makePage, so index 1 is Chat and index 2, used further
    // down, is Music.
    auto& chat = *p.getStrips()[1];
    auto& f = *chat.getFader();
    table.states.clear();

    // Track 1 is the page's own: a refused unmute changes nothing.
    p.routingTableItemClicked (K::Chat, Out::VodTrack, true);
    EXPECT_TRUE (f.mixerVodTrackMute);
    EXPECT_EQ (table.states.back(), std::make_tuple (K::Chat, Out::VodTrack, true));
    // While the pair is in held, the table refuses to unmute it. The fader must then stay muted
    // and the mixer must get no call, or the page would show a state that the table does not have.
    table.held.insert ({ K::Chat, Out::VodTrack });
    mixer->calls.clear();
    p.routingTableItemClicked (K::Chat, Out::VodTrack, false);
    EXPECT_TRUE (f.mixerVodTrackMute);
    EXPECT_TRUE (mixer->calls.empty());
    table.held.clear();
    p.routingTableItemClicked (K::Chat, Out::VodTrack, false);
    EXPECT_FALSE (f.mixerVodTrackMute);
    using Call = RecordingMixer::Call;
    // An accepted unmute makes exactly one mixer call. Track 1 has no level of its own here: it is
    // sent the fader's broadcast level, with unmuteLevel as the source of the change.
    EXPECT_EQ (mixer->calls, (std::vector<Call> { { Out::VodTrack, f.mixerBroadcastLevel, volumeSources::unmuteLevel } }));

    // The other mixes go to the strip's own mutes.
    for (auto output : { Out::PersonalMix, Out::AudienceMix, Out::ChatMix, Out::VodTrack2, Out::VodTrack3 })
        p.routingTableItemClicked (K::Chat, output, true);
    EXPECT_TRUE (f.mixerHPMute && f.mixerBroadcastMute && f.mixerChatMute && f.mixerVodTrack2Mute && f.mixerVodTrack3Mute);
    EXPECT_FALSE (p.getStrips()[2]->getFader()->mixerHPMute) << "only the clicked input's strip";

    // The audience mix monitored: the model, the selector and each strip's marked fader follow.
    p.changeMonitorMix (Out::AudienceMix);
    // The model stores the monitored mix as a number: 1 for the audience mix, 0 for the personal
    // mix.
    EXPECT_EQ (data->activeFader, 1);
    EXPECT_FALSE (p.getMixSelector().isPersonalMixActive());
    for (auto& s : p.getStrips())
    {
        if (s->getKnobType() != K::ListeningDevice)
        {
            EXPECT_TRUE (s->getAudienceSlider().isActive() && ! s->getPersonalSlider().isActive());
        }
    }
    p.changeMonitorMix (Out::PersonalMix);
    EXPECT_EQ (data->activeFader, 0);
    EXPECT_TRUE (p.getMixSelector().isPersonalMixActive());
    EXPECT_TRUE (chat.getPersonalSlider().isActive() && ! chat.getAudienceSlider().isActive());
}

TEST_F (DevicePageDrops, TheWarningOpensTheDialogAndResetAutomaticallyStartsTheResetOnceAndWritesEachTime)
{
    auto& p = makePage (PageKind::headset, { K::ListeningDevice, K::Chat }, 1200, 600);
    // Kept from before the warning shows, so that hiding it can be checked to restore exactly the
    // same bounds.
    const auto stripsArea = p.getViewport().getBounds();
    p.getViewport().setViewPosition (0, 0);
    p.deviceNotSetToOLVEXDefault();
    auto& button = p.getDefaultDeviceWarningButton();
    ASSERT_TRUE (button.isVisible());
    const float s = p.getUnitHeight();
    // The band is the unit height less a margin of three eighths, both cut to whole pixels. With a
    // unit of 40, m is 15 and the band 25; a button 17 high would then sit at y = (25 - 17) / 2 =
    // 4.
    const int m = (int) (0.375f * s), band = (int) s - m;
    EXPECT_EQ (p.getViewport().getY(), band) << "the strips start below the band";
    // The bottom edge stays put, so the viewport gives up height at the top instead of sliding
    // down as a whole.
    EXPECT_EQ (p.getViewport().getBottom(), stripsArea.getBottom());
    EXPECT_EQ (button.getRight(), 1200) << "right-aligned";
    EXPECT_EQ (button.getY(), (band - button.getHeight()) / 2);
    EXPECT_LE (button.getBottom(), band) << "inside its band, not over the strips";
    // On a page narrower than its text it stays inside, its text whole in the tooltip.
    p.setSize (300, 600);
    EXPECT_EQ (button.getBounds().getHorizontalRange(), juce::Range<int> (0, 300));
    EXPECT_EQ (button.getTooltip(), DeviceMixerComponent::warningText);
    p.setSize (1200, 600);
    p.allDevicesAreSetToOLVEXDefault();
    EXPECT_EQ (p.getViewport().getBounds(), stripsArea);

    p.deviceNotSetToOLVEXDefault();
    // triggerClick only posts the click, so the dialog does not exist until the message loop has
    // run.
    button.triggerClick();
    pumpMessageLoop (10);
    auto* dialog = p.getDefaultDeviceDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Reset macOS Default Devices");
    auto* content = dialog->getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getHeight(), 200);
    EXPECT_EQ (content->getWidth(), 600);
    // The test disposes of the dialog itself, ending its modal state before deleting it.
    dialog->exitModalState (0);
    delete dialog;

    // The thread must be idle here, otherwise finding it running below would not show that the
    // reset started it.
    ASSERT_FALSE (upkeep->isThreadRunning());
    for (int i = 0; i < 2; ++i)
    {
        // Removing the key in both passes makes the check below prove a fresh write. The second
        // pass comes when the first has already started the thread, and the key must be written
        // all the same.
        SettingsFile::remove (DeviceMixerComponent::resetDevicesKey);
        WindowsDefaultDeviceComponent::dialogReturn automatically = WindowsDefaultDeviceComponent::resetAutomatically;
        p.windowsDefaultDeviceDialogReturn (automatically);
        EXPECT_TRUE (SettingsFile::getBool (DeviceMixerComponent::resetDevicesKey, false)) << "written each time";
        EXPECT_TRUE (upkeep->isThreadRunning());
    }
    EXPECT_EQ (defaults->initialised.load(), 2);
    // A return value other than resetAutomatically. The key is removed first, so its absence
    // afterwards shows that nothing was written.
    auto other = static_cast<WindowsDefaultDeviceComponent::dialogReturn> (0);
    SettingsFile::remove (DeviceMixerComponent::resetDevicesKey);
    p.windowsDefaultDeviceDialogReturn (other);
    EXPECT_FALSE (SettingsFile::contains (DeviceMixerComponent::resetDevicesKey));
}

TEST_F (DevicePageDrops, TheSettingsStartTheAutomaticResetWhenEitherKeyIsSet)
{
    struct Case
    {
        PageKind kind;
        // deviceKey stands for the settings key with the page kind's name appended, plainKey for
        // the one without it. runs is the expected result for both the thread and the plain key.
        bool deviceKey, plainKey, runs;
    };
    for (auto c : { Case { PageKind::studio, true, false, true }, Case { PageKind::mic, false, true, true },
                    Case { PageKind::headset, true, true, true }, Case { PageKind::studio, false, false, false } })
    {
        SCOPED_TRACE (juce::String (kindName (c.kind)) + " " + juce::String ((int) c.deviceKey) + juce::String ((int) c.plainKey));
        // The old page goes before its thread object is replaced. Each case then starts with a new
        // thread that is not running, so a reset begun by an earlier case cannot count for this
        // one.
        page.reset();
        upkeep = std::make_shared<DefaultDeviceSettingThread> (HardwareType::Mic, defaults, appDevices);
        const auto deviceKey = DeviceMixerComponent::resetDevicesKey + kindName (c.kind);
        // A case that runs leaves the plain key set, so both keys are cleared before the next one
        // sets its own.
        SettingsFile::remove (DeviceMixerComponent::resetDevicesKey);
        SettingsFile::remove (deviceKey);
        if (c.deviceKey)
            SettingsFile::set (deviceKey, true);
        if (c.plainKey)
            SettingsFile::set (DeviceMixerComponent::resetDevicesKey, true);
        // The keys are written before this call because the page acts on them while it is being
        // built; nothing else is called before the checks.
        buildPage (c.kind, model (typeOf (c.kind), {}));
        // The key of the page kind is used up in every case, while the plain key remains just when
        // the reset runs. In the first case only the Studio key was set, yet the plain key is
        // there afterwards.
        EXPECT_FALSE (SettingsFile::contains (deviceKey));
        EXPECT_EQ (SettingsFile::contains (DeviceMixerComponent::resetDevicesKey), c.runs);
        EXPECT_EQ (upkeep->isThreadRunning(), c.runs);
    }
}

TEST_F (DevicePageDrops, TheListeningDeviceCommandAndTheCommandChain)
{
    auto& p = buildPage (PageKind::mic, model (HardwareType::Mic, { K::ListeningDevice, K::Chat, K::Music }));
    data->listeningDevice->topListeningDevice = "Studio Headphones";
    data->listeningDevice->bottomListeningDevice = "Speakers";
    data->listeningDevice->topListeningDeviceSelected = true;
    // The devices were changed directly in the model after the page was built, so the page has to
    // be given the model again before the command can act on them.
    p.UpdatedFromProfileTree (data.get(), true);
    pumpMessageLoop (10);
    juce::Array<juce::CommandID> ids;
    p.getAllCommands (ids);
    EXPECT_EQ (ids, juce::Array<juce::CommandID> { 1 });
    juce::ApplicationCommandInfo info (1);
    p.getCommandInfo (1, info);
    EXPECT_EQ (info.shortName, "Toggle Listening Device A/B");
    EXPECT_EQ (info.description, "Toggle Listening Device A/B");
    EXPECT_EQ (info.categoryName, "LISTENING DEVICE");
    EXPECT_EQ (info.flags, 0);
    EXPECT_TRUE (info.defaultKeypresses.isEmpty());

    // The test compares with the state found here, not with a fixed side. The switch may come only
    // after perform has returned, hence the wait on the message loop.
    const bool top = data->listeningDevice->topListeningDeviceSelected;
    EXPECT_TRUE (p.perform (juce::ApplicationCommandTarget::InvocationInfo (1)));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return data->listeningDevice->topListeningDeviceSelected != top; })) << "switched A/B";
    EXPECT_FALSE (p.perform (juce::ApplicationCommandTarget::InvocationInfo (2)));

    // The chain: the strips in order, then the page, then the shell's next.
    auto& strips = p.getStrips();
    // A null current target asks for the start of the chain. With three strips it runs strip 0,
    // strip 1, strip 2, the page, and then whatever the shell's next target returns.
    EXPECT_EQ (p.getNextApplicationCommandTarget (nullptr), strips[0].get());
    EXPECT_EQ (strips[0]->getNextCommandTarget(), strips[1].get());
    EXPECT_EQ (strips[2]->getNextCommandTarget(), &p);
    EXPECT_EQ (p.getNextCommandTarget(), nullptr);
    // The shell was asked with the page as the current target and gave none, so the null above is
    // its answer and the chain ends there.
    EXPECT_EQ (next.asked, &p);
    EXPECT_EQ (p.getNextApplicationCommandTarget (&p), nullptr);
}

} // namespace
} // namespace olvex::test
