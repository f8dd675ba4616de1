// The Mix Screen knob strip over the real software mixer of the device hub (the plug-in in the
// simulated audio server), driven as the page drives it: faders and linking with the crosspoints
// the mixer shows, the encoder, the header buttons, renaming, the device screen hooks, the hotkey
// command, the listening-device variant, the mutes and their modes as a table, and the sources:
// routed input devices heard in the personal mix, underrun recovery, application drops and menus.
#include "../platform/coreaudio/HalTestSupport.h"
#include "StripFixture.h"
#include "support/MessageLoop.h"

#include "mixerpages/KnobTypeStrings.h"
#include "mixerpages/MixDeviceUIInterfaces.h"
#include "mixerpages/MixScreenAppAssignmentListItem.h"
#include "mixerpages/MixScreenMixerKnobAppUI.h"
#include "mixerpages/MixScreenUnlockedMixerUIs.h"
#include "MixerPagesTestSupport.h"
#include "shell/INextApplicationCommandTarget.h"
#include "systemaudio/CorvadineAudioRouter.h"
#include "systemaudio/CorvadineMixer.h"
#include "systemaudio/MixerProxy.h"
#include "ui/OlvexToast.h"

#include <cmath>

using namespace olvex::test;
using Names = std::vector<juce::String>;

struct MixScreenMixerKnobAppUITestAccess
{
    static bool& updating (MixScreenMixerKnobAppUI& s) { return s.updatingFromModel; }
};

namespace
{
// The order matters: the mute table below pairs these with the record's six flags by index, and
// construction sends its calls in the same order.
constexpr Out allOutputs[] = { Out::PersonalMix, Out::AudienceMix, Out::ChatMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 };

// Plays everything around a strip: the page, the listener of its record and the next command
// target. It only counts and logs, except for the two answers a test can set.
struct Page : MixScreenMixerKnobAppUI::Listener, faderData::Listener, INextApplicationCommandTarget
{
    // The routing table as the strip sees it: a pair listed here refuses to be unmuted. It is
    // asked at the time of each action, so a test may change it under a living strip.
    std::set<std::pair<K, Out>> blocked;
    bool lockAllowed = true;
    int saves = 0, toggles = 0, locks = 0, unlocks = 0;
    std::vector<MixScreenMixerKnobAppUI*> deleted;
    std::vector<std::tuple<K, bool, Out>> mutes;
    std::vector<std::pair<K, juce::String>> assignments;
    std::vector<juce::uint32> colours;
    // Called for each reported change of a record; tests compare the count before and after an
    // action to see whether it reported one.
    void faderDataChanged() override { ++saves; }
    void MixerLocked (MixScreenMixerKnobAppUI*) override { ++locks; }
    void MixerUnlocked (MixScreenMixerKnobAppUI*) override { ++unlocks; }
    void deleteMixer (MixScreenMixerKnobAppUI* s) override { deleted.push_back (s); }
    bool canLockMixer() override { return lockAllowed; }
    void muteChanged (K k, bool m, Out o) override { mutes.emplace_back (k, m, o); }
    bool canUnmuteSource (const K& k, const Out& o) override { return blocked.count ({ k, o }) == 0; }
    void handleColourBarChange (MixScreenMixerKnobAppUI*, const juce::Colour& c) override { colours.push_back (c.getARGB()); }
    void muteToggled() override { ++toggles; }
    void applicationAssignmentChange (K k, const juce::String& name) override { assignments.emplace_back (k, name); }
    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget*) override { return nullptr; }
};

// The knob on the device screen: the levels and mutes the strip sends back to it.
struct Knob : IVolumeAndMuteListener
{
    std::vector<float> levels;
    std::vector<bool> mutes;
    void setVolumeLevel (float level) override { levels.push_back (level); }
    void setMute (bool m) override { mutes.push_back (m); }
};

// Takes both screen interfaces, so one object can be given to the strip as the mute indicator and
// as the mute type display.
struct Badge : IMixScreenMuteStateAndTypeListener, IMuteTypeListener
{
    std::vector<std::tuple<bool, MuteModes, bool>> states;
    std::vector<MuteModes> types;
    void setMuteState (bool m, MuteModes mode, bool listening) override { states.emplace_back (m, mode, listening); }
    void setMuteType (MuteModes mode) override { types.push_back (mode); }
};

// Logs the three things a strip sends to the device screen: sources, a new name and the request to
// draw.
struct Pane : ITitleSourceColourPaneChangeListener
{
    std::vector<Names> lists;
    Names names;
    int draws = 0;
    void setListOfSources (std::vector<juce::String> sources) override { lists.push_back (sources); }
    void setNewKnobName (const juce::String& name) override { names.push_back (name); }
    void drawPaneToScreen() override { ++draws; }
};

/** Routers whose underrun count the test sets. */
struct CountingRouter : IAudioRouter
{
    // Atomic because the test writes it on the message thread while the underrun checker reads it
    // on its own.
    std::atomic<int> underruns { 0 };
    int starts = 0;
    int result = routed;
    int startRoutingAudioForMicDevice (juce::String) override { return routed; }
    int startRoutingInputDeviceToMixerPlaybackDevice (juce::String, juce::String) override
    {
        // Counts attempts, failed ones too. A second start on the same object is how a test
        // recognises a re-attempt.
        ++starts;
        return result;
    }
    void stopRoutingAudio() override {}
    juce::String startRoutingOutputMixToListeningDevice (mixerRecordingDevice, juce::String) override { return {}; }
    int getRenderSampleUnderruns() override { return underruns; }
};
// Keeps a shared pointer to every router it made, so the counts can still be read after the strip
// has dropped a router or has itself gone.
struct CountingRouters : IAudioRouterFactory
{
    std::vector<std::shared_ptr<CountingRouter>> made;
    // Copied into each router as it is made; changing it later does not alter the routers that
    // already exist.
    int nextResult = IAudioRouter::routed;
    std::shared_ptr<IAudioRouter> makeRouter (HardwareType) override
    {
        made.push_back (std::make_shared<CountingRouter>());
        made.back()->result = nextResult;
        return made.back();
    }
};

/** An item of the application list. */
struct AppItem : juce::Component, IMixScreenAppListDragDropItem
{
    AppItem (juce::String n, bool second) : name (std::move (n)), secondPC (second) {}
    juce::String name;
    bool secondPC;
    juce::String getItemName() override { return name; }
    bool isThisItemASecondPCApp() override { return secondPC; }
};

// The page belongs to the fixture while the strips are locals of each test, so a strip never
// outlives the listener it was given.
class KnobStrip : public StripsOverTheHub
{
protected:
    KnobStrip() : StripsOverTheHub (OlvexDriverEventManager::mixScreen, HardwareType::MixScreen) {}

    // Builds a strip the way the page does. By default it routes through the platform's real
    // routers; a test that needs failures or underruns passes its own factory.
    std::unique_ptr<MixScreenMixerKnobAppUI> strip (std::shared_ptr<faderData> f, IAudioRouterFactory& routers = IAudioRouterFactory::platform())
    {
        // Set before the strip is built, so that changes reported during construction are counted
        // as well.
        f->listener = &page;
        auto s = std::make_unique<MixScreenMixerKnobAppUI> (f, &look, HardwareType::MixScreen, nullptr, &panel, f->tolvanKnobType, shared,
                                                            names, &host, &page, routers, std::shared_ptr<IAppDeviceAssignments> (assignments));
        s->setListener (&page);
        s->setPageHardwareType (HardwareType::MixScreen);
        // A fixed size, because the grip area and the other parts are laid out from it.
        s->setBounds (0, 0, 170, 560); // u = 20.5
        // The host has to be the parent: it is the drag container, and the toasts the drop test
        // reads are found among its children.
        host.addAndMakeVisible (*s);
        return s;
    }

    static float law (float level) { return faderLaw (level); }

    Page page;
};
} // namespace

//==============================================================================
// Faders and linking

