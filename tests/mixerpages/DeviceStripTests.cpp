// The knob strips of the Mic, Studio and Headset pages over the real software mixer (the plug-in in
// the simulated audio server), driven as their page drives them: construction and the crosspoints
// it sets, the layout, the grip and menus, the faders and their link with the mixes each move
// writes, naming, the colour pick, the hotkey command, the mutes by mode with the mute-all of the
// maker's inputs in the simulated system, and the listening-device strip against a recording panel.
#include "ColourBarTestAccess.h"
#include "StripFixture.h"

#include "mixerpages/KnobTypeStrings.h"
#include "shell/INextApplicationCommandTarget.h"

#include <optional>
#include <stdexcept>

using namespace olvex::test;

namespace
{
// Stands in for the page that owns a strip. The callbacks only record what they are told, in call
// order, and canUnmuteSource answers from a set the test fills, so a test can steer refusals and
// compare exact sequences of notices.
struct Page : StudioMixerKnobUI::Listener, faderData::Listener, INextApplicationCommandTarget
{
    // The routing table's refusals, as pairs of knob type and mix. A pair in here makes
    // canUnmuteSource return false; muting is never asked about.
    std::set<std::pair<K, Out>> blocked;
    // Counts the faderDataChanged notices. It is not reset between steps, so tests take a baseline
    // first and compare against baseline plus the expected number.
    int saves = 0;
    // Raw pointers kept for comparison only: the page records a delete request but destroys
    // nothing, so the strip stays with the test's unique_ptr.
    std::vector<DeviceMixerKnobUI*> deleted;
    std::vector<std::pair<K, juce::String>> assignments;
    std::vector<K> colours;
    std::vector<std::tuple<K, bool, Out>> mutes;
    void faderDataChanged() override { ++saves; }
    void muteChanged (K k, bool m, Out o) override { mutes.emplace_back (k, m, o); }
    void deleteMixer (DeviceMixerKnobUI* s) override { deleted.push_back (s); }
    bool canUnmuteSource (const K& k, const Out& o) override { return blocked.count ({ k, o }) == 0; }
    void applicationAssignmentChange (K k, const juce::String& name) override { assignments.emplace_back (k, name); }
    void colourbarChange (const K& k) override { colours.push_back (k); }
    // Ends the command chain here, which is why CommandsByTheTable expects a strip with this page
    // to have no next target.
    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget*) override { return nullptr; }
};

using PageKind = DeviceMixerKnobUI::PageKind;

/** The record's mute flag of each mix. */
const std::pair<Out, bool faderData::*> muteFlags[] = { { Out::PersonalMix, &faderData::mixerHPMute },
                                                        { Out::AudienceMix, &faderData::mixerBroadcastMute },
                                                        { Out::ChatMix, &faderData::mixerChatMute },
                                                        { Out::VodTrack, &faderData::mixerVodTrackMute },
                                                        { Out::VodTrack2, &faderData::mixerVodTrack2Mute },
                                                        { Out::VodTrack3, &faderData::mixerVodTrack3Mute } };

class DeviceStrip : public StripsOverTheHub
{
protected:
    DeviceStrip() : StripsOverTheHub (OlvexDriverEventManager::mic, HardwareType::Mic) {}

    // The record is shared, so a test that keeps its own pointer can read what the strip wrote
    // into it and can change fields behind the strip's back. Strips built here report to the one
    // page below.
    std::unique_ptr<DeviceMixerKnobUI> strip (std::shared_ptr<faderData> f, PageKind kind = PageKind::mic)
    {
        return deviceStrip (std::move (f), kind, page, assignments, IAudioRouterFactory::platform());
    }

    // One page per test, shared by the strips the test makes, so its lists grow across loop
    // iterations unless cleared. The strips are locals of the test body and therefore go before
    // the page they report to.
    Page page;
};
} // namespace

// Builds the same record on each page kind and compares the whole call list, so a missing, extra
// or reordered crosspoint fails. The listening-device strip then takes the other path: no mixer
// writes, its own mute button, and no link button in the tree.
TEST_F (DeviceStrip, ConstructionSetsTheSixCrosspointsAndTheListeningStripIsItsOwn)
{
    for (auto kind : { PageKind::mic, PageKind::studio, PageKind::headset })
    {
        auto f = faderRecord (K::Game, "Game", 0.6f, 0.5f);
        // One muted mix among five open ones shows how a mute is written: the crosspoint gets -1
        // instead of a level, and the mixer reads back as gain 0.
        f->mixerVodTrack2Mute = true;
        // The recorder outlives the strips of this loop, so the writes of the previous page kind
        // must go before the next strip is built.
        mixer->calls.clear();
        auto s = strip (f, kind);
        using C = RecordingMixer::Call;
        const auto tag = volumeSources::construction;
        EXPECT_EQ (mixer->calls, (std::vector<C> { { Out::PersonalMix, 0.6f, tag }, { Out::AudienceMix, 0.5f, tag }, { Out::ChatMix, 0.5f, tag }, { Out::VodTrack, 0.5f, tag }, { Out::VodTrack2, -1.0f, tag }, { Out::VodTrack3, 0.5f, tag } }))
            << "the chat mix starts at the audience level";
        // The calls carry fader positions while the mixer holds gains, so the read-back goes
        // through faderLaw. Personal at 0.6 and audience at 0.5 differ, which shows which level
        // each mix was given.
        EXPECT_FLOAT_EQ (gain (K::Game, Out::PersonalMix), faderLaw (0.6f));
        EXPECT_FLOAT_EQ (gain (K::Game, Out::ChatMix), faderLaw (0.5f));
        EXPECT_EQ (gain (K::Game, Out::VodTrack2), 0.0f);
        EXPECT_FLOAT_EQ (gain (K::Game, Out::VodTrack3), faderLaw (0.5f));
        EXPECT_EQ (s->getLinkButton().getParentComponent(), s.get());
        EXPECT_TRUE (s->getMuteModeButton().isVisible());
        EXPECT_EQ (s->getMonitorMuteButton(), nullptr);
    }

    auto f = faderRecord (K::ListeningDevice, "Listening Device");
    // Deliberately a mode the listening strip does not keep: construction has to turn it into
    // MuteToSelf in the record, as checked below.
    f->muteMode = MuteModes::MuteToAll;
    mixer->calls.clear();
    // Takes the mixer away from the strips while the recorder stays readable through the fixture's
    // own pointer, so an empty call list can still be checked.
    shared.set (nullptr);
    auto s = strip (f, PageKind::headset);
    EXPECT_TRUE (mixer->calls.empty()) << "no mixer, no crosspoints";
    EXPECT_EQ (f->muteMode, MuteModes::MuteToSelf);
    EXPECT_EQ (s->getLinkButton().getParentComponent(), nullptr);
    EXPECT_FALSE (s->getMuteModeButton().isVisible());
    ASSERT_NE (s->getMonitorMuteButton(), nullptr);
    EXPECT_TRUE (s->getMonitorMuteButton()->isVisible());
    EXPECT_EQ (s->getMonitorMuteButton()->getButtonText(), "Mute");
    EXPECT_EQ (s->getNameLabel().getTooltip(), "Listening Device Output Level");
    MixerColourBarTestAccess::menuResult (s->getColourBar(), 2); // "Reset to Default Colour"
    EXPECT_EQ (f->faderColourBarColour, 0xff6cc16du);
    // Exactly one entry: building the strips above announced no colour, only the menu's reset did.
    EXPECT_EQ (page.colours, std::vector<K> { K::ListeningDevice });
}

