/*
 * Checks how a stored profile and the values held in a device are brought together on connect. The
 * version the device reports is weighed against the one in the settings: when they match, the
 * device's values are read into the profile, and when none is stored, the profile's snapshot is
 * restored and the version recorded. The Mic tests run through the real registry with a simulated
 * device on a simulated bus, while Studio and headset use small fakes that record reads. Profile
 * files and settings have to be in place before the call that compares them.
 */
#include "ProfileTestSupport.h"

#include "common/SettingsFile.h"
#include "devices/MicUsbProtocol.h"
#include "devices/OlvexMicWinUsbDevice.h"
#include "devices/StudioOutgoingEncoderActionManager.h"
#include "diagnostics/OlvexLog.h"
#include "parameters/MicTreeData.h"
#include "profiles/MicrophoneNameHandler.h"
#include "profiles/MultiDeviceProfilesComponent.h"
#include "profiles/ProfileFiles.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "sim/mic/SimMic.h"
#include "support/MessageLoop.h"
#include "usb/IHeadsetIntParameterAccess.h"
#include "usb/IMicrophoneUSBAccess.h"
#include "usb/IStudioIntParameterAccess.h"
#include "sim/usb/SimUsbBus.h"

#include <bit>

using namespace olvex;
using test::PanelFixture;

namespace
{
/** The word a profile file holds for a device address, read through a fresh model. */
ParameterWord wordInProfile (const juce::File& file, unsigned address, HardwareType type = HardwareType::Mic)
{
    // Reads from disk, so the result shows what was saved, not what a panel holds in memory. The
    // address must be one that the model for this type maps, since value() needs a value to be
    // there.
    auto tree = ProfileFiles::read (file).tree;
    auto model = std::make_shared<MicTreeData> (type);
    model->LoadFromTree (tree);
    return model->getBoundValue (address).value();
}

void writeProfile (const juce::File& file, const juce::String& xml)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (xml);
}

/** A profile with a snapshot whose LED colour differs from the live one. */
const juce::String profileWithSnapshot =
    R"(<DSPData profileSchemaVersion="3" snapshotMigrated="1" snapshotAvailable="1">)"
    R"(<micTree><LEDTree LEDcolour1="1111"/><systemTree systemUsb1Mode="-1"/></micTree>)"
    R"(<Snapshot><micTree><LEDTree LEDcolour1="2222"/><systemTree systemUsb1Mode="1"/></micTree></Snapshot></DSPData>)";

/** The main component's side of the registry, as far as a Mic needs it. */
struct Shell : IFirstHardwareCheckCompleteListener, IDeviceEnumerationChecker, IDongleWithoutHeadsetListener
{
    void firstHardwareCheckComplete() override {}
    void resetFirstHardwareCheck() override {}
    // Answers that enumeration is finished for each type asked about, so the registry has nothing
    // to wait for.
    bool isVirtualDeviceEnumerationComplete (HardwareType, bool) override { return true; }
    void dongleWithoutHeadsetConnected (const juce::String&) override {}
    void dongleWithoutHeadsetDisconnected (const juce::String&) override {}
    void thisDongleHasHeadsetConnectionNow (const juce::String&) override {}
    void headsetDisconnectedFromConnectedDongle (const juce::String&) override {}
    void setDongleBluetoothMode (const juce::String&, bool) override {}
};

/** A simulated Mic filed by the device registry, reached through the registry's Mic access. */
struct MicOnTheRegistry : test::PanelFixture
{
    // The settings keys in the tests spell this number out, as in
    // ProfileVersion_Mic_0000000012345, and have to change along with it.
    static constexpr const char* serial = "0000000012345";

    void SetUp() override
    {
        OlvexLog::start();
        // Comes before the registry is built, so that the Mic's device type is known by the time
        // one is plugged in.
        OlvexMicWinUsbDevice::registerWithFactory();
        registry = std::make_unique<WinUsbMultiDeviceConnectionManagement> (&shell, &shell, nullptr, &actions, &shell);
        test::pumpMessageLoop (30);
    }

