// The assignments-and-routing panel a mixer page shows beside its knobs, with its assignments
// page: tabs and their depth, the routing table's sideways scrolling, the columns of the
// assignments page, the Studio link's channel mode and the second computer's applications. Over
// the plug-in in the simulated audio server, a scratch settings file and the manual clock.
#include "HubFixture.h"

#include "common/SettingsFile.h"
#include "mixer/SourceNameList.h"
#include "mixerpages/MixScreenAssignmentsAndRouting.h"
#include "support/LayoutCheck.h"
#include "systemaudio/SystemAudioControl.h"

using namespace olvex::test;
using K = olvexMixerKnobTypes;

namespace
{
// Stands in for both knob interfaces, which is why the fixture hands &knobs to the panel twice.
// The red part is 16 times the knob's number, so each of the numbers 0 to 15 gets a colour of its
// own and a test can tell from a colour which knob it was made for. The cast to eight bits wraps
// at 16, where red is 0 again.
struct PageKnobs : IVisibleMixerKnobListProvider, IMixScreenColourProvider
{
    juce::Colour getColourForKnob (K type) override { return juce::Colour ((juce::uint8) (16 * (int) type), 0x20, 0x30); }
};

class AssignmentsAndRouting : public PagesOverTheHub
{
protected:
    // Builds a panel with a fresh model each time; the fixture's model pointer moves on to the
    // newest one. The size is set last, so the first real layout already knows the routing
    // columns.
    std::unique_ptr<MixScreenAssignmentsAndRouting> panelFor (HardwareType type, int w = 1000, int h = 300)
    {
        model = std::make_shared<MixerData> (type);
        auto panel = std::make_unique<MixScreenAssignmentsAndRouting> (&look, nullptr, model, type, nullptr, names, &knobs, nullptr,
                                                                       nullptr, facade, &knobs, nullptr, nullptr);
        // The routing table gets its columns from outside the panel, so the fixture adds one per
        // strip of the model. The listening device is left out and has no column in these tests.
        for (auto& fader : model->faders)
            if (fader->tolvanKnobType != K::ListeningDevice)
                panel->getRoutingTable()->addColumn (fader->tolvanKnobType);
        panel->setSize (w, h);
        return panel;
    }

    // Collects label and box channel by channel, in the order label 0, box 0, label 1, box 1, so
    // the result can be compared with a plain array. It reads each component's own visible flag,
    // not whether it is on screen, and so works for a panel that has no window.
    static juce::Array<juce::Component*> shownOf (StudioOutgoingLinkAssignments& link, bool shown)
    {
        juce::Array<juce::Component*> found;
        // The casts give both entries of the inner list one type; without them the braced list of
        // a label pointer and a combo box pointer would not compile.
        for (int channel = 0; channel < StudioOutgoingLinkAssignments::channelCount; ++channel)
            for (juce::Component* c : { (juce::Component*) &link.getLinkLabel (channel), (juce::Component*) &link.getComboBox (channel) })
                if (c->isVisible() == shown)
                    found.add (c);
        return found;
    }

    std::shared_ptr<SourceNameList> names = std::make_shared<SourceNameList>();
    std::shared_ptr<SystemAudioControl> facade = std::make_shared<SystemAudioControl>();
    std::shared_ptr<MixerData> model;
    PageKnobs knobs;
};
} // namespace

TEST_F (AssignmentsAndRouting, TwoTabsWhoseBarDepthFollowsThePanelsHeightOverTheirContent)
{
    auto panel = panelFor (HardwareType::MixScreen);
    auto& tabs = panel->getTabs();
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ("ASSIGNMENTS", "ROUTING TABLE"));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ (tabs.getCurrentContentComponent(), panel->getAssignmentsPage().get());

    struct Case
    {
        int h, depth;
    };
    // The depths fit the height divided by 7.5 and rounded to the nearest pixel: 300 gives 40, 230
    // gives 30.67 and so 31, 168 gives 22.4 and so 22, 600 gives 80.
    for (auto [h, depth] : { Case { 300, 40 }, Case { 230, 31 }, Case { 168, 22 }, Case { 600, 80 } })
    {
        panel->setSize (1000, h);
        EXPECT_EQ (tabs.getTabBarDepth(), depth) << h;
        EXPECT_EQ (tabs.getBounds(), juce::Rectangle<int> (0, 0, 1000, h));
        // Inside the tabs' outline on the left, ending at their right edge.
        EXPECT_EQ (panel->getAssignmentsPage()->getBounds(), juce::Rectangle<int> (1, depth, 999, h - depth)) << h;
    }
    // The routing view does not lie, unseen, under the assignments.
    EXPECT_FALSE (panel->getRoutingViewport().isVisible());

    // The routing tab lays the panel out anew, the view under the bar.
    panel->setSize (1000, 300);
    // The loop ended at a height of 600, so the panel goes back to 300 first; only then are the
    // bar's 40 and the view's 260 the right numbers. No resized() follows the change of tab: the
    // switch itself has to bring the layout about.
    tabs.setCurrentTabIndex (1);
    EXPECT_EQ (tabs.getCurrentContentComponent(), &panel->getRoutingViewport());
    // isShowing() asks the whole chain of parents up to a desktop window, so it is false for a
    // panel without a window whatever its tab. The second half allows for that case; the bounds
    // and the parent are checked separately below.
    EXPECT_TRUE (panel->getRoutingViewport().isShowing() || ! panel->isShowing());
    EXPECT_EQ (panel->getRoutingViewport().getBounds(), juce::Rectangle<int> (1, 40, 999, 260));
    EXPECT_EQ (panel->getRoutingViewport().getParentComponent(), &tabs);
    EXPECT_EQ (panel->getRoutingTable()->getHeight(), 260);
    tabs.setCurrentTabIndex (0);
    EXPECT_FALSE (panel->getRoutingViewport().isVisible());
}

