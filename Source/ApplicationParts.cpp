/*
 * Builds the concrete pages, audio services and dialogs that the shell's main component asks for
 * through interfaces, and registers process-wide implementations for lower code to call. Most
 * factory methods make a new object on each call and hand ownership to the caller. A few leave
 * something behind in the object: the device-list watcher, the driver settings of each registry,
 * and weak links between the mixing page and the display page. Those two pages may be made in
 * either order, since each method looks for the other's page. The installed collaborators are set
 * and cleared by two free functions, apart from any ApplicationParts object.
 */
#include "ApplicationParts.h"

#include "systemaudio/MixerAndDriverManagement.h"

#include "devices/QuickLibUSbFirmwareUpdate.h"
#include "headphonepages/HeadsetContainerComponent.h"
#include "headphonepages/HeadsetHeadphoneContainerComponent.h"
#include "headphonepages/MicHeadphoneContainerComponent.h"
#include "headset/UsbDeviceResetDialog.h"
#include "hearing/HearingProfileDialogsImpl.h"
#include "micpages/DeviceSettingsPages.h"
#include "micpages/MicDeviceContainer.h"
#include "mixer/MixerDataFactory.h"
#include "mixerpages/MixSettingsContainer.h"
#include "mixerpages/MixerContainerComponent.h"
#include "mixerpages/MixerScreenDimmer.h"
#include "mixerpages/EnableMixerDialogComponent.h"
#include "mixerpages/HeadsetMixerContainerComponent.h"
#include "mixerpages/MicMixerContainerComponent.h"
#include "mixerpages/StudioMixerContainerComponent.h"
#include "mixerpages/StudioTwoPCLinkCoordinator.h"
#include "screen/OSDComponentContainer.h"
#include "screen/OnScreenImageFileSaveAndLoad.h"
#include "common/XmlFiles.h"
#include "diagnostics/OlvexLog.h"
#include "registry/FirmwareBatch.h"
#include "shell/Main.h"
#include "systemaudio/HeadphoneLoopbackCapture.h"
#include "systemaudio/HeadsetMicWasapiCapture.h"
#include "systemaudio/HubDuplexUnit.h"
#include "systemaudio/MacMicPermissionsDialog.h"
#include "systemaudio/MacMicSerialNumberAndDeviceNameProvider.h"
#include "systemaudio/OlvexDriverEventManager.h"
#include "systemaudio/StudioCompanionSystemAudio.h"
#include "systemaudio/SystemAudioControl.h"
#include "systemaudio/ThesyconASIOHeadsetLinkManagement.h"
#include "systemaudio/ThesyconASIOMicLinkManagement.h"
#include "systemaudio/ThesyconASIOMicStudioLinkManagement.h"
#include "systemaudio/WindowsHeadsetSerialNumberAndDeviceNameProvider.h"
#include "usb/ILegacyMicFlash.h"
#include "usb/IReplugPrompt.h"

namespace olvex
{
namespace
{
/** The driver events run the shell's check, which sits below them. */
class ShellVoiceIsolationCheck final : public IVoiceIsolationCheck
{
public:
    void checkVoiceIsolation() override { CheckMacVoiceIsolation(); }
};

ShellVoiceIsolationCheck& voiceIsolationCheck()
{
    // Built on the first call and kept until the process ends, so the plain pointer handed to
    // install stays valid however long it is used.
    static ShellVoiceIsolationCheck check;
    return check;
}

/** The pages hold the captures the system audio above them builds. */
class SystemAudioCaptureFactory final : public ISpectrumCaptureFactory
{
public:
    // Each call gives the caller a capture of its own; the factory keeps no record of it, so one
    // shared factory can serve several pages.
    std::unique_ptr<IMicSpectrumCapture> createMicSpectrumCapture() override { return std::make_unique<HeadsetMicWasapiCapture>(); }
    std::unique_ptr<IHeadphoneLoopbackCapture> createHeadphoneLoopbackCapture() override
    {
        return std::make_unique<HeadphoneLoopbackCapture>();
    }
};

HearingProfileDialogsImpl& hearingProfileDialogs()
{
    static HearingProfileDialogsImpl dialogs;
    return dialogs;
}

SystemAudioCaptureFactory& captureFactory()
{
    static SystemAudioCaptureFactory factory;
    return factory;
}

/** The Studio settings page's way to the driver settings, which keep no state for it. */
class StudioVirtualDevices final : public IStudioVirtualDevicesUpdater
{
public:
    // The update is a static function of MacDriverSettings, so this adapter needs no registry and
    // none of the entries in driverSettings. It only turns the serial into a std::string, which
    // JUCE encodes as UTF-8.
    void updateStudioVirtualDevices (const juce::String& serial) override { MacDriverSettings::UpdateStudioVirtualDevices (serial.toStdString()); }
};
} // namespace

void ApplicationServices::showMicPermissionsDialog (juce::Component* parent, CustomLookAndFeel* lookAndFeel)
{
    MacMicPermissionsDialog::Show (parent, lookAndFeel);
}

// The shell's own cleanup runs first, then the image cache folder is cleaned with the same start
// time.
void ApplicationServices::removeLeftoverTemporaries (juce::Time started)
{
    OLVEXApplication::Services::removeLeftoverTemporaries (started);
    // The Default theme's file only serves to find the folder; its parent directory is what gets
    // searched.
    const auto caches = OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes::Default).getParentDirectory();
    // A log line is written only when something was removed: a result of 3 logs "3 temporaries of
    // earlier image cache saves removed", while 0 logs nothing.
    if (const auto removed = xml::removeLeftoverTemporaries (caches, started, false, { ".images" }); removed > 0)
        OlvexLog::write ("files", juce::String (removed) + " temporaries of earlier image cache saves removed");
}

