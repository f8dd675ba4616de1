// The mixing-device manager over its own driver-profile queue and the real plug-in; with the
// registry over the simulated bus, as the settings page turns mixing on and the device leaves.
#include "DriverModesTestSupport.h"
#include "MixingManagerTestSupport.h"
#include "../registry/EveryFamily.h"

#include "diagnostics/OlvexLog.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "shell/SystemSettingsContainerComponent.h"
#include "sim/mic/SimMic.h"
#include "sim/mix/SimMix.h"
#include "systemaudio/ThesyconASIOMicLinkManagement.h"
#include "ui/CustomLookAndFeel.h"

namespace olvex::test
{
namespace
{
// Runs a real manager with its own queue against the plug-in. The plug-in changes mode
// asynchronously, so tests run the message loop until the mode and the current-mixer record agree,
// instead of checking straight after a call.
class MixingOverThePlugIn : public DriverModesTest
{
protected:
    void SetUp() override
    {
        DriverModesTest::SetUp();
        // A choice saved by an earlier test would otherwise be there when the manager is made, and
        // mixing could start out enabled.
        for (auto key : { "micOrStudioMixingEnabledByUser", "lastActiveHWTypeForMixing", "lastActiveMicOrStudioForMixingSN" })
            SettingsFile::remove (key);
        parent.setLookAndFeel (&lookAndFeel);
        parent.setBounds (0, 0, 1000, 700);
        manager = std::make_unique<MixerAndDriverManagement> (handles, &parent);
        manager->addMixingListener (&listener);
    }
    void TearDown() override
    {
        // The manager holds pointers to the parent and the listener, so it goes while both still
        // exist.
        manager.reset();
        parent.setLookAndFeel (nullptr);
        DriverModesTest::TearDown();
    }

    // Declared before the parent that uses it, so it is destroyed after it.
    CustomLookAndFeel lookAndFeel;
    juce::Component parent;
    RecordingMixingListener listener;
    std::unique_ptr<MixerAndDriverManagement> manager;
};
} // namespace

TEST_F (MixingOverThePlugIn, TurningMixingOnWithAMicPutsThePlugInInMicModeAndOffAgain)
{
    // The device list comes before the first check, so the manager already knows M1 when the check
    // completes. A present Mic alone must not start mixing: the mode stays off until the user
    // enables it.
    manager->setNewConnectedMicrophoneList ({ "M1" });
    manager->firstHardwareCheckComplete();
    EXPECT_EQ (pluginMode(), "off");

    manager->enableMixingForMicOrStudioOrDongleOrHeadset();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return pluginMode() == "mic" && record() == std::pair (HardwareType::Mic, juce::String ("M1")); }))
        << "waited for the plug-in to take the Mic's mode";
    // The mixer control follows only after the queue has reported its work done, which can be
    // later than the mode change, hence a wait of its own.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return manager->getActiveMixerControl() != nullptr; })) << "waited for the queue to drain";
    EXPECT_EQ (manager->getActiveMixerControl()->getHardwareType(), HardwareType::Mic);
    EXPECT_TRUE (manager->isMixingForMicOrStudioOrHeadsetEnabled());

    manager->disableMixingForMicAndStudioAndHeadsetAndDongle();
    // Both are needed: the plug-in's mode and the record of who mixes are separate states, and a
    // device left in the record would look as if it still mixed.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return pluginMode() == "off" && record().first == HardwareType::None; }))
        << "waited for the plug-in to switch off";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return manager->getActiveMixerControl() == nullptr; })) << "the mixer is dropped";
}

namespace
{
/** The driver-profile change queue as the manager makes it, noting each change it is given. */
struct NotingQueue final : IMixingActionQueue, IDriverProfileChangeActionQueueListener
{
    // Names itself as the inner queue's listener, so completion reports come here first and are
    // passed on to the manager.
    NotingQueue (std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles, juce::Component* parent)
        : queue (std::move (handles), parent, this) {}
    void addActionToQueue (DriverProfileChangeActionCodes::driverAction code, const juce::String& serial) override
    {
        // Noted before it is forwarded, so the list keeps the order of the manager's requests
        // whatever the worker has done by then.
        actions.emplace_back ((int) code, serial);
        queue.addActionToQueue (code, serial);
    }
    bool hasPendingActions() override { return queue.hasPendingActions(); }
    void allDriverProfileActionsComplete() override
    {
        ++reports;
        // The manager is not known while this queue is being built, since the queue is handed to
        // the manager's constructor; until the test fills the pointer in, reports are only
        // counted.
        if (manager != nullptr)
            manager->allDriverProfileActionsComplete();
    }

