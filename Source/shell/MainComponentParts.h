#pragma once

#include "common/SeamDefaults.h"

#include <JuceHeader.h>
#include "common/DriverProfileChanges.h"
#include "common/IHeadsetSerialNumberAndOSDeviceNameProvider.h"
#include "common/IMicSerialNumberAndOSDeviceNameProvider.h"
#include "shell/DefaultDeviceUpkeep.h"
#include "shell/DeviceMixerHost.h"
#include "shell/DeviceSettingsContainer.h"
#include "shell/EnableMixingDialog.h"
#include "shell/DeviceNameHandlers.h"
#include "shell/HeadphonePageContainers.h"
#include "shell/IApplicationCommandRegisterAndRemove.h"
#include "shell/IProfilePageNavigationListener.h"
#include "shell/IProfileSelectionUpdateListener.h"
#include "shell/MicDevicePageContainer.h"
#include "shell/MixingDeviceManagement.h"
#include "shell/MIXComponentBase.h"
#include "shell/MixingStateInterfaces.h"
#include "shell/SettingsSliderBase.h"
#include "shell/SystemSettingsViewedComponent.h"

#include "devices/IStudioDeviceLinkCoordination.h"
#include "usb/ConnectedDeviceListeners.h"

#include <memory>

class CustomLookAndFeel;
class IDongleWithoutHeadsetListener;
class LinkMixingAndMonitorManagement;
class IDeviceEnumerationChecker;
class IFirstHardwareCheckCompleteListener;
class IHeadsetIntParameterAccess;
class IMicrophoneUSBAccess;
class IStudioCompanionAudio;
class IStudioIntParameterAccess;
class IStudioOutgoingActions;
class IWinUsbDeviceInterfaceProvider;
class OlvexSidePanel;
class SoftwareManager;
class ThesyconDllAndDeviceHandleManagement;
class WinUsbMultiDeviceConnectionManagement;

/** Told when the hotkey table has changed (the settings page's key-mapping editor shows it). */
class IHotkeyAssignmentUIListener
{
public:
    virtual ~IHotkeyAssignmentUIListener() = default;
    virtual void UpdateHotkeyAssignmentUI() = 0;
};

/** The global hotkeys as the main component holds them: the command manager whose first target
    the main component becomes, and the registration the profile lists and mixer pages use. */
class IHotkeyAssignments
{
public:
    virtual ~IHotkeyAssignments() = default;
    virtual std::shared_ptr<juce::ApplicationCommandManager> getCommandManager() = 0;
    virtual IApplicationCommandRegisterAndRemove* getCommandRegistration() = 0;
};

/** The profiles drawer as the main component drives it: a side panel (titled "Profiles", on the
    right edge) with the profile shortcuts and the live profiles of every device and the mixer.
    Everything but the panel does nothing by default. Message thread. */
class IProfilesDrawer
{
public:
    virtual ~IProfilesDrawer() = default;

    virtual OlvexSidePanel& getPanel() = 0;

    /** The registry's first-hardware-check events, passed to the profile lists. */
    virtual void firstHardwareCheckComplete() { OLVEX_SEAM_DEFAULT(); }
    virtual void resetFirstHardwareCheck() { OLVEX_SEAM_DEFAULT(); }
    /** The next link of the hotkey command chain after `current` (null: the first). */
    virtual juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (current);
        return nullptr;
    }
    /** Writes the list of the profile loaded on each device. */
    virtual void saveCurrentlyLoadedProfileList() { OLVEX_SEAM_DEFAULT(); }
    /** Writes every profile that has unsaved changes. */
    virtual void savePendingProfileChanges() { OLVEX_SEAM_DEFAULT(); }

    /** The live profiles list, which the main component registers with the name handlers and
        the bar in their orders (by the listener interfaces it implements); null when none. */
    virtual juce::Component* getProfilesComponent() { OLVEX_SEAM_DEFAULT(); return nullptr; }
    virtual void addDeviceProfileSelectionUpdateListener (IProfileSelectionUpdateListener* listener) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (listener); }
    virtual void addMixerProfileSelectionUpdateListener (IProfileSelectionUpdateListener* listener) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (listener); }
    /** The registry's access objects of the Mic, Studio and Headset (any may be null). */
    virtual void setUsbAccess (IMicrophoneUSBAccess* mic, IStudioIntParameterAccess* studio, IHeadsetIntParameterAccess* headset)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (mic, studio, headset);
    }
    /** The Mic, Studio, Headset and Mix handlers (not the Mix Screen's). */
    virtual void setNameHandlers (const DeviceNameHandlers& handlers) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (handlers); }
    /** The mixer's profile list: shown while a device mixes. */
    virtual void setMixerProfileListVisible (bool visible) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (visible); }
    /** The tree of the mixer profile marked loaded; null when none. */
    virtual std::shared_ptr<juce::ValueTree> getLoadedMixerProfile() { OLVEX_SEAM_DEFAULT(); return nullptr; }
};

