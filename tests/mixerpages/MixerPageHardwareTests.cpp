// The mixer page and the hardware: knob pages as the Part's cases, and a simulated Mix Screen or Mix
// on its bus polled on the manual clock: turns, short and long presses, the mute, page and mix
// buttons, the LEDs the device receives and the dimmer woken by a changed row.
#include "MixerPageFixture.h"
#include "../systemaudio/MixingManagerTestSupport.h"

using namespace olvex::test;

namespace
{
// The first `locked` entries become locked strips and the order of the types is kept, so specs (1,
// { Mic, Chat }) gives a locked Mic and an unlocked Chat. A count of 0 locks none.
std::vector<StripSpec> specs (int locked, std::vector<K> types)
{
    std::vector<StripSpec> out;
    for (size_t i = 0; i < types.size(); ++i)
        out.push_back ({ types[i], (int) i < locked });
    return out;
}
// The cases below take a prefix of this list, so strip i has type nine[i] and a case can ask for
// at most nine strips.
const std::vector<K> nine { K::Mic, K::ListeningDevice, K::Chat, K::Music, K::Game, K::Browser, K::System, K::Aux1, K::Aux2 };

// Builds one report of all 11 buttons, with the listed ones pressed and the rest released. Numbers
// must lie in 0 to 10, as the index is not range checked. In these tests 10 is page up, 9 page
// down, 8 the mix button and 6 the mute under knob 2.
std::vector<bool> buttons (std::initializer_list<int> pressed)
{
    std::vector<bool> bits (11, false);
    for (int b : pressed)
        bits[(size_t) b] = true;
    return bits;
}
} // namespace

TEST_F (MixerPageTest, KnobPagesBindTheStripsAsTheCasesSay)
{
    // Locked strips keep the first knobs and the free knobs page through the unlocked strips. The
    // last page is filled from the end rather than left with gaps: with one locked strip of six,
    // three knobs are free, so page 2 would start at strip 4 but starts at 3 to show 3, 4 and 5.
    // With three locked and six unlocked, the single free knob has six pages and page 4 shows
    // strip 6.
    struct Case
    {
        const char* what;
        int locked, strips, page;
        int pages;
        // Strip index for each of the four knobs, with -1 for a knob that has no strip, as on knob
        // 3 when there are only three strips.
        std::array<int, 4> bound;
        std::vector<int> offDevice; // strips with no screen knob
    };
    const Case cases[] {
        { "six unlocked, page 1", 0, 6, 1, 2, { 0, 1, 2, 3 }, { 4, 5 } },
        { "six unlocked, page 2 shows the last four", 0, 6, 2, 2, { 2, 3, 4, 5 }, { 0, 1 } },
        { "one locked and five, page 2", 1, 6, 2, 2, { 0, 3, 4, 5 }, { 1, 2 } },
        { "three locked and six, page 4", 3, 9, 4, 6, { 0, 1, 2, 6 }, { 3, 4, 5, 7, 8 } },
        { "three strips, one page", 0, 3, 1, 1, { 0, 1, 2, -1 }, {} },
        { "eight unlocked, both pages full", 0, 8, 2, 2, { 4, 5, 6, 7 }, { 0, 1, 2, 3 } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The renderer is a fixture member that outlives each page, so its records are cleared;
        // otherwise back() could answer from the case before.
        renderer = {};
        auto& p = makePage (screenModel (specs (c.locked, std::vector (nine.begin(), nine.begin() + c.strips))));
        // A new page starts at 1, so c.page - 1 presses reach the wanted one, three for page 4.
        // Each press is followed by a report with nothing pressed, so the next arrives as a new
        // press and not as a button still held.
        for (int i = 1; i < c.page; ++i)
        {
            auto up = buttons ({ 10 });
            p.handleButtonStateChange (up);
            auto none = buttons ({});
            p.handleButtonStateChange (none);
        }
        EXPECT_EQ (p.getPageCount(), c.pages);
        EXPECT_EQ (p.getCurrentPage(), c.page);
        EXPECT_EQ (bindings(), c.bound);
        EXPECT_EQ (renderer.pages.told.back(), std::make_pair (c.pages, c.page)) << "the count first, then the page";
        for (int k = 0; k < 4; ++k)
        {
            // An unbound knob is skipped because -1 cannot index the strips.
            if (c.bound[(size_t) k] >= 0)
            {
                EXPECT_EQ (strip (c.bound[(size_t) k]).getScreenKnob(), renderer.at (k)) << "knob " << k;
            }
        }
        for (int i : c.offDevice)
            EXPECT_EQ (strip (i).getScreenKnob(), nullptr) << "strip " << i;
        EXPECT_EQ (renderer.knobCounts.back(), std::min (c.strips, 4));
    }
}

TEST_F (MixerPageTest, AStoredProfileWithFourLockedStripsKeepsAKnobForTheRest)
{
    // Four locked strips would take all four knobs and leave the other two out of reach. The page
    // fixes only the first three and lets knob 3 step through strips 3, 4 and 5, hence three
    // pages, and one page up swaps strip 3 for strip 4.
    auto& p = makePage (screenModel (specs (4, std::vector (nine.begin(), nine.begin() + 6))));
    EXPECT_EQ (p.getLockedMixerCount(), 4);
    EXPECT_EQ (p.getPageCount(), 3) << "knob 3 pages through the fourth locked strip and the two unlocked";
    EXPECT_EQ (bindings(), (std::array { 0, 1, 2, 3 }));
    auto up = buttons ({ 10 }), none = buttons ({});
    p.handleButtonStateChange (up);
    p.handleButtonStateChange (none);
    EXPECT_EQ (bindings(), (std::array { 0, 1, 2, 4 }));
    EXPECT_FALSE (p.canLockMixer());
}

TEST_F (MixerPageTest, DeletingStripsBelowTheCurrentPageMovesThePageBack)
{
    // Six strips need two pages, five still need two and four need one, so it is the second
    // deletion that removes the page being shown.
    auto& p = makePage (screenModel (unlocked ({ K::Mic, K::Chat, K::Music, K::Game, K::Browser, K::System })));
    auto up = buttons ({ 10 }), none = buttons ({});
    p.handleButtonStateChange (up);
    p.handleButtonStateChange (none);
    ASSERT_EQ (p.getCurrentPage(), 2);

    for (int deleted = 0; deleted < 2; ++deleted)
    {
        // The strip leaves the list later, on the message loop, so the count is taken first and
        // then waited on. Index 4 in the second round is the last strip only once the first
        // deletion is done.
        const auto before = p.getStrips().size();
        p.deleteMixer (&strip (5 - deleted));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return p.getStrips().size() == before - 1; })) << "waited for the deferred deletion";
    }
    EXPECT_EQ (p.getPageCount(), 1);
    EXPECT_EQ (p.getCurrentPage(), 1);
    EXPECT_EQ (renderer.pages.told.back(), std::make_pair (1, 1));
    EXPECT_EQ (bindings(), (std::array { 0, 1, 2, 3 }));
}

