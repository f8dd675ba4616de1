// How strips come onto a Mic, Studio or Headset mixer page and leave it: the rebuild from a model
// load, adding through the add-source menu, "Delete Knob" and its deferred removal, the inputs a
// hardware input takes, the mutes of an input whose last fader goes, moving a strip, and the
// Studio's quick press and link-count change.
#include "DevicePageFixture.h"

#include <OlvexMixScreenProtocol.h>

namespace olvex::test
{
namespace
{
using Keys = std::vector<K>;

/** Whether the model saved since the mark: a save writes the fader count back over it. */
struct SaveMark
{
    // Saves once first so that the "mixerTree" child and its count exist, then overwrites the
    // count with -1, a number no real fader count can equal. Make the mark after preparing the
    // model and just before the step under test, because any save in between would already count.
    explicit SaveMark (MixerData& m) : model (m)
    {
        model.SaveToTree();
        tree().setProperty ("mixerCount", -1, nullptr);
    }
    // Looked up afresh on each call, so it still finds the right child if a save has replaced it.
    // A ValueTree is a handle to shared data, so setting a property on the returned object changes
    // the model's own tree.
    juce::ValueTree tree() { return model.profileTree->getChildWithName ("mixerTree"); }
    bool saved() { return (int) tree().getProperty ("mixerCount") != -1; }
    MixerData& model;
};

class DevicePageStrips : public DevicePageTest
{
protected:
    /** Chooses "Delete Knob" on a strip and lets the page's update remove it. */
    void deleteStrip (size_t index)
    {
        auto* s = page->getStrips()[index].get();
        // 3 is the menu result for "Delete Knob". Calling the handler directly skips the popup,
        // and with it any check of whether the item was enabled.
        s->optionsMenuResultHandler() (3);
        // The handler just queues the strip; the removal runs in a later update, so the message
        // loop has to turn before the strip count changes.
        pumpMessageLoop (10);
    }