    void TearDown() override
    {
        // The registry was given pointers to the shell and the actions, so it goes first, while
        // they still exist and the log is open.
        registry.reset();
        sim::withdrawAllDeviceConstructors();
        OlvexLog::shutdown();
    }

    /** Plugs a Mic reporting the profile version in byte 25 of its information record. */
    void plug (uint8_t profileVersion)
    {
        sim::SimMic::Options options;
        options.serial = serial;
        // Moves the version into the second byte of the word, counted from the low end: 0x35
        // becomes 0x3500. The tests then find it in the settings as 53, the decimal form of 0x35.
        options.updateRequest = (uint32_t) profileVersion << 8;
        mic = std::make_shared<sim::SimMic> (options);
        // Differs from the 1111 and 2222 of the stored profile, so a test can tell whether a value
        // came from the Mic, the live tree or the snapshot.
        mic->setDeviceValue (0x0101, 0x123456);                              // LEDcolour1
        mic->setDeviceFloat (0x0400, -12.5f);                                // systemUSBToHPVol
        bus.plug (mic);
        // Both device values are set before the Mic is plugged in, and the wait makes sure that
        // the registry can already reach it when the test goes on.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getMicParameterInterfaceForSN (serial) != nullptr; }));
    }

    juce::File profileFile (const juce::String& name) { return test::deviceFolder ("0000000012345").getChildFile (name + ".olvexMic"); }

    std::unique_ptr<DeviceProfileComponent> micPanel()
    {
        auto panel = makePanel (HardwareType::Mic, serial);
        // makeMicProfileActiveIfMatching() depends on this call: a panel that skipped it leaves
        // the row inactive, as a later test shows.
        panel->setMicUSBAccessAndBuildComparisonClass (registry->getMicUsbAccess());
        return panel;
    }

    sim::SimUsbBus bus;
    Shell shell;
    StudioOutgoingEncoderActionManager actions;
    std::unique_ptr<WinUsbMultiDeviceConnectionManagement> registry;
    std::shared_ptr<sim::SimMic> mic;
};
} // namespace

TEST_F (MicOnTheRegistry, AKnownProfileVersionRefreshesTheProfileFromTheMic)
{
    plug (0x35);
    writeProfile (profileFile ("Live"), profileWithSnapshot);
    // 53 is the 0x35 the Mic reports, so this version counts as seen before and the snapshot is
    // left alone.
    SettingsFile::set ("ProfileVersion_Mic_0000000012345", 53);
    auto panel = micPanel();

    panel->makeMicProfileActiveIfMatching ("Live");

    auto* row = panel->getRows()[0].get();
    EXPECT_TRUE (row->isActive());
    EXPECT_EQ (wordInProfile (profileFile ("Live"), 0x0101), 0x123456) << "the Mic's value, not the snapshot's";
    // The model holds floats as words too, so the expected number is converted before the
    // comparison.
    EXPECT_EQ (wordInProfile (profileFile ("Live"), 0x0400), wordFromFloat (-12.5f));
    ASSERT_FALSE (selections.selections.empty());
    // The listener gets the very tree that the row holds, not a copy of it.
    EXPECT_EQ (selections.selections.back().tree, row->getProfileTree());

    // Addresses the Mic's table does not carry read as "not read" and are left as they were.
    const MicTreeData defaults (HardwareType::Mic);
    // The addresses come from a model with default values, which serves purely as a list of what a
    // Mic profile maps.
    auto* access = registry->getMicUsbAccess();
    int unread = 0;
    std::vector<unsigned> mapped;
    defaults.forEachBoundValue ([&] (unsigned address, ParameterWord) { mapped.push_back (address); });
    for (auto address : mapped)
        if (access->getIntParameterOnDevice (serial, address) == mic::noValue)
        {
            ++unread;
            // The marker for "not read" must not end up in the file as if it were a setting.
            EXPECT_NE (wordInProfile (profileFile ("Live"), address), (ParameterWord) mic::noValue) << address;
        }
    // Without at least one such address, the loop above would pass without having checked
    // anything.
    EXPECT_GT (unread, 0);
}