// The numbers fit together: the header is 26 + 108 + 26 = 160 wide, and the faders leave 19 pixels
// on each side (88 + 53 = 141, 160 - 141 = 19). Downwards the faders end at 323, the link button
// runs from 331 to 352, the viewport from 356 to 606 and the mute button from 610 to 634. Changing
// one height means moving what lies below it.
TEST_F (DeviceStrip, LaysOutA160By640StripToThePixel)
{
    auto s = strip (faderRecord (K::Music, "Music"));
    using R = juce::Rectangle<int>;
    EXPECT_EQ (s->getColourBar().getBounds(), R (1, 32, 158, 6));
    EXPECT_EQ (s->getPersonalSlider().getBounds(), R (19, 67, 53, 256));
    EXPECT_EQ (s->getAudienceSlider().getBounds(), R (88, 67, 53, 256));
    EXPECT_EQ (s->getLinkButton().getBounds(), R (67, 331, 27, 21));
    EXPECT_EQ (s->getDragArea(), R (0, 0, 26, 32));
    // The grip is kept in floats and lies inside the integer drag area, so the area that takes the
    // press is larger than the drawn grip: 26 by 32 against 16 by 22.
    EXPECT_EQ (s->getGripArea(), R (5, 5, 16, 22).toFloat());
    EXPECT_EQ (s->getOptionsButton().getBounds(), R (134, 0, 26, 32));
    EXPECT_EQ (s->getNameLabel().getBounds(), R (26, 0, 108, 32));
    EXPECT_EQ (s->getViewport().getBounds(), R (4, 356, 151, 250));
    EXPECT_EQ (s->getMuteModeButton().getBounds(), R (4, 610, 151, 24));
    // The font height is a computed fraction, hence a tolerance instead of an exact comparison.
    EXPECT_NEAR (s->getNameLabel().getFont().getHeight(), 23.19f, 0.01f);

    auto l = strip (faderRecord (K::ListeningDevice, "Listening Device"));
    EXPECT_EQ (l->getMonitorMuteButton()->getBounds(), R (4, 610, 151, 24)) << "in the mute-mode button's place";
}

// Follows one record through link, unlink, free moves, relink and linked moves. The ratio is
// personal over audience and is taken when the link is switched on; afterwards a move of either
// fader derives the other from it.
TEST_F (DeviceStrip, LinkingStoresTheRatioAndLinkedMovesFollowItClamped)
{
    // An audience level of 0 would make the ratio infinite. The stored value is 50 instead, which
    // is what 0.5 divided by 0.01 gives.
    auto f = faderRecord (K::Music, "Music", 0.5f, 0.0f);
    auto s = strip (f);
    auto& personal = s->getPersonalSlider();
    auto& audience = s->getAudienceSlider();
    // Sets the toggle silently and then calls the handler itself, so the handler runs once, at
    // once, and already sees the new toggle state.
    auto link = [&] (bool on) {
        s->getLinkButton().setToggleState (on, juce::dontSendNotification);
        s->buttonClicked (&s->getLinkButton());
    };
    link (true);
    EXPECT_FLOAT_EQ (f->mixerVolumeRatio, 50.0f);
    EXPECT_TRUE (f->mixerFadersLinked && s->isLinked());
    EXPECT_EQ (s->getLinkButton().getTooltip(), "Un-link Personal and Audience Mix sliders");
    link (false);
    EXPECT_FLOAT_EQ (f->mixerVolumeRatio, 50.0f) << "unlinking keeps the ratio";
    EXPECT_EQ (s->getLinkButton().getTooltip(), "Link Personal and Audience Mix sliders");

    // Sets the slider as well as calling the handler, because the checks below compare the
    // slider's own value with the record and the handler is handed its value separately.
    auto move = [&] (MixerSlider& slider, float v) {
        slider.setValue (v);
        s->sliderValueChanged (v, &slider);
    };
    move (personal, 0.8f);
    move (audience, 0.4f);
    EXPECT_FLOAT_EQ (f->mixerHPLevel, 0.8f) << "unlinked sliders move alone";
    // Taken after the two free moves, so the only save counted below is the one made by linking.
    const int saves = page.saves;
    link (true);
    // 0.8 / 0.4 = 2. The earlier 50 is replaced, so each linking takes a fresh ratio from the
    // current levels.
    EXPECT_FLOAT_EQ (f->mixerVolumeRatio, 2.0f);
    EXPECT_EQ (page.saves, saves + 1);
    EXPECT_FLOAT_EQ (personal.getValue(), 0.8f) << "linking moves neither slider";

    // The fader that is moved and its new value, followed by where both faders must end up.
    struct Move
    {
        bool personal;
        float to, personalAfter, audienceAfter;
    };
    // With ratio 2, personal at 0.6 puts audience at 0.6 / 2 = 0.3, and audience at 0.45 puts
    // personal at 0.45 * 2 = 0.9. Audience at 0.6 would need personal at 1.2, so personal stops at
    // 1.0 while audience keeps its 0.6; the clamp does not pull the moved fader back.
    for (auto m : { Move { true, 0.6f, 0.6f, 0.3f }, Move { false, 0.45f, 0.9f, 0.45f }, Move { false, 0.6f, 1.0f, 0.6f } })
    {
        move (m.personal ? personal : audience, m.to);
        EXPECT_FLOAT_EQ (f->mixerHPLevel, m.personalAfter) << m.to;
        EXPECT_FLOAT_EQ (f->mixerBroadcastLevel, m.audienceAfter) << m.to;
        EXPECT_FLOAT_EQ (personal.getValue(), m.personalAfter);
        EXPECT_FLOAT_EQ (audience.getValue(), m.audienceAfter);
        // Record, slider and mixer are three separate places for the same level; a linked move has
        // to bring all three into step for both faders.
        EXPECT_FLOAT_EQ (gain (K::Music, Out::PersonalMix), faderLaw (m.personalAfter));
        EXPECT_FLOAT_EQ (gain (K::Music, Out::AudienceMix), faderLaw (m.audienceAfter));
    }

    // A ratio of 0 in the record gives a partner that is not finite: 0.
    f->mixerVolumeRatio = 0.0f;
    // The ratio was changed directly in the record, so this also shows that the strip reads it at
    // each move. 0.5 / 0 is infinite; audience, left at 0.6 by the last move, must become 0 and
    // not stay where it was.
    s->sliderValueChanged (0.5f, &personal);
    EXPECT_EQ (f->mixerBroadcastLevel, 0.0f);
}

