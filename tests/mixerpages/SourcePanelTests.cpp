// The "AUDIO SOURCES" panel and its rows over facades whose discovery answers what the test sets:
// headings and layout, the refresh on the application clock, badges, renames, the menu and drags.
#include "../mixer/SourceListTestSupport.h"
#include "MixerPagesTestSupport.h"

#include "mixerpages/AudioSourceListComponent.h"

using namespace olvex::test;
using Names = std::vector<juce::String>;

namespace
{
// Plays the three parts the panel talks to and keeps what each call passed, so a test can compare
// the last entry or check that nothing was added. It acts on none of the calls, so a fader changes
// only through the row or the panel itself.
struct Page : IAudioSourceAssignmentNotification, IMixerAudioSourceListUpdate, IAudioSourceDisplayNameChangeListener
{
    std::vector<std::tuple<juce::String, int, juce::uint32>> assignments;
    std::vector<Names> connectivity;
    std::vector<std::pair<juce::String, AudioSourceNameChangeDestination>> renames;
    int clears = 0;
    void updateSourceFaderAssignment (const juce::String& name, int index, const juce::Colour& colour) override
    {
        // The colour is kept as its ARGB number so that a whole entry compares with one
        // std::make_tuple; transparentBlack becomes 0.
        assignments.emplace_back (name, index, colour.getARGB());
    }
    void clearSourceFaderAssignments() override { ++clears; }
    void updateMixerSourceConnectivity (const Names& names) override { connectivity.push_back (names); }
    void sourceDisplayNameChanged (const juce::String& name, AudioSourceNameChangeDestination to) override { renames.emplace_back (name, to); }
};

// A silent meter known only by its name. It stands for exactly one source, matched by the full
// name and case, whatever kind of source asked for it.
struct NamedMeter : IPeakMeter
{
    explicit NamedMeter (juce::String n) : name (std::move (n)) {}
    void getChannelsPeaks (float& l, float& r) override { l = r = 0.0f; }
    float getPeakValue() override { return 0.0f; }
    juce::String getName() override { return name; }
    bool representsThisAudioSource (const juce::String& source) override { return source == name; }
    juce::String getAudioSourceName() override { return name; }
    juce::String name;
};

// Each request makes a new meter and nothing is kept here, so what cachedMeterCount reports in a
// test is the facade's own store.
struct NamedMeters : IPeakMeterCollector
{
    std::shared_ptr<IPeakMeter> getPeakMeterInfoForInputSource (const juce::String& s) override { return std::make_shared<NamedMeter> (s); }
    std::shared_ptr<IPeakMeter> getPeakMeterInfoForRenderSource (const juce::String& s) override { return std::make_shared<NamedMeter> (s); }
    std::shared_ptr<IPeakMeter> getPeakMeterInfoForApplicationSource (const juce::String& s) override
    {
        return std::make_shared<NamedMeter> (s);
    }
};

// Reads the item's name and not the label's text, so a display name given by the user does not
// change the result. Order is the row order on screen, and a name may occur twice.
Names rowNames (const AudioSourceListComponent::Rows& rows)
{
    Names names;
    for (auto& row : rows)
        names.push_back (row->getItem()->name);
    return names;
}

/** The badge's colour left of its digit. */
juce::uint32 badgeColourOf (AudioSourceComponent& row)
{
    // The row is always drawn at 300 x 60, whatever its size in the panel. Then s = 60 / 3 + 0.5 =
    // 20.5, so the sampled pixel is x = (int) 15.875 = 15 and y = (int) 31.25 = 31. Another render
    // height needs the 60 in both lines changed.
    const auto image = renderComponent (row, 300, 60);
    const float s = 60.0f / 3.0f + 0.5f;
    return image.getPixelAt ((int) (s / 2.0f + 0.5f + 0.25f * s), (int) (s / 2.0f + 0.5f + s)).getARGB();
}

class SourcePanel : public MixerPagesTest
{
protected:
    void SetUp() override
    {
        MixerPagesTest::SetUp();
        // "Both" is a recording and a playback device at once, which lets the tests tell lookup by
        // name from lookup by column. The lists must be filled before makePanel, because the panel
        // has its rows as soon as it is built, before the clock moves.
        set.devices->capture = { "Mic A", "Both" };
        set.devices->render = { "Both", "Speakers" };
        set.sessions->sessions = { "Player" };
    }

    std::unique_ptr<AudioSourceListComponent> makePanel (std::vector<std::shared_ptr<SystemAudioControl>> facades)
    {
        // One Page is given for three separate roles, so a call through any of them lands in the
        // same recorder.
        return std::make_unique<AudioSourceListComponent> (&look, std::move (facades), &page, &page, names, &page);
    }

