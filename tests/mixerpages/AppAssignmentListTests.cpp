// The application list with its detection, the combo box rebuilt on opening, the add-source tile
// and the assignments tabs: over a scripted detection service and application discovery, on the
// manual clock.
#include "../mixer/AppAssignmentsTestSupport.h"
#include "MixerPagesTestSupport.h"

#include "mixerpages/AddMixerComponent.h"
#include "mixerpages/AudioApplicationDetectionThread.h"
#include "mixerpages/DynamicContentsComboBox.h"
#include "mixerpages/MixScreenAppAssignmentsUI.h"

using namespace olvex::test;
using K = olvexMixerKnobTypes;

// Checks how the mixer page's selection widgets turn outside state into rows, menu items and
// callbacks. The scripted service keeps its answers and poll count behind shared pointers, so a
// test can still reach them once the detection side owns the service. The list cases share a
// fixture: makeList builds the list and fills the pointers, then play sets an answer, moves the
// manual clock by one poll interval and pumps messages until the detection polls again. makeList
// must therefore come before play. The remaining cases build their component locally and call its
// methods directly.
struct AudioApplicationDetectionTestAccess
{
    // A running timer means the next poll is armed. Tests wait for this before moving the manual
    // clock, because time advanced earlier would pass with no poll due.
    static bool polling (AudioApplicationDetectionThread& detection) { return detection.isTimerRunning(); }
};

namespace
{
/** The detection's answers, as the test sets them. */
struct ScriptedApplications : IAppDeviceAssignments
{
    // Read at the moment of a poll, so changing the vector through another copy of the pointer
    // changes the next answer. Pointing that copy at a new vector would not.
    std::shared_ptr<std::vector<juce::String>> names = std::make_shared<std::vector<juce::String>>();
    std::shared_ptr<int> polls = std::make_shared<int> (0);

    // Reports success and records nothing; the tests look for an assignment in assignmentService()
    // and the manager instead.
    bool setApplicationAudioOutputToThisOLVEXDevice (const juce::String&, const juce::String&, const juce::String&, bool) override
    {
        return true;
    }
    void olvexAppSetToDefaultDevices (bool) override {}
    void setApplicationAudioOutputToThisDevice (const juce::String&, const juce::String&, bool) override {}
    std::vector<juce::String> getApplicationDisplayNames() override
    {
        // Counted before answering, which lets a test tell "polled and found no change" from "not
        // polled".
        ++*polls;
        return *names;
    }
};

struct Deliveries : AudioApplicationDetectionThread::Listener
{
    // One entry per delivery, so a delivered empty list differs from no delivery at all.
    std::vector<std::vector<juce::String>> lists;
    // Does not wake the detection, unlike the real list, so the test decides when polling resumes.
    void setNewAudioAppList (std::vector<juce::String> list) override { lists.push_back (std::move (list)); }
};

struct PageKnobs : IVisibleMixerKnobListProvider, IMixScreenColourProvider
{
    // Deliberately not in numeric order: the row menu is expected to keep this order, with the
    // knob's value as the item id (3, 4, 1, 5, 8).
    std::vector<K> knobs { K::Chat, K::Music, K::Mic, K::Game, K::Aux1 };
    std::vector<K> getListOfAvailableKnobs() override { return knobs; }
    // Music has a colour of its own, so a row coloured by its knob can be told from one that took
    // another knob's colour.
    juce::Colour getColourForKnob (K type) override { return type == K::Music ? juce::Colour (0xff3080ff) : juce::Colour (0xffe08020); }
};

// Flattens a menu to id, text and enabled state in display order. Headings are included, with id
// 0, and submenus are not entered.
std::vector<std::tuple<int, juce::String, bool>> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<std::tuple<int, juce::String, bool>> items;
    // The iterator starts before the first item, so next() has to succeed before getItem() is
    // read.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.emplace_back (it.getItem().itemID, it.getItem().text, it.getItem().isEnabled);
    return items;
}