// Compares complete call lists, so the order counts as well. The personal fader feeds the personal
// and chat mixes, the audience fader feeds the audience mix and the tracks; when linked, the moved
// fader's group is written first and the partner's group follows.
TEST_F (DeviceStrip, EachMoveWritesItsMixesInOrder)
{
    using C = RecordingMixer::Call;
    const auto u = volumeSources::userChange;
    // personal picks the fader that is moved; the other flags set up the record and the routing
    // table before the strip is built.
    struct Case
    {
        const char* what;
        // A muted mix is left out of the writes, yet the rest of its group still gets the level:
        // with personal muted, the chat mix is written all the same. chatBlocked takes the chat
        // mix out by the routing table.
        bool personal, linked, personalMuted, audienceMuted, chatBlocked;
        std::vector<C> calls;
    };
    // Levels: personal 0.8 and audience 0.4 (ratio 2); the record's track 2 mute is set throughout.
    const Case cases[] = {
        { "personal", true, false, false, false, false, { { Out::PersonalMix, 0.8f, u }, { Out::ChatMix, 0.8f, u } } },
        { "personal, muted", true, false, true, false, false, { { Out::ChatMix, 0.8f, u } } },
        { "personal, chat blocked", true, false, false, false, true, { { Out::PersonalMix, 0.8f, u } } },
        { "personal, linked", true, true, false, false, false, { { Out::PersonalMix, 0.8f, u }, { Out::ChatMix, 0.8f, u }, { Out::AudienceMix, 0.4f, u }, { Out::VodTrack, 0.4f, u }, { Out::VodTrack3, 0.4f, u } } },
        { "audience", false, false, false, false, false, { { Out::AudienceMix, 0.4f, u }, { Out::VodTrack, 0.4f, u }, { Out::VodTrack3, 0.4f, u } } },
        { "audience, muted", false, false, false, true, false, { { Out::VodTrack, 0.4f, u }, { Out::VodTrack3, 0.4f, u } } },
        { "audience, linked", false, true, false, false, false, { { Out::AudienceMix, 0.4f, u }, { Out::VodTrack, 0.4f, u }, { Out::VodTrack3, 0.4f, u }, { Out::PersonalMix, 0.8f, u }, { Out::ChatMix, 0.8f, u } } },
        { "audience, linked, chat blocked", false, true, true, false, true, { { Out::AudienceMix, 0.4f, u }, { Out::VodTrack, 0.4f, u }, { Out::VodTrack3, 0.4f, u } } },
    };
    for (auto& c : cases)
    {
        auto f = faderRecord (K::Browser, "Browser", 0.8f, 0.4f);
        // Keeps track 2 silent in each case, so its absence from every list below shows that a
        // move does not open a muted track.
        f->mixerVodTrack2Mute = true;
        f->mixerChatMute = true; // the chat mix follows the routing table, not its flag
        f->mixerHPMute = c.personalMuted;
        f->mixerBroadcastMute = c.audienceMuted;
        f->mixerFadersLinked = c.linked;
        // Matches the levels 0.8 and 0.4, so a linked partner is recomputed to the value it
        // already has: 0.8 / 2 = 0.4 and 0.4 * 2 = 0.8. The partner's mixes must be written
        // nevertheless.
        f->mixerVolumeRatio = 2.0f;
        // The page is shared by the cases, so a chat block from an earlier case would leak into
        // this one.
        page.blocked.clear();
        if (c.chatBlocked)
            page.blocked.insert ({ K::Browser, Out::ChatMix });
        auto s = strip (f, PageKind::studio);
        // Drops the six crosspoints set by construction; only the writes of the move are compared.
        mixer->calls.clear();
        if (c.personal)
            s->sliderValueChanged (0.8f, &s->getPersonalSlider());
        else
            s->sliderValueChanged (0.4f, &s->getAudienceSlider());
        EXPECT_EQ (mixer->calls, c.calls) << c.what;
    }
    // Read after the last case's strip has gone: the mixer keeps the crosspoints a strip has
    // written. Track 3 holds the moved level, and track 2 is still shut.
    EXPECT_FLOAT_EQ (gain (K::Browser, Out::VodTrack3), faderLaw (0.4f));
    EXPECT_EQ (gain (K::Browser, Out::VodTrack2), 0.0f);

    // Without a mixer a move still changes the record.
    shared.set (nullptr);
    // A fresh record, built with the mixer already gone, so construction as well as the move has
    // to cope with a null mixer.
    auto f = faderRecord (K::Chat, "Chat");
    auto s = strip (f);
    s->sliderValueChanged (0.7f, &s->getPersonalSlider());
    EXPECT_FLOAT_EQ (f->mixerHPLevel, 0.7f);
}

// The typed text is trimmed; if nothing is left, the knob type's default name is used. The tooltip
// shows that default only when the name differs from it, except on the listening-device strip,
// which has its own text.
TEST_F (DeviceStrip, RenamesAndTooltipsByTheRules)
{
    // The text typed into the label, then the name and tooltip it must lead to.
    struct Case
    {
        K type;
        const char* typed;
        const char* name;
        const char* tooltip;
    };
    // Each record starts as "Old", so a blank entry that falls back to a default is visible as a
    // change. The types 0 and 20 have no default name: a blank entry there keeps "Old", and the
    // label is put back to it.
    const Case cases[] = {
        { K::Music, "   ", "Music", "" },
        { K::Music, "  Tunes ", "Tunes", "Music" },
        { K::LinkIn2, "", "Link 2 In", "" },
        { K::OlvexMic, "Voice", "Voice", "OLVEX Mic" },
        { K::ListeningDevice, " ", "Listening Device", "Listening Device Output Level" },
        { (K) 0, "  ", "Old", "" },
        { (K) 20, "", "Old", "" },
    };
    for (auto& c : cases)
    {
        auto f = faderRecord (c.type, "Old");
        auto s = strip (f);
        // Baseline for this case, because the page's counter runs on through the loop.
        const int saves = page.saves;
        // The synchronous notification makes the strip's rename handler finish before the checks
        // below read the record.
        s->getNameLabel().setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (f->mixerName, c.name) << c.typed;
        EXPECT_EQ (s->getNameLabel().getText(), c.name);
        EXPECT_EQ (s->getNameLabel().getTooltip(), c.tooltip) << c.name;
        // Keeping "Old" is no change and must not save; the other results save exactly once.
        EXPECT_EQ (page.saves, saves + (juce::String (c.name) == "Old" ? 0 : 1));
    }
}

// The stored colour depends on the mute flag at the moment of the pick: red while the flag is set,
// the bar's own colour otherwise. The page is told in both cases.
TEST_F (DeviceStrip, AColourPickWhileButtonMutedStoresRed)
{
    auto f = faderRecord (K::Game, "Game");
    auto s = strip (f);
    f->buttonMuteState = true;
    // Calls the handler without picking anything, so the red can only come from the mute flag and
    // not from the bar.
    s->colourBarColourChanged();
    EXPECT_EQ (f->faderColourBarColour, 0xffff0000u);
    f->buttonMuteState = false;
    MixerColourBarTestAccess::menuResult (s->getColourBar(), 2);
    // Compared with the bar itself instead of a literal, so the test does not depend on which
    // default colour this knob type has.
    EXPECT_EQ (f->faderColourBarColour, s->getColourBar().getColour().getARGB());
    EXPECT_NE (f->faderColourBarColour, 0xffff0000u);
    EXPECT_EQ (page.colours, (std::vector<K> { K::Game, K::Game }));
}

// The first part reads the command's id and texts by knob type, the second performs it twice and
// expects the strip to end as it began.
TEST_F (DeviceStrip, CommandsByTheTable)
{
    // name is the text used inside the command's own strings. It is separate from the record's
    // name, which is "x" for all of them.
    struct Case
    {
        K type;
        int id;
        const char* name;
    };
    // OlvexMic and ListeningDevice both answer to id 3, so an id does not identify a knob type.
    // OlvexMic has an empty name here, which leaves its short name as " - Mute". These names are
    // not the label defaults either: LinkIn4 is "Link In 4" here, while the rename test expects
    // "Link 2 In" for LinkIn2.
    const Case cases[] = { { K::Chat, 94, "Chat" }, { K::Mic, 54, "Mic" }, { K::Hardware2, 124, "Hardware 2" }, { K::LinkIn4, 164, "Link In 4" }, { K::OlvexMic, 3, "" }, { K::ListeningDevice, 3, "Listening Device" } };
    for (auto& c : cases)
    {
        auto s = strip (faderRecord (c.type, "x"));
        juce::Array<juce::CommandID> ids;
        s->getAllCommands (ids);
        // The whole array is compared, so a strip must offer exactly one command.
        EXPECT_EQ (ids, juce::Array<juce::CommandID> { c.id }) << (int) c.type;
        juce::ApplicationCommandInfo info (c.id);
        s->getCommandInfo (c.id, info);
        EXPECT_EQ (info.shortName, juce::String (c.name) + " - Mute");
        EXPECT_EQ (info.description, "Toggles The Mute For " + juce::String (c.name));
        EXPECT_EQ (info.categoryName, "MUTES");
        EXPECT_EQ (info.flags, 0);
        EXPECT_TRUE (info.defaultKeypresses.isEmpty());
    }

    auto f = faderRecord (K::Chat, "Chat");
    auto s = strip (f);
    EXPECT_TRUE (s->perform (juce::ApplicationCommandTarget::InvocationInfo (94)));
    // The strip and its mute-mode button each hold a muted state, and the command has to change
    // both together.
    EXPECT_TRUE (s->isMuted() && s->getMuteModeButton().isMuted());
    EXPECT_TRUE (f->mixerBroadcastMute) << "the mute mode's mixes (Mute to Audience)";
    EXPECT_TRUE (s->perform (juce::ApplicationCommandTarget::InvocationInfo (94)));
    EXPECT_FALSE (s->isMuted() || s->getMuteModeButton().isMuted() || f->mixerBroadcastMute);
    // An id that is not the strip's own must be turned down with false, and 94 is the only one
    // this strip offers.
    EXPECT_FALSE (s->perform (juce::ApplicationCommandTarget::InvocationInfo (93)));
    EXPECT_EQ (s->getNextCommandTarget(), nullptr);
}