TEST_F (KnobStrip, ConstructionAppliesTheRecordToSixOutputsAndTheCrosspointsShowIt)
{
    // Different levels for the two faders, so that an output fed from the wrong one shows in the
    // log. Two mutes are set beforehand, so construction must send mutes there and no levels.
    auto f = faderRecord (K::Game, "Game", 0.6f, 0.5f);
    f->mixerChatMute = true;
    f->mixerVodTrack2Mute = true;
    auto s = strip (f);
    using C = RecordingMixer::Call;
    const auto tag = volumeSources::construction;
    // One call for each output in a fixed order. The tracks get the audience level, 0.5, and not
    // the personal 0.6.
    EXPECT_EQ (mixer->calls, (std::vector<C> { { Out::PersonalMix, 0.6f, tag }, { Out::AudienceMix, 0.5f, tag }, { Out::ChatMix, -1.0f, tag }, { Out::VodTrack, 0.5f, tag }, { Out::VodTrack2, -1.0f, tag }, { Out::VodTrack3, 0.5f, tag } }));
    EXPECT_FLOAT_EQ (gain (K::Game, Out::PersonalMix), law (0.6f));
    EXPECT_FLOAT_EQ (gain (K::Game, Out::AudienceMix), law (0.5f));
    // A mute reads as exactly 0, so it is compared without tolerance, unlike the levels.
    EXPECT_EQ (gain (K::Game, Out::ChatMix), 0.0f);
    EXPECT_FLOAT_EQ (gain (K::Game, Out::VodTrack3), law (0.5f));
    EXPECT_EQ (s->getNameLabel().getText(), "Game");
    EXPECT_EQ (s->getLinkButton().getTooltip(), "Link Personal and Audience Mix sliders");

    // Without a mixer the strip still builds and its record still changes.
    shared.set (nullptr);
    // The strip was given the shared holder and not the mixer, so an emptied holder must be
    // expected at construction and at every move.
    auto quiet = strip (faderRecord (K::Chat, "Chat"));
    quiet->sliderValueChanged (0.7f, &quiet->getMainSlider());
    EXPECT_FLOAT_EQ (quiet->getFader()->mixerHPLevel, 0.7f);
}

TEST_F (KnobStrip, LinkedAndUnlinkedMovesReachTheirOutputsAndTheRatioHolds)
{
    auto f = faderRecord (K::Music, "Music", 0.6f, 0.3f);
    auto s = strip (f);
    auto& main = s->getMainSlider();
    auto& audience = s->getAudienceSlider();

    // Unlinked: the personal fader reaches outputs 1 and 3, the audience fader 2 and the tracks.
    mixer->calls.clear();
    // The strip's slider callback is called directly with the new value, as the slider would call
    // it.
    s->sliderValueChanged (0.4f, &main);
    EXPECT_EQ (mixer->touched(), (std::set<Out> { Out::PersonalMix, Out::ChatMix }));
    EXPECT_FLOAT_EQ (f->mixerBroadcastLevel, 0.3f);
    mixer->calls.clear();
    s->sliderValueChanged (0.3f, &audience);
    EXPECT_EQ (mixer->touched(), (std::set<Out> { Out::AudienceMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 }));
    for (auto& c : mixer->calls)
        EXPECT_EQ (c.tag, volumeSources::userChange);

    // Linking at 0.6 and 0.3 stores 2.0; then 0.8 puts the audience at 0.4 and 0.7 the personal at 1.0.
    s->sliderValueChanged (0.6f, &main);
    // The toggle is set silently first because the click handler reads it: on a real click JUCE
    // has already changed the state when the listener is called.
    s->getLinkButton().setToggleState (true, juce::dontSendNotification);
    const int saves = page.saves;
    s->buttonClicked (&s->getLinkButton());
    EXPECT_TRUE (f->mixerFadersLinked);
    // The ratio is the personal level over the audience level at the moment of linking: 0.6 / 0.3.
    EXPECT_FLOAT_EQ (f->mixerVolumeRatio, 2.0f);
    EXPECT_EQ (page.saves, saves + 1);
    EXPECT_EQ (s->getLinkButton().getTooltip(), "Un-link Personal and Audience Mix sliders");
    mixer->calls.clear();
    // A personal move divides by the ratio, 0.8 / 2.0 = 0.4, and the audience slider and its
    // record field both take the result.
    s->sliderValueChanged (0.8f, &main);
    EXPECT_FLOAT_EQ (f->mixerBroadcastLevel, 0.4f);
    EXPECT_FLOAT_EQ (audience.getValue(), 0.4f);
    EXPECT_EQ (mixer->touched().size(), 6u) << "a linked move reaches all six outputs";
    EXPECT_FLOAT_EQ (gain (K::Music, Out::AudienceMix), law (0.4f));
    EXPECT_FLOAT_EQ (gain (K::Music, Out::ChatMix), law (0.8f)) << "chat follows the personal level on moves";
    EXPECT_FLOAT_EQ (gain (K::Music, Out::VodTrack2), law (0.4f));
    // An audience move multiplies: 0.7 * 2.0 = 1.4, which is held at 1.0.
    s->sliderValueChanged (0.7f, &audience);
    EXPECT_FLOAT_EQ (f->mixerHPLevel, 1.0f) << "clamped";
    EXPECT_FLOAT_EQ (main.getValue(), 1.0f);
    EXPECT_FLOAT_EQ (gain (K::Music, Out::PersonalMix), 1.0f);

    // Unlinking keeps the ratio; linking with the audience at 0 gives ratio 50, so 0.2 puts it at 0.004.
    s->getLinkButton().setToggleState (false, juce::dontSendNotification);
    s->buttonClicked (&s->getLinkButton());
    EXPECT_FLOAT_EQ (f->mixerVolumeRatio, 2.0f);
    EXPECT_EQ (s->getLinkButton().getTooltip(), "Link Personal and Audience Mix sliders");
    s->sliderValueChanged (0.0f, &audience);
    s->sliderValueChanged (0.5f, &main);
    s->getLinkButton().setToggleState (true, juce::dontSendNotification);
    s->buttonClicked (&s->getLinkButton());
    // Dividing 0.5 by an audience level of 0 has no usable result, so the ratio becomes 50. The
    // pair stays linked and later moves stay finite: 0.2 / 50 = 0.004.
    EXPECT_FLOAT_EQ (f->mixerVolumeRatio, 50.0f);
    s->sliderValueChanged (0.2f, &main);
    EXPECT_FLOAT_EQ (f->mixerBroadcastLevel, 0.004f);
}

TEST_F (KnobStrip, MovesSkipMutedAndBlockedOutputsOneAndTwoIncluded)
{
    auto f = faderRecord (K::Browser, "Browser");
    // Linked, so that a move would otherwise reach all six outputs and each absence is due to a
    // mute or a block.
    f->mixerFadersLinked = true;
    f->mixerChatMute = true;
    f->mixerBroadcastMute = true;
    auto s = strip (f);
    mixer->calls.clear();
    // The two muted outputs must get no level, since setting one would make them audible again
    // while their flags still say muted.
    s->sliderValueChanged (0.8f, &s->getMainSlider());
    EXPECT_EQ (mixer->touched(), (std::set<Out> { Out::PersonalMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 }));

    // Written into the record directly, without telling the strip: the next move reads the flags
    // afresh.
    f->mixerChatMute = f->mixerBroadcastMute = false;
    page.blocked = { { K::Browser, Out::PersonalMix }, { K::Browser, Out::AudienceMix }, { K::Browser, Out::VodTrack2 } };
    // While linked, either fader reaches the same outputs, so both must respect the same blocks.
    for (auto* fader : { &s->getMainSlider(), &s->getAudienceSlider() })
    {
        mixer->calls.clear();
        s->sliderValueChanged (0.3f, fader);
        EXPECT_EQ (mixer->touched(), (std::set<Out> { Out::ChatMix, Out::VodTrack, Out::VodTrack3 })) << "blocked outputs get no level";
    }
}

