// A Mix fader's source list: the volume map, the rows' names, menu and marker, building from stored
// places, reordering by drops, and what the device screen's pane is told.
#include "MixerPagesTestSupport.h"

#include "mixerpages/AudioSourceVolumeHandler.h"
#include "mixerpages/MixDeviceUIInterfaces.h"
#include "mixerpages/MixerSourceList.h"

using namespace olvex::test;
using Names = std::vector<juce::String>;

struct MixerSourceListItemTestAccess
{
    static juce::Label& label (MixerSourceListItem& row) { return row.nameLabel; }
    static juce::Drawable& marker (MixerSourceListItem& row) { return *row.disconnectedMarker; }
};

namespace
{
// Takes the place of a system volume control and remembers what was written to it. The volume
// starts at -1, outside the range of a real level, so a test can tell a control nobody wrote to
// from one set to 0.
struct Control : IVolumeControl
{
    float volume = -1.0f;
    bool muted = false;
    // Counts setVolume calls, so a test can show that a step wrote no volume even where the value
    // looks unchanged.
    int sets = 0;
    float getVolume() override { return volume; }
    void setVolume (float v) override { volume = v, ++sets; }
    bool getMute() override { return muted; }
    void setMute (bool m) override { muted = m; }
};

struct Pane : ITitleSourceColourPaneChangeListener
{
    // One entry per call, empty lists included: the size tells how often the pane was told, the
    // last entry what it was told last.
    std::vector<Names> lists;
    void setListOfSources (std::vector<juce::String> sources) override { lists.push_back (sources); }
};

struct Strip : MixerSourceList::Listener
{
    // Name and notify flag of a removal: true when the strip is to announce it, false when the
    // fader that took the source does.
    std::vector<std::pair<juce::String, bool>> removed;
    Names renamed;
    int reorders = 0;
    void removeThisSource (const juce::String& name, bool notify) override { removed.emplace_back (name, notify); }
    void audioSourceDisplayNameChanged (const juce::String& name) override { renamed.push_back (name); }
    void sourceListOrderChanged() override { ++reorders; }
};

std::shared_ptr<sourceData> source (const juce::String& name, int place, AudioSourceType kind = AudioSourceType::Application)
{
    auto s = std::make_shared<sourceData>();
    s->sourceName = name;
    s->sourcePlaceInOrder = place;
    s->sourceType = kind;
    return s;
}

Names rowNames (const MixerSourceList& list)
{
    Names names;
    for (auto& item : list.getItems())
        names.push_back (item->getInternalName());
    return names;
}

// Reads the stored records and not the rows, so it shows that a new order and its numbers were
// written back to the model the list was given.
std::vector<std::pair<juce::String, int>> places (const MixerSourceList::Sources& sources)
{
    std::vector<std::pair<juce::String, int>> out;
    for (auto& s : sources)
        out.emplace_back (s->sourceName, s->sourcePlaceInOrder);
    return out;
}

class MixSourceList : public MixerPagesTest
{
protected:
    // The list works on the fixture's own sources through a pointer: what a test puts there before
    // calling this decides the rows, and a reorder shows up there afterwards.
    std::unique_ptr<MixerSourceList> make()
    {
        auto list = std::make_unique<MixerSourceList> (&sources, &strip, nullptr, &pane, names);
        list->setLookAndFeel (&look);
        list->setBounds (0, 0, 687, 400); // rows 100 high
        return list;
    }
    // Asks first and then drops, as a drag would; y is the height within the list and picks the
    // slot. A failed ASSERT leaves just this helper, and the test goes on after the call.
    void drop (MixerSourceList& list, MixerSourceListItem& row, int y)
    {
        ASSERT_TRUE (list.isInterestedInDragSource ({ "mixerSourceListItem", &row, { 10, y } }));
        list.itemDropped ({ "mixerSourceListItem", &row, { 10, y } });
    }

    MixerSourceList::Sources sources;
    Strip strip;
    Pane pane;
    std::shared_ptr<SourceNameList> names = std::make_shared<SourceNameList>();
};
} // namespace

TEST (AudioSourceVolumeHandler, AControlTakesTheCurrentVolumeAndMuteAtOnceAndANameHoldsOneControl)
{
    AudioSourceVolumeHandler handler;
    Control first, second, other;
    // No control is registered yet: the handler keeps 0.3 and the mute and hands both to the first
    // control when it joins, without a second apply.
    handler.apply (0.3f, true);
    handler.addVolumeControl ("Player", &first);
    EXPECT_EQ (first.volume, 0.3f);
    EXPECT_TRUE (first.muted);
    handler.addVolumeControl ("Player", &second);
    handler.addVolumeControl ("Speakers", &other);
    // Three controls came in under two names, so two entries remain.
    EXPECT_EQ (handler.size(), 2u);
    handler.apply (0.7f, false);
    EXPECT_EQ (first.volume, 0.3f) << "the replaced control hears no more";
    EXPECT_EQ (second.volume, 0.7f);
    EXPECT_FALSE (other.muted);
    handler.removeVolumeControl ("Speakers");
    // Speakers was removed before this mute and keeps the unmuted state of the last apply, while
    // Player still follows.
    handler.setMute (true);
    EXPECT_FALSE (other.muted);
    EXPECT_TRUE (second.muted);
}

