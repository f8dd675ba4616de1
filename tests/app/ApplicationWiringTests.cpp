// The application object started with the program's own parts on the simulated bus: every
// collaborator that has landed is the real one, profile changes not yet written reach their files
// when the user quits, profile hotkeys reach the rows the profile panels register, and the mixer
// page hosts follow the device that clocks the mixer.
#include "ApplicationWiringFixture.h"

namespace
{
/** Stands where a Mic page will: told which profile tree to apply, and writing into it. */
struct ProfileSelections : IProfileSelectionUpdateListener
{
    // Selections arrive for more than one device, so the serial decides what is kept. The shared
    // pointer is stored and not a copy of the tree, so writing through it changes the very tree
    // the sender holds. A later selection for the Mic replaces the earlier one.
    void updateProfileSelection (const juce::String& serial, const juce::String&, const juce::String&,
                                 std::shared_ptr<juce::ValueTree> profile, HardwareType) override
    {
        if (serial == micSerial)
            micProfile = std::move (profile);
    }
    void updateMixerProfileSelection (std::shared_ptr<juce::ValueTree>) override {}

    // Null until the Mic's profile has been applied, which is what the quitting test waits for.
    std::shared_ptr<juce::ValueTree> micProfile;
};
} // namespace

// Checks the type of each collaborator with dynamic_cast, which gives null both for another
// implementation and for a missing object. ASSERT is used where the following lines dereference
// the pointer, EXPECT where the test can go on and report further mismatches. The end of the test
// then drives a notice and a sleep through the assembled parts.
TEST_F (ApplicationWiring, EveryCollaboratorThatHasLandedIsTheRealOne)
{
    // Set, and its completions waited for, before start(). That way no notice is up when
    // gDialogVisible is first checked further down, and the explicit check there is what raises
    // it.
    capture.setMicrophoneMode (AVCaptureMicrophoneModeVoiceIsolation);
    capture.waitForCompletions();
    auto& m = start();
    auto& registry = *m.getDeviceRegistry();
    using Main = MainComponentTestAccess;
    using Registry = WinUsbMultiDeviceConnectionManagementTestAccess;
    using Profiles = MultiDeviceProfilesComponentTestAccess;

    // Names, hotkeys and their editor, the drawer.
    const auto names = Main::names (m);
    EXPECT_NE (dynamic_cast<MicrophoneNameHandler*> (names.mic.get()), nullptr);
    EXPECT_NE (dynamic_cast<MixNameHandler*> (names.mix.get()), nullptr);
    EXPECT_NE (dynamic_cast<MixScreenNameHandler*> (names.mixScreen.get()), nullptr);
    EXPECT_NE (dynamic_cast<MicStudioNameHandler*> (names.studio.get()), nullptr);
    EXPECT_NE (dynamic_cast<HeadsetNameHandler*> (names.headset.get()), nullptr);
    ASSERT_NE (m.getHotkeyAssignments(), nullptr);
    EXPECT_NE (dynamic_cast<HotkeyAssignmentManager*> (m.getHotkeyAssignments()->getCommandRegistration()), nullptr);
    // The cast matters because the main component has several base classes: the address of its
    // command target part can differ from its own, and the comparison has to be made on the same
    // base.
    EXPECT_EQ (m.getHotkeyAssignments()->getCommandManager()->getFirstCommandTarget (0), static_cast<juce::ApplicationCommandTarget*> (&m));
    EXPECT_NE (dynamic_cast<OlvexKeyMappingEditorComponent*> (m.getSystemSettingsContainer()->getSettingsPage().getKeyMappingEditor()), nullptr);
    ASSERT_NE (m.getProfilesDrawer(), nullptr);
    auto& profiles = profilesOf (m);

    // The operating systems' device names.
    EXPECT_NE (dynamic_cast<MacMicSerialNumberAndDeviceNameProvider*> (Main::micNames (m)), nullptr);
    // The headset names come from this class on the Mac as well, whatever its name suggests.
    EXPECT_NE (dynamic_cast<WindowsHeadsetSerialNumberAndDeviceNameProvider*> (Main::headsetNames (m)), nullptr);

    // The Studio's two-computer link coordinator, waiting for a Studio to mix.
    auto* coordinator = dynamic_cast<StudioTwoPCLinkCoordinator*> (m.getStudioTwoPCLinkCoordinator());
    ASSERT_NE (coordinator, nullptr);
    // Only the Mic is on the bus in this test, so the coordinator exists but has no link yet.
    EXPECT_EQ (coordinator->getDeviceLink(), nullptr);

    // The registry: firmware batch and splash uploads, and the three accesses the drawer reads.
    EXPECT_NE (dynamic_cast<FirmwareBatch*> (&Registry::firmware (registry)), nullptr);
    EXPECT_NE (dynamic_cast<SplashScreenUpdateManager*> (Registry::splash (registry)), nullptr);
    EXPECT_NE (dynamic_cast<MacDriverSettings*> (&Registry::systemAudio (registry)), nullptr);
    EXPECT_EQ (Profiles::mic (profiles), registry.getMicUsbAccess());
    // Two null pointers would also compare equal, so the Mic's access is checked for existence
    // too. For the Studio and the headset, of which none is plugged in, the test asks only that
    // drawer and registry agree.
    EXPECT_NE (Profiles::mic (profiles), nullptr);
    EXPECT_EQ (Profiles::studio (profiles), registry.getStudioUsbAccess());
    EXPECT_EQ (Profiles::headset (profiles), registry.getHeadsetUsbAccess());

    // What lower floors reach through an installed interface.
    EXPECT_NE (dynamic_cast<MixerDataFactory*> (&IMixerDataFactory::get()), nullptr);
    // Compared by address: the installed prompt has to be the dialog's own object, not another one
    // of the same type.
    EXPECT_EQ (&IReplugPrompt::get(), &UsbDeviceResetDialog::replugPrompt());
    EXPECT_EQ (&ILegacyMicFlash::get(), static_cast<ILegacyMicFlash*> (&QuickLibUSbFirmwareUpdate::instance()));
    // The capture made here is a temporary that lives until the end of the statement, which is
    // long enough to look at its type. Nothing is started on it.
    EXPECT_NE (dynamic_cast<HeadsetMicWasapiCapture*> (ISpectrumCaptureFactory::get().createMicSpectrumCapture().get()), nullptr);
    EXPECT_NE (dynamic_cast<HeadphoneLoopbackCapture*> (ISpectrumCaptureFactory::get().createHeadphoneLoopbackCapture().get()), nullptr);
    EXPECT_NE (dynamic_cast<HearingProfileDialogsImpl*> (&HearingProfileDialogs::get()), nullptr);
    // The driver events' check raises the main window's notice (the microphone mode was set
    // before the sleep observer could report it).
    EXPECT_FALSE (gDialogVisible);
    // The flag is checked once more straight after this call, before the message loop runs, to
    // show that the check itself opens nothing.
    IVoiceIsolationCheck::installed().checkVoiceIsolation();
    EXPECT_FALSE (gDialogVisible) << "the check only raises the notice; the window shows it";
    EXPECT_TRUE (runMessageLoopUntil ([] { return gDialogVisible; })) << "the voice-isolation notice";

    // Sleep reaches the registry at once, wake 6 s later.
    ASSERT_NE (waitForMicPanel (m), nullptr);
    app.suspended();
    EXPECT_TRUE (Registry::suspended (registry));
    app.resumed();
    // With the 6 s delay this goes to 5999 ms, where the registry must still be suspended, and the
    // single millisecond below completes the wait. Together the two steps pin the delay down from
    // both sides.
    clock.advance (MainComponent::resumeDelayMs - 1);
    EXPECT_TRUE (Registry::suspended (registry));
    clock.advance (1);
    EXPECT_FALSE (Registry::suspended (registry));
}

