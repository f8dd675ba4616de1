// The strips of the Mix Screen page: added from the add-source pop-up (a routing-table column and
// the mutes replayed), deleted later (knobs rebound, the last strip of a type muted everywhere),
// locked up to three, and the input-exists rules behind the pop-up and the knob list.
#include "MixerPageFixture.h"

using namespace olvex::test;

TEST_F (MixerPageTest, AStripAddedFromThePopUpGetsItsColumnMutesKnobAndCommands)
{
    auto model = screenModel (unlocked ({ K::Mic, K::Chat }));
    model->faders[1]->mixerChatMute = true;
    model->faders[1]->mixerVodTrack2Mute = true;
    auto& p = makePage (model);

    // Building the page replayed the Chat strip's mutes to the table in the page's order.
    const std::vector<std::tuple<K, Out, bool>> chatMutes { { K::Chat, Out::ChatMix, true }, { K::Chat, Out::AudienceMix, false }, { K::Chat, Out::PersonalMix, false }, { K::Chat, Out::VodTrack, false }, { K::Chat, Out::VodTrack2, true }, { K::Chat, Out::VodTrack3, false } };
    // The log also holds entries from before Chat's replay. Chat is the last strip on the page, so
    // its six entries are the tail.
    EXPECT_EQ (std::vector (table.states.end() - 6, table.states.end()), chatMutes);

    auto& tile = Access::addSourceButton (p);
    EXPECT_EQ (tile.getParentComponent(), &Access::unlockedArea (p)) << "the tile follows the strips while below the limit";
    auto menu = tile.buildMenu (p.getMixerStatus());
    bool gameOffered = false, chatOffered = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        // An entry counts as offered only if it is both present and enabled, so a greyed-out Chat
        // passes the check below just as an absent one would.
        gameOffered |= it.getItem().itemID == (int) K::Game && it.getItem().isEnabled;
        chatOffered |= it.getItem().itemID == (int) K::Chat && it.getItem().isEnabled;
    }
    EXPECT_TRUE (gameOffered);
    EXPECT_FALSE (chatOffered) << "an input already on the page";

    // With the log emptied here, the six states compared below can come only from adding Game.
    table.states.clear();
    tile.entryChosen ((int) K::Game);
    ASSERT_EQ (p.getStrips().size(), 3u);
    auto& game = strip (2);
    EXPECT_EQ (game.getKnobType(), K::Game);
    EXPECT_EQ (game.getParentComponent(), &Access::unlockedArea (p));
    EXPECT_TRUE (game.isShowing() || ! p.isShowing());
    // The number is the value of the Game type, the same one the menu uses as the entry's id.
    EXPECT_EQ (table.calls.back(), "add 5");
    const std::vector<Out> replayed { Out::ChatMix, Out::AudienceMix, Out::PersonalMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 };
    ASSERT_EQ (table.states.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (table.states[i], std::make_tuple (K::Game, replayed[i], false));
    // Three strips fit on the four knobs, so the new strip at index 2 gets knob 2 and that knob's
    // screen straight away.
    EXPECT_EQ (p.getKnobBinding (2), 2);
    EXPECT_EQ (game.getScreenKnob(), renderer.at (2));
    EXPECT_EQ (renderer.knobCounts.back(), 3);
    EXPECT_EQ (appList.updates.back(), K::Game);
    EXPECT_EQ (registry.registered.count (&game), 1u);
    EXPECT_TRUE (Access::inputs (p)[K::Game]);
    EXPECT_EQ (data->faders.size(), 3u);
    EXPECT_EQ (p.getListOfAvailableKnobs(), (std::vector { K::Chat, K::Game })) << "the microphone is left out";
}