// Covers three things: hover colour and drag start of the grip, the application menu, and the
// options menu. The menu handlers are called directly with result numbers, so no menu has to be
// shown.
TEST_F (DeviceStrip, TheGripDragsTheStripAndTheMenusFollowTheKnobType)
{
    auto s = strip (faderRecord (K::Game, "Game"));
    // The centre of the 26 by 32 drag area, (13, 16). The same point is used as strip coordinates
    // for mouseAt and later as window coordinates for the peer.
    const auto grip = s->getDragArea().getCentre().toFloat();
    s->mouseMove (mouseAt (*s, grip));
    EXPECT_EQ (s->getGripColour(), juce::Colour (0xff23bcba));
    s->mouseMove (mouseAt (*s, { 80.0f, 300.0f }));
    EXPECT_EQ (s->getGripColour(), juce::Colour (0xff3a383d));
    // Puts the grip back into its hover colour first; otherwise the exit that follows would find
    // the idle colour already there and prove nothing.
    s->mouseMove (mouseAt (*s, grip));
    s->mouseExit (mouseAt (*s, grip));
    EXPECT_EQ (s->getGripColour(), juce::Colour (0xff3a383d));

    // Real presses through the window's peer: the press in the grip starts the drag, with no threshold.
    host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    // The drag is started through real peer events, which need a window on the desktop; the
    // assertion on the peer stops the test before it is dereferenced.
    host.setVisible (true);
    ASSERT_NE (host.getPeer(), nullptr);
    const auto press = peerMouse (*host.getPeer());
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    // The events carry timestamps built from this base, so the gaps between the presses do not
    // depend on how fast the test runs.
    const auto time = juce::Time::currentTimeMillis();
    const juce::Point<float> body { 80.0f, 20.0f + 330.0f };
    // A move without buttons comes first so the pointer is at the spot before the button goes
    // down. The control press outside the grip then has to leave the drag inactive.
    press (body, {}, time);
    press (body, left, time + 10);
    EXPECT_FALSE (host.isDragAndDropActive()) << "a press outside the grip";
    press (body, {}, time + 80);
    press (grip, {}, time + 500);
    press (grip, left, time + 510);
    // No movement was sent between the press and this check, so the press alone must have started
    // the drag.
    ASSERT_TRUE (host.isDragAndDropActive());
    EXPECT_EQ (host.getCurrentDragDescription().toString(), "goose");
    EXPECT_EQ (host.dragSource, s.get());
    press (grip, {}, time + 600);
    // Releasing the button does not end the drag within the same call, so the message loop runs
    // until it has; only then is the window taken down.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! host.isDragAndDropActive(); })) << "waited for the drag to end";
    host.removeFromDesktop();

    // The application menu: not on the microphone and hardware inputs.
    for (auto [type, offers] : { std::pair { K::Mic, false }, { K::Hardware, false }, { K::Hardware2, false }, { K::ListeningDevice, true }, { K::OlvexMic, true }, { K::Chat, true }, { K::LinkIn1, true } })
        EXPECT_EQ (strip (faderRecord (type, "x"))->offersAssignMenu(), offers) << (int) type;
    assignments->running = { "Player", "Browser App" };
    auto menu = s->buildAssignMenu (assignments->running);
    // The iterator refers to the menu it walks, so the menu has to be a named local that outlives
    // it.
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Assign App To Device");
    ASSERT_NE (items.getItem().subMenu, nullptr);
    EXPECT_EQ (items.getItem().subMenu->getNumItems(), 2);
    // The handler is given the list as shown and must keep it. The running applications change on
    // the next line, yet result 2 still has to mean the second entry of the old list, "Browser
    // App".
    auto chosen = s->assignMenuResultHandler (assignments->running);
    assignments->running = { "Browser App" };
    chosen (2);
    // 0 is the result of a dismissed menu and 3 lies past the two entries shown; neither may
    // assign anything.
    chosen (0);
    chosen (3);
    EXPECT_EQ (page.assignments, (std::vector<std::pair<K, juce::String>> { { K::Game, "Browser App" } })) << "the application the menu showed";
    s.reset();
    // Result 1 would be valid while the strip lives, so the unchanged count shows that the handler
    // noticed the strip had gone.
    chosen (1);
    EXPECT_EQ (page.assignments.size(), 1u) << "a result after the strip went";

    // "Delete Knob" only while enabled; its result after the strip went is dropped.
    auto d = strip (faderRecord (K::Chat, "Chat"));
    const auto options = d->buildOptionsMenu();
    juce::PopupMenu::MenuItemIterator entries (options);
    ASSERT_TRUE (entries.next());
    EXPECT_EQ (entries.getItem().text, "Delete Knob");
    // Deleting is off by default; a page has to enable it through setDeleteEnabled.
    EXPECT_FALSE (entries.getItem().isEnabled);
    d->setDeleteEnabled (true);
    auto result = d->optionsMenuResultHandler();
    // Only result 3 deletes. Another number must pass without a request, even with deleting
    // enabled.
    result (2);
    EXPECT_TRUE (page.deleted.empty());
    result (3);
    EXPECT_EQ (page.deleted, std::vector<DeviceMixerKnobUI*> { d.get() });
}

// The same faders and mute as elsewhere, but their target is the panel: the record is still
// updated, and the mixer's call list must stay empty from start to end.
TEST_F (DeviceStrip, TheListeningDeviceStripDrivesThePanelNeverTheMixer)
{
    auto f = faderRecord (K::ListeningDevice, "Listening Device", 0.3f, 0.6f);
    auto s = strip (f, PageKind::mic);
    mixer->calls.clear();
    panel.mutes.clear(); // construction passed the record's mute on
    s->sliderValueChanged (0.7f, &s->getPersonalSlider());
    s->sliderValueChanged (0.2f, &s->getAudienceSlider());
    // The flag of each pair is true for the personal fader (half A) and false for the audience
    // fader (half B).
    EXPECT_EQ (panel.volumes, (std::vector<std::pair<bool, float>> { { true, 0.7f }, { false, 0.2f } }));
    EXPECT_FLOAT_EQ (f->mixerHPLevel, 0.7f);
    EXPECT_FLOAT_EQ (f->mixerBroadcastLevel, 0.2f);
    EXPECT_TRUE (mixer->calls.empty());

    auto& mute = *s->getMonitorMuteButton();
    // triggerClick only posts the click, so the message loop has to run before its effect can be
    // seen.
    mute.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f->mixerHPMute; })) << "waited for the click";
    EXPECT_EQ (panel.mutes, std::vector<bool> { true });
    EXPECT_EQ (mute.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffdb363d));
    // Both halves show the mute although only the personal flag is stored: the listening strip has
    // one mute for the whole device.
    EXPECT_TRUE (s->getPersonalSlider().isMonitorDeviceMuted() && s->getAudienceSlider().isMonitorDeviceMuted());
    // The handler toggles, so calling it a second time takes the mute back in the record, the
    // panel and the button's text colour.
    s->monitorMuteClicked();
    EXPECT_FALSE (f->mixerHPMute);
    EXPECT_EQ (panel.mutes, (std::vector<bool> { true, false }));
    EXPECT_EQ (mute.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffa5a2a9));
    EXPECT_TRUE (mixer->calls.empty());
}

//==============================================================================
// Mutes