// Follows one device-handle record by its address: from the driver services into the registry's
// settings and into the mixing manager. Equal contents would not do, since a Mic filed in one copy
// would be unknown to the holder of the other.
TEST_F (ApplicationWiring, TheDriverLayersOneRecordAndItsLinksServeTheRegistryAndTheMixingManager)
{
    auto& m = start();
    using Main = MainComponentTestAccess;
    const auto& driver = Main::audioDriver (m);
    const auto* record = driver.deviceHandles.get();
    // Has to be known to exist first, because the comparisons below would also hold if all the
    // holders had null.
    ASSERT_NE (record, nullptr);
    EXPECT_NE (dynamic_cast<ThesyconASIOMicLinkManagement*> (driver.micLinks.get()), nullptr);
    EXPECT_NE (dynamic_cast<ThesyconASIOMicStudioLinkManagement*> (driver.studioLinks.get()), nullptr);
    EXPECT_NE (dynamic_cast<ThesyconASIOHeadsetLinkManagement*> (driver.headsetLinks.get()), nullptr);

    // One record: the registry's driver settings and the mixing manager hold the same.
    auto* settings = dynamic_cast<MacDriverSettings*> (&WinUsbMultiDeviceConnectionManagementTestAccess::systemAudio (*m.getDeviceRegistry()));
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (MacDriverSettingsTestAccess::deviceHandles (*settings), record);
    auto* manager = dynamic_cast<MixerAndDriverManagement*> (m.getMixingDeviceManagement());
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (MixerAndDriverManagementTestAccess::deviceHandles (*manager), record);
    ASSERT_NE (Main::linkMixing (m), nullptr);
    // No Studio is plugged in, so the link manager is there but names no serial.
    EXPECT_TRUE (Main::linkMixing (m)->getStudioSerialNumber().isEmpty());

    // The Mic's links hear the registry: the Mic on the bus takes a wrapper slot.
    ASSERT_NE (waitForMicPanel (m), nullptr);
    std::string slug;
    EXPECT_TRUE (MacDriverSettings::MicOrStudioMicSerialNumberToSlug (micSerial.toStdString(), slug));
    // The first slot, as this Mic is the only device and TearDown resets the driver settings
    // between tests.
    EXPECT_EQ (slug, "MIC1");
}

// Writes a setting into the Mic's active profile as a page would, then quits before the row's
// delayed save is due. The value can reach the file only if quitting writes the modified rows
// itself, so the test looks at the file both before and after the quit.
TEST_F (ApplicationWiring, QuittingWritesAMicSettingChangedJustBefore)
{
    auto& m = start();
    ProfileSelections pages;
    // Added before the message loop runs, because the selection is announced during the waits
    // below and a listener added later would miss it.
    m.getProfilesDrawer()->addDeviceProfileSelectionUpdateListener (&pages);
    auto* panel = waitForMicPanel (m);
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return pages.micProfile != nullptr; })) << "the Mic's profile applied";

    // A copy of the list, so the row found in it stays alive and the reference taken below remains
    // valid through the quit.
    const auto rows = panel->getRows();
    const auto active = std::find_if (rows.begin(), rows.end(), [] (auto& row) { return row->isActive(); });
    ASSERT_NE (active, rows.end());
    auto& row = **active;
    // The same object, not just an equal one: this is why a write through pages.micProfile counts
    // as a change to the row.
    ASSERT_EQ (row.getProfileTree(), pages.micProfile);
    const auto file = panel->getDirectoryFile().getChildFile (row.getProfileName() + panel->getFileExtension (true));

    // The page turns the LED ring's brightness down and the user quits at once: the row's own
    // save is still 2 s away on the clock, which does not move from here.
    auto micTree = pages.micProfile->getChildWithName ("micTree");
    ASSERT_TRUE (micTree.isValid());
    // Without an undo manager the change cannot be undone, but the tree still tells its listeners,
    // and so the row reports itself modified on the next line.
    micTree.getOrCreateChildWithName ("LEDTree", nullptr).setProperty ("LEDbrightness", 7, nullptr);
    ASSERT_TRUE (row.isModified());
    // Shows that the value is not on disk yet, so finding it later proves that the quit wrote it.
    EXPECT_FALSE (file.loadFileAsString().contains ("LEDbrightness=\"7\""));

    // Drops what was recorded during the start, so the comparison below sees the quit's steps
    // alone: the event loop is stopped exactly once and nothing else is recorded.
    steps.clear();
    app.systemRequestedQuit();
    EXPECT_EQ (steps, (Steps { "stopEventLoop" }));
    EXPECT_FALSE (row.isModified());
    const auto written = juce::parseXML (file);
    ASSERT_NE (written, nullptr) << file.getFullPathName();
    // The parent is checked before its child is asked for, so a file without micTree ends in the
    // assertion below, which prints the XML, and not in a crash.
    const auto* led = written->getChildByName ("micTree") != nullptr ? written->getChildByName ("micTree")->getChildByName ("LEDTree") : nullptr;
    ASSERT_NE (led, nullptr) << written->toString();
    EXPECT_EQ (led->getIntAttribute ("LEDbrightness"), 7);
    // The main component can still be asked here, because the quit request stops the event loop
    // while the shutdown itself is left to TearDown.
    EXPECT_TRUE (WinUsbMultiDeviceConnectionManagementTestAccess::suspended (*m.getDeviceRegistry())) << "then the suspend";
}

// Compares the two kinds of profile rows in the command manager. Mixer rows are registered while
// their panel is shown, so they are looked at before and after the Mic starts to mix. Device rows
// have command ids of their own but must stay unregistered even then.
TEST_F (ApplicationWiring, MixerProfileRowsTakeHotkeysAndDeviceRowsDoNot)
{
    auto& m = start();
    auto* panel = waitForMicPanel (m);
    ASSERT_NE (panel, nullptr);
    ASSERT_FALSE (panel->getRows().empty());
    auto& commands = *m.getHotkeyAssignments()->getCommandManager();
    auto& mixerPanel = profilesOf (m).getMixerPanel();
    auto& mixerRows = mixerPanel.getRows();
    ASSERT_FALSE (mixerRows.empty());
    // Filled in by getTargetForCommand below. The id 0 is a mere starting value, and the test does
    // not read the result.
    juce::ApplicationCommandInfo info (0);

    // Nothing mixes: the mixer panel is hidden and its rows take no hotkeys.
    EXPECT_FALSE (mixerPanel.isVisible());
    // getCommandForID gives null for an id that nobody registered, so null here means that the row
    // cannot be given a key.
    for (auto& row : mixerRows)
        EXPECT_EQ (commands.getCommandForID (row->getCommandId()), nullptr) << row->getProfileName();

    // The Mic mixes: the panel is shown and registers its rows, and the command chain from the
    // main component runs through them.
    ASSERT_TRUE (enableMixingFromTheMixerControl (m));
    // The panel does not appear with the click on Enable alone. The mixer has to start first,
    // which takes time on the test clock.
    ASSERT_TRUE (stepUntil ([&] { return mixerPanel.isVisible(); })) << "the mixer panel shown once the Mic mixes";
    for (auto& row : mixerRows)
    {
        EXPECT_NE (commands.getCommandForID (row->getCommandId()), nullptr) << row->getProfileName();
        // A row brings two commands, its own and one for its snapshot, and both have to be
        // registered.
        EXPECT_NE (commands.getCommandForID (row->getSnapshotCommandId()), nullptr) << row->getProfileName();
        // JUCE starts at the first command target, which is the main component, and follows the
        // chain of next targets until one offers the command. Getting the row itself back shows
        // that the chain is unbroken; registration alone would not.
        EXPECT_EQ (commands.getTargetForCommand (row->getCommandId(), info), row.get()) << row->getProfileName();
    }

    // A device panel's rows keep their command ids, but no panel registers them, so the binding
    // editor offers no key for them.
    for (auto& row : panel->getRows())
    {
        EXPECT_GE (row->getCommandId(), 170) << row->getProfileName();
        EXPECT_EQ (commands.getCommandForID (row->getCommandId()), nullptr) << row->getProfileName();
    }
}

namespace
{
using Container = micpages::MicDeviceContainer;

/** Whether the container shows that page of its two, the other hidden. */
::testing::AssertionResult shows (MicDevicePageContainer* c, bool audio)
{
    // The cast also gives null for a null pointer, so a container that does not exist is reported
    // as a failure like one of another class.
    auto* container = dynamic_cast<Container*> (c);
    if (container == nullptr)
        return ::testing::AssertionFailure() << "not the micpages container";
    if (! container->isVisible())
        return ::testing::AssertionFailure() << "the container is hidden";
    // Exactly one page may be visible. For audio = true the audio page must be visible and the
    // lighting page not; with both visible the second half catches it, with both hidden the first.
    // For audio = false the roles are swapped.
    if (container->getAudioPage().isVisible() != audio || container->getLightingPage().isVisible() == audio)
        return ::testing::AssertionFailure() << "the other page is shown";
    return ::testing::AssertionSuccess();
}

// A container of another class makes the reference cast throw, which fails the test at once and is
// not mistaken for a stopped tick.
bool ticking (MicDevicePageContainer* c) { return dynamic_cast<Container&> (*c).isTicking(); }

// The last test plugs in a Studio ending in 52 first and then this one ending in 51, which has to
// take over as the lower serial. Keep this number below that one.
const juce::String studioSerial ("0000000000051");

// Plugs in a Studio with the simulator's defaults and the given serial. The bus holds on to the
// device, so a caller may drop the result unless it wants to unplug the Studio or read its values
// later.
std::shared_ptr<sim::SimStudio> plugStudio (sim::SimUsbBus& bus, const juce::String& serial = studioSerial)
{
    auto options = sim::SimStudio::defaults();
    options.serial = serial.toStdString();
    auto studio = std::make_shared<sim::SimStudio> (options);
    bus.plug (studio);
    return studio;
}
} // namespace

