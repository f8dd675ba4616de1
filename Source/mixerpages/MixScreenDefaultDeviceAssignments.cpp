/*
 * Shows the default recording device, lets the user change it and watches whether the system
 * defaults are the expected ones. Each timer tick runs setComboBoxText(), which first restores or
 * creates the saved defaults if that is still due, then refreshes the box and tells the listener
 * when the overall verdict changes. A choice in the box goes to the system, is saved, and restarts
 * the timer. The system is asked afresh each time, so changes made outside the program show up
 * too.
 */
#include "MixScreenDefaultDeviceAssignments.h"

#include "AssignmentPanelStyle.h"
#include "MixerPageIcons.h"
#include "common/SettingsFile.h"
#include "shell/ShellDialogs.h"
#include "shell/WindowsDefaultDeviceComponent.h"
#include "systemaudio/MacAppDeviceAssignments.h"
#include "systemaudio/MacDefaultDeviceManagement.h"

namespace
{
// Stands for a missing setting; a stored value equal to it would count as missing as well.
constexpr const char* notFound = "NF";
constexpr const char* playbackKey = "defPlaybackDevice";
constexpr const char* playbackCommsKey = "defPlaybackCommsDevice";
constexpr const char* recordingKey = "defRecordingDevice";
constexpr const char* recordingCommsKey = "defRecordingCommsDevice";
} // namespace

// The box gets a function rather than a list, so the device names can be fetched anew. No timer is
// started here; the constructor only shows the current device.
MixScreenDefaultDeviceAssignments::MixScreenDefaultDeviceAssignments (CustomLookAndFeel* lookAndFeel, HardwareType type, Listener* toTell)
    : look (lookAndFeel),
      recordingDefaultDevice ("recordingDefaultDevice", [] { return MacDefaultDeviceManagement().getRecordingDevices(); }),
      hardwareType (type),
      listener (toTell)
{
    setLookAndFeel (look);
    initializeComponents();
}