    SetFacade set;
    // Handed to the panel as a plain pointer, so it must outlive the panel. It does: panels are
    // locals of the test bodies and are gone before the fixture's members.
    Page page;
    std::shared_ptr<SourceNameList> names = std::make_shared<SourceNameList>();
};
} // namespace

TEST_F (SourcePanel, HeadingsColumnsAndTheWorkedLayout)
{
    auto panel = makePanel ({ set.facade });
    EXPECT_EQ (panel->getTitleLabel().getText(), "AUDIO SOURCES");
    // The index into this list is also the column number of getHeaderLabel. The comparison is
    // exact, so "Applications" has to stay in mixed case beside the three capitalised headings.
    const Names headings { "RECORDING DEVICES", "PLAYBACK DEVICES", "Applications", "OTHER SOURCES" };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (panel->getHeaderLabel (k).getText(), headings[(size_t) k]);
        EXPECT_EQ (panel->getHeaderLabel (k).getName(), headings[(size_t) k]);
    }
    EXPECT_EQ (rowNames (panel->getRows (AudioSourceType::InputDevice)), (Names { "Mic A", "Both" }));
    EXPECT_EQ (rowNames (panel->getRows (AudioSourceType::OutputDevice)), (Names { "Both", "Speakers" }));
    EXPECT_EQ (rowNames (panel->getRows (AudioSourceType::Application)), (Names { "Player" }));
    EXPECT_EQ (rowNames (panel->getRows (AudioSourceType::Other)), (Names { "Listening Device" }));
    ASSERT_FALSE (page.connectivity.empty());
    // The list runs through recording devices, playback devices and applications without merging,
    // so "Both" comes twice. "Listening Device" has a row but is not reported.
    EXPECT_EQ (page.connectivity.back(), (Names { "Mic A", "Both", "Both", "Speakers", "Player" }));

    // At this size the title takes 10 pixels and headings and rows 6 each. Columns are 63 wide and
    // start 64 apart, which leaves a one-pixel gap. The second recording row therefore starts at
    // 10 + 6 + 6 = 22, and the fourth column at 3 * 64 = 192.
    panel->setSize (260, 98);
    EXPECT_EQ (panel->getTitleLabel().getBounds(), juce::Rectangle<int> (0, 0, 260, 10));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (panel->getHeaderLabel (k).getBounds(), juce::Rectangle<int> (k * 64, 10, 63, 6)) << k;
    EXPECT_EQ (panel->getRows (AudioSourceType::InputDevice)[1]->getBounds(), juce::Rectangle<int> (0, 22, 63, 6));
    EXPECT_EQ (panel->getRows (AudioSourceType::Other)[0]->getBounds(), juce::Rectangle<int> (192, 16, 63, 6));

    // Page-sized: u = 50, columns 313 wide, rows 30 high.
    panel->setSize (1300, 490);
    // Columns now start 314 apart, so column 2 is at 628. The second playback row lies below the
    // title, the heading and one row: 50 + 30 + 30 = 110.
    EXPECT_EQ (panel->getHeaderLabel (2).getBounds(), juce::Rectangle<int> (628, 50, 313, 30));
    EXPECT_EQ (panel->getRows (AudioSourceType::OutputDevice)[1]->getBounds(), juce::Rectangle<int> (314, 110, 313, 30));
    const auto image = renderComponent (*panel, 1300, 490);
    saveSnapshot (image, "audio_sources_panel");
    // The three samples lie in the title band (y below 50), in the gap between the first column's
    // last pixel, 312, and the second column's start, 314, and to the right of the last column,
    // which ends at 942 + 313 = 1255.
    EXPECT_EQ (image.getPixelAt (5, 20).getARGB(), 0xff1e1d1fu);
    EXPECT_EQ (image.getPixelAt (313, 400).getARGB(), 0xff0e0e11u); // separator at D
    EXPECT_EQ (image.getPixelAt (1290, 400).getARGB(), 0xff272629u);
    saveSnapshot (renderComponent (*panel, 260, 98), "audio_sources_panel_small");
}