// Takes the two containers through one long sequence: choosing pages, unplugging, plugging in
// again, then a wake and a sleep. The parts depend on each other, since each starts from the pages
// and devices that the one before left.
TEST_F (ApplicationWiring, TheMicAndStudioPagesOpenFromTheBarFollowTheirDevicesAndResume)
{
    auto studio = plugStudio (bus);
    auto& m = start();
    m.setSize (1400, 750);
    auto* bar = m.getButtonBar();
    // The Studio is read on its 35 ms ticks, which run on the test clock.
    ASSERT_TRUE (stepUntil ([&] {
        return bar->findControl (micSerial) != nullptr && bar->findControl (studioSerial) != nullptr;
    })) << "both devices listed";
    // Both containers are dereferenced through to the end of the test, so a missing one stops it
    // here.
    ASSERT_NE (m.getMicContainer(), nullptr);
    ASSERT_NE (m.getStudioContainer(), nullptr);

    struct Page
    {
        const char* id;
        HardwareType type;
        juce::String serial;
    };
    // Four pages for each device. The audio and lighting pages belong to the containers under
    // test, while the headphone and settings pages are shown elsewhere and must leave both
    // containers hidden.
    for (auto page : { Page { "micAudioComponent", HardwareType::Mic, micSerial }, Page { "lighting", HardwareType::Mic, micSerial },
                       Page { "micHeadphones", HardwareType::Mic, micSerial }, Page { "mic settings", HardwareType::Mic, micSerial },
                       Page { "StudioAudioComponent", HardwareType::Studio, studioSerial },
                       Page { "StudioLighting", HardwareType::Studio, studioSerial },
                       Page { "studioHeadphones", HardwareType::Studio, studioSerial },
                       Page { "StudioSettings", HardwareType::Studio, studioSerial } })
    {
        // Calls the main component's handler directly, without a click, so neither the folding of
        // the entry nor the state of the bar's buttons plays a part here.
        m.HardwareControlButtonPressed (page.id, page.serial, page.type);
        const juce::String id (page.id);
        auto* own = page.type == HardwareType::Mic ? m.getMicContainer() : m.getStudioContainer();
        auto* other = page.type == HardwareType::Mic ? m.getStudioContainer() : m.getMicContainer();
        EXPECT_FALSE (other->isVisible()) << id;
        // Case is ignored because the ids differ in it: the Mic's page is "lighting" and the
        // Studio's is "StudioLighting". "AudioComponent" is written alike in both, so the
        // case-sensitive contains below is enough to tell audio from lighting.
        if (id.containsIgnoreCase ("AudioComponent") || id.containsIgnoreCase ("lighting"))
        {
            EXPECT_TRUE (shows (own, id.contains ("AudioComponent"))) << id;
            EXPECT_TRUE (own->hasDevice()) << id;
            EXPECT_EQ (own->getShownSerial(), page.serial);
            // The lighting page has a device as well but no tick. A container that ticks whenever
            // it is visible would fail here on the two lighting pages.
            EXPECT_EQ (ticking (own), id.contains ("AudioComponent")) << id;
            test::saveSnapshot (test::renderComponent (m, 1400, 750), "app_" + id.removeCharacters (" "));
        }
        else
        {
            EXPECT_FALSE (own->isVisible()) << id << ": a page of another floor";
        }
    }

    // A device leaving the list takes the container's device; the Studio's tick stops too.
    m.HardwareControlButtonPressed ("StudioAudioComponent", studioSerial, HardwareType::Studio);
    // Makes sure that the tick runs before the unplugging, as otherwise the check that it stopped
    // would prove nothing.
    ASSERT_TRUE (ticking (m.getStudioContainer()));
    bus.unplug (*studio);
    ASSERT_TRUE (stepUntil ([&] {
        return ! m.getStudioContainer()->hasDevice();
    })) << "the Studio's container let its device go";
    EXPECT_FALSE (ticking (m.getStudioContainer()));
    EXPECT_EQ (m.getStudioContainer()->getShownSerial(), "");
    m.HardwareControlButtonPressed ("micAudioComponent", micSerial, HardwareType::Mic);
    bus.unplug (*simMic);
    // Here the message loop alone is run, without moving the test clock, unlike the wait for the
    // Studio above.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! m.getMicContainer()->hasDevice(); })) << "the Mic's container let its device go";
    EXPECT_EQ (m.getMicContainer()->getShownSerial(), "");
    // The same simulated devices go back on the bus, so their serials and the checks that use them
    // stay the same.
    bus.plug (simMic);
    bus.plug (studio);
    ASSERT_TRUE (stepUntil ([&] {
        return bar->findControl (micSerial) != nullptr && bar->findControl (studioSerial) != nullptr;
    })) << "both devices back";

    // A wake restarts both ticks 6 s later (the Mic's container is hidden behind the Studio's
    // lighting page) and routes the test recording of each shown device again; a sleep stops them.
    m.HardwareControlButtonPressed ("micAudioComponent", micSerial, HardwareType::Mic);
    m.HardwareControlButtonPressed ("StudioLighting", studioSerial, HardwareType::Studio);
    // Neither ticks at this point, for two different reasons: the Mic's container is hidden and
    // the Studio's shows its lighting page. Both ticks seen after the wake must therefore come
    // from the wake.
    EXPECT_FALSE (ticking (m.getMicContainer()));
    EXPECT_FALSE (ticking (m.getStudioContainer()));
    auto& micProcess = dynamic_cast<Container&> (*m.getMicContainer()).getAudioProcess();
    // Kept for comparison only. After the wake the route has to carry another callback than this
    // one, and the old one is never dereferenced.
    auto* micTake = micProcess.getActiveCallback();
    m.handleAppResume(); // a wake whose sleep left the devices in place
    clock.advance (MainComponent::resumeDelayMs - 1);
    EXPECT_FALSE (ticking (m.getMicContainer()));
    clock.advance (1);
    EXPECT_TRUE (ticking (m.getMicContainer()));
    EXPECT_TRUE (ticking (m.getStudioContainer())) << "also on the lighting page";
    EXPECT_NE (micProcess.getActiveCallback(), micTake) << "a fresh take on the route";
    EXPECT_EQ (micProcess.getActiveSerial(), micSerial);
    EXPECT_EQ (dynamic_cast<Container&> (*m.getStudioContainer()).getAudioProcess().getActiveSerial(), studioSerial);
    // No clock step follows: a sleep has to stop the ticks within the call, while the wake waits
    // for its delay.
    m.handleAppSuspend();
    EXPECT_FALSE (ticking (m.getMicContainer()));
    EXPECT_FALSE (ticking (m.getStudioContainer()));
}

namespace olvex::micpages
{
// Declared in the container's own namespace, so that it names the same type the container knows.
struct MicDeviceContainerTestAccess
{
    // The device the container currently works on, null when it has none. The tests compare the
    // address with the registry's object, as the serial alone could not tell a returned device
    // from the one torn down.
    static MicParameterInterface* device (MicDevicePageContainer* c) { return dynamic_cast<MicDeviceContainer&> (*c).deviceSlot.get(); }
};
} // namespace olvex::micpages

