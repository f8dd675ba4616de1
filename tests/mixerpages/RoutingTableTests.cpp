// The routing table over a mixer model: its headings, its columns as the page drives them, the
// cells' answers, and its layout and picture.
#include "HubFixture.h"

#include "mixerpages/MixScreenRoutingTable.h"

using namespace olvex::test;
using K = olvexMixerKnobTypes;
using Out = mixerRecordingDevice;

namespace
{
// Receives what the table passes on from its rows: clicks, and cells found cut when a column is
// added.
struct PageClicks : MixScreenRoutingTable::Listener
{
    std::vector<std::tuple<K, Out, bool>> items;
    void routingTableItemClicked (K const& input, Out output, bool cut) override { items.emplace_back (input, output, cut); }
};

// Texts in column order, so comparing them checks the order as well as the names.
std::vector<juce::String> headings (const MixScreenRoutingTable& table)
{
    std::vector<juce::String> texts;
    for (auto& [kind, label] : table.getColumns())
        texts.push_back (label->getText());
    return texts;
}

std::vector<K> kindsOf (const MixScreenRoutingTable& table)
{
    std::vector<K> kinds;
    for (auto& column : table.getColumns())
        kinds.push_back (column.first);
    return kinds;
}

class RoutingTable : public PagesOverTheHub
{
protected:
    // Each call replaces the fixture's model, so a test that makes several tables edits the newest
    // one's model through the member. Without default columns the table starts empty and the test
    // adds its own.
    std::unique_ptr<MixScreenRoutingTable> tableFor (HardwareType type, bool withDefaultColumns = true)
    {
        model = std::make_shared<MixerData> (type);
        auto table = std::make_unique<MixScreenRoutingTable> (&look, &page, model, type);
        if (withDefaultColumns)
            for (auto& fader : model->faders)
                if (fader->tolvanKnobType != K::ListeningDevice)
                    table->addColumn (fader->tolvanKnobType);
        return table;
    }

    PageClicks page;
    std::shared_ptr<MixerData> model;
};
} // namespace

TEST_F (RoutingTable, ANewModelsKnobsGiveSixColumnsAndFaderNamesHeadThem)
{
    auto table = tableFor (HardwareType::MixScreen);
    EXPECT_EQ (headings (*table), (std::vector<juce::String> { "Mic Relay", "Chat", "Music", "Browser", "Game", "System" }));

    // Changing the names in the model does not alter the headings by itself; the table reads them
    // again when mixerNamesChanged is called.
    for (auto& fader : model->faders)
    {
        if (fader->tolvanKnobType == K::Mic)
            fader->mixerName = "Podcast mic"; // the relay keeps its own heading
        if (fader->tolvanKnobType == K::Music)
            fader->mixerName = "Tunes";
        if (fader->tolvanKnobType == K::Game)
            fader->mixerName = "";
    }
    // The table has made itself the model's listener. This must hold before the next line calls
    // through the pointer.
    ASSERT_EQ (model->nameChangeListener, table.get());
    model->nameChangeListener->mixerNamesChanged();
    EXPECT_EQ (headings (*table), (std::vector<juce::String> { "Mic Relay", "Chat", "Tunes", "Browser", "Game", "System" }));
}

TEST_F (RoutingTable, BuiltInHeadingsDependOnTheTableAndTheDeviceFamily)
{
    // One table per case: the family it is made for, the columns added in order, and the headings
    // they should get.
    struct Case
    {
        HardwareType family;
        std::vector<K> columns;
        std::vector<juce::String> shown;
    };
    // Hardware2 is numbered only when Hardware has a column too. OlvexMic reads "OLVEX Mic" for
    // the Mic family and "Studio Mic" for Studio and Headset. NotApplicable gets an empty heading.
    const Case cases[] = {
        { HardwareType::MixScreen, { K::Hardware2 }, { "Hardware" } },
        { HardwareType::MixScreen, { K::Hardware, K::Hardware2 }, { "Hardware", "Hardware 2" } },
        { HardwareType::Mic, { K::OlvexMic, K::Aux1, K::Aux2 }, { "OLVEX Mic", "Aux 1 / Hardware", "Aux 2 / Hardware" } },
        { HardwareType::Studio, { K::OlvexMic, K::LinkIn1, K::LinkIn4 }, { "Studio Mic", "Link In", "Link 4 In" } },
        { HardwareType::Headset, { K::OlvexMic, K::ListeningDevice, K::NotApplicable }, { "Studio Mic", "Listening Device", "" } },
    };
    for (const auto& c : cases)
    {
        auto table = tableFor (c.family, false);
        model->faders.clear(); // no fader names: the built-in headings
        for (auto kind : c.columns)
            table->addColumn (kind);
        EXPECT_EQ (headings (*table), c.shown) << (int) c.family;
    }

    // Hardware 2 is re-evaluated against the columns of the moment.
    auto table = tableFor (HardwareType::MixScreen, false);
    model->faders.clear();
    // Hardware2 is added while it stands alone and is headed "Hardware". Adding Hardware
    // afterwards leaves that heading as it is, so both read the same until refreshColumnNames
    // runs.
    table->addColumn (K::Hardware2);
    table->addColumn (K::Hardware);
    EXPECT_EQ (headings (*table), (std::vector<juce::String> { "Hardware", "Hardware" }));
    table->refreshColumnNames();
    EXPECT_EQ (headings (*table), (std::vector<juce::String> { "Hardware 2", "Hardware" }));
    // Removal does not rename the remaining column either, hence the second refresh.
    table->removeColumn (K::Hardware);
    table->refreshColumnNames();
    EXPECT_EQ (headings (*table), (std::vector<juce::String> { "Hardware" }));
}

