/*
 * Drives the list of profile panels as hardware reports would: a test hands it serial-to-name
 * maps, then checks the panels and their rows, the files on disk and the selections a recorder has
 * collected. Most tests write profile files before the device is reported, because its arrival is
 * what builds the panel from its folder. A device counts as arriving only when it was absent from
 * the previous report, so tests send an empty map first to repeat an arrival. Tests that need
 * mixer files read afresh, or a restart, replace the list with a new one. The last test covers the
 * drawer around such a list.
 */
#include "ProfileTestSupport.h"

#include "profiles/MicrophoneNameHandler.h"
#include "profiles/MixerProfileComponent.h"
#include "profiles/MultiDeviceProfileContainer.h"
#include "profiles/MultiDeviceProfileManagement.h"
#include "profiles/MultiDeviceProfilesComponent.h"
#include "profiles/ProfileFiles.h"
#include "profiles/ProfileShortcutsComponent.h"
#include "support/ComponentImages.h"
#include "support/LayoutCheck.h"

using namespace olvex;

namespace
{
const juce::String micSerial ("11111111A");
const juce::String mixSerial ("MIX0001");

/** A current profile file (no upgrade, not loaded until needed), with or without mixer data. */
void writeProfile (const juce::String& serial, const juce::String& name, const juce::String& extension, bool withMixer)
{
    const auto folder = test::deviceFolder (ProfileFiles::deviceFolderName (serial));
    // A micTree is written for a Mix as well, so a file still has content to check once its
    // mixerTree has been taken out.
    folder.getChildFile (name + extension)
        .replaceWithText (juce::String (R"(<DSPData profileSchemaVersion="3" snapshotMigrated="1" snapshotAvailable="0">)")
                          + "<micTree micEQindex=\"1\"/>" + (withMixer ? "<mixerTree mixerCount=\"3\"/>" : "") + "</DSPData>");
}

// Only names the folder. Tests that put files in it call createDirectory first.
juce::File mixerFolder()
{
    return ProfileFiles::profilesFolder().getChildFile ("MixerProfiles");
}

// Gives the names in panel order with an asterisk on an active row, so one comparison covers both
// order and choice: "Live,Quiet*" means two rows with the second in use.
juce::StringArray rowNames (const DeviceProfileComponent& panel)
{
    juce::StringArray names;
    for (const auto& row : panel.getRows())
        names.add (row->getProfileName() + (row->isActive() ? "*" : ""));
    return names;
}

using SelectionRecorderForDrawer = test::SelectionRecorder;

// Builds a fresh list for each test, with one recorder listening to both device and mixer
// selections. A test that replaces the list has to add the recorder again if it wants to see the
// new list's selections.
struct SidePanel : test::PanelFixture
{
    SidePanel()
    {
        list = std::make_unique<MultiDeviceProfilesComponent> (&lnf, &hotkeys);
        list->addDeviceProfileSelectionUpdateListener (&selections);
        list->addMixerProfileSelectionUpdateListener (&selections);
        list->setSize (200, 700);
    }

    // Returns null when no panel has the serial, which tests also use to check that a panel is
    // gone. The list owns the panel, so look it up again after a report that may have removed it.
    DeviceProfileComponent* panelFor (const juce::String& serial) const
    {
        for (const auto& panel : list->getDevicePanels())
            if (panel->getSerialNumber() == serial)
                return panel.get();
        return nullptr;
    }

    // Joins the newest selection as "serial:name". With nothing recorded it returns an empty
    // string, so a missing selection fails the comparison instead of reading past an empty vector.
    juce::String lastDeviceSelection() const
    {
        if (selections.selections.empty())
            return {};
        const auto& s = selections.selections.back();
        return s.serial + ":" + s.name;
    }

    // Declared in the derived fixture, so it is destroyed before the base members it was given
    // pointers to. Assigning a new list builds that one before the old one goes.
    std::unique_ptr<MultiDeviceProfilesComponent> list;
};
} // namespace