TEST_F (MixerPageTest, TheDeviceGetsItsDisplayStateLedsAndBrightnessWhenItAttaches)
{
    auto& p = makePage (screenModel (unlocked ({ K::Mic, K::Chat, K::Music, K::Game, K::Browser, K::System })));
    // Set in the model before the device attaches, so the red LED checked below has to come from
    // the attach itself.
    strip (1).getFader()->buttonMuteState = true;
    // The value starts at 1 so that the 0 read below shows a write by the page.
    attachDevice (true, [] (olvex::sim::SimMix& mix) { mix.setDeviceValue (0x400, 1); });

    EXPECT_EQ (renderer.device, rig->device) << "the renderer draws to the device";
    ASSERT_NE (p.getDimmer(), nullptr) << "a dimmer is made when none is given";
    EXPECT_EQ (deviceValue (0x400), 0u);
    EXPECT_EQ (deviceValue (0x701), p.getDimmer()->getLEDbrightness());
    // Knob LEDs lie 0x100 apart: 0x001 for knob 0, 0x101 for knob 1, 0x201 for knob 2. The mask
    // drops the alpha byte, leaving the 24 colour bits the device holds.
    EXPECT_EQ (deviceValue (0x001), strip (0).getFader()->faderColourBarColour & 0xffffffu);
    EXPECT_EQ (deviceValue (0x101), 0xff0000u) << "red while the strip is muted by its button";
    EXPECT_EQ (deviceValue (0x401), 0xa5a2a9u);
    EXPECT_EQ (deviceValue (0x501), 0u);
    EXPECT_EQ (deviceValue (0x601), 0xe4e0ebu) << "page 1 of 2: only page-up is lit";
}