TEST_F (RoutingTable, ColumnsFollowThePageAndCellsAnswerForTheirOutput)
{
    auto table = tableFor (HardwareType::MixScreen, false);
    // Sets the flags of both inputs in every row first, so the one cleared below is the only cut
    // cell among the two columns.
    for (auto& row : model->routingRows)
        row->routeChat = row->routeMusic = true;
    model->routingRows[3]->routeMusic = false; // music cut from the first VOD track
    table->addColumn (K::Chat);
    table->addColumn (K::Music);
    // Chat is routed everywhere and adds no entry; Music reports the one output it is cut from.
    EXPECT_EQ (page.items, (std::vector<std::tuple<K, Out, bool>> { { K::Music, Out::VodTrack, true } }));

    EXPECT_TRUE (table->canUnmuteThisItem (Out::PersonalMix, K::Music));
    EXPECT_FALSE (table->canUnmuteThisItem (Out::VodTrack, K::Music));
    // Outputs run from 1 to 6, so None and 7 have no row and the answer is no.
    for (auto output : { Out::None, (Out) 7 })
        EXPECT_FALSE (table->canUnmuteThisItem (output, K::Chat)) << (int) output;
    // A kind without a column can't be unmuted, whatever its flag says.
    EXPECT_FALSE (table->canUnmuteThisItem (Out::PersonalMix, K::Game));

    // Muting through setState leaves the answer at yes: it comes from the routing cell, not from
    // the state the page reports. The click further down does change the cell, and the answer
    // becomes no.
    table->setState (K::Chat, Out::PersonalMix, true);
    EXPECT_TRUE (table->canUnmuteThisItem (Out::PersonalMix, K::Chat));

    // A click in a row reaches the page unchanged.
    auto& cell = *table->getRow (Out::ChatMix).columns[0].second;
    // triggerClick posts the click to the message loop, so nothing has arrived when it returns.
    cell.triggerClick();
    // One entry is left from adding Music, so the click makes the second. The check for exactly
    // two then catches a click reported twice.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.items.size() >= 2; })) << "waited for the click to reach the page";
    ASSERT_EQ (page.items.size(), 2u);
    // Chat was routed to this output, so the click cuts it and reports true.
    EXPECT_EQ (page.items[1], std::make_tuple (K::Chat, Out::ChatMix, true));
    EXPECT_FALSE (table->canUnmuteThisItem (Out::ChatMix, K::Chat));

    table->addColumn (K::Game);
    // Music is missing from the order, so its column goes from the table and from each row.
    table->reorderColumns ({ K::Game, K::Chat });
    EXPECT_EQ (kindsOf (*table), (std::vector<K> { K::Game, K::Chat }));
    EXPECT_EQ (table->getRow (Out::VodTrack3).columns.size(), 2u);
    // Six rows plus two headings. A heading left behind by Music would make nine.
    EXPECT_EQ (table->getNumChildComponents(), 6 + 2); // the dropped heading went

    // System has no column, so the call has no effect.
    table->removeColumn (K::System);
    EXPECT_EQ (kindsOf (*table), (std::vector<K> { K::Game, K::Chat }));
    table->removeColumn (K::Game);
    EXPECT_EQ (kindsOf (*table), (std::vector<K> { K::Chat }));
    EXPECT_EQ (table->getRow (Out::AudienceMix).columns.size(), 1u);

    // The rows have to be emptied along with the headings, or their cells would outlive the
    // columns they belong to.
    table->resetRoutingTable();
    EXPECT_TRUE (table->getColumns().empty());
    for (int output = 1; output <= 6; ++output)
        EXPECT_TRUE (table->getRow ((Out) output).columns.empty());
}