TEST_F (MixerPageTest, DeletingStripsRebindsTheKnobsAndMutesTheLastStripOfATypeOnEveryOutput)
{
    auto& p = makePage (screenModel (unlocked ({ K::Music, K::Game, K::Chat, K::Browser, K::System, K::Game })));
    EXPECT_TRUE (strip (0).isDeletable());
    // Handler result 3 asks for deletion. The strip owns the handler being run, so it must outlive
    // the call: the count is first checked to be unchanged and then awaited. An ASSERT inside the
    // lambda returns from the lambda only, so the test goes on after a failure here.
    const auto deleteStrip = [&] (int i) {
        const auto before = p.getStrips().size();
        strip (i).optionsMenuResultHandler() (3);
        ASSERT_EQ (p.getStrips().size(), before) << "the strip goes after its own handler returned";
        ASSERT_TRUE (runMessageLoopUntil ([&] { return p.getStrips().size() == before - 1; })) << "waited for the deletion";
    };

    // One of two Game strips: nothing is muted, and the knobs move up.
    mixer->calls.clear();
    // Index 1 is the first Game strip. The second moves from index 5 to 4 and keeps the Game input
    // marked as present.
    deleteStrip (1);
    EXPECT_TRUE (mixer->calls.empty());
    EXPECT_EQ (table.calls.back(), "remove 5");
    EXPECT_EQ (stripTypes(), (std::vector { K::Music, K::Chat, K::Browser, K::System, K::Game }));
    // The bindings are the same indices as before, but knob 1 now stands for Chat instead of Game,
    // so its screen is checked separately.
    EXPECT_EQ (bindings(), (std::array { 0, 1, 2, 3 }));
    EXPECT_EQ (strip (1).getScreenKnob(), renderer.at (1));
    EXPECT_TRUE (Access::inputs (p)[K::Game]);
    EXPECT_EQ (data->faders.size(), 5u);

    // The only Chat strip: Chat is muted on all six outputs, and four strips are no longer deletable.
    deleteStrip (1);
    const std::vector<RecordingMixer::Call> muted { { Out::AudienceMix, -1.0f, volumeSources::userChange }, { Out::PersonalMix, -1.0f, volumeSources::userChange }, { Out::ChatMix, -1.0f, volumeSources::userChange }, { Out::VodTrack, -1.0f, volumeSources::userChange }, { Out::VodTrack2, -1.0f, volumeSources::userChange }, { Out::VodTrack3, -1.0f, volumeSources::userChange } };
    // No call was logged since the clear above, so the full list, order included, belongs to this
    // deletion.
    EXPECT_EQ (mixer->calls, muted);
    for (auto output : { Out::PersonalMix, Out::AudienceMix, Out::ChatMix, Out::VodTrack })
        EXPECT_EQ (crosspointGain (*hub, K::Chat, output), 0.0f);
    EXPECT_FALSE (Access::inputs (p)[K::Chat]);
    EXPECT_EQ (appList.updates.back(), K::Chat);
    EXPECT_FALSE (strip (0).isDeletable());
    EXPECT_EQ (renderer.knobCounts.back(), 4);
    EXPECT_EQ (data->faders.size(), 4u);
    // The page is now Music, Browser, System, Game, and the model has closed up in the same way.
    EXPECT_EQ (data->faders[1]->tolvanKnobType, K::Browser);
}

TEST_F (MixerPageTest, AtMostThreeStripsLockAndLockingMovesThemToTheFrontOfThePage)
{
    auto& p = makePage (screenModel (unlocked ({ K::Music, K::Game, K::Chat, K::Browser, K::System })));
    // Finds the first strip of the type and clicks its lock button through the handler directly,
    // so the result is there on return without running the message loop. It returns the strip even
    // when the lock was refused, and null when the page has no such strip.
    auto lock = [&] (K type) {
        for (auto& s : p.getStrips())
            if (auto* ms = dynamic_cast<MixScreenMixerKnobAppUI*> (s.get()); ms != nullptr && ms->getKnobType() == type)
            {
                ms->buttonClicked (&ms->getLockButton());
                return ms;
            }
        // The cast makes both returns the same type, which the lambda's deduced return type
        // requires.
        return static_cast<MixScreenMixerKnobAppUI*> (nullptr);
    };
    EXPECT_TRUE (p.canLockMixer());
    lock (K::System);
    lock (K::Chat);
    EXPECT_TRUE (p.canLockMixer()) << "two locked";
    auto* browser = lock (K::Browser);
    EXPECT_FALSE (p.canLockMixer()) << "three locked";
    // Each newly locked strip goes behind those already locked, so the group stands in the order
    // of clicking while Music and Game keep their relative order.
    EXPECT_EQ (stripTypes(), (std::vector { K::System, K::Chat, K::Browser, K::Music, K::Game }));
    EXPECT_EQ (browser->getParentComponent(), &p);
    // Type numbers in page order: System 7, Chat 3, Browser 6, Music 4, Game 5.
    EXPECT_EQ (table.calls.back(), "order 7 3 6 4 5");
    EXPECT_EQ (data->faders[0]->tolvanKnobType, K::System);
    // Three of the four knobs stay with the locked strips, so the single remaining knob needs two
    // pages for Music and Game.
    EXPECT_EQ (p.getPageCount(), 2) << "one knob pages through the two unlocked strips";
    EXPECT_EQ (bindings(), (std::array { 0, 1, 2, 3 }));

    auto* music = lock (K::Music);
    EXPECT_FALSE (music->isLocked()) << "a fourth is refused";
    EXPECT_EQ (p.getLockedMixerCount(), 3);

    browser->buttonClicked (&browser->getLockButton());
    // Browser was the last locked strip, so unlocking changes its parent but not its index.
    EXPECT_EQ (stripTypes(), (std::vector { K::System, K::Chat, K::Browser, K::Music, K::Game })) << "unlocked, it leads the unlocked strips";
    EXPECT_EQ (browser->getParentComponent(), &Access::unlockedArea (p));
    EXPECT_TRUE (p.canLockMixer());
}

