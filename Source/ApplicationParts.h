#pragma once

// What the program hands down to the shell: the parts of the floors above it for the main
// component, and the collaborators lower floors reach through an installed interface.

#include "profiles/ProfilesMainComponentParts.h"
#include "shell/Main.h"
#include "systemaudio/AudioDeviceListWatcher.h"
#include "systemaudio/DefaultDeviceSettingThread.h"
#include "systemaudio/DefaultDeviceResetThreadManager.h"
#include "systemaudio/MacDriverSettings.h"

#include <deque>

class MixerContainerComponent;
class OSDComponentContainer;

namespace olvex
{

/** The main component's parts from every floor above the shell: the profiles floor's names,
    hotkeys and drawer, the operating systems' device names, and the registry with its firmware
    batch, flash queue and driver settings. Message thread. */
class ApplicationParts final : public ProfilesMainComponentParts
{
public:
    std::shared_ptr<IMicSerialNumberAndOSDeviceNameProvider> createMicOSDeviceNameProvider() override;
    std::shared_ptr<IHeadsetSerialNumberAndOSDeviceNameProvider> createHeadsetOSDeviceNameProvider() override;
    std::unique_ptr<WinUsbMultiDeviceConnectionManagement> createDeviceRegistry (const DeviceRegistryArguments& arguments) override;
    /** The playing applications and the Mix Screen family's assignment table, for the Studio's
        companion on a second computer. */
    std::shared_ptr<IStudioCompanionAudio> getStudioCompanionAudio() override;
    /** The Mic's and the Studio's containers, testing their microphones through the hub's unit. */
    MicDevicePageContainers createMicDevicePageContainers (const MicDevicePageArguments& arguments) override;
    /** The Mic's and the Studio's headphone EQ pages, the headset's audio page (its recordings
        named through the headset's audio links) and its headphone EQ page. */
    HeadphonePageContainers createHeadphonePageContainers (const HeadphonePageArguments& arguments) override;
    /** A fresh device-handle record and the three audio-link managements on it. */
    AudioDriverServices createAudioDriverServices (const DeviceNameHandlers& names) override;
    /** The mixer and driver management over its driver-profile queue, the default-device reset
        threads, and the device-list watcher that feeds the audio-device notification hub. */
    MixingServices createMixingServices (juce::Component& parent, std::shared_ptr<LinkMixingAndMonitorManagement>* linkMixing,
                                         std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles) override;
    /** The Mic's, the Studio's and the Headset's settings pages; the Studio's republishes its
        virtual devices through the driver settings. */
    DeviceSettingsPages createDeviceSettingsPages (const DeviceSettingsPageArguments& arguments) override;
    /** The Studio's two-computer link coordinator. */
    std::unique_ptr<IStudioLinkCoordinatorWiring> createStudioTwoPCLinkCoordinator() override;
    /** The Mic's, the Studio's and the Headset's mixer page hosts. */
    DeviceMixerHosts createDeviceMixerHosts (const DeviceMixerHostArguments& arguments) override;
    /** The enable-mixer dialog, whose "Learn More" opens the setting "mixingSuiteAddress". */
    std::unique_ptr<juce::Component> createEnableMixerDialog (CustomLookAndFeel* lookAndFeel, EnableMixingDialogContent::Listener& listener) override;
    /** The Mix Screen's display dimmer. */
    std::shared_ptr<IButtonBrightnessDimmer> createScreenDimmer() override;
    /** The Mix settings page, renaming through the Mix name handler. */
    std::shared_ptr<MIXComponentBase> createMixSettingsPage (CustomLookAndFeel* lookAndFeel,
                                                             std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles,
                                                             std::shared_ptr<IMixNameHandler> names) override;
    /** The display settings page with the Mix Screen's renderer, on the shell's dimmer. */
    std::shared_ptr<MIXComponentBase> createDisplaySettingsPage (CustomLookAndFeel* lookAndFeel, std::shared_ptr<IButtonBrightnessDimmer> dimmer) override;
    /** The mixing page of the Mix and the Mix Screen, with the display page's renderers. */
    std::shared_ptr<MIXComponentBase> createMixerContainer (const MixerContainerArguments& arguments) override;

private:
    friend struct ApplicationPartsTestAccess;

    // The registry's system-audio side (departures, Studio channel modes and the plug-in's mode),
    // one on each registry's record; a registry refers to its own as long as it lives.
    std::deque<MacDriverSettings> driverSettings;
    DefaultDeviceSettingThreadFactory upkeepThreads;
    std::unique_ptr<AudioDeviceListWatcher> deviceListWatcher;
    // The mixing page reaches the display page's renderers; whichever is made second links them.
    std::weak_ptr<MixerContainerComponent> mixerContainer;
    std::weak_ptr<OSDComponentContainer> displayPage;
};

/** The shell's services with what sits above the shell: the microphone-access dialog. */
class ApplicationServices final : public OLVEXApplication::Services
{
public:
    void showMicPermissionsDialog (juce::Component* parent, CustomLookAndFeel* lookAndFeel) override;
    /** The shell's folders and the display's image caches. */
    void removeLeftoverTemporaries (juce::Time started) override;
};

/** Installs, for the life of the process, what lower floors reach through an installed interface:
    the mixer models the profiles build, the prompt to replug a silent device, the flash of a legacy
    Mic on arrival, the shell's voice-isolation check after a mixer-mode change, and the spectrum
    captures the pages hold. Before the application object starts. */
void installApplicationCollaborators();

/** Puts the silent defaults back (tests). */
void uninstallApplicationCollaborators();

} // namespace olvex