    MixerAndDriverManagement* manager = nullptr;
    std::vector<Action> actions;
    int reports = 0;
    DriverProfileChangeActionQueue queue; // last: its worker stops before the rest goes
};
} // namespace

// The queue performs its changes in order and a no-mixer change turns the plug-in off whoever it
// serves: the mixing device has to be switched off before the chosen one is asked for, or the
// plug-in ends up off with the chosen device recorded.
TEST_F (MixingOverThePlugIn, EnablingWhileAnotherMicMixesLeavesTheChosenMicMixingInTwoChanges)
{
    auto noting = std::make_unique<NotingQueue> (handles, &parent);
    // The manager takes ownership below, so this plain pointer is valid only as long as that
    // manager lives.
    auto* queue = noting.get();
    // Replaces the manager from SetUp, so the listener has to be added again.
    manager = std::make_unique<MixerAndDriverManagement> (handles, &parent, nullptr, std::move (noting));
    queue->manager = manager.get();
    manager->addMixingListener (&listener);
    manager->firstHardwareCheckComplete();

    // Goes to the driver settings directly and not through the queue, so M2 is mixing while the
    // noted actions are still empty.
    settings.setMicToMixerMode ("M2");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return pluginMode() == "mic" && record() == std::pair (HardwareType::Mic, juce::String ("M2")); }))
        << "waited for the second Mic to mix";
    manager->setNewConnectedMicrophoneList ({ "M1", "M2" });
    manager->enableMixingForMicOrStudioOrDongleOrHeadset();
    // Code 3 switches M2 off and code 2 asks for M1. Both are queued before the enable call
    // returns, so no wait is needed here.
    EXPECT_EQ (queue->actions, (std::vector<Action> { { 3, "M2" }, { 2, "M1" } }));

    EXPECT_TRUE (runMessageLoopUntil ([&] {
        // The mode is "mic" from the start because of M2, so only the serial in the record and a
        // completed report show that the change happened.
        return queue->reports > 0 && pluginMode() == "mic" && record() == std::pair (HardwareType::Mic, juce::String ("M1"));
    })) << "waited for the queue to drain with the first Mic mixing";
    const auto reports = queue->reports;
    // The queue reports again once 2000 ms have passed on the manual clock. The manager must find
    // its wish fulfilled then and queue nothing more.
    clock.advance (2000);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return queue->reports > reports; })) << "waited for the queue's second report";
    EXPECT_EQ (queue->actions, (std::vector<Action> { { 3, "M2" }, { 2, "M1" } })) << "nothing had to be asked again";
    EXPECT_EQ (record(), std::pair (HardwareType::Mic, juce::String ("M1")));
    auto control = manager->getActiveMixerControl();
    ASSERT_NE (control, nullptr);
    EXPECT_EQ (control->getHardwareType(), HardwareType::Mic);
}

namespace
{
/** The registry on the simulated bus feeding the device-handle record, the manager (over the real
    queue and plug-in) and the Mic's links as the main component wires them; the registry's first
    check reaches the manager. */
class MixingFromTheSettingsPage : public MixingOverThePlugIn, private IFirstHardwareCheckCompleteListener, private IDeviceEnumerationChecker
{
protected:
    void SetUp() override
    {
        MixingOverThePlugIn::SetUp();
        OlvexLog::start();
        // Lets the registry build devices for what appears on the simulated bus; TearDown
        // withdraws these constructors again.
        registerEveryFamily();
        // The fixture itself serves as first-check listener and enumeration checker, through the
        // private overrides at the end of the class.
        registry = std::make_unique<WinUsbMultiDeviceConnectionManagement> (static_cast<IFirstHardwareCheckCompleteListener*> (this),
                                                                            static_cast<IDeviceEnumerationChecker*> (this), &parent, nullptr,
                                                                            nullptr, nullptr, &settings);
        manager->setDeviceInterfaceProvider (registry.get());
        listen (*handles);
        listen (*manager);
        // The Mic's links end a departed Mic's mode, as in the program.
        registry->addConnectedMicListChangeListener (&micLinks);
    }
    void TearDown() override
    {
        // The registry calls the manager through its lists and this fixture's callbacks, so it
        // goes first. The dialog windows close through the message loop, which therefore has to
        // run before the rest is taken down.
        registry.reset();
        manager.reset();
        EXPECT_TRUE (runMessageLoopUntil ([] { return missingWindows().empty(); })) << "waited for the dialog windows to close";
        sim::withdrawAllDeviceConstructors();
        OlvexLog::shutdown();
        MixingOverThePlugIn::TearDown();
    }