class AppListTest : public MixerPagesTest
{
protected:
    void SetUp() override
    {
        MixerPagesTest::SetUp();
        // Cleared here and again in TearDown, so that assignments made by one test do not show up
        // in another.
        resetAssignmentService();
        manager = std::make_shared<MixerAppAssignmentsManager> (HardwareType::MixScreen, names, nullptr, std::make_shared<SoftwareManager>());
        // The manager and the facade get the same fake sessions, so changing one output in a test
        // is seen by whichever of them is asked.
        MixerAppAssignmentsManagerTestAccess::useDiscovery (*manager, sessions);
        manager->addListener (&heard);
        facade->audioSessionDiscovery = sessions;
    }
    void TearDown() override
    {
        // The list goes first: it holds raw pointers to the look and the page and shares the
        // manager. The manager follows while its listener, heard, still exists.
        list.reset();
        manager.reset();
        resetAssignmentService();
        MixerPagesTest::TearDown();
    }

    MixScreenAppAssignmentsUI& makeList()
    {
        auto service = std::make_unique<ScriptedApplications>();
        // Both pointers are copied before the service is moved into the list; afterwards the local
        // unique_ptr is null.
        detected = service->names;
        polls = service->polls;
        // The page is passed twice because it implements both provider interfaces, the knob list
        // and the colours.
        list = std::make_unique<MixScreenAppAssignmentsUI> (&look, nullptr, names, &page, manager, facade, &page, std::move (service));
        list->setSize (240, 480);
        return *list;
    }

    /** The applications the next poll finds, delivered to the list. */
    void play (std::vector<juce::String> applications)
    {
        *detected = std::move (applications);
        // Taken before the clock moves, so the check below proves that one interval causes exactly
        // one poll. A failed ASSERT in this helper leaves only the helper; the calling test
        // carries on.
        const int before = *polls;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return AudioApplicationDetectionTestAccess::polling (list->getDetection()); }))
            << "the detection armed its poll";
        clock.advance (AudioApplicationDetectionThread::pollIntervalMs);
        ASSERT_EQ (*polls, before + 1);
        // After a changed answer the detection stays parked until the list wakes it, so a running
        // timer here means the rows are already up to date.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return AudioApplicationDetectionTestAccess::polling (list->getDetection()); }))
            << "the list handled the delivery and woke the detection";
    }

    std::vector<juce::String> rowNames() const
    {
        std::vector<juce::String> shown;
        for (auto& row : list->getRows())
            shown.push_back (row->getItemName());
        return shown;
    }

    std::shared_ptr<SourceNameList> names = std::make_shared<SourceNameList>();
    std::shared_ptr<FakeSessions> sessions = std::make_shared<FakeSessions>();
    std::shared_ptr<SystemAudioControl> facade = std::make_shared<SystemAudioControl>();
    std::shared_ptr<MixerAppAssignmentsManager> manager;
    HeardAssignments heard;
    PageKnobs page;
    std::shared_ptr<std::vector<juce::String>> detected;
    std::shared_ptr<int> polls;
    std::unique_ptr<MixScreenAppAssignmentsUI> list;
};
} // namespace

//==============================================================================
TEST_F (MixerPagesTest, TheDetectionDeliversOnlyChangesAndWaitsForTheListsWakeUp)
{
    // Declared before the detection, so the listener outlives the thread that reports to it.
    Deliveries heardLists;
    auto service = std::make_unique<ScriptedApplications>();
    auto answers = service->names;
    auto polls = service->polls;
    AudioApplicationDetectionThread detection (&heardLists, std::move (service));
    detection.startThread();
    auto armed = [&] { return runMessageLoopUntil ([&] { return AudioApplicationDetectionTestAccess::polling (detection); }); };

    ASSERT_TRUE (armed());
    // The first answer is empty and so is the detection's starting state, hence no delivery.
    clock.advance (AudioApplicationDetectionThread::pollIntervalMs);
    ASSERT_TRUE (armed()) << "an unchanged (empty) answer: polled again";
    EXPECT_TRUE (heardLists.lists.empty());

    *answers = { "Player", "Tuner" };
    clock.advance (AudioApplicationDetectionThread::pollIntervalMs);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return heardLists.lists.size() == 1; }));
    EXPECT_EQ (heardLists.lists[0], (std::vector<juce::String> { "Player", "Tuner" }));
    // Gives a wrongly re-armed timer real time to start. Ten intervals would then raise the count
    // above 2, which is one poll for the empty answer and one for the pair.
    pumpMessageLoop (30);
    clock.advance (10 * AudioApplicationDetectionThread::pollIntervalMs);
    EXPECT_EQ (*polls, 2) << "parked until the listener wakes it";

    detection.wakeUp();
    ASSERT_TRUE (armed());
    *answers = { "Tuner", "Player" };
    clock.advance (AudioApplicationDetectionThread::pollIntervalMs);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return heardLists.lists.size() == 2; })) << "a new order is a change";
    // Needed after this delivery too: one wake-up covers polling up to the next change, not beyond
    // it.
    detection.wakeUp();
    ASSERT_TRUE (armed());
    *answers = {};
    clock.advance (AudioApplicationDetectionThread::pollIntervalMs);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return heardLists.lists.size() == 3; }));
    EXPECT_TRUE (heardLists.lists[2].empty()) << "empty after non-empty is delivered";
}