TEST_F (KnobStrip, EncoderStepsMoveTheActiveFaderClampedAndNoneSendsNothing)
{
    auto f = faderRecord (K::Chat, "Chat", 0.5f, 0.5f);
    auto s = strip (f);
    Knob knob;
    s->setScreenKnob (&knob);
    struct Case
    {
        bool personalActive;
        int steps;
        float start, expected;
    };
    // One step is 0.01, so 5 steps add 0.05. At the ends the result is held: 0.98 + 0.05 gives 1.0
    // and 0.03 - 0.05 gives 0.0.
    const Case cases[] = { { true, 5, 0.5f, 0.55f }, { true, -5, 0.5f, 0.45f }, { true, 5, 0.98f, 1.0f }, { false, -5, 0.03f, 0.0f }, { false, 5, 0.2f, 0.25f } };
    for (auto& c : cases)
    {
        s->setActiveMix (c.personalActive);
        auto& fader = c.personalActive ? s->getMainSlider() : s->getAudienceSlider();
        // Moves only the handle and not the record. The expected results start from this value, so
        // the step is added to the handle's position and then written to the record.
        fader.setValue (c.start);
        mixer->calls.clear();
        knob.levels.clear();
        s->applyDeltaToActiveMixer (c.steps);
        EXPECT_NEAR (fader.getValue(), c.expected, 1e-6f) << c.steps << " from " << c.start;
        EXPECT_NEAR (c.personalActive ? f->mixerHPLevel : f->mixerBroadcastLevel, c.expected, 1e-6f);
        // Exactly one level goes back to the device's knob, and it is that of the fader that
        // moved.
        EXPECT_EQ (knob.levels, (std::vector<float> { c.personalActive ? f->mixerHPLevel : f->mixerBroadcastLevel }));
        EXPECT_EQ (mixer->touched(), c.personalActive ? (std::set<Out> { Out::PersonalMix, Out::ChatMix })
                                                      : (std::set<Out> { Out::AudienceMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 }));
    }
    EXPECT_NEAR (gain (K::Chat, Out::AudienceMix), law (0.25f), 1e-6f);

    // Linked with the audience fader active: at 1.0 the personal stays, at 0.6 it follows.
    f->mixerFadersLinked = true;
    s->updateFaderUI();
    // Written by hand, so the ratio below is 1.5 whatever the two levels are.
    f->mixerVolumeRatio = 1.5f;
    s->getMainSlider().setValue (f->mixerHPLevel = 0.3f);
    s->getAudienceSlider().setValue (f->mixerBroadcastLevel = 0.98f);
    // 0.98 + 0.05 ends at 1.0. At the top of the audience fader the personal level is left at 0.3
    // and is not raised to 1.5 times the audience level.
    s->applyDeltaToActiveMixer (5);
    EXPECT_FLOAT_EQ (f->mixerHPLevel, 0.3f);
    s->getAudienceSlider().setValue (f->mixerBroadcastLevel = 0.55f);
    // 0.55 + 0.05 = 0.6, and 0.6 * 1.5 = 0.9 for the personal fader.
    s->applyDeltaToActiveMixer (5);
    EXPECT_FLOAT_EQ (f->mixerHPLevel, 0.9f);

    // No active fader: nothing at all.
    s->getMainSlider().setActiveFader (false);
    s->getAudienceSlider().setActiveFader (false);
    mixer->calls.clear();
    knob.levels.clear();
    const int saves = page.saves;
    // With neither handle active there is no fader to move, so the log, the device's knob and the
    // record must all stay untouched.
    s->applyDeltaToActiveMixer (5);
    EXPECT_TRUE (mixer->calls.empty());
    EXPECT_TRUE (knob.levels.empty());
    EXPECT_EQ (page.saves, saves);
}

TEST_F (KnobStrip, HeaderButtonsRenamingColourAndSystemVolumeHooks)
{
    auto f = faderRecord (K::Chat, "Team");
    auto s = strip (f);
    Pane pane;
    s->setTitleSourceColourPane (&pane);

    // Lock: refused at the page's limit, then locked and unlocked.
    page.lockAllowed = false;
    // The button is already on when its click is reported, so a refused lock has to switch it off
    // again or it would show a lock that does not exist.
    s->getLockButton().setToggleState (true, juce::dontSendNotification);
    s->buttonClicked (&s->getLockButton());
    EXPECT_FALSE (s->getLockButton().getToggleState());
    EXPECT_FALSE (f->mixerLockStatus);
    EXPECT_EQ (page.locks, 0);
    page.lockAllowed = true;
    // The toggle is not set beforehand here or for the next click. Locking and then unlocking
    // still works, so the handler goes by the strip's lock and not by the button.
    s->buttonClicked (&s->getLockButton());
    EXPECT_TRUE (s->isLocked() && f->mixerLockStatus);
    s->buttonClicked (&s->getLockButton());
    EXPECT_FALSE (s->isLocked() || f->mixerLockStatus);
    // The refused attempt told the page nothing: one lock and one unlock in all.
    EXPECT_EQ (std::make_pair (page.locks, page.unlocks), std::make_pair (1, 1));

    // "Delete Knob" only when deletable; a late result goes nowhere.
    auto item = [&] {
        // Kept in a local because the iterator refers to the menu while it steps through it.
        auto menu = s->buildOptionsMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        EXPECT_TRUE (it.next());
        return std::make_pair (it.getItem().text, it.getItem().isEnabled);
    };
    EXPECT_EQ (item(), std::make_pair (juce::String ("Delete Knob"), false));
    // The menu item is disabled, yet its result is sent anyway: the handler must check for itself
    // that the strip may be deleted.
    s->optionsMenuResultHandler() (3);
    EXPECT_TRUE (page.deleted.empty());
    s->setDeletable (true);
    EXPECT_TRUE (item().second);
    s->optionsMenuResultHandler() (3);
    EXPECT_EQ (page.deleted, (std::vector<MixScreenMixerKnobAppUI*> { s.get() }));

    // Renaming: trimmed; an emptied Chat strip is "Chat"; type 0 keeps its name.
    s->nameEdited ("  Squad  ");
    EXPECT_EQ (f->mixerName, "Squad");
    // Blanks only count as empty, and the knob type supplies the default name.
    s->nameEdited ("   ");
    EXPECT_EQ (f->mixerName, "Chat");
    EXPECT_EQ (s->getNameLabel().getText(), "Chat");
    // The pane receives the name actually stored, so the emptied edit arrives as "Chat" and not as
    // blanks; each rename also asks for one drawing.
    EXPECT_EQ (pane.names, (Names { "Squad", "Chat" }));
    EXPECT_EQ (pane.draws, 2);
    auto none = strip (faderRecord (K::NotApplicable, "Old"));
    // This type has no default name, so the label goes back to the stored one, and an edit that
    // changes nothing reports no change.
    const int saves = page.saves;
    none->nameEdited ("");
    EXPECT_EQ (none->getFader()->mixerName, "Old");
    EXPECT_EQ (none->getNameLabel().getText(), "Old");
    EXPECT_EQ (page.saves, saves);

    // setVolume moves active handles only; red is stored while button-muted.
    mixer->calls.clear();
    // False makes the audience fader the active one.
    s->setActiveMix (false);
    // Only the handle moves: the record keeps 0.5 and the mixer is not called. Code that needs the
    // level stored and heard must go through a slider move or an encoder step.
    s->setVolume (0.9f);
    EXPECT_FLOAT_EQ (s->getAudienceSlider().getValue(), 0.9f);
    EXPECT_FLOAT_EQ (s->getMainSlider().getValue(), 0.5f);
    EXPECT_FLOAT_EQ (f->mixerBroadcastLevel, 0.5f);
    EXPECT_TRUE (mixer->calls.empty());
    f->buttonMuteState = true;
    // While the button mute is on the bar is red, and that red is what the record and the page
    // receive.
    s->colourBarColourChanged();
    EXPECT_EQ (f->faderColourBarColour, 0xffff0000u);
    EXPECT_EQ (page.colours.back(), 0xffff0000u);
}

TEST_F (KnobStrip, CopyingTheRecordIntoTheControlsRoutesItsDevicesAndLeavesTheMixer)
{
    // These routers need no real device, so "Desk In" can be routed without existing in the
    // simulated server.
    CountingRouters routers;
    auto f = faderRecord (K::Hardware, "Hardware");
    auto s = strip (f, routers);
    // From here the record is changed behind the strip's back; updateFaderUI is then what brings
    // the controls into line with it.
    f->mixerHPLevel = 0.2f;
    f->mixerBroadcastMute = true;
    f->knobMuteMode = MuteModes::MuteToChat;
    f->knobMuteState = true;
    f->mixerLockStatus = true;
    f->mixerFadersLinked = true;
    f->routedDevices = juce::StringArray ("Desk In");
    mixer->calls.clear();
    const int saves = page.saves, toggles = page.toggles;
    // Copying sets sliders, mutes and toggles whose own callbacks normally write the record and
    // drive the mixer. During the copy neither may happen, or the strip would answer its own
    // update.
    s->updateFaderUI();
    EXPECT_FLOAT_EQ (s->getMainSlider().getValue(), 0.2f);
    EXPECT_TRUE (s->getAudienceSlider().getMuteToggleState());
    EXPECT_EQ (s->getKnobMuteButton().getModeLabel().getText(), "Knob: Mute to Chat");
    EXPECT_TRUE (s->getKnobMuteButton().isMuted());
    EXPECT_TRUE (s->isLocked() && s->isLinked() && s->getLinkButton().getToggleState());
    EXPECT_TRUE (mixer->calls.empty()) << "a copy of the record leaves the mixer as it is";
    ASSERT_EQ (routers.made.size(), 1u) << "the record's routed device is routed again";
    // The name is routed again but not added a second time.
    EXPECT_EQ (f->routedDevices, juce::StringArray ("Desk In"));
    EXPECT_EQ (page.saves, saves) << "routing while copying reports no change";
    EXPECT_EQ (page.toggles, toggles + 2);
    EXPECT_EQ (page.colours.back(), 0xff3366ccu);
}

