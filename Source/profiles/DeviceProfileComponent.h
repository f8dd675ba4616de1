#pragma once

#include "common/ClockTimer.h"
#include "common/XmlFiles.h"
#include "micpages/HeadsetBatteryMeter.h"
#include "profiles/DeviceProfile.h"
#include "profiles/INextApplicationCommandTarget.h"
#include "profiles/ProfileFileFilter.h"
#include "profiles/ProfileTreeBuilder.h"

#include <JuceHeader.h>
#include <memory>
#include <vector>

class CustomLookAndFeel;
class IApplicationCommandRegisterAndRemove;
class IHeadsetIntParameterAccess;
class IMicrophoneUSBAccess;
class IProfilePageNavigationListener;
class IProfileSelectionUpdateListener;
class IStudioIntParameterAccess;
class MicProfileComparison;
class MicTreeData;

namespace olvex
{
/** One device family's settings as the connect step reads them (DeviceProfileConnect.cpp). */
class OnDeviceSettings;
}

/** The profile panel of one connected device in the profiles side panel (and, through
    MixerProfileComponent, of the software mixer): a header with the device's name, icon,
    expand/collapse and add buttons, and one DeviceProfile row per profile file in the device's
    folder.

    It creates, loads, saves, renames, duplicates and deletes the profile files, keeps exactly one
    row active and reports which profile tree to apply, re-checks the rows' snapshots every
    second, gives every row its hotkey command id, lets the user rename the device, and remembers
    whether its list is expanded. When the device connects it picks the profile to apply from the
    device's profile version (resolveProfileForConnect and the operations after it).

    Profile files are outside input. A file that cannot be read is copied into "Pre-Update
    Backup" (under a free name when an earlier copy is there), reported in the log, and replaced
    by a default profile; the other rows are not touched. Every write is atomic.

    Message thread only; its one-second check runs on the application clock. */
