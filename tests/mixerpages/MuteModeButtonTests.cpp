// The mute-mode button: its label per mode and type, the menu left without the mixes the routing
// table blocks, the paired VOD entry, the layout example, the muted look and the listener calls.
#include "MixerPagesTestSupport.h"

#include "mixerpages/MuteModeButton.h"

using namespace olvex::test;
using Out = mixerRecordingDevice;

namespace
{
// One object plays all the parts around the button: it logs the listener calls, answers for the
// routing table through the blocked set, and serves as the partner button.
struct Owner : MuteModeButton::Listener, IRoutingTableStateChecker, IOtherMuteButtonStateProvider
{
    std::vector<std::pair<MuteModes, MuteButtonType>> modes;
    std::vector<std::pair<bool, MuteButtonType>> states;
    std::set<Out> blocked;
    void muteModeChanged (MuteModes m, MuteButtonType t) override { modes.emplace_back (m, t); }
    void muteStateChanged (bool m, MuteButtonType t) override { states.emplace_back (m, t); }
    bool isThisItemBlockedInTheRoutingTable (const Out& o) override { return blocked.count (o) > 0; }
    // The partner's mode is fixed and is not VOD, so the VOD checks below rest on a partner being
    // there, not on the two modes being equal.
    MuteModes getMuteButtonMode() override { return MuteModes::MuteToAll; }
};

// The defaulted comparison covers all four fields, so a list of entries can be compared as a
// whole, order included.
struct Entry
{
    int id;
    juce::String text;
    bool enabled, ticked;
    bool operator== (const Entry&) const = default;
};

// The menu is built anew on each call and read without being shown, so a change to the mode or the
// blocked set is seen at once and no pop-up has to run.
std::vector<Entry> entries (MuteModeButton& b)
{
    std::vector<Entry> shown;
    auto menu = b.buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        shown.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked });
    return shown;
}

std::vector<int> ids (MuteModeButton& b)
{
    std::vector<int> result;
    for (auto& e : entries (b))
        result.push_back (e.id);
    return result;
}

juce::MouseEvent click (juce::Component& c)
{
    // A single click without dragging at (5, 5), with no modifier keys. The component is both the
    // event's target and its originator.
    return { juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 1, false };
}

class MuteModeButtonTest : public MixerPagesTest
{
protected:
    Owner owner;
};
} // namespace

TEST_F (MuteModeButtonTest, LabelsByModeAndType)
{
    struct Case
    {
        int mode;
        const char* knob;
        const char* button;
    };
    // Values 42 to 46 have a text and 47 has none. The knob type puts its prefix before the same
    // words, but not before the empty text.
    const Case cases[] = { { 42, "Knob: Mute to All", "Mute to All" }, { 43, "Knob: Mute to Audience", "Mute to Audience" }, { 44, "Knob: Mute to Self", "Mute to Self" }, { 45, "Knob: Mute to Chat", "Mute to Chat" }, { 46, "Knob: Mute to VOD", "Mute to VOD" }, { 47, "", "" } };
    MuteModeButton knob (&look, &owner, MuteButtonType::KnobPress, &owner);
    MuteModeButton button (&look, &owner, MuteButtonType::MuteButton, &owner);
    EXPECT_EQ (knob.getModeLabel().getText(), "Knob: Mute to All") << "constructed in mode 42";
    for (auto& c : cases)
    {
        knob.setMuteMode ((MuteModes) c.mode);
        button.setMuteMode ((MuteModes) c.mode);
        EXPECT_EQ (knob.getModeLabel().getText(), c.knob) << c.mode;
        EXPECT_EQ (button.getModeLabel().getText(), c.button) << c.mode;
    }
    knob.setMuteMode (MuteModes::MuteToChat);
    // 50 lies outside the known modes. The mode set just before it shows that the old text stays
    // and is not blanked, as it is for 47.
    knob.setMuteMode ((MuteModes) 50);
    EXPECT_EQ (knob.getModeLabel().getText(), "Knob: Mute to Chat") << "an unknown mode leaves the text";
    EXPECT_TRUE (owner.modes.empty() && owner.states.empty()) << "the owner's setters tell nobody";
}

