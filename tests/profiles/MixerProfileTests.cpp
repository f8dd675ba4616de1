/*
 * Checks the mixer profile panel against files in the MixerProfiles folder: what it creates when
 * there are none, how it treats older ones, and when it registers hotkey commands. The fixture's
 * recorders hold the selections and hotkey calls the panel makes, which the tests compare with the
 * saved files. Profile files have to be written before makeMixerPanel(), because the panel builds
 * its rows from them on construction.
 */
#include "ProfileTestSupport.h"

#include "profiles/MixerProfileComponent.h"
#include "profiles/ProfileFiles.h"

using namespace olvex;

namespace
{
struct MixerPanel : test::PanelFixture
{
    std::unique_ptr<MixerProfileComponent> makeMixerPanel()
    {
        auto panel = std::make_unique<MixerProfileComponent> (&lnf, &selections, &hotkeys);
        panel->setHeights (24, 36);
        panel->setSize (300, 200);
        return panel;
    }

    juce::File folder() const { return ProfileFiles::profilesFolder().getChildFile ("MixerProfiles"); }

    test::MixerModels mixers;
};
} // namespace

TEST_F (MixerPanel, AnEmptyFolderGetsADefaultMixerProfileAppliedAsTheMixer)
{
    auto panel = makeMixerPanel();

    EXPECT_EQ (panel->getDirectoryFile(), folder());
    EXPECT_EQ (panel->getFileExtension (true), ".olvexMixer");
    EXPECT_EQ (panel->getDisplayName(), "Mixer Profiles");
    ASSERT_EQ (panel->getRows().size(), 1u);
    EXPECT_EQ (panel->getRows()[0]->getProfileName(), "Default Profile");

    EXPECT_TRUE (selections.selections.empty()) << "the mixer branch only";
    ASSERT_EQ (selections.mixerSelections.size(), 1u);
    EXPECT_EQ ((int) selections.mixerSelections[0]->getChildWithName ("mixerTree")["mixerDeviceType"], 2);

    const auto saved = test::readTree (folder().getChildFile ("Default Profile.olvexMixer"));
    EXPECT_EQ (saved.getType().toString(), "DSPData");
    EXPECT_EQ (saved.getNumChildren(), 1);
    // A new mixer profile gets no schema version, although it is marked as migrated.
    EXPECT_FALSE (saved.hasProperty ("profileSchemaVersion"));
    EXPECT_TRUE ((bool) saved["snapshotMigrated"]);

    // With its row switched off, the same call hands over null, so a selection listener has to
    // accept a null mixer tree.
    panel->getRows()[0]->setActive (false);
    panel->profileMadeActive (panel->getRows()[0].get());
    EXPECT_EQ (selections.mixerSelections.back(), nullptr);
}

TEST_F (MixerPanel, OldMixerProfilesLoadWithoutUpgradeOrSchemaVersion)
{
    folder().createDirectory();
    // Evening states version 1 and keeps it, while Morning states none and gains none: the version
    // is neither raised nor added.
    folder().getChildFile ("Evening.olvexMixer").replaceWithText (R"(<DSPData profileSchemaVersion="1"><mixerTree mixerCount="4"/></DSPData>)");
    folder().getChildFile ("Morning.olvexMixer").replaceWithText (R"(<DSPData><mixerTree mixerCount="2"><mixer0 mixerName="Chat"/></mixerTree></DSPData>)");

    auto panel = makeMixerPanel();

    const auto morning = test::readTree (folder().getChildFile ("Morning.olvexMixer"));
    EXPECT_FALSE (morning.hasProperty ("profileSchemaVersion"));
    EXPECT_TRUE ((bool) morning["snapshotMigrated"]);
    EXPECT_EQ ((int) morning.getChildWithName ("mixerTree")["mixerCount"], 2) << "stored values are not upgraded";
    EXPECT_FALSE (morning.getChildWithName ("mixerTree").hasProperty ("mixerDeviceType"));
    // Migration still runs on the older file. It adds a Snapshot branch with a mixerTree, and the
    // folder gains a backup under the same name.
    EXPECT_TRUE (morning.getChildWithName ("Snapshot").getChildWithName ("mixerTree").isValid());
    EXPECT_EQ ((int) test::readTree (folder().getChildFile ("Evening.olvexMixer"))["profileSchemaVersion"], 1);
    EXPECT_TRUE (folder().getChildFile ("Pre-Update Backup/Morning.olvexMixer").existsAsFile());
}

TEST_F (MixerPanel, HotkeyCommandsExistOnlyWhileThePanelIsVisible)
{
    folder().createDirectory();
    for (auto* name : { "A", "B" })
        folder().getChildFile (juce::String (name) + ".olvexMixer").replaceWithText (R"(<DSPData snapshotMigrated="1"><mixerTree/></DSPData>)");
    auto panel = makeMixerPanel();
    EXPECT_TRUE (hotkeys.log.empty()) << "built while hidden";
    const auto a = juce::String (panel->getRows()[0]->getCommandId()), b = juce::String (panel->getRows()[1]->getCommandId());

    panel->setVisible (true);
    EXPECT_EQ (hotkeys.log, (std::vector<juce::String> { "+" + a, "+" + b }));
    panel->setVisible (false);
    EXPECT_EQ (hotkeys.log, (std::vector<juce::String> { "+" + a, "+" + b, "-" + a, "-" + b }));

    hotkeys.log.clear();
    // The panel is hidden again here, so the new row's command has to wait until the panel is next
    // shown.
    panel->createNewProfile();
    EXPECT_TRUE (hotkeys.log.empty());
    panel->setVisible (true);
    // Showing the panel registers its rows, so the log is emptied to leave just the copy's own
    // registration.
    hotkeys.log.clear();
    panel->duplicateProfile (panel->getRows()[0].get());
    const auto copy = juce::String (panel->getRows().back()->getCommandId());
    EXPECT_EQ (hotkeys.log, std::vector<juce::String> { "+" + copy });

    hotkeys.log.clear();
    DeviceProfileTestAccess::typeName (*panel->getRows()[0], "Renamed");
    // A rename withdraws the command and registers it again under the same id, so a key bound to
    // that id stays with the profile.
    EXPECT_EQ (hotkeys.log, (std::vector<juce::String> { "-" + a, "+" + a }));
    EXPECT_EQ (ProfileCommandIDXmlManagement::getCommandIDForProfile ("", "Renamed"), a.getIntValue());
}