TEST_F (MicOnTheRegistry, TheOldSharedVersionSettingCountsWhenTheDevicesOwnIsMissing)
{
    plug (0x35);
    writeProfile (profileFile ("Live"), profileWithSnapshot);
    // This key has no serial number. It stands in when the device's own key is missing, and
    // reading it does not create that key.
    SettingsFile::set ("ProfileVersion_Mic", 53);
    auto panel = micPanel();

    panel->makeMicProfileActiveIfMatching ("Live");

    EXPECT_EQ (wordInProfile (profileFile ("Live"), 0x0101), 0x123456);
    EXPECT_FALSE (SettingsFile::contains ("ProfileVersion_Mic_0000000012345"));
}

TEST_F (MicOnTheRegistry, ANewProfileVersionRestoresTheSnapshotAndRecordsTheVersion)
{
    plug (0x35);
    writeProfile (profileFile ("Live"), profileWithSnapshot);
    // No version is stored, so the 53 from the Mic counts as new.
    auto panel = micPanel();

    panel->makeMicProfileActiveIfMatching ("Live");

    // 2222 is the snapshot's colour. The live tree had 1111 and the Mic holds 0x123456, so neither
    // of those was kept.
    EXPECT_EQ (wordInProfile (profileFile ("Live"), 0x0101), 2222);
    // The -1 is what comes back when the setting is missing, so it cannot be mistaken for a
    // recorded version.
    EXPECT_EQ (SettingsFile::getInt ("ProfileVersion_Mic_0000000012345", -1), 53);
    ASSERT_GE (selections.selections.size(), 2u) << "made active, then the restored profile applied";
    EXPECT_EQ ((int) selections.selections.back().tree->getChildWithName ("micTree").getChildWithName ("LEDTree")["LEDcolour1"], 2222);

    // Without a snapshot the version stays unrecorded, so the next connect tries again.
    SettingsFile::remove ("ProfileVersion_Mic_0000000012345");
    writeProfile (profileFile ("Plain"), R"(<DSPData profileSchemaVersion="3" snapshotMigrated="1"><micTree/></DSPData>)");
    // A new panel is needed, because the first one built its rows before Plain was written.
    auto second = micPanel();
    second->makeMicProfileActiveIfMatching ("Plain");
    EXPECT_FALSE (SettingsFile::contains ("ProfileVersion_Mic_0000000012345"));
}

TEST_F (MicOnTheRegistry, AnotherProfileVersionOrNoAccessOnlyMakesTheProfileActive)
{
    // 0x34 is 52, which does not match the stored 53.
    plug (0x34);
    writeProfile (profileFile ("Live"), profileWithSnapshot);
    SettingsFile::set ("ProfileVersion_Mic_0000000012345", 53);
    auto panel = micPanel();

    panel->makeMicProfileActiveIfMatching ("Live");
    EXPECT_TRUE (panel->getRows()[0]->isActive());
    // 1111 is the value written at the start: neither the Mic's value nor the snapshot's 2222 has
    // replaced it.
    EXPECT_EQ (wordInProfile (profileFile ("Live"), 0x0101), 1111);

    // Built by makePanel() alone, without the Mic access that micPanel() adds, so not even the row
    // becomes active.
    auto withoutComparison = makePanel (HardwareType::Mic, serial);
    withoutComparison->makeMicProfileActiveIfMatching ("Live");
    EXPECT_FALSE (withoutComparison->getRows()[0]->isActive());
}

namespace
{
struct FakeStudio : IStudioIntParameterAccess
{
    unsigned getStudioParameterUfromParameterID (const juce::String&, juce::uint32 address) override
    {
        reads.push_back (address);
        // Address 0x0101 reads as 7, a value the test's profiles do not contain, so finding it in
        // a file proves that the Studio was read.
        return address == 0x1400 ? 0u : 7u;
    }
    int getStudioProfileVersionOnDevice (const juce::String&) override { return version; }
    void setStudioUsbOneMode (const juce::String&, int mode) override { modes.push_back (mode); }