TEST_F (KnobStrip, TheGripStartsAGooseDragAndLightsUnderThePointer)
{
    auto s = strip (faderRecord (K::Game, "Game"));
    // The strip lies at 0, 0 of the host, so its own coordinates also serve as positions in the
    // window further down.
    const auto grip = s->getGripArea().getCentre().toFloat();
    s->mouseMove (mouseAt (*s, grip));
    EXPECT_EQ (s->getGripColour(), juce::Colour (0xff23bcba));
    s->mouseExit (mouseAt (*s, grip));
    EXPECT_EQ (s->getGripColour(), juce::Colour (0xff3a383d));

    // Real presses through the window's peer: only the grip starts the drag.
    host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    host.setVisible (true);
    // Only a component on the desktop has a peer, and the real mouse events below go through it.
    ASSERT_NE (host.getPeer(), nullptr);
    const auto press = peerMouse (*host.getPeer());
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    // The times must increase from one event to the next, so all of them are offsets from one
    // start.
    const auto time = juce::Time::currentTimeMillis();
    const juce::Point<float> body { 85.0f, 300.0f };
    press (body, {}, time);
    press (body, left, time + 10);
    // Ten pixels are plenty for a drag, so it is the place of the press, outside the grip, that
    // prevents one.
    press (body + juce::Point<float> (10.0f, 0.0f), left, time + 60);
    EXPECT_FALSE (host.isDragAndDropActive()) << "a press outside the grip";
    press (body, {}, time + 80);
    press (grip, {}, time + 500);
    press (grip, left, time + 510);
    // On the grip a move of two pixels is enough.
    press (grip + juce::Point<float> (2.0f, 1.0f), left, time + 560);
    ASSERT_TRUE (host.isDragAndDropActive());
    EXPECT_EQ (host.getCurrentDragDescription().toString(), "goose");
    EXPECT_EQ (host.dragSource, s.get()) << "the strip is the drag's source";
    press (grip, {}, time + 600);
    // The release does not end the drag at once: the message loop has to run until the container
    // has let go of it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! host.isDragAndDropActive(); })) << "waited for the drag to end";
    host.removeFromDesktop();
}

TEST_F (KnobStrip, CommandsByTheTable)
{
    struct Case
    {
        K type;
        int offered;
        const char* name;
    };
    // Each strip offers a single command whose id depends on its type. For Game the base is 60,
    // which gives 63 for the knob mute.
    const Case cases[] = { { K::Game, 63, "Game" }, { K::Mic, 53, "Mic" }, { K::Hardware2, 123, "Hardware 2" }, { K::LinkIn2, 143, "Link In 2" }, { K::ListeningDevice, 2, "Listening Device" } };
    for (auto& c : cases)
    {
        auto s = strip (faderRecord (c.type, "x"));
        juce::Array<juce::CommandID> ids;
        // Only the knob mute is listed for hotkeys; the button mute one id higher is not listed
        // but is still performed below.
        s->getAllCommands (ids);
        EXPECT_EQ (ids, juce::Array<juce::CommandID> { c.offered }) << (int) c.type;
        juce::ApplicationCommandInfo info (c.offered);
        s->getCommandInfo (c.offered, info);
        EXPECT_EQ (info.shortName, juce::String (c.name) + " - Knob Mute");
        EXPECT_EQ (info.description, "Toggles The Knob Press Mute For " + juce::String (c.name));
        EXPECT_EQ (info.categoryName, "MUTES");
        EXPECT_TRUE (info.defaultKeypresses.isEmpty());
    }
    EXPECT_EQ (getKnobTypeStringForHotKeyUI (K::OlvexMic), "");
    // A value outside the named types must give an empty string, just as a type without a hotkey
    // name does.
    EXPECT_EQ (getKnobTypeStringForHotKeyUI ((K) 40), "");

    auto s = strip (faderRecord (K::Game, "Game"));
    EXPECT_TRUE (s->perform (juce::ApplicationCommandTarget::InvocationInfo (63)));
    EXPECT_TRUE (s->getFader()->knobMuteState && s->getKnobMuteButton().isMuted());
    EXPECT_TRUE (s->perform (juce::ApplicationCommandTarget::InvocationInfo (64))) << "base + 4 toggles the button mute";
    EXPECT_TRUE (s->getFader()->buttonMuteState && s->getButtonMuteButton().isMuted());
    // An id that is not the strip's must return false, so that JUCE can offer it to the next
    // target.
    EXPECT_FALSE (s->perform (juce::ApplicationCommandTarget::InvocationInfo (65)));
    EXPECT_EQ (s->getNextCommandTarget(), nullptr);
}

//==============================================================================
// The listening-device strip

TEST_F (KnobStrip, TheListeningDeviceStripDrivesThePanelsDevicesNeverTheMixer)
{
    auto f = faderRecord (K::ListeningDevice, "Listening Device");
    // The record arrives linked, and building the strip has to clear that: the faders belong to
    // two separate devices here.
    f->mixerFadersLinked = true;
    f->faderColourBarColour = 0xff808080u; // grey: the accent gets saturation 0.15
    auto s = strip (f);
    // The log is emptied after the strip was built, so the checks below cover everything it does
    // from then on.
    mixer->calls.clear();
    EXPECT_EQ (s->getLinkButton().getParentComponent(), nullptr) << "no link button";
    EXPECT_FALSE (f->mixerFadersLinked);
    EXPECT_EQ (f->knobMuteMode, MuteModes::MuteToSelf);
    ASSERT_NE (s->getMonitorMuteButton(), nullptr);
    EXPECT_EQ (s->getMonitorMuteButton()->getButtonText(), "Mute");
    EXPECT_FALSE (s->getKnobMuteButton().isVisible());
    // The record was made with 0.5 for both; the strip takes the levels the panel reports instead.
    EXPECT_FLOAT_EQ (f->mixerHPLevel, 0.3f) << "device A's level";
    EXPECT_FLOAT_EQ (f->mixerBroadcastLevel, 0.6f) << "device B's level";
    EXPECT_EQ (s->getListOfItemNames(), (Names { "Studio Headphones", "Speakers" }));
    EXPECT_TRUE (s->getSourceList().findRow ("Studio Headphones")->isChecked());
    const auto accent = s->getMonitorAccentColour();
    EXPECT_NEAR (accent.getSaturation(), 0.15f, 0.01f);

    // The audience slider stands for device B, so this arrives as a volume for the bottom device.
    s->sliderValueChanged (0.8f, &s->getAudienceSlider());
    // Sends the choice to the panel and leaves the ticks alone. The ticks are set by the timer
    // callback, which asks the panel which device is selected.
    s->monitorDeviceSelectorClicked (false);
    EXPECT_EQ (panel.selections, (std::vector<bool> { false }));
    EXPECT_FALSE (s->getSourceList().findRow ("Speakers")->isChecked()) << "the list follows at the next poll";
    s->timerCallback();
    EXPECT_TRUE (s->getSourceList().findRow ("Speakers")->isChecked());
    // The encoder now moves the selected device B: five steps down from 0.8 give 0.75.
    s->applyDeltaToActiveMixer (-5);
    EXPECT_EQ (panel.volumes, (std::vector<std::pair<bool, float>> { { false, 0.8f }, { false, 0.75f } }));
    EXPECT_TRUE (mixer->calls.empty()) << "the listening-device strip never drives the mixer";

    // One shared mute: the monitor mute button, a press and a command.
    auto& button = *s->getMonitorMuteButton();
    button.triggerClick();
    // triggerClick only posts the click, so the message loop must run before its effect can be
    // checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The three flags are one mute here and have to change together; whichever control is used
    // next then finds the same state and turns it off.
    EXPECT_TRUE (f->mixerHPMute && f->knobMuteState && f->buttonMuteState);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffdb363d));
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff3a383d));
    s->toggleMuteActiveSliderSource (MuteButtonType::KnobPress);
    EXPECT_FALSE (f->mixerHPMute || f->knobMuteState || f->buttonMuteState);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffa5a2a9));
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff1e1d1f));
    // The command id of this type is 2. The mute goes to the panel's device and still not to the
    // mixer.
    s->perform (juce::ApplicationCommandTarget::InvocationInfo (2));
    EXPECT_TRUE (f->mixerHPMute);
    EXPECT_EQ (panel.mutes.back(), true);
    EXPECT_TRUE (mixer->calls.empty());
}

//==============================================================================
// Mutes

