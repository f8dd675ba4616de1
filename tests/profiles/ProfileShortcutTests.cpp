/*
 * Drives the shortcut panel without a window, by handing made-up mouse events to its tiles and
 * calling the panel's callbacks directly. Profile selections and device lists go into the panel,
 * which passes them on to its tiles; a click on a tile sends its map of serial number to profile
 * name to the listener, where Applied records it. The second half covers the grid: where tiles
 * sit, how they close up after a deletion and how one is renamed.
 */
#include "profiles/ProfileShortcutsComponent.h"
#include "support/MessageLoop.h"
#include "ui/CustomLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
struct Applied : IProfileShortcutSelectedListener
{
    void profileShortcutSelected (std::map<juce::String, juce::String> map) override { maps.push_back (std::move (map)); }
    std::vector<std::map<juce::String, juce::String>> maps;
};

// The position is in the tile's own coordinates and also serves as the mouse-down point, with one
// click and no drag, so the event reads as a plain click.
juce::MouseEvent mouseUpAt (juce::Component& tile, juce::Point<float> at, juce::ModifierKeys buttons)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return { source, at, buttons, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &tile, &tile, juce::Time::getCurrentTime(), at,
             juce::Time::getCurrentTime(), 1, false };
}

struct Shortcuts : ::testing::Test
{
    Shortcuts()
    {
        panel.setProfileShortcutSelectedListener (&applied);
        panel.setSize (150, 400);   // tiles of 50, grid from y = 15
    }

    ProfileShortcut& tile (size_t n) { return *panel.getShortcuts()[n]; }

    // Declared before panel, which takes its address on construction, so it also outlives the
    // panel.
    CustomLookAndFeel lnf;
    ProfileShortcutsComponent panel { &lnf };
    Applied applied;
};
} // namespace

TEST_F (Shortcuts, TilesFollowEveryDevicesChoiceAndApplyTheSetWhenClickedInsideTheCircle)
{
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    auto& add = panel.getAddTile();
    // With a tile of 50 the centre is (25, 25) and the radius at most 25; (2, 2) lies about 32.5
    // away.
    add.mouseUp (mouseUpAt (add, { 2.0f, 2.0f }, left));   // the corner, outside the circle
    EXPECT_TRUE (panel.getShortcuts().empty());
    add.mouseUp (mouseUpAt (add, { 25.0f, 25.0f }, left));
    ASSERT_EQ (panel.getShortcuts().size(), 1u);
    EXPECT_EQ (tile (0).getShortcutName(), "shortcut");

    tile (0).mouseUp (mouseUpAt (tile (0), { 25.0f, 25.0f }, left));
    // A tile with nothing to apply still calls the listener, with an empty map.
    ASSERT_EQ (applied.maps.size(), 1u);
    EXPECT_TRUE (applied.maps[0].empty()) << "a new tile covers no device";

    panel.updateProfileSelection ("MIC1", "Podcast", "OLVEX Mic", nullptr, HardwareType::Mic);
    panel.updateProfileSelection ("MIX1", "Show", "OLVEX Mix", nullptr, HardwareType::Mix);
    // A later choice for the same serial number replaces the earlier one, so "Quiet" is what the
    // click applies.
    panel.updateProfileSelection ("MIX1", "Quiet", "OLVEX Mix", nullptr, HardwareType::Mix);
    panel.updateProfileSelection ("STUDIO1", "Live", "OLVEX Studio", nullptr, HardwareType::Studio);
    // An empty profile name takes the device out of the tile, which leaves two entries.
    panel.updateProfileSelection ("STUDIO1", "", "OLVEX Studio", nullptr, HardwareType::Studio);

    // The list and renames of Mics only mark and rename what the tile covers.
    panel.setNewMicrophoneSerialNumberToNameMap ({ { "MIC2", "OLVEX Mic 2" } });
    panel.MicNameChangedActionCallback ("MIX1", "Desk");
    // Held by reference, so the checks after the second device list see the tile's current state.
    const auto& entries = tile (0).getEntries();
    ASSERT_EQ (entries.size(), 2u);
    // MIC1 is missing from the list just given, so it counts as disconnected but keeps its entry;
    // MIC2 is listed but gains none.
    EXPECT_FALSE (entries.at ("MIC1").deviceConnected);
    EXPECT_EQ (entries.at ("MIX1").deviceDisplayName, "Desk");
    panel.setNewMicrophoneSerialNumberToNameMap ({ { "MIC1", "Booth" } });
    EXPECT_TRUE (entries.at ("MIC1").deviceConnected);
    EXPECT_EQ (entries.at ("MIC1").deviceDisplayName, "Booth");

    tile (0).mouseUp (mouseUpAt (tile (0), { 48.0f, 48.0f }, left));
    EXPECT_EQ (applied.maps.size(), 1u) << "outside the circle";
    // About 7 from the centre, so well inside the circle.
    tile (0).mouseUp (mouseUpAt (tile (0), { 30.0f, 20.0f }, left));
    ASSERT_EQ (applied.maps.size(), 2u);
    const std::map<juce::String, juce::String> expected { { "MIC1", "Podcast" }, { "MIX1", "Quiet" } };
    EXPECT_EQ (applied.maps[1], expected);
}

TEST_F (Shortcuts, TilesFillRowsOfThreeAndCloseUpWhenOneIsDeleted)
{
    for (int i = 0; i < 5; ++i)
        panel.AddProfileShortcutComponentCallback();
    // The title band is 17 high with its line at y = 17: the tiles start below it.
    EXPECT_EQ (tile (2).getBounds(), juce::Rectangle<int> (100, 18, 50, 50));
    EXPECT_EQ (tile (3).getBounds(), juce::Rectangle<int> (0, 68, 50, 50)) << "the fourth tile starts the second row";
    EXPECT_EQ (panel.getAddTile().getBounds(), juce::Rectangle<int> (100, 68, 50, 50)) << "the cell after the last tile";
    // Five tiles and the add tile fill two rows: 18 + 2 * 50 = 118.
    EXPECT_EQ (panel.getPreferredHeight (150), 118);

    // Kept to show that the same object moves from index 4 to index 3, not a new tile built in its
    // place.
    auto* fifth = &tile (4);
    panel.profileShortcutDeleted (&tile (1));
    // The tile leaves the list at once, although the object itself is destroyed later, from the
    // message loop.
    ASSERT_EQ (panel.getShortcuts().size(), 4u);
    EXPECT_EQ (&tile (3), fifth);
    EXPECT_EQ (fifth->getBounds(), juce::Rectangle<int> (0, 68, 50, 50));
    EXPECT_EQ (panel.getAddTile().getBounds(), juce::Rectangle<int> (50, 68, 50, 50));
    olvex::test::pumpMessageLoop (20);   // the deleted tile goes once its own call is over

    // The label is not editable by clicks; "Rename Shortcut" opens its editor.
    panel.setVisible (true);
    tile (0).startRename();
    auto* label = dynamic_cast<juce::Label*> (tile (0).getChildComponent (0));
    ASSERT_NE (label, nullptr);
    ASSERT_NE (label->getCurrentTextEditor(), nullptr);
    label->getCurrentTextEditor()->setText ("Night");
    // False keeps the typed text; true would discard it and leave the old name.
    label->hideEditor (false);
    EXPECT_EQ (tile (0).getShortcutName(), "Night");
}
