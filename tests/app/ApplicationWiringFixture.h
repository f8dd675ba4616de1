// The application object started with the program's own parts on the simulated bus, shared by
// the suites of tests/app.
#pragma once

#include "AppTestSupport.h"
#include "ApplicationParts.h"

#include "devices/QuickLibUSbFirmwareUpdate.h"
#include "headset/UsbDeviceResetDialog.h"
#include "headphonepages/HeadsetContainerComponent.h"
#include "headphonepages/HeadsetHeadphoneContainerComponent.h"
#include "headphonepages/MicHeadphoneContainerComponent.h"
#include "hearing/HearingProfileDialogsImpl.h"
#include "micpages/AudioProcess.h"
#include "micpages/LightingTab.h"
#include "micpages/MicAudioComponent.h"
#include "micpages/MicDeviceContainer.h"
#include "mixer/MixerDataFactory.h"
#include "mixerpages/DeviceMixerContainerComponent.h"
#include "mixerpages/MixSettingsContainer.h"
#include "mixerpages/MixerContainerComponent.h"
#include "mixerpages/StudioTwoPCLinkCoordinator.h"
#include "profiles/DeviceProfile.h"
#include "profiles/DeviceProfileComponent.h"
#include "profiles/HeadsetNameHandler.h"
#include "profiles/HotkeyAssignmentManager.h"
#include "profiles/MicStudioNameHandler.h"
#include "profiles/MicrophoneNameHandler.h"
#include "profiles/MixNameHandler.h"
#include "profiles/MixScreenNameHandler.h"
#include "profiles/MixerProfileComponent.h"
#include "profiles/MultiDeviceProfileContainer.h"
#include "profiles/MultiDeviceProfileManagement.h"
#include "profiles/MultiDeviceProfilesComponent.h"
#include "profiles/OlvexKeyMappingEditorComponent.h"
#include "registry/FirmwareBatch.h"
#include "registry/SplashScreenUpdateManager.h"
#include "screen/OSDComponentContainer.h"
#include "screen/RendererTestSupport.h"
#include "screen/ScreenLightingOptionComponent.h"
#include "shell/ApplicationFixture.h"
#include "shell/DisableVoiceIsolationDialog.h"
#include "shell/LinkMixingAndMonitorManagement.h"
#include "shell/MainComponent.h"
#include "shell/SystemSettingsContainerComponent.h"
#include "shell/SystemSettingsViewedComponent.h"
#include "micpages/HeadsetBatteryMeter.h"
#include "micpages/HeadsetSettingsComponent.h"
#include "shell/HardwareControlBase.h"
#include "shell/ShellTestSupport.h"
#include "shell/WelcomeLandingComponent.h"
#include "shell/SettingsComponentBase.h"
#include "sim/headset/SimHeadset.h"
#include "sim/mic/SimMic.h"
#include "sim/mic/SimStudio.h"
#include "sim/mix/SimMix.h"
#include "support/ComponentImages.h"
#include "sim/usb/SimUsbBus.h"
#include "support/ComponentImages.h"
#include "support/ManualClock.h"
#include "systemaudio/HeadphoneLoopbackCapture.h"
#include "systemaudio/HeadsetMicWasapiCapture.h"
#include "systemaudio/MacDriverSettings.h"
#include "systemaudio/MacMicPermissionsDialog.h"
#include "systemaudio/MacMicSerialNumberAndDeviceNameProvider.h"
#include "systemaudio/MixerAndDriverManagement.h"
#include "systemaudio/ThesyconASIOHeadsetLinkManagement.h"
#include "systemaudio/ThesyconASIOMicLinkManagement.h"
#include "systemaudio/ThesyconASIOMicStudioLinkManagement.h"
#include "systemaudio/OlvexDriverEventManager.h"
#include "systemaudio/WindowsHeadsetSerialNumberAndDeviceNameProvider.h"

using namespace olvex;
using namespace olvex::test;

// Lets the tests read members that MainComponent keeps to itself. What comes from get() is a plain
// pointer that keeps nothing alive, and audioDriver is a reference into the main component, so
// neither may be used after the application has shut down.
struct MainComponentTestAccess
{
    static const DeviceNameHandlers names (const MainComponent& m)
    {
        // The handlers go in by position, so this order (Mic, Mix, Mix Screen, Studio, headset)
        // has to match the fields of DeviceNameHandlers.
        return { m.micNameHandler, m.mixNameHandler, m.mixScreenNameHandler, m.studioNameHandler, m.headsetNameHandler };
    }
    static IMicSerialNumberAndOSDeviceNameProvider* micNames (const MainComponent& m) { return m.micOSDeviceNameProvider.get(); }
    static IHeadsetSerialNumberAndOSDeviceNameProvider* headsetNames (const MainComponent& m) { return m.headsetOSDeviceNameProvider.get(); }
    static const AudioDriverServices& audioDriver (const MainComponent& m) { return m.audioDriver; }
    static LinkMixingAndMonitorManagement* linkMixing (const MainComponent& m) { return m.linkMixingAndMonitorManagement.get(); }
};

// The same kind of access to the device registry. The suspended flag is what the sleep test
// follows: true as soon as the application is suspended, and false again when the delayed resume
// has run.
struct WinUsbMultiDeviceConnectionManagementTestAccess
{
    using Registry = WinUsbMultiDeviceConnectionManagement;
    static IRegistryFirmwareCollaborator& firmware (Registry& r) { return r.firmware; }
    static ISplashScreenUpdateManager* splash (Registry& r) { return r.splashScreenUpdateManager.get(); }
    static IRegistrySystemAudioCollaborator& systemAudio (Registry& r) { return r.systemAudio; }
    static bool suspended (const Registry& r) { return r.systemSuspended; }
};

