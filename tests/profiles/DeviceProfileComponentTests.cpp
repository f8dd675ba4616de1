/*
 * Builds profile panels over folders of profile files and checks that rows and files stay in step
 * through listing, upgrading, editing, renaming and deleting. Files have to be in place before
 * makePanel, since a panel lists and upgrades its folder while it is being made. PanelFixture
 * records the selections, device renames and hotkey changes a panel reports, and its clock is
 * moved by hand, so timed checks and delayed saves can be placed to the millisecond. Results are
 * mostly read back from disk, because a row's own tree would not show whether a save happened.
 */
#include "ProfileTestSupport.h"

#include "common/HearingTestState.h"
#include "common/SettingsFile.h"
#include "common/UserTrash.h"
#include "profiles/ProfileFiles.h"
#include "support/ScratchHome.h"
#include "ui/SnapshotSheet.h"
#include "ui/UiTestHelpers.h"
#include "usb/IHeadsetIntParameterAccess.h"

using namespace olvex;
using test::PanelFixture;
using test::fixture;

using Access = DeviceProfileComponentTestAccess;

namespace
{
/** The rows' names in order, the active one marked with a star. */
juce::String rowNames (const DeviceProfileComponent& panel)
{
    // One string checks names, order and active state together, and a second star would give away
    // two active rows.
    juce::StringArray names;
    for (auto& row : panel.getRows())
        names.add (row->getProfileName() + (row->isActive() ? "*" : ""));
    return names.joinIntoString (", ");
}

DeviceProfile* rowNamed (const DeviceProfileComponent& panel, const juce::String& name)
{
    // The pointer is borrowed: the panel owns the row, so it must not be used after that row is
    // deleted. It is null when no row has the name.
    for (auto& row : panel.getRows())
        if (row->getProfileName() == name)
            return row.get();
    return nullptr;
}

/** Writes a profile file: root attributes and children as XML text. */
void writeProfile (const juce::File& file, const juce::String& xml)
{
    // The folder has to exist first, since no panel has yet been made for the device and writing a
    // file does not create its parent.
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + xml);
}

// The smallest profile that counts as current: with schema 3 and the migrated flag set, a panel
// neither upgrades it, backs it up nor loads it while listing.
const juce::String currentMic = R"(<DSPData profileSchemaVersion="3" snapshotMigrated="1" snapshotAvailable="0"><micTree/></DSPData>)";
} // namespace

TEST (ProfileFolders, SerialsNameOneFolderEach)
{
    // "12345678A" and "5A" lose the final letter, while "A" keeps it, as nothing would be left. A
    // slash becomes an underscore, and ".." and the empty serial get one in front, so each result
    // is one folder name that cannot lead out of the parent folder.
    const std::pair<const char*, const char*> cases[] = {
        { "12345678A", "12345678" },
        { "12345678A  ", "12345678" },
        { "1234567AB", "1234567AB" },
        { "A", "A" },
        { "5A", "5" },
        { "undefinedX", "undefinedX" },
        { "123undefined4A", "123undefined4A" },
        { "../../etc", ".._.._etc" },
        { "..", "_.." },
        { "", "_" },
    };
    for (auto [serial, folder] : cases)
        EXPECT_EQ (ProfileFiles::deviceFolderName (serial), folder) << serial;
}

TEST_F (PanelFixture, ListsTheFilesOfItsExtensionInNameOrder)
{
    const auto folder = test::deviceFolder ("12345678");
    // Written out of order on purpose. Plain text order would put "Live 10" before "Live 9", so
    // the list below shows that numbers are compared by value.
    for (auto* name : { "Live 10", "Live 9", "stage", "Alpha" })
        writeProfile (folder.getChildFile (juce::String (name) + ".olvexStudio"), currentMic);
    // Three entries that must not become rows: another device kind's extension, a hidden file, and
    // a folder whose name carries the right extension.
    writeProfile (folder.getChildFile ("Other.olvexMic"), currentMic);
    writeProfile (folder.getChildFile (".hidden.olvexStudio"), currentMic);
    folder.getChildFile ("Folder.olvexStudio").createDirectory();

    auto panel = makePanel (HardwareType::Studio);

    EXPECT_EQ (panel->getDirectoryFile(), folder);
    EXPECT_EQ (rowNames (*panel), "Alpha, Live 9, Live 10, stage");
    EXPECT_TRUE (selections.selections.empty()) << "listing applies nothing";
    for (auto& row : panel->getRows())
        EXPECT_FALSE (row->isLoaded()) << "current profiles are read when needed";

    // A Dongle gets the bare "olvex" with no kind in it.
    const std::pair<HardwareType, const char*> extensions[] = {
        { HardwareType::Mic, "olvexMic" }, { HardwareType::Mix, "olvexMix" }, { HardwareType::MixScreen, "olvexMixScreen" },
        { HardwareType::Studio, "olvexStudio" }, { HardwareType::Headset, "olvexHeadset" }, { HardwareType::Dongle, "olvex" },
    };
    for (auto [type, extension] : extensions)
    {
        DeviceProfileComponent p ("x", "1", type, &lnf, nullptr, nullptr, false);
        // The flag only decides whether the dot is included.
        EXPECT_EQ (p.getFileExtension (false), extension);
        EXPECT_EQ (p.getFileExtension (true), "." + juce::String (extension));
    }
}