TEST (AudioSourceVolumeHandler, AMuteAloneLeavesTheVolumesAndAClearedHandlerForgetsItsControls)
{
    AudioSourceVolumeHandler handler;
    Control mic, studio;
    handler.addVolumeControl ("Mic", &mic);
    handler.addVolumeControl ("Studio", &studio);
    // Set on the field itself, past setVolume, so neither the handler nor the counter hears of it.
    // Were the mute to write the handler's own volume as well, 0.4 would be lost.
    mic.volume = 0.4f; // the user's level since
    const int sets = mic.sets;
    handler.pushMute (true);
    EXPECT_TRUE (handler.getMute() && mic.muted && studio.muted);
    EXPECT_EQ (mic.sets, sets) << "no volume written";
    EXPECT_EQ (mic.volume, 0.4f);
    EXPECT_EQ (handler.find ("Studio"), &studio);
    EXPECT_EQ (handler.find ("Line In"), nullptr);
    handler.clear();
    // An unmute after the clear: it would reach a control that is still registered, so both
    // staying muted proves they were dropped.
    handler.pushMute (false);
    EXPECT_TRUE (mic.muted && studio.muted) << "the controls were let go";
    EXPECT_EQ (handler.size(), 0u);
}

TEST_F (MixSourceList, RowsFollowStoredPlacesAndPlacesOutsideOneToNAreOrderedAndRenumbered)
{
    sources = { source ("C", 3), source ("A", 1), source ("B", 2) };
    auto list = make();
    EXPECT_EQ (rowNames (*list), (Names { "A", "B", "C" }));
    // The second row starts one row height down, and its width is the list's 687 less 2.
    EXPECT_EQ (list->getItems()[1]->getBounds(), juce::Rectangle<int> (0, 100, 685, 100));
    ASSERT_EQ (pane.lists.size(), 1u);
    EXPECT_TRUE (pane.lists[0].empty()) << "no row is connected yet";

    // Sorting by place gives W (-1), Y (2), Z (2), X (7). The two with place 2 keep the order they
    // were stored in. The numbers 1 to 4 are then written back into the records, and the vector
    // itself takes the new order.
    sources = { source ("X", 7), source ("Y", 2), source ("Z", 2), source ("W", -1) };
    auto broken = make();
    EXPECT_EQ (rowNames (*broken), (Names { "W", "Y", "Z", "X" }));
    EXPECT_EQ (places (sources), (std::vector<std::pair<juce::String, int>> { { "W", 1 }, { "Y", 2 }, { "Z", 3 }, { "X", 4 } }));
}

TEST_F (MixSourceList, DropsOnTheUpperHalfGoBeforeOnTheLowerAfterAndBelowTheRowsAtTheEnd)
{
    sources = { source ("A", 1), source ("B", 2), source ("C", 3), source ("D", 4) };
    auto list = make();
    // Looks the row up by name at each call, since a drop changes its position in the list.
    auto row = [&] (const juce::String& name) -> MixerSourceListItem& { return *list->findItem (name); };

    drop (*list, row ("D"), 130); // upper half of B
    EXPECT_EQ (rowNames (*list), (Names { "A", "D", "B", "C" }));
    // The rows now lie as A 0, D 100, B 200, C 300, so 370 falls past C's middle at 350 and A goes
    // behind C.
    drop (*list, row ("A"), 370); // lower half of C
    EXPECT_EQ (rowNames (*list), (Names { "D", "B", "C", "A" }));
    drop (*list, row ("D"), 450); // below the rows
    EXPECT_EQ (rowNames (*list), (Names { "B", "C", "A", "D" }));
    EXPECT_EQ (places (sources), (std::vector<std::pair<juce::String, int>> { { "B", 1 }, { "C", 2 }, { "A", 3 }, { "D", 4 } }));
    EXPECT_EQ (strip.reorders, 3);
    EXPECT_EQ (list->getItems()[3]->getY(), 300);

    // A second list with a single row. Its sources are declared first because the list points to
    // them and must be gone before they are.
    MixerSourceList::Sources others { source ("A", 1) };
    MixerSourceList single (&others, &strip, nullptr, &pane, names);
    EXPECT_FALSE (single.isInterestedInDragSource ({ "mixerSourceListItem", &row ("B"), { 0, 0 } })) << "a row of another fader";
    single.itemDropped ({ "mixerSourceListItem", single.getItems()[0].get(), { 0, 0 } });
    EXPECT_EQ (strip.reorders, 3) << "one row is not reordered";
}