TEST_F (MixerPageTest, TurnsPressesAndButtonsOfTheMixScreenDriveTheBoundStrips)
{
    auto model = screenModel (unlocked ({ K::Music, K::Game, K::Chat, K::Browser, K::System, K::Aux1 }));
    // Both listening devices are named so that the long press below has an A and a B to switch
    // between.
    model->listeningDevice->topListeningDevice = "Speakers";
    model->listeningDevice->bottomListeningDevice = "Studio Headphones";
    auto& p = makePage (model);
    attachDevice();
    auto& music = strip (0);
    const float level = music.getFader()->mixerHPLevel;

    // A turn of +5 moves the active (personal) fader by 0.05 and its crosspoint.
    rig->mix->turn (0, 5);
    // The turn is picked up in the poll pass but handled on the message thread, so the test waits
    // for the level to move before comparing it. One step is worth 0.01 of the fader.
    poll ([&] { return music.getFader()->mixerHPLevel != level; });
    EXPECT_NEAR (music.getFader()->mixerHPLevel, level + 0.05f, 1e-4f);
    EXPECT_NEAR (crosspointGain (*hub, K::Music, Out::PersonalMix), faderLaw (level + 0.05f), 1e-4f);

    // A press released before 400 ms mutes by the knob's mode (mute to all).
    rig->mix->setButton (0, true);
    poll();
    clock.advance (300);
    rig->mix->setButton (0, false);
    poll ([&] { return music.getFader()->knobMuteState; });
    EXPECT_EQ (crosspointGain (*hub, K::Music, Out::PersonalMix), 0.0f);
    EXPECT_EQ (crosspointGain (*hub, K::Music, Out::AudienceMix), 0.0f);

    // Held for 400 ms it toggles the listening device once and mutes nothing on release.
    ASSERT_TRUE (data->listeningDevice->topListeningDeviceSelected);
    auto& game = strip (1);
    rig->mix->setButton (1, true);
    poll();
    clock.advance (400);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! data->listeningDevice->topListeningDeviceSelected; })) << "waited for the toggle to B";
    // The button stays down well past the toggle, so the release ends a press of 1400 ms and must
    // not mute as the 300 ms press did.
    clock.advance (1000);
    rig->mix->setButton (1, false);
    poll();
    // Nothing is expected to change, so there is no condition to wait for. The extra pumping gives
    // a wrong mute time to arrive before the checks.
    pumpMessageLoop (20);
    EXPECT_FALSE (data->listeningDevice->topListeningDeviceSelected) << "toggled once";
    EXPECT_FALSE (game.getFader()->knobMuteState);

    // The mute button under knob 2 mutes its strip by the button's mode; the knob LED turns red.
    auto& chat = strip (2);
    rig->mix->setButton (6, true);
    poll ([&] { return chat.getFader()->buttonMuteState; });
    EXPECT_EQ (deviceValue (0x201), 0xff0000u);
    rig->mix->setButton (6, false);
    poll();

    // Page up shows the last four strips; the page LEDs follow.
    rig->mix->setButton (10, true);
    poll ([&] { return p.getCurrentPage() == 2; });
    EXPECT_EQ (bindings(), (std::array { 2, 3, 4, 5 }));
    EXPECT_EQ (deviceValue (0x501), 0xe4e0ebu);
    EXPECT_EQ (deviceValue (0x601), 0u);
    rig->mix->setButton (10, false);
    poll();
    // Back on page 1, Music sits on knob 0 again. The last turn depends on it, because on page 2
    // knob 0 drives Chat.
    rig->mix->setButton (9, true);
    poll ([&] { return p.getCurrentPage() == 1; });
    rig->mix->setButton (9, false);
    poll();

    // The mix button makes the audience mix the monitored one: strips, LED and display follow.
    rig->mix->setButton (8, true);
    poll ([&] { return data->activeFader == 1; });
    EXPECT_EQ (deviceValue (0x401), 0x15b141u);
    EXPECT_EQ (renderer.indicator.mixes.back(), 1);
    // Read after the mix has switched and before the turn, so that -5 steps can be checked as a
    // drop of 0.05 from here.
    const float audience = music.getFader()->mixerBroadcastLevel;
    rig->mix->turn (0, -5);
    rig->mix->setButton (8, false);
    poll ([&] { return music.getFader()->mixerBroadcastLevel != audience; });
    EXPECT_NEAR (music.getFader()->mixerBroadcastLevel, audience - 0.05f, 1e-4f) << "the turn moves the audience fader now";
}

TEST_F (MixerPageTest, AChangedLedWakesTheDimmedScreenAndAnUnchangedOneDoesNot)
{
    auto& p = makePage (screenModel (unlocked ({ K::Music, K::Game, K::Chat, K::Browser })));
    attachDevice();
    clock.advance ((int) (MixerScreenDimmer::defaultDimTimeSeconds * 1000));
    // The long step woke the poll thread: its pass may still be under way and must end before a
    // value written below is looked for in the next one.
    poll();
    ASSERT_TRUE (p.getDimmer()->isDimmed());

    // Sending unchanged LED values must not count as activity, or a plain refresh would wake the
    // screen.
    p.updateButtonLeds();
    EXPECT_TRUE (p.getDimmer()->isDimmed()) << "the same values again";

    // With four strips on one page, strip 2 sits on knob 2, so its colour arrives at 0x201 without
    // the alpha byte.
    p.handleColourBarChange (&strip (2), juce::Colour (0xff102030));
    EXPECT_FALSE (p.getDimmer()->isDimmed());
    EXPECT_EQ (deviceValue (0x201), 0x102030u);
    EXPECT_EQ (appList.updates.back(), K::Chat) << "the application list repaints the knob's colour";
}