TEST_F (PanelFixture, AnEmptyFolderGetsAnActiveDefaultProfile)
{
    auto panel = makePanel (HardwareType::Mic);

    EXPECT_EQ (rowNames (*panel), "Default Profile*");
    // Creating the default profile also makes it active, and that is reported once, not once for
    // each step.
    ASSERT_EQ (selections.selections.size(), 1u);
    const auto& chosen = selections.selections[0];
    EXPECT_EQ (chosen.serial, "12345678A");
    EXPECT_EQ (chosen.name, "Default Profile");
    EXPECT_EQ (chosen.displayName, "OLVEX Device");
    EXPECT_EQ (chosen.type, HardwareType::Mic);
    ASSERT_NE (chosen.tree, nullptr);
    EXPECT_TRUE (chosen.tree->getChildWithName ("micTree").isValid());

    // Read back from disk to show that the new profile is saved at once, without waiting for the
    // delayed save.
    const auto saved = test::readTree (test::deviceFolder ("12345678").getChildFile ("Default Profile.olvexMic"));
    EXPECT_EQ ((int) saved["profileSchemaVersion"], 3);
    EXPECT_TRUE ((bool) saved["snapshotMigrated"]);
    EXPECT_TRUE (saved.getChildWithName ("micTree").isEquivalentTo (chosen.tree->getChildWithName ("micTree")));
    // Ids are handed out one after another from 170, so the third name of a device gets 172, as
    // the duplicate test below expects.
    EXPECT_EQ (panel->getRows()[0]->getCommandId(), 170);
}

TEST_F (PanelFixture, NewProfilesTakeTheFirstFreeNameAndBecomeTheOneActiveRow)
{
    const auto folder = test::deviceFolder ("12345678");
    writeProfile (folder.getChildFile ("New Profile.olvexMic"), currentMic);
    writeProfile (folder.getChildFile ("New Profile 1.olvexMic"), currentMic);
    auto panel = makePanel (HardwareType::Mic);
    // An active row is needed beforehand, to show that the new profile takes the star away from
    // it.
    panel->getRows()[0]->setActive (true);

    Access::addButton (*panel).triggerClick();
    // triggerClick only posts the click, so the message loop has to run before the new row exists.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return panel->getRows().size() == 3; }));

    // The space in "New Profile 1.olvexMic" sorts before the dot in "New Profile.olvexMic", so the
    // numbered file is listed first. The new row is added at the end and not sorted in.
    EXPECT_EQ (rowNames (*panel), "New Profile 1, New Profile, New Profile 2*");
    EXPECT_TRUE (folder.getChildFile ("New Profile 2.olvexMic").existsAsFile());
    EXPECT_EQ (selections.selections.back().name, "New Profile 2");
}

TEST_F (PanelFixture, DuplicatesKeepTheSnapshotAndLeaveTheActiveRow)
{
    const auto folder = test::deviceFolder ("12345678");
    // The live tree has a="1" and the snapshot a="0", so the checks can tell which of them ended
    // up where in the copy.
    writeProfile (folder.getChildFile ("Live.olvexMic"),
                  R"(<DSPData profileSchemaVersion="3" snapshotMigrated="1" snapshotAvailable="1"><micTree a="1"/><Snapshot><micTree a="0"/></Snapshot></DSPData>)");
    writeProfile (folder.getChildFile ("Live (1).olvexMic"), currentMic);
    auto panel = makePanel (HardwareType::Mic);
    rowNamed (*panel, "Live (1)")->setActive (true);

    // "Live" has not been loaded yet, so its tree has to be read from the file before there is
    // anything to copy. "Live (1)" is taken, which makes "(2)" the first free number.
    panel->duplicateProfile (rowNamed (*panel, "Live"));

    EXPECT_EQ (rowNames (*panel), "Live (1)*, Live, Live (2)");
    const auto copy = test::readTree (folder.getChildFile ("Live (2).olvexMic"));
    EXPECT_TRUE (copy.getChildWithName ("Snapshot").getChildWithName ("micTree").isValid());
    EXPECT_TRUE ((bool) copy["snapshotAvailable"]);
    EXPECT_EQ ((int) copy.getChildWithName ("micTree")["a"], 1) << "the source is read before it is copied";
    EXPECT_EQ (rowNamed (*panel, "Live (2)")->getCommandId(), 172);
}