TEST_F (SidePanel, DeviceListsShowAndHidePanelsOnePerSerial)
{
    list->setNewMicrophoneSerialNumberToNameMap ({ { micSerial, "OLVEX Mic" } });
    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });
    list->setNewMicStudioSerialNumberToNameMap ({ { micSerial, "Same serial" } });   // a serial has one panel, of any kind
    ASSERT_EQ (list->getDevicePanels().size(), 2u);
    EXPECT_EQ (list->getDevicePanels()[0]->getHardwareType(), HardwareType::Mic);
    EXPECT_EQ (list->getDevicePanels()[1]->getHardwareType(), HardwareType::Mix);
    EXPECT_EQ (panelFor (mixSerial)->getParentComponent()->getName(), "ScrollContainer");

    // Panels stack in arrival order with the mixer's last.
    EXPECT_EQ (panelFor (micSerial)->getY(), 0);
    EXPECT_EQ (panelFor (mixSerial)->getY(), panelFor (micSerial)->getBottom());
    EXPECT_EQ (list->getMixerPanel().getY(), panelFor (mixSerial)->getBottom());

    // A hidden panel listed again comes back with its last-loaded profile; a visible one is left alone.
    writeProfile (mixSerial, "Stage", ".olvexMix", false);
    panelFor (mixSerial)->addRowForWrittenFile ("Stage").setActive (true);   // remembered as last loaded
    // Row 1 is "Stage", after the Default Profile. It is switched off again so that the asterisk
    // expected below can only come from the panel being listed again.
    panelFor (mixSerial)->getRows()[1]->setActive (false);
    panelFor (mixSerial)->setVisible (false);
    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });
    EXPECT_TRUE (panelFor (mixSerial)->isVisible());
    EXPECT_EQ (rowNames (*panelFor (mixSerial)).joinIntoString (","), "Default Profile,Stage*");

    // An empty map removes the Mic's panel and leaves the Mix's, so each map speaks for its own
    // family alone.
    list->setNewMicrophoneSerialNumberToNameMap ({});
    EXPECT_EQ (panelFor (micSerial), nullptr);
    EXPECT_EQ (list->getDevicePanels().size(), 1u);
}

TEST_F (SidePanel, ProfilesAreAppliedOnArrivalOnlyOnceTheFirstHardwareCheckIsComplete)
{
    // With files in the folder the rows are those files in name order and no Default Profile is
    // added, so "Live" is row 0 and "Quiet" row 1.
    writeProfile (mixSerial, "Live", ".olvexMix", false);
    writeProfile (mixSerial, "Quiet", ".olvexMix", false);
    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });
    panelFor (mixSerial)->getRows()[1]->setActive (true);   // "Quiet", remembered
    selections.selections.clear();

    // Withdrawing the device first makes the next report an arrival. Without this the panel would
    // simply still be there and nothing would be tested.
    list->setNewMixSerialNumberToNameMap ({});
    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });
    EXPECT_TRUE (selections.selections.empty()) << "before the first hardware check";

    // Completing the check applies the remembered profile to a device that is already listed,
    // without a new report.
    list->firstHardwareCheckComplete();
    EXPECT_EQ (lastDeviceSelection(), mixSerial + ":Quiet");
    // The mixer selections have not been cleared in this test, so a count of one also shows that
    // none was sent before the check.
    EXPECT_EQ (selections.mixerSelections.size(), 1u) << "the mixer's last-loaded profile too";

    // Later arrivals get their profile at once; after a reset they wait again.
    list->setNewMixSerialNumberToNameMap ({});
    // Cleared between withdrawal and arrival, so the selection found next belongs to the arrival.
    selections.selections.clear();
    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });
    EXPECT_EQ (lastDeviceSelection(), mixSerial + ":Quiet");

    // The reset alone changes nothing that is visible here. The device has to leave and return to
    // show that arrivals wait again.
    list->resetFirstHardwareCheck();
    list->setNewMixSerialNumberToNameMap ({});
    selections.selections.clear();
    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });
    EXPECT_TRUE (selections.selections.empty());
}

TEST_F (SidePanel, AMixBackFromAFirmwareUpdateGetsItsLastLoadedProfileBeforeTheFirstCheck)
{
    writeProfile (mixSerial, "Live", ".olvexMix", false);
    writeProfile (mixSerial, "Quiet", ".olvexMix", false);
    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });
    panelFor (mixSerial)->getRows()[1]->setActive (true);   // "Quiet", remembered

    // The serial is marked while the device is still listed, before the restart takes it away. The
    // first hardware check is never completed in this test, so the mark is the only reason for a
    // selection on return.
    list->setFirmwareUpdatedDeviceSerial (mixSerial);
    list->setNewMixSerialNumberToNameMap ({});   // the update restarts the device
    selections.selections.clear();
    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });
    EXPECT_EQ (lastDeviceSelection(), mixSerial + ":Quiet");
    EXPECT_EQ (rowNames (*panelFor (mixSerial)).joinIntoString (","), "Live,Quiet*");

    selections.selections.clear();
    // Reported again without leaving: the mark has been used up and the device is no arrival, so
    // no second selection may follow.
    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });
    EXPECT_TRUE (selections.selections.empty()) << "reloaded once";
}

