#pragma once

#include "common/HardwareType.h"
#include "profiles/INextApplicationCommandTarget.h"
#include "profiles/IProfileSelectionUpdateListener.h"
#include "profiles/IProfileShortcutSelectedListener.h"
#include "shell/DeviceNameListeners.h"
#include "shell/DeviceSelectionInterfaces.h"

#include <JuceHeader.h>
#include <memory>
#include <vector>

class CustomLookAndFeel;
class DeviceProfileComponent;
class HeadsetNameHandler;
class IApplicationCommandRegisterAndRemove;
class IHeadsetIntParameterAccess;
class IMicrophoneUSBAccess;
class IProfilePageNavigationListener;
class IStudioIntParameterAccess;
class MicStudioNameHandler;
class MicrophoneNameHandler;
class MixNameHandler;
class MixerProfileComponent;

/** The list of the profiles side panel: one profile panel per connected Mic, Studio, Headset and
    Mix, in order of arrival, followed by the mixer's panel.

    The name handlers' lists create and remove the device panels. A device's arrival moves the
    mixer data out of its old profiles into mixer profiles, restores a backed-up "On Device"
    profile, and, once the first hardware check is complete, applies the profile last loaded on
    the device. The last loaded profile of every device and of the mixer is kept in
    "lastLoaded.profiles" (Application Support/OLVEX here: the Library folder maps to the same
    place). Profile choices are relayed to the pages registered here, shortcuts are applied,
    header renames go to the name handlers, and the hotkey command chain runs through the panels.

    The last-loaded list, the profiles and the backups are outside input: they are read within
    bounds, and an unreadable list counts as empty and is replaced on the next save. Message
    thread only. */