// Runs four sleeps and wakes in one application, each with a different page in front. After each
// wake both containers must hold the registry's new device objects, also the hidden one, and the
// page that was in front must be there again.
TEST_F (ApplicationWiring, AfterTheSystemSleptAndWokeTheMicAndStudioPagesHoldTheirDevicesAgain)
{
    // The real path: the workspace's sleep notice tears every device down, its wake notice
    // brings the devices back as new objects through the registry's rescan 6 s later.
    using Access = micpages::MicDeviceContainerTestAccess;
    // The Studio ahead of the Mic on the bus: the wake's rescan files it first.
    bus.unplug (*simMic);
    plugStudio (bus);
    bus.plug (simMic);
    auto& m = start();
    m.setSize (1400, 750);
    auto& bar = *m.getButtonBar();
    auto& registry = *m.getDeviceRegistry();
    // Used before the first sleep and again after each wake, when the bar's entries have to come
    // back.
    const auto bothListed = [&] {
        return stepUntil ([&] {
            // the Studio's ticks and the Mic's first read run on the test clock
            return bar.findControl (micSerial) != nullptr && bar.findControl (studioSerial) != nullptr;
        });
    };
    ASSERT_TRUE (bothListed()) << "both devices listed";
    ASSERT_TRUE (stepClockUntil (
        clock, [&] { return m.isStartUpComplete(); }, 150))
        << "the splash closed: from now on the bar's choices are remembered";
    auto* mic = m.getMicContainer();
    auto* studioPage = m.getStudioContainer();
    // Each container has shown its device once: the hidden one is resumed too.
    ASSERT_TRUE (bar.selectButtonsAndPageForHW (HardwareType::Studio, studioSerial, "StudioAudioComponent"));
    test::flushMessages();

    struct Case
    {
        const char* pageId;
        HardwareType type;
        juce::String serial;
        bool audio;
    };
    // Mic and Studio alternate, so in each round the hidden container still has the device it
    // showed in the round before.
    for (auto c : { Case { "micAudioComponent", HardwareType::Mic, micSerial, true },
                    Case { "StudioAudioComponent", HardwareType::Studio, studioSerial, true },
                    Case { "lighting", HardwareType::Mic, micSerial, false },
                    Case { "StudioLighting", HardwareType::Studio, studioSerial, false } })
    {
        SCOPED_TRACE (c.pageId);
        ASSERT_TRUE (bar.selectButtonsAndPageForHW (c.type, c.serial, c.pageId));
        test::flushMessages(); // the page button's click
        auto* own = c.type == HardwareType::Mic ? mic : studioPage;
        auto* other = c.type == HardwareType::Mic ? studioPage : mic;
        ASSERT_TRUE (shows (own, c.audio));
        ASSERT_TRUE (own->hasDevice());
        // Remembered before the sleep, because the container's own serial cannot be relied on once
        // its device has been torn down.
        const auto otherSerial = other->getShownSerial();
        ASSERT_TRUE (otherSerial.isNotEmpty());

        // The fake power source delivers the notice within the call, so the registry can be found
        // empty right after it without running the message loop.
        power.willSleep();
        EXPECT_EQ (registry.getConnectedDeviceCount(), 0) << "torn down at sleep";
        EXPECT_FALSE (ticking (mic));
        EXPECT_FALSE (ticking (studioPage));
        power.didWake();
        // Moves the clock over the whole delay at once. The test before this one already checks
        // that nothing happens a millisecond earlier.
        clock.advance (MainComponent::resumeDelayMs);
        ASSERT_TRUE (bothListed()) << "both devices back after the wake";
        // Asked for anew after the wake, since the rescan creates new device objects. The Studio
        // has a getter of its own in the registry, hence the choice by type.
        const auto current = c.type == HardwareType::Mic ? registry.getMicParameterInterfaceForSN (c.serial)
                                                         : registry.getMicStudioParameterInterfaceForSN (c.serial);
        ASSERT_NE (current, nullptr);
        // Waited for, because the device can be back in the registry before the page has received
        // it through the message loop.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return Access::device (own) == current.get(); }))
            << "the page holds the device that came back, not none or the one torn down";
        const auto otherCurrent = other == mic ? registry.getMicParameterInterfaceForSN (otherSerial)
                                               : registry.getMicStudioParameterInterfaceForSN (otherSerial);
        EXPECT_EQ (Access::device (other), otherCurrent.get()) << "the hidden container's device came back too";
        // The hidden container ticks although it is not visible. After a wake the tick does not
        // depend on which page is in front, unlike after choosing a page.
        EXPECT_TRUE (ticking (other)) << "the hidden container resumes as well";
        EXPECT_TRUE (shows (own, c.audio)) << "the page shown before the sleep";
        EXPECT_EQ (own->getShownSerial(), c.serial);
        // For the two lighting rounds the test makes no claim about the tick or the recording of
        // the container in front.
        if (c.audio)
        {
            EXPECT_TRUE (ticking (own));
            EXPECT_EQ (dynamic_cast<Container&> (*own).getAudioProcess().getActiveSerial(), c.serial)
                << "the test recording routed to the shown device";
        }
    }
}

// Repeats the sleep and wake for the headset's audio page, once with the page in front and once
// behind the Mic's. The device pointer is compared with the registry's new object, and the page's
// visibility before and after must be the same, so bringing the headset back must not bring its
// page to the front.
TEST_F (ApplicationWiring, AfterTheSystemSleptAndWokeTheHeadsetPageDrivesItsHeadsetAgain)
{
    // The headset's audio page, shown or behind the Mic's, takes back the headset that the sleep
    // tore down, as a new object from the wake's rescan, without being shown again.
    sim::SimHeadset::Options options;
    // The USB descriptor and the headset's own information each carry a serial, and both are set
    // to the same text.
    options.usbSerial = "HS0001";
    options.info.serial = "HS0001";
    bus.plug (std::make_shared<sim::SimHeadset> (options));
    auto& m = start();
    m.setSize (1400, 750);
    auto& bar = *m.getButtonBar();
    auto& registry = *m.getDeviceRegistry();
    // Asks the bar under which serial the headset is listed instead of assuming HS0001, and gives
    // an empty string while there is no headset entry. That makes it usable as the condition of a
    // wait too.
    const auto headsetSerial = [&bar] {
        for (auto& entry : bar.getHardwareControls())
            if (entry->getHardwareType() == HardwareType::Headset)
                return entry->getSerialNumber();
        return juce::String();
    };
    const auto bothListed = [&] { return stepUntil ([&] { return bar.findControl (micSerial) != nullptr && headsetSerial().isNotEmpty(); }); };
    ASSERT_TRUE (bothListed()) << "the Mic and the headset listed: " << registry.getConnectedDeviceSummary();
    ASSERT_TRUE (stepClockUntil (
        clock, [&] { return m.isStartUpComplete(); }, 150))
        << "the splash closed";
    // Read once after the listing. The checks after each wake use this value, so the headset has
    // to return under the same serial.
    const auto serial = headsetSerial();
    auto* page = dynamic_cast<HeadsetContainerComponent*> (m.getHeadsetContainer());
    ASSERT_NE (page, nullptr);

    for (auto headsetShown : { true, false })
    {
        SCOPED_TRACE (headsetShown ? "the headset's page shown" : "the Mic's page shown");
        // Chosen in both rounds, so the page holds the headset before the sleep even when the
        // Mic's page then covers it.
        ASSERT_TRUE (choosePageInBar (bar, serial, "headsetAudioComponent"));
        ASSERT_NE (page->getDevice(), nullptr);
        if (! headsetShown)
        {
            ASSERT_TRUE (choosePageInBar (bar, micSerial, "micAudioComponent"));
        }
        // Confirms the starting position of the round: in front in the first, hidden in the
        // second.
        EXPECT_EQ (page->isVisible(), headsetShown);

        power.willSleep();
        EXPECT_EQ (registry.getConnectedDeviceCount(), 0) << "torn down at sleep";
        EXPECT_FALSE (page->isTicking());
        power.didWake();
        clock.advance (MainComponent::resumeDelayMs);
        ASSERT_TRUE (bothListed()) << "both devices back after the wake";
        // The object made by the rescan. Comparing with it shows that the page did not keep the
        // old pointer, which a check of the serial alone would let pass.
        const auto current = registry.getHeadsetParameterInterfaceForSN (serial);
        ASSERT_NE (current, nullptr);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return page->getDevice() == current.get(); }))
            << "the page holds the headset that came back, not none or the one torn down";
        EXPECT_EQ (page->getShownSerial(), serial);
        // Expected in both rounds, so the page has to resume its tick even while it is hidden.
        EXPECT_TRUE (page->isTicking());
        EXPECT_EQ (page->getAudioProcess().getActiveSerial(), serial) << "the test recording routed to the headset";
        EXPECT_EQ (page->isVisible(), headsetShown) << "no page was shown for it";
    }
}

// Uses no wiring fixture: the parts come from a recording factory and no device is plugged in, as
// only the application's reaction to the permission matters. The refusal is given to the fake when
// it is constructed, so it is in place before initialise() runs.
TEST (ApplicationServicesTest, RefusedMicrophoneAccessShowsTheDialogOverTheMainWindow)
{
    Steps steps;
    appenv::FakeSystemPower power;
    appenv::FakeCaptureAuthorization capture { AVAuthorizationStatusDenied };
    appkit::FakeStatusBar statusBar;
    ApplicationServices services;
    RecordingFactory factory { steps };
    OLVEXApplication app { services, factory };
    app.initialise ({});

    // Looks through JUCE's top-level windows for a dialog named like the permissions dialog, and
    // gives null while there is none. The search runs again on each turn of the wait, because the
    // dialog opens some time after initialise().
    auto dialogWindow = []() -> juce::DialogWindow* {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (d->getName() == MacMicPermissionsDialog::title)
                    return d;
        return nullptr;
    };
    EXPECT_TRUE (runMessageLoopUntil ([&] { return dialogWindow() != nullptr; })) << "the dialog after the window's update";
    if (auto* window = dialogWindow())
    {
        auto* dialog = dynamic_cast<MacMicPermissionsDialog*> (window->getContentComponent());
        ASSERT_NE (dialog, nullptr);
        // The dialog is a quarter of the main window's height and twice as wide as it is high. The
        // division is a whole-number one: a window 750 high gives 187, so 374 by 187. Computing
        // the width as half the height would give 375 and fail.
        const int quarter = app.getMainWindow()->getHeight() / 4;
        EXPECT_EQ (dialog->getBounds().withPosition (0, 0), juce::Rectangle<int> (0, 0, 2 * quarter, quarter));
        // The test deletes the dialog window itself, so it is gone before the application shuts
        // down.
        delete window;
    }
    app.shutdown();
    NSApplication::sharedApplication().unhide();
}