TEST_F (AppListTest, OneRowPerAudibleApplicationLabelledByItsChannelOrItsOutput)
{
    // Assigned before the list exists, so Player arrives as a known application while Newcomer and
    // Linked are unassigned.
    manager->setAssignment ("Player", K::Music);
    sessions->outputs["Newcomer"] = "Game";
    makeList();
    // Drops what the assignment above may have reported, leaving only events caused by the
    // delivery.
    heard.events.clear();
    // Five names give three rows: OLVEX itself and the second Player are left out, and the first
    // occurrences keep their order.
    play ({ "Player", "OLVEX", "Newcomer", "Player", "Linked" });
    EXPECT_EQ (rowNames(), (std::vector<juce::String> { "Player", "Newcomer", "Linked" }));
    EXPECT_EQ (heard.of ("started"), (std::vector<juce::String> { "Player", "Newcomer", "Linked" }));
    EXPECT_EQ (heard.of ("changed"), (std::vector<juce::String> { "Player" })) << "re-told for the known one";
    EXPECT_EQ (list->getRows()[0]->getKnobLabel().getText(), "Music");
    // The knob's colour 0xff3080ff with its alpha lowered to 0xcc. The unassigned row below has a
    // fixed grey instead.
    EXPECT_EQ (list->getRows()[0]->getNameLabel().findColour (juce::Label::textColourId), juce::Colour (0xcc3080ff));
    EXPECT_EQ (list->getRows()[1]->getKnobLabel().getText(), "Game") << "unassigned: the output it plays to";
    EXPECT_EQ (list->getRows()[1]->getNameLabel().findColour (juce::Label::textColourId), juce::Colour (0xff7b797f));
    EXPECT_EQ (list->getRows()[1]->getY(), list->getRows()[0]->getBottom());

    // Within a second an unassigned row shows where it plays now.
    sessions->outputs["Newcomer"] = "Chat";
    // Only the clock moves, with no new application list, so the label must come from the row's
    // own refresh.
    clock.advance (MixScreenAppAssignmentListItem::refreshIntervalMs);
    EXPECT_EQ (list->getRows()[1]->getKnobLabel().getText(), "Chat");

    heard.events.clear();
    play ({ "Linked" });
    EXPECT_EQ (rowNames(), (std::vector<juce::String> { "Linked" }));
    // Linked is in both lists, so it keeps its row and is not reported as stopped.
    EXPECT_EQ (heard.of ("stopped"), (std::vector<juce::String> { "Player", "Newcomer" }));

    // Covers the irregular labels: both hardware kinds read the same, the first link has no number
    // while the fourth does, and kinds without a label give an empty string.
    const std::pair<K, const char*> labels[] = { { K::Mic, "Mic" }, { K::ListeningDevice, "Listening Device" }, { K::Aux1, "Aux 1" }, { K::Aux2, "Aux 2" }, { K::Hardware, "Hardware" }, { K::Hardware2, "Hardware" }, { K::LinkIn1, "Link In" }, { K::LinkIn4, "Link 4 In" }, { K::OlvexMic, "" }, { K::NotApplicable, "" } };
    for (auto [type, label] : labels)
        EXPECT_EQ (MixScreenAppAssignmentListItem::fixedKnobLabel (type), label) << (int) type;
}