TEST_F (SidePanel, AMixScreenGetsNoPanelButBringsBackTheMixerProfile)
{
    list->setNewMixScreenSerialNumberAndName ("SCREEN1", "OLVEX Mix Screen");
    EXPECT_TRUE (list->getDevicePanels().empty());
    EXPECT_TRUE (selections.mixerSelections.empty());

    // Completing the check can send a mixer selection of its own, so the recorder is emptied
    // before the screen is reported again.
    list->firstHardwareCheckComplete();
    selections.mixerSelections.clear();
    list->setNewMixScreenSerialNumberAndName ("SCREEN1", "OLVEX Mix Screen");   // every report is an arrival
    EXPECT_TRUE (list->getDevicePanels().empty());
    EXPECT_EQ (selections.mixerSelections.size(), 1u);
}

TEST_F (SidePanel, ArrivalMovesMixerDataIntoMixerProfilesOnce)
{
    // Three cases: "Podcast" has mixer data to move, "Plain" has none, and "Board" belongs to a
    // Mix, whose data must stay in place.
    writeProfile (micSerial, "Podcast", ".olvexMic", true);
    writeProfile (micSerial, "Plain", ".olvexMic", false);
    writeProfile (mixSerial, "Board", ".olvexMix", true);
    const auto micFile = test::deviceFolder (ProfileFiles::deviceFolderName (micSerial)).getChildFile ("Podcast.olvexMic");
    // Taken before the arrival rewrites the file, so the backup can be compared with the exact
    // earlier text.
    const auto original = micFile.loadFileAsString();

    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });   // a Mix keeps its mixer data
    list->setNewMicrophoneSerialNumberToNameMap ({ { micSerial, "Desk/Mic" } });

    // The name of the device cannot make a path.
    const auto mixerFile = mixerFolder().getChildFile ("Podcast (Desk_Mic).olvexMixer");
    ASSERT_TRUE (mixerFile.existsAsFile());
    const auto mixerTree = test::readTree (mixerFile);
    EXPECT_EQ (mixerTree.getType().toString(), "DSPData");
    // The count of 3 is the one writeProfile put in the Mic's file, so the data was moved and not
    // made anew.
    EXPECT_EQ ((int) mixerTree.getChildWithName ("mixerTree")["mixerCount"], 3);
    EXPECT_TRUE (rowNames (list->getMixerPanel()).contains ("Podcast (Desk_Mic)"));

    // Written with the mixer tree only, and left so until it is opened.
    EXPECT_EQ (mixerTree.getNumChildren(), 1);
    // The schema and snapshot attributes of the source's root are not carried over.
    EXPECT_EQ (mixerTree.getNumProperties(), 0);
    EXPECT_FALSE (mixerFolder().getChildFile ("Pre-Update Backup").exists());
    const auto& mixerRows = list->getMixerPanel().getRows();
    // Looked up by name, since the row's place depends on which other mixer profiles are listed.
    const auto migrated = std::find_if (mixerRows.begin(), mixerRows.end(),
                                        [] (auto& row) { return row->getProfileName() == "Podcast (Desk_Mic)"; });
    ASSERT_NE (migrated, mixerRows.end());
    EXPECT_FALSE ((*migrated)->isLoaded());
    EXPECT_FALSE ((*migrated)->getHasSnapshot());
    (*migrated)->setActive (true);
    // Making the row active is what loads the file, and the tree then holds the moved data.
    EXPECT_TRUE ((*migrated)->isLoaded());
    EXPECT_EQ ((int) (*migrated)->getProfileTree()->getChildWithName ("mixerTree")["mixerCount"], 3);

    // Backups are kept in a folder for each serial under the profile's own file name, so equal
    // names on two devices do not collide.
    const auto backup = mixerFolder().getChildFile ("Profile Backups").getChildFile (micSerial).getChildFile ("Podcast.olvexMic");
    EXPECT_EQ (backup.loadFileAsString(), original);
    // The source file loses its mixerTree and keeps its micTree. A missing mixerTree is also why a
    // later arrival has nothing to move.
    EXPECT_FALSE (test::readTree (micFile).getChildWithName ("mixerTree").isValid());
    EXPECT_TRUE (test::readTree (micFile).getChildWithName ("micTree").isValid());
    EXPECT_FALSE (mixerFolder().getChildFile ("Plain (Desk_Mic).olvexMixer").exists());
    EXPECT_TRUE (test::readTree (test::deviceFolder (mixSerial).getChildFile ("Board.olvexMix")).getChildWithName ("mixerTree").isValid());

    // A second arrival finds nothing to move; a profile whose mixer file exists keeps its data.
    writeProfile (micSerial, "Podcast", ".olvexMic", true);
    const auto rowsBefore = list->getMixerPanel().getRows().size();
    list->setNewMicrophoneSerialNumberToNameMap ({});
    list->setNewMicrophoneSerialNumberToNameMap ({ { micSerial, "Desk/Mic" } });
    EXPECT_EQ (list->getMixerPanel().getRows().size(), rowsBefore);
    EXPECT_TRUE (test::readTree (micFile).getChildWithName ("mixerTree").isValid());
    EXPECT_EQ (backup.loadFileAsString(), original) << "a backup is never overwritten";
}