    std::vector<bool> deleteOffered()
    {
        std::vector<bool> offered;
        for (auto& s : page->getStrips())
            offered.push_back (s->isDeleteEnabled());
        return offered;
    }
};

TEST_F (DevicePageStrips, ALoadBuildsOneStripPerFaderInModelOrderShowingItsRecordWithoutSaving)
{
    auto& p = buildPage (PageKind::studio, model (HardwareType::Studio, { K::ListeningDevice, K::Music, K::Mic, K::LinkIn2, K::Hardware }));
    struct Record
    {
        float personal, audience;
        bool personalMute, audienceMute, linked;
        MuteModes mode;
    };
    // One record for each of the five faders, with values that differ between neighbours, so a
    // strip that showed another fader's record would fail.
    const std::array<Record, 5> records { { { 0.7f, 0.2f, false, false, false, MuteModes::MuteToSelf },
                                            { 0.1f, 0.9f, true, false, true, MuteModes::MuteToAudience },
                                            { 0.4f, 0.6f, false, true, false, MuteModes::MuteToAll },
                                            { 0.3f, 0.3f, true, true, true, MuteModes::MuteToChat },
                                            { 0.8f, 0.5f, false, false, false, MuteModes::MuteToVodTracks } } };
    for (size_t i = 0; i < records.size(); ++i)
    {
        auto& f = *data->faders[i];
        f.mixerHPLevel = records[i].personal;
        f.mixerBroadcastLevel = records[i].audience;
        f.mixerHPMute = records[i].personalMute;
        f.mixerBroadcastMute = records[i].audienceMute;
        f.mixerFadersLinked = records[i].linked;
        // The first fader is the listening device; its mode is left as the model made it, and the
        // comparison below skips that strip as well.
        if (i > 0)
            f.muteMode = records[i].mode;
    }
    // Taken after the records are written and before the load, so a save can come from the load
    // alone.
    SaveMark mark (*data);
    p.UpdatedFromProfileTree (data.get(), true);
    EXPECT_FALSE (mark.saved()) << "the load re-applied the records without saving";
    EXPECT_FALSE (data->updatingFromProfileTree);

    ASSERT_EQ (stripTypes(), (Keys { K::ListeningDevice, K::Music, K::Mic, K::LinkIn2, K::Hardware }));
    for (size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE (i);
        auto& s = *p.getStrips()[i];
        // The strip holds the model's own fader object and not a copy, which is why a later change
        // on either side is seen by the other.
        EXPECT_EQ (s.getFader(), data->faders[i]);
        // The listening-device strip's faders show the panel's devices A and B instead.
        if (i > 0)
        {
            EXPECT_FLOAT_EQ (s.getPersonalSlider().getValue(), records[i].personal);
            EXPECT_FLOAT_EQ (s.getAudienceSlider().getValue(), records[i].audience);
            EXPECT_EQ (s.getAudienceSlider().getMuteToggleState(), records[i].audienceMute);
            EXPECT_EQ (s.getPersonalSlider().getMuteToggleState(), records[i].personalMute);
            EXPECT_EQ (s.isLinked(), records[i].linked);
            EXPECT_EQ (s.getMuteModeButton().getMuteButtonMode(), records[i].mode);
        }
        EXPECT_FALSE (s.isStripReloading());
        EXPECT_TRUE (s.isDeleteEnabled());
        EXPECT_EQ (commands.registered.count (&s), 1u);
    }
    // The routing table starts again and gets the columns in page order, the listening device excluded.
    EXPECT_EQ (table.calls, (std::vector<juce::String> { "reset", "add 4", "add 1", "add 14", "add 10" }));
    // One zeroing for one load: the page silences the mixer's nodes a single time, not once for
    // each strip.
    EXPECT_EQ (mixer->zeroed, 1);
    // Hardware input 1 takes Aux 1's mixer input.
    EXPECT_TRUE (status()[K::Aux1]);
    EXPECT_TRUE (status()[K::Hardware]);
    EXPECT_FALSE (status()[K::Aux2]);
    EXPECT_TRUE (status()[K::ListeningDevice]);

    // A second load replaces every strip and leaves no command target or tick listener behind.
    auto first = p.getStrips()[1];
    p.UpdatedFromProfileTree (data.get(), true);
    // The shared pointer keeps the old strip alive, so its address cannot be reused by a new strip
    // and both this comparison and the command lookup below are meaningful.
    EXPECT_NE (p.getStrips()[1], first);
    EXPECT_EQ (commands.registered.count (first.get()), 0u);
    EXPECT_EQ (p.getStrips().size(), 5u);
}

TEST_F (DevicePageStrips, DeleteKnobIsOfferedFromFiveStripsAndTheAddSlotReturnsBelowTheLargestCount)
{
    auto& p = makePage (PageKind::mic, { K::ListeningDevice, K::Mic, K::Chat, K::Music, K::Game });
    // With five strips each one may be deleted; at four the offer is withdrawn from all of them,
    // and adding a fifth brings it back. The page therefore has to refresh the other strips too
    // whenever the count changes.
    EXPECT_EQ (deleteOffered(), std::vector<bool> (5, true));
    deleteStrip (4);
    EXPECT_EQ (stripTypes(), (Keys { K::ListeningDevice, K::Mic, K::Chat, K::Music }));
    EXPECT_EQ (deleteOffered(), std::vector<bool> (4, false));
    p.addMixScreenFader (K::Browser, "Browser");
    EXPECT_EQ (deleteOffered(), std::vector<bool> (5, true));
    EXPECT_EQ (modelTypes(), (Keys { K::ListeningDevice, K::Mic, K::Chat, K::Music, K::Browser }));

    struct Case
    {
        PageKind kind;
        Keys full;
    };
    // The largest sets: nine types for Mic and Headset, and thirteen for the Studio with its four
    // link inputs.
    const Keys nine { K::ListeningDevice, K::Mic, K::Chat, K::Music, K::Game, K::Browser, K::System, K::Aux1, K::Aux2 };
    auto thirteen = nine;
    thirteen.insert (thirteen.end(), { K::LinkIn1, K::LinkIn2, K::LinkIn3, K::LinkIn4 });
    for (const auto& c : { Case { PageKind::studio, thirteen }, Case { PageKind::mic, nine }, Case { PageKind::headset, nine } })
    {
        SCOPED_TRACE (kindName (c.kind));
        auto& full = makePage (c.kind, c.full);
        auto& zone = full.getDropZone();
        const int n = (int) c.full.size();
        // n strips with a gap before each and one after the last: 9 * 45 + 10 * 3 = 435, or 13 *
        // 45 + 14 * 3 = 627 for the Studio.
        const int fullWidth = n * 45 + (n + 1) * 3;
        EXPECT_EQ (zone.getWidth(), fullWidth) << "no add slot at the largest count";
        EXPECT_FALSE (full.shouldShowAddMixerComponent());
        EXPECT_EQ (full.getAddMixerComponent().getParentComponent(), nullptr);
        deleteStrip ((size_t) n - 1);
        EXPECT_EQ (zone.getWidth(), fullWidth) << "one strip fewer and the add slot: the same width";
        EXPECT_TRUE (full.shouldShowAddMixerComponent());
        EXPECT_EQ (full.getAddMixerComponent().getParentComponent(), &zone);
        // The slot takes the place of the deleted last strip, at 3 + 8 * 48 = 387 with nine types
        // and 579 with thirteen. Because the total width is unchanged, no resize would trigger
        // this layout, so the page has to do it itself.
        EXPECT_EQ (full.getAddMixerComponent().getX(), 3 + (n - 1) * 48) << "laid out again although the width stayed";
    }
}

TEST_F (DevicePageStrips, EveryDeletedStripIsQueuedDetachedAndRemovedAtTheNextUpdate)
{
    for (auto kind : { PageKind::studio, PageKind::mic, PageKind::headset })
    {
        SCOPED_TRACE (kindName (kind));
        auto& p = makePage (kind, { K::ListeningDevice, K::Mic, K::Chat, K::Music, K::Game, K::Browser });
        table.calls.clear();
        // These shared pointers keep the two strips alive after the page drops them, so their
        // parent can still be checked.
        auto chat = p.getStrips()[2], game = p.getStrips()[4];
        chat->optionsMenuResultHandler() (3);
        game->optionsMenuResultHandler() (3);
        // Chat is chosen a second time before the update has run. It must not be queued twice or
        // leave the table twice: the queue holds 2 strips and there is one "remove 3".
        chat->optionsMenuResultHandler() (3);
        // Both stay on the page until the update, but leave the table, the tick and the commands at once.
        EXPECT_EQ (DeviceMixerComponentTestAccess::queued (p).size(), 2u);
        EXPECT_EQ (p.getStrips().size(), 6u);
        EXPECT_EQ (table.calls, (std::vector<juce::String> { "remove 3", "remove 5" }));
        EXPECT_EQ (commands.registered.count (chat.get()) + commands.registered.count (game.get()), 0u);
        pumpMessageLoop (10);
        EXPECT_EQ (stripTypes(), (Keys { K::ListeningDevice, K::Mic, K::Music, K::Browser }));
        // The faders leave the model together with their strips, so both lists hold the same four
        // types.
        EXPECT_EQ (modelTypes(), stripTypes());
        EXPECT_EQ (chat->getParentComponent(), nullptr);
        EXPECT_EQ (game->getParentComponent(), nullptr);
        EXPECT_FALSE (status()[K::Chat]);
        EXPECT_FALSE (status()[K::Game]);
        EXPECT_TRUE (DeviceMixerComponentTestAccess::queued (p).empty());
    }
}

TEST_F (DevicePageStrips, AHardwareInputTakesItsAuxInputAndTheLastFaderOfATypeMutesItsInputInThreeMixes)
{
    auto& p = makePage (PageKind::headset, { K::ListeningDevice, K::Mic, K::Chat, K::Music, K::Game });
    EXPECT_FALSE (status()[K::Aux1]);
    // A hardware input marks Aux 1 as taken along with itself, although there is no Aux 1 strip on
    // the page.
    p.addMixScreenFader (K::Hardware, "Hardware");
    EXPECT_TRUE (status()[K::Aux1]);
    EXPECT_TRUE (status()[K::Hardware]);
    p.addMixScreenFader (K::Aux2, "Aux 2");
    EXPECT_TRUE (status()[K::Aux2]);
    // Checks count() first so that operator[] does not insert Hardware2 merely by asking.
    EXPECT_FALSE (status().count (K::Hardware2) != 0 && status()[K::Hardware2]);

    mixer->calls.clear();
    // Index 5 is Hardware: it was added after the five loaded strips, and Aux 2 followed it at
    // index 6. Deleting it frees both entries it had taken.
    deleteStrip (5); // Hardware
    EXPECT_FALSE (status()[K::Aux1]);
    EXPECT_FALSE (status()[K::Hardware]);
    using Call = RecordingMixer::Call;
    // One call for each of the three mixes, in this order, recorded as changes made by the user.
    EXPECT_EQ (mixer->calls, (std::vector<Call> { { Out::AudienceMix, -1.0f, volumeSources::userChange },
                                                  { Out::PersonalMix, -1.0f, volumeSources::userChange },
                                                  { Out::ChatMix, -1.0f, volumeSources::userChange } }));

    // A type that still has a fader in the model keeps its input.
    auto extra = data->addNewMixScreenFader (K::Chat, "Chat 2");
    mixer->calls.clear();
    // The extra Chat fader was added to the model alone, so the page has one Chat strip while the
    // model has two Chat faders. Deleting the strip removes its own fader; the other keeps the
    // type in use, so no mute is sent and the status stays true.
    deleteStrip (2); // Chat
    EXPECT_TRUE (mixer->calls.empty());
    EXPECT_TRUE (status()[K::Chat]);
    data->removeFader (extra);
}

TEST_F (DevicePageStrips, AMoveReordersTheColumnsAndTheModelAndSaves)
{
    auto& p = makePage (PageKind::studio, { K::ListeningDevice, K::Mic, K::Chat, K::Music });
    auto& zone = p.getDropZone();
    auto chat = p.getStrips()[2];
    table.calls.clear();
    SaveMark mark (*data);
    // The Chat strip sits at x = 99, so the drag starts at 109, inside it, and ends at 5, over the
    // first strip, which puts Chat in front of the listening device.
    zone.itemDragEnter ({ "goose", chat.get(), { chat->getX() + 10, 50 } });
    zone.itemDragMove ({ "goose", chat.get(), { 5, 50 } });
    zone.itemDropped ({ "goose", chat.get(), { 5, 50 } });
    EXPECT_EQ (stripTypes(), (Keys { K::Chat, K::ListeningDevice, K::Mic, K::Music }));
    // The whole drag sends the routing table one new order, with no columns removed or added, so
    // the table can keep its column state.
    EXPECT_EQ (table.calls, (std::vector<juce::String> { "order 3 2 1 4" }));
    EXPECT_EQ (modelTypes(), stripTypes());
    EXPECT_TRUE (mark.saved());
    EXPECT_EQ (p.getListOfAvailableKnobs(), stripTypes());
}

TEST_F (DevicePageStrips, TheStudioEncoderQuickPressMutesTheMicrophoneStripOnlyInMuteToAll)
{
    // A cast to a reference throws if the page is not a Studio page, so the test cannot go on with
    // the wrong type.
    auto& p = dynamic_cast<StudioMixerComponent&> (makePage (PageKind::studio, { K::ListeningDevice, K::Chat }));
    EXPECT_FALSE (p.studioEncoderQuickPress (true)) << "no microphone strip";
    p.addMixScreenFader (K::Mic, "Mic");
    auto& mic = *p.getStrips()[2];
    mic.getFader()->muteMode = MuteModes::MuteToAudience;
    // True tells that a microphone strip was found, not that it was muted: in MuteToAudience the
    // press leaves the button state alone, and just MuteToAll changes it.
    EXPECT_TRUE (p.studioEncoderQuickPress (true));
    EXPECT_FALSE (mic.getFader()->buttonMuteState);
    mic.getFader()->muteMode = MuteModes::MuteToAll;
    EXPECT_TRUE (p.studioEncoderQuickPress (true));
    EXPECT_TRUE (mic.getFader()->buttonMuteState);
}

TEST_F (DevicePageStrips, ALinkCountChangeStopsTheTickAndTheRebuildAfterItStartsItAgain)
{
    auto& p = dynamic_cast<StudioMixerComponent&> (makePage (PageKind::studio, { K::ListeningDevice, K::Mic, K::LinkIn1 }));
    ASSERT_TRUE (p.getCentralTiming()->isThreadRunning());
    // Stops the tick thread as well as the mixer, so no meter update runs while the links change.
    // The page stays like this until the next load starts the tick again.
    p.studioLinkChannelCountChangeIncoming();
    EXPECT_FALSE (p.getCentralTiming()->isThreadRunning());
    EXPECT_EQ (mixer->stops, 1) << "the software mixer is asked to stop last";
    p.UpdatedFromProfileTree (data.get(), true);
    EXPECT_TRUE (p.getCentralTiming()->isThreadRunning()) << "the meters tick again after the rebuild";
    const int booked = p.getCentralTiming()->getTicksBooked();
    // The comparison comes first; if no new tick has been booked, the comma expression moves the
    // simulated clock on by 41 and returns false, so the loop tries again. Without the advance the
    // tick would wait on a clock that stands still.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.getCentralTiming()->getTicksBooked() > booked || (clock.advance (41), false); }));
}

TEST_F (DevicePageStrips, OnAMicPageTheChatFaderBringsAClientsChatToTheHeadphonesAtItsGain)
{
    // The Mic's page, loaded from its model, drives its own software mixer.
    auto& p = buildPage (PageKind::mic, model (HardwareType::Mic, { K::ListeningDevice, K::Mic, K::Chat, K::Music }));
    // Set between building the page and loading it, so the load itself has to bring 0.9 to the
    // mixer; makePage would have loaded already.
    data->faders[2]->mixerHPLevel = 0.9f;
    p.UpdatedFromProfileTree (data.get(), true);
    ASSERT_EQ (stripTypes(), (Keys { K::ListeningDevice, K::Mic, K::Chat, K::Music }));
    EXPECT_NE (p.getMixerControl(), mixer);

    const auto tone = casim::Signal::sine (437.3, 0.5f);
    auto voip = client ("com.example.voip");
    // The client plays the same tone on both channels of the chat output, as a separate simulated
    // application would.
    ASSERT_TRUE (voip->startIO (olvex::mixscreen::kChatOutUID, { tone, tone }));
    run (8);
    auto& chat = *p.getStrips()[2];
    // Calls the strip's slider callback directly. The slider's address tells the strip which of
    // its two faders moved, here the personal one that feeds the headphones.
    chat.sliderValueChanged (0.5f, &chat.getPersonalSlider());
    EXPECT_FLOAT_EQ (chat.getFader()->mixerHPLevel, 0.5f);
    // The level acts as its fourth power: 0.5 * 0.5 * 0.5 * 0.5 = 0.0625. Had the loaded 0.9
    // stayed in force, the gain would be about 0.656, so the check tells the two apart.
    EXPECT_TRUE (headphonesPlay (tone, 0.0625f, HardwareType::Mic)) << "0.5 to the fourth";
    voip->exit();
}

} // namespace
} // namespace olvex::test