TEST_F (AssignmentsAndRouting, ManyColumnsScrollSidewaysAndFewFillTheView)
{
    auto panel = panelFor (HardwareType::MixScreen, 900, 300);
    panel->getTabs().setCurrentTabIndex (1);
    auto& view = panel->getRoutingViewport();
    auto& table = *panel->getRoutingTable();
    // Walks over a copy of the column list, because removeColumn() changes the table's own list
    // while the loop runs.
    for (auto& [kind, label] : std::vector (table.getColumns()))
        table.removeColumn (kind);

    // Twenty columns from 17 knob numbers: the last three turns give 0, 1 and 2 a second time. The
    // table has to keep such repeats as columns of their own, or the width expected below would
    // not come out.
    for (int i = 0; i < 20; ++i)
        table.addColumn ((K) (i % 17));
    // Adding columns does not change the panel's size, so the layout is asked for by hand before
    // the table's width is read.
    panel->resized();
    // 260 high: cells of int((260 / 8.5 x 1.3 + 0.5) x 2.6 + 0.5) = 105, 44.5 of them.
    EXPECT_EQ (table.getWidth(), 4673);
    // 105 x 44.5 is 4672.5, which the table rounds up to 4673. That is several times the 900 of
    // the panel, so the view has to scroll.
    EXPECT_GT (table.getWidth(), view.getMaximumVisibleWidth());
    EXPECT_TRUE (view.isHorizontalScrollBarShown());
    EXPECT_FALSE (view.isVerticalScrollBarShown());
    // The table keeps the full 260, which is 300 less the 40 of the tab bar, also while the
    // horizontal bar is shown, and that must not bring up a vertical bar.
    EXPECT_EQ (table.getHeight(), 260);
    // 2000 lies well inside the scrolling range, which ends near 4673 - 900 = 3773, so the view
    // takes the position as it is.
    view.setViewPosition (2000, 0);
    panel->setSize (900, 300);
    // The size set above is the one the panel already has, and JUCE does not call resized() for an
    // unchanged size. This call makes sure that a layout really runs before the position is
    // compared.
    panel->resized();
    EXPECT_EQ (view.getViewPositionX(), 2000) << "a new layout keeps the scroll position";
    saveSnapshot (renderComponent (*panel, 900, 300), "assignments_and_routing_20_columns");

    // The last column is looked up anew on each turn, since the list shrinks. One call has to take
    // away one entry only, even where a kind is there twice: 20 less 18 must leave 2.
    for (int i = 0; i < 18; ++i)
        table.removeColumn (table.getColumns().back().first);
    ASSERT_EQ (table.getColumns().size(), 2u);
    panel->resized();
    // Two columns need less than the view offers, so the table is stretched to its width. Nothing
    // is left to scroll then, and the former position of 2000 has to fall back to 0.
    EXPECT_EQ (table.getWidth(), view.getMaximumVisibleWidth());
    EXPECT_EQ (view.getViewPositionX(), 0);
}