TEST_F (AppListTest, TheMenuAssignsThroughTheServiceAndTheManagerAndResetsTheName)
{
    makeList();
    play ({ "Player" });
    auto& row = *list->getRows()[0];
    // The heading has id 0, the same value a dismissed menu returns, so it can never count as a
    // choice.
    EXPECT_EQ (itemsOf (row.buildMenu()), (std::vector<std::tuple<int, juce::String, bool>> {
                                              { 0, "ASSIGN TO:", true }, { 3, "Chat", true }, { 4, "Music", true }, { 1, "", true }, { 5, "Game", true }, { 8, "Aux 1", true } }));

    // Feeds the result in directly, without a pop-up on screen. Game has the value 5, which is the
    // channel the service must then report.
    row.menuResult ((int) K::Game);
    EXPECT_EQ (assignmentService().channelOn ("Player", "Mix Screen"), 5);
    EXPECT_EQ (manager->getAssignment ("Player"), K::Game);
    EXPECT_EQ (row.getKnobLabel().getText(), "Game") << "relabelled through the manager";
    row.menuResult (0);
    EXPECT_EQ (manager->getAssignment ("Player"), K::Game) << "dismissed";

    // Renaming: empty restores, another name is stored, the name itself resets.
    row.getNameLabel().setText ("", juce::sendNotificationSync);
    // The synchronous notification runs the row's rename handling inside setText, so the outcome
    // can be read on the next line.
    EXPECT_EQ (row.getNameLabel().getText(), "Player");
    row.getNameLabel().setText ("Tunes", juce::sendNotificationSync);
    EXPECT_EQ (names->getDisplayName ("Player"), "Tunes");
    // While a row is renamed, its tooltip carries the application's own name; after a reset the
    // tooltip is empty again.
    EXPECT_EQ (row.getTooltip(), "Player");
    EXPECT_EQ (std::get<1> (itemsOf (row.buildMenu())[0]), "Reset Source Name");
    // With a custom name stored, the reset entry comes first in the menu, ahead of the heading.
    EXPECT_EQ (std::get<0> (itemsOf (row.buildMenu())[0]), MixScreenAppAssignmentListItem::resetMenuId);
    row.menuResult (MixScreenAppAssignmentListItem::resetMenuId);
    EXPECT_EQ (row.getNameLabel().getText(), "Player");
    EXPECT_EQ (names->getDisplayName ("Player"), "Player");
    EXPECT_EQ (row.getTooltip(), "");
    row.getNameLabel().setText ("Tunes", juce::sendNotificationSync);
    row.getNameLabel().setText ("Player", juce::sendNotificationSync);
    EXPECT_EQ (names->getDisplayName ("Player"), "Player");

    // A result that arrives after its row went is dropped.
    auto handler = row.menuResultHandler();
    // The empty list destroys the row, so the reference `row` dangles from here on and the later
    // checks fetch the row again. The handler taken before must cope with that: the assignment
    // stays Game although Chat was chosen.
    play ({});
    handler ((int) K::Chat);
    EXPECT_EQ (manager->getAssignment ("Player"), K::Game);

    // Rows are what a knob takes as an application.
    play ({ "Player" });
    // Read through the drag-and-drop interface, the view a drop target has of a row.
    IMixScreenAppListDragDropItem& item = *list->getRows()[0];
    EXPECT_EQ (item.getItemName(), "Player");
    EXPECT_FALSE (item.isThisItemASecondPCApp());
    EXPECT_STREQ (MixScreenAppAssignmentListItem::dragDescription, "mixScreenAppListItem");
}