TEST_F (KnobStrip, MutePressesByModeAsATable)
{
    using M = MuteModes;
    // One row: the modes of the two mutes, what else holds an output, and the outputs expected to
    // be muted after one knob press and after a second.
    struct Case
    {
        const char* what;
        M knobMode, buttonMode;
        bool buttonHeld; // the button mute is on before the knob press
        std::set<Out> blocked;
        std::set<Out> mutedAfterPress, mutedAfterRelease;
    };
    const std::set<Out> all (std::begin (allOutputs), std::end (allOutputs));
    // A release may free only the outputs that nothing else holds. With the button holding the
    // personal mix, a knob mute of everything leaves exactly that one muted. With the audience mix
    // blocked, the audience mode does not mute the three tracks either.
    const Case cases[] = {
        { "all", M::MuteToAll, M::MuteToAudience, false, {}, all, {} },
        { "audience", M::MuteToAudience, M::MuteToAudience, false, {}, { Out::AudienceMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 }, {} },
        { "audience blocked", M::MuteToAudience, M::MuteToAudience, false, { Out::AudienceMix }, { Out::AudienceMix }, { Out::AudienceMix } },
        { "self", M::MuteToSelf, M::MuteToAudience, false, {}, { Out::PersonalMix }, {} },
        { "chat", M::MuteToChat, M::MuteToAudience, false, {}, { Out::ChatMix }, {} },
        { "vod", M::MuteToVodTracks, M::MuteToAudience, false, {}, { Out::VodTrack, Out::VodTrack2, Out::VodTrack3 }, {} },
        { "all, button holds self", M::MuteToAll, M::MuteToSelf, true, {}, all, { Out::PersonalMix } },
        { "all, button holds all", M::MuteToAll, M::MuteToAll, true, {}, all, all },
        { "chat while the button holds all", M::MuteToChat, M::MuteToAll, true, {}, all, all },
        { "all with track 2 blocked", M::MuteToAll, M::MuteToAudience, false, { Out::VodTrack2 }, all, { Out::VodTrack2 } },
    };
    for (auto& c : cases)
    {
        auto f = faderRecord (K::Music, "Music", 0.6f, 0.4f);
        f->knobMuteMode = c.knobMode;
        f->muteMode = c.buttonMode;
        // The page serves all cases, so the blocks of the previous case must go first.
        page.blocked.clear();
        for (auto o : c.blocked)
            page.blocked.insert ({ K::Music, o });
        // A blocked output is also flagged as muted in the record, so that the record and the
        // routing table agree before the strip is built. Only the outputs used in the table are
        // mapped here; any other would set the personal flag.
        if (! c.blocked.empty())
            for (auto o : c.blocked)
                (o == Out::AudienceMix ? f->mixerBroadcastMute : o == Out::VodTrack2 ? f->mixerVodTrack2Mute
                                                                                     : f->mixerHPMute) = true;
        // Built after the record and the blocks are complete, since construction sends their state
        // to the mixer. The new strip also overwrites the gains that the previous case left on
        // this knob.
        auto s = strip (f);
        if (c.buttonHeld)
            s->toggleMuteActiveSliderSource (MuteButtonType::MuteButton);
        // Reads the mutes from the running mixer. A gain of 0 can mean only a mute here because
        // the levels, 0.6 and 0.4, are both above 0.
        auto muted = [&] {
            std::set<Out> outs;
            for (auto o : allOutputs)
                if (gain (K::Music, o) == 0.0f)
                    outs.insert (o);
            return outs;
        };
        auto flags = [&] {
            std::set<Out> outs;
            // In the same order as allOutputs, since the index alone links a flag to its output.
            const bool fl[] = { f->mixerHPMute, f->mixerBroadcastMute, f->mixerChatMute, f->mixerVodTrackMute, f->mixerVodTrack2Mute, f->mixerVodTrack3Mute };
            for (size_t i = 0; i < 6; ++i)
                if (fl[i])
                    outs.insert (allOutputs[i]);
            return outs;
        };
        s->toggleMuteActiveSliderSource (MuteButtonType::KnobPress);
        EXPECT_TRUE (f->knobMuteState && s->getKnobMuteButton().isMuted()) << c.what;
        EXPECT_EQ (flags(), c.mutedAfterPress) << c.what;
        // The flags and the gains are compared with the same set: a flag without a mixer call, or
        // a call without a flag, fails one of the two.
        EXPECT_EQ (muted(), c.mutedAfterPress) << c.what << ": the mixer shows the flags";
        s->toggleMuteActiveSliderSource (MuteButtonType::KnobPress);
        EXPECT_FALSE (f->knobMuteState) << c.what;
        EXPECT_EQ (flags(), c.mutedAfterRelease) << c.what;
        EXPECT_EQ (muted(), c.mutedAfterRelease) << c.what;
        if (! c.mutedAfterRelease.count (Out::PersonalMix))
        {
            EXPECT_FLOAT_EQ (gain (K::Music, Out::PersonalMix), law (0.6f)) << c.what << ": the personal level again";
        }
        if (! c.mutedAfterRelease.count (Out::ChatMix))
        {
            // Chat comes back at 0.4 to the fourth, 0.0256, and not at the personal 0.1296,
            // although a fader move gives it the personal level. The same value is expected where
            // chat was never muted, so construction uses the audience level too.
            EXPECT_FLOAT_EQ (gain (K::Music, Out::ChatMix), law (0.4f)) << c.what << ": chat unmutes at the audience level";
        }
    }
}

TEST_F (KnobStrip, RefusedUnmutesModeChangesAndTheScreenBadge)
{
    auto f = faderRecord (K::Chat, "Chat");
    // Different modes on the two mutes, so that the badge shows which of them it reports.
    f->knobMuteMode = MuteModes::MuteToAll;
    f->muteMode = MuteModes::MuteToSelf;
    auto s = strip (f);
    Badge badge;
    Knob knob;
    s->setScreenMuteIndicator (&badge);
    s->setScreenMuteType (&badge);
    s->setScreenKnob (&knob);

    s->toggleMuteActiveSliderSource (MuteButtonType::KnobPress);
    // Emptied after the press, so that a refused unmute must leave it empty.
    page.mutes.clear();
    // The strip's handler for the personal fader's own mute toggle. While the knob mute covers the
    // personal mix, the request is refused and the toggle has to be set back.
    s->personalMuteStateChange (false);
    EXPECT_TRUE (f->mixerHPMute) << "the knob mute holds All";
    EXPECT_TRUE (s->getMainSlider().getMuteToggleState()) << "the toggle returns on";
    EXPECT_TRUE (page.mutes.empty());
    // The badge carries the button mute, which is off and in mode self, even though the knob mute
    // is on.
    EXPECT_EQ (badge.states.back(), std::make_tuple (false, MuteModes::MuteToSelf, false));
    EXPECT_EQ (knob.mutes.back(), true);

    // A mode change keeps the flags; the next press works with the new mode.
    s->getKnobMuteButton().setMuted (false);
    // Only the mode is stored and sent to the badge; the outputs muted under the old mode stay
    // muted until something releases them.
    s->muteModeChanged (MuteModes::MuteToChat, MuteButtonType::KnobPress);
    EXPECT_EQ (f->knobMuteMode, MuteModes::MuteToChat);
    EXPECT_TRUE (f->mixerHPMute && f->mixerChatMute && f->mixerVodTrack3Mute);
    EXPECT_EQ (badge.types.back(), MuteModes::MuteToChat);
    // The release works with the mode in force now. It frees chat alone, and the outputs that the
    // earlier press had muted remain muted.
    s->toggleMuteActiveSliderSource (MuteButtonType::KnobPress); // state was on: now off, mode chat
    EXPECT_FALSE (f->mixerChatMute);
    EXPECT_TRUE (f->mixerHPMute && f->mixerBroadcastMute);

    // A routing-table block refuses chat and track unmutes too.
    page.blocked = { { K::Chat, Out::VodTrack } };
    // The blocked track keeps its flag; track 3 is not blocked, so the next call goes through and
    // is reported to the page.
    s->vodTrackMuteStateChanged (false);
    EXPECT_TRUE (f->mixerVodTrackMute);
    s->vodTrack3MuteStateChanged (false);
    EXPECT_FALSE (f->mixerVodTrack3Mute);
    EXPECT_EQ (page.mutes.back(), std::make_tuple (K::Chat, false, Out::VodTrack3));
    // This asks the routing table alone. Chat is not in it and gives false, whatever its mute flag
    // is.
    EXPECT_TRUE (s->isThisItemBlockedInTheRoutingTable (Out::VodTrack));
    EXPECT_FALSE (s->isThisItemBlockedInTheRoutingTable (Out::ChatMix));
}

