#pragma once

#include <JuceHeader.h>
#include "shell/DeviceNameListeners.h"
#include "shell/DeviceSelectionInterfaces.h"
#include "shell/HardwareControlBase.h"
#include "shell/MixingStateInterfaces.h"
#include "shell/StandAloneControlBase.h"
#include "usb/RegistryListeners.h"

#include <memory>
#include <vector>

/** The hardware selection bar: the column at the left of the main window with one entry per
    connected device, in order of arrival, under the stand-alone Mixer control and above the
    Settings control pinned to the bottom. It learns the devices and their names from the
    device-name handlers, and dongles without a linked headset from the registry. Selecting an
    entry, a page or a stand-alone control asks the listener (the main component) for that page;
    the registry's first hardware check restores the last selection. Message thread. */
class MainButtonBar : public juce::Component,
                      public HardwareControlBase::Listener,
                      public IMicListChangedListener,
                      public IMicNameChangeActionListener,
                      public IMixListChangedListener,
                      public IMixNameChangeActionListener,
                      public IMixScreenListChangedListener,
                      public IMixScreenNameChangeActionListener,
                      public IMicStudioListChangedListener,
                      public IMicStudioNameChangeActionListener,
                      public IHideMicMixingListener,
                      public StandAloneControlBase::Listener,
                      public ConnectedMicCountBroadcaster::Listener,
                      public IFirstHardwareCheckCompleteListener,
                      public IHeadsetListChangedListener,
                      public IHeadsetNameChangeActionListener,
                      public IDongleWithoutHeadsetListener
{
public:
    /** Implemented by the main component. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Show that page of that device. */
        virtual void HardwareControlButtonPressed (const juce::String& pageId, const juce::String& serialNumber,
                                                   HardwareType type) = 0;
        /** The device the user is looking at has gone from the bar. */
        virtual void activeHardwareDeviceRemoved() = 0;
        /** Show the mixing page ("standAloneMixerButton") or the application settings page
            ("standAloneSettingsButton"); fromClick is false when the bar opens the control itself. */
        virtual void standAloneControlButtonPressed (const juce::String& controlId, bool fromClick) = 0;
        /** The Settings control was clicked again while on and no device page could be opened. */
        virtual void standAloneSettingsButtonClosed() {}
    };

    /** The mixer-state control may be null: the bar then takes it that no mixing device is present. */
    MainButtonBar (Listener* listener, IMicAndStudioMixerStateControl* mixerStateControl);
    ~MainButtonBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Entries ------------------------------------------------------------------------------------
    void AddMicrophoneControls (const juce::String& serialNumber, const juce::String& displayName);
    void AddMixControls (const juce::String& serialNumber, const juce::String& displayName);

    /** Bring one family's entries in line with its name handler's map. */
    void UpdateMicrophoneControls (const SerialNumberToNameMap& serialToName);
    void UpdateMixControls (const SerialNumberToNameMap& serialToName);
    void UpdateMicStudioControls (const SerialNumberToNameMap& serialToName);
    void UpdateHeadsetControls (const SerialNumberToNameMap& serialToName);
    /** The one connected Mix Screen; an empty serial number removes every Mix Screen entry. */
    void UpdateMixScreenControls (const juce::String& serialNumber, const juce::String& name);

    /** Shows the Mixer control while a mixing device is present and some entry is not a Mix;
        otherwise hides it and opens the first entry's default page. */
    void updateStandAloneMixerControl();

    /** The example Mic and Mix entries, added when the marker file "OlvexEmployee.txt" exists in
        the user's Documents folder (a folder of that name counts too). They stay for the run. */
    void addExampleEntriesWhenMarked();
    static juce::File getExampleEntriesMarker();
    static inline const juce::String exampleMicSerialNumber { "Example Mic UI" };
    static inline const juce::String exampleMixSerialNumber { "Example Mix UI" };

    // Who hears about selections -------------------------------------------------------------------
    /** The one Mic viewer; replaces an earlier one. */
    void setMicSerialNumberNameViewer (std::shared_ptr<IActiveMicUISerialNumberNameViewer> viewer);
    void addMixSerialNumberNameViewer (std::shared_ptr<IActiveMixUISerialNumberNameViewer> viewer);
    void addMixScreenSerialNumberNameViewer (std::shared_ptr<IActiveMixScreenUISerialNumberNameViewer> viewer);
    void addMicStudioSerialNumberNameViewer (std::shared_ptr<IActiveMicStudioUISerialNumberNameViewer> viewer);
    void addHeadsetSerialNumberNameViewer (std::shared_ptr<IActiveHeadsetUISerialNumberNameViewer> viewer);
    /** Not owned; must outlive the bar. */
    void AddUISelectionChangeListener (IUIDeviceSelectionChangeListener* selectionListener);

    // Selection and restore -----------------------------------------------------------------------
    /** Opens the default page of the first entry (the mixing page for a Mix Screen); false when
        nothing was opened. */
    bool openFirstAvailableControl();
    /** The same, except that a Mix Screen first (the mixing page) opens nothing. */
    void openFirstAvailableNonMixerControl();
    /** Selects that page of that device; false when no entry of types 0 to 4 has the serial. */
    bool selectButtonsAndPageForHW (HardwareType type, const juce::String& serialNumber, const juce::String& pageId);
    /** Selects the page of that device that was used last (else its first page). */
    void selectLastOrDefaultPageForHW (HardwareType type, const juce::String& serialNumber);
    /** Logs the selection ("ui" milestone) and tells the selection listeners. */
    void BroadcastDeviceSelectionChange (const juce::String& serialNumber);
    /** Tells the listener when the device shown was among the removed ones, or has no entry left. */
    void notifyIfActiveDeviceWasRemoved (const std::vector<juce::String>& removedSerialNumbers);
    /** The common body of a stand-alone control's selection; also called by the main component. */
    void standAloneControlButtonPressed (StandAloneControlBase* control, bool fromClick);

    // HardwareControlBase::Listener
    void HardwareButtonPressed (HardwareControlBase* control) override;
    void HardwareControlButtonPressed (HardwareControlBase* control, const juce::String& pageId) override;
    bool isMixerPageActive() override;

    // StandAloneControlBase::Listener
    void standAloneControlButtonPressed (StandAloneControlBase* control) override;
    void standAloneControlReclicked (StandAloneControlBase* control) override;

    // IFirstHardwareCheckCompleteListener: restores the last selection from the settings file.
    void firstHardwareCheckComplete() override;
    void resetFirstHardwareCheck() override;

    // Name handlers
    void setNewMicrophoneSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) override;
    void MicNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) override;
    void setNewMixSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) override;
    void MixNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) override;
    void setNewMixScreenSerialNumberAndName (const juce::String& serialNumber, const juce::String& name) override;
    void MixScreenNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) override;
    void setNewMicStudioSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) override;
    void MicStudioNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) override;
    void setNewHeadsetSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) override;
    void HeadsetNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) override;

    // IDongleWithoutHeadsetListener (the registry)
    void dongleWithoutHeadsetConnected (const juce::String& dongleSerial) override;
    void dongleWithoutHeadsetDisconnected (const juce::String& dongleSerial) override;
    void thisDongleHasHeadsetConnectionNow (const juce::String& dongleSerial) override;
    void headsetDisconnectedFromConnectedDongle (const juce::String& dongleSerial) override;
    void setDongleBluetoothMode (const juce::String& dongleSerial, bool bluetooth) override;

    void hideMicMixing() override;
    void setMicCount (const int& count) override;

    // What the main component reads -------------------------------------------------------------
    const std::vector<std::shared_ptr<HardwareControlBase>>& getHardwareControls() const { return hardwareControls; }
    /** The first entry with that serial number, whatever its family; null when none. */
    HardwareControlBase* findControl (const juce::String& serialNumber) const;
    const juce::String& getSelectedSerialNumber() const { return selectedSerialNumber; }
    StandAloneMixerButton& getStandAloneMixer() { return *standAloneMixer; }
    StandAloneSettingsButton& getStandAloneSettings() { return *standAloneSettings; }
    bool isFirstHardwareCheckDone() const { return firstHardwareCheckDone; }

    /** Colour of the teal pulse of a headset that linked, and the red one of a headset that dropped. */
    static constexpr juce::uint32 linkedPulseColour = 0xff23bcba, droppedPulseColour = 0xffdb363d;