TEST_F (PanelFixture, RenamesMoveTheFileAndKeepTheCommandIdButNeverOverAnotherProfile)
{
    const auto folder = test::deviceFolder ("12345678");
    writeProfile (folder.getChildFile ("Live.olvexMic"), currentMic);
    // The mark stage="1" shows afterwards that the refused rename did not write over this file.
    writeProfile (folder.getChildFile ("Stage.olvexMic"), R"(<DSPData profileSchemaVersion="3" snapshotMigrated="1"><micTree stage="1"/></DSPData>)");
    auto panel = makePanel (HardwareType::Mic);
    auto* live = rowNamed (*panel, "Live");
    const auto id = live->getCommandId();

    // Types a name into the row and returns the one the row ends up with, so a refused rename
    // gives back the old name.
    auto rename = [&] (const juce::String& to) {
        DeviceProfileTestAccess::typeName (*live, to);
        return live->getProfileName();
    };

    EXPECT_EQ (rename ("Stage"), "Live");
    // A leading dot would make a hidden file, which the listing skips, so the profile would vanish
    // from the panel.
    EXPECT_EQ (rename (".hidden"), "Live");
    EXPECT_EQ (rename ("   "), "Live");
    EXPECT_EQ ((int) test::readTree (folder.getChildFile ("Stage.olvexMic")).getChildWithName ("micTree")["stage"], 1);
    // Refused renames must not touch the hotkeys either.
    EXPECT_TRUE (hotkeys.log.empty());

    EXPECT_EQ (rename ("Podcast"), "Podcast");
    EXPECT_FALSE (folder.getChildFile ("Live.olvexMic").exists());
    EXPECT_TRUE (folder.getChildFile ("Podcast.olvexMic").existsAsFile());
    // The id now belongs to the new name, so a hotkey tied to the id still reaches this profile.
    EXPECT_EQ (ProfileCommandIDXmlManagement::getCommandIDForProfile ("12345678A", "Podcast"), id);
    EXPECT_EQ (hotkeys.log, std::vector<juce::String> { "-" + juce::String (id) }) << "bindings stay saved";
}

TEST_F (PanelFixture, DeletingMovesTheFileToTheTrashAndTheLastOneLeavesADefault)
{
    const auto folder = test::deviceFolder ("12345678");
    writeProfile (folder.getChildFile ("Live.olvexMic"), currentMic);
    auto panel = makePanel (HardwareType::Mic);
    const auto id = panel->getRows()[0]->getCommandId();

    panel->deleteProfile (panel->getRows()[0].get());

    EXPECT_FALSE (folder.getChildFile ("Live.olvexMic").exists());
    // The two subfolders follow the freedesktop.org trash layout: the file goes to "files", and a
    // .trashinfo beside it in "info" lets a desktop restore it.
    EXPECT_TRUE (userTrashFolder().getChildFile ("files/Live.olvexMic").existsAsFile());
    EXPECT_TRUE (userTrashFolder().getChildFile ("info/Live.olvexMic.trashinfo").existsAsFile());
    // The "!" sets a deletion apart from a rename, whose entry above is the same without it.
    EXPECT_EQ (hotkeys.log, std::vector<juce::String> { "-" + juce::String (id) + "!" });
    // A panel is never left without a profile: once its last row is deleted it makes an active
    // default, as it does for an empty folder.
    EXPECT_EQ (rowNames (*panel), "Default Profile*");
    test::pumpMessageLoop (10);   // the deleted row goes once the message is done
}

