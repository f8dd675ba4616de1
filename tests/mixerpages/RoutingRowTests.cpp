// The routing table's rows over the mixer model's row records, and the chat row's copy of the chat
// mix through the hub to an output device of the simulated audio system.
#include "HubFixture.h"

#include "mixerpages/MixScreenRoutingTableRowComponent.h"
#include "systemaudio/CorvadineMixer.h"

using namespace olvex::test;
using K = olvexMixerKnobTypes;
using Out = mixerRecordingDevice;

namespace
{
// Listens on both sides of a row: items come from the row's own listener, saves from the record
// when its data changes.
struct Clicks : MixScreenRoutingTableRowComponent::Listener, routingTableRowData::Listener
{
    std::vector<std::tuple<K, Out, bool>> items;
    int saves = 0;
    // While this is null, saves are counted but musicAtSave stays empty.
    std::shared_ptr<routingTableRowData> record;
    std::vector<bool> musicAtSave;
    void routingTableItemClicked (K const& input, Out output, bool muted) override { items.emplace_back (input, output, muted); }
    void routingTableDataChanged() override
    {
        ++saves;
        // Samples the flag during the callback. Checking it after the click would not show whether
        // the record was written before or after the save was announced.
        if (record != nullptr)
            musicAtSave.push_back (record->routeMusic);
    }
};

std::vector<K> kinds (const MixScreenRoutingTableRowComponent& row)
{
    std::vector<K> shown;
    for (auto& column : row.columns)
        shown.push_back (column.first);
    return shown;
}

bool cut (const MixScreenRoutingTableRowComponent& row, K kind)
{
    for (auto& column : row.columns)
        if (column.first == kind)
            return column.second->getToggleState();
    // The recorded failure matters because the false returned below would satisfy an EXPECT_FALSE
    // on a column that isn't there.
    ADD_FAILURE() << "no cell " << (int) kind;
    return false;
}

class RoutingRow : public PagesOverTheHub
{
protected:
    // Points clicks.record at the newest record, so musicAtSave follows the last one made through
    // here.
    std::shared_ptr<routingTableRowData> rowRecord (Out output)
    {
        auto data = std::make_shared<routingTableRowData> (output, &clicks);
        clicks.record = data;
        return data;
    }
    Clicks clicks;
};
} // namespace