TEST_F (SourcePanel, EverySecondOnTheClockAGoneDeviceLosesItsRowAndItsMeterInEveryFacade)
{
    SetFacade other;
    for (auto* f : { &set, &other })
    {
        f->facade->peakMeterCollector = std::make_shared<NamedMeters>();
        // Two meters are asked for in each facade, so a count of 1 after the refresh means that
        // the one for "Mic A" went and the one for "Player" stayed.
        f->facade->getPeakMeterForInputSource ("Mic A");
        f->facade->getPeakMeterForApplicationSource ("Player");
    }
    auto panel = makePanel ({ set.facade, other.facade });
    // This reference is good only while the panel keeps the row object. "Both" stays in the new
    // device list, so the refresh must not rebuild its row.
    auto& kept = *panel->getRows (AudioSourceType::InputDevice)[1];
    kept.setKnobAssignment (1, juce::Colours::blue);

    set.devices->capture = { "Both", "New" };
    // 999 ms and then 1 ms more pin the refresh to the full second: the changed list must not show
    // before it.
    clock.advance (999);
    EXPECT_EQ (rowNames (panel->getRows (AudioSourceType::InputDevice)), (Names { "Mic A", "Both" }));
    clock.advance (1);
    EXPECT_EQ (rowNames (panel->getRows (AudioSourceType::InputDevice)), (Names { "Both", "New" }));
    EXPECT_EQ (set.facade->cachedMeterCount(), 1u);
    EXPECT_EQ (other.facade->cachedMeterCount(), 1u);
    // "Both" has moved from position 1 to 0 but is the same object, which is why its fader and
    // badge colour survive.
    EXPECT_EQ (panel->getRows (AudioSourceType::InputDevice)[0].get(), &kept);
    EXPECT_EQ (kept.getItem()->assignedFader, 2);
    EXPECT_EQ (badgeColourOf (kept), juce::Colours::blue.getARGB());

    // The refresh keeps going; a device that leaves stops being asked.
    panel->removeAudioControl (set.facade);
    // The removed facade would still answer "Both" and "New". With the other one now without
    // recording devices, an empty column shows that the removed one is no longer asked.
    other.devices->capture = {};
    clock.advance (1000);
    EXPECT_TRUE (panel->getRows (AudioSourceType::InputDevice).empty());
    EXPECT_EQ (rowNames (panel->getRows (AudioSourceType::Other)), (Names { "Listening Device" }));
}

TEST_F (SourcePanel, BadgesShowTheFadersColourAndNumberAndTheRecordingColumnTakesASharedName)
{
    auto panel = makePanel ({ set.facade });
    auto& row = *panel->getRows (AudioSourceType::Application)[0];
    const juce::Colour colours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::yellow, juce::Colours::cyan };
    for (int index = 0; index < 4; ++index)
    {
        // The index counts from 0 but the item stores the fader from 1, so index 3 becomes fader 4
        // and 0 is left to mean no fader. The page is told the index, not the stored number.
        row.setKnobAssignment (index, colours[index]);
        EXPECT_EQ (row.getItem()->assignedFader, index + 1);
        EXPECT_EQ (badgeColourOf (row), colours[index].getARGB()) << index;
        saveSnapshot (renderComponent (row, 300, 60), "audio_source_badge_" + juce::String (index + 1));
    }
    EXPECT_EQ (page.assignments.back(), std::make_tuple (juce::String ("Player"), 3, colours[3].getARGB()));
    // Index -1 takes the assignment away: the item goes to -1 + 1 = 0 and the badge's place shows
    // the background. The page still hears of it, with -1 and colour 0.
    row.setKnobAssignment (-1, juce::Colours::transparentBlack);
    EXPECT_EQ (row.getItem()->assignedFader, 0);
    EXPECT_EQ (badgeColourOf (row), 0xff1e1d1fu);
    EXPECT_EQ (page.assignments.back(), std::make_tuple (juce::String ("Player"), -1, 0u));

    // Only a name is passed, and two rows carry it. The recording column's row gets index 2 as
    // fader 3, while the playback row with the same name stays at 0.
    panel->updateSourceFaderAssignment ("Both", 2, juce::Colours::red);
    EXPECT_EQ (panel->getRows (AudioSourceType::InputDevice)[1]->getItem()->assignedFader, 3);
    EXPECT_EQ (panel->getRows (AudioSourceType::OutputDevice)[0]->getItem()->assignedFader, 0);
    panel->updateSourceFaderAssignment ("Listening Device", 0, juce::Colours::red);
    EXPECT_EQ (panel->getRows (AudioSourceType::Other)[0]->getItem()->assignedFader, 1);

    // Clearing through the panel must not be reported back: neither the assignments nor the clears
    // recorded by the page may grow, although the rows lose their faders.
    const auto told = page.assignments.size();
    panel->clearSourceFaderAssignments();
    EXPECT_EQ (page.assignments.size(), told);
    EXPECT_EQ (page.clears, 0);
    EXPECT_EQ (panel->getRows (AudioSourceType::InputDevice)[1]->getItem()->assignedFader, 0);
    EXPECT_EQ (badgeColourOf (*panel->getRows (AudioSourceType::Other)[0]), 0xff1e1d1fu);
}