/** One object's listeners of the registry's device lists (any may be null). */
struct ConnectedListListeners
{
    IConnectedMicListChangeListener* mic = nullptr;
    IConnectedMixScreenListChangedListener* mixScreen = nullptr;
    IConnectedMicStudioListChangeListener* studio = nullptr;
    IConnectedHeadsetListChangedListener* headset = nullptr;
    IConnectedDongleListChangedListener* dongle = nullptr;
};

/** The audio driver layer's bookkeeping, made right after the name handlers: the one device-handle
    record the driver layer shares (it hears all five lists), and the Mic's, the Studio's and the
    Headset's audio links (the Headset's also hears the dongles), each naming a serial's own audio
    device. Null members are gone without. */
struct AudioDriverServices
{
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles;
    ConnectedListListeners handleLists;
    std::unique_ptr<IASIODeviceNameProvider> micLinks, studioLinks, headsetLinks;
    ConnectedListListeners linkLists;
};

/** The system audio's mixing services: the mixing-device manager and the default-device reset
    threads, each with its list listeners. Null members are gone without. */
struct MixingServices
{
    std::shared_ptr<IMixingDeviceManagement> management;
    IMixerClockSourceControl* clockSource = nullptr;
    IMicAndStudioMixerStateControl* mixerState = nullptr;
    ConnectedListListeners managementLists;
    std::shared_ptr<IDefaultDeviceResetThreadManager> resetThreads;
    ConnectedListListeners resetLists;
};

/** What the Mic's and the Studio's device page containers are built with. */
struct MicDevicePageArguments
{
    CustomLookAndFeel* lookAndFeel = nullptr;
    IWinUsbDeviceInterfaceProvider* registry = nullptr;
    std::shared_ptr<IMicSerialNumberAndOSDeviceNameProvider> osNames;
    IASIODeviceNameProvider* micAudioDevices = nullptr;
    IASIODeviceNameProvider* studioAudioDevices = nullptr;
};

/** What the registry is built with (all but the record and the collaborators never null). */
struct DeviceRegistryArguments
{
    IFirstHardwareCheckCompleteListener* firstHardwareCheckListener;
    IDeviceEnumerationChecker* enumerationChecker;
    juce::Component* parent;
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles;
    IStudioOutgoingActions* studioOutgoingActions;
    IDongleWithoutHeadsetListener* dongleWithoutHeadsetListener;
};

/** What the device settings pages of the Mic, the Studio and the Headset are built with. */
struct DeviceSettingsPageArguments
{
    CustomLookAndFeel* lookAndFeel = nullptr;
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles;
    /** Null: mixing counts as off. */
    IMicAndStudioMixerStateControl* mixerState = nullptr;
};

/** What the mixing page of the Mix and the Mix Screen is built with. */
struct MixerContainerArguments
{
    CustomLookAndFeel* lookAndFeel = nullptr;
    /** The default-device reset manager, whose Mix Screen thread the page keeps. */
    IDefaultDeviceResetThreadManager* resetThreads = nullptr;
    std::shared_ptr<SoftwareManager> softwareManager;
    std::shared_ptr<IButtonBrightnessDimmer> dimmer;
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles;
    IMixerClockSourceControl* clockSource = nullptr;
    IApplicationCommandRegisterAndRemove* commandRegistration = nullptr;
};