std::shared_ptr<IMicSerialNumberAndOSDeviceNameProvider> ApplicationParts::createMicOSDeviceNameProvider()
{
    return std::make_shared<MacMicSerialNumberAndDeviceNameProvider>();
}

std::shared_ptr<IHeadsetSerialNumberAndOSDeviceNameProvider> ApplicationParts::createHeadsetOSDeviceNameProvider()
{
    return std::make_shared<WindowsHeadsetSerialNumberAndDeviceNameProvider>();
}

AudioDriverServices ApplicationParts::createAudioDriverServices (const DeviceNameHandlers& names)
{
    AudioDriverServices services;
    auto handles = std::make_shared<ThesyconDllAndDeviceHandleManagement>();
    // The plain pointer is taken now because the shared pointer is moved into the result further
    // down and is empty after that. The object itself doesn't move, so the list pointers stay good
    // while the result's deviceHandles, or a link management's share, keeps it alive.
    auto* h = handles.get();
    services.handleLists = { h, h, h, h, h };
    // Each of the three link managements is given the same handle record, so they all work on one
    // set of device handles. Only the Mic's and the Studio's get a name handler; the headset's is
    // made without one.
    auto mic = std::make_unique<ThesyconASIOMicLinkManagement> (handles);
    mic->attachNameHandler (names.mic);
    auto studio = std::make_unique<ThesyconASIOMicStudioLinkManagement> (handles);
    studio->attachNameHandler (names.studio);
    auto headset = std::make_unique<ThesyconASIOHeadsetLinkManagement> (handles);
    // The entries go by position: Mic, none, Studio, and the headset's management twice. Code that
    // walks this list must allow for the null in second place. The pointers own nothing, so they
    // must be read before the unique pointers are moved below, and they last only as long as those
    // owners do.
    services.linkLists = { mic.get(), nullptr, studio.get(), headset.get(), headset.get() };
    services.deviceHandles = std::move (handles);
    services.micLinks = std::move (mic);
    services.studioLinks = std::move (studio);
    services.headsetLinks = std::move (headset);
    return services;
}

std::shared_ptr<IStudioCompanionAudio> ApplicationParts::getStudioCompanionAudio()
{
    // Despite the name, nothing is cached: two calls return two separate objects.
    return std::make_shared<systemaudio::StudioCompanionSystemAudio>();
}

MixingServices ApplicationParts::createMixingServices (juce::Component& parent, std::shared_ptr<LinkMixingAndMonitorManagement>* linkMixing,
                                                       std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles)
{
    MixingServices services;
    // The reset manager is new on each call but is built on the thread factory held by this
    // object.
    auto reset = std::make_shared<DefaultDeviceResetThreadManager> (upkeepThreads);
    services.resetLists = { reset.get(), reset.get(), reset.get(), reset.get(), reset.get() };
    services.resetThreads = reset;
    if (deviceListWatcher == nullptr)
        deviceListWatcher = std::make_unique<AudioDeviceListWatcher>();

    auto manager = std::make_shared<MixerAndDriverManagement> (std::move (deviceHandles), &parent, linkMixing);
    // All five entries, like the clock source and mixer state below, are views of one manager. The
    // shared pointer in management keeps it alive, so a holder of the plain pointers must hold
    // that too.
    services.managementLists = { manager.get(), manager.get(), manager.get(), manager.get(), manager.get() };
    services.clockSource = manager.get();
    services.mixerState = manager.get();
    services.management = manager;
    return services;
}