class DeviceProfileComponent : public juce::Component,
                               private olvex::ClockTimer,
                               public DeviceProfile::Listener,
                               public juce::Button::Listener,
                               public INextApplicationCommandTarget,
                               public juce::TooltipClient
{
public:
    DeviceProfileComponent (const juce::String& displayName, const juce::String& serialNumber, HardwareType type,
                            CustomLookAndFeel* lookAndFeel, IProfileSelectionUpdateListener* selectionListener,
                            IApplicationCommandRegisterAndRemove* hotkeyManager, bool buildRows);
    ~DeviceProfileComponent() override;

    // DeviceProfile::Listener
    void saveProfile (DeviceProfile*) override;
    void deleteProfile (DeviceProfile*) override;
    void renameProfile (DeviceProfile*) override;
    void duplicateProfile (DeviceProfile*) override;
    void profileHoveredOver (DeviceProfile*) override;
    void profileMadeActive (DeviceProfile*) override;
    void profileSelectedByUserClick (DeviceProfile*) override;
    void notifyReloadFromSnapshot (DeviceProfile*) override;
    void notifyTakeSnapshot (DeviceProfile*) override;

    void buttonClicked (juce::Button*) override;

    /** Over the device name while the drawer is too narrow for it: the whole name. */
    juce::String getTooltip() override;

    /** Documents/OLVEX/profiles/<device folder>, each level created when missing. */
    virtual juce::File getDirectoryFile();
    /** "olvexMic", "olvexMix", "olvexMixScreen", "olvexStudio", "olvexHeadset" or "olvex". */
    virtual juce::String getFileExtension (bool withDot);

    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override;

    /** Reports a profile choice to the selection listener. */
    virtual void notifyProfileSelectionChanged (const juce::String& serial, const juce::String& profileName,
                                                const juce::String& displayName, std::shared_ptr<juce::ValueTree> tree);
    virtual void buildAppropriateDeviceProfileTree (std::shared_ptr<juce::ValueTree> tree);
    virtual void appendToAppropriateDeviceProfileTree (std::shared_ptr<juce::ValueTree> tree);
    virtual void upgradeAppropriateDeviceProfileTree (std::shared_ptr<juce::ValueTree> tree);

    void initializeComponents();
    /** (Re)creates the rows from the folder; an empty folder gets "Default Profile". */
    void buildDeviceProfilesFromFiles();
    /** Adds a row for a profile file that was just written into this panel's folder; the file is
        read when the row is opened. */
    DeviceProfile& addRowForWrittenFile (const juce::String& profileName);
    void createNewProfile();
    void createDefaultProfile();
    void LoadProfileTreeFromFile (DeviceProfile* row);

    /** The height the side panel gives this panel at this width (a row whose name does not fit
        one line takes two); at its own width where none is given. */
    int getComponentHeight (int width) const;
    int getComponentHeight() const { return getComponentHeight (getWidth()); }

    // When the device connects or is picked
    DeviceProfile* resolveProfileForConnect (const juce::String& profileName);
    void makeLastLoadedProfileActive (const juce::String& profileName);
    void pushThisDevicesActiveProfile();
    void setMicUSBAccessAndBuildComparisonClass (IMicrophoneUSBAccess* access);
    void makeMicProfileActiveIfMatching (const juce::String& profileName);
    void buildStudioOnDeviceProfile (IStudioIntParameterAccess* access, const juce::String& profileName);
    void buildHeadsetOnDeviceProfile (IHeadsetIntParameterAccess* access, const juce::String& profileName);
    /** Whether the version differs from the one last consumed for this device ("ProfileVersion_"
        + kind + "_" + serial, else the old shared "ProfileVersion_" + kind). */
    bool profileVersionChanged (const juce::String& kindWord, int version);
    void markProfileVersionConsumed (const juce::String& kindWord, int version);

    // Set by the side panel
    void setPageNavigationListener (IProfilePageNavigationListener* l) noexcept { pageNavigationListener = l; }
    void setHeadsetAccess (IHeadsetIntParameterAccess* access) noexcept { headsetAccess = access; }
    void setHeights (int row, int header) noexcept { rowHeight = row; headerHeight = header; }
    /** The side panel's rename callbacks: the header shows the new name. */
    void setDeviceNameLabelText (const juce::String& name);

    const juce::String& getDisplayName() const noexcept { return displayName; }
    const juce::String& getSerialNumber() const noexcept { return serialNumber; }
    HardwareType getHardwareType() const noexcept { return hardwareType; }
    const std::vector<std::shared_ptr<DeviceProfile>>& getRows() const noexcept { return rows; }
    bool isExpanded() const;

    /** The settings key of the expanded state: the serial followed by "profileListExpanded". */
    juce::String getExpandedStateKey() const { return serialNumber + "profileListExpanded"; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int checkIntervalMs = 1000;

protected:
    /** Whether rows created or renamed now register their hotkey commands at once: only the
        mixer panel, while it is visible. */
    virtual bool registersRowCommandsNow() { return false; }

    IApplicationCommandRegisterAndRemove* getHotkeyManager() const noexcept { return hotkeyManager; }
    IProfileSelectionUpdateListener* selectionListener() const noexcept { return profileSelectionListener; }
    const ProfileTreeBuilder& getTreeBuilder() const noexcept { return treeBuilder; }

private:
    void timerCallback() override;
    juce::File fileFor (const juce::String& profileName);
    std::shared_ptr<DeviceProfile> makeRow (const juce::String& profileName);
    /** A row for a profile file, loaded now unless its opening tag shows a current profile. */
    std::shared_ptr<DeviceProfile> makeRowForFile (const juce::File& file);
    void addRow (std::shared_ptr<DeviceProfile> row);
    void createProfileNamed (const juce::String& profileName);
    /** The folder's profile files, in the natural order of their names; hidden files are not
        profiles (the atomic writes' temporary files are hidden). */
    std::vector<juce::File> scanProfileFiles();
    void relayoutSidePanel();
    void keepUnreadableFileAside (const juce::File& file, olvex::xml::Problem problem);
    /** False when no whole backup could be kept: the file must then stay as it is. */
    bool backUpBeforeUpgrade (const juce::File& file);
    void startDeviceRename();
    void deviceNameLabelChanged();
    bool isDevicePanel() const noexcept { return hardwareType != HardwareType::None; }

    /** Applies the resolved row: unchanged when the device reports another profile version,
        from its snapshot when the version is new to this device, else refreshed from the
        device's own settings through the scratch model. */
    void connectWithProfileVersion (DeviceProfile& row, olvex::OnDeviceSettings& device, MicTreeData& scratchModel);

    juce::String displayName;
    juce::String serialNumber;
    HardwareType hardwareType;
    std::vector<std::shared_ptr<DeviceProfile>> rows;
    std::shared_ptr<juce::Label> nameLabel;
    IProfileSelectionUpdateListener* profileSelectionListener;
    IProfilePageNavigationListener* pageNavigationListener = nullptr;
    ProfileTreeBuilder treeBuilder;
    std::shared_ptr<juce::DrawableButton> expandButton, addButton;
    std::unique_ptr<juce::Drawable> collapsedImage, expandedImage, deviceIcon;
    juce::Rectangle<int> iconBounds;
    IHeadsetIntParameterAccess* headsetAccess = nullptr;
    std::unique_ptr<HeadsetBatteryMeter> batteryMeter; // a headset's panel only
    int rowHeight = 24, headerHeight = 36;
    int headerBandHeight() const noexcept; // the name's row, and a headset's battery band under it
    int rowIndent() const noexcept;
    int heightOf (const DeviceProfile& row, int width) const;
    std::unique_ptr<MicProfileComparison> micComparison;
    IApplicationCommandRegisterAndRemove* hotkeyManager;
    CustomLookAndFeel* customLookAndFeel;

    friend struct DeviceProfileComponentTestAccess;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceProfileComponent)
};