TEST_F (RoutingTable, ATableMadeForTheSameModelKeepsHearingRenamesAfterTheOldOneGoes)
{
    auto old = tableFor (HardwareType::MixScreen);
    // Made while the old table still exists, so it takes over the model's single listener slot.
    auto current = std::make_unique<MixScreenRoutingTable> (&look, &page, model, HardwareType::MixScreen);
    // The old table may clear the slot only if it still points to itself; otherwise its
    // destruction would cut off the current one.
    old.reset();
    EXPECT_EQ (model->nameChangeListener, current.get());
    // The current table does own the slot, so it must clear it and not leave a dangling pointer in
    // the model.
    current.reset();
    EXPECT_EQ (model->nameChangeListener, nullptr);
}

TEST_F (RoutingTable, LayoutTwoBlocksUnderTheirHeadingStripsAtTwoSizesAndWithoutColumns)
{
    struct Case
    {
        bool columns;
        int w, h;
        juce::Rectangle<int> firstHeading, personal, chat, vod, vod3;
        // The width of one column's slot; the visible cell is 2 narrower.
        int cell;
    };
    // Worked by hand from the table's formulas. A row is scaled for 52 s (1455 and 821 here) but
    // covers only its name cell and its cells, so the left block ends before the right one.
    const Case cases[] = {
        { true, 1200, 200, { 109, 17, 73, 27 }, { 0, 51, 547, 27 }, { 0, 105, 547, 27 }, { 620, 51, 547, 27 }, { 620, 105, 547, 27 }, 73 },
        { true, 2000, 100, { 61, 14, 41, 15 }, { 0, 33, 307, 15 }, { 0, 63, 307, 15 }, { 348, 33, 307, 15 }, { 348, 63, 307, 15 }, 41 },
        { false, 500, 100, {}, { 0, 33, 61, 15 }, { 0, 63, 61, 15 }, { 102, 33, 61, 15 }, { 102, 63, 61, 15 }, 41 },
    };
    for (const auto& c : cases)
    {
        auto table = tableFor (HardwareType::MixScreen, c.columns);
        table->setSize (c.w, c.h);
        if (c.columns)
        {
            EXPECT_EQ (table->getColumns()[0].second->getBounds(), c.firstHeading) << c.w;
            auto& row = table->getRow (Out::VodTrack3);
            // For the first case the last slot runs from 474 to 547, and its cell ends at 545.
            EXPECT_EQ (row.columns.back().second->getBounds().getRight() + 2, row.getWidth()) << "ends with its last cell's outline " << c.w;
            EXPECT_EQ (row.columns.back().second->getWidth(), c.cell - 2) << c.w;
            auto& chat = table->getRow (Out::ChatMix);
            // The label's right border reserves the button's space, so a long name can't run
            // beneath it.
            EXPECT_EQ (chat.getNameLabel().getRight() - chat.getNameLabel().getBorderSize().getRight(), chat.getOptionsButton()->getX())
                << "the chat row's name ends where its options button begins " << c.w;
        }
        EXPECT_EQ (table->getRow (Out::PersonalMix).getBounds(), c.personal) << c.w;
        EXPECT_EQ (table->getRow (Out::ChatMix).getBounds(), c.chat) << c.w;
        EXPECT_EQ (table->getRow (Out::VodTrack).getBounds(), c.vod) << c.w;
        EXPECT_EQ (table->getRow (Out::VodTrack3).getBounds(), c.vod3) << c.w;
        EXPECT_LT (c.personal.getRight(), c.vod.getX()) << c.w;
        EXPECT_LE (c.vod3.getRight(), c.w) << c.w;
    }
}

TEST_F (RoutingTable, PictureShowsBothHeadingStripsAndTheThreeConnectors)
{
    auto table = tableFor (HardwareType::MixScreen);
    const auto image = renderComponent (*table, 1200, 200);
    saveSnapshot (image, "routing_table");
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff272629u);
    EXPECT_EQ (image.getPixelAt (109, 17).getARGB(), 0xff0e0e11u); // left strip outline
    // Two pixels in from the corner of the first heading, which is past the outline and inside the
    // cell.
    EXPECT_EQ (image.getPixelAt (111, 19).getARGB(), 0xff1e1d1fu); // left strip cell
    // The same spot in the right block: 620 + 109 + 2 = 731.
    EXPECT_EQ (image.getPixelAt (731, 19).getARGB(), 0xff1e1d1fu); // right strip cell
    for (int k = 0; k < 3; ++k)
    {
        // Each arrowhead's tip ends just left of its VOD row's first cell.
        const int y = 51 + k * 27 + 11;
        EXPECT_EQ (image.getPixelAt (631, y).getARGB(), 0xff7b797fu) << k;
    }

    auto empty = tableFor (HardwareType::Mic, false);
    // The size of the layout case without columns. The picture is saved without pixel checks, so
    // this covers painting a table that has no headings.
    saveSnapshot (renderComponent (*empty, 500, 100), "routing_table_empty");
}