TEST_F (MuteModeButtonTest, TheMenuLeavesOutBlockedMixesAndPairsTheVodEntry)
{
    MuteModeButton b (&look, &owner, MuteButtonType::MuteButton, &owner);
    b.setMuteMode (MuteModes::MuteToChat);
    // The current mode is ticked and disabled, so it cannot be chosen again. The others are
    // enabled and unticked.
    EXPECT_EQ (entries (b), (std::vector<Entry> { { 42, "Mute to All", true, false },
                                                  { 43, "Mute to Audience", true, false },
                                                  { 44, "Mute to Self", true, false },
                                                  { 45, "Mute to Chat", false, true },
                                                  { 46, "Mute to VOD", true, false } }));
    owner.blocked = { Out::AudienceMix, Out::ChatMix };
    // Each mix stands for one entry: the audience mix for 43 and the chat mix for 45.
    EXPECT_EQ (ids (b), (std::vector<int> { 42, 44, 46 }));
    owner.blocked = { Out::PersonalMix, Out::AudienceMix, Out::ChatMix, Out::VodTrack };
    // Mute to All belongs to no single mix, so it stays and the menu is not empty even with
    // everything blocked.
    EXPECT_EQ (ids (b), (std::vector<int> { 42 })) << "all four mixes blocked";
    owner.blocked.clear();

    // Mode 47: nothing ticked, everything enabled.
    b.setMuteMode (MuteModes::Unlabelled);
    for (auto& e : entries (b))
        EXPECT_TRUE (e.enabled && ! e.ticked) << e.id;

    // The VOD entry stays enabled while ticked only with a partner; picking it then does nothing.
    b.setMuteMode (MuteModes::MuteToVodTracks);
    // Nothing is blocked at this point, so the last entry is the VOD one.
    EXPECT_FALSE (entries (b).back().enabled);
    b.setPartnerButton (&owner);
    EXPECT_EQ (entries (b).back(), (Entry { 46, "Mute to VOD", true, true }));
    // None of these four results may reach the listener: 46 is already the mode, 0 is what a menu
    // returns when it is dismissed, and 41 and 47 lie just outside the range of 42 to 46.
    b.menuResult (46);
    b.menuResult (0);
    b.menuResult (41);
    b.menuResult (47);
    EXPECT_TRUE (owner.modes.empty());
    b.menuResult (43);
    EXPECT_EQ (owner.modes, (std::vector<std::pair<MuteModes, MuteButtonType>> { { MuteModes::MuteToAudience, MuteButtonType::MuteButton } }));
    // A choice from the menu changes the button itself as well as telling the listener, unlike
    // setMuteMode, which tells nobody.
    EXPECT_EQ (b.getMuteButtonMode(), MuteModes::MuteToAudience);
    EXPECT_EQ (b.getModeLabel().getText(), "Mute to Audience");

    // A result after the button went is dropped.
    auto late = std::make_unique<MuteModeButton> (&look, &owner, MuteButtonType::KnobPress, &owner);
    auto handler = late->menuResultHandler();
    // The handler outlives its button here, as it can when the page closes with the menu still
    // open. It must notice that and not touch the button; the one logged mode is the earlier 43.
    late.reset();
    handler (44);
    EXPECT_EQ (owner.modes.size(), 1u);
}

TEST_F (MuteModeButtonTest, LayoutMutedLookAndClicks)
{
    MuteModeButton b (&look, &owner, MuteButtonType::KnobPress, &owner);
    b.setBounds (0, 0, 200, 30);
    EXPECT_EQ (b.getLabelArea(), juce::Rectangle<int> (1, 1, 162, 28));
    EXPECT_EQ (b.getArrowArea(), juce::Rectangle<int> (166, 1, 32, 28));
    EXPECT_EQ (b.getModeLabel().getBounds(), b.getLabelArea());
    EXPECT_EQ (b.getMenuButton().getBounds(), b.getArrowArea());
    b.setBounds (0, 0, 37, 30); // below h + h/6 + 4
    // At height 30 the limit is 30 + 5 + 4 = 39. A width of 37 leaves no room, and the label's
    // width becomes 0 instead of negative.
    EXPECT_EQ (b.getLabelArea().getWidth(), 0);

    b.setBounds (0, 0, 200, 30);
    EXPECT_EQ (b.getModeLabel().findColour (juce::Label::textColourId), juce::Colour (0xff7b797f));
    EXPECT_TRUE (b.getMenuButton().isEnabled());
    // Releasing the mouse on the button itself toggles the mute, so the second release brings back
    // the unmuted state and enables the menu again.
    b.mouseUp (click (b));
    EXPECT_TRUE (b.isMuted());
    EXPECT_EQ (b.getModeLabel().findColour (juce::Label::textColourId), juce::Colour (0xffdb363d));
    EXPECT_FALSE (b.getMenuButton().isEnabled()) << "no mode change while muted";
    b.mouseUp (click (b));
    EXPECT_FALSE (b.isMuted());
    EXPECT_TRUE (b.getMenuButton().isEnabled());
    EXPECT_EQ (owner.states, (std::vector<std::pair<bool, MuteButtonType>> { { true, MuteButtonType::KnobPress }, { false, MuteButtonType::KnobPress } }));

    b.setMuted (true);
    // Muting from outside locks the menu just as a click does; only the notice to the listener is
    // missing.
    EXPECT_FALSE (b.getMenuButton().isEnabled());
    EXPECT_EQ (owner.states.size(), 2u) << "setMuted tells nobody";
    saveSnapshot (b.createComponentSnapshot (b.getLocalBounds()), "mute-mode-button-muted");
}