TEST_F (AssignmentsAndRouting, BothTabsReadWithoutOverlapsOrCutTextsAtThePagesSizes)
{
    // The chat row's options button sits over the end of its name cell by design; the framework's
    // tab bar keeps an empty layer under its buttons.
    const LayoutRules rules { { { "rownameLabel", "MixerKnobUIMenu", "options over the name cell" }, { "BehindFrontTabComp", "*", "tab bar layer" } },
                              {} };
    // The panel's sizes in the window: 1400 x 750 with the drawer open and closed, 960 x 700.
    const juce::Point<int> sizes[] { { 1058, 244 }, { 1332, 244 }, { 1058, 224 } };
    // A Studio's page shows all three assignment columns, the middle one included, so it has the
    // most components that could collide.
    auto panel = panelFor (HardwareType::Studio);
    // The warning button is switched on by hand, so that the search covers the default device
    // panel with the button taking up its room.
    panel->getAssignmentsPage()->getDefaultDevicePanel()->getWarningButton().setVisible (true);
    for (int tab : { 0, 1 })
    {
        panel->getTabs().setCurrentTabIndex (tab);
        for (auto size : sizes)
        {
            panel->setSize (size.x, size.y);
            // Comparing with an empty list, not just testing for emptiness, lets a failure print
            // the faults that were found.
            EXPECT_EQ (findLayoutFaults (*panel, rules), std::vector<juce::String>()) << "tab " << tab << " at " << size.x << " x " << size.y;
        }
    }
}

TEST_F (AssignmentsAndRouting, TheAssignmentsPageHasThreeColumnsWhoseMiddleOneOnlyAStudioShows)
{
    struct Case
    {
        HardwareType type;
        int width, column;
        bool linkShown;
    };
    // The page is one pixel narrower than the panel because of the tabs' outline. A column is a
    // third of it, up to 250: 600 / 3 = 200 and 451 / 3 = 150, while at 999 the third of 333 is
    // cut to 250.
    for (auto [type, width, column, linkShown] : { Case { HardwareType::MixScreen, 1000, 250, false },
                                                   Case { HardwareType::Studio, 1000, 250, true },
                                                   Case { HardwareType::Mic, 601, 200, false },
                                                   Case { HardwareType::Studio, 452, 150, true } })
    {
        auto panel = panelFor (type, width, 300);
        auto& page = *panel->getAssignmentsPage();
        const int h = 300 - MixScreenAssignmentsAndRouting::tabDepthFor (300);
        EXPECT_EQ (page.getDefaultDevicePanel()->getBounds(), juce::Rectangle<int> (0, 0, column, h)) << width;
        // One pixel stays free between neighbouring columns, hence column + 1 here and 2 x column
        // + 2 for the third. The middle panel has these bounds also when it is hidden, so the
        // third column does not move up on devices without a link.
        EXPECT_EQ (page.getLinkPanel()->getBounds(), juce::Rectangle<int> (column + 1, 0, column, h)) << width;
        EXPECT_EQ (page.getAppAssignmentsPanel()->getBounds(), juce::Rectangle<int> (2 * column + 2, 0, column, h)) << width;
        EXPECT_EQ (page.getLinkPanel()->isVisible(), linkShown) << width;
        EXPECT_TRUE (page.getDefaultDevicePanel()->isVisible() && page.getAppAssignmentsPanel()->isVisible());
        if (type == HardwareType::Studio && width == 1000)
            saveSnapshot (renderComponent (*panel, width, 300), "assignments_and_routing_studio_assignments");
        // The tab is switched only after all checks of the assignments page; the panel is thrown
        // away at the end of the turn, so nothing has to be switched back.
        if (type == HardwareType::MixScreen)
        {
            saveSnapshot (renderComponent (*panel, width, 300), "assignments_and_routing_assignments");
            panel->getTabs().setCurrentTabIndex (1);
            saveSnapshot (renderComponent (*panel, width, 300), "assignments_and_routing_routing_table");
        }
    }
}

TEST_F (AssignmentsAndRouting, AChannelModeChangeShowsLinkOutputsTwoToFourOnlyInFourChannelMode)
{
    auto panel = panelFor (HardwareType::Studio);
    auto& link = *panel->getAssignmentsPage()->getLinkPanel();
    // Label first, then box, the order in which shownOf() collects them; juce::Array compares
    // element by element.
    const auto linkOne = juce::Array<juce::Component*> { &link.getLinkLabel (0), &link.getComboBox (0) };

    // Writing the setting alone is not what the test relies on: each change is followed by
    // driverProfileChanged(), which makes the panel apply it.
    SettingsFile::set ("secondPCisfourChannel", true);
    panel->driverProfileChanged();
    EXPECT_EQ (shownOf (link, false).size(), 0);

    // Removing the key tests the default. A missing setting has to act like the false written
    // further down.
    SettingsFile::remove ("secondPCisfourChannel");
    panel->driverProfileChanged();
    EXPECT_EQ (shownOf (link, true), linkOne) << "without the setting only link 1 stays";
    EXPECT_TRUE (link.isTimerRunning()) << "the choice boxes' texts are refreshed later";
    // What is visible changes at once, but the boxes' texts wait for a timer. Moving the manual
    // clock by exactly the delay fires it, and it must stop itself afterwards.
    clock.advance (StudioOutgoingLinkAssignments::applyDelayMs);
    EXPECT_FALSE (link.isTimerRunning());

    SettingsFile::set ("secondPCisfourChannel", false);
    panel->driverProfileChanged();
    EXPECT_EQ (shownOf (link, true), linkOne);
}