TEST_F (KnobStrip, MuteToAllOnAMicStripMutesTheTickedMakersInputDevice)
{
    // A fatal assertion inside a helper leaves only that helper, so the wrapper is needed to stop
    // the test here.
    ASSERT_NO_FATAL_FAILURE (addMakersInputs());
    // The new devices have to be known before the strip is built, because the names below are read
    // from its list at once.
    settle();

    auto f = faderRecord (K::Mic, "Mic");
    f->muteMode = MuteModes::MuteToAll;
    auto s = strip (f);
    auto& list = s->getSourceList();
    // Copies of the names, which stay valid while the rows are ticked and unticked.
    const auto micName = list.getOlvexMicName();
    const auto studioName = list.getStudioMicName();
    ASSERT_TRUE (micName.isNotEmpty()) << "the maker's microphone among the capture devices";
    ASSERT_TRUE (studioName.isNotEmpty());
    list.mixScreenInfoListItemClicked (micName);
    ASSERT_TRUE (list.isOlvexMicChecked());

    // In mode all, a microphone strip also mutes the ticked device's own input, beyond its six
    // outputs. The server's mute value proves it reached the device.
    s->muteStateChanged (true, MuteButtonType::MuteButton);
    EXPECT_TRUE (s->getMicMuteVolumes().contains (micName));
    EXPECT_EQ (inputMute ("test-mic-in"), 1u);
    s->muteStateChanged (false, MuteButtonType::MuteButton);
    EXPECT_EQ (inputMute ("test-mic-in"), 0u);

    // Only the studio ticked at a later press: the control moves to the studio.
    list.mixScreenInfoListItemClicked (micName);
    list.mixScreenInfoListItemClicked (studioName);
    // The device is chosen afresh at each press from what is ticked. The control held for the
    // first microphone is dropped, and that microphone stays unmuted.
    s->muteStateChanged (true, MuteButtonType::MuteButton);
    EXPECT_FALSE (s->getMicMuteVolumes().contains (micName));
    EXPECT_TRUE (s->getMicMuteVolumes().contains (studioName));
    EXPECT_EQ (inputMute ("test-studio-in"), 1u);
    EXPECT_EQ (inputMute ("test-mic-in"), 0u);

    // Destroying the strip has to release the input mute, or the device would stay silent for
    // every program. The record is held by the test and survives the strip.
    s.reset(); // a rebuild of the page, or the end of mixing
    EXPECT_EQ (inputMute ("test-studio-in"), 0u) << "a strip that goes lets go of the input it held muted";
    EXPECT_TRUE (f->buttonMuteState) << "the record keeps the strip's mute for the next strip";
}

//==============================================================================
// Sources

TEST_F (KnobStrip, TheCapturePollFiltersAndATickedLineInIsHeardAtTheKnobsGain)
{
    const auto tone = casim::Signal::sine (437.3, 0.5f);
    // The signal has to be playing and settled before the strip is built and the input is ticked.
    ASSERT_TRUE (playOnLineIn (tone));
    settle();

    auto f = faderRecord (K::Hardware, "Hardware", 0.5f, 0.5f);
    auto s = strip (f);
    const auto listed = s->getListOfItemNames();
    EXPECT_NE (std::find (listed.begin(), listed.end(), "Line In"), listed.end());
    for (auto& name : listed)
    {
        // The mixer's own virtual devices must never be offered as a source, since routing one
        // back into a knob would feed the mix into itself. Other devices of the maker are listed
        // only as microphones.
        EXPECT_FALSE (name.contains ("OLVEX Mix Screen")) << name;
        EXPECT_FALSE (name.contains ("OLVEX") && ! name.contains ("Microphone")) << name;
    }
    EXPECT_TRUE (clock.pendingCalls() > 0);
    // The list of capture devices is read again every 3000 ms; tests call timerCallback to have
    // this at once.
    EXPECT_EQ (s->getTimerInterval(), 3000);

    // Ticked: routed into Aux 1 and heard in the personal mix on the headphones at the knob's gain;
    // unticked: the route and the record's name go; ticking twice keeps the name once.
    tickHearAndUntickLineIn (*s, *f, tone, law (0.5f), HardwareType::MixScreen);
    s->routeDeviceToThisMixerInput ("Line In");
    // A second request for the same device must not add its name again, because the record's names
    // are routed again, one by one, when it is copied into a strip.
    s->routeDeviceToThisMixerInput ("Line In");
    EXPECT_EQ (f->routedDevices, juce::StringArray ("Line In"));
    const int saves = page.saves;
    // Stopping a device that was never routed leaves the record as it is, so it must not report a
    // change.
    s->stopRoutingDeviceToThisMixerInput ("Never Routed");
    EXPECT_EQ (page.saves, saves);
}

TEST_F (KnobStrip, GrowingUnderrunsRouteAgainAndAGoneStripDropsItsReattempt)
{
    CountingRouters routers;
    auto f = faderRecord (K::Hardware2, "Hardware");
    auto s = strip (f, routers);
    s->routeDeviceToThisMixerInput ("Desk In");
    ASSERT_EQ (routers.made.size(), 1u);
    // Holding the router itself keeps its counter readable after later requests have made others.
    auto router = routers.made.back();
    EXPECT_EQ (router->starts, 1);
    EXPECT_TRUE (s->hasUnderrunCheckerFor ("Desk In"));

    // The checker reads once 2000 ms on and again 500 ms later, on its thread: the growth asks again.
    router->underruns = 3;
    clock.advance (2000);
    // The checker takes its first reading, 3, before it waits. Without waiting for that, the 7
    // below might be written too early and read twice, and no growth would be seen.
    ASSERT_TRUE (clock.awaitWaitingThreads (1)) << "the checker's 500 ms wait";
    router->underruns = 7;
    // The second reading is 7. Growth from 3 to 7 means the route is still losing samples; a count
    // that stood still would not start it again.
    clock.advance (500);
    // The checker's thread only posts the re-attempt, so the message loop has to run for it to
    // happen.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return router->starts == 2; })) << "the re-attempt on the message thread";
    EXPECT_EQ (routers.made.size(), 1u) << "the same router starts again";

    // A router that fails starts no checker; a strip that goes takes its pending re-attempt along.
    routers.nextResult = IAudioRouter::inputDeviceNotFound;
    s->routeDeviceToThisMixerInput ("Missing In");
    EXPECT_FALSE (s->hasUnderrunCheckerFor ("Missing In"));
    // The name stays in the record although the route failed, so the device can be picked up once
    // it appears.
    EXPECT_TRUE (f->routedDevices.contains ("Missing In")) << "kept, to be tried again";
    routers.nextResult = IAudioRouter::routed;
    // A new request for a device already routed makes a new router, so its count of starts begins
    // again at 1 and not at 3.
    s->routeDeviceToThisMixerInput ("Desk In");
    auto second = routers.made.back();
    second->underruns = 1;
    clock.advance (2000);
    ASSERT_TRUE (clock.awaitWaitingThreads (1));
    second->underruns = 2;
    clock.advance (500);
    // Waits for the checker's thread to finish its second reading, so that the re-attempt is
    // already under way when the strip is destroyed.
    ASSERT_TRUE (waitForOtherThread ([&] { return clock.waitingThreads() == 0; }));
    s.reset();
    // Gives a posted re-attempt the chance to run; it must find the strip gone and do nothing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (second->starts, 1) << "no re-attempt after the strip went";
}

TEST_F (KnobStrip, ANewMicStripTicksTheMakersMicrophoneOnce)
{
    loadTable ("olvex-usb-audio");
    settle();
    auto f = faderRecord (K::Mic, "Mic");
    // Marks a record that has never been loaded, which is what makes the strip tick the microphone
    // on its own.
    f->firstTimeFaderLoad = true;
    CountingRouters routers;
    auto s = strip (f, routers);
    EXPECT_TRUE (s->getSourceList().isOlvexMicChecked());
    EXPECT_FALSE (f->firstTimeFaderLoad);
    EXPECT_EQ (f->routedDevices.size(), 1);
    EXPECT_TRUE (f->routedDevices[0].contains ("OLVEX Mic"));
    // The same record again: the flag was cleared in it, so the second strip does not tick or add
    // anything.
    auto again = strip (f, routers);
    EXPECT_EQ (f->routedDevices.size(), 1) << "the flag is cleared for good";

    // The maker's devices are listed only as microphones, on a Mix Screen page and on a Studio page.
    for (auto page : { HardwareType::MixScreen, HardwareType::Studio })
    {
        again->setPageHardwareType (page);
        // Changing the page type alone is not relied on here; the poll builds the list again for
        // it.
        again->timerCallback();
        const auto listed = again->getListOfItemNames();
        auto has = [&] (const char* name) { return std::find (listed.begin(), listed.end(), name) != listed.end(); };
        EXPECT_TRUE (has ("Microphone (OLVEX Studio)") && has ("Microphone (OLVEX Mic)") && has ("Line In")) << (int) page;
        // Both are the maker's devices without being microphones. The blank at the end of the
        // first name belongs to the name and matters to the comparison.
        EXPECT_FALSE (has ("Link (OLVEX Studio) ") || has ("OLVEX Headset Wireless Chat")) << (int) page;
        for (auto& name : listed)
            EXPECT_FALSE (name.contains ("OLVEX Mix Screen")) << name;
    }

    // The screen order: the maker's devices first, then by display name without regard to case.
    auto order = s->getSourceList().getScreenOrder();
    // True until the first device of another make. After that a maker's device fails the check, so
    // they must form one block at the front.
    bool makers = true;
    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto& n = order[i]->getInternalName();
        const bool maker = n.contains ("OLVEX");
        EXPECT_TRUE (makers || ! maker) << n;
        makers = makers && maker;
        // Neighbours are compared only inside one block, because the alphabet starts again where
        // the block of the maker's devices ends.
        if (i > 0 && maker == order[i - 1]->getInternalName().contains ("OLVEX"))
        {
            EXPECT_LE (order[i - 1]->getDisplayName().compareIgnoreCase (order[i]->getDisplayName()), 0);
        }
    }
}