TEST_F (PanelFixture, OldProfilesAreBackedUpOnceUpgradedAndGiveTheirSnapshot)
{
    const auto folder = test::deviceFolder ("12345678");
    fixture ("schema0.olvexMic").copyFileTo (folder.getChildFile ("Old.olvexMic"));
    fixture ("schema1.olvexMic").copyFileTo (folder.getChildFile ("One.olvexMic"));
    const auto backups = folder.getChildFile ("Pre-Update Backup");
    backups.createDirectory();
    // A backup of this name exists already. It has to survive the upgrade, since it may hold the
    // older state of the profile.
    backups.getChildFile ("One.olvexMic").replaceWithText ("an earlier backup");

    // Making the panel is enough to upgrade both files: no row is opened or made active here.
    auto panel = makePanel (HardwareType::Mic);
    ASSERT_EQ (rowNames (*panel), "Old, One");

    // The backup is compared as text, because it has to be the file as it was and not a tree read
    // and written again.
    EXPECT_EQ (backups.getChildFile ("Old.olvexMic").loadFileAsString(), fixture ("schema0.olvexMic").loadFileAsString());
    EXPECT_EQ (backups.getChildFile ("One.olvexMic").loadFileAsString(), "an earlier backup");

    const auto old = test::readTree (folder.getChildFile ("Old.olvexMic"));
    EXPECT_EQ ((int) old["profileSchemaVersion"], 3);
    EXPECT_TRUE ((bool) old["snapshotMigrated"] && (bool) old["snapshotAvailable"]);
    const auto micTree = old.getChildWithName ("micTree");
    EXPECT_EQ ((int) micTree.getChildWithName ("micolvexBottomTree")["olvexBottomAmount"], 1084227584);
    EXPECT_EQ ((int) micTree.getChildWithName ("micolvexBottomTree")["olvexBottomStyle"], 3);
    EXPECT_EQ ((int) micTree.getChildWithName ("exciterTree")["exciterAmount"], 0);
    EXPECT_EQ ((int) micTree.getChildWithName ("micEQTree1").getChildWithName ("micEQBand1")["micEQtype"], 5);
    EXPECT_EQ ((int) micTree.getChildWithName ("LEDTree")["LEDbrightness"], 80);
    // The upgrade drops a child of micTree that the model does not know, while a foreign child of
    // the root stays, as the next check shows.
    EXPECT_FALSE (micTree.getChildWithName ("retiredTree").isValid());
    EXPECT_TRUE (old.getChildWithName ("mixerTree").isValid()) << "not the profile panel's to drop";
    // The snapshot matches the upgraded micTree, so it is taken after the upgrade. Taken before,
    // it would differ from its profile at once.
    EXPECT_TRUE (valueTreesMatchTolerant (micTree, old.getChildWithName ("Snapshot").getChildWithName ("micTree")));

    const auto one = test::readTree (folder.getChildFile ("One.olvexMic"));
    EXPECT_EQ ((int) one.getChildWithName ("micTree").getChildWithName ("deEsserTree")["deEsserAmount"], 0);
    EXPECT_EQ ((int) one.getChildWithName ("micTree").getChildWithName ("HPolvexBottomTree")["olvexBottomAmount"], 1077936128);

    // Loading them again finds current profiles: no second backup, nothing rewritten.
    const auto backupTime = backups.getChildFile ("Old.olvexMic").getLastModificationTime();
    const auto text = folder.getChildFile ("Old.olvexMic").loadFileAsString();
    // The marker text makes a second backup visible: a fresh copy would replace "kept" by the
    // profile's own text.
    backups.getChildFile ("Old.olvexMic").replaceWithText ("kept");
    auto again = makePanel (HardwareType::Mic);
    // An upgrade needs the tree in memory, so rows that are still not loaded show that both files
    // were accepted as current.
    for (auto& row : again->getRows())
        EXPECT_FALSE (row->isLoaded());
    EXPECT_EQ (backups.getChildFile ("Old.olvexMic").loadFileAsString(), "kept");
    EXPECT_EQ (folder.getChildFile ("Old.olvexMic").loadFileAsString(), text);
    juce::ignoreUnused (backupTime);
}

TEST_F (PanelFixture, StudioProfileOfSchema2IsUpgradedWithoutANewSnapshot)
{
    // This serial does not end in the letter that is dropped, so the folder has its full name.
    const auto folder = test::deviceFolder ("STUDIO7");
    fixture ("schema2.olvexStudio").copyFileTo (folder.getChildFile ("Live.olvexStudio"));

    auto panel = makePanel (HardwareType::Studio, "STUDIO7");

    const auto live = test::readTree (folder.getChildFile ("Live.olvexStudio"));
    EXPECT_EQ ((int) live["profileSchemaVersion"], 3);
    EXPECT_FALSE (live.getChildWithName ("Snapshot").isValid()) << "the snapshot flag was current already";
    EXPECT_EQ ((int) live.getChildWithName ("micTree").getChildWithName ("systemTree")["systemUsb1Mode"], 1);
    EXPECT_EQ ((int) live.getChildWithName ("micTree").getChildWithName ("micolvexBottomTree")["olvexBottomStyle"], 6);
    // The schema version alone calls for the upgrade and its backup, even though the snapshot flag
    // needed no work.
    EXPECT_TRUE (folder.getChildFile ("Pre-Update Backup/Live.olvexStudio").existsAsFile());
}