// Opens the settings pages of four devices by clicks in the bar. The wired headset and the dongle
// share one container, so the last two rounds also check that the same page changes over to
// another serial.
TEST_F (ApplicationWiring, EachDeviceSettingsPageShowsItsDeviceWhenChosenInTheBar)
{
    sim::SimHeadset::Options headsetOptions;
    headsetOptions.usbSerial = "HS0001";
    headsetOptions.info.serial = "HS0001";
    auto headset = std::make_shared<sim::SimHeadset> (headsetOptions);
    // Set before the headset is plugged in. The settings page of the wired headset must show this
    // level later on.
    headset->headset().setBattery (72, false);
    bus.plug (headset);
    // Wired serials are digits: the connection manager strips the letters and never opens a bulk
    // device whose path serial does not begin with what is left. The dongle carries the firmware
    // built into the application, so no update offer holds the other devices back; no headset is
    // linked to it.
    const juce::String studioSerial ("0000000000042"), dongleSerial ("0000000000007");
    auto studioOptions = sim::SimStudio::defaults();
    studioOptions.serial = studioSerial.toStdString();
    bus.plug (std::make_shared<sim::SimStudio> (studioOptions));
    sim::SimDongle::Options dongleOptions;
    dongleOptions.usbSerial = dongleSerial.toStdString();
    dongleOptions.firmwareVersion = 0x11000002u; // 1.1.0 BUILD 2
    bus.plug (std::make_shared<sim::SimDongle> (dongleOptions));

    auto& m = start();
    m.setSize (1400, 750);
    auto& bar = *m.getButtonBar();
    // The serial of the bar's entry of that family, empty while there is none.
    const auto listed = [&bar] (HardwareType type) {
        for (auto& entry : bar.getHardwareControls())
            if (entry->getHardwareType() == type)
                return entry->getSerialNumber();
        return juce::String();
    };
    // Waits until none of the given families is missing from the bar. The caller sets the time
    // allowed, since four devices that are read one after another need longer than a single one.
    const auto listedWithin = [&] (std::initializer_list<HardwareType> types, int ms) {
        return stepClockUntil (
            clock, [&] {
                for (auto type : types)
                    if (listed (type).isEmpty())
                        return false;
                return true;
            },
            35, ms);
    };
    ASSERT_TRUE (listedWithin ({ HardwareType::Mic, HardwareType::Studio, HardwareType::Headset, HardwareType::Dongle }, 20000))
        << bar.getHardwareControls().size() << " entries, " << m.getDeviceRegistry()->getConnectedDeviceSummary();
    // Taken as the bar lists it, because this serial contains letters. The Studio and the dongle
    // have digits only, so theirs are compared with the originals below.
    const auto headsetSerial = listed (HardwareType::Headset);
    EXPECT_EQ (listed (HardwareType::Studio), studioSerial);
    EXPECT_EQ (listed (HardwareType::Dongle), dongleSerial) << "the placeholder of a dongle without its headset";

    struct Case
    {
        juce::String serial, pageId;
        DeviceSettingsContainer* page;
        const char* snapshot;
    };
    for (auto& c : { Case { micSerial, "mic settings", m.getMicSettingsContainer(), "app_mic_settings" },
                     Case { studioSerial, "StudioSettings", m.getStudioSettingsContainer(), "app_studio_settings" },
                     Case { headsetSerial, "headset settings", m.getHeadsetSettingsContainer(), "app_headset_settings_cable" },
                     Case { dongleSerial, "headset settings", m.getHeadsetSettingsContainer(), "app_headset_settings_dongle" } })
    {
        SCOPED_TRACE (c.pageId + " of " + c.serial);
        ASSERT_NE (c.page, nullptr);
        ASSERT_TRUE (choosePageInBar (bar, c.serial, c.pageId));

        EXPECT_TRUE (c.page->isVisible());
        EXPECT_FALSE (m.getWelcomeLanding()->isVisible());
        EXPECT_FALSE (m.getDongleNotice()->isVisible());
        // The settings component has to be the container's first child. Adding another child ahead
        // of it would make this cast give null.
        auto* settings = dynamic_cast<SettingsComponentBase*> (c.page->getChildComponent (0));
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getSerialNumber(), c.serial);
        // Both sides are compared as the same base class, since the registry's address can differ
        // from base to base.
        EXPECT_EQ (settings->getUsbDeviceAccess(), static_cast<IWinUsbDeviceInterfaceProvider*> (m.getDeviceRegistry()));
        // The headset's battery arrives on its page's next tick.
        clock.advance (500);
        test::flushMessages();
        test::saveSnapshot (test::renderComponent (m, 1400, 750), c.snapshot);
        // The dongle's round uses the same page but is left out here, as no headset is linked to
        // it that could report a battery.
        if (c.serial == headsetSerial)
        {
            EXPECT_EQ (dynamic_cast<HeadsetSettingsComponent&> (*settings).getBatteryMeter().getLevel(), 72);
        }
    }
}

// Puts a Mix and a Mix Screen on the bus and switches the one display settings page between them.
// Each must bring its own renderer as the page's listener and its own brightness. At the end the
// Mix is unplugged while it is shown, which must leave no pointer to its deleted renderer behind.
TEST_F (ApplicationWiring, TheDisplaySettingsPageShowsTheMixOrMixScreenChosenInTheBar)
{
    // A ready knob cache: the renderers load it on their first data rather than build one for
    // half a minute. The devices carry the built-in firmware and boot animation, so nothing holds
    // them back, and each display its own brightness.
    ASSERT_TRUE (writeSyntheticCache (lumavoThemes::Default));
    const juce::String mixSerial ("0000000000402"), screenSerial ("0000000000403");
    std::shared_ptr<sim::SimMix> mix;
    for (auto screen : { false, true })
    {
        sim::SimMix::Options o;
        o.serial = (screen ? screenSerial : mixSerial).toStdString();
        o.screen = screen;
        auto device = std::make_shared<sim::SimMix> (o);
        // Two different values, 33 for the Mix and 77 for the Mix Screen, so that a slider left on
        // the other device's brightness is noticed.
        device->setDeviceValue (ScreenBrightnessSlider::brightnessAddress, screen ? 77 : 33);
        bus.plug (device);
        // Only the Mix is unplugged later, so only its simulator has to be kept at hand.
        if (! screen)
            mix = device;
    }

    auto& m = start();
    m.setSize (1400, 750);
    auto& bar = *m.getButtonBar();
    ASSERT_TRUE (stepUntil ([&] { return bar.findControl (mixSerial) != nullptr && bar.findControl (screenSerial) != nullptr; }))
        << "the Mix and the Mix Screen listed: " << m.getDeviceRegistry()->getConnectedDeviceSummary();
    auto& registry = *m.getDeviceRegistry();
    EXPECT_NE (registry.getMixParameterInterfaceForSN (mixSerial), nullptr);
    // Asked for without a serial, as the registry offers a single Mix Screen, while a Mix is
    // looked up by its serial.
    EXPECT_NE (registry.getMixScreenParameterInterface(), nullptr);
    auto* display = dynamic_cast<OSDComponentContainer*> (m.getDisplaySettingsPage());
    ASSERT_NE (display, nullptr);
    auto& page = display->getPage();
    auto& options = *page.getLightingOptions();

    const auto choose = [&] (const juce::String& serial) { return choosePageInBar (bar, serial, OSDComponentContainer::pageId); };

    struct Case
    {
        juce::String serial;
        HardwareType type;
        LumavoUIComponent* renderer;
        double brightness;
        const char* snapshot;
    };
    // Both renderers are fetched as the list is built, after the wait above has seen both devices
    // listed.
    for (auto& c : { Case { mixSerial, HardwareType::Mix, display->getMixRenderer (mixSerial), 33.0, "app_display_settings_mix" },
                     Case { screenSerial, HardwareType::MixScreen, display->getMixScreenRenderer(), 77.0, "app_display_settings_mix_screen" } })
    {
        SCOPED_TRACE (c.serial);
        ASSERT_NE (c.renderer, nullptr);
        ASSERT_TRUE (choose (c.serial));
        EXPECT_TRUE (display->isVisible());
        EXPECT_FALSE (m.getWelcomeLanding()->isVisible());
        EXPECT_EQ (display->getActiveSerial(), c.serial);
        EXPECT_EQ (page.getHardwareType(), c.type);
        EXPECT_EQ (page.getListener(), c.renderer);
        // The row for the button brightness belongs to the Mix Screen, so it has to disappear for
        // the Mix.
        EXPECT_EQ (options.getButtonBrightnessSlider().isVisible(), c.type == HardwareType::MixScreen);
        // The screen row reads the display's brightness from the device through the registry.
        EXPECT_EQ (options.getScreenBrightnessSlider().getSlider().getValue(), c.brightness);
        test::saveSnapshot (test::renderComponent (m, 1400, 750), c.snapshot);
    }

    // The Mix shown leaves the bus: its renderer goes, and the page keeps no listener.
    juce::Component::SafePointer<LumavoUIComponent> mixRenderer (display->getMixRenderer (mixSerial));
    // The loop ended on the Mix Screen, so the Mix is chosen again: the case of interest is the
    // loss of the device that is on the page.
    ASSERT_TRUE (choose (mixSerial));
    ASSERT_EQ (page.getListener(), mixRenderer.getComponent());
    bus.unplug (*mix);
    ASSERT_TRUE (stepUntil ([&] { return mixRenderer.getComponent() == nullptr; })) << "the Mix's renderer released";
    EXPECT_EQ (registry.getMixParameterInterfaceForSN (mixSerial), nullptr);
    EXPECT_EQ (display->getMixDeviceUIInterfaceProviderForSN (mixSerial), nullptr);
    // The listener was the renderer that has just been deleted, so it has to be cleared with it.
    // The page does not change over to the Mix Screen either, although that is still connected:
    // the active serial below is empty.
    EXPECT_EQ (page.getListener(), nullptr);
    EXPECT_EQ (display->getActiveSerial(), "");
}

