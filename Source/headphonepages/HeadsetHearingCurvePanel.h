#pragma once

#include "headphonepages/ProfileComboLookAndFeel.h"
#include "headphonepages/RefreshingComboBox.h"
#include "headset/HeadsetParameterInterface.h"
#include "ui/OlvexSimpleButton.h"

#include <JuceHeader.h>
#include <memory>

class CustomLookAndFeel;

/** The hearing-profile picker of the headphone EQ page: lists the saved hearing-test results of
    the device family (one XML file each), lets the user pick one or "None", start a new
    calibration, and view, rename or delete a saved profile from the list's context menu. The
    chosen file name goes to the listener (the editor applies it).

    The list is read from the folder when the picker is shown, before every drop-down and after
    a rename or delete. Dialogs and menus are asynchronous; their callbacks do nothing once the
    picker is gone. Message thread. */
class HeadsetHearingCurvePanel : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The selected profile's file name; empty for "None". */
        virtual void hearingCurveProfileChanged (const juce::String& fileName) = 0;
    };

    /** Combo item id of "None"; a profile at position i of the list has id i + 2. */
    static constexpr int noneId = 1;

    /** device is the owner's variable, read at every use (empty: no device). */
    HeadsetHearingCurvePanel (CustomLookAndFeel* lookAndFeel, Listener* listener, std::shared_ptr<HeadsetParameterInterface>& device);
    ~HeadsetHearingCurvePanel() override;

    /** The folder's family name for a device: "OLVEX Studio", "OLVEX Mic", "OLVEX Headset", or
        empty without a device (the base folder of all results). */
    static juce::String deviceNameFor (const HeadsetParameterInterface* device);

    /** The folder listed now. */
    juce::File getProfileFolder() const;

    /** Unframed: no caption and no background (the only change ever made). */
    void setFramed (bool framed);

    /** Rebuilds the list from the folder, keeping the selected file when it is still there;
        tells the listener nothing. */
    void refreshProfileList();

    /** Selects the profile of that file name, or "None" when it is empty or not listed; the
        listener hears of a change at once. */
    void setSelectionToFile (const juce::String& fileName);

    /** Opens the profile list below the combo. */
    void showProfilePopup();

    /** Opens the rename dialog for that profile (nothing when the file is gone). */
    void performRenameProfile (const juce::String& fileName);

    /** The selected profile's file name; empty for "None". */
    juce::String getSelectedFileName() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    RefreshingComboBox& getComboBox() { return *combo; }
    OlvexSimpleButton& getNewButton() { return *newButton; }
    juce::Label& getCaption() { return *caption; }
    const juce::StringArray& getFileNames() const noexcept { return fileNames; }
    bool isFramed() const noexcept { return framed; }
    /** The open profile list's box, or null. */
    juce::CallOutBox* getOpenList() const { return openList.getComponent(); }

private:
    friend struct HearingCurvePanelTestAccess;

    void startNewCalibration();
    void comboChanged();
    void viewResults (const juce::String& fileName);
    void deleteProfile (const juce::String& fileName);
    void renameFinished (const juce::File& folder, const juce::File& oldFile, bool wasSelected, const juce::String& newName);

    CustomLookAndFeel* lookAndFeel;
    Listener* listener;
    std::shared_ptr<HeadsetParameterInterface>& device;
    bool framed = true;
    std::unique_ptr<juce::Label> caption;
    std::unique_ptr<OlvexSimpleButton> newButton;
    ProfileComboLookAndFeel comboLookAndFeel;
    std::unique_ptr<RefreshingComboBox> combo;
    juce::StringArray fileNames;
    juce::Component::SafePointer<juce::CallOutBox> openList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHearingCurvePanel)
};