TEST_F (PanelFixture, DamagedFilesAreKeptAsideReplacedByDefaultsAndHarmNoOtherProfile)
{
    const auto folder = test::deviceFolder ("12345678");
    // One good file among the damaged ones, to show that their handling does not reach it.
    for (auto* name : { "current", "cut-short", "wrong-types", "duplicated-child" })
        fixture (juce::String (name) + ".olvexMic").copyFileTo (folder.getChildFile (juce::String (name) + ".olvexMic"));

    // Nested far deeper than any profile, and far larger than any.
    {
        // 200,000 opening tags of 9 characters give about 1.8 MB with nothing closed. A reader
        // that calls itself for each level would run out of stack on this.
        std::string deep;
        for (int i = 0; i < 200'000; ++i)
            deep += "<micTree>";
        folder.getChildFile ("deep.olvexMic").replaceWithText (juce::String ("<DSPData>") + deep.c_str());
        juce::FileOutputStream large (folder.getChildFile ("large.olvexMic"));
        // This one is well formed and about a megabyte long, so it is refused for its size alone.
        // The migrated flag is 0, which makes the panel try to read it while listing.
        large << "<DSPData profileSchemaVersion=\"3\" snapshotMigrated=\"0\"><micTree>";
        for (int i = 0; i < 40'000; ++i)
            large << "<band" << i << " gain=\"" << i << "\"/>\r\n";
        large << "</micTree></DSPData>";
    }
    // A file of no length at all has to keep its row like the others.
    folder.getChildFile ("empty.olvexMic").create();
    const auto currentText = folder.getChildFile ("current.olvexMic").loadFileAsString();

    auto panel = makePanel (HardwareType::Mic);
    // Listing leaves profiles that look current unread, so each row is loaded here to bring out
    // damage that the opening tag does not show.
    for (auto& row : panel->getRows())
        panel->LoadProfileTreeFromFile (row.get());

    // A damaged profile keeps its name and its place: only the content behind the row is replaced.
    EXPECT_EQ (rowNames (*panel), "current, cut-short, deep, duplicated-child, empty, large, wrong-types");
    EXPECT_EQ (folder.getChildFile ("current.olvexMic").loadFileAsString(), currentText);

    const auto kept = folder.getChildFile ("Pre-Update Backup");
    // These three cannot be read as a profile. Each original moves to the backup folder, and a
    // complete default with its own snapshot takes its place.
    for (auto* name : { "cut-short", "deep", "large" })
    {
        const auto file = juce::String (name) + ".olvexMic";
        EXPECT_TRUE (kept.getChildFile (file).existsAsFile()) << name;
        const auto replaced = test::readTree (folder.getChildFile (file));
        EXPECT_EQ ((int) replaced["profileSchemaVersion"], 3) << name;
        EXPECT_TRUE (replaced.getChildWithName ("micTree").isValid()) << name;
        EXPECT_TRUE (replaced.getChildWithName ("Snapshot").isValid()) << name;
    }
    EXPECT_EQ (kept.getChildFile ("cut-short.olvexMic").loadFileAsString(), fixture ("cut-short.olvexMic").loadFileAsString());

    // This file can be read, so it is repaired value by value and not replaced as a whole.
    const auto wrong = test::readTree (folder.getChildFile ("wrong-types.olvexMic"));
    EXPECT_EQ ((int) wrong["profileSchemaVersion"], 3);
    EXPECT_EQ ((int) wrong.getChildWithName ("micTree").getChildWithName ("exciterTree")["exciterAmount"], 0);

    const auto duplicated = test::readTree (folder.getChildFile ("duplicated-child.olvexMic"));
    int micTrees = 0;
    // hasType gives a bool, which adds 1 for each matching child.
    for (const auto& child : duplicated)
        micTrees += child.hasType ("micTree");
    EXPECT_EQ (micTrees, 1);
    EXPECT_EQ ((int) duplicated.getChildWithName ("micTree").getChildWithName ("LEDTree")["LEDbrightness"], 61);

    // A file damaged again later is kept beside the earlier copy, never over it.
    folder.getChildFile ("deep.olvexMic").replaceWithText ("<DSPData");
    // The row has been loaded before, yet this call reads the file again and so meets the new
    // damage.
    panel->LoadProfileTreeFromFile (rowNamed (*panel, "deep"));
    EXPECT_EQ (kept.getChildFile ("deep (2).olvexMic").loadFileAsString(), "<DSPData");
    // The size shows that the first copy is still the long one: the new text is only a few
    // characters.
    EXPECT_GT (kept.getChildFile ("deep.olvexMic").getSize(), 1'000'000);
}

TEST_F (PanelFixture, TheOneSecondCheckLoadsRowsWithASnapshotAndFollowsTheirSync)
{
    const auto folder = test::deviceFolder ("12345678");
    fixture ("current.olvexMic").copyFileTo (folder.getChildFile ("Live.olvexMic"));
    writeProfile (folder.getChildFile ("Plain.olvexMic"), currentMic);
    auto panel = makePanel (HardwareType::Mic);
    auto* live = rowNamed (*panel, "Live");
    ASSERT_FALSE (live->isLoaded());
    EXPECT_TRUE (live->getHasSnapshot()) << "from the opening tag";

    // The check loads "Live" because it has a snapshot to compare with. "Plain" has none, so it
    // stays unread.
    clock.advance (1000);
    EXPECT_TRUE (live->isLoaded());
    EXPECT_FALSE (rowNamed (*panel, "Plain")->isLoaded());
    EXPECT_TRUE (live->isSnapshotInSync());

    // The edit goes straight into the tree, as a control bound to it would do. The row compares
    // again only at its next check.
    live->getProfileTree()->getChildWithName ("micTree").getChildWithName ("LEDTree").setProperty ("LEDbrightness", 34, nullptr);
    // The last check ran at 1000 ms and the next is due at 2000. After 999 ms the old answer still
    // stands, and one more millisecond brings the new one.
    clock.advance (999);
    EXPECT_TRUE (live->isSnapshotInSync());
    clock.advance (1);
    EXPECT_FALSE (live->isSnapshotInSync());

    clock.advance (1000);   // the edit's 2 s save delay has passed
    // The edit was made at 1000 ms and the clock now stands at 3000, just when the delayed save is
    // due.
    EXPECT_EQ ((int) test::readTree (folder.getChildFile ("Live.olvexMic")).getChildWithName ("micTree").getChildWithName ("LEDTree")["LEDbrightness"], 34);
}

TEST_F (PanelFixture, MakingARowActiveSavesTheOldOneAndReportsTheNewOne)
{
    const auto folder = test::deviceFolder ("12345678");
    writeProfile (folder.getChildFile ("A.olvexMic"), currentMic);
    // The property b shows below that the reported tree was read from this file and is not an
    // empty stand-by tree.
    writeProfile (folder.getChildFile ("B.olvexMic"), R"(<DSPData profileSchemaVersion="3" snapshotMigrated="1"><micTree b="1"/></DSPData>)");
    auto panel = makePanel (HardwareType::Mic);
    auto* a = rowNamed (*panel, "A");
    auto* b = rowNamed (*panel, "B");

    a->setActive (true);
    // The clock is not moved after this edit, so the delayed save cannot have run. Only the change
    // of row can have put it on disk.
    a->getProfileTree()->getChildWithName ("micTree").setProperty ("edited", 1, nullptr);
    b->setActive (true);

    EXPECT_EQ (rowNames (*panel), "A, B*");
    EXPECT_TRUE (test::readTree (folder.getChildFile ("A.olvexMic")).getChildWithName ("micTree").hasProperty ("edited"))
        << "saved at once when another row takes over";
    // One report for each activation: giving up the active state reports nothing.
    ASSERT_EQ (selections.selections.size(), 2u);
    EXPECT_EQ (selections.selections[1].name, "B");
    EXPECT_EQ ((int) selections.selections[1].tree->getChildWithName ("micTree")["b"], 1) << "loaded before it is reported";

    // The command chain runs through the rows in order.
    EXPECT_EQ (panel->getNextApplicationCommandTarget (nullptr), a);
    EXPECT_EQ (panel->getNextApplicationCommandTarget (a), b);
    EXPECT_EQ (panel->getNextApplicationCommandTarget (b), nullptr);
}

TEST_F (PanelFixture, NothingIsWrittenWhileAHearingTestRuns)
{
    auto panel = makePanel (HardwareType::Mic);
    auto* row = panel->getRows()[0].get();
    const auto file = test::deviceFolder ("12345678").getChildFile ("Default Profile.olvexMic");

    // The flag is shared by the whole process. It has to be cleared again before the test ends, or
    // later tests would find their saves held back.
    hearingTest::testActive = true;
    row->getProfileTree()->getChildWithName ("micTree").setProperty ("during", 1, nullptr);
    // The full save delay passes, so the save comes due and is held back by the flag.
    clock.advance (2000);
    EXPECT_FALSE (test::readTree (file).getChildWithName ("micTree").hasProperty ("during"));
    // The row stays marked as modified, so the held-back change is not forgotten and can be saved
    // later.
    EXPECT_TRUE (row->isModified());

    hearingTest::testActive = false;
    panel->saveProfile (row);
    EXPECT_TRUE (test::readTree (file).getChildWithName ("micTree").hasProperty ("during"));
    EXPECT_FALSE (row->isModified());
}

TEST_F (PanelFixture, ExpandedStateIsRememberedPerSerial)
{
    // The settings key starts with the full serial, final letter included, unlike the name of the
    // profile folder.
    EXPECT_TRUE (SettingsFile::set ("12345678AprofileListExpanded", "false"));
    {
        auto panel = makePanel (HardwareType::Mic);
        EXPECT_FALSE (panel->isExpanded());
        // The rows are shown or hidden by the layout, so it has to run before their visibility is
        // checked.
        panel->resized();
        EXPECT_FALSE (panel->getRows()[0]->isVisible());
        // Collapsed, the panel is its 36 high header plus a quarter of a 24 high row: 36 + 6 = 42.
        EXPECT_EQ (panel->getComponentHeight(), 36 + 24 / 4);

        Access::expandButton (*panel).triggerClick();
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return panel->isExpanded(); }));
        EXPECT_TRUE (panel->getRows()[0]->isVisible());
        // Expanded with one row: 36 for the header, 24 for the row and 16 below it, together 76.
        EXPECT_EQ (panel->getComponentHeight(), 36 + 24 + 16);
        EXPECT_EQ (panel->getRows()[0]->getBounds(), juce::Rectangle<int> (14, 36, 300 - 14, 24));
    }
    // Read after the panel has gone, so the value comes from the settings and not from a live
    // panel.
    EXPECT_EQ (SettingsFile::getString ("12345678AprofileListExpanded"), "true");
}