    int version = 12;
    std::vector<juce::uint32> reads;
    std::vector<int> modes;
};

struct FakeHeadset : IHeadsetIntParameterAccess
{
    // Gates the read-back: while this is false the panel must not ask for parameters, even if the
    // versions match.
    bool areHeadsetParametersReadable (const juce::String&) override { return readable; }
    bool getHeadsetBatteryState (const juce::String&, int&, bool&) override { return false; }
    unsigned getHeadsetParameterUfromParameterID (const juce::String&, juce::uint32 address) override
    {
        reads.push_back (address);
        return 3;
    }
    int getHeadsetProfileVersionOnDevice (const juce::String&) override { return 15; }

    bool readable = false;
    std::vector<juce::uint32> reads;
};
} // namespace

TEST_F (PanelFixture, AStudioSeenWithANewVersionGetsItsSnapshotAndTheUsbModeOfIt)
{
    writeProfile (test::deviceFolder ("ST1").getChildFile ("Live.olvexStudio"), profileWithSnapshot);
    writeProfile (test::deviceFolder ("ST2").getChildFile ("Live.olvexStudio"),
                  R"(<DSPData profileSchemaVersion="3" snapshotMigrated="1"><micTree/></DSPData>)");
    FakeStudio studio;

    auto panel = makePanel (HardwareType::Studio, "ST1");
    // ST1 has no stored version, so its snapshot is restored. The live tree has USB mode -1 and
    // the snapshot has 1, so the recorded mode 1 can only come from the snapshot, and
    // secondPCisfourChannel is set along with it.
    panel->buildStudioOnDeviceProfile (&studio, "Live");
    EXPECT_EQ (SettingsFile::getInt ("ProfileVersion_Studio_ST1", -1), 12);
    EXPECT_EQ (studio.modes, std::vector<int> { 1 });
    EXPECT_TRUE (SettingsFile::getBool ("secondPCisfourChannel", false));
    // Restoring a snapshot reads nothing back from the Studio.
    EXPECT_TRUE (studio.reads.empty());

    auto plain = makePanel (HardwareType::Studio, "ST2");
    plain->buildStudioOnDeviceProfile (&studio, "Live");
    EXPECT_TRUE (plain->getRows()[0]->isActive());
    // ST2 has no snapshot to restore, so its profile becomes active but the version stays
    // unrecorded.
    EXPECT_FALSE (SettingsFile::contains ("ProfileVersion_Studio_ST2"));

    // Seen before: every mapped address is read back into the profile.
    SettingsFile::set ("ProfileVersion_Studio_ST2", 12);
    plain->buildStudioOnDeviceProfile (&studio, "Live");
    const MicTreeData model (HardwareType::Studio);
    size_t mapped = 0;
    model.forEachBoundValue ([&] (unsigned, ParameterWord) { ++mapped; });
    // The fake keeps its reads across the three calls, so equal counts also show that the first
    // two read nothing.
    EXPECT_EQ (studio.reads.size(), mapped);
    EXPECT_EQ (wordInProfile (test::deviceFolder ("ST2").getChildFile ("Live.olvexStudio"), 0x0101, HardwareType::Studio), 7);
}

TEST_F (PanelFixture, AHeadsetIsReadBackOnlyOnceItsParametersAreReadable)
{
    writeProfile (test::deviceFolder ("HS1").getChildFile ("Live.olvexHeadset"),
                  R"(<DSPData profileSchemaVersion="3" snapshotMigrated="1"><micTree/></DSPData>)");
    // Matches the 15 the fake reports, so readability alone decides whether the parameters are
    // read.
    SettingsFile::set ("ProfileVersion_Headset_HS1", 15);
    FakeHeadset headset;
    auto panel = makePanel (HardwareType::Headset, "HS1");

    panel->buildHeadsetOnDeviceProfile (&headset, "Live");
    EXPECT_TRUE (panel->getRows()[0]->isActive());
    EXPECT_TRUE (headset.reads.empty());

    headset.readable = true;
    panel->buildHeadsetOnDeviceProfile (&headset, "Live");
    EXPECT_FALSE (headset.reads.empty());

    panel->buildHeadsetOnDeviceProfile (nullptr, "Live");   // no access: the profile is simply applied
    EXPECT_TRUE (panel->getRows()[0]->isActive());
}