// Opens the headphone pages of Mic and Studio, and both headset pages for a wired headset and one
// behind a dongle. Each page must hold the device object that the registry has for the chosen
// serial, so the two headsets have to replace each other on the same pages.
TEST_F (ApplicationWiring, TheHeadphoneAndHeadsetPagesOpenFromTheBarOnTheirDevices)
{
    plugStudio (bus);
    sim::SimHeadset::Options cableOptions;
    cableOptions.usbSerial = "HS0001";
    cableOptions.info.serial = "HS0001";
    bus.plug (std::make_shared<sim::SimHeadset> (cableOptions));
    // A dongle with the firmware built into the application (no update offer); its headset links
    // once the dongle is listed.
    sim::SimDongle::Options dongleOptions;
    dongleOptions.usbSerial = "0000000000007";
    dongleOptions.firmwareVersion = 0x11000002u;
    dongleOptions.headset.serial = "HS0002";
    auto dongle = std::make_shared<sim::SimDongle> (dongleOptions);
    bus.plug (dongle);

    auto& m = start();
    m.setSize (1400, 750);
    auto& bar = *m.getButtonBar();
    // The bar's serials of a family's entries.
    const auto listed = [&bar] (HardwareType type) {
        juce::StringArray serials;
        for (auto& entry : bar.getHardwareControls())
            if (entry->getHardwareType() == type)
                serials.add (entry->getSerialNumber());
        return serials;
    };
    const auto within = [this] (std::function<bool()> done) { return stepUntil (std::move (done)); };
    // The counts are exact: one entry of each family. At this stage the dongle still stands in the
    // bar as itself, as its headset is not linked yet.
    ASSERT_TRUE (within ([&] {
        return listed (HardwareType::Mic).size() == 1 && listed (HardwareType::Studio).size() == 1 && listed (HardwareType::Headset).size() == 1
               && listed (HardwareType::Dongle).size() == 1;
    })) << bar.getHardwareControls().size()
        << " entries, " << m.getDeviceRegistry()->getConnectedDeviceSummary();
    // Has to be read before the link is made, while the wired headset is the only one. Afterwards
    // the type alone would not tell the two apart.
    const auto cableSerial = listed (HardwareType::Headset)[0];
    dongle->setLink (sim::SimDongle::Link::linked);
    // The link turns the dongle's entry into a headset's: headsets go from one to two, dongles
    // from one to none.
    ASSERT_TRUE (within ([&] { return listed (HardwareType::Headset).size() == 2 && listed (HardwareType::Dongle).isEmpty(); }))
        << bar.getHardwareControls().size() << " entries, " << m.getDeviceRegistry()->getConnectedDeviceSummary();
    // The order of the two entries is not relied upon. If the first is the wired headset, the
    // second is the one behind the dongle.
    auto dongleHeadsetSerial = listed (HardwareType::Headset)[0];
    if (dongleHeadsetSerial == cableSerial)
        dongleHeadsetSerial = listed (HardwareType::Headset)[1];
    auto& registry = *m.getDeviceRegistry();

    struct Case
    {
        juce::String serial, pageId;
        juce::Component* page;
        const char* snapshot;
    };
    for (auto& c : { Case { micSerial, "micHeadphones", m.getMicHeadphoneContainer(), "app_micHeadphones" },
                     Case { studioSerial, "studioHeadphones", m.getStudioHeadphoneContainer(), "app_studioHeadphones" },
                     Case { cableSerial, "headsetAudioComponent", m.getHeadsetContainer(), "app_headsetAudioComponent_cable" },
                     Case { cableSerial, "headsetHeadphones", m.getHeadsetHeadphoneContainer(), "app_headsetHeadphones_cable" },
                     Case { dongleHeadsetSerial, "headsetAudioComponent", m.getHeadsetContainer(), "app_headsetAudioComponent_dongle" },
                     Case { dongleHeadsetSerial, "headsetHeadphones", m.getHeadsetHeadphoneContainer(), "app_headsetHeadphones_dongle" } })
    {
        SCOPED_TRACE (c.pageId + " of " + c.serial);
        ASSERT_NE (c.page, nullptr);
        ASSERT_TRUE (choosePageInBar (bar, c.serial, c.pageId));

        EXPECT_TRUE (c.page->isVisible());
        EXPECT_FALSE (m.getWelcomeLanding()->isVisible());
        // The pages share one area of the window, so the three that were not chosen have to be
        // hidden and not merely covered.
        for (auto* other : std::initializer_list<juce::Component*> { m.getMicHeadphoneContainer(), m.getStudioHeadphoneContainer(),
                                                                     m.getHeadsetContainer(), m.getHeadsetHeadphoneContainer() })
            if (other != c.page)
            {
                EXPECT_FALSE (other->isVisible());
            }

        // Each page works on the registry's own device object of the serial.
        if (auto* mic = dynamic_cast<MicHeadphoneContainerComponent*> (c.page))
        {
            const auto expected = c.pageId == "micHeadphones" ? registry.getMicParameterInterfaceForSN (c.serial)
                                                              : registry.getMicStudioParameterInterfaceForSN (c.serial);
            ASSERT_NE (expected, nullptr);
            EXPECT_EQ (mic->getAdapter().getMicInterface(), expected);
        }
        const auto headsetDevice = registry.getHeadsetParameterInterfaceForSN (c.serial);
        if (auto* audio = dynamic_cast<HeadsetContainerComponent*> (c.page))
        {
            EXPECT_EQ (audio->getDevice(), headsetDevice.get());
            EXPECT_TRUE (audio->isTicking());
        }
        if (auto* headphones = dynamic_cast<HeadsetHeadphoneContainerComponent*> (c.page))
        {
            EXPECT_EQ (headphones->getDevice(), headsetDevice.get());
        }
        if (headsetDevice != nullptr)
        {
            // Tells the two headsets apart by the device itself, so that a mix-up of their serials
            // would show.
            EXPECT_EQ (headsetDevice->isDongleDevice(), c.serial == dongleHeadsetSerial);
        }
        // Gives the page some time on the test clock to take in the device's values before the
        // image is saved.
        clock.advance (200);
        test::flushMessages();
        test::saveSnapshot (test::renderComponent (m, 1400, 750), c.snapshot);
    }
}