std::unique_ptr<IStudioLinkCoordinatorWiring> ApplicationParts::createStudioTwoPCLinkCoordinator()
{
    return std::make_unique<StudioTwoPCLinkCoordinator>();
}

DeviceMixerHosts ApplicationParts::createDeviceMixerHosts (const DeviceMixerHostArguments& arguments)
{
    // Without a clock source none of the three hosts is built and the caller gets a default
    // result, so it must check before using a host.
    if (arguments.clockSource == nullptr)
        return {};
    return { std::make_shared<MicMixerContainerComponent> (arguments), std::make_shared<StudioMixerContainerComponent> (arguments),
             std::make_shared<HeadsetMixerContainerComponent> (arguments) };
}

std::unique_ptr<juce::Component> ApplicationParts::createEnableMixerDialog (CustomLookAndFeel* lookAndFeel, EnableMixingDialogContent::Listener& listener)
{
    return std::make_unique<EnableMixerDialogComponent> (lookAndFeel, listener);
}

std::shared_ptr<IButtonBrightnessDimmer> ApplicationParts::createScreenDimmer()
{
    // The shell sees only the interface, but the display page and the mixing page cast this object
    // back to MixerScreenDimmer. If another class were returned here, both casts would give null.
    return std::make_shared<MixerScreenDimmer>();
}

std::shared_ptr<MIXComponentBase> ApplicationParts::createMixSettingsPage (CustomLookAndFeel* lookAndFeel,
                                                                           std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles,
                                                                           std::shared_ptr<IMixNameHandler> names)
{
    auto page = std::make_shared<MixSettingsContainer> (lookAndFeel, std::move (deviceHandles));
    // The cast yields null when names is null or doesn't implement the broadcaster interface, and
    // that null is passed on as the handler.
    page->getSettingsPage().setNameHandler (std::dynamic_pointer_cast<IMixNameChangeActionBroadcaster> (names));
    return page;
}

std::shared_ptr<MIXComponentBase> ApplicationParts::createDisplaySettingsPage (CustomLookAndFeel* lookAndFeel, std::shared_ptr<IButtonBrightnessDimmer> dimmer)
{
    auto page = std::make_shared<OSDComponentContainer> (lookAndFeel, std::dynamic_pointer_cast<MixerScreenDimmer> (dimmer));
    // The mixing page's renderers belong to the display settings page, made after it.
    if (auto container = mixerContainer.lock())
        container->setDeviceScreens (page.get());
    // Stored weakly, so the page's life stays with the caller. If no mixing page existed above,
    // createMixerContainer finds this page later and makes the link.
    displayPage = page;
    return page;
}

std::shared_ptr<MIXComponentBase> ApplicationParts::createMixerContainer (const MixerContainerArguments& a)
{
    MixerContainerComponent::Services services;
    services.look = a.lookAndFeel;
    // A dimmer that is null or of another class arrives in the services as null.
    services.screenDimmer = std::dynamic_pointer_cast<MixerScreenDimmer> (a.dimmer);
    if (a.resetThreads != nullptr)
        services.defaultDeviceThread = std::dynamic_pointer_cast<DefaultDeviceSettingThread> (a.resetThreads->getDefaultDeviceSettingThread (HardwareType::MixScreen));
    services.deviceHandleManagement = a.deviceHandles;
    services.clockSourceControl = a.clockSource;
    services.commandRegistry = a.commandRegistration;
    services.updateService = a.softwareManager;
    auto container = std::make_shared<MixerContainerComponent> (std::move (services));
    // This is the other half of the link. With the display page made first, its method found no
    // container and stored itself; the lock here then succeeds and connects them. With the
    // container made first, the lock fails and the display page's method connects them.
    if (auto page = displayPage.lock())
        container->setDeviceScreens (page.get());
    mixerContainer = container;
    return container;
}