TEST_F (PanelFixture, ConnectFallsBackOnTheFirstRowOrADefaultAndPushesTheActiveOne)
{
    const auto folder = test::deviceFolder ("M1");
    // The attributes b and c mark the two trees, so the checks below can tell which profile was
    // pushed.
    writeProfile (folder.getChildFile ("B.olvexMic"), R"(<DSPData profileSchemaVersion="3" snapshotMigrated="1"><micTree b="1"/></DSPData>)");
    writeProfile (folder.getChildFile ("C.olvexMic"), R"(<DSPData profileSchemaVersion="3" snapshotMigrated="1"><micTree c="1"/></DSPData>)");
    auto panel = makePanel (HardwareType::Mic, "M1");

    // No row has this name, so the first one, B, is returned: loaded, but not made active.
    auto* row = panel->resolveProfileForConnect ("Missing");
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getProfileName(), "B");
    EXPECT_TRUE (row->isLoaded());
    EXPECT_FALSE (row->isActive()) << "resolving makes nothing active";

    panel->pushThisDevicesActiveProfile();
    ASSERT_EQ (selections.selections.size(), 1u);
    EXPECT_EQ (selections.selections[0].name, "B") << "no active row: the first one";

    panel->makeLastLoadedProfileActive ("C");
    // C is active now, so it is pushed in place of the first row.
    panel->pushThisDevicesActiveProfile();
    EXPECT_EQ (selections.selections.back().name, "C");
    EXPECT_EQ ((int) selections.selections.back().tree->getChildWithName ("micTree")["c"], 1);

    // This panel starts without rows, so resolving any name has to create a profile first. It
    // comes back as Default Profile, not under the name asked for.
    auto empty = makePanel (HardwareType::Mic, "M2", false);
    ASSERT_TRUE (empty->getRows().empty());
    auto* created = empty->resolveProfileForConnect ("Live");
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->getProfileName(), "Default Profile");
}

TEST_F (MicOnTheRegistry, APluggedMicGetsAPanelUnderItsNameThroughTheNameHandlerAndLosesItWhenUnplugged)
{
    auto names = std::make_shared<MicrophoneNameHandler>();
    MultiDeviceProfilesComponent list (&lnf, &hotkeys);
    list.setSize (200, 600);
    list.setMicAccess (registry->getMicUsbAccess());
    list.setNameHandlers (names, nullptr, nullptr, nullptr);
    // News of a Mic passes from the registry to the name handler and from there to the list, so
    // both links have to be in place before the Mic is plugged in.
    names->AddMicListChangeListener (&list);
    names->addMicNameChangeListener (&list);
    registry->addConnectedMicListChangeListener (names.get());
    struct Unregister
    {
        // The registry lives until TearDown(), longer than the handler, so the handler is taken
        // off its list here. A destructor does this even when an ASSERT leaves the test early.
        ~Unregister() { registry.removeConnectedMicListChangeListener (&handler); }
        WinUsbMultiDeviceConnectionManagement& registry;
        MicrophoneNameHandler& handler;
    } unregister { *registry, *names };
    // Called before the Mic is plugged in, because a profile is applied on arrival once the first
    // check is over.
    list.firstHardwareCheckComplete();

    plug (0x35);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return list.getDevicePanels().size() == 1; }));
    // Refers to the panel itself, which keeps its place through the rename but is gone after the
    // unplug, so it must not be used from then on.
    auto& panel = *list.getDevicePanels()[0];
    EXPECT_EQ (panel.getSerialNumber(), serial);
    EXPECT_EQ (DeviceProfileComponentTestAccess::nameLabel (panel).getText(), "OLVEX Mic");
    EXPECT_TRUE (panel.getRows()[0]->isActive()) << "applied on arrival after the first check";

    // A header rename goes through the handler, which stores it and renames the panel.
    list.deviceHeaderRenamed (serial, HardwareType::Mic, "Booth");
    EXPECT_EQ (DeviceProfileComponentTestAccess::nameLabel (panel).getText(), "Booth");
    // The name is stored under the serial number, so it belongs to this one device.
    EXPECT_TRUE (names->getNameStore().getProperty (serial).toString() == "Booth");

    bus.unplug (mic);
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return list.getDevicePanels().empty(); }));
}