TEST_F (SidePanel, ABackedUpOnDeviceProfileComesBackAsPreUpdate)
{
    // The backup is planted by hand, and no profile of this Mic has been written, so the restored
    // file can only come from the backup.
    const auto serialBackups = mixerFolder().getChildFile ("Profile Backups").getChildFile (micSerial);
    serialBackups.createDirectory();
    serialBackups.getChildFile ("On Device.olvexMic")
        .replaceWithText (R"(<DSPData profileSchemaVersion="3" snapshotMigrated="1"><micTree/><mixerTree/></DSPData>)");

    list->setNewMicrophoneSerialNumberToNameMap ({ { micSerial, "OLVEX Mic" } });

    // The restored copy gets the suffix, which keeps it apart from a profile called "On Device".
    const auto restored = test::deviceFolder (ProfileFiles::deviceFolderName (micSerial)).getChildFile ("On Device (Pre-Update).olvexMic");
    ASSERT_TRUE (restored.existsAsFile());
    // The planted backup has a mixerTree, but the device's copy comes back without it.
    EXPECT_FALSE (test::readTree (restored).getChildWithName ("mixerTree").isValid());
    // The backup is used up by the restore, so the next arrival does not bring it back a second
    // time.
    EXPECT_FALSE (serialBackups.getChildFile ("On Device.olvexMic").exists());
    const auto names = rowNames (*panelFor (micSerial));
    // Exactly one row: the restored file must not be listed twice.
    EXPECT_EQ (std::count (names.begin(), names.end(), juce::String ("On Device (Pre-Update)")), 1);

    // A damaged backup stays where it is.
    list->setNewMicrophoneSerialNumberToNameMap ({});
    // Removed so that the file can exist at the end only if the damaged backup was restored after
    // all.
    restored.deleteFile();
    // The XML breaks off with both elements open, so it cannot be parsed.
    serialBackups.getChildFile ("On Device.olvexMic").replaceWithText ("<DSPData><micTree>");
    list->setNewMicrophoneSerialNumberToNameMap ({ { micSerial, "OLVEX Mic" } });
    EXPECT_TRUE (serialBackups.getChildFile ("On Device.olvexMic").exists());
    EXPECT_FALSE (restored.exists());
}