TEST_F (MixerPageTest, TheMixsKnobsDriveTheirStripsOneToOneButNotWhilePressed)
{
    // SetUp chose the Mix Screen mode, so it is changed before the page is made. For a Mix,
    // makePage passes no software mixer.
    mode (OlvexDriverEventManager::mix);
    auto& p = makePage (std::make_shared<MixerData> (HardwareType::Mix), HardwareType::Mix);
    attachDevice (false);
    // Strips are read through their base type here, because strip() casts to the Mix Screen strip
    // and this page does not hold that type.
    auto& first = *p.getStrips()[0];
    auto& third = *p.getStrips()[2];
    const float level = third.getFader()->mixerHPLevel;

    rig->mix->turn (2, 5);
    poll ([&] { return third.getFader()->mixerHPLevel != level; });
    EXPECT_NEAR (third.getFader()->mixerHPLevel, level + 0.05f, 1e-4f);

    const float firstLevel = first.getFader()->mixerHPLevel;
    rig->mix->setButton (0, true);
    // The press is reported in a pass of its own, so the page already knows the knob is down when
    // the turn arrives.
    poll();
    rig->mix->turn (0, 7);
    poll();
    pumpMessageLoop (20);
    EXPECT_EQ (first.getFader()->mixerHPLevel, firstLevel) << "a pressed knob turns nothing";
    rig->mix->setButton (0, false);
    // The release still mutes the personal mix: the ignored turn has not cancelled the press.
    poll ([&] { return first.getFader()->mixerHPMute; });
}

TEST_F (MixerPageTest, AStudioEncoderPressMutesTheMicrophoneStripToAllAndTheMicMuteReachesTheStudio)
{
    // Records each mute state the page sends to the Studio.
    struct Studio : RowsDevice
    {
        std::vector<bool> mutes;
        void setMuteStateFromAppUI (bool const& m) override { mutes.push_back (m); }
    };

    // Not mixing on a Studio: the press is not the page's.
    auto& screen = makePage (screenModel (unlocked ({ K::Mic, K::Chat })));
    EXPECT_FALSE (screen.studioEncoderQuickPress (true));

    // makePage hands the fixture's mixer to the page, so the Studio mixer has to be in place
    // before the next call.
    mixer = std::make_shared<PageMixer> (HardwareType::Studio);
    // The microphone comes second here, so the press has to find its strip by type and not by
    // position.
    auto model = screenModel (unlocked ({ K::Chat, K::Mic }));
    model->faders[1]->muteMode = MuteModes::MuteToAll;
    auto& p = makePage (model);
    auto& mic = strip (1);
    EXPECT_TRUE (p.studioEncoderQuickPress (true));
    EXPECT_TRUE (mic.getFader()->buttonMuteState);
    EXPECT_TRUE (mic.getButtonMuteButton().isMuted());
    EXPECT_TRUE (p.studioEncoderQuickPress (false));
    EXPECT_FALSE (mic.getFader()->buttonMuteState);

    // Mute to all on the microphone strip reaches the Studio set by the container.
    auto studio = std::make_shared<Studio>();
    p.setMicParameterInterfaceForStudioHeadphonesPld (studio);
    bool muted = true;
    p.muteAllOnSelectedStudioMicOccurred (muted);
    EXPECT_EQ (studio->mutes, std::vector<bool> { true });

    // Without a microphone strip the press is not the page's either.
    auto& noMic = makePage (screenModel (unlocked ({ K::Chat, K::Music })));
    EXPECT_FALSE (noMic.studioEncoderQuickPress (true));
}

TEST_F (MixerPageTest, TheSourceListStepRefreshesTheBoundStripsDisplay)
{
    auto& p = makePage (screenModel (unlocked ({ K::Music, K::Game, K::Chat, K::Browser, K::System })));
    const auto before = renderer.places[2].volumes.size();
    // The argument counts knobs from 1, so 3 means the knob with index 2. The 5 and 0 below fall
    // outside 1 to 4 and must leave that knob's record alone.
    p.updateCurrentSourceListOnDevice (3);
    EXPECT_EQ (renderer.places[2].volumes.size(), before + 1) << "knob 2's strip drew itself again";
    p.updateCurrentSourceListOnDevice (5);
    p.updateCurrentSourceListOnDevice (0);
    EXPECT_EQ (renderer.places[2].volumes.size(), before + 1);
}