TEST_F (DeviceStrip, MutesByModeAsATableForTheMicAndStudioClasses)
{
    using M = MuteModes;
    // Used to walk through all six mixes when reading gains, so a mix that should have been left
    // alone is checked too.
    const std::set<Out> all { Out::PersonalMix, Out::AudienceMix, Out::ChatMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 };
    const std::set<Out> tracks { Out::VodTrack, Out::VodTrack2, Out::VodTrack3 };
    // One action on the strip and the complete state expected after it.
    struct Step
    {
        // Three-valued on purpose: true and false are presses, while an empty value, written {} in
        // the table, calls determineMainMuteButtonState and must change no flag.
        std::optional<bool> press; // the mute button pressed to this state; none: the page recomputes the main button
        std::set<Out> muted;       // flags, and the mixes the running mixer mutes
        bool mainMuted;
    };
    // before holds the flags set ahead of construction; blocked holds the mixes that the routing
    // table refuses to unmute.
    struct Case
    {
        const char* what;
        PageKind kind;
        M mode;
        std::set<Out> before, blocked;
        std::vector<Step> steps;
    };
    // The steps of a case run on one strip, each starting from the state the last one left. A
    // blocked mix can still be muted but stays muted on the way back. The main button then depends
    // on the mode: a held chat mix leaves it unmuted in "all", while a held audience mix keeps it
    // muted in "audience". A mode without mixes of its own changes no flags, and only the button
    // follows the press.
    const Case cases[] = {
        { "all", PageKind::mic, M::MuteToAll, {}, {}, { { true, all, true }, { false, {}, false } } },
        { "all, chat held by the routing table", PageKind::studio, M::MuteToAll, {}, { Out::ChatMix }, { { true, all, true }, { false, { Out::ChatMix }, false } } },
        { "audience", PageKind::studio, M::MuteToAudience, {}, {}, { { true, { Out::AudienceMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 }, true }, { false, {}, false } } },
        { "audience, kept off the audience mix", PageKind::mic, M::MuteToAudience, {}, { Out::AudienceMix }, { { true, { Out::AudienceMix }, true }, { false, { Out::AudienceMix }, true } } },
        { "self", PageKind::mic, M::MuteToSelf, {}, {}, { { true, { Out::PersonalMix }, true }, { false, {}, false } } },
        { "chat", PageKind::studio, M::MuteToChat, {}, {}, { { true, { Out::ChatMix }, true }, { false, {}, false } } },
        { "tracks", PageKind::mic, M::MuteToVodTracks, {}, {}, { { true, tracks, true }, { false, {}, false } } },
        { "tracks: the button follows track 1", PageKind::studio, M::MuteToVodTracks, { Out::VodTrack2, Out::VodTrack3 }, {}, { { {}, { Out::VodTrack2, Out::VodTrack3 }, false }, { true, tracks, true } } },
        { "all: mixes 1 to 3 mute a Mic strip", PageKind::mic, M::MuteToAll, { Out::PersonalMix, Out::AudienceMix, Out::ChatMix }, {}, { { {}, { Out::PersonalMix, Out::AudienceMix, Out::ChatMix }, true } } },
        { "all: a Studio strip needs track 1 too", PageKind::studio, M::MuteToAll, { Out::PersonalMix, Out::AudienceMix, Out::ChatMix }, {}, { { {}, { Out::PersonalMix, Out::AudienceMix, Out::ChatMix }, false } } },
        { "a mode outside 42 to 46", PageKind::mic, M::Unlabelled, { Out::PersonalMix }, {}, { { {}, { Out::PersonalMix }, false }, { true, { Out::PersonalMix }, true }, { false, { Out::PersonalMix }, false } } },
    };
    for (auto& c : cases)
    {
        // Two different levels, so the gains below reveal which fader a mix was restored from.
        auto f = faderRecord (K::Music, "Music", 0.6f, 0.4f);
        f->muteMode = c.mode;
        page.blocked.clear();
        for (auto o : c.blocked)
            page.blocked.insert ({ K::Music, o });
        // Reads the flags from the record afresh at each call; comparing the set as a whole also
        // catches a flag that was changed without being asked for.
        auto flagsNow = [&] {
            std::set<Out> outs;
            for (auto [o, flag] : muteFlags)
                if ((*f).*flag)
                    outs.insert (o);
            return outs;
        };
        // Must happen before the strip is built, because construction sets the crosspoints from
        // these flags and the first step may already compare gains.
        for (auto [o, flag] : muteFlags)
            (*f).*flag = c.before.count (o) > 0;
        auto s = strip (f, c.kind);
        int n = 0;
        for (auto& step : c.steps)
        {
            const auto what = juce::String (c.what) + ", step " + juce::String (++n);
            // Tests for presence, not for the value: a press to false is a real unmute and must
            // not be taken for "no press".
            if (step.press.has_value())
                s->muteStateChanged (*step.press, MuteButtonType::MuteButton);
            else
                s->determineMainMuteButtonState();
            EXPECT_EQ (flagsNow(), step.muted) << what;
            // Checked in two places because the strip's own state and its mute-mode button are set
            // separately and must not drift apart.
            EXPECT_EQ (s->isMuted(), step.mainMuted) << what;
            EXPECT_EQ (s->getMuteModeButton().isMuted(), step.mainMuted) << what;
            // The faders have toggles only for the personal and audience mixes; the other four
            // mixes show up only in the flags and gains.
            EXPECT_EQ (s->getPersonalSlider().getMuteToggleState(), step.muted.count (Out::PersonalMix) > 0) << what;
            EXPECT_EQ (s->getAudienceSlider().getMuteToggleState(), step.muted.count (Out::AudienceMix) > 0) << what;
            for (auto o : all)
            {
                const float level = o == Out::PersonalMix ? 0.6f : 0.4f; // the chat mix unmutes at the audience level
                EXPECT_FLOAT_EQ (gain (K::Music, o), step.muted.count (o) ? 0.0f : faderLaw (level)) << what << ", mix " << (int) o;
            }
        }
    }
}

// Starts from a strip with all six mixes muted and then tries refused, allowed and unsupervised
// unmutes in turn, counting saves and notices at each stage.
TEST_F (DeviceStrip, RefusedUnmutesNoticesAndModeChanges)
{
    auto f = faderRecord (K::Game, "Game", 0.6f, 0.4f);
    f->muteMode = MuteModes::MuteToAll;
    auto s = strip (f, PageKind::studio);
    s->muteStateChanged (true, MuteButtonType::MuteButton);
    using N = std::tuple<K, bool, Out>;
    // The page hears about each mix separately, and the order is part of the check: audience,
    // personal, chat, then the three tracks.
    EXPECT_EQ (page.mutes, (std::vector<N> { { K::Game, true, Out::AudienceMix }, { K::Game, true, Out::PersonalMix }, { K::Game, true, Out::ChatMix }, { K::Game, true, Out::VodTrack }, { K::Game, true, Out::VodTrack2 }, { K::Game, true, Out::VodTrack3 } }))
        << "mix 2 first";

    // The routing table refuses: the flag, the toggle and the main button stay, nobody is told.
    page.mutes.clear();
    // Filled only after muting, because the routing table is asked about unmutes.
    page.blocked = { { K::Game, Out::PersonalMix }, { K::Game, Out::AudienceMix }, { K::Game, Out::VodTrack2 } };
    const int saves = page.saves;
    // Leaves the toggles in the state the refusal has to undo. Without this they would still be
    // muted, and the check further down would pass even if nothing had put them back.
    for (auto* slider : { &s->getPersonalSlider(), &s->getAudienceSlider() })
        slider->setMuteToggleState (false); // what a click on the toggle leaves
    s->personalMuteStateChange (false);
    s->audienceMuteStateChange (false);
    s->vodTrack2MuteStateChanged (false);
    EXPECT_TRUE (f->mixerHPMute && f->mixerBroadcastMute && f->mixerVodTrack2Mute);
    EXPECT_TRUE (s->getPersonalSlider().getMuteToggleState() && s->getAudienceSlider().getMuteToggleState());
    EXPECT_TRUE (s->isMuted());
    EXPECT_TRUE (page.mutes.empty());
    // A refused unmute leaves the record as it was, so there must be no save either.
    EXPECT_EQ (page.saves, saves);
    EXPECT_TRUE (s->isThisItemBlockedInTheRoutingTable (Out::VodTrack2));
    EXPECT_FALSE (s->isThisItemBlockedInTheRoutingTable (Out::VodTrack));

    // An allowed unmute of track 1 unmutes the main button (it needs tracks in mode 42 on a Studio).
    s->vodMuteStateChanged (false);
    EXPECT_FALSE (f->mixerVodTrackMute);
    // In MuteToAll a Studio strip counts as muted only while track 1 is muted as well, so opening
    // that single track is enough, although five mixes remain shut.
    EXPECT_FALSE (s->isMuted());
    EXPECT_EQ (page.mutes, (std::vector<N> { { K::Game, false, Out::VodTrack } }));
    EXPECT_FLOAT_EQ (gain (K::Game, Out::VodTrack), faderLaw (0.4f));

    // A mode change is stored and saved; the flags stay; the menu leaves out modes of blocked mixes.
    s->muteModeChanged (MuteModes::MuteToChat, MuteButtonType::MuteButton);
    EXPECT_EQ (f->muteMode, MuteModes::MuteToChat);
    // One save for the unmute of track 1 and one for the mode change.
    EXPECT_EQ (page.saves, saves + 2);
    EXPECT_TRUE (f->mixerHPMute && f->mixerChatMute);
    juce::StringArray offered;
    // Kept as a named local because the iterator in the loop refers to it. "Mute to Self" has to
    // be missing since the personal mix is blocked, while the chat mix is not.
    const auto menu = s->getMuteModeButton().buildMenu();
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        offered.add (items.getItem().text);
    EXPECT_FALSE (offered.contains ("Mute to Self")) << offered.joinIntoString (", ");
    EXPECT_TRUE (offered.contains ("Mute to Chat")) << offered.joinIntoString (", ");

    // Without a listener every unmute is allowed and nothing is told.
    s->setListener (nullptr);
    // The personal mix is still in page.blocked, so this succeeds only because there is no
    // listener left to ask.
    s->personalMuteStateChange (false);
    EXPECT_FALSE (f->mixerHPMute);
    EXPECT_FALSE (s->isThisItemBlockedInTheRoutingTable (Out::AudienceMix));
}