TEST_F (KnobStrip, ApplicationDropsToastsAndTheAssignMenu)
{
    auto music = strip (faderRecord (K::Music, "Music"));
    auto link = strip (faderRecord (K::LinkIn2, "Link 2 In"));
    auto mic = strip (faderRecord (K::Mic, "Mic"));
    AppItem player ("Player", false), remote ("Remote", true);
    host.addAndMakeVisible (player);
    // Builds the details of a drag with a fixed position, as the drop does not depend on where in
    // the strip it lands.
    auto details = [] (juce::Component& c) { return juce::DragAndDropTarget::SourceDetails ("x", &c, { 5, 5 }); };
    // Gives the text of the first toast among the host's children, or nothing when there is none.
    // The second text below is therefore found only if the earlier toast no longer comes first.
    auto toast = [&]() -> juce::String {
        for (auto* c : host.getChildren())
            if (auto* t = dynamic_cast<OlvexToast*> (c))
                return t->getText();
        return {};
    };

    // A microphone strip takes no application at all.
    EXPECT_FALSE (mic->isInterestedInDragSource (details (player)));
    // The strip shows interest in an item it will not accept, because JUCE reports a drag only to
    // interested targets, and without that report the toast could not explain the refusal. The
    // drop itself is then ignored.
    EXPECT_TRUE (music->isInterestedInDragSource (details (remote)));
    music->itemDragEnter (details (remote));
    EXPECT_EQ (toast(), "PC 2 apps cannot be assigned to channels on PC 1.");
    music->itemDropped (details (remote));
    EXPECT_TRUE (page.assignments.empty()) << "the mismatch is ignored";
    link->itemDragEnter (details (player));
    EXPECT_EQ (toast(), "PC 1 apps cannot be assigned to channels on PC 2.");

    // An accepted drop does two things: it sets the application's output to the device of this
    // knob, and it tells the page.
    music->itemDropped (details (player));
    EXPECT_EQ (assignments->outputs, (std::vector<std::tuple<juce::String, juce::String, juce::String>> { { "Player", "Music", "Mix Screen" } }));
    EXPECT_EQ (page.assignments, (std::vector<std::pair<K, juce::String>> { { K::Music, "Player" } }));
    // The application runs on the other computer, so there is no local output to set.
    link->itemDropped (details (remote));
    EXPECT_EQ (assignments->outputs.size(), 1u) << "a link knob only tells the page";
    EXPECT_EQ (page.assignments.back(), std::make_pair (K::LinkIn2, juce::String ("Remote")));

    // The right-click menu assigns what it showed, skipping "OLVEX".
    assignments->running = { "OLVEX", "Browser App", "Game App" };
    auto names = Names { "Browser App", "Game App" };
    auto menu = music->buildAssignMenu (names);
    juce::PopupMenu::MenuItemIterator top (menu);
    ASSERT_TRUE (top.next());
    EXPECT_EQ (top.getItem().text, "Assign App To Device");
    // The handler keeps the names that were shown. Results count from 1, so 1 is the first of them
    // even after the running applications have changed.
    auto handler = music->assignMenuResultHandler (names);
    assignments->running = { "Game App" }; // the list changed since the menu opened
    handler (1);
    EXPECT_EQ (std::get<0> (assignments->outputs.back()), "Browser App");
    EXPECT_NE (music->getSourceList().findRow ("Browser App"), nullptr);
    // Only two names were shown, so 3 is out of range and must be ignored.
    handler (3);
    EXPECT_EQ (assignments->outputs.size(), 2u);
    music.reset();
    // A menu can be answered after its strip was destroyed; the handler must notice that and
    // assign nothing.
    handler (2);
    EXPECT_EQ (assignments->outputs.size(), 2u) << "a result after the strip went is dropped";
    host.removeChildComponent (&player);
}

//==============================================================================
// The unlocked area

namespace
{
// The page around the area: it counts reorders, logs unassigned applications and decides whether
// the card for adding a mixer is shown.
struct AreaPage : MixScreenUnlockedMixerUIs::Listener
{
    bool showAdd = true;
    int reorders = 0, fromLocked = 0;
    Names unassigned;
    void mixerDraggedFromLocked() override { ++fromLocked; }
    void unlockedMixersReordered() override { ++reorders; }
    bool shouldShowAddMixerComponent() override { return showAdd; }
    void mixScreenAppUnassigned (const juce::String& n) override { unassigned.push_back (n); }
};

/** Whether any pixel of the column x between y0 and y1 is drawn. */
bool drawnAt (const juce::Image& image, int x, int y0, int y1)
{
    // The lower end y1 is not included. Any alpha above 0 counts, so even the faint edge of a glow
    // is found on a transparent image.
    for (int y = y0; y < y1; ++y)
        if (image.getPixelAt (x, y).getAlpha() > 0)
            return true;
    return false;
}
} // namespace

TEST_F (KnobStrip, TheUnlockedAreaLaysOutReordersByDragAndTakesApplicationsBack)
{
    // The sequence belongs to the test. The area gets its address and takes strips out and puts
    // them back, so the order is read here directly.
    MixScreenUnlockedMixerUIs::Strips strips;
    for (auto [type, name] : { std::pair { K::Chat, "Chat" }, std::pair { K::Music, "Music" }, std::pair { K::Game, "Game" },
                               std::pair { K::System, "System" } })
    {
        auto f = faderRecord (type, name);
        f->listener = &page;
        strips.push_back (std::make_shared<MixScreenMixerKnobAppUI> (f, &look, HardwareType::MixScreen, nullptr, &panel, type, shared, names,
                                                                     &host, &page, IAudioRouterFactory::platform(),
                                                                     std::shared_ptr<IAppDeviceAssignments> (assignments)));
    }
    // The strip at index 3 is locked before the area is built, so the area has to leave it out
    // from its first layout.
    auto* locked = dynamic_cast<MixScreenMixerKnobAppUI*> (strips[3].get());
    locked->getLockButton().setToggleState (true, juce::dontSendNotification);
    locked->buttonClicked (&locked->getLockButton());
    ASSERT_TRUE (locked->isLocked());
    auto add = std::make_shared<AddMixerComponent> (&look, HardwareType::MixScreen);
    AreaPage areaPage;
    MixScreenUnlockedMixerUIs area (&strips, add, &areaPage, std::shared_ptr<IAppDeviceAssignments> (assignments), [] { return juce::String ("Speakers"); });
    // Strips 100 wide, 10 above and below, 8 between them. Strip i starts at 8 + 108 * i, so at 8,
    // 116 and 224, and is 400 - 20 = 380 high.
    area.setLayout (100, 10, 8);
    area.setBounds (0, 0, 600, 400);
    host.addAndMakeVisible (area);
    auto at = [&] (size_t i) { return strips[i]->getBounds(); };
    EXPECT_EQ (at (0), juce::Rectangle<int> (8, 10, 100, 380));
    EXPECT_EQ (at (1), juce::Rectangle<int> (116, 10, 100, 380));
    EXPECT_EQ (at (2), juce::Rectangle<int> (224, 10, 100, 380));
    EXPECT_NE (strips[3]->getParentComponent(), &area) << "a locked strip is not the area's";
    EXPECT_EQ (add->getParentComponent(), &area);
    // The locked strip takes up no place, so the add card follows directly at 8 + 108 * 3 = 332.
    EXPECT_EQ (add->getBounds(), juce::Rectangle<int> (332, 10, 100, 380));
    areaPage.showAdd = false;
    // The page is asked about the add card at each layout, so the change shows only after one.
    area.resized();
    EXPECT_EQ (add->getParentComponent(), nullptr);

    // Drag Game: the gap follows the pointer; over Music's left edge it opens before Music.
    auto game = strips[2];
    auto details = [] (juce::Component* c, int x) { return juce::DragAndDropTarget::SourceDetails ("goose", c, { x, 50 }); };
    EXPECT_TRUE (area.isInterestedInDragSource (details (game.get(), 0)));
    EXPECT_FALSE (area.isInterestedInDragSource (details (strips[3].get(), 0))) << "a locked strip";
    // Beginning a drag takes the strip out of the sequence, which drops to three, and hides it.
    // The local shared pointer lets the test follow it meanwhile.
    area.itemDragEnter (details (game.get(), 230));
    EXPECT_TRUE (area.isStripDragActive());
    EXPECT_FALSE (game->isVisible());
    EXPECT_EQ (strips.size(), 3u);
    // The gap takes the second place at 116, so Music, now at index 1, moves on to 224 while Chat
    // stays at 8.
    area.itemDragMove (details (game.get(), 116));
    EXPECT_EQ (at (0).getX(), 8);
    EXPECT_EQ (at (1).getX(), 224) << "the gap before Music";
    // One strip is already out of the sequence, and there is room to remember only one; a second
    // drag must not take another.
    area.itemDragEnter (details (strips[0].get(), 10)); // a second drag cannot begin
    EXPECT_EQ (strips.size(), 3u);

    // Dropped left of Chat's centre: first.
    area.itemDropped (details (game.get(), 20));
    // Chat's centre is at 8 + 50 = 58, so a drop at 20 lies left of it and inserts in front.
    EXPECT_EQ (strips[0], game);
    EXPECT_FALSE (area.isStripDragActive());
    EXPECT_TRUE (game->isVisible());
    EXPECT_EQ (areaPage.reorders, 1);

    // Dropped right of every strip: appended among the unlocked ones; leaving puts it back.
    area.itemDragEnter (details (game.get(), 20));
    area.itemDropped (details (game.get(), 590));
    EXPECT_EQ (strips[3], game) << "after the locked strip, the end of the sequence";
    // The order as the user sees it, without the locked strip, whose place in the sequence is not
    // shown in this area.
    auto unlockedOrder = [&] {
        std::vector<MixerKnobAppUIBase*> order;
        for (auto& strip : strips)
            if (MixScreenUnlockedMixerUIs::unlockedStrip (strip) != nullptr)
                order.push_back (strip.get());
        return order;
    };
    const auto before = unlockedOrder();
    auto music = strips[1];
    area.itemDragEnter (details (music.get(), 120));
    area.itemDragMove (details (music.get(), 120));
    // Leaving the area without a drop must put the strip back where it was, or it would be lost
    // from the sequence.
    area.itemDragExit (details (music.get(), 120));
    EXPECT_EQ (unlockedOrder(), before) << "back at its place";
    // Two drops and one exit: putting a strip back is also reported as a reorder.
    EXPECT_EQ (areaPage.reorders, 3);
    EXPECT_EQ (areaPage.fromLocked, 0);

    // An application dropped on the area goes to the default output and is unassigned.
    AppItem app ("Player", false);
    // The area takes applications as well as strips, and tells them apart by what is dragged. The
    // output name comes from the function given at construction, here "Speakers".
    EXPECT_TRUE (area.isInterestedInDragSource (details (&app, 10)));
    area.itemDropped (details (&app, 10));
    EXPECT_EQ (assignments->toDevice, (std::vector<std::pair<juce::String, juce::String>> { { "Player", "Speakers" } }));
    EXPECT_EQ (areaPage.unassigned, (Names { "Player" }));
    host.removeChildComponent (&area);
}

