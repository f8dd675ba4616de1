/*
 * Drives one profile row through its tree, buttons, hotkeys, mouse and tooltips, and checks what
 * it stores and what it reports to its listener. The row tests share a fixture holding a row with
 * two tree children, a listener that logs calls, and a clock that moves by hand, so delays are
 * tested without waiting. Edits go straight into the row's tree, and results are read back from
 * that tree, the listener's log or the test access helpers. Two further tests need no row: the
 * tolerant comparison of a live tree with its snapshot, and the file filter for profile
 * extensions.
 */
#include "ProfileTestSupport.h"

#include "profiles/DeviceProfile.h"
#include "profiles/ProfileFileFilter.h"
#include "support/ScratchHome.h"
#include "ui/SnapshotSheet.h"
#include "ui/UiTestHelpers.h"

using namespace olvex;

namespace
{
// Picks the button in DeviceProfileTestAccess::button; the order is the one on screen from left to
// right, as the layout checks show.
enum RowButton { reload, save, duplicate, trash };

/** The owning panel's side: records the calls and does what a panel does for the row. */
struct RowListener : DeviceProfile::Listener
{
    // Saves are kept as times rather than in the call log, so a test can check when a save came as
    // well as how many there were.
    void saveProfile (DeviceProfile*) override { saves.push_back (Clock::get().nowMs()); }
    void duplicateProfile (DeviceProfile*) override { calls.add ("duplicate"); }
    void deleteProfile (DeviceProfile*) override { calls.add ("delete"); }
    // The new name is not an argument: the listener has to ask the row for it during the call.
    void renameProfile (DeviceProfile* row) override { calls.add ("rename " + row->getPendingNewName()); }
    void profileMadeActive (DeviceProfile*) override { calls.add ("active"); }
    void profileHoveredOver (DeviceProfile*) override { calls.add ("hovered"); }
    void notifyReloadFromSnapshot (DeviceProfile*) override { calls.add ("reloaded"); }
    void notifyTakeSnapshot (DeviceProfile* row) override
    {
        // The save button asks for a snapshot through this call, and the copying is done here.
        // Logging comes first, but both are finished before the call returns, so a test that sees
        // "take" can rely on the snapshot being there.
        calls.add ("take");
        row->saveSnapshotTree();
    }
    void profileSelectedByUserClick (DeviceProfile*) override { calls.add ("clicked"); }

    std::vector<juce::int64> saves;
    juce::StringArray calls;
};

// Member order matters: the row is given pointers to the look and feel and the listener, so both
// must be built before it and destroyed after it. The clock comes first so that it is there before
// anything that may read the time.
struct Row : ::testing::Test
{
    Row()
    {
        // The button positions checked further down are worked out from this width and height.
        row.setSize (260, 24);
        auto tree = row.getProfileTree();
        tree->appendChild (juce::ValueTree ("micTree").setProperty ("gain", 3, nullptr), nullptr);
        tree->appendChild (juce::ValueTree ("mixerTree").setProperty ("level", 0.5, nullptr), nullptr);
        // Listening starts after the two children are in place, so that filling the tree is not
        // taken for a user's edit.
        row.startListeningToTree();
    }

    // A ValueTree is a handle to shared data, so the returned copy still edits the row's own tree.
    // With a null profile tree this would dereference null, so it must not be called after
    // setProfileTree (nullptr).
    juce::ValueTree tree() { return *row.getProfileTree(); }

    test::ManualClock clock;
    test::SharedLookAndFeel shared;
    RowListener listener;
    DeviceProfile row { "Live", &shared.lnf, HardwareType::Mic, &listener, nullptr, 170, "OLVEX Mic" };
};
} // namespace