/** Those three pages' containers, each with its page id as its name; a null one is left out. */
struct DeviceSettingsPages
{
    std::shared_ptr<DeviceSettingsContainer> mic, studio, headset;
};

/** The display settings page as the main component drives it: it owns the renderers of the
    Mix and Mix Screen displays. Message thread; the defaults do nothing. */
class IDisplaySettingsPage
{
public:
    virtual ~IDisplaySettingsPage() = default;
    /** The splash has closed for the first time: the renderers may send. */
    virtual void startUpComplete() { OLVEX_SEAM_DEFAULT(); }
    /** After the application resumed: every Mix's renderer, then the Mix Screen's, wakes its
        display, sends its whole picture and pushes again. */
    virtual void restartRenderers() { OLVEX_SEAM_DEFAULT(); }
};

/** The Studio's two-computer link coordinator as the main component wires it: the link of the
    Studio that clocks the mixer (null while none does), and the part of the coordinator that
    link reports to. Message thread; the defaults do nothing. */
class IStudioLinkCoordinatorWiring
{
public:
    virtual ~IStudioLinkCoordinatorWiring() = default;
    virtual void setDeviceLink (IStudioDeviceLinkCoordination* link) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (link); }
    virtual IStudioDeviceLinkCoordination* getDeviceLink() const { OLVEX_SEAM_DEFAULT(); return nullptr; }
    virtual LinkCoordinationListener* getLinkCoordinationListener() { OLVEX_SEAM_DEFAULT(); return nullptr; }
};

/** What the floors above the shell build for the main component: the device names, the hotkeys
    and the profiles drawer (profiles), the operating systems' device names and the companion's
    audio (system audio). The program hands the real parts down (Source/ApplicationParts.h);
    every member builds nothing by default, and the main component goes without what is not
    built, so the shell runs on its own in tests. Message thread. */
class IMainComponentParts
{
public:
    virtual ~IMainComponentParts() = default;

    /** The five name handlers, each with its names file read. */
    virtual DeviceNameHandlers createNameHandlers() { OLVEX_SEAM_DEFAULT(); return {}; }