MixScreenDefaultDeviceAssignments::~MixScreenDefaultDeviceAssignments()
{
    // The timer stops first, so no tick reaches a panel that is being taken apart.
    stopTimer();
    recordingDefaultDevice.removeListener (this);
    warningButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void MixScreenDefaultDeviceAssignments::initializeComponents()
{
    olvex::assignmentPanel::styleLabel (headingLabel, look, "Recording Devices", juce::Colour (0xffa5a2a9));
    addAndMakeVisible (headingLabel);
    olvex::assignmentPanel::styleLabel (defaultLabel, look, "Default", juce::Colour (0xff7b797f));
    addAndMakeVisible (defaultLabel);

    recordingDefaultDevice.highlightText = "Voice Chat Mic";
    recordingDefaultDevice.requiredText = "OLVEX";
    olvex::assignmentPanel::styleComboBox (recordingDefaultDevice, look);
    recordingDefaultDevice.addListener (this);
    addAndMakeVisible (recordingDefaultDevice);

    auto icon = olvex::icons::warningDisc();
    // The button makes its own copies of the images, so the icon may go when this function ends.
    warningButton.setImages (icon.get(), icon.get());
    warningButton.setTooltip (TRANS ("This device isn't the OLVEX recommended device"));
    warningButton.onClick = [this] { showDefaultSettingDialog(); };
    // Permanently toggled on, with clicks unable to change it, so the transparent "on" background
    // is the one in use.
    warningButton.setToggleState (true, juce::dontSendNotification);
    warningButton.setClickingTogglesState (false);
    warningButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    warningButton.setLookAndFeel (look);
    // Added hidden; showDefaultRecordingDevice() decides whether it appears.
    addChildComponent (warningButton);
    showDefaultRecordingDevice();
}

// Either puts back the four saved defaults or, if even one is missing, sets the standard ones and
// saves all four anew. With three saved and one missing, the three are overwritten. It runs once
// until clearFirstTimeCheck() asks for it again.
void MixScreenDefaultDeviceAssignments::performFirstTimeDefaultDeviceCheck()
{
    firstTimeCheckDone = true;
    MacDefaultDeviceManagement devices;
    const juce::String playback = SettingsFile::getString (playbackKey, notFound);
    const juce::String playbackComms = SettingsFile::getString (playbackCommsKey, notFound);
    const juce::String recording = SettingsFile::getString (recordingKey, notFound);
    const juce::String recordingComms = SettingsFile::getString (recordingCommsKey, notFound);

    if (playback != notFound && playbackComms != notFound && recording != notFound && recordingComms != notFound)
    {
        using D = IDefaultDeviceManagement;
        devices.SetDefaultDevice (playback, D::defaultRole, D::outputFlow);
        devices.SetDefaultDevice (playbackComms, D::communicationsRole, D::outputFlow);
        devices.SetDefaultDevice (recording, D::defaultRole, D::inputFlow);
        devices.SetDefaultDevice (recordingComms, D::communicationsRole, D::inputFlow);
        return;
    }

    devices.SetAllOlvexDefaults (false);
    SettingsFile settings;
    // The two main defaults are read back, so the settings hold what the system reports after the
    // change; the two communication entries are fixed names.
    settings->setValue (playbackKey, devices.getDefaultPlaybackDevice());
    settings->setValue (playbackCommsKey, MacDefaultDeviceManagement::kChat);
    settings->setValue (recordingKey, devices.getDefaultRecordingDevice());
    settings->setValue (recordingCommsKey, MacDefaultDeviceManagement::kVoiceChatMic);
}

// The listener hears of changes only, not of each check. As the flag starts true, a first check
// that passes is silent; fail, fail, pass gives one "not set" call and then one "all set" call.
void MixScreenDefaultDeviceAssignments::setComboBoxText()
{
    if (! firstTimeCheckDone)
        performFirstTimeDefaultDeviceCheck();

    const bool inputPasses = showDefaultRecordingDevice();
    MacDefaultDeviceManagement devices;
    const auto output = devices.getDefaultPlaybackDevice();
    // Both words must occur, in this exact case: "OLVEX System" passes, "OLVEX Chat" does not.
    const bool outputPasses = output.contains ("System") && output.contains ("OLVEX");
    // The communication defaults are fixed on this platform and always pass.
    const bool pass = inputPasses && outputPasses;
    if (pass && ! allDevicesSetToOlvexDefault)
    {
        allDevicesSetToOlvexDefault = true;
        if (listener != nullptr)
            listener->allDevicesAreSetToOLVEXDefault();
    }
    else if (! pass && allDevicesSetToOlvexDefault)
    {
        allDevicesSetToOlvexDefault = false;
        if (listener != nullptr)
            listener->deviceNotSetToOLVEXDefault();
    }
}

bool MixScreenDefaultDeviceAssignments::showDefaultRecordingDevice()
{
    const auto input = MacDefaultDeviceManagement().getDefaultRecordingDevice();
    const bool inputPasses = input.contains ("Voice Chat Mic") && input.contains ("OLVEX");
    recordingDefaultDevice.setColour (juce::ComboBox::textColourId, juce::Colour (inputPasses ? passingTextColour : failingTextColour));
    warningButton.setVisible (! inputPasses);
    // With no default recording device the box says so rather than stand empty. The box, its
    // colour and the warning repaint themselves when they change; the check every second repaints
    // nothing otherwise.
    const auto shown = input.isNotEmpty() ? input : juce::translate ("No Recording Device");
    // Set without notification, since comboBoxChanged() would otherwise take the refreshed text,
    // even the "no device" message, for a user's choice and make it the default.
    if (recordingDefaultDevice.getText() != shown)
        recordingDefaultDevice.setText (shown, juce::dontSendNotification);
    recordingDefaultDevice.setTooltip (recordingDefaultDevice.getText());
    return inputPasses;
}

juce::DialogWindow* MixScreenDefaultDeviceAssignments::showDefaultSettingDialog()
{
    auto content = std::make_unique<WindowsDefaultDeviceComponent> (look, hardwareType, nullptr, std::make_shared<MacDefaultDeviceManagement>(),
                                                                    &MacMixScreenAppDeviceAssignmentsSingleton::getInstance());
    auto* parent = getParentComponent();
    // A third of the parent's height, but at least 175, and three times as wide: a parent 600 high
    // gives 600 by 200, one 300 high gives 525 by 175.
    const int d = std::max (175, (parent != nullptr ? parent->getHeight() : getHeight()) / 3);
    content->setSize (3 * d, d);
    return olvex::launchShellDialog (std::move (content), WindowsDefaultDeviceComponent::title, parent, true);
}

void MixScreenDefaultDeviceAssignments::comboBoxChanged (juce::ComboBox* box)
{
    if (dynamic_cast<DynamicContentsComboBox*> (box) == nullptr)
        return;
    // Stopped here and started again at the end, so the next check comes a full interval after the
    // change. This also starts the timer if it was not running.
    stopTimer();
    MacDefaultDeviceManagement devices;
    devices.SetDefaultDevice (box->getText(), IDefaultDeviceManagement::defaultRole, IDefaultDeviceManagement::inputFlow);
    // Saves the device the system now reports rather than the text chosen, so a choice that did
    // not take effect is not remembered.
    SettingsFile::set (recordingKey, devices.getDefaultRecordingDevice());
    MacMixScreenAppDeviceAssignmentsSingleton::getInstance().olvexAppSetToDefaultDevices (true);
    startTimer (refreshIntervalMs);
}

void MixScreenDefaultDeviceAssignments::timerCallback()
{
    setComboBoxText();
}

void MixScreenDefaultDeviceAssignments::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff272629));
}

void MixScreenDefaultDeviceAssignments::resized()
{
    const auto layout = olvex::assignmentPanel::Layout::of (*this, headingLabel, look);
    layout.placeRow (defaultLabel, recordingDefaultDevice, headingLabel.getBottom());
    // With u at 20 the icon is 16 pixels square and sits 4 below the label's top, ending 20 below
    // it.
    const int side = (int) (0.8f * layout.u);
    const int x = (int) ((float) layout.font.getStringWidth ("Default") + 0.5f) + 2 * defaultLabel.getBorderSize().getLeft();
    warningButton.setBounds (x, defaultLabel.getY() + (int) (layout.u - 0.8f * layout.u), side, side);
    // The warning sits just right of the word: the label ends there, without a right border.
    auto border = defaultLabel.getBorderSize();
    border.setRight (0);
    defaultLabel.setBorderSize (border);
    defaultLabel.setSize (std::max (0, x - defaultLabel.getX()), defaultLabel.getHeight());
}