TEST_F (Row, TakingASnapshotTwiceReplacesItAndLoadingKeepsWhatTheSnapshotDoesNotHold)
{
    row.saveSnapshotTree();
    tree().getChildWithName ("micTree").setProperty ("gain", 5, nullptr);
    // The second snapshot must replace the first, giving a gain of 5 instead of 3. It must also
    // leave the existing Snapshot child out of the copy, or snapshots would nest deeper with each
    // save; hence two children and not three.
    row.saveSnapshotTree();

    auto snapshot = tree().getChildWithName ("Snapshot");
    ASSERT_EQ (snapshot.getNumChildren(), 2);
    EXPECT_EQ ((int) snapshot.getChildWithName ("micTree")["gain"], 5);
    EXPECT_FALSE (snapshot.getChildWithName ("Snapshot").isValid());
    EXPECT_TRUE ((bool) tree()["snapshotAvailable"] && (bool) tree()["snapshotMigrated"]);
    EXPECT_TRUE (row.getHasSnapshot());

    // Since the snapshot: one value changed, one child gone, one child added.
    tree().getChildWithName ("micTree").setProperty ("gain", 9, nullptr).setProperty ("extra", 1, nullptr);
    tree().removeChild (tree().getChildWithName ("mixerTree"), nullptr);
    tree().appendChild (juce::ValueTree ("addedLater").setProperty ("x", 1, nullptr), nullptr);
    tree().setProperty ("rootProperty", 7, nullptr);

    // Loading works per child of the snapshot. micTree is replaced as a whole, so gain goes from 9
    // back to 5 and "extra" disappears, and the removed mixerTree returns. Children unknown to the
    // snapshot and properties of the root are left as they are.
    EXPECT_TRUE (row.loadSnapshotTree());
    EXPECT_EQ ((int) tree().getChildWithName ("micTree")["gain"], 5);
    EXPECT_FALSE (tree().getChildWithName ("micTree").hasProperty ("extra"));
    EXPECT_EQ ((double) tree().getChildWithName ("mixerTree")["level"], 0.5);
    EXPECT_TRUE (tree().getChildWithName ("addedLater").isValid());
    EXPECT_EQ ((int) tree()["rootProperty"], 7);
}

TEST_F (Row, WithoutATreeSnapshotsDoNothingAndTheMarkFromTheFileAnswers)
{
    row.setProfileTree (nullptr);
    row.saveSnapshotTree();
    EXPECT_FALSE (row.loadSnapshotTree());
    EXPECT_FALSE (row.getHasSnapshot());
    // With no tree to look in, the answer comes from this mark, so a row can show that a snapshot
    // exists before its profile is loaded.
    row.setHasSnapshotMark (true);
    EXPECT_TRUE (row.getHasSnapshot());
    EXPECT_FALSE (row.isSnapshotMigrated());
}

// The comparison is one-sided, so argument order matters: live tree first, snapshot second.
// Properties or children found on one side alone are passed over, except a live child that holds a
// property or a child of its own. Values present on both sides must agree, at any depth, and the
// root types must be the same.
TEST (ValueTreesMatchTolerant, IgnoresWhatOnlyOneSideHoldsButNotChangedValues)
{
    struct Case
    {
        const char* live;
        const char* snapshot;
        bool match;
    };
    const Case cases[] = {
        { "<m a=\"1\"/>", "<m a=\"1\"/>", true },
        { "<m a=\"1\" b=\"2\"/>", "<m a=\"1\"/>", true },                 // live gained a property
        { "<m a=\"1\"><e/></m>", "<m a=\"1\"/>", true },                  // live gained an empty child
        { "<m a=\"1\"><e x=\"0\"/></m>", "<m a=\"1\"/>", false },         // ... a child holding anything
        { "<m a=\"1\"><e><f/></e></m>", "<m a=\"1\"/>", false },
        { "<m a=\"1\"/>", "<m a=\"1\" b=\"2\"><e x=\"1\"/></m>", true },  // the snapshot holds more
        { "<m a=\"1\"/>", "<m a=\"2\"/>", false },
        { "<m><c v=\"1\"/></m>", "<m><c v=\"2\"/></m>", false },           // nested change
        { "<m/>", "<n/>", false },
        { "<m><c v=\"1\"/><c v=\"2\"/></m>", "<m><c v=\"1\"/></m>", false }, // both live c's meet the first
    };
    for (const auto& c : cases)
        EXPECT_EQ (valueTreesMatchTolerant (juce::ValueTree::fromXml (c.live), juce::ValueTree::fromXml (c.snapshot)), c.match)
            << c.live << " vs " << c.snapshot;

    // Values compare by their text: an int read back from a file as text still matches.
    EXPECT_TRUE (valueTreesMatchTolerant (juce::ValueTree ("m").setProperty ("v", 1065353216, nullptr),
                                          juce::ValueTree::fromXml ("<m v=\"1065353216\"/>")));
    // No numeric tolerance applies: two doubles this close still differ as text, so they count as
    // a change.
    EXPECT_FALSE (valueTreesMatchTolerant (juce::ValueTree ("m").setProperty ("v", 0.5, nullptr),
                                           juce::ValueTree ("m").setProperty ("v", 0.5000001, nullptr)));
}

