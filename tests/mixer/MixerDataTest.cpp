/*
 * Checks a MixerData that has been built but not loaded from a profile: the faders, levels,
 * colours and routing rows it starts with for a given HardwareType, and how adding, removing,
 * renaming and reordering faders changes them. Each test builds its own model, edits it directly
 * and compares lists such as knobTypes and places with literal values, so a changed default shows
 * up here as a failed expectation. The last test watches the model's own profile tree through a
 * juce::ValueTree listener, to tell edits that save from those that are held back.
 */
#include "MixerTestSupport.h"

#include <gtest/gtest.h>

using namespace olvex::test;
using K = olvexMixerKnobTypes;
using Row = mixerRecordingDevice;

namespace
{
struct NameChangeCount : MixerData::NameChangeListener
{
    void mixerNamesChanged() override { ++count; }
    int count = 0;
};

/** The number of times the model's own profile tree has been written into. */
struct SaveCount : juce::ValueTree::Listener
{
    // Saving first gives profileTree its contents and keeps that first write out of the count. The
    // listener is added to the member handle because JUCE ties a registration to the ValueTree
    // object it was made on, while the callbacks cover writes made through other handles to the
    // same data.
    explicit SaveCount (MixerData& model)
    {
        model.SaveToTree();
        tree = *model.profileTree;
        tree.addListener (this);
    }
    // JUCE also reports changes in child trees to a listener on the root, so a fader or routing
    // row counts too. Setting a property to the value it already has sends nothing, so this counts
    // changed values and not saves.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    juce::ValueTree tree;
    int changes = 0;
};
} // namespace

TEST (MixerData, MixStartsWithFourPlainColouredFadersAndNoRouting)
{
    MixerData model (HardwareType::Mix);

    EXPECT_EQ (faderNames (model), juce::StringArray ({ "Knob 1", "Knob 2", "Knob 3", "Knob 4" }));
    EXPECT_EQ (model.mixerCount, 4);
    EXPECT_EQ (places (model), (std::vector<int> { 0, 1, 2, 3 }));

    const olvex::mixer::ArgbColour colours[] = { 0xFFFDFF00, 0xFF00F9FF, 0xFFB500FF, 0xFF00FF73 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (model.faders[i]->faderColourBarColour, colours[i]);
        EXPECT_EQ (model.faders[i]->tolvanKnobType, K::NotApplicable);
        EXPECT_EQ (model.faders[i]->mixerHPLevel, 0.5f);
    }

    EXPECT_FALSE (model.pldFaderAutoAdded);
    EXPECT_EQ (model.broadcastOutput, nullptr);
    // A Mix leaves each routing row null, so code that walks routingRows must test the pointer
    // first.
    for (const auto& row : model.routingRows)
        EXPECT_EQ (row, nullptr);
    // The parentheses build seven copies of one colour; braces would build a list of two elements.
    EXPECT_EQ (model.ledColours, std::vector<olvex::mixer::ArgbColour> (7, 0xFFEC373D));
    ASSERT_NE (model.listeningDevice, nullptr);
}

TEST (MixerData, KnobMixersStartBehindTheListeningDeviceFader)
{
    for (auto type : knobMixerKinds)
    {
        SCOPED_TRACE ((int) type);
        MixerData model (type);

        EXPECT_EQ (knobTypes (model), (std::vector<K> { K::ListeningDevice, K::Mic, K::Chat, K::Music, K::Browser, K::Game, K::System }));
        EXPECT_EQ (faderNames (model), juce::StringArray ({ "Listening Device", "Mic", "Chat", "Music", "Browser", "Game", "System" }));
        EXPECT_EQ (places (model), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 }));
        EXPECT_EQ (model.mixerCount, 7);
        EXPECT_TRUE (model.pldFaderAutoAdded);

        // The six knobs took the palette by their position before the Listening Device moved in front.
        const olvex::mixer::ArgbColour colours[] = { 0xFF6CC16D, 0xFFFDFF00, 0xFF00F9FF, 0xFFB500FF, 0xFF00FF73, 0xFFFDFF00, 0xFF00F9FF };
        // The palette has four entries, so the knobs wrap: Mic takes the first, Browser the
        // fourth, Game the first again and System the second. The Listening Device has a colour of
        // its own.
        for (size_t i = 0; i < 7; ++i)
        {
            const auto& fader = *model.faders[i];
            EXPECT_EQ (fader.faderColourBarColour, colours[i]) << i;
            const auto level = fader.tolvanKnobType == K::Mic ? 1.0f : 0.5f;
            EXPECT_EQ (fader.mixerHPLevel, level) << i;
            EXPECT_EQ (fader.mixerBroadcastLevel, level) << i;
            EXPECT_EQ (fader.knobMuteMode, MuteModes::MuteToAll);
            EXPECT_EQ (fader.muteMode, MuteModes::MuteToAudience);
            EXPECT_TRUE (fader.mixerFadersLinked);
            EXPECT_TRUE (fader.firstTimeFaderLoad);
            EXPECT_EQ (fader.listener, &model);
        }

        ASSERT_NE (model.broadcastOutput, nullptr);
        EXPECT_EQ (model.broadcastOutput->broadcastOutputDeviceVolume, 0.5f);
        EXPECT_EQ (model.broadcastOutput->broadcastMixVolume, 1.0f);
        EXPECT_EQ (model.broadcastOutput->broadcastOutputDeviceName, "Audience Mix");

        // Row numbers start at 1 and the array at 0, so PersonalMix, row 1, sits at index 0.
        for (size_t i = 0; i < 6; ++i)
        {
            ASSERT_NE (model.routingRows[i], nullptr);
            EXPECT_EQ (model.routingRows[i]->row, (Row) (i + 1));
            EXPECT_EQ (model.routingRows[i]->listener, &model);
        }
    }
}