TEST_F (AppListTest, SecondComputerRowsComeUnderTheirOwnHeaderAndNeverReachTheManager)
{
    makeList();
    play ({ "Player" });
    // Six entries make three rows: OLVEX is dropped from both arguments and Remote, present in
    // both, appears once. Channel 7 is outside 1 to 4 and Odd has no earlier label, so it reads as
    // not assigned.
    list->setLinkAppAssignmentInfo ({ { "Remote", 2 }, { "Odd", 7 }, { "OLVEX", 1 } }, { "Quiet", "Remote", "OLVEX" });
    ASSERT_EQ (list->getSecondComputerRows().size(), 3u);
    EXPECT_TRUE (list->getSecondHeader().isVisible());
    EXPECT_EQ (list->getSecondHeader().getText(), "Applications (PC2)");
    // Looks the row up on each call, so no reference to a row is held across the updates below.
    auto label = [&] (size_t i) { return list->getSecondComputerRows()[i]->getKnobLabel().getText(); };
    EXPECT_EQ (list->getSecondComputerRows()[0]->getItemName(), "Odd");
    EXPECT_EQ (label (0), "Not Assigned");
    EXPECT_EQ (label (1), "Link 2 In");
    EXPECT_EQ (label (2), "Not Assigned") << "Quiet";
    EXPECT_TRUE (list->getSecondComputerRows()[0]->isThisItemASecondPCApp());
    // Equivalent to the row starting at or below the header's bottom edge.
    EXPECT_GT (list->getSecondComputerRows()[0]->getY(), list->getSecondHeader().getBottom() - 1);

    // Odd is gone, so Remote moves up to index 0 and Quiet to index 1. Remote's 9 is ignored in
    // favour of its earlier 2, while Quiet takes its new 4.
    list->setLinkAppAssignmentInfo ({ { "Remote", 9 }, { "Quiet", 4 } }, {});
    ASSERT_EQ (list->getSecondComputerRows().size(), 2u);
    EXPECT_EQ (label (0), "Link 2 In") << "a channel outside 1 to 4 keeps the row's";
    EXPECT_EQ (label (1), "Link 4 In");

    // A local assignment under the same name must not relabel the other computer's row.
    manager->setAssignment ("Remote", K::Chat);
    EXPECT_EQ (label (0), "Link 2 In");

    list->setLinkAppAssignmentInfo ({}, {});
    EXPECT_TRUE (list->getSecondComputerRows().empty());
    list->resized();
    EXPECT_FALSE (list->getSecondHeader().isVisible());
}

TEST_F (AppListTest, ListPicture)
{
    // Sets up a picture with assigned and unassigned local rows, plus second-computer rows with
    // and without a link channel.
    manager->setAssignment ("Music", K::Music);
    manager->setAssignment ("Discord", K::Chat);
    sessions->outputs["Browser Helper"] = "System";
    makeList();
    play ({ "Music", "Discord", "Browser Helper" });
    list->setLinkAppAssignmentInfo ({ { "Remote Game", 1 } }, { "Remote Notes" });
    saveSnapshot (renderComponent (*list, 250, 480), "app_assignment_list");
}

//==============================================================================
TEST_F (MixerPagesTest, TheComboBoxRebuildsItsItemsOnOpeningAndKeepsItsText)
{
    std::vector<juce::String> devices { "Voice Chat Mic (OLVEX)", "Voice Chat Mic (Other)", "Studio Mic", "Line In" };
    // The lambda captures the vector by reference, so editing `devices` is enough to change what
    // the next rebuild offers.
    DynamicContentsComboBox combo ("recordingDefaultDevice", [&] { return devices; });
    combo.highlightText = "Voice Chat Mic";
    // Applies to names containing the highlight text: "Voice Chat Mic (Other)" lacks OLVEX and is
    // dropped, while "Studio Mic" and "Line In" stay. Ids are numbered after the filtering, which
    // makes Studio Mic 2.
    combo.requiredText = "OLVEX";

    combo.setText ("Studio Mic", juce::dontSendNotification);
    combo.rebuildItems();
    EXPECT_EQ (itemsOf (*combo.getRootMenu()), (std::vector<std::tuple<int, juce::String, bool>> {
                                                   { 1, "Voice Chat Mic (OLVEX)", true }, { 2, "Studio Mic", true }, { 3, "Line In", true } }));
    // itemsOf does not carry colours, so the first item is read again here.
    juce::PopupMenu::MenuItemIterator first (*combo.getRootMenu());
    ASSERT_TRUE (first.next());
    EXPECT_EQ (first.getItem().colour, juce::Colour (DynamicContentsComboBox::highlightColour));
    EXPECT_EQ (combo.getSelectedId(), 2);
    EXPECT_EQ (combo.getSelectedItemString(), "Studio Mic");

    // Text that matches no item survives the rebuild with selected id 0, so an absent device's
    // name stays on display.
    combo.setText ("Gone Device", juce::dontSendNotification);
    EXPECT_EQ (combo.getSelectedItemString(), "");
    combo.rebuildItems();
    EXPECT_EQ (combo.getText(), "Gone Device");
    EXPECT_EQ (combo.getSelectedId(), 0);

    devices.clear();
    combo.setText ("Select Listening Device", juce::dontSendNotification);
    combo.rebuildItems();
    EXPECT_EQ (combo.getNumItems(), 0);
    EXPECT_EQ (combo.getText(), "Select Listening Device");

    // Opening through the framework notifies no one.
    struct Counting : juce::ComboBox::Listener
    {
        int changes = 0;
        void comboBoxChanged (juce::ComboBox*) override { ++changes; }
    } counting;
    combo.addListener (&counting);
    // The combo's text now matches the second item. Opening must therefore select id 2, which
    // would count as a change if the rebuild notified.
    devices = { "Line In", "Select Listening Device" };
    juce::Component parent;
    parent.setSize (300, 100);
    parent.addAndMakeVisible (combo);
    combo.setBounds (0, 0, 200, 24);
    parent.addToDesktop (0);
    combo.showPopup();
    // Lets an asynchronous change message arrive, since otherwise a count of 0 would prove
    // nothing.
    pumpMessageLoop (50);
    EXPECT_EQ (combo.getSelectedId(), 2);
    EXPECT_EQ (counting.changes, 0);
    juce::PopupMenu::dismissAllActiveMenus();
    // The parent itself is still on the desktop, so one remaining component means the menu window
    // is gone.
    ASSERT_TRUE (runMessageLoopUntil ([] { return juce::Desktop::getInstance().getNumComponents() <= 1; })) << "the pop-up closed";
    // `counting` is destroyed before `combo`, so it has to be unregistered first.
    combo.removeListener (&counting);
}