TEST_F (SidePanel, TheLastLoadedListKeepsAbsentDevicesAndSurvivesARestartAndDamage)
{
    const auto file = MultiDeviceProfilesComponent::getLastLoadedProfilesFile();
    file.getParentDirectory().createDirectory();
    // "GONE" is never reported in this test. Its entry has to outlive every rewrite of the list,
    // or an unplugged device would lose its remembered profile.
    file.replaceWithText (R"(<lastLoadedProfiles><Device SerialNumber="GONE" lastLoadedProfile="Old"/></lastLoadedProfiles>)");

    writeProfile (mixSerial, "Show", ".olvexMix", false);
    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });
    list->getMixerPanel().getRows()[0]->setActive (true);
    EXPECT_EQ (list->getLastLoadedMixerProfile(), "") << "a mixer choice alone does not write the list";

    // A device choice writes the list, and the mixer choice made earlier is saved along with it.
    panelFor (mixSerial)->getRows()[0]->setActive (true);   // "Show"
    auto root = juce::parseXML (file);
    ASSERT_NE (root, nullptr);
    // The three entries are the absent device, the Mix and the mixer. The absent one keeps its
    // place at the front.
    EXPECT_EQ (root->getNumChildElements(), 3);
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("SerialNumber"), "GONE");
    EXPECT_EQ (list->getLastLoadedProfileForSN (mixSerial), "Show");
    EXPECT_EQ (list->getLastLoadedMixerProfile(), "Default Profile");

    // After a restart the device gets "Show" back at the first hardware check.
    list = std::make_unique<MultiDeviceProfilesComponent> (&lnf, &hotkeys);
    list->addDeviceProfileSelectionUpdateListener (&selections);
    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });
    list->firstHardwareCheckComplete();
    EXPECT_EQ (lastDeviceSelection(), mixSerial + ":Show");

    // An empty file, plain text and XML that breaks off. Reading each gives an empty name, and
    // saving writes a good list again from what is loaded now.
    for (const auto* damaged : { "", "not xml at all", "<lastLoadedProfiles><Device" })
    {
        file.replaceWithText (damaged);
        EXPECT_EQ (list->getLastLoadedProfileForSN (mixSerial), "");
        list->saveCurrentlyLoadedProfileList();
        EXPECT_EQ (list->getLastLoadedProfileForSN (mixSerial), "Show") << damaged;
    }
}

TEST_F (SidePanel, ShortcutsSelectionsAndRenamesReachThePanels)
{
    writeProfile (mixSerial, "A", ".olvexMix", false);
    writeProfile (mixSerial, "B", ".olvexMix", false);
    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });

    // The shortcut also names a serial with no panel. That entry is passed over and the Mix still
    // gets its profile.
    list->profileShortcutSelected ({ { mixSerial, "B" }, { "ABSENT", "A" } });
    EXPECT_EQ (rowNames (*panelFor (mixSerial)).joinIntoString (","), "A,B*");

    selections.selections.clear();
    // "B" is already active, yet choosing the device must send its selection again, so listeners
    // learn which profile goes with it.
    list->UIDeviceSelectionChanged (mixSerial, HardwareType::Mix);
    EXPECT_EQ (lastDeviceSelection(), mixSerial + ":B");

    list->MixNameChangedActionCallback (mixSerial, "Left desk");
    EXPECT_EQ (DeviceProfileComponentTestAccess::nameLabel (*panelFor (mixSerial)).getText(), "Left desk");
    // The serial is the Mix's but the callback is the Mic's, so the label must stay as it was: the
    // serial alone does not decide.
    list->MicNameChangedActionCallback (mixSerial, "Wrong kind");
    EXPECT_EQ (DeviceProfileComponentTestAccess::nameLabel (*panelFor (mixSerial)).getText(), "Left desk");

    // A header rename goes to the family's name handler.
    auto micNames = std::make_shared<MicrophoneNameHandler>();
    // Only the Mic family gets a handler. The Mix rename below then has none to go to and must
    // pass without effect.
    list->setNameHandlers (micNames, nullptr, nullptr, nullptr);
    list->deviceHeaderRenamed (micSerial, HardwareType::Mic, "Booth");
    list->deviceHeaderRenamed (mixSerial, HardwareType::Mix, "No handler");
    EXPECT_EQ (micNames->getMicSerialNumberToNameMap().at (micSerial), "Booth");
}