TEST_F (Row, EditsAreSavedOnce2sAfterTheLastChange)
{
    const auto t0 = clock.nowMs();
    tree().getChildWithName ("micTree").setProperty ("gain", 4, nullptr);
    clock.advance (1500);
    // The second edit restarts the 2000 ms delay, moving the save from t0 + 2000 to t0 + 3500.
    tree().getChildWithName ("mixerTree").setProperty ("level", 0.25, nullptr);
    EXPECT_TRUE (row.isModified());
    // Time is now t0 + 3499, one millisecond before the save is due.
    clock.advance (1999);
    EXPECT_TRUE (listener.saves.empty());
    // Going far past the due time shows that the save is not repeated; the logged time is the
    // moment it was due, not the end of the jump.
    clock.advance (10'000);
    EXPECT_EQ (listener.saves, (std::vector<juce::int64> { t0 + 3500 }));
}

TEST_F (Row, DeletingTheSnapshotSavesAndDisablesReload)
{
    row.saveSnapshotTree();
    row.setActive (true);
    EXPECT_TRUE (DeviceProfileTestAccess::button (row, reload).isEnabled());

    DeviceProfileTestAccess::chooseMenuItem (row, DeviceProfile::deleteSnapshotItem);

    EXPECT_FALSE (tree().getChildWithName ("Snapshot").isValid());
    EXPECT_FALSE ((bool) tree()["snapshotAvailable"]);
    EXPECT_FALSE (row.getHasSnapshot());
    // The clock has not moved, so this save came directly from the deletion and not from the edit
    // delay.
    EXPECT_EQ (listener.saves.size(), 1u);
    EXPECT_FALSE (DeviceProfileTestAccess::button (row, reload).isEnabled());
    EXPECT_EQ (DeviceProfileTestAccess::button (row, reload).getTooltip(), "No Snapshot Available");
}

TEST_F (Row, HotkeysLoadTheLiveProfileOrItsSnapshotAndAlwaysReportHandled)
{
    juce::Array<juce::CommandID> commands;
    row.getAllCommands (commands);
    // The snapshot command is the row's own command ID plus 1000000, so base IDs must stay below
    // that offset to keep the two ranges apart.
    EXPECT_EQ (commands, juce::Array<juce::CommandID> (170, 1000170));

    juce::ApplicationCommandInfo info (0);
    row.getCommandInfo (1000170, info);
    // "Live" here is the row's name, followed by "Snapshot". The plain load command puts the word
    // "Live" after the name instead, as "Load Night Live" shows below.
    EXPECT_EQ (info.shortName, "Load Live Snapshot");
    EXPECT_EQ (info.description, "Load Live Snapshot");
    EXPECT_EQ (info.categoryName, "OLVEX MIC PROFILES");
    EXPECT_TRUE (info.defaultKeypresses.isEmpty());

    using Info = juce::ApplicationCommandTarget::InvocationInfo;
    // True means the command belongs to this row, even when there is no snapshot to load. An ID
    // that is not the row's, such as 171, gives false.
    EXPECT_TRUE (row.perform (Info (1000170)));
    EXPECT_TRUE (listener.calls.isEmpty()) << "no snapshot: nothing happens";

    EXPECT_TRUE (row.perform (Info (170)));
    EXPECT_TRUE (row.isActive());
    EXPECT_EQ (listener.calls, juce::StringArray ("active"));

    row.saveSnapshotTree();
    tree().getChildWithName ("micTree").setProperty ("gain", 8, nullptr);
    EXPECT_TRUE (row.perform (Info (1000170)));
    // The snapshot was taken at gain 3, so loading it undoes the edit to 8.
    EXPECT_EQ ((int) tree().getChildWithName ("micTree")["gain"], 3);
    EXPECT_EQ (listener.calls[1], "reloaded");
    EXPECT_FALSE (row.perform (Info (171)));

    DeviceProfile mixerRow ("Night", &shared.lnf, HardwareType::None, &listener, nullptr, 180, "Mixer Profiles");
    mixerRow.getCommandInfo (180, info);
    EXPECT_EQ (info.shortName, "Load Night Live");
    // A title already ending in "Profiles" is just put in capitals, while "OLVEX Mic" above also
    // gains the word.
    EXPECT_EQ (info.categoryName, "MIXER PROFILES");
    EXPECT_EQ (mixerRow.getProfileTree()->getType().toString(), "DSPData");
    DeviceProfile mixRow ("A", &shared.lnf, HardwareType::Mix, &listener, nullptr, 181, "OLVEX Mix");
    EXPECT_EQ (mixRow.getProfileTree()->getType().toString(), "MixData");
}

TEST_F (Row, ButtonsShowWhileHoveredOrActiveWithTheirStates)
{
    auto& del = DeviceProfileTestAccess::button (row, trash);
    EXPECT_FALSE (del.isVisible());

    row.mouseEnter (test::mouseAt (row, { 10, 10 }));
    EXPECT_TRUE (del.isVisible() && del.isEnabled());
    EXPECT_FALSE (DeviceProfileTestAccess::button (row, save).isEnabled());
    EXPECT_EQ (DeviceProfileTestAccess::button (row, save).getTooltip(), "Select this profile to save a snapshot");
    EXPECT_EQ (listener.calls, juce::StringArray ("hovered"));

    // Moving onto one of the buttons is not leaving the row.
    row.mouseExit (test::mouseAt (row, del.getBounds().getCentre()));
    EXPECT_TRUE (del.isVisible());
    // A y of 40 lies below the 24 pixel high row, so this is a real exit.
    row.mouseExit (test::mouseAt (row, { 10, 40 }));
    EXPECT_FALSE (del.isVisible());

    row.setActive (true);
    EXPECT_TRUE (del.isVisible());
    EXPECT_FALSE (del.isEnabled());
    EXPECT_EQ (del.getTooltip(), "Select another profile to delete this one");
    EXPECT_TRUE (DeviceProfileTestAccess::button (row, save).isEnabled());

    // Layout: from the right, delete, duplicate, a gap, save, a gap, reload; 0.75 x height each.
    EXPECT_EQ (del.getBounds(), juce::Rectangle<int> (260 - 4 - 18, 0, 18, 24));
    // With a height of 24 a button is 18 wide. From the right edge at 260, less a margin of 4, the
    // left edges fall at 238 for delete, 220 for duplicate, 196 for save and 172 for reload.
    EXPECT_EQ (DeviceProfileTestAccess::button (row, duplicate).getX(), 260 - 4 - 36);
    EXPECT_EQ (DeviceProfileTestAccess::button (row, save).getX(), 260 - 4 - 36 - 6 - 18);
    EXPECT_EQ (DeviceProfileTestAccess::button (row, reload).getX(), 260 - 4 - 36 - 6 - 18 - 6 - 18);
    EXPECT_EQ (DeviceProfileTestAccess::indicator (row), juce::Rectangle<int> (8, 0, 24, 24));
}

TEST_F (Row, SavingASnapshotPulsesTheIndicatorFor42Steps)
{
    row.setActive (true);
    DeviceProfileTestAccess::button (row, save).triggerClick();
    // triggerClick posts a message instead of clicking at once, so the message loop has to run
    // first. The manual clock stands still meanwhile, which is why the pulse is still at exactly
    // 1.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.calls.contains ("take"); }));
    EXPECT_EQ (row.getPulseLevel(), 1.0f);
    EXPECT_TRUE (DeviceProfileTestAccess::button (row, reload).isEnabled());

    // A step lasts 16 ms, so 21 of the 42 steps take 336 ms and bring the level halfway down; the
    // whole pulse ends after 672 ms, well before the 2 s save delay.
    clock.advance (16 * 21);
    EXPECT_NEAR (row.getPulseLevel(), 0.5f, 0.001f);
    clock.advance (16 * 21);
    EXPECT_EQ (row.getPulseLevel(), 0.0f);
    EXPECT_EQ (clock.pendingCalls(), 1) << "only the save delay is left";
}

TEST_F (Row, ClicksActivateAndRenamesPassOnlyANewName)
{
    auto up = test::mouseAt (row, { 100, 10 });
    row.mouseUp (up);
    EXPECT_TRUE (row.isActive());
    EXPECT_EQ (listener.calls, juce::StringArray ({ "active", "clicked" }));

    auto& label = DeviceProfileTestAccess::nameLabel (row);
    // An empty name is refused and the old text put back; the unchanged "Live" after it is not
    // reported either, which leaves "Stage" as the single rename.
    label.setText ("", juce::sendNotificationSync);
    EXPECT_EQ (label.getText(), "Live");
    label.setText ("Live", juce::sendNotificationSync);
    label.setText ("Stage", juce::sendNotificationSync);
    EXPECT_EQ (listener.calls.joinIntoString (","), "active,clicked,rename Stage");
    // Both flags start as true so that the false read back must come from the label. A label that
    // took clicks would keep them from the row, and clicking the name would no longer select the
    // profile.
    bool clicks = true, children = true;
    label.getInterceptsMouseClicks (clicks, children);
    EXPECT_FALSE (clicks);
}

TEST_F (Row, TooltipNamesTheSnapshotState)
{
    // The centre is looked up again on each call because resizing the row can move the indicator.
    auto over = [&] { return DeviceProfileTestAccess::indicator (row).getCentre(); };
    auto tooltipAt = [&] (juce::Point<int> p) { return DeviceProfileTestAccess::tooltipAt (row, p); };
    EXPECT_EQ (tooltipAt (over()), "No snapshot");
    row.saveSnapshotTree();
    // Taking a snapshot does not mark the row as in sync; that state is set from outside through
    // setSnapshotInSync.
    EXPECT_EQ (tooltipAt (over()), "Profile not synced with snapshot");
    row.setSnapshotInSync (true);
    EXPECT_EQ (tooltipAt (over()), "Profile synced with snapshot");
    row.setActive (true);
    EXPECT_EQ (tooltipAt (over()), "Live synced with snapshot");
    EXPECT_EQ (tooltipAt ({ 150, 10 }), "") << "a name that fits needs no tooltip";

    // A name cut to fit a narrow drawer: the whole name over it, the snapshot state beside it.
    row.setProfileName ("An Evening Stream With Guests");
    row.setSize (160, 24);
    const auto name = DeviceProfileTestAccess::nameLabel (row).getBounds();
    EXPECT_EQ (tooltipAt (name.getCentre()), "An Evening Stream With Guests");
    // The profile has been renamed, so "Live" in this text is a fixed word for the active profile
    // and not its name.
    EXPECT_EQ (tooltipAt (over()), "Live synced with snapshot");
    row.setSize (600, 24);
    EXPECT_EQ (tooltipAt (DeviceProfileTestAccess::nameLabel (row).getBounds().getCentre()), "");
}

TEST (ProfileFileFilter, AcceptsFilesOfItsExtensionInAnyCaseButNoFolders)
{
    const ProfileFileFilter filter ("olvexMic");
    const auto home = test::scratchHome();
    home.getChildFile ("Live.OLVEXMIC").create();
    home.getChildFile ("Live.olvexStudio").create();
    // This folder's name has the right extension, so it can be refused just for being a folder.
    home.getChildFile ("Folder.olvexMic").createDirectory();
    EXPECT_TRUE (filter.isFileSuitable (home.getChildFile ("Live.OLVEXMIC")));
    EXPECT_FALSE (filter.isFileSuitable (home.getChildFile ("Live.olvexStudio")));
    EXPECT_FALSE (filter.isFileSuitable (home.getChildFile ("Folder.olvexMic")));
    EXPECT_TRUE (filter.isDirectorySuitable (home));
    EXPECT_EQ (filter.getDescription(), "profileFileFilter");
}

// Collects pictures of the row for viewing by eye; the one check is that the sheet was written.
// The states build on each other, so the order of the steps matters: the row is still hovered when
// it becomes active.
TEST_F (Row, SheetOfRowStates)
{
    test::SnapshotSheet sheet ("Profile rows");
    auto add = [&] (const char* caption) { sheet.add (caption, row, 260, 24); };
    add ("no snapshot");
    row.saveSnapshotTree();
    add ("snapshot, not in sync");
    row.setSnapshotInSync (true);
    add ("snapshot in sync");
    row.mouseEnter (test::mouseAt (row, { 10, 10 }));
    add ("hovered");
    row.setActive (true);
    add ("active");
    DeviceProfileTestAccess::button (row, save).triggerClick();
    // The click arrives through the message loop, and since the clock is not advanced the pulse
    // does not fade before the row is added.
    test::runMessageLoopUntil ([&] { return row.getPulseLevel() > 0.0f; });
    add ("snapshot just taken");
    const auto file = sheet.save ("profile_rows");
    EXPECT_TRUE (file.existsAsFile());
}
