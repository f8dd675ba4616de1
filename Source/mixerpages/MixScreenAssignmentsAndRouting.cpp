/*
 * Builds the two-tab panel and keeps its parts fitted to its size. The constructor creates the
 * assignments page and the routing table, then hands the page and a viewport around the table to
 * the tabs, which own neither. Size and tab changes both end in resized(), which lays out tabs,
 * page, viewport and table together. Link changes and the second computer's applications go
 * straight to panels inside the page.
 */
#include "MixScreenAssignmentsAndRouting.h"

#include "ui/CustomLookAndFeel.h"

namespace
{
constexpr juce::uint32 background = 0xff272629;
} // namespace

MixScreenAssignmentsAndRouting::MixScreenAssignmentsAndRouting (
    CustomLookAndFeel* look, MixScreenRoutingTable::Listener* routingListener, std::shared_ptr<MixerData> model, HardwareType type,
    juce::DragAndDropContainer* dragContainer, std::shared_ptr<SourceNameList> sourceNames, IMixScreenColourProvider* colours,
    std::shared_ptr<MixerAppAssignmentsManager> manager, MixScreenDefaultDeviceAssignments::Listener* defaultDeviceListener,
    std::shared_ptr<SystemAudioControl> systemAudio, IVisibleMixerKnobListProvider* knobs,
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles, IMixerClockSourceControl* clockSource)
    : mixerData (model)
{
    JUCE_ASSERT_MESSAGE_THREAD
    tabs = std::make_unique<AssignmentAndRoutingTabComponent> (this);

    // Page and table are built before the tabs are filled, because tabChanged() runs resized(),
    // which uses both without a null check.
    assignmentsPage = std::make_shared<MixScreenDefaultDeviceAndAssignments>();
    assignmentsPage->initializeComponents (look, dragContainer, std::move (sourceNames), colours, std::move (manager), type,
                                           defaultDeviceListener, std::move (systemAudio), knobs, std::move (deviceHandles), clockSource);

    routingTable = std::make_shared<MixScreenRoutingTable> (look, routingListener, std::move (model), type);

    // False leaves ownership with routingTable; the viewport only shows it. Only the horizontal
    // bar is enabled, as resized() gives the table the full content height.
    routingViewport.setViewedComponent (routingTable.get(), false);
    routingViewport.setScrollBarsShown (false, true, false, false);
    auto& bar = routingViewport.getHorizontalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff7b797f));
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff23bcba));
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xffffca14));
    // Not a child of this panel: the tabs take it in while its tab is current, so it never lies,
    // unseen, behind the assignments.

    tabs->setColour (juce::TabbedComponent::backgroundColourId, juce::Colour (background));
    tabs->setColour (juce::TabbedComponent::outlineColourId, juce::Colour (0xff000000));
    tabs->setLookAndFeel (look);
    // The last argument keeps the tabs from deleting their contents, which this panel's members
    // own.
    tabs->addTab ("ASSIGNMENTS", juce::Colour (background), assignmentsPage.get(), false);
    tabs->addTab ("ROUTING TABLE", juce::Colour (background), &routingViewport, false);
    auto& tabBar = tabs->getTabbedButtonBar();
    tabBar.setLookAndFeel (look);
    for (int i = 0; i < tabBar.getNumTabs(); ++i)
        tabBar.getTabButton (i)->setLookAndFeel (look);
    tabs->setCurrentTabIndex (0, false);
    addAndMakeVisible (*tabs);
}

// Teardown goes from the outside in: the look is taken off the buttons, bar and tabs, the tabs go
// while their contents still exist, and the viewport lets go of the table before the table's
// pointer is dropped.
MixScreenAssignmentsAndRouting::~MixScreenAssignmentsAndRouting()
{
    JUCE_ASSERT_MESSAGE_THREAD
    mixerData.reset();
    auto& tabBar = tabs->getTabbedButtonBar();
    for (int i = 0; i < tabBar.getNumTabs(); ++i)
        tabBar.getTabButton (i)->setLookAndFeel (nullptr);
    tabBar.setLookAndFeel (nullptr);
    tabs->setLookAndFeel (nullptr);
    tabs.reset();
    routingViewport.setViewedComponent (nullptr, false);
    routingTable.reset();
    assignmentsPage.reset();
}

int MixScreenAssignmentsAndRouting::routingTableWidth (int visibleWidth, int tableHeight, int columnCount) noexcept
{
    // The cell width follows from the height, and the table needs two cells per column plus 4.5
    // more. Height 300 gives a cell of 121, so 6 columns need 121 * 16.5, rounded to 1997 pixels;
    // one column needs 787, and a visible width of 800 wins. The inner 0.5 is not truncated, so it
    // widens the cell slightly.
    const int cell = (int) (((float) tableHeight / 8.5f * 1.3f + 0.5f) * 2.6f + 0.5f);
    return std::max (visibleWidth, (int) ((float) cell * ((float) columnCount * 2.0f + 4.5f) + 0.5f));
}

void MixScreenAssignmentsAndRouting::tabChanged (int)
{
    resized();
}

void MixScreenAssignmentsAndRouting::driverProfileChanged()
{
    // The link panel exists for all hardware types, merely hidden without a Studio, so no type
    // check is needed.
    JUCE_ASSERT_MESSAGE_THREAD
    assignmentsPage->getLinkPanel()->driverProfileChanged();
}

void MixScreenAssignmentsAndRouting::setLinkAppAssignmentInfo (std::map<juce::String, int> channels, std::vector<juce::String> names)
{
    JUCE_ASSERT_MESSAGE_THREAD
    assignmentsPage->getAppAssignmentsPanel()->setLinkAppAssignmentInfo (std::move (channels), std::move (names));
}

void MixScreenAssignmentsAndRouting::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (background));
}

void MixScreenAssignmentsAndRouting::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    tabs->setBounds (0, 0, w, h);
    // A height of 600 gives (100 + 0.5) * 0.8, cut to a depth of 80, which leaves 520 for the
    // content.
    const int depth = tabDepthFor (h);
    if (depth != tabs->getTabBarDepth())
        tabs->setTabBarDepth (depth);

    // The tabs place their current content themselves; these bounds hold for either tab. The
    // content starts inside the tabs' 1-pixel outline and ends at their right edge.
    const auto scroll = routingViewport.getViewPosition();
    // Must come before the table is sized, since the visible width asked for below depends on
    // these bounds.
    routingViewport.setBounds (1, depth, w - 1, h - depth);
    assignmentsPage->setBounds (1, depth, w - 1, h - depth);
    const int tableHeight = h - depth;
    routingTable->setBounds (0, 0, routingTableWidth (routingViewport.getMaximumVisibleWidth(), tableHeight, (int) routingTable->getColumns().size()),
                             tableHeight);
    // Puts back the sideways scroll position read before the new bounds, so a resize or tab change
    // does not lose the user's place.
    routingViewport.setViewPosition (scroll);
}