DeviceSettingsPages ApplicationParts::createDeviceSettingsPages (const DeviceSettingsPageArguments& arguments)
{
    // Static because the pages are built with a reference to it; it has no state, so every set of
    // pages can share it.
    static StudioVirtualDevices studioVirtualDevices;
    return buildDeviceSettingsPages (arguments, studioVirtualDevices);
}

MicDevicePageContainers ApplicationParts::createMicDevicePageContainers (const MicDevicePageArguments& a)
{
    // Both run their test recordings through the device hub's one duplex unit.
    auto& unit = systemaudio::HubDuplexUnit::hub();
    MicDevicePageContainers made;
    // The services are filled by position, so the order here must follow the struct. The Mic's and
    // the Studio's differ only in their audio devices.
    made.mic = std::make_unique<MicContainerComponent> (micpages::MicDeviceContainerServices { a.lookAndFeel, a.registry, a.osNames,
                                                                                               a.micAudioDevices, &unit });
    made.studio = std::make_unique<MicStudioContainerComponent> (
        micpages::MicDeviceContainerServices { a.lookAndFeel, a.registry, a.osNames, a.studioAudioDevices, &unit });
    return made;
}

HeadphonePageContainers ApplicationParts::createHeadphonePageContainers (const HeadphonePageArguments& a)
{
    HeadphonePageContainers made;
    // The same class serves the Mic and the Studio; the last argument tells the two pages apart.
    made.micHeadphones = std::make_unique<MicHeadphoneContainerComponent> (a.lookAndFeel, a.registry, HeadphoneEQHost::Mic);
    made.studioHeadphones = std::make_unique<MicHeadphoneContainerComponent> (a.lookAndFeel, a.registry, HeadphoneEQHost::Studio);
    made.headset = std::make_unique<HeadsetContainerComponent> (a.lookAndFeel, a.registry, a.headsetOSNames, a.headsetAudioDevices);
    made.headsetHeadphones = std::make_unique<HeadsetHeadphoneContainerComponent> (a.lookAndFeel, a.registry);
    return made;
}

std::unique_ptr<WinUsbMultiDeviceConnectionManagement> ApplicationParts::createDeviceRegistry (const DeviceRegistryArguments& a)
{
    // Each call appends its own settings entry and passes its address to the registry. A deque
    // keeps existing elements in place when one is added at the end; a vector could move them and
    // leave earlier registries with dangling pointers. Entries are not removed when a registry
    // goes, and they die with this object, so a registry must not use its settings after that.
    return FirmwareBatch::makeRegistry (a.firstHardwareCheckListener, a.enumerationChecker, a.parent, a.studioOutgoingActions,
                                        a.dongleWithoutHeadsetListener, &driverSettings.emplace_back (a.deviceHandles));
}

void installApplicationCollaborators()
{
    // The profiles build mixer profiles from the mixer's model, which sits above them.
    IMixerDataFactory::install (&MixerDataFactory::instance());
    // The transport asks the user to replug a silent device through a dialog that sits above it.
    IReplugPrompt::install (&UsbDeviceResetDialog::replugPrompt());
    // The arrival of a legacy HID Mic flashes it with the image the devices floor carries.
    ILegacyMicFlash::install (&QuickLibUSbFirmwareUpdate::instance());
    // A mixer mode other than off may meet a microphone mode that needs the user's notice.
    IVoiceIsolationCheck::install (&voiceIsolationCheck());
    // The voice and headphone EQ pages draw the spectra of captures that sit above them.
    ISpectrumCaptureFactory::install (&captureFactory());
    // The headset's mic setup tab sets its endpoints' volumes through a system-audio facade of its own.
    ISystemAudioOutputControl::install (&SystemAudioControlFactory::instance());
    // The headphone EQ page's profile picker opens the hearing assessment's wizard and results.
    HearingProfileDialogs::install (&hearingProfileDialogs());
}

// Clears the same seven interfaces that are installed above, so a new install there needs its
// matching line here. The collaborators held as static objects are not destroyed, and a later
// install puts the same ones back.
void uninstallApplicationCollaborators()
{
    IMixerDataFactory::install (nullptr);
    IReplugPrompt::install (nullptr);
    ILegacyMicFlash::install (nullptr);
    IVoiceIsolationCheck::install (nullptr);
    ISpectrumCaptureFactory::install (nullptr);
    ISystemAudioOutputControl::install (nullptr);
    HearingProfileDialogs::install (nullptr);
}

} // namespace olvex