TEST_F (RoutingRow, CellsShowTheFlagsInvertedReportCutInputsAndClicksWriteTheSharedFlags)
{
    auto data = rowRecord (Out::AudienceMix);
    // A cell's toggle means cut, the inverse of the flag: routeMusic false must show as a toggle
    // that is on.
    data->routeMusic = false;
    data->routeAux1 = true;
    MixScreenRoutingTableRowComponent row (&look, Out::AudienceMix, &clicks, data, HardwareType::MixScreen);
    EXPECT_EQ (row.getNameLabel().getText(), "Audience Mix");
    EXPECT_EQ (row.getOptionsButton(), nullptr) << "only the chat row has options";
    // Adding a column reports its cell to the listener when the input is cut. Of these five kinds
    // that is Music alone, hence the single entry expected below.
    for (auto kind : { K::Music, K::Chat, K::ListeningDevice, K::Aux1, K::Hardware })
        row.addColumn (kind);
    EXPECT_EQ (clicks.items, (std::vector<std::tuple<K, Out, bool>> { { K::Music, Out::AudienceMix, true } })) << "the cut input, once";
    EXPECT_TRUE (cut (row, K::Music));
    EXPECT_FALSE (cut (row, K::Chat));
    EXPECT_FALSE (cut (row, K::ListeningDevice));

    // A click has already flipped the toggle when the row hears of it.
    clicks.items.clear();
    auto click = [&] (K kind) {
        for (auto& column : row.columns)
            if (column.first == kind)
            {
                // The flip is made without notification so that the direct buttonClicked call is
                // the one report the row gets.
                column.second->setToggleState (! column.second->getToggleState(), juce::dontSendNotification);
                row.buttonClicked (column.second.get());
                return;
            }
    };
    // Music starts cut, so the click turns the toggle off, sets routeMusic to true and reports
    // muted as false.
    click (K::Music);
    EXPECT_TRUE (data->routeMusic);
    EXPECT_EQ (clicks.musicAtSave.back(), true) << "the record is written before it is saved";
    // ListeningDevice has no flag to write, yet the click still reaches the row's listener and
    // counts as the second save.
    click (K::ListeningDevice);
    EXPECT_EQ (clicks.saves, 2) << "a kind without a flag is still saved";
    // Clears the flag that Hardware also shows. The Hardware cell keeps its old toggle, since a
    // click changes one cell and not its siblings.
    click (K::Aux1);
    EXPECT_FALSE (data->routeAux1);
    EXPECT_FALSE (cut (row, K::Hardware)) << "until the record is read again";
    // The refresh moves the toggles without reporting them: items still holds just the three
    // clicks afterwards.
    row.updateFromData (true);
    EXPECT_TRUE (cut (row, K::Hardware)) << "Aux 1 and Hardware share a flag";
    EXPECT_EQ (clicks.items, (std::vector<std::tuple<K, Out, bool>> {
                                 { K::Music, Out::AudienceMix, false }, { K::ListeningDevice, Out::AudienceMix, true }, { K::Aux1, Out::AudienceMix, true } }));

    // The order also acts as a filter. Game has no column and is skipped, while ListeningDevice
    // and Aux1 are left out of the order and lose theirs.
    row.reorderColumns ({ K::Hardware, K::Game, K::Music, K::Chat });
    EXPECT_EQ (kinds (row), (std::vector<K> { K::Hardware, K::Music, K::Chat }));
    // Removing a kind without a column changes nothing.
    row.removeColumn (K::Game);
    row.removeColumn (K::Music);
    EXPECT_EQ (kinds (row), (std::vector<K> { K::Hardware, K::Chat }));

    // Layout: the name cell, then one cell per column.
    row.setSize (1040, 60);
    // A twentieth of the 1040 width. The name cell then runs from 13 to 77, the first column's
    // slot starts at 78 and the second's at 130; a cell is 2 narrower than its slot, here 50.
    const int cell = 52;
    EXPECT_EQ (row.getNameLabel().getBounds(), juce::Rectangle<int> (cell / 4, 0, cell + cell / 4 - 1, 48));
    EXPECT_EQ (row.columns[1].second->getBounds(), juce::Rectangle<int> (row.getNameLabel().getRight() + 1 + cell, 1, cell - 2, 46));

    // Pairs each kind with the record member its cell reads and writes. A null member pointer
    // marks a kind with nothing to store.
    const std::pair<K, bool routingTableRowData::*> flags[] = {
        { K::Mic, &routingTableRowData::routeMic },
        { K::Hardware2, &routingTableRowData::routeAux2 },
        { K::OlvexMic, &routingTableRowData::routeOlvexMic1 },
        { K::LinkIn3, &routingTableRowData::studioLinkChannel3 },
        { K::ListeningDevice, nullptr },
        { K::NotApplicable, nullptr },
    };
    for (auto [kind, flag] : flags)
        EXPECT_EQ (MixScreenRoutingTableRowComponent::flagFor (kind), flag) << (int) kind;
}