TEST_F (MixerPageTest, TheInputExistsMapDecidesThePopUpAndTheKnobListAsTheRulesSay)
{
    // One page set-up with the verdict expected from the pop-up: offersMore says whether some
    // input is still missing.
    struct Case
    {
        const char* what;
        std::vector<K> strips;
        bool studio;
        bool offersMore;
    };
    const std::vector<K> base { K::Mic, K::Chat, K::Music, K::Game, K::Browser, K::System, K::Aux1, K::Aux2 };
    // Builds the base list less one type, with the extras at the end. Replacing Aux1 by Hardware
    // keeps eight strips, so that case differs from the full page only in type.
    auto without = [&] (K gone, std::vector<K> extra) {
        std::vector<K> v;
        for (auto k : base)
            if (k != gone)
                v.push_back (k);
        v.insert (v.end(), extra.begin(), extra.end());
        return v;
    };
    const Case cases[] {
        { "no strips", {}, false, true },
        { "every base input", base, false, false },
        { "a hardware input stands for Aux 1", without (K::Aux1, { K::Hardware }), false, false },
        { "Aux 2 missing", without (K::Aux2, {}), false, true },
        { "a Studio's link inputs still missing", base, true, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The mixer is replaced before the page is built, because the page's set of inputs depends
        // on the hardware type.
        mixer = std::make_shared<PageMixer> (c.studio ? HardwareType::Studio : HardwareType::MixScreen);
        auto& p = makePage (screenModel (unlocked (c.strips)));
        EXPECT_EQ (p.shouldShowAddMixerComponent(), c.offersMore);
        // count asks whether the key exists at all, which is a different question from whether its
        // input is present. The link inputs are listed only for a Studio.
        EXPECT_EQ (Access::inputs (p).count (K::LinkIn1), c.studio ? 1u : 0u);
        if (std::find (c.strips.begin(), c.strips.end(), K::Hardware) != c.strips.end())
        {
            EXPECT_TRUE (Access::inputs (p)[K::Hardware]);
            // A Hardware strip marks Aux1 as present too, which is why the pop-up has nothing more
            // to offer in that case.
            EXPECT_TRUE (Access::inputs (p)[K::Aux1]);
        }
        const auto knobs = p.getListOfAvailableKnobs();
        EXPECT_EQ (std::count (knobs.begin(), knobs.end(), K::Mic) + std::count (knobs.begin(), knobs.end(), K::Hardware), 0);
        // The expected size drops the microphone and hardware strips: the eight base strips give 7
        // knobs, the Hardware case gives 8 - 2 = 6, and an empty page gives 0.
        EXPECT_EQ (knobs.size(), c.strips.size() - (size_t) std::count_if (c.strips.begin(), c.strips.end(), [] (K k) {
                                     return k == K::Mic || k == K::Hardware || k == K::Hardware2;
                                 }));
    }

    // The colour the application list shows for a knob: its strip's colour bar, red while muted by its button.
    auto& p = makePage (screenModel (unlocked ({ K::Music })));
    EXPECT_EQ (p.getColourForKnob (K::Music), strip (0).getColourBar().getColour());
    // The flag is set on the fader directly with no notification, so the colour must be worked out
    // from the current state on each query.
    strip (0).getFader()->buttonMuteState = true;
    EXPECT_EQ (p.getColourForKnob (K::Music).getARGB(), 0xffff0000u);
    EXPECT_EQ (p.getColourForKnob (K::Game).getARGB(), 0xff7b797fu) << "no strip of that type";
}