TEST_F (SourcePanel, RenamesWriteTheNameFileTellTheContainerAndTheMenuResetsThem)
{
    auto panel = makePanel ({ set.facade });
    // A shared pointer copied out of the panel keeps the row alive after the panel drops it, so it
    // has to be reset before the test can see the row destroyed.
    auto row = panel->getRows (AudioSourceType::OutputDevice)[1];
    auto& label = row->getNameLabel();
    const auto file = SourceNameList::getSourceNameMapFile();
    // Tooltip and menu entry depend on a display name that differs from the source's own name.
    // There is none yet, so both are empty.
    EXPECT_EQ (row->getTooltip(), "");
    EXPECT_EQ (row->buildContextMenu().getNumItems(), 0);

    struct Case
    {
        juce::String typed;
        bool written, told;
        juce::String shown;
    };
    const Case cases[] = {
        { "   ", false, false, "Speakers" }, // blank: the shown name comes back
        { "Desk", true, true, "Desk" },
    };
    for (const auto& c : cases)
    {
        // Removed before each case, so that finding the file afterwards proves a write by this
        // case.
        file.deleteFile();
        page.renames.clear();
        // A synchronous notification runs the label's listeners before setText returns, so the
        // checks below need no message loop.
        label.setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (file.existsAsFile(), c.written) << c.typed;
        EXPECT_EQ (page.renames.size(), c.told ? 1u : 0u) << c.typed;
        EXPECT_EQ (label.getText(), c.shown);
    }
    EXPECT_EQ (page.renames.back(), std::make_pair (juce::String ("Speakers"), AudioSourceNameChangeDestination::MixerPages));
    EXPECT_TRUE (file.loadFileAsString().contains ("displayName=\"Desk\""));

    // Typing the name the list already holds tells the container but writes nothing.
    auto& both = *panel->getRows (AudioSourceType::OutputDevice)[0];
    // The list takes "Dock" without the row being told, so the label still shows its old text and
    // the next setText counts as a change.
    names->setDisplayName ("Both", "Dock");
    file.deleteFile();
    both.getNameLabel().setText ("Dock", juce::sendNotificationSync);
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_EQ (page.renames.back().first, "Both");
    page.renames.resize (1);

    // Through the editor: closing it on the text shown tells the container too, once, and a new
    // text is told once as well.
    for (const juce::String typed : { "Dock", "Dock", "Bay" })
    {
        page.renames.clear();
        file.deleteFile();
        both.getNameLabel().showEditor();
        auto* editor = both.getNameLabel().getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (typed, false);
        both.getNameLabel().hideEditor (false); // as the return key and a lost focus do
        EXPECT_EQ (page.renames, (decltype (page.renames) { { "Both", AudioSourceNameChangeDestination::MixerPages } })) << typed;
        // The list holds "Dock" until the third pass, so only "Bay" is a new name and gives a
        // file. The container is told in each pass.
        EXPECT_EQ (file.existsAsFile(), typed == "Bay") << typed;
        EXPECT_EQ (both.getNameLabel().getText(), typed);
    }
    names->setDisplayName ("Both", "Both");
    // Back to exactly one entry, so that a size of 2 further down means the reset was told once.
    page.renames = { { "Speakers", AudioSourceNameChangeDestination::MixerPages } };
    EXPECT_EQ (names->getDisplayName ("Speakers"), "Desk");
    EXPECT_EQ (row->getTooltip(), "Speakers");

    const auto menu = row->buildContextMenu();
    ASSERT_EQ (menu.getNumItems(), 1);
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Reset Source Name");
    EXPECT_EQ (items.getItem().itemID, AudioSourceComponent::resetNameItem);

    // A result of 0 is what a popup menu gives when it is closed without a choice, and the name
    // must stand.
    AudioSourceComponent::contextMenuResult (0, row.get());
    EXPECT_EQ (label.getText(), "Desk");
    AudioSourceComponent::contextMenuResult (AudioSourceComponent::resetNameItem, row.get());
    EXPECT_EQ (label.getText(), "Speakers");
    EXPECT_EQ (names->getDisplayName ("Speakers"), "Speakers");
    EXPECT_EQ (row->getTooltip(), "");
    EXPECT_EQ (page.renames.size(), 2u);

    // A choice that arrives after the row went does nothing.
    juce::Component::SafePointer<AudioSourceComponent> gone (row.get());
    set.devices->render = { "Both" };
    row.reset();
    clock.advance (1000);
    ASSERT_EQ (gone, nullptr);
    AudioSourceComponent::contextMenuResult (AudioSourceComponent::resetNameItem, gone);
    EXPECT_EQ (page.renames.size(), 2u);

    // Another list's rename reaches a row through updateDisplayName.
    auto& player = *panel->getRows (AudioSourceType::Application)[0];
    names->setDisplayName ("Player", "Music app");
    // A row ignores a rename meant for another source. With its own name it reads the display name
    // from the list again, so the caller passes the source's name and not the new text.
    player.updateDisplayName ("Other");
    EXPECT_EQ (player.getNameLabel().getText(), "Player");
    player.updateDisplayName ("Player");
    EXPECT_EQ (player.getNameLabel().getText(), "Music app");
}