TEST_F (RoutingRow, TheChatRowCopiesTheChatMixToTheChosenOutputUntilNothing)
{
    mode (OlvexDriverEventManager::mixScreen);
    CorvadineMixer mixer ("Mix Screen", HardwareType::MixScreen);
    mixer.setInputVolume (K::Chat, 1.0f, Out::ChatMix, volumeSources::userChange);
    auto talker = client ("com.example.talker");
    // The tone plays until the end of the test, so silence at the speakers means that the copy is
    // off and not that the source has stopped.
    ASSERT_TRUE (talker->startIO (olvex::mixscreen::kChatOutUID, { casim::Signal::sine (437.3, 0.5f) }));

    auto data = rowRecord (Out::ChatMix);
    auto row = std::make_unique<MixScreenRoutingTableRowComponent> (&look, Out::ChatMix, &clicks, data, HardwareType::MixScreen);
    ASSERT_NE (row->getOptionsButton(), nullptr);
    EXPECT_EQ (row->getNameLabel().getText(), "Voice Chat Mic");

    // Built from the system's own list with the OLVEX devices left out. The comparison covers
    // order as well, because menu IDs are positions in this list.
    std::vector<juce::String> expected;
    for (auto& name : MacAudioDeviceDiscovery().getListOfRenderDevices())
        if (! name.contains ("OLVEX Mix Screen") && ! name.contains ("OLVEX Mic") && ! name.contains ("OLVEX Studio"))
            expected.push_back (name);
    const auto outputs = row->getNonMixScreenOutputDeviceNames();
    EXPECT_EQ (outputs, expected);
    // An assertion rather than an expectation, since the position of "Speakers" is used as an
    // index further down.
    ASSERT_NE (std::find (outputs.begin(), outputs.end(), "Speakers"), outputs.end());

    auto menu = row->buildOptionsMenu (outputs);
    juce::PopupMenu::MenuItemIterator top (menu);
    ASSERT_TRUE (top.next());
    EXPECT_EQ (top.getItem().text, "Copy Chat Mic Output To:");
    ASSERT_NE (top.getItem().subMenu, nullptr);
    std::vector<std::tuple<int, juce::String, bool>> items;
    for (juce::PopupMenu::MenuItemIterator it (*top.getItem().subMenu); it.next();)
        items.emplace_back (it.getItem().itemID, it.getItem().text, it.getItem().isTicked);
    // "Nothing" takes ID 1 and the output at index i takes ID i + 2, so the submenu has one entry
    // more than there are outputs. "Nothing" is ticked because the new record names no target.
    ASSERT_EQ (items.size(), outputs.size() + 1);
    EXPECT_EQ (items[0], (std::tuple<int, juce::String, bool> { 1, "Nothing", true }));

    // The menu's result names what it showed: an order changed since does not matter.
    const auto speakers = (int) (std::find (outputs.begin(), outputs.end(), "Speakers") - outputs.begin());
    auto shown = outputs;
    // With "Speakers" at index 0 the result would be 2, at index 3 it would be 5. The ID is looked
    // up in the list passed along with it.
    row->optionsMenuResult (speakers + 2, shown);
    EXPECT_EQ (data->chatMicRoutedTo, "Speakers");
    EXPECT_TRUE (row->getOptionsButton()->getToggleState());
    ASSERT_NE (hub->getChatMicListeningRelay(), nullptr);
    EXPECT_FALSE (isSilent (record (kSpeakers, 16))) << "the talker's tone in the chat mix reaches the speakers";

    std::vector<juce::String> gone { "Vanished Output" };
    // ID 2 is the first name in the list, here one that no current output has, so the record keeps
    // its earlier target.
    row->optionsMenuResult (2, gone);
    EXPECT_EQ (data->chatMicRoutedTo, "Speakers") << "an output gone since the menu opened is ignored";

    // ID 1 clears the target, turns the button off and makes the hub drop its relay.
    row->optionsMenuResult (1, shown);
    EXPECT_EQ (data->chatMicRoutedTo, "");
    EXPECT_FALSE (row->getOptionsButton()->getToggleState());
    EXPECT_EQ (hub->getChatMicListeningRelay(), nullptr);
    EXPECT_TRUE (isSilent (record (kSpeakers, 16)));

    // A loaded profile's target starts the copy; an empty one ends it. A result after the row went is dropped.
    data->chatMicRoutedTo = "Speakers";
    row->updateFromData (false);
    EXPECT_NE (hub->getChatMicListeningRelay(), nullptr);
    data->chatMicRoutedTo = {};
    // The device family changes before the refresh, and the copy must still end.
    row->setNewHWType (HardwareType::Mic);
    row->updateFromData (false);
    EXPECT_EQ (hub->getChatMicListeningRelay(), nullptr);
    // The handler is taken while the row exists and called after its destruction, so it must not
    // rely on the row still being there.
    auto late = row->optionsResultHandler (shown);
    row.reset();
    // Counted after the row has gone, so a difference can come only from the late result.
    const int saves = clicks.saves;
    late (speakers + 2);
    EXPECT_EQ (clicks.saves, saves);
    EXPECT_EQ (hub->getChatMicListeningRelay(), nullptr);
    talker->exit();
}

TEST_F (RoutingRow, GridPicture)
{
    juce::Component grid;
    std::vector<std::unique_ptr<MixScreenRoutingTableRowComponent>> rows;
    for (int output = 1; output <= 6; ++output)
    {
        auto data = std::make_shared<routingTableRowData> ((Out) output, &clicks);
        // Music is cut in the second row and Game in rows 2, 4 and 6, which puts both cell states
        // into the picture.
        data->routeMusic = output != 2;
        data->routeGame = output % 2 == 1;
        // The row gets no listener, although adding cut columns would otherwise report them.
        rows.push_back (std::make_unique<MixScreenRoutingTableRowComponent> (&look, (Out) output, nullptr, data, HardwareType::MixScreen));
        for (auto kind : { K::Mic, K::Chat, K::Music, K::Game, K::Browser, K::System, K::Aux1 })
            rows.back()->addColumn (kind);
        grid.addAndMakeVisible (*rows.back());
        rows.back()->setBounds (0, (output - 1) * 50, 1040, 50);
    }
    // Nothing is asserted about the pixels; the picture is saved to be looked at.
    saveSnapshot (renderComponent (grid, 1040, 300), "routing_table_rows");
}