// The device accesses held by the profile drawer, which a test compares by address with those the
// registry hands out.
struct MultiDeviceProfilesComponentTestAccess
{
    static IMicrophoneUSBAccess* mic (const MultiDeviceProfilesComponent& p) { return p.micAccess; }
    static IStudioIntParameterAccess* studio (const MultiDeviceProfilesComponent& p) { return p.studioAccess; }
    static IHeadsetIntParameterAccess* headset (const MultiDeviceProfilesComponent& p) { return p.headsetAccess; }
};

namespace olvex::test
{
// The serial of the Mic that SetUp plugs in, and the key by which the tests find that Mic in the
// bar, in the registry and among the driver's slugs.
inline const juce::String micSerial ("0000000012345");

// Holds one application on one simulated bus for each test. SetUp plugs in a Mic but starts
// nothing, so a test body can still add devices, reorder the bus or set the fakes before it calls
// start(). TearDown also runs after a failed assertion and ends whatever was started.
class ApplicationWiring : public ::testing::Test, protected FakedPlatform
{
protected:
    void SetUp() override
    {
        installApplicationCollaborators();
        sim::SimMic::Options mic;
        mic.serial = micSerial.toStdString();
        simMic = std::make_shared<sim::SimMic> (mic);
        // The fixture keeps its own share of the Mic, so a test can unplug it and later plug the
        // same simulated device in again.
        bus.plug (simMic);
    }

    void TearDown() override
    {
        // The application goes down first, while the collaborators and device constructors it
        // works with are still installed. It is skipped for a test that never got through
        // initialise().
        if (started)
            app.shutdown();
        NSApplication::sharedApplication().unhide();
        sim::withdrawAllDeviceConstructors();
        uninstallApplicationCollaborators();
        // The slug lookup of MacDriverSettings is a static function, so what it knows outlasts
        // this fixture. Without the reset, a later test could find wrapper slots already taken and
        // its Mic would not be MIC1.
        MacDriverSettingsTestAccess::reset();
    }

    MainComponent& start()
    {
        app.initialise ({});
        // Set before the main component is looked up, so that TearDown still shuts the application
        // down when the throw below ends the test.
        started = true;
        auto* main = dynamic_cast<MainComponent*> (app.getMainComponent());
        if (main == nullptr)
            throw std::runtime_error ("the window holds no main component");
        return *main;
    }

    static MultiDeviceProfilesComponent& profilesOf (MainComponent& m)
    {
        // A cast to a reference throws when the drawer holds another panel class, which fails the
        // test here instead of handing on a null pointer.
        auto& drawer = dynamic_cast<MultiDeviceProfileContainer&> (m.getProfilesDrawer()->getPanel());
        return drawer.getManagement().getProfilesComponent();
    }

    /** Runs the message loop until the first hardware check is done and the Mic has a panel. */
    static DeviceProfileComponent* waitForMicPanel (MainComponent& m)
    {
        auto& profiles = profilesOf (m);
        runMessageLoopUntil ([&] { return m.isFirstHardwareCheckDone() && ! profiles.getDevicePanels().empty(); });
        // Null when the wait ran out with no panel. The front panel is the Mic's as long as no
        // other device is plugged in, so a test with several devices has to search the panels by
        // serial instead.
        return profiles.getDevicePanels().empty() ? nullptr : profiles.getDevicePanels().front().get();
    }

    bool stepUntil (std::function<bool()> done) { return stepClockUntil (clock, std::move (done)); }

    /** The bar's Mixer control, and the Enable of the window it offers while nothing mixes. */
    static ::testing::AssertionResult enableMixingFromTheMixerControl (MainComponent& m)
    {
        // JUCE's triggerClick only posts the click. The messages have to be flushed before its
        // effect, here the window, can be looked for.
        m.getButtonBar()->getStandAloneMixer().getButton().triggerClick();
        test::flushMessages();
        auto* dialog = m.getEnableMixingDialogWindow();
        if (dialog == nullptr)
            return ::testing::AssertionFailure() << "no enable-mixing window";
        for (auto* child : dialog->getContentComponent()->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getName() == "Enable")
            {
                // The function returns straight after this click and does not go on with the loop,
                // because handling the click may close the window whose children are being walked.
                button->triggerClick();
                test::flushMessages();
                return ::testing::AssertionSuccess();
            }
        return ::testing::AssertionFailure() << "no Enable button";
    }

    /** Chooses a page of a device's entry in the bar, unfolding the entry when it is folded;
        whether the page's button is shown and on. */
    static bool choosePageInBar (MainButtonBar& bar, const juce::String& serial, const juce::String& pageId)
    {
        auto* entry = bar.findControl (serial);
        auto* pageButton = entry != nullptr ? entry->findPageButton (pageId) : nullptr;
        if (pageButton == nullptr)
            return false;
        if (! pageButton->isVisible())
            entry->getDeviceButton().triggerClick();
        test::flushMessages();
        pageButton->triggerClick();
        test::flushMessages();
        // Read after the flush, since the posted click has not changed the toggle state before
        // then.
        return pageButton->isVisible() && pageButton->getToggleState();
    }

    // Members are destroyed in reverse order, so the declaration order matters: the application
    // goes before the factory it was given, the factory before the parts it refers to, and the
    // clock and the bus after them all.
    sim::SimUsbBus bus;
    std::shared_ptr<sim::SimMic> simMic;
    ManualClock clock;
    ApplicationParts parts;
    MainComponentFactory factory { parts };
    OLVEXApplication app { services, factory };
    bool started = false;
};

} // namespace olvex::test