    // Works for any type that implements all five list listener interfaces; the handle record and
    // the manager both do, and so get the same device changes.
    template <typename Listener>
    void listen (Listener& l)
    {
        registry->addConnectedMicListChangeListener (&l);
        registry->addConnectedMixScreenListChangeListener (&l);
        registry->addConnectedMicStudioListChangeListener (&l);
        registry->addConnectedHeadsetListChangedListener (&l);
        registry->addConnectedDongleListChangedListener (&l);
    }

    // Returns the Mic because unplugging needs the same object.
    std::shared_ptr<sim::SimMic> plugMic (const std::string& serial)
    {
        sim::SimMic::Options options;
        options.serial = serial;
        auto mic = std::make_shared<sim::SimMic> (options);
        bus.plug (mic);
        return mic;
    }
    void plugMix (const std::string& serial)
    {
        sim::SimMix::Options options;
        options.serial = serial;
        // The low part of the version is the build the registry expects, so the simulated Mix
        // follows when that constant changes.
        options.firmwareVersion = 0x12050000u | (uint32_t) WinUsbMultiDeviceConnectionManagement::expectedMixBuild;
        bus.plug (std::make_shared<sim::SimMix> (options));
    }

    sim::SimUsbBus bus;
    ThesyconASIOMicLinkManagement micLinks { handles };
    std::unique_ptr<WinUsbMultiDeviceConnectionManagement> registry;

private:
    void firstHardwareCheckComplete() override { manager->mixingFirstHardwareCheckComplete(); }
    void resetFirstHardwareCheck() override { manager->mixingResetFirstHardwareCheck(); }
    // The virtual devices count as enumerated for every hardware type, so the registry's check
    // does not depend on them here.
    bool isVirtualDeviceEnumerationComplete (HardwareType, bool) override { return true; }
};
} // namespace

TEST_F (MixingFromTheSettingsPage, TurnedOnWithAMicTheMicMixesAndUnpluggingItWithAMixStayingShowsTheMissingDialog)
{
    auto mic = plugMic ("0000000012345");
    plugMix ("11");
    // Both conditions matter: the first check can only be relied on for this test once the Mic has
    // been filed too.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return manager->isMixingFirstHardwareCheckDone() && manager->isMicPresent(); }))
        << "waited for the registry to file the Mic and the Mix";

    // The manager is passed twice because the page takes it in two roles.
    SystemSettingsContainerComponent page (&lookAndFeel, nullptr, manager.get(), manager.get(), std::make_shared<juce::ApplicationCommandManager>());
    page.setBounds (0, 0, 1240, 720);
    page.setVisible (true);
    auto* suite = page.getSettingsPage().getMixingSuiteGroup();
    ASSERT_TRUE (suite->isVisible()) << "a Mic offers the mixing suite";
    // A triggered click is delivered later through the message loop, so its effect is visible only
    // in the wait that follows.
    suite->findToggleItem (SystemToggles::mixingSuite)->getToggleButton().triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return pluginMode() == "mic" && record() == std::pair (HardwareType::Mic, juce::String ("0000000012345")); }))
        << "waited for the plug-in to take the Mic's mode";
    EXPECT_TRUE (manager->isMixingForMicOrStudioOrHeadsetEnabled());
    EXPECT_TRUE (missingWindows().empty());

    bus.unplug (mic);
    ASSERT_TRUE (runMessageLoopUntil ([] { return missingWindows().size() == 1; })) << "waited for the missing dialog";
    auto* dialog = MixerAndDriverManagementTestAccess::dialog (*manager);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (MissingClockSourceDialogTestAccess::proceed (*dialog).getButtonText(), "Proceed without OLVEX Mic");
    // Losing the Mic gives one removal event; nobody has pressed the button to proceed, so no such
    // event is there.
    EXPECT_EQ (listener.events, (std::vector<std::string> { "removed" }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return pluginMode() == "off"; })) << "waited for the departed Mic's mode to end";
    EXPECT_TRUE (manager->isMixingFirstHardwareCheckDone()) << "the Mix keeps the first check";

    // Plugged in again: the dialog says so and closes itself 3000 ms later with the reconnection.
    plugMic ("0000000012345");
    // The same serial as before, which is what makes this a return and not another Mic.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return MissingClockSourceDialogTestAccess::connected (*dialog).isVisible(); }))
        << "waited for the dialog to see the Mic back";
    // Time moves only by this call, so the dialog stays open until exactly its delay has passed.
    // The reconnection event comes within the call, while the window itself needs the message loop
    // to go.
    clock.advance (MissingClockSourceDialogComponent::connectedCloseDelayMs);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "removed", "reconnected" }));
    EXPECT_TRUE (runMessageLoopUntil ([] { return missingWindows().empty(); })) << "waited for the dialog to close";
}

} // namespace olvex::test