TEST_F (SidePanel, PendingChangesOfEveryPanelAreWrittenAtOnce)
{
    list->setNewMicrophoneSerialNumberToNameMap ({ { micSerial, "OLVEX Mic" } });
    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });
    writeProfile (mixSerial, "Stage", ".olvexMix", false);
    auto& untouched = panelFor (mixSerial)->addRowForWrittenFile ("Stage");
    // Puts a row's file path together from its name. The extension must come with its dot, because
    // nothing here adds one.
    const auto fileOf = [] (DeviceProfileComponent& panel, const DeviceProfile& row) {
        return panel.getDirectoryFile().getChildFile (row.getProfileName() + panel.getFileExtension (true));
    };

    // Two device panels and the mixer panel, since pending changes have to be written for both
    // sorts.
    std::vector<DeviceProfileComponent*> panels { panelFor (micSerial), panelFor (mixSerial), &list->getMixerPanel() };
    for (auto* panel : panels)
    {
        auto& row = *panel->getRows().front();
        ASSERT_NE (row.getProfileTree(), nullptr) << panel->getName();
        // Editing the tree directly is enough to mark the row as modified. The null argument means
        // that no undo manager is involved.
        row.getProfileTree()->setProperty ("pendingMark", 7, nullptr);
        ASSERT_TRUE (row.isModified());
    }
    // With its file gone, a needless write of the unchanged row would show up as the file coming
    // back.
    fileOf (*panelFor (mixSerial), untouched).deleteFile();

    list->savePendingProfileChanges();
    for (auto* panel : panels)
    {
        auto& row = *panel->getRows().front();
        EXPECT_FALSE (row.isModified()) << panel->getName();
        // Reads the file again, so the mark is checked on disk and not in the row's memory.
        EXPECT_EQ ((int) test::readTree (fileOf (*panel, row))["pendingMark"], 7) << panel->getName();
    }
    EXPECT_FALSE (fileOf (*panelFor (mixSerial), untouched).exists()) << "a row without changes is not written";
}

TEST_F (SidePanel, TheMixerProfileInUseIsTheActiveRowsAndThePanelShowsOnlyWhileAsked)
{
    // Mixer profiles loaded only once made active (files already migrated).
    mixerFolder().createDirectory();
    for (const auto* name : { "A", "B" })
        mixerFolder().getChildFile (juce::String (name) + ".olvexMixer")
            .replaceWithText (juce::String ("<DSPData snapshotMigrated=\"1\"><mixerTree mixerCount=\"") + (name[0] == 'A' ? "2" : "5")
                              + "\"/></DSPData>");
    // The fixture's list was built before these files existed. A new one picks them up while it is
    // being built, without any device report.
    list = std::make_unique<MultiDeviceProfilesComponent> (&lnf, &hotkeys);
    list->setSize (200, 700);
    auto& mixer = list->getMixerPanel();
    // Finds a row by name and returns an empty pointer when there is none. Both returns must have
    // the same shared pointer type, or the lambda's type cannot be deduced.
    const auto row = [&] (const juce::String& name) {
        for (const auto& r : mixer.getRows())
            if (r->getProfileName() == name)
                return r;
        return std::shared_ptr<DeviceProfile>();
    };
    ASSERT_NE (row ("A"), nullptr);
    ASSERT_NE (row ("B"), nullptr);
    ASSERT_FALSE (row ("A")->isLoaded());

    // The active row's tree; after a switch back to a later row still that one, not the first
    // row that was ever loaded.
    row ("B")->setActive (true);
    EXPECT_EQ (list->getLoadedMixerProfile(), row ("B")->getProfileTree());
    row ("A")->setActive (true);
    EXPECT_EQ (list->getLoadedMixerProfile(), row ("A")->getProfileTree());
    // "A" stays loaded after the switch and stands before "B", so a search for the first loaded
    // row would give the wrong tree here.
    row ("B")->setActive (true);
    ASSERT_TRUE (row ("A")->isLoaded());
    EXPECT_EQ (list->getLoadedMixerProfile(), row ("B")->getProfileTree());
    EXPECT_EQ ((int) list->getLoadedMixerProfile()->getChildWithName ("mixerTree")["mixerCount"], 5);
    // With no row active, the first loaded one.
    row ("B")->setActive (false);
    EXPECT_EQ (list->getLoadedMixerProfile(), row ("A")->getProfileTree());

    // Hidden and shown again, laid out at once, its hotkeys following.
    const int rowsHeight = mixer.getHeight();
    ASSERT_GT (rowsHeight, 0);
    // The expected hotkey log, one entry a row in panel order: a row with command id 12 gives
    // "-12" when removed and "+12" when added.
    const auto commands = [&] (const char* sign) {
        std::vector<juce::String> expected;
        for (const auto& r : mixer.getRows())
            expected.push_back (sign + juce::String (r->getCommandId()));
        return expected;
    };
    hotkeys.log.clear();
    list->setMixerPanelVisible (false);
    EXPECT_FALSE (mixer.isVisible());
    // With the mixer panel hidden and no device reported, no row is left to take commands.
    EXPECT_EQ (list->getNextApplicationCommandTarget (nullptr), nullptr);
    EXPECT_EQ (hotkeys.log, commands ("-"));
    hotkeys.log.clear();
    list->setMixerPanelVisible (true);
    // Showing a panel that is already visible must not register its hotkeys a second time.
    list->setMixerPanelVisible (true);
    EXPECT_TRUE (mixer.isVisible());
    EXPECT_EQ (mixer.getHeight(), rowsHeight);
    EXPECT_EQ (hotkeys.log, commands ("+")) << "once";
}