//==============================================================================
namespace
{
struct PageStatus : AddMixerComponent::Listener
{
    // True means the kind is on the page. For link kinds a missing key differs from false: false
    // lists the kind as available, missing leaves it out of the menu.
    std::map<K, bool> status;
    std::vector<std::pair<K, juce::String>> added;
    void addMixScreenFader (K kind, juce::String name) override { added.emplace_back (kind, name); }
    std::map<K, bool> getMixerStatus() override { return status; }
};
} // namespace

TEST_F (MixerPagesTest, TheAddSourcePopUpOffersTheKindsNotOnThePageAndNamesTheChoice)
{
    AddMixerComponent tile (&look, HardwareType::MixScreen);
    PageStatus page;
    tile.setListener (&page);
    page.status = { { K::Mic, true }, { K::Aux1, true }, { K::Aux2, true }, { K::Chat, false }, { K::LinkIn1, true }, { K::LinkIn3, false } };
    using Items = std::vector<std::tuple<int, juce::String, bool>>;
    // Kinds marked true are listed but disabled, and missing ordinary kinds such as Game are
    // enabled. Hardware is disabled here although it has no entry, because Aux 1 and Aux 2 are
    // both taken; with Aux 1 alone it is enabled again below.
    EXPECT_EQ (itemsOf (tile.buildMenu (page.status)),
               (Items { { 1, "Mic", false }, { 2, "Listening Device", true }, { 5, "Game", true }, { 4, "Music", true }, { 3, "Chat", true }, { 6, "Browser", true }, { 7, "System", true }, { 8, "Aux 1", false }, { 9, "Aux 2", false }, { 10, "Hardware", false }, { 13, "Link In", false }, { 15, "Link 3 In", true } }));
    page.status = { { K::Aux1, true } };
    EXPECT_EQ (std::get<1> (itemsOf (tile.buildMenu (page.status)).back()), "Hardware") << "no link kinds: ends with Hardware";
    EXPECT_TRUE (std::get<2> (itemsOf (tile.buildMenu (page.status)).back()));

    struct Case
    {
        // For choice 10 the kind and the name follow different rules. Aux 1 on the page turns the
        // kind into Hardware2, whereas the name gains its "2" only when Hardware is on the page as
        // well. Hardware without Aux 1 still yields the plain kind and name.
        std::map<K, bool> status;
        int chosen;
        K kind;
        const char* name;
    };
    const Case cases[] = {
        { {}, 10, K::Hardware, "Hardware" },
        { { { K::Aux1, true } }, 10, K::Hardware2, "Hardware" },
        { { { K::Aux1, true }, { K::Hardware, true } }, 10, K::Hardware2, "Hardware 2" },
        { { { K::Hardware, true } }, 10, K::Hardware, "Hardware" },
        { {}, 5, K::Game, "Game" },
        { {}, 2, K::ListeningDevice, "Listening Device" },
        { {}, 14, K::LinkIn2, "Link 2 In" },
    };
    for (auto& c : cases)
    {
        page.status = c.status;
        page.added.clear();
        // Choice 14 is accepted with an empty status, though the menu would not list that link:
        // the handler maps the id without checking what was offered.
        tile.entryChosen (c.chosen);
        ASSERT_EQ (page.added.size(), 1u) << c.chosen;
        EXPECT_EQ (page.added[0], (std::pair<K, juce::String> { c.kind, c.name })) << c.chosen << " " << c.name;
    }
    page.added.clear();
    // Zero is the result of a dismissed menu and must add nothing.
    tile.entryChosen (0);
    EXPECT_TRUE (page.added.empty());

    for (auto [w, h] : { std::pair { 90, 200 }, std::pair { 200, 90 }, std::pair { 45, 45 } })
    {
        tile.setSize (w, h);
        // The side follows the width alone and is truncated: width 90 gives 40, width 200 gives
        // 88. At 90 by 200 the button therefore sits at x 25, y 80.
        const int side = (int) (2.0 * (w / 4.5));
        EXPECT_EQ (tile.getAddButton().getBounds(), juce::Rectangle<int> (w / 2 - side / 2, h / 2 - side / 2, side, side)) << w << "x" << h;
    }
    EXPECT_EQ (tile.getAddButton().getTooltip(), "Add a new source");
    tile.setSize (90, 120);
    saveSnapshot (renderComponent (tile, 90, 120), "add_source_tile");

    // The pop-up on screen.
    juce::Component host;
    host.setSize (200, 400);
    host.addAndMakeVisible (tile);
    host.addToDesktop (0);
    host.setVisible (true);
    page.status = { { K::Mic, true }, { K::Aux1, true }, { K::Aux2, true }, { K::LinkIn1, false } };
    auto& desktop = juce::Desktop::getInstance();
    // Finds a showing top-level window other than the host, searching from the end of the
    // desktop's list; null if there is none.
    auto newWindow = [&]() -> juce::Component* {
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); c != &host && c->isShowing())
                return c;
        return nullptr;
    };
    // A pop-up left from earlier would be mistaken for the new one, so the desktop must be clear
    // before the click.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return newWindow() == nullptr; })) << "earlier pop-ups closed";
    tile.buttonClicked (&tile.getAddButton());
    juce::Component* menu = nullptr;
    // The assignment inside the condition keeps the window that ended the wait, ready for the
    // snapshot.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return (menu = newWindow()) != nullptr; })) << "the pop-up opened";
    saveSnapshot (menu->createComponentSnapshot (menu->getLocalBounds()), "add_source_popup");
    juce::PopupMenu::dismissAllActiveMenus();
    // Lets the dismissal be processed while the tile and its host still exist.
    pumpMessageLoop (20);
}

TEST_F (MixerPagesTest, TheTabsTellTheirPanelOfASwitch)
{
    struct Panel : AssignmentAndRoutingTabComponent::Listener
    {
        std::vector<int> tabs;
        void tabChanged (int index) override { tabs.push_back (index); }
    } panel;
    AssignmentAndRoutingTabComponent tabs (&panel);
    // The final true hands the new content component to the tab component, which deletes it.
    tabs.addTab ("ASSIGNMENTS", juce::Colour (0xff272629), new juce::Component(), true);
    tabs.addTab ("ROUTING TABLE", juce::Colour (0xff272629), new juce::Component(), true);
    // Starting from tab 0 makes both later calls real switches. The clear that follows discards
    // callbacks from the setup.
    tabs.setCurrentTabIndex (0);
    panel.tabs.clear();
    tabs.setCurrentTabIndex (1);
    tabs.setCurrentTabIndex (0);
    EXPECT_EQ (panel.tabs, (std::vector<int> { 1, 0 }));
}