TEST_F (PanelFixture, TheDeviceIsRenamedFromTheHeaderOnly)
{
    auto panel = makePanel (HardwareType::Headset, "HS1");
    auto& label = Access::nameLabel (*panel);

    Access::startDeviceRename (*panel);
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    // 40 times "ab/" is 120 characters. Without the slashes 80 remain, and the limit keeps 64,
    // which is 32 times "ab". Had the limit been applied before the filter, fewer would be left.
    label.getCurrentTextEditor()->insertTextAtCaret (juce::String::repeatedString ("ab/", 40));
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), juce::String::repeatedString ("ab", 32)) << "64 allowed characters at most";
    // true discards the typed text, so this part of the test renames nothing.
    label.hideEditor (true);

    // An empty name and the unchanged one are both turned down: the label shows the old name again
    // and no rename is reported.
    for (auto* unchanged : { "", "OLVEX Device" })
    {
        label.setText (unchanged, juce::sendNotificationSync);
        EXPECT_EQ (label.getText(), "OLVEX Device");
    }
    EXPECT_TRUE (selections.renames.empty());
    label.setText ("Desk Headset", juce::sendNotificationSync);
    EXPECT_EQ (selections.renames, std::vector<juce::String> { "HS1|4|Desk Headset" });
    EXPECT_EQ (panel->getDisplayName(), "Desk Headset");
    EXPECT_EQ (panel->getDirectoryFile(), test::deviceFolder ("HS1")) << "the folder follows the serial";

    // The menu opens for a right click on a device panel's header only.
    auto rightClick = [] (juce::Component& c, int y) {
        // The event is built by hand. Position and mouse-down position are the same and the last
        // argument says that nothing was dragged, so it reads as one plain click.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, (float) y },
                                 juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0, 0, 0, 0, &c, &c,
                                 juce::Time::getCurrentTime(), { 10.0f, (float) y }, juce::Time::getCurrentTime(), 1, false);
    };
    // A headset's header is the name's row (36) and the battery band under it (24).
    for (const auto& [y, opens] : { std::pair { 70, false }, std::pair { 10, true }, std::pair { 50, true } })
    {
        panel->mouseDown (rightClick (*panel, y));
        // Dismissing returns whether a menu was open. It answers the question and also closes the
        // menu before the next click.
        EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), opens) << "right click at y " << y;
    }
}