TEST_F (SidePanel, AMixerProfileNamedAfterItsDeviceReadsWholeOnTwoLinesWithItsTooltip)
{
    // A mixer profile copied from a device carries the device's name; at the opening size the
    // drawer's list is 274 px wide, too narrow for it on one line beside the row's buttons.
    mixerFolder().createDirectory();
    const juce::String longName ("Default Profile (OLVEX Mix Screen)");
    for (const auto& name : { juce::String ("A"), longName, juce::String ("B") })
        mixerFolder().getChildFile (name + ".olvexMixer").replaceWithText (R"(<DSPData snapshotMigrated="1"><mixerTree mixerCount="2"/></DSPData>)");
    list = std::make_unique<MultiDeviceProfilesComponent> (&lnf, &hotkeys);
    list->setSize (274, 700);
    auto& mixer = list->getMixerPanel();
    // The three files come first in name order, then the Default Profile, for which none was
    // written. The long name is therefore row 2, with a neighbour above and below to check
    // positions against.
    ASSERT_EQ (rowNames (mixer).joinIntoString ("/"), "A/B/" + longName + "/Default Profile");
    const auto& rows = mixer.getRows();
    auto& row = *rows[2];
    ASSERT_GT (rows[0]->getHeight(), 0);

    // An active row also shows its buttons, which take width from the name, so both states are
    // laid out and measured.
    for (const bool active : { false, true })
    {
        SCOPED_TRACE (active ? "active, its buttons shown" : "inactive");
        row.setActive (active);
        EXPECT_EQ (row.getHeight(), 2 * rows[0]->getHeight()) << "a hover or choice never changes the height";
        EXPECT_EQ (row.getY(), rows[1]->getBottom());
        EXPECT_EQ (rows[3]->getY(), row.getBottom()) << "the next row below it";
        EXPECT_EQ (rows[3]->getHeight(), rows[0]->getHeight());
        EXPECT_EQ (mixer.getHeight(), mixer.getComponentHeight (mixer.getWidth())) << "the panel makes room for it";

        // Drawn whole, its glyphs on two lines inside the row, and its tooltip the whole name.
        juce::Label* name = nullptr;
        for (auto* child : row.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                name = label;
        ASSERT_NE (name, nullptr);
        juce::GlyphArrangement glyphs;
        // The label draws its text inside its border, so that is the space the name has to fit.
        const auto area = name->getBorderSize().subtractedFrom (name->getLocalBounds());
        // Repeats the fitting with the label's own font, justification and smallest scale,
        // allowing two lines. Text that does not fit would be cut and end in an ellipsis, which
        // the comparison below would catch.
        glyphs.addFittedText (name->getFont(), longName, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                              (float) area.getHeight(), name->getJustificationType(), 2, name->getMinimumHorizontalScale());
        juce::String drawn;
        for (auto& g : glyphs)
            drawn += juce::String::charToString (g.getCharacter());
        // Spaces are left out on both sides, because one at the line break may have no glyph.
        EXPECT_EQ (drawn.removeCharacters (" "), longName.removeCharacters (" ")) << "not cut";
        // A count of -1 takes in all glyphs, so the wider of the two lines decides.
        EXPECT_LE (glyphs.getBoundingBox (0, -1, true).getRight(), (float) area.getRight());
        EXPECT_EQ (name->getTooltip(), longName);
        for (const auto& fault : test::findLayoutFaults (*list, {}))
            ADD_FAILURE() << fault;
        // The picture is cropped to 10 pixels below the mixer panel, leaving out the empty rest of
        // the list.
        if (active)
            test::saveSnapshot (list->createComponentSnapshot (list->getLocalBounds().withHeight (mixer.getBottom() + 10)), "profiles_long_mixer_name");
    }
    // A name that fits keeps one line.
    EXPECT_EQ (rows[0]->linesAt (rows[0]->getWidth(), rows[0]->getHeight()), 1);
}

TEST_F (SidePanel, TheCommandChainRunsFromTheMixerPanelThroughTheDevicePanels)
{
    auto& mixer = list->getMixerPanel();
    // A hidden mixer panel is left out of the chain, and with no device panel the chain is empty.
    mixer.setVisible (false);
    EXPECT_EQ (list->getNextApplicationCommandTarget (nullptr), nullptr);
    mixer.setVisible (true);
    auto* mixerRow = mixer.getRows()[0].get();
    // Null asks for the start of the chain, while passing a row asks for the target after it.
    EXPECT_EQ (list->getNextApplicationCommandTarget (nullptr), mixerRow);
    EXPECT_EQ (list->getNextApplicationCommandTarget (mixerRow), nullptr) << "no device panel";

    list->setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });
    auto* deviceRow = panelFor (mixSerial)->getRows()[0].get();
    EXPECT_EQ (list->getNextApplicationCommandTarget (mixerRow), deviceRow);
    // The last panel's row ends the chain. Leading back to the mixer row would make a command
    // lookup go round in a circle.
    EXPECT_EQ (list->getNextApplicationCommandTarget (deviceRow), nullptr);
}