class MultiDeviceProfilesComponent : public juce::Component,
                                     public IMicListChangedListener,
                                     public IMicNameChangeActionListener,
                                     public IProfileSelectionUpdateListener,
                                     public IProfileShortcutSelectedListener,
                                     public IUIDeviceSelectionChangeListener,
                                     public IMixListChangedListener,
                                     public IMixNameChangeActionListener,
                                     public IMixScreenListChangedListener,
                                     public IMixScreenNameChangeActionListener,
                                     public IMicStudioListChangedListener,
                                     public IMicStudioNameChangeActionListener,
                                     public IHeadsetListChangedListener,
                                     public IHeadsetNameChangeActionListener,
                                     public juce::Button::Listener,
                                     public INextApplicationCommandTarget
{
public:
    MultiDeviceProfilesComponent (CustomLookAndFeel* lookAndFeel, IApplicationCommandRegisterAndRemove* commandRegister);
    ~MultiDeviceProfilesComponent() override;

    void buttonClicked (juce::Button*) override {}

    // Device lists and renames, from the name handlers
    void setNewMicrophoneSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) override;
    void MicNameChangedActionCallback (const juce::String& serial, const juce::String& newName) override;
    void setNewMicStudioSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) override;
    void MicStudioNameChangedActionCallback (const juce::String& serial, const juce::String& newName) override;
    void setNewHeadsetSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) override;
    void HeadsetNameChangedActionCallback (const juce::String& serial, const juce::String& newName) override;
    void setNewMixSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) override;
    void MixNameChangedActionCallback (const juce::String& serial, const juce::String& newName) override;
    void setNewMixScreenSerialNumberAndName (const juce::String& serial, const juce::String& name) override;
    void MixScreenNameChangedActionCallback (const juce::String& serial, const juce::String& newName) override;

    // From the panels
    void deviceHeaderRenamed (const juce::String& serial, HardwareType type, const juce::String& newName) override;
    void updateProfileSelection (const juce::String& serial, const juce::String& profileName, const juce::String& displayName,
                                 std::shared_ptr<juce::ValueTree> profile, HardwareType type) override;
    void updateMixerProfileSelection (std::shared_ptr<juce::ValueTree> profile) override;

    void profileShortcutSelected (std::map<juce::String, juce::String> serialToProfileName) override;
    void UIDeviceSelectionChanged (const juce::String& serial, HardwareType type) override;
    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override;

    void addDeviceProfileSelectionUpdateListener (IProfileSelectionUpdateListener* l) { deviceProfileListeners.push_back (l); }
    void addMixerProfileSelectionUpdateListener (IProfileSelectionUpdateListener* l) { mixerProfileListeners.push_back (l); }

    // The last-loaded list
    static juce::File getLastLoadedProfilesFile();
    void saveCurrentlyLoadedProfileList();
    /** Writes every row with unsaved changes now: the device panels in list order, then the
        mixer panel (at quit, before the rows' own save delay has passed). */
    void savePendingProfileChanges();
    juce::String getLastLoadedProfileForSN (const juce::String& serial) const;
    juce::String getLastLoadedMixerProfile() const;

    /** The tree of the mixer profile in use: the active row's, else that of the first row whose
        tree is loaded; null when no row has one. */
    std::shared_ptr<juce::ValueTree> getLoadedMixerProfile() const;
    /** Shows the mixer panel (while a device mixes) or hides it, and lays the list out again; its
        rows' hotkeys follow its visibility. */
    void setMixerPanelVisible (bool visible);

    void DeviceAdded (const juce::String& serial, const juce::String& displayName, HardwareType type);
    void DeviceRemoved (const juce::String& serial);

    /** After a firmware update: the device's last-loaded profile is made active again once a
        Mix or Mix Screen list lists it again. */
    void setFirmwareUpdatedDeviceSerial (const juce::String& serial) { pendingFirmwareUpdatedSerial = serial; }
    /** Makes the pending device's last-loaded profile active and clears the pending serial; while
        the device has no panel nothing happens and the serial stays pending. */
    void reloadProfileOfFirmwareUpdatedDevice();

    /** The first complete hardware check: applies the last-loaded profiles of the mixer and of
        every device present. */
    void firstHardwareCheckComplete();
    void resetFirstHardwareCheck() noexcept { firstHardwareCheckDone = false; }
    bool isFirstHardwareCheckComplete() const noexcept { return firstHardwareCheckDone; }

    // Set by the shell
    void setPageNavigationListener (IProfilePageNavigationListener* l) noexcept { pageNavigationListener = l; }
    void setMicAccess (IMicrophoneUSBAccess* access) noexcept { micAccess = access; }
    void setStudioAccess (IStudioIntParameterAccess* access) noexcept { studioAccess = access; }
    /** Also handed to every Headset panel present. */
    void setHeadsetAccess (IHeadsetIntParameterAccess* access);
    void setNameHandlers (std::shared_ptr<MicrophoneNameHandler> mic, std::shared_ptr<MicStudioNameHandler> studio,
                          std::shared_ptr<HeadsetNameHandler> headset, std::shared_ptr<MixNameHandler> mix);

    const std::vector<std::shared_ptr<DeviceProfileComponent>>& getDevicePanels() const noexcept { return devicePanels; }
    MixerProfileComponent& getMixerPanel() const noexcept { return *mixerPanel; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    /** The list update of one kind (Mic, Studio, Headset, Mix). */
    void updateDeviceList (const SerialNumberToNameMap& serialToName, HardwareType type);
    /** Shows a hidden panel again with its last-loaded profile; false when there is none. */
    bool showHiddenPanel (const juce::String& serial, HardwareType type);
    void renamePanels (const juce::String& serial, HardwareType type, const juce::String& newName);
    /** Applies the profile that fits the device's kind: on-device for Studio, Mic and Headset,
        else the last-loaded one. */
    void applyLastLoadedProfile (DeviceProfileComponent& panel);

    /** Moves each profile's "mixerTree" into a mixer profile of its own. */
    void migrateMixerData (DeviceProfileComponent& panel);
    /** Restores a backed-up "On Device" profile as "On Device (Pre-Update)". */
    void recoverOnDeviceProfile (DeviceProfileComponent& panel);
    juce::File backupFolderFor (const juce::String& serial) const;
    void relayoutMixerPanelParent();

    /** The list's root, or null when the file is missing or unreadable. */
    std::unique_ptr<juce::XmlElement> readLastLoadedList() const;

    CustomLookAndFeel* customLookAndFeel;
    std::vector<std::shared_ptr<DeviceProfileComponent>> devicePanels;
    std::shared_ptr<MixerProfileComponent> mixerPanel;
    juce::Label headerLabel;
    juce::Viewport viewport;
    juce::Component content;
    std::vector<IProfileSelectionUpdateListener*> deviceProfileListeners;
    std::vector<IProfileSelectionUpdateListener*> mixerProfileListeners;
    IProfilePageNavigationListener* pageNavigationListener = nullptr;
    juce::String pendingFirmwareUpdatedSerial;
    IMicrophoneUSBAccess* micAccess = nullptr;
    IStudioIntParameterAccess* studioAccess = nullptr;
    IHeadsetIntParameterAccess* headsetAccess = nullptr;
    std::shared_ptr<MicrophoneNameHandler> micNameHandler;
    std::shared_ptr<MicStudioNameHandler> studioNameHandler;
    std::shared_ptr<HeadsetNameHandler> headsetNameHandler;
    std::shared_ptr<MixNameHandler> mixNameHandler;
    bool firstHardwareCheckDone = false;
    IApplicationCommandRegisterAndRemove* commandRegister;

    friend struct MultiDeviceProfilesComponentTestAccess;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiDeviceProfilesComponent)
};