TEST_F (MixSourceList, TheMenuRemovesOrResetsAndTypingTheInternalNameBackResetsToo)
{
    sources = { source ("Player", 1), source ("Speakers", 2, AudioSourceType::OutputDevice) };
    auto list = make();
    list->setConnectivity ({ "Player" }, true);
    EXPECT_EQ (pane.lists.back(), (Names { "Player" }));
    // Both references hold until the row is removed further down; nothing reads them after that.
    auto& row = *list->findItem ("Player");
    auto& label = MixerSourceListItemTestAccess::label (row);

    const auto menuTexts = [&] {
        Names texts;
        // Builds the menu without opening it, and anew at each call, because the reset entry
        // depends on whether the row has a display name of its own at that moment.
        const auto menu = row.buildContextMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.push_back (it.getItem().text);
        return texts;
    };
    EXPECT_EQ (menuTexts(), (Names { "Remove Source" }));

    // The label's own editor is opened and then closed with false, which keeps the typed text
    // instead of discarding it, so the rename takes the path of a user's typing.
    label.showEditor();
    label.getCurrentTextEditor()->setText ("Music app");
    label.hideEditor (false);
    EXPECT_EQ (row.getDisplayName(), "Music app");
    EXPECT_EQ (names->getDisplayName ("Player"), "Music app");
    EXPECT_EQ (row.getTooltip(), "Player");
    // The strip is told the internal name and not the typed one, as that is the key under which
    // the display name is kept.
    EXPECT_EQ (strip.renamed, Names { "Player" });
    EXPECT_EQ (menuTexts(), (Names { "Remove Source", "Reset Source Name" }));

    label.showEditor();
    label.getCurrentTextEditor()->setText ("Player");
    label.hideEditor (false);
    EXPECT_EQ (names->getDisplayName ("Player"), "Player");
    EXPECT_TRUE (row.getTooltip().isEmpty());
    EXPECT_EQ (menuTexts(), (Names { "Remove Source" }));

    label.showEditor();
    label.getCurrentTextEditor()->setText ("Tunes");
    label.hideEditor (false);
    // Called directly with the entry's id and the row, in place of a click in an open menu.
    MixerSourceListItem::contextMenuResult (MixerSourceListItem::resetNameItem, &row);
    EXPECT_EQ (label.getText(), "Player");
    EXPECT_EQ (names->getDisplayName ("Player"), "Player");

    MixerSourceListItem::contextMenuResult (MixerSourceListItem::removeSourceItem, &row);
    EXPECT_EQ (strip.removed, (std::vector<std::pair<juce::String, bool>> { { "Player", true } }));
    EXPECT_EQ (rowNames (*list), Names { "Speakers" });
    EXPECT_TRUE (pane.lists.back().empty());

    // Another fader has taken the source: the row goes and the strip is told with notify false.
    // The next call finds no such row and returns false.
    EXPECT_TRUE (list->removeSourceIfAssigned ("Speakers", 0));
    EXPECT_FALSE (strip.removed.back().second) << "the fader that took it announces it";
    EXPECT_FALSE (list->removeSourceIfAssigned ("Speakers", 1));
}

TEST_F (MixSourceList, AbsentSourcesShowTheRedMarkerInGreyAndMoveBehindThePresentOnes)
{
    sources = { source ("Gone", 1), source ("Player", 2), source ("Listening Device", 3, AudioSourceType::Other) };
    auto list = make();
    // Gone is not named, so it moves from first to last while the other two keep their order.
    // Listening Device is not named either, yet it counts as present while the second argument is
    // true.
    list->setConnectivity ({ "Player" }, true);
    EXPECT_EQ (rowNames (*list), (Names { "Player", "Listening Device", "Gone" }));
    EXPECT_EQ (pane.lists.back(), (Names { "Player", "Listening Device" }));

    auto& gone = *list->findItem ("Gone");
    auto& player = *list->findItem ("Player");
    EXPECT_TRUE (MixerSourceListItemTestAccess::marker (gone).isVisible());
    EXPECT_FALSE (MixerSourceListItemTestAccess::marker (player).isVisible());
    EXPECT_EQ (MixerSourceListItemTestAccess::label (gone).findColour (juce::Label::textColourId), juce::Colour (0xff74717a));
    EXPECT_EQ (MixerSourceListItemTestAccess::label (player).findColour (juce::Label::textColourId), juce::Colour (0xffa5a2a9));
    const auto image = renderComponent (*list, 687, 400);
    saveSnapshot (image, "mix_source_list");
    int red = 0;
    // Gone is now the third row, at 200 to 299, and the scan covers its first 80 pixels. Just
    // exact matches count, so blended edge pixels are left out; more than 100 of the 8000 scanned
    // are asked for.
    for (int y = 200; y < 300; ++y)
        for (int x = 0; x < 80; ++x)
            red += image.getPixelAt (x, y) == juce::Colour (0xffdb363d) ? 1 : 0;
    EXPECT_GT (red, 100) << "the marker on the absent row";

    list->setConnectivity ({}, false);
    EXPECT_TRUE (pane.lists.back().empty()) << "with no sources at all, the listening device is absent too";
    list->setLookAndFeel (nullptr);
}