TEST_F (AssignmentsAndRouting, TheSecondComputersApplicationsKeepOneRowEachOnTheirLinkInputs)
{
    auto panel = panelFor (HardwareType::Studio);
    auto& list = *panel->getAssignmentsPage()->getAppAssignmentsPanel();
    // Turns the list into a map from name to knob. A map would silently swallow a second row of
    // the same name, so the count is checked before each entry is written.
    auto rows = [&] {
        std::map<juce::String, K> shown;
        for (auto& row : list.getSecondComputerRows())
        {
            EXPECT_EQ (shown.count (row->getItemName()), 0u) << "one row per application: " << row->getItemName();
            EXPECT_TRUE (row->isThisItemASecondPCApp());
            shown[row->getItemName()] = row->getKnobType();
        }
        return shown;
    };

    struct Case
    {
        const char* what;
        std::map<juce::String, int> channels;
        std::vector<juce::String> names;
        std::map<juce::String, K> expected;
    };
    // The cases run in this order on one panel, and each starts from the rows the one before left
    // behind. Chat gets channel 4 in the first and still has Link In 4 in the second, where its
    // channel is 0; Game moves to Link In 2 in the second and keeps it in the third, where only
    // its name is listed. Reordering the cases would change what is expected.
    const std::vector<Case> cases {
        { "new rows: a link channel gives its Link In, none or channel 0 no knob; OLVEX never; one row for both",
          { { "Game", 1 }, { "Chat", 4 }, { "Notes", 0 }, { "OLVEX", 2 }, { "Both", 3 } },
          { "Both", "Radio", "OLVEX" },
          { { "Game", K::LinkIn1 }, { "Chat", K::LinkIn4 }, { "Notes", K::NotApplicable }, { "Both", K::LinkIn3 }, { "Radio", K::NotApplicable } } },
        { "a known row takes a new channel, keeps its knob for channel 0 or 5, and the unnamed go",
          { { "Game", 2 }, { "Chat", 0 }, { "Both", 5 } },
          { "Radio" },
          { { "Game", K::LinkIn2 }, { "Chat", K::LinkIn4 }, { "Both", K::LinkIn3 }, { "Radio", K::NotApplicable } } },
        { "a name only in the list keeps its row and knob", { { "Radio", 1 } }, { "Game" }, { { "Radio", K::LinkIn1 }, { "Game", K::LinkIn2 } } },
        { "the link stopped answering: every row goes", {}, {}, {} },
    };
    // The first link's text carries no number. The lookup uses at(), so a row with a knob outside
    // these four throws and fails the test instead of comparing with an empty text.
    const std::map<K, juce::String> linkTexts {
        { K::LinkIn1, "Link In" }, { K::LinkIn2, "Link 2 In" }, { K::LinkIn3, "Link 3 In" }, { K::LinkIn4, "Link 4 In" }
    };
    for (auto& c : cases)
    {
        panel->setLinkAppAssignmentInfo (c.channels, c.names);
        EXPECT_EQ (rows(), c.expected) << c.what;
        for (auto& row : list.getSecondComputerRows())
            if (row->getKnobType() != K::NotApplicable)
            {
                // The name is drawn in the knob's colour at an alpha of 0xcc, 204 of 255 or 80 per
                // cent. Rows without a knob are skipped, as they have no link colour to compare.
                EXPECT_EQ (row->getNameLabel().findColour (juce::Label::textColourId),
                           knobs.getColourForKnob (row->getKnobType()).withAlpha ((juce::uint8) 0xcc))
                    << c.what << ": " << row->getItemName();
                EXPECT_EQ (row->getKnobLabel().getText(), linkTexts.at (row->getKnobType()));
            }
    }
    // The names outlive their rows: the last case emptied the list, yet all five are still
    // registered. Their order is that of the first case, first the channel map in its sorted
    // order, then Radio from the name list; OLVEX is not among them.
    juce::StringArray registered;
    for (auto& pair : names->getPairs())
        registered.add (pair.internalName);
    EXPECT_EQ (registered, juce::StringArray ({ "Both", "Chat", "Game", "Notes", "Radio" })) << "new rows are registered as sources, once";
}