TEST_F (PanelFixture, SheetOfAPanel)
{
    const auto folder = test::deviceFolder ("HS2");
    // The headset kind uses the same DSPData root as the Mic, so the Mic sample serves under the
    // headset extension.
    fixture ("current.olvexMic").copyFileTo (folder.getChildFile ("Live.olvexHeadset"));
    writeProfile (folder.getChildFile ("Stage.olvexHeadset"), currentMic);
    auto panel = makePanel (HardwareType::Headset, "HS2");
    rowNamed (*panel, "Stage")->setActive (true);
    // One check interval loads "Live" and compares its snapshot, so the picture shows the state a
    // running panel would have.
    clock.advance (1000);
    panel->setSize (320, panel->getComponentHeight());

    test::SnapshotSheet sheet ("Profile panel");
    sheet.add ("Headset panel, two profiles", *panel, 320, panel->getComponentHeight());
    for (auto type : { HardwareType::Mic, HardwareType::Studio, HardwareType::Mix, HardwareType::None })
    {
        // A serial of its own gives each kind a separate folder, so no panel lists the profiles of
        // another.
        auto other = makePanel (type, "X" + juce::String ((int) type));
        sheet.add ("type " + juce::String ((int) type), *other, 320, other->getComponentHeight());
    }
    EXPECT_TRUE (sheet.save ("profile_panels").existsAsFile());
}

TEST_F (PanelFixture, EveryDeviceKindBuildsAndUpgradesItsOwnProfile)
{
    test::MixerModels mixers;
    struct Case
    {
        HardwareType type;
        const char* extension;
        const char* root;
        const char* model;
    };
    // Mic, Studio and Headset share one root and model child, and Mix and Mix Screen share the
    // other. Only the extension differs within a group.
    const Case cases[] = {
        { HardwareType::Mic, "olvexMic", "DSPData", "micTree" },
        { HardwareType::Studio, "olvexStudio", "DSPData", "micTree" },
        { HardwareType::Headset, "olvexHeadset", "DSPData", "micTree" },
        { HardwareType::Mix, "olvexMix", "MixData", "mixerTree" },
        { HardwareType::MixScreen, "olvexMixScreen", "MixData", "mixerTree" },
    };

    for (const auto& c : cases)
    {
        const auto serial = "K" + juce::String ((int) c.type);
        const auto folder = test::deviceFolder (serial);
        // An old profile without the model's child and without a schema version.
        writeProfile (folder.getChildFile (juce::String ("Old.") + c.extension), "<" + juce::String (c.root) + "/>");

        auto panel = makePanel (c.type, serial);
        // The old file was upgraded while the panel was made. Creating a second profile now tests
        // the other way in, and both have to end in the same shape.
        panel->createNewProfile();

        for (auto* name : { "Old", "New Profile" })
        {
            const auto saved = test::readTree (folder.getChildFile (juce::String (name) + "." + c.extension));
            EXPECT_EQ (saved.getType().toString(), c.root) << c.extension << " " << name;
            EXPECT_EQ ((int) saved["profileSchemaVersion"], 3) << c.extension << " " << name;
            EXPECT_TRUE (saved.getChildWithName (c.model).isValid()) << c.extension << " " << name;
            EXPECT_TRUE ((bool) saved["snapshotMigrated"]) << c.extension << " " << name;
        }
        EXPECT_TRUE (folder.getChildFile (juce::String ("Pre-Update Backup/Old.") + c.extension).existsAsFile());
        // By name "New Profile" would come before "Old", so this order shows that a new row is
        // appended and not sorted in.
        EXPECT_EQ (rowNames (*panel), "Old, New Profile*") << c.extension << ": new rows come last";
    }
}