namespace
{
// Is both a component and a drag container, so the panel can live inside it and a row's drag can
// start there. It keeps what the drag was started with.
struct DropHost : juce::Component, juce::DragAndDropContainer
{
    juce::var description;
    juce::Component* source = nullptr;
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override
    {
        description = details.description;
        source = details.sourceComponent.get();
    }
};

void mouseAt (juce::ComponentPeer& peer, juce::Point<float> at, juce::ModifierKeys buttons, juce::int64 time)
{
    using Source = juce::MouseInputSource;
    // The buttons are set globally as well as in the event, so code that reads the current
    // modifiers directly sees the same state. Time is passed in, which lets clicks be spaced
    // without waiting.
    juce::ModifierKeys::currentModifiers = buttons;
    peer.handleMouseEvent (Source::InputSourceType::mouse, at, buttons, Source::defaultPressure, Source::defaultOrientation, time);
}
} // namespace

TEST_F (SourcePanel, ADragHandsTheRowToTheContainerAndADoubleClickOpensTheEditor)
{
    // Declared before the panel, so the panel is destroyed first and can leave a parent that still
    // exists.
    DropHost host;
    auto panel = makePanel ({ set.facade });
    host.addAndMakeVisible (*panel);
    host.setBounds (0, 0, 1300, 490);
    panel->setBounds (host.getLocalBounds());
    // The peer that takes the mouse events exists only once the host is on the desktop.
    host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    host.setVisible (true);
    auto* peer = host.getPeer();
    ASSERT_NE (peer, nullptr);

    auto& row = *panel->getRows (AudioSourceType::InputDevice)[0];
    // The peer takes positions relative to the window, so the row's centre is converted to the
    // host's coordinates.
    const auto centre = host.getLocalPoint (&row, row.getLocalBounds().getCentre()).toFloat();
    const auto time = juce::Time::currentTimeMillis();
    mouseAt (*peer, centre, {}, time);
    EXPECT_EQ (renderComponent (row, row.getWidth(), row.getHeight()).getPixelAt (row.getWidth() - 4, row.getHeight() / 2).getARGB(),
               0xff2e2d31u); // hovered
    saveSnapshot (renderComponent (row, row.getWidth(), row.getHeight()), "audio_source_row_hovered");

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    mouseAt (*peer, centre, left, time + 10);
    // With the button still down, a move of about 20 pixels is far enough to be a drag and not a
    // click.
    mouseAt (*peer, centre + juce::Point<float> (20.0f, 5.0f), left, time + 60);
    EXPECT_TRUE (host.isDragAndDropActive());
    EXPECT_EQ (host.description.toString(), "moose");
    EXPECT_EQ (host.source, &row);
    mouseAt (*peer, centre + juce::Point<float> (20.0f, 5.0f), {}, time + 80);
    // The drag need not be over when the button is released, so messages are run until the
    // container has let go of it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! host.isDragAndDropActive(); })) << "waited for the drag to end";

    EXPECT_FALSE (row.getNameLabel().isBeingEdited());
    // Starts well after the drag's press at +10, so the two cannot pair up. The second press
    // follows 100 ms later at the same point, which makes a double click.
    mouseAt (*peer, centre, left, time + 1000);
    mouseAt (*peer, centre, {}, time + 1010);
    mouseAt (*peer, centre, left, time + 1100);
    mouseAt (*peer, centre, {}, time + 1110);
    EXPECT_TRUE (row.getNameLabel().isBeingEdited());
    // Discards the edit, so closing the editor does not rename the source.
    row.getNameLabel().hideEditor (true);
    host.removeFromDesktop();
}