// Chooses the first of two Mixes, renames it on its settings page and looks for the new name in
// all the places that show it. Then the second Mix is chosen, which must appear on the same page
// under its own name.
TEST_F (ApplicationWiring, TheMixSettingsPageShowsTheMixChosenInTheBarAndRenamesItEverywhere)
{
    const juce::String deskSerial ("0000000000402"), shelfSerial ("0000000000404");
    for (auto& serial : { deskSerial, shelfSerial })
    {
        sim::SimMix::Options o;
        o.serial = serial.toStdString();
        bus.plug (std::make_shared<sim::SimMix> (o));
    }
    auto& m = start();
    m.setSize (1400, 750);
    auto& bar = *m.getButtonBar();
    auto& profiles = profilesOf (m);
    // Finds the profile panel by family and serial, and gives null until it has been made. Looked
    // up again at each use, so no pointer to a panel is kept.
    const auto mixPanelOf = [&] (const juce::String& serial) -> DeviceProfileComponent* {
        for (auto& panel : profiles.getDevicePanels())
            if (panel->getHardwareType() == HardwareType::Mix && panel->getSerialNumber() == serial)
                return panel.get();
        return nullptr;
    };
    ASSERT_TRUE (stepUntil ([&] {
        // After the first hardware check: it makes each panel's last profile active again, and the
        // display page would then show the Mix it made active last, not the one chosen below.
        return m.isFirstHardwareCheckDone() && bar.findControl (deskSerial) != nullptr && bar.findControl (shelfSerial) != nullptr
               && mixPanelOf (deskSerial) != nullptr && mixPanelOf (shelfSerial) != nullptr;
    }))
        << "both Mixes listed: " << m.getDeviceRegistry()->getConnectedDeviceSummary();

    auto* container = dynamic_cast<MixSettingsContainer*> (m.getMixSettingsPage());
    ASSERT_NE (container, nullptr);
    auto& page = container->getSettingsPage();
    EXPECT_EQ (page.getUsbDeviceAccess(), static_cast<IWinUsbDeviceInterfaceProvider*> (m.getDeviceRegistry()));
    auto* display = dynamic_cast<OSDComponentContainer*> (m.getDisplaySettingsPage());
    ASSERT_NE (display, nullptr);

    // The user presses the Mix's entry in the bar, which the display page follows, then its
    // settings page (an entry already open at the start shows its page buttons without a press).
    const auto choose = [&] (const juce::String& serial) {
        if (auto* entry = bar.findControl (serial))
            entry->getDeviceButton().triggerClick();
        test::flushMessages();
        return choosePageInBar (bar, serial, MixSettingsContainer::pageId) && container->isVisible();
    };
    const auto names = MainComponentTestAccess::names (m);
    ASSERT_TRUE (choose (deskSerial));
    EXPECT_FALSE (m.getWelcomeLanding()->isVisible());
    EXPECT_EQ (page.getSerialNumber(), deskSerial);
    // at() throws when the serial has no name, so a Mix unknown to the handler fails the test
    // here.
    EXPECT_EQ (page.getDeviceName(), names.mix->getMixSerialNumberToNameMap().at (deskSerial));
    test::saveSnapshot (test::renderComponent (m, 1400, 750), "app_mix_settings");

    // A rename on the page: stored by the handler, on the bar's entry, the profile panel and the
    // display settings page (which shows the Mix chosen last), and back on this page.
    page.buttonClicked (&page.getEditNameButton());
    auto* editor = page.getDeviceNameLabel().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("Desk Left", false);
    // Return ends the editing and commits the text. The label may delete its editor in doing so,
    // so the pointer must not be used after this line.
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    test::flushMessages();
    EXPECT_EQ (names.mix->getMixSerialNumberToNameMap().at (deskSerial), "Desk Left");
    EXPECT_EQ (bar.findControl (deskSerial)->getHWDisplayName(), "Desk Left");
    // Looks through the panel's direct children for a label with this text, so it depends on the
    // name being shown by a juce::Label directly on the panel.
    const auto panelShows = [&] (const juce::String& text) {
        for (auto* child : mixPanelOf (deskSerial)->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
                return true;
        return false;
    };
    EXPECT_TRUE (panelShows ("Desk Left")) << "the Mix's profile panel";
    EXPECT_EQ (display->getPage().getDeviceName(), "Desk Left");
    EXPECT_EQ (page.getDeviceNameLabel().getText(), "Desk Left");

    // The second Mix replaces serial and name on the same page.
    ASSERT_TRUE (choose (shelfSerial));
    EXPECT_EQ (page.getSerialNumber(), shelfSerial);
    EXPECT_EQ (page.getDeviceName(), names.mix->getMixSerialNumberToNameMap().at (shelfSerial));
    // The map lookup above would also agree if the rename had been stored under both serials. This
    // line rules that out.
    EXPECT_NE (page.getDeviceName(), "Desk Left");
    // Counts the siblings that carry the page's name. Two Mixes must share one settings page, so a
    // page made per device would give 2.
    int mixSettingsPages = 0;
    for (auto* child : container->getParentComponent()->getChildren())
        mixSettingsPages += child->getName() == MixSettingsContainer::pageId ? 1 : 0;
    EXPECT_EQ (mixSettingsPages, 1);
}

// Covers the two ways into the mixer container: the bar's Mixer control, which shows the Mix
// Screen's page, and a Mix's own entry, which shows the page of that Mix. Afterwards the
// application sleeps and wakes, and the pages' timing threads and the source panel's timer must
// stop and start again in the right order.
TEST_F (ApplicationWiring, TheMixingPageOpensFromTheBarsMixerControlAndAMixEntryAndFollowsSleepAndWake)
{
    ASSERT_TRUE (writeSyntheticCache (lumavoThemes::Default));
    const juce::String mixSerial ("0000000000502"), screenSerial ("0000000000503");
    for (auto screen : { false, true })
    {
        sim::SimMix::Options o;
        o.serial = (screen ? screenSerial : mixSerial).toStdString();
        o.screen = screen;
        bus.plug (std::make_shared<sim::SimMix> (o));
    }
    auto& m = start();
    m.setSize (1400, 750);
    auto& bar = *m.getButtonBar();
    auto* container = dynamic_cast<MixerContainerComponent*> (m.getMixerContainer());
    ASSERT_NE (container, nullptr);
    EXPECT_EQ (container->getName(), "mixerAssignments");
    // The pages are made as the devices are found, so their pointers can be fetched only after
    // this wait.
    ASSERT_TRUE (stepUntil ([&] { return container->getMixPage (mixSerial) != nullptr && container->getMixScreenPage() != nullptr; }))
        << "a page for the Mix and, with the Mix Screen mixing, the Mixing Suite: " << m.getDeviceRegistry()->getConnectedDeviceSummary();
    auto* screenPage = container->getMixScreenPage();
    auto* mixPage = container->getMixPage (mixSerial);
    EXPECT_EQ (screenPage->getPageName(), "Mixing Suite");
    EXPECT_TRUE (screenPage->hasDeviceInterface());

    // The bar's Mixer control: the Mixing Suite.
    bar.getStandAloneMixer().getButton().triggerClick();
    test::flushMessages();
    EXPECT_TRUE (container->isVisible());
    EXPECT_TRUE (screenPage->isVisible());
    EXPECT_TRUE (container->getMixScreenRoutingPanel()->isVisible());
    EXPECT_FALSE (mixPage->isVisible());
    test::saveSnapshot (test::renderComponent (m, 1400, 750), "app_mixing_suite");
    // Changes to the second tab of the routing panel so that an image of the table is saved as
    // well.
    container->getMixScreenRoutingPanel()->getTabs().setCurrentTabIndex (1);
    test::saveSnapshot (test::renderComponent (m, 1400, 750), "app_mixing_suite_routing_table");

    // The Mix's entry: its page with its source panel.
    auto* entry = bar.findControl (mixSerial);
    ASSERT_NE (entry, nullptr);
    auto* pageButton = entry->findPageButton (MixerContainerComponent::pageId);
    ASSERT_NE (pageButton, nullptr);
    // A folded entry hides its page buttons, so it is unfolded first. One that is already open is
    // left alone, as a press could fold it.
    if (! pageButton->isVisible())
        entry->getDeviceButton().triggerClick();
    test::flushMessages();
    pageButton->triggerClick();
    test::flushMessages();
    EXPECT_TRUE (container->isVisible());
    EXPECT_TRUE (mixPage->isVisible());
    EXPECT_TRUE (container->getSourcePanel (mixSerial)->isVisible());
    EXPECT_FALSE (screenPage->isVisible());
    test::saveSnapshot (test::renderComponent (m, 1400, 750), "app_mix_page");

    // Sleep: the pages stop before the registry takes their devices away (which may take the
    // pages with them); the wake, 6 s later, starts what is left and the rescan brings the rest.
    juce::Component::SafePointer<MixerComponent> screenAlive (screenPage), mixAlive (mixPage);
    juce::Component::SafePointer<AudioSourceListComponent> panel (container->getSourcePanel (mixSerial));
    // A page that has been deleted counts as stopped, so this holds whether the registry takes the
    // pages away or leaves them.
    const auto stoppedBeforeRegistry = [&] {
        return (panel == nullptr || ! panel->isTimerRunning()) && (screenAlive == nullptr || ! screenAlive->getCentralTiming().isThreadRunning())
               && (mixAlive == nullptr || ! mixAlive->getCentralTiming().isThreadRunning());
    };
    app.suspended();
    EXPECT_TRUE (stoppedBeforeRegistry());
    app.resumed();
    clock.advance (MainComponent::resumeDelayMs - 1);
    EXPECT_TRUE (stoppedBeforeRegistry()) << "nothing starts before the delayed step";
    clock.advance (1);
    ASSERT_TRUE (stepUntil ([&] {
        // The pages are fetched from the container on each turn, as the rescan may have made new
        // ones in place of those known before the sleep.
        auto* mixNow = container->getMixPage (mixSerial);
        auto* screenNow = container->getMixScreenPage();
        return mixNow != nullptr && screenNow != nullptr && mixNow->getCentralTiming().isThreadRunning()
               && screenNow->getCentralTiming().isThreadRunning() && container->getSourcePanel (mixSerial)->isTimerRunning();
    })) << "after the wake both pages tick and the source panel refreshes";
}

// Lets the mixer's clock source change and checks each time that exactly one of the three hosts
// mixes. A headset is connected throughout and must stay idle, so being connected alone does not
// make a device the clock source.
TEST_F (ApplicationWiring, TheDeviceThatClocksTheMixerMixesOnItsKindsHostWhichTheMixerControlShows)
{
    sim::SimHeadset::Options headsetOptions;
    headsetOptions.usbSerial = headsetOptions.info.serial = "HS0001";
    bus.plug (std::make_shared<sim::SimHeadset> (headsetOptions));
    auto& m = start();
    m.setSize (1400, 750);
    auto& bar = *m.getButtonBar();
    const auto headsetListed = [&bar] {
        for (auto& entry : bar.getHardwareControls())
            if (entry->getHardwareType() == HardwareType::Headset)
                return true;
        return false;
    };
    ASSERT_TRUE (stepUntil ([&] { return m.isFirstHardwareCheckDone() && bar.findControl (micSerial) != nullptr && headsetListed(); }))
        << m.getDeviceRegistry()->getConnectedDeviceSummary();

    auto* mic = dynamic_cast<DeviceMixerContainerComponent*> (m.getMicMixerContainer());
    auto* studio = dynamic_cast<DeviceMixerContainerComponent*> (m.getStudioMixerContainer());
    auto* headset = dynamic_cast<DeviceMixerContainerComponent*> (m.getHeadsetMixerContainer());
    // The Studio's host has to exist already, although no Studio is plugged in until the second
    // step.
    ASSERT_TRUE (mic != nullptr && studio != nullptr && headset != nullptr) << "the real hosts";
    const std::array<DeviceMixerContainerComponent*, 3> hosts { mic, studio, headset };
    // Describes the three hosts in one line (name, mixing or idle, serial, shown or not) so that a
    // failed wait tells which host was in the wrong state.
    const auto state = [&] {
        juce::String s;
        for (auto* host : hosts)
            s << host->getName() << (host->isMixing() ? " mixes " : " idle ") << host->getActiveSerial() << (host->isVisible() ? " shown; " : "; ");
        return s;
    };
    auto& mixerControl = bar.getStandAloneMixer().getButton();

    // One change of the clock source: what causes it, which host must then mix, and for which
    // serial. The expected host is also the one that must be visible afterwards.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        DeviceMixerContainerComponent* mixes;
        juce::String serial;
        bool clickMixerControl; // else the Mixer page is still up and follows by itself
        const char* snapshot;
    };
    // The order matters: the Studio can take the mixer over only after the first step has enabled
    // mixing on the Mic. An ASSERT inside act leaves just that function, so the wait that follows
    // is what ends the test when a step fails.
    const Step steps[] = {
        { "the Mixer control offers mixing and the Mic takes it",
          [&] { ASSERT_TRUE (enableMixingFromTheMixerControl (m)) << "nothing mixes yet: the Mixer control offers to enable mixing"; },
          mic, micSerial, true, "app_mixer_mic" },
        // Mixing stays enabled; a connected Studio takes the mixer from the Mic.
        { "a Studio plugged in", [&] { plugStudio (bus); }, studio, studioSerial, false, "app_mixer_studio" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        ASSERT_TRUE (stepUntil ([&] {
            // Holds when the expected host mixes and the other two do not. While the mixer passes
            // from the Mic to the Studio there may be a moment with both or neither mixing, and
            // the wait simply goes on.
            return std::all_of (hosts.begin(), hosts.end(), [&] (auto* host) { return host->isMixing() == (host == step.mixes); });
        })) << "waited for only the clock source's host to mix: "
            << state();
        EXPECT_EQ (step.mixes->getActiveSerial(), step.serial);

        // The bar's Mixer control shows that host, with its page, and no other.
        if (step.clickMixerControl)
            mixerControl.triggerClick();
        test::flushMessages();
        // Also expected in the second step, where nothing was clicked: the control stays on while
        // the page behind it changes host.
        EXPECT_TRUE (mixerControl.getToggleState());
        for (auto* host : hosts)
            EXPECT_EQ (host->isVisible(), host == step.mixes) << state();
        auto* page = step.mixes->getPage();
        ASSERT_NE (page, nullptr);
        EXPECT_TRUE (page->isVisible());
        // The page is the one a click reaches, not a stopped host's empty area above it.
        const auto inPage = m.getLocalPoint (page, page->getLocalBounds().getCentre());
        auto* hit = m.getComponentAt (inPage);
        EXPECT_TRUE (hit == page || page->isParentOf (hit)) << (hit != nullptr ? hit->getName() : juce::String ("nothing"));
        test::saveSnapshot (test::renderComponent (m, 1400, 750), step.snapshot);
    }
}

// Finds out which Studio a Mix page drives by counting the mute writes each simulated Studio
// receives. With one Studio the first page reaches it; once a second with a lower serial arrives,
// the first page changes over to that one, and the second page reaches neither.
TEST_F (ApplicationWiring, WhileNothingClocksTheMixerTheFirstMixPageDrivesTheStudioWithTheLowestSerial)
{
    const juce::String firstMix ("0000000000502"), secondMix ("0000000000504");
    // Plugged in with the higher serial first, so the page that drives the Studio cannot owe its
    // place to the order on the bus.
    for (const auto& serial : { secondMix, firstMix })
    {
        sim::SimMix::Options o;
        o.serial = serial.toStdString();
        bus.plug (std::make_shared<sim::SimMix> (o));
    }
    auto& m = start();
    auto* container = dynamic_cast<MixerContainerComponent*> (m.getMixerContainer());
    ASSERT_NE (container, nullptr);
    ASSERT_TRUE (stepUntil ([&] { return m.isFirstHardwareCheckDone() && container->getMixPage (firstMix) != nullptr && container->getMixPage (secondMix) != nullptr; }))
        << "waited for a page per Mix: " << m.getDeviceRegistry()->getConnectedDeviceSummary();
    auto& first = *container->getMixPage (firstMix);
    auto& second = *container->getMixPage (secondMix);
    auto& registry = *m.getDeviceRegistry();
    // The number of writes to the mute address so far. A count shows a repeated write of the same
    // value too, which the value alone would hide.
    const auto mutes = [] (const sim::SimStudio& s) { return s.setCount (sim::SimStudio::muteAddress); };
    // Gives the simulator back once the registry lists the Studio, or null when the wait ran out,
    // so the caller can assert on the result.
    const auto plugStudioAs = [this, &registry] (const juce::String& serial) {
        auto studio = plugStudio (bus, serial);
        return stepUntil ([&] { return registry.getMicStudioParameterInterfaceForSN (serial) != nullptr; }) ? studio : nullptr;
    };
    bool on = true, off = false;

    // The only Studio is the first Mix page's; the microphone mute reaches the device.
    auto later = plugStudioAs ("0000000000052");
    ASSERT_NE (later, nullptr) << "waited for the registry to list the Studio: " << registry.getConnectedDeviceSummary();
    // Taken just before the mute, because the Studio may already have received writes while it was
    // being connected.
    const auto laterBefore = mutes (*later);
    first.muteAllOnSelectedStudioMicOccurred (on);
    ASSERT_TRUE (stepUntil ([&] { return mutes (*later) > laterBefore; })) << "waited for the Studio to receive the mute";
    EXPECT_EQ (later->deviceValue (sim::SimStudio::muteAddress), 1u);

    // A Studio with a lower serial takes its place; the second Mix page drives none. Its mute,
    // sent first, would arrive before the first page's.
    auto earlier = plugStudioAs (studioSerial);
    ASSERT_NE (earlier, nullptr) << "waited for the registry to list the second Studio: " << registry.getConnectedDeviceSummary();
    // Both counts are taken after the registry has listed the second Studio and before either page
    // sends, so that only the two mutes below can change them.
    const auto earlierBefore = mutes (*earlier), laterAfter = mutes (*later);
    second.muteAllOnSelectedStudioMicOccurred (on);
    first.muteAllOnSelectedStudioMicOccurred (off);
    ASSERT_TRUE (stepUntil ([&] { return mutes (*earlier) > earlierBefore; })) << "waited for the lower serial's Studio to receive a mute";
    EXPECT_EQ (mutes (*earlier), earlierBefore + 1) << "only the first Mix page's";
    // The two pages send opposite values, on from the second and off from the first, so the 0
    // confirms that the one write counted above came from the first page.
    EXPECT_EQ (earlier->deviceValue (sim::SimStudio::muteAddress), 0u);
    EXPECT_EQ (mutes (*later), laterAfter) << "the higher serial's Studio is no longer driven";
}