namespace
{
/** The registry's battery read, as the test sets it. */
struct BatteryAccess : IHeadsetIntParameterAccess
{
    bool areHeadsetParametersReadable (const juce::String&) override { return ok; }
    bool getHeadsetBatteryState (const juce::String& serial, int& l, bool& c) override
    {
        // The serial is noted before the result is decided, so a test can see who was asked about
        // even when the read fails.
        asked = serial;
        // On failure l and c are left as they are, so a caller must not use them.
        if (! ok)
            return false;
        l = level;
        c = charging;
        return true;
    }
    unsigned getHeadsetParameterUfromParameterID (const juce::String&, juce::uint32) override { return 0; }
    int getHeadsetProfileVersionOnDevice (const juce::String&) override { return -1; }

    // Switches both the readable check and the read itself, which keeps the two answers in
    // agreement.
    bool ok = true;
    int level = 55;
    bool charging = true;
    juce::String asked;
};
} // namespace

TEST_F (PanelFixture, AHeadsetPanelShowsItsBatteryFromTheRegistryAndClearsItOnAFailedRead)
{
    auto mic = makePanel (HardwareType::Mic);
    // Only a battery-powered kind gets a meter: for a Mic the pointer is null, not a hidden
    // component.
    EXPECT_EQ (Access::batteryMeter (*mic), nullptr);

    auto panel = makePanel (HardwareType::Headset, "HS0001");
    auto* meter = Access::batteryMeter (*panel);
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (meter->getStyle(), HeadsetBatteryMeter::Style::Compact);
    EXPECT_TRUE (meter->isVisible());
    // 300 wide, 36 header, 24 rows: the name has the whole row up to the add cell; the meter
    // (2.3 rows wide) in a band one row high under it, 0.04 header before the add cell.
    EXPECT_EQ (Access::nameLabel (*panel).getBounds(), juce::Rectangle<int> (67, 0, 197, 36));
    // The width is 2.3 * 24 = 55.2, cut to 55, and the gap 0.04 * 36 = 1.44, cut to 1. The left
    // edge is then 264 - 1 - 55 = 208.
    EXPECT_EQ (meter->getBounds(), juce::Rectangle<int> (208, 36, 55, 24));
    // Both panels have one default row, so the band is all that is left when the heights are
    // subtracted.
    EXPECT_EQ (panel->getComponentHeight() - mic->getComponentHeight(), 24) << "the band counts in the panel's height";
    EXPECT_EQ (panel->getRows().front()->getY(), 60) << "rows start under the band";

    BatteryAccess access;
    // A check without access has to pass quietly and leave the meter without a value.
    Access::tick (*panel);
    EXPECT_EQ (meter->getLevelText(), "--") << "no access yet";

    panel->setHeadsetAccess (&access);
    Access::tick (*panel);
    EXPECT_EQ (access.asked, "HS0001");
    EXPECT_EQ (meter->getLevel(), 55);
    EXPECT_TRUE (meter->isCharging());
    // Up to here the check was called directly. This time the clock sets it off.
    clock.advance (DeviceProfileComponent::checkIntervalMs);
    EXPECT_TRUE (meter->isPulsing()) << "the panel's own timer reads it too";

    access.ok = false;
    // The failed read has to clear the meter: keeping 55 and the pulse would show an old state as
    // the present one.
    clock.advance (DeviceProfileComponent::checkIntervalMs);
    EXPECT_EQ (meter->getLevelText(), "--");
    EXPECT_FALSE (meter->isCharging());
    EXPECT_FALSE (meter->isPulsing());

    // After a failure the next good read is shown again without setting the access anew.
    access.ok = true;
    access.level = 12;
    access.charging = false;
    clock.advance (DeviceProfileComponent::checkIntervalMs);
    EXPECT_EQ (meter->getLevelText(), "12%");
    test::saveSnapshot (test::renderComponent (*panel, 300, 110), "profiles_headset_panel_battery");
}