private:
    HardwareControlBase* findControl (HardwareType type, const juce::String& serialNumber) const;
    bool hasEntryOfType (HardwareType type) const;
    /** Shows the new entry, appends it (or inserts it at `index`) and opens it when it is the only
        one after the first check. */
    void addEntry (std::shared_ptr<HardwareControlBase> entry, int index = -1);
    /** Erases that entry; its former index, or -1 when it was not there. */
    int eraseEntry (const HardwareControlBase* entry);
    /** Erases the first entry with that serial number, whatever its family. */
    void removeEntry (const juce::String& serialNumber);
    /** Serial numbers of the family's entries that are not keys of the map. */
    std::vector<juce::String> entriesMissingFrom (HardwareType type, const SerialNumberToNameMap& serialToName) const;
    template <typename Entry>
    void addMissingEntries (const SerialNumberToNameMap& serialToName);
    void addHeadsetEntry (const juce::String& serialNumber, const juce::String& name);
    /** Removes the listed entries except `kept`; returns the serial numbers removed. */
    std::vector<juce::String> removeEntries (const std::vector<juce::String>& missing, const juce::String& kept = {});
    /** The end of every family update: the Mixer control, the removed-device check, the layout. */
    void finishUpdate (const std::vector<juce::String>& removed);
    void renameEntry (HardwareType type, const juce::String& serialNumber, const juce::String& newName);
    void foldAllEntries();
    /** Switches the control's button on with notification (its reclick runs at once). */
    void switchOn (StandAloneControlBase& control);
    bool mixingDevicePresent() const;

    std::vector<std::shared_ptr<HardwareControlBase>> hardwareControls;
    juce::StringArray bluetoothModeDongles;
    int placeholderInsertIndex = -1;
    std::shared_ptr<StandAloneMixerButton> standAloneMixer;
    std::shared_ptr<StandAloneSettingsButton> standAloneSettings;
    std::shared_ptr<IActiveMicUISerialNumberNameViewer> micViewer;
    std::vector<std::shared_ptr<IActiveMixUISerialNumberNameViewer>> mixViewers;
    std::vector<std::shared_ptr<IActiveMixScreenUISerialNumberNameViewer>> mixScreenViewers;
    std::vector<std::shared_ptr<IActiveMicStudioUISerialNumberNameViewer>> studioViewers;
    std::vector<std::shared_ptr<IActiveHeadsetUISerialNumberNameViewer>> headsetViewers;
    juce::String selectedSerialNumber;
    bool pulseNextPlaceholder = false;
    bool pulseNextHeadset = false;
    std::vector<IUIDeviceSelectionChangeListener*> selectionListeners;
    Listener* const listener;
    bool firstHardwareCheckDone = false;
    IMicAndStudioMixerStateControl* const mixerStateControl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainButtonBar)
};