TEST_F (SidePanel, TheDrawerHoldsTheListAndTheShortcutsAndPassesTheFirstCheckOn)
{
    // The drawer has a profile list of its own, so everything below goes through that one and not
    // the fixture's.
    MultiDeviceProfileContainer drawer (&lnf, &hotkeys);
    auto& management = drawer.getManagement();
    auto& profiles = management.getProfilesComponent();
    auto& shortcuts = management.getShortcutsComponent();
    drawer.setSize (MultiDeviceProfileContainer::panelWidth, 600);

    EXPECT_EQ (drawer.getTitleLabel().getText(), "Profiles");
    EXPECT_EQ (management.getBounds(), drawer.getLocalBounds());
    EXPECT_EQ (profiles.getComponentID(), "MultiDeviceProfilesComponent");

    drawer.firstHardwareCheckComplete();
    EXPECT_TRUE (profiles.isFirstHardwareCheckComplete());
    drawer.resetFirstHardwareCheck();
    EXPECT_FALSE (profiles.isFirstHardwareCheckComplete());

    // A shortcut made now follows the device's choices and re-applies them when clicked.
    writeProfile (mixSerial, "A", ".olvexMix", false);
    writeProfile (mixSerial, "B", ".olvexMix", false);
    profiles.setNewMixSerialNumberToNameMap ({ { mixSerial, "OLVEX Mix" } });
    // Added while the device is listed but before "B" is chosen, so the map checked below shows
    // the shortcut following a later choice.
    shortcuts.AddProfileShortcutComponentCallback();
    const auto& deviceRows = profiles.getDevicePanels()[0]->getRows();
    deviceRows[1]->setActive (true);
    const auto expected = std::map<juce::String, juce::String> { { mixSerial, "B" } };
    EXPECT_EQ (shortcuts.getShortcuts()[0]->getSerialNumberToProfileNameMap(), expected);

    // A new recorder, added only after "B" was made active, so the single selection it holds comes
    // from the shortcut.
    SelectionRecorderForDrawer applied;
    profiles.addDeviceProfileSelectionUpdateListener (&applied);
    shortcuts.profileShortcutSelectionChanged (shortcuts.getShortcuts()[0].get());
    ASSERT_EQ (applied.selections.size(), 1u);
    EXPECT_EQ (applied.selections[0].name, "B");

    shortcuts.AddProfileShortcutComponentCallback();
    // With the two calls above this makes five shortcuts, enough to show that the area keeps its
    // lower edge on the drawer's and takes the height it asks for.
    for (int i = 0; i < 3; ++i)
        shortcuts.AddProfileShortcutComponentCallback();
    EXPECT_EQ (shortcuts.getBottom(), drawer.getHeight());
    EXPECT_EQ (shortcuts.getPreferredHeight (shortcuts.getWidth()), shortcuts.getHeight());

    auto image = drawer.createComponentSnapshot (drawer.getLocalBounds());
    test::saveSnapshot (image, "profiles_drawer");
}