TEST (MixerData, RoutingRowsStartWithEachOutputsRoutes)
{
    // Columns: routeOlvexMic1, routeMic, routeMusic, every other flag; "." off, "x" on.
    const std::pair<Row, const char*> expected[] = {
        { Row::PersonalMix, "..xx" },
        { Row::AudienceMix, "xxxx" },
        { Row::ChatMix,     "xx.." },
        { Row::VodTrack,    "xx.x" },
        { Row::VodTrack2,   "xx.x" },
        { Row::VodTrack3,   "xx.x" },
    };

    MixerData model (HardwareType::MixScreen);

    for (const auto& [output, flags] : expected)
    {
        const auto& row = *model.routingRows[(size_t) output - 1];
        const auto on = [&] (int column) { return flags[column] == 'x'; };

        EXPECT_EQ (row.routeOlvexMic1, on (0)) << (int) output;
        EXPECT_EQ (row.routeMic, on (1)) << (int) output;
        EXPECT_EQ (row.routeMusic, on (2)) << (int) output;

        // The fourth column stands for these ten flags together, so they must agree within a row:
        // the x for VodTrack expects each of them on.
        for (auto flag : { row.routeChat, row.routeGame, row.routeBrowser, row.routeSystem, row.routeAux1, row.routeAux2,
                           row.studioLinkChannel1, row.studioLinkChannel2, row.studioLinkChannel3, row.studioLinkChannel4 })
            EXPECT_EQ (flag, on (3)) << (int) output;

        EXPECT_TRUE (row.chatMicRoutedTo.isEmpty());
    }
}

TEST (MixerData, NewKnobsTakeTheirInputsLevelsAndTheNextPaletteColour)
{
    MixerData model (HardwareType::MixScreen); // seven faders already

    for (auto knob : { K::Hardware, K::Hardware2, K::OlvexMic, K::Aux1 })
    {
        const auto fader = model.addNewMixScreenFader (knob, "x");
        // Hardware, Hardware2 and OlvexMic start at full level and Aux1 at half, for both levels.
        const auto level = knob == K::Aux1 ? 0.5f : 1.0f;
        EXPECT_EQ (fader->mixerHPLevel, level);
        EXPECT_EQ (fader->mixerBroadcastLevel, level);
        EXPECT_EQ (fader->mixerPlaceInOrder, model.mixerCount - 1);
        EXPECT_EQ (fader, model.faders.back());
    }

    // Faders 8 to 11 took palette entries 4, 1, 2, 3.
    EXPECT_EQ (model.faders[7]->faderColourBarColour, 0xFF00FF73u);
    EXPECT_EQ (model.faders[10]->faderColourBarColour, 0xFFB500FFu);

    // Sixteen faders reach the end of the coloured positions: the sixteenth still gets entry 4, as
    // (16 - 1) % 4 is index 3, and the seventeenth gets 0. A Listening Device fader has its fixed
    // colour even at position eighteen.
    while (model.faders.size() < 16)
        model.addNewMixScreenFader (K::Aux2, "x");
    EXPECT_EQ (model.faders[15]->faderColourBarColour, 0xFF00FF73u);
    EXPECT_EQ (model.addNewMixScreenFader (K::Aux2, "17th")->faderColourBarColour, 0u);
    EXPECT_EQ (model.addNewMixScreenFader (K::ListeningDevice, "LD")->faderColourBarColour, 0xFF6CC16Du);
    EXPECT_EQ (model.mixerCount, 18);
}

TEST (MixerData, PlainFadersAreNumberedByCount)
{
    MixerData mix (HardwareType::Mix);
    // The number is the count after adding, so four faders give 5. The Mix puts "Knob" before it
    // and the Mix Screen does not.
    EXPECT_EQ (mix.addNewFader()->mixerName, "Knob 5");

    MixerData screen (HardwareType::MixScreen);
    const auto fader = screen.addNewFader();
    EXPECT_EQ (fader->mixerName, "8");
    EXPECT_EQ (fader->mixerPlaceInOrder, 7);
    EXPECT_EQ (screen.mixerCount, 8);
}