    /** The hotkey manager; it tells `listener` when the hotkey table changed. */
    virtual std::unique_ptr<IHotkeyAssignments> createHotkeyAssignmentManager (IHotkeyAssignmentUIListener& listener)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (listener);
        return nullptr;
    }

    /** The drawer with its content, on the look and feel, registering profile hotkeys through
        `commands` (may be null) and asking `navigation` for a device's page. */
    virtual std::unique_ptr<IProfilesDrawer> createProfilesDrawer (CustomLookAndFeel* lookAndFeel,
                                                                   IApplicationCommandRegisterAndRemove* commands,
                                                                   IProfilePageNavigationListener* navigation)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (lookAndFeel, commands, navigation);
        return nullptr;
    }

    /** The hotkey editor of the application settings page. */
    virtual SystemSettingsViewedComponent::KeyMappingEditorFactory& getKeyMappingEditorFactory()
    {
        OLVEX_SEAM_DEFAULT();
        return SystemSettingsViewedComponent::defaultKeyMappingEditorFactory();
    }

    virtual std::shared_ptr<IMicSerialNumberAndOSDeviceNameProvider> createMicOSDeviceNameProvider() { OLVEX_SEAM_DEFAULT(); return nullptr; }
    virtual std::shared_ptr<IHeadsetSerialNumberAndOSDeviceNameProvider> createHeadsetOSDeviceNameProvider() { OLVEX_SEAM_DEFAULT(); return nullptr; }

    /** What the Studio's companion on a second computer plays through (null: nothing). */
    virtual std::shared_ptr<IStudioCompanionAudio> getStudioCompanionAudio() { OLVEX_SEAM_DEFAULT(); return nullptr; }

    /** The driver layer's record and links; the Mic's and the Studio's links take their family's
        names from `names`. Nothing by default. */
    virtual AudioDriverServices createAudioDriverServices (const DeviceNameHandlers& names)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (names);
        return {};
    }

    /** The mixing services on the driver layer's record, their dialogs over `parent`; `linkMixing`
        is the main component's link-mixing management, filled later. Nothing by default. */
    virtual MixingServices createMixingServices (juce::Component& parent, std::shared_ptr<LinkMixingAndMonitorManagement>* linkMixing,
                                                 std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (parent, linkMixing, deviceHandles);
        return {};
    }
    /** The Mic's, the Studio's and the Headset's settings pages. None by default. */
    virtual DeviceSettingsPages createDeviceSettingsPages (const DeviceSettingsPageArguments& arguments)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (arguments);
        return {};
    }

    /** The Mic's and the Studio's device page containers (audio and lighting pages); none by
        default. */
    virtual MicDevicePageContainers createMicDevicePageContainers (const MicDevicePageArguments& arguments)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (arguments);
        return {};
    }

    /** The headphone EQ pages of the Mic, the Studio and the headset, and the headset's audio page;
        none by default. */
    virtual HeadphonePageContainers createHeadphonePageContainers (const HeadphonePageArguments& arguments)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (arguments);
        return {};
    }

    /** The one dimmer of the Mix Screen's display and button lights, shared by the mixer page and
        the display settings page; none by default. */
    virtual std::shared_ptr<IButtonBrightnessDimmer> createScreenDimmer() { OLVEX_SEAM_DEFAULT(); return nullptr; }

    /** The display settings page on that dimmer (a MIXComponentBase that is also an
        IDisplaySettingsPage and the Mix and Mix Screen name and selection listeners); none by
        default. */
    virtual std::shared_ptr<MIXComponentBase> createDisplaySettingsPage (CustomLookAndFeel* lookAndFeel, std::shared_ptr<IButtonBrightnessDimmer> dimmer)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (lookAndFeel, dimmer);
        return nullptr;
    }

    /** The Mix settings page (a MIXComponentBase that is also the Mix viewer of the bar and a Mix
        rename listener), renaming through `names`; none by default. */
    virtual std::shared_ptr<MIXComponentBase> createMixSettingsPage (CustomLookAndFeel* lookAndFeel,
                                                                     std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles,
                                                                     std::shared_ptr<IMixNameHandler> names)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (lookAndFeel, deviceHandles, names);
        return nullptr;
    }

    /** The mixing page "mixerAssignments" (a MIXComponentBase that is also an IMixerContainerPage,
        the Mix and Mix Screen name listeners and a profile listener); none by default. */
    virtual std::shared_ptr<MIXComponentBase> createMixerContainer (const MixerContainerArguments& arguments)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (arguments);
        return nullptr;
    }

    /** The Studio's two-computer link coordinator (the mixer pages' floor); none by default. */
    virtual std::unique_ptr<IStudioLinkCoordinatorWiring> createStudioTwoPCLinkCoordinator() { OLVEX_SEAM_DEFAULT(); return nullptr; }
    /** The Mic's, the Studio's and the Headset's mixer page hosts (none by default). */
    virtual DeviceMixerHosts createDeviceMixerHosts (const DeviceMixerHostArguments& arguments)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (arguments);
        return {};
    }
    /** The body of the enable-mixing window; the shell's own plain one by default. */
    virtual std::unique_ptr<juce::Component> createEnableMixerDialog (CustomLookAndFeel* lookAndFeel, EnableMixingDialogContent::Listener& listener)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (lookAndFeel);
        return std::make_unique<EnableMixingDialogContent> (listener);
    }

    /** The registry; by default the real one with no firmware or system-audio collaborator. */
    virtual std::unique_ptr<WinUsbMultiDeviceConnectionManagement> createDeviceRegistry (const DeviceRegistryArguments& arguments);
};