// Drives one strip per page kind through ticks, presses and mode changes, and reads the mutes back
// from the simulated system after each step. What the strip holds and what is muted are separate:
// a press to unmute sets an input's mute to 0 but keeps the input among the held ones while it is
// ticked.
TEST_F (DeviceStrip, MuteToAllHoldsTheMakersInputsAndLetsGoAsThePageKindSays)
{
    // A fatal failure inside the helper only leaves the helper. The macro makes it end this test
    // as well, before the inputs are looked up.
    ASSERT_NO_FATAL_FAILURE (addMakersInputs());
    settle();
    const juce::String mic = "Microphone (OLVEX Mic)", studio = "Microphone (OLVEX Studio)";
    const auto both = listCaptureDevices();
    // Both names must be listed exactly once, because tick looks rows up by name and uses the
    // result without a check.
    ASSERT_TRUE (std::count (both.begin(), both.end(), mic) == 1 && std::count (both.begin(), both.end(), studio) == 1);
    using Ticked = std::vector<juce::String>;
    // The user's ticks, which route the device once routing is in place.
    auto tick = [&] (DeviceMixerKnobUI& strip, const Ticked& ticked) {
        // Refills the list and then sets each row on or off, so a step's ticks do not depend on
        // those of the step before.
        auto& list = strip.getSourceList();
        list.setListOfItems (both, {});
        for (auto& name : both)
            list.findRow (name)->setChecked (std::find (ticked.begin(), ticked.end(), name) != ticked.end());
    };
    // press uses the step's to value; the two mode acts ignore it.
    enum Act
    {
        press,
        modeAll,
        modeSelf
    };
    // The ticks are applied first, then the act; the remaining fields are the state expected
    // afterwards.
    struct Step
    {
        Ticked ticked;
        Act act;
        bool to; // the pressed state
        UInt32 micMute, studioMute;
        // The names the strip still has a volume control for. An input can be listed here with its
        // mute at 0.
        std::set<juce::String> held;
        bool muted;
    };
    struct Case
    {
        const char* what;
        PageKind kind;
        std::vector<Step> steps;
    };
    // Each step goes on from the one before. In the Studio case, the press that follows the change
    // to MuteToSelf opens the strip but leaves the Studio's input muted, since a press reaches the
    // inputs only in MuteToAll; changing the mode back does not release it either. It takes the
    // last press, with nothing ticked, to let it go.
    const Case cases[] = {
        { "Mic page",
          PageKind::mic,
          { { { mic }, press, true, 1, 0, { mic }, true },
            { { mic }, press, false, 0, 0, { mic }, false },
            { { mic }, press, true, 1, 0, { mic }, true },
            // Away from "Mute to All" the microphone is let go at once; the strip stays muted.
            { { mic }, modeSelf, false, 0, 0, { mic }, true },
            { { mic }, modeAll, false, 0, 0, { mic }, true },
            { { mic }, press, false, 0, 0, { mic }, false },
            { { mic }, press, true, 1, 0, { mic }, true },
            // Unticked: the next press unmutes and forgets it; the Studio's input is not the Mic page's.
            { { studio }, press, false, 0, 0, {}, false },
            { { mic, studio }, press, true, 1, 0, { mic }, true } } },
        { "Studio page",
          PageKind::studio,
          { { { mic, studio }, press, true, 1, 1, { mic, studio }, true },
            // The Studio's input unticked: the next press (unmute) forgets it and unmutes both.
            { { mic }, press, false, 0, 0, { mic }, false },
            { { studio }, press, true, 0, 1, { studio }, true },
            // A mode change leaves the Studio's mute-all alone.
            { { studio }, modeSelf, false, 0, 1, { studio }, true },
            { {}, press, false, 0, 1, { studio }, false },
            // Nothing ticked: the mute-all lets every input go.
            { {}, modeAll, false, 0, 1, { studio }, false },
            { {}, press, true, 0, 0, {}, true } } },
    };
    for (auto& c : cases)
    {
        auto f = faderRecord (K::Mic, "Mic");
        f->muteMode = MuteModes::MuteToAll;
        // The strip is destroyed at the end of its case and thereby unmutes what it holds, so the
        // next case starts with open inputs.
        auto s = strip (f, c.kind);
        int n = 0;
        for (auto& step : c.steps)
        {
            const auto what = juce::String (c.what) + ", step " + juce::String (++n);
            // Must come before the act: a press decides which inputs to mute, release or forget by
            // the ticks it finds.
            tick (*s, step.ticked);
            if (step.act == press)
                s->muteStateChanged (step.to, MuteButtonType::MuteButton);
            else
                s->muteModeChanged (step.act == modeAll ? MuteModes::MuteToAll : MuteModes::MuteToSelf, MuteButtonType::MuteButton);
            EXPECT_EQ (inputMute ("test-mic-in"), step.micMute) << what;
            EXPECT_EQ (inputMute ("test-studio-in"), step.studioMute) << what;
            std::set<juce::String> held;
            // Asks for each known name in turn and collects the hits, so the comparison does not
            // depend on the order in which controls were added.
            for (auto& name : both)
                if (s->getMuteAllVolumeControls().contains (name))
                    held.insert (name);
            EXPECT_EQ (held, step.held) << what;
            EXPECT_EQ (s->isMuted(), step.muted) << what;
            // The stored state follows a press only in MuteToAll. The Studio case also has a press
            // in MuteToSelf, which this condition leaves out.
            if (c.kind == PageKind::studio && step.act == press && f->muteMode == MuteModes::MuteToAll)
            {
                EXPECT_EQ (f->buttonMuteState, step.to) << what << ": the Studio stores its mute-all";
            }
        }
        EXPECT_FALSE (f->buttonMuteState && c.kind == PageKind::mic) << "only the Studio writes it";
    }

    // Not the microphone strip: the Mic class reaches no input, the Studio class only stores the state.
    for (auto kind : { PageKind::mic, PageKind::studio })
    {
        // Same mode and same ticked input as before, but another knob type: only a K::Mic strip
        // may reach the system's inputs.
        auto f = faderRecord (K::Chat, "Chat");
        f->muteMode = MuteModes::MuteToAll;
        auto s = strip (f, kind);
        tick (*s, { mic });
        s->muteStateChanged (true, MuteButtonType::MuteButton);
        EXPECT_EQ (inputMute ("test-mic-in"), 0u);
        EXPECT_EQ (s->getMuteAllVolumeControls().size(), 0u);
        EXPECT_EQ (f->buttonMuteState, kind == PageKind::studio);
    }
}