TEST (MixerData, ListeningDeviceFaderIsAddedOnceAndRenamedFromSupersededNames)
{
    MixerData model (HardwareType::MixScreen);
    const auto listening = model.faders.front();

    for (const auto* name : { "Master", "Main Out", "Mix Device", "Monitor" })
    {
        listening->mixerName = name;
        model.ensureMasterListeningDeviceFader();
        EXPECT_EQ (listening->mixerName, "Listening Device") << name;
    }

    // The match is on the exact text, so a lower-case "monitor" is not taken for the superseded
    // name and is kept.
    for (const auto* name : { "monitor", "My Speakers" })
    {
        listening->mixerName = name;
        model.ensureMasterListeningDeviceFader();
        EXPECT_EQ (listening->mixerName, name);
    }

    // Once removed, the fader must stay away: the model does not put in a second one after its
    // first automatic one.
    model.removeFader (listening);
    model.ensureMasterListeningDeviceFader();
    EXPECT_EQ (model.mixerCount, 6);
    const auto types = knobTypes (model);
    EXPECT_EQ (std::count (types.begin(), types.end(), K::ListeningDevice), 0);

    MixerData mix (HardwareType::Mix);
    mix.ensureMasterListeningDeviceFader();
    EXPECT_EQ (mix.mixerCount, 4);
}

TEST (MixerData, RemovingAFaderKeepsThePlacesOfTheOthers)
{
    MixerData model (HardwareType::MixScreen);
    const auto stranger = std::make_shared<faderData>();

    model.removeFader (stranger);
    EXPECT_EQ (model.mixerCount, 7);

    model.removeFader (model.faders[2]);
    EXPECT_EQ (model.mixerCount, 6);
    // Place 2 is left as a gap, since removal does not renumber; reorderFaders does.
    EXPECT_EQ (places (model), (std::vector<int> { 0, 1, 3, 4, 5, 6 }));
}

TEST (MixerData, ReorderTakesEachNamedTypeOnceAndPutsTheRestLastInTheirOrder)
{
    MixerData model (HardwareType::MixScreen);
    // Both pointers are copied before the reorder, because the indexes lead to other faders
    // afterwards.
    const auto secondMusic = model.addNewMixScreenFader (K::Music, "Music 2");
    const auto firstMusic = model.faders[3];

    // Music twice takes both music faders; Game twice finds only one; Mic is not named.
    model.reorderFaders ({ K::Music, K::Game, K::Music, K::Game, K::ListeningDevice, K::Hardware });

    EXPECT_EQ (knobTypes (model), (std::vector<K> { K::Music, K::Game, K::Music, K::ListeningDevice, K::Mic, K::Chat, K::Browser, K::System }));
    EXPECT_EQ (model.faders[0], firstMusic);
    EXPECT_EQ (model.faders[2], secondMusic);
    EXPECT_EQ (places (model), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ (model.mixerCount, 8);
}

TEST (MixerData, EditsReSaveUnlessThePageIsApplyingALoad)
{
    MixerData model (HardwareType::MixScreen);
    NameChangeCount names;
    model.nameChangeListener = &names;
    SaveCount saves (model);
    EXPECT_EQ (saves.tree.getType().toString(), "DefaultProfile");

    model.faders[1]->mixerName = "Voice";
    model.faderDataChanged();
    EXPECT_EQ (saves.tree.getChildWithName ("mixerTree").getChildWithName ("mixer1")["mixerName"].toString(), "Voice");
    EXPECT_EQ (names.count, 1);

    // While this flag is set, fader, listening device and monitor mix changes must not write into
    // the tree the page is being filled from.
    model.updatingFromProfileTree = true;
    const auto before = saves.changes;

    model.faders[1]->mixerName = "Other";
    model.faderDataChanged();
    model.listeningDevice->topListeningDevice = "Speakers";
    model.listeningDeviceDataChanged();
    model.broadcastOutput->broadcastMixVolume = 0.25f;
    model.monitorMixDataChanged();
    EXPECT_EQ (saves.changes, before);
    EXPECT_EQ (names.count, 2); // the routing table hears of fader changes all the same

    // The flag is still set here, yet a routing table edit saves at once, unlike the three edits
    // above.
    model.routingRows[0]->routeChat = false;
    model.routingTableDataChanged();
    EXPECT_GT (saves.changes, before);
    EXPECT_FALSE ((bool) saves.tree.getChildWithName ("mixerTree").getChildWithName ("routingTableTreePersonalMix")["routeChat"]);
}