TEST_F (KnobStrip, GlowsRunOverAdjacentCardsOfOneGroup)
{
    juce::Image image (juce::Image::ARGB, 300, 140, true);
    {
        // The inner block ends the drawing before the pixels are read.
        juce::Graphics g (image);
        using Card = MixScreenMixerKnobAppUI::GlowCard;
        // The two colours differ clearly in red, 0x23 against 0xff, which is what the check of the
        // middle glow relies on.
        const juce::Colour teal (0xff23bcba), gold (0xffffca14);
        // Groups 0, 1, 0 in x order (given out of order): three glows.
        MixScreenMixerKnobAppUI::paintGroupedCardGlows (g, { Card { { 130, 20, 40, 100 }, teal, 0 }, Card { { 20, 20, 40, 100 }, teal, 0 },
                                                             Card { { 75, 20, 40, 100 }, gold, 1 } });
    }
    // The card ends at x = 60, so a pixel at 61 can only come from its glow.
    EXPECT_TRUE (drawnAt (image, 61, 40, 100)) << "the first card's own glow on its right";
    EXPECT_TRUE (drawnAt (image, 128, 40, 100)) << "the third card's own glow on its left";
    // One pixel above the top of the middle card. The glow is translucent, so the alpha is made
    // opaque and only the red part is compared.
    EXPECT_EQ (image.getPixelAt (95, 19).withAlpha ((juce::uint8) 255).getRed(), 0xff) << "the middle glow in gold";

    juce::Image joined (juce::Image::ARGB, 300, 140, true);
    {
        juce::Graphics g (joined);
        using Card = MixScreenMixerKnobAppUI::GlowCard;
        // Two neighbours of one group and a card of width 0. The union of the first two runs from
        // 20 to 115.
        MixScreenMixerKnobAppUI::paintGroupedCardGlows (g, { Card { { 20, 20, 40, 100 }, juce::Colour (0xff23bcba), 0 },
                                                             Card { { 75, 20, 40, 100 }, juce::Colour (0xff23bcba), 0 },
                                                             Card { { 200, 20, 0, 100 }, juce::Colour (0xff23bcba), 0 } });
    }
    EXPECT_FALSE (drawnAt (joined, 67, 40, 100)) << "one glow around both: nothing between them";
    EXPECT_FALSE (drawnAt (joined, 150, 40, 100)) << "a card of no width is left out of the union";
    // Two pixels right of the union's edge at 115. Had the empty card at 200 counted, the union
    // would reach that far and this place would lie inside it, where nothing is drawn.
    EXPECT_TRUE (drawnAt (joined, 117, 40, 100));
}

TEST_F (KnobStrip, Pictures)
{
    MixScreenUnlockedMixerUIs::Strips strips;
    for (auto [type, name] : { std::pair { K::Mic, "Mic" }, std::pair { K::Chat, "Chat" }, std::pair { K::ListeningDevice, "Listening Device" },
                               std::pair { K::LinkIn1, "Link In" } })
    {
        auto f = faderRecord (type, name, 0.7f, 0.4f);
        // The listener must be in place before the strip is built, as in the fixture's own
        // builder.
        f->listener = &page;
        f->faderColourBarColour = type == K::ListeningDevice ? 0xff6cc16du : 0xff3366ccu;
        strips.push_back (std::make_shared<MixScreenMixerKnobAppUI> (f, &look, HardwareType::MixScreen, nullptr, &panel, type, shared, names,
                                                                     &host, &page, IAudioRouterFactory::platform(),
                                                                     std::shared_ptr<IAppDeviceAssignments> (assignments)));
    }
    // Gives one strip an application row, so the picture shows a source that is not a device.
    dynamic_cast<MixScreenMixerKnobAppUI&> (*strips[1]).getSourceList().appAssigned ("Voice Chat");
    auto add = std::make_shared<AddMixerComponent> (&look, HardwareType::MixScreen);
    AreaPage areaPage;
    MixScreenUnlockedMixerUIs area (&strips, add, &areaPage, std::shared_ptr<IAppDeviceAssignments> (assignments));
    // Strips 170 wide with 16 around and between them, so strip i starts at 16 + 186 * i.
    area.setLayout (170, 16, 16);
    area.setBounds (0, 0, 960, 600);
    host.addAndMakeVisible (area);
    saveSnapshot (area.createComponentSnapshot (area.getLocalBounds()), "knob-strips");

    for (auto& strip : strips)
    {
        auto& s = dynamic_cast<MixScreenMixerKnobAppUI&> (*strip);
        s.toggleMuteActiveSliderSource (MuteButtonType::KnobPress);
        if (s.getKnobType() != K::ListeningDevice) // its one mute would toggle back
            s.toggleMuteActiveSliderSource (MuteButtonType::MuteButton);
        // Makes each strip store the colour its bar shows now, which is red while its button mute
        // is on.
        s.colourBarColourChanged();
    }
    saveSnapshot (area.createComponentSnapshot (area.getLocalBounds()), "knob-strips-muted");

    auto dragged = strips[3];
    // The fourth strip starts at 16 + 186 * 3 = 574, so x = 700 lies on it; the move to 200 takes
    // the gap to the second place.
    area.itemDragEnter ({ "goose", dragged.get(), { 700, 100 } });
    area.itemDragMove ({ "goose", dragged.get(), { 200, 100 } });
    saveSnapshot (area.createComponentSnapshot (area.getLocalBounds()), "unlocked-area-mid-drag");
    // The second strip stood at 202 and makes way for the gap by one strip and one space, 186,
    // which puts it at 388.
    EXPECT_EQ (strips[1]->getX(), 16 + 170 + 16 + 186) << "the gap before the second strip";
    // Ends the drag, so that the strip is back in the sequence before the area is taken down.
    area.itemDropped ({ "goose", dragged.get(), { 200, 100 } });
    host.removeChildComponent (&area);
}