// Mutes through a strip on each page kind, destroys it, and expects the system's inputs to be open
// while the record stays muted. The last part shows how a new strip picks the mute up again.
TEST_F (DeviceStrip, AStripThatGoesUnmutesTheInputsItsMuteAllHeld)
{
    ASSERT_NO_FATAL_FAILURE (addMakersInputs());
    settle();
    const auto listed = listCaptureDevices();
    // Fills the list first, since the rows exist only afterwards, and ticks all of them so that
    // the mute-all has inputs to act on.
    auto tickAll = [&] (DeviceMixerKnobUI& strip) {
        strip.getSourceList().setListOfItems (listed, {});
        for (auto& row : strip.getSourceList().getRows())
            row->setChecked (true);
    };
    for (auto kind : { PageKind::mic, PageKind::studio, PageKind::headset })
    {
        auto f = faderRecord (K::Mic, "Mic");
        f->muteMode = MuteModes::MuteToAll;
        auto s = strip (f, kind);
        tickAll (*s);
        s->muteStateChanged (true, MuteButtonType::MuteButton);
        // Confirms that the mute really reached the system; otherwise the zeros after the reset
        // would prove nothing.
        ASSERT_EQ (inputMute ("test-mic-in"), 1u) << (int) kind;
        s.reset(); // the page's rebuild, or the end of mixing
        EXPECT_EQ (inputMute ("test-mic-in"), 0u) << (int) kind;
        EXPECT_EQ (inputMute ("test-studio-in"), 0u) << (int) kind;
        // Destruction lets the system go without going through the record's unmute. If it cleared
        // the flags, a rebuilt page would come up unmuted.
        EXPECT_TRUE (f->mixerHPMute) << "the record keeps the strip's mute for the next strip";
    }
    // The Studio page's rebuild gives the new strip the stored state, which mutes again.
    auto f = faderRecord (K::Mic, "Mic");
    f->muteMode = MuteModes::MuteToAll;
    // Only the stored state is set here, with no press, so a muted result has to come from handing
    // that state to the strip.
    f->buttonMuteState = true;
    auto s = strip (f, PageKind::studio);
    tickAll (*s);
    // The call exists on the Studio class, and the cast relies on PageKind::studio having built
    // one. It comes after the ticks because the mute-all acts on the ticked inputs.
    static_cast<StudioMixerKnobUI&> (*s).setMicOrStudioMuteForMuteAll (f->buttonMuteState);
    EXPECT_EQ (inputMute ("test-mic-in"), 1u);
    EXPECT_TRUE (s->isMuted());
}

//==============================================================================
// The listening-device strip

TEST_F (DeviceStrip, TheListeningStripShowsThePanelsHalvesAndMute)
{
    // Levels that differ from the panel's 0.3 and 0.6, so the copy made at construction can be
    // seen in the record.
    auto f = faderRecord (K::ListeningDevice, "Listening Device", 0.9f, 0.9f);
    f->mixerHPMute = true;
    // top chooses the selected half: false means B, the audience fader.
    panel.top = false;
    auto s = strip (f);
    auto& a = s->getPersonalSlider();
    auto& b = s->getAudienceSlider();
    auto& mute = *s->getMonitorMuteButton();
    // Construction copies the panel's levels in and passes the record's mute on.
    EXPECT_FLOAT_EQ (f->mixerHPLevel, 0.3f);
    EXPECT_FLOAT_EQ (f->mixerBroadcastLevel, 0.6f);
    EXPECT_FLOAT_EQ (a.getValue(), 0.3f);
    EXPECT_FLOAT_EQ (b.getValue(), 0.6f);
    EXPECT_EQ (panel.mutes, std::vector<bool> { true });
    EXPECT_EQ (mute.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffdb363d));
    EXPECT_TRUE (a.isMonitorDeviceMuted() && b.isMonitorDeviceMuted());
    EXPECT_TRUE (b.isMonitorDeviceSelected() && ! a.isMonitorDeviceSelected());
    // Taking the panel's levels over must not send them back as if the user had moved the faders.
    EXPECT_TRUE (panel.volumes.empty()) << "nothing goes back to the panel";

    s->listeningDeviceListChanged();
    EXPECT_EQ (s->getSourceList().getRows().size(), 2u);
    EXPECT_TRUE (s->getSourceList().findRow ("Speakers")->isChecked()) << "device B is selected";
    EXPECT_FALSE (s->getSourceList().findRow ("Studio Headphones")->isChecked());

    // A selector: only on an assigned half that is not selected.
    auto selector = [] (MixerSlider& slider) -> juce::Button& {
        // Finds the button by its component name among the slider's direct children. If it is not
        // there the lambda throws, because it has no valid reference to return.
        for (auto* child : slider.getChildren())
            if (child->getName() == "monitorDeviceSelectButton")
                return dynamic_cast<juce::Button&> (*child);
        throw std::runtime_error ("no selector");
    };
    selector (b).triggerClick();
    // Nothing is expected to happen, so there is no condition to wait for; the loop runs for a
    // short fixed time to give a posted click the chance to show itself.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (panel.selections.empty()) << "B is selected already";
    selector (a).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! panel.selections.empty(); })) << "waited for A's selector";
    EXPECT_EQ (panel.selections, std::vector<bool> { true });
    EXPECT_TRUE (a.isMonitorDeviceSelected() && ! b.isMonitorDeviceSelected()) << "the halves follow the panel's choice";

    // A level from the panel goes to the selected half only, and back to nobody.
    s->setCurrentListeningDeviceVolume (0.45f);
    // Half A was selected by the click above, so the 0.45 has to arrive there, in slider and
    // record, while B keeps 0.6.
    EXPECT_FLOAT_EQ (a.getValue(), 0.45f);
    EXPECT_FLOAT_EQ (f->mixerHPLevel, 0.45f);
    EXPECT_FLOAT_EQ (b.getValue(), 0.6f);
    EXPECT_TRUE (panel.volumes.empty());

    // Unassigned halves: neither moves nor selects, and with neither "Mute" is disabled.
    struct Assigned
    {
        bool a, b;
    };
    // Ends with both halves assigned, so the strip leaves the loop enabled.
    for (auto [ia, ib] : { Assigned { true, false }, Assigned { false, true }, Assigned { false, false }, Assigned { true, true } })
    {
        panel.assignedA = ia;
        panel.assignedB = ib;
        // The strip learns of changed assignments only when the panel calls it; setting the flags
        // above is not enough by itself.
        s->setCurrentListeningDevice ("Speakers", 0.5f);
        EXPECT_EQ (a.isEnabled(), ia);
        EXPECT_EQ (b.isEnabled(), ib);
        EXPECT_EQ (mute.isEnabled(), ia || ib);
    }
    panel.top = true;
    panel.assignedB = false;
    s->listeningDeviceListChanged();
    // Removes A's earlier selection, so an empty list afterwards speaks only for the click on B.
    panel.selections.clear();
    selector (b).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (panel.selections.empty()) << "an unassigned B cannot be selected";

    // The hotkey mutes as the mute mode 44 says: the personal mute is the device's.
    s->determineMainMuteButtonState(); // as the page does after adding the strip
    // The record's personal mute has been set since the start; in MuteToSelf that one flag decides
    // the main button.
    EXPECT_TRUE (s->isMuted());
    panel.mutes.clear();
    // The strip is muted, so the command unmutes it. The change has to reach the record, the
    // panel, the button colour, both selectors and the page.
    s->perform (juce::ApplicationCommandTarget::InvocationInfo (3));
    EXPECT_FALSE (f->mixerHPMute);
    EXPECT_EQ (panel.mutes, std::vector<bool> { false });
    EXPECT_EQ (mute.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffa5a2a9));
    EXPECT_FALSE (a.isMonitorDeviceMuted() || b.isMonitorDeviceMuted()) << "the selectors at once, not at the next refresh";
    EXPECT_EQ (page.mutes.back(), std::make_tuple (K::ListeningDevice, false, Out::PersonalMix));

    // On other strips the panel's calls do nothing.
    auto music = faderRecord (K::Music, "Music", 0.2f, 0.2f);
    // A strip of another knob type, built with the same panel: the calls must be ignored because
    // of its type and not because the panel is missing.
    auto other = strip (music);
    other->setCurrentListeningDeviceVolume (0.8f);
    other->listeningDeviceListChanged();
    other->monitorDeviceSelectorClicked (false);
    EXPECT_FLOAT_EQ (music->mixerHPLevel, 0.2f);
    EXPECT_TRUE (other->getSourceList().getRows().empty());
    EXPECT_TRUE (panel.selections.empty());

    // Without a panel a level goes to fader A.
    auto alone = faderRecord (K::ListeningDevice, "Listening Device", 0.1f, 0.1f);
    // This record goes to a strip built by hand, so its listener is set here as well.
    alone->listener = &page;
    // Built directly instead of through the fixture, in order to pass no panel. With nobody to say
    // which half is selected, the level falls to A.
    MicMixerKnobUI loose (alone, &look, nullptr, K::ListeningDevice, shared, names, &host, &page, assignments);
    loose.setCurrentListeningDeviceVolume (0.7f);
    EXPECT_FLOAT_EQ (alone->mixerHPLevel, 0.7f);
    EXPECT_FLOAT_EQ (loose.getPersonalSlider().getValue(), 0.7f);
    EXPECT_FLOAT_EQ (alone->mixerBroadcastLevel, 0.1f);
}

// Brightness is raised to at least 0.55 and saturation to at least 0.15, each on its own; values
// already above the limit, the hue and the alpha are kept.
TEST_F (DeviceStrip, TheAccentColourRule)
{
    struct Case
    {
        juce::uint32 bar;
        float brightness, saturation;
        // Set where both values already meet their limits; the colour must then come back bit for
        // bit, not merely close.
        bool unchanged;
    };
    // For 0xff23bcba the brightness is 188 / 255 = 0.737 and the saturation (188 - 35) / 188 =
    // 0.814, so nothing changes. For 0x80e0e0f0 they are 240 / 255 = 0.941 and 16 / 240 = 0.067,
    // so only the saturation is raised.
    const Case cases[] = {
        { 0xff000000u, 0.55f, 0.15f, false },  // black: raised, hue 0
        { 0xff808080u, 0.55f, 0.15f, false },  // grey: both raised
        { 0xff23bcbau, 0.737f, 0.814f, true }, // bright and saturated
        { 0xff000040u, 0.55f, 1.0f, false },   // dark blue: brighter, as saturated
        { 0x80e0e0f0u, 0.941f, 0.15f, false }, // pale: saturation only, alpha kept
    };
    for (auto& c : cases)
    {
        const auto in = juce::Colour (c.bar);
        const auto out = DeviceMixerKnobUI::accentColourFor (in);
        // Colours store eight bits per channel, so a value converted to a colour and back is only
        // close to the limit it was raised to.
        EXPECT_NEAR (out.getBrightness(), c.brightness, 0.005f) << in.toDisplayString (true);
        EXPECT_NEAR (out.getSaturation(), c.saturation, 0.005f) << in.toDisplayString (true);
        EXPECT_EQ (out.getAlpha(), in.getAlpha());
        if (c.unchanged)
        {
            EXPECT_EQ (out, in);
        }
        else if (in.getSaturation() > 0.0f)
        {
            // Compared only for inputs with some saturation, because a grey has no hue of its own
            // to keep.
            EXPECT_NEAR (out.getHue(), in.getHue(), 0.005f);
        }
    }

    // A colour pick on the listening-device strip gives its list the new accent at once.
    auto f = faderRecord (K::ListeningDevice, "Listening Device");
    auto s = strip (f);
    // Fills the list before the pick; the last check looks up an existing row and expects it to be
    // recoloured without another refresh.
    s->listeningDeviceListChanged();
    // With this flag set the pick would be stored as red, and the accent would be derived from
    // that.
    f->buttonMuteState = false;
    MixerColourBarTestAccess::menuResult (s->getColourBar(), 2); // back to 0xff6cc16d
    const auto accent = s->getMonitorAccentColour();
    EXPECT_EQ (accent, DeviceMixerKnobUI::accentColourFor (juce::Colour (0xff6cc16du)));
    EXPECT_EQ (s->getSourceList().findRow ("Studio Headphones")->getNameLabel().findColour (juce::Label::textColourId), accent);
}

// Saves two pictures of four Studio-page strips, before and after muting, and checks on the way
// that the mutes and the red colour really took hold.
TEST_F (DeviceStrip, Pictures)
{
    juce::Component row;
    // Strips of 160 stand every 176 pixels with a margin of 16: the last one starts at 16 + 3 *
    // 176 = 544 and ends at 704, which leaves 16 of the 720. The height is 16 + 640 + 16 = 672.
    row.setBounds (0, 0, 4 * 176 + 16, 672);
    host.addAndMakeVisible (row);
    // Declared after the row, so the strips are destroyed first and leave their parent while it
    // still exists.
    std::vector<std::unique_ptr<DeviceMixerKnobUI>> strips;
    int x = 16;
    for (auto [type, name] : { std::pair { K::Mic, "Mic" }, std::pair { K::Chat, "Chat" }, std::pair { K::LinkIn1, "Link In" },
                               std::pair { K::ListeningDevice, "Listening Device" } })
    {
        auto f = faderRecord (type, name, 0.7f, 0.4f);
        // Only the Chat strip is linked, so the picture shows both states of the link button.
        f->mixerFadersLinked = type == K::Chat;
        f->muteMode = MuteModes::MuteToAll;
        f->faderColourBarColour = type == K::ListeningDevice ? 0xff6cc16du : 0xff3366ccu;
        strips.push_back (strip (f, PageKind::studio));
        row.addAndMakeVisible (*strips.back());
        strips.back()->setTopLeftPosition (x, 16);
        x += 176;
    }
    strips[1]->getSourceList().appAssigned ("Voice Chat");
    // Puts the first strip's grip into its hover colour, so the picture contains both grip
    // colours.
    strips[0]->mouseMove (mouseAt (*strips[0], strips[0]->getDragArea().getCentre().toFloat()));
    saveSnapshot (row.createComponentSnapshot (row.getLocalBounds()), "device-knob-strips");

    for (auto& s : strips)
    {
        // The listening-device strip is muted through its own button handler, the others through
        // the hotkey command under their own ids.
        if (s->getKnobType() == K::ListeningDevice)
            s->monitorMuteClicked();
        else
            s->perform (juce::ApplicationCommandTarget::InvocationInfo (s->getCommandId()));
        // Runs the pick handler after the mute, because the stored colour depends on the mute
        // state at that moment.
        s->colourBarColourChanged();
    }
    EXPECT_EQ (strips[1]->getFader()->faderColourBarColour, 0xffff0000u) << "the Studio's mute to all is red";
    EXPECT_TRUE (strips[1]->getAudienceSlider().getMuteToggleState() && strips[1]->getPersonalSlider().getMuteToggleState());
    saveSnapshot (row.createComponentSnapshot (row.getLocalBounds()), "device-knob-strips-muted");
    // The row is a local and the host belongs to the fixture, so the row is taken out before it
    // goes.
    host.removeChildComponent (&row);
}
