/*
 * Builds the dialog that offers to put the default audio devices right, and carries out the
 * answer. The answer is stored under a settings key chosen by hardware family, before any check
 * for a surrounding window. Resetting once switches the devices here, while the automatic choice
 * only stores the wish and notifies the listener, if it still exists. The settings and device work
 * does not need a dialog window, but recording the device names and notifying the listener do.
 */
#include "shell/WindowsDefaultDeviceComponent.h"

#include "common/SettingsFile.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellPalette.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/DialogFonts.h"

using namespace olvex::shellPalette;

WindowsDefaultDeviceComponent::WindowsDefaultDeviceComponent (CustomLookAndFeel* lookAndFeel, HardwareType type, Listener* l,
                                                              std::shared_ptr<IDefaultDeviceManagement> devices, IAppDeviceAssignments* a)
    : listener (l), hardwareType (type), defaultDevices (std::move (devices)), assignments (a)
{
    setLookAndFeel (lookAndFeel);

    messageLabel.setText ("Your Default Devices in macOS are not in the recommended Configuration. \n"
                          " Would you like us to reset them for you?",
                          juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setColour (juce::Label::textColourId, lightText);
    messageLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    messageLabel.setEditable (false);
    addAndMakeVisible (messageLabel);

    resetOnceButton.setTooltip ("Resets your Devices");
    resetOnceButton.setColour (juce::TextButton::buttonColourId, pageBackground);
    resetOnceButton.setColour (juce::TextButton::buttonOnColourId, accent);
    resetOnceButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffb6b3bb));
    resetOnceButton.setColour (juce::TextButton::textColourOffId, captionText);

    resetAutomaticallyButton.setTooltip ("Always resets your Devices");
    cancelButton.setTooltip ("Close this dialog");
    for (auto* button : { &resetAutomaticallyButton, &cancelButton })
    {
        olvex::setFlatButtonColours (*button, pageBackground, captionText);
        button->setLookAndFeel (lookAndFeel);
    }
    for (auto* button : { &resetOnceButton, &resetAutomaticallyButton, &cancelButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }
}

WindowsDefaultDeviceComponent::~WindowsDefaultDeviceComponent()
{
    // The look-and-feel is not owned here and may go first, so each component drops its pointer to
    // it before being destroyed.
    for (auto* button : { &resetOnceButton, &resetAutomaticallyButton, &cancelButton })
    {
        button->removeListener (this);
        button->setLookAndFeel (nullptr);
    }
    setLookAndFeel (nullptr);
}

// Headset and Dongle share one key, so an answer given for either holds for both: each yields
// "resetDefaultDevicesAutomaticallyHeadset". A type without a word of its own falls through to the
// bare key.
juce::String WindowsDefaultDeviceComponent::getResetDevicesPropKey (HardwareType type)
{
    const juce::String key ("resetDefaultDevicesAutomatically");
    switch (type)
    {
        case HardwareType::Mic:       return key + "Mic";
        case HardwareType::MixScreen: return key + "MixScreen";
        case HardwareType::Studio:    return key + "Studio";
        case HardwareType::Headset:
        case HardwareType::Dongle:    return key + "Headset";
        case HardwareType::Mix:
        case HardwareType::None:      break;
    }
    return key;
}

void WindowsDefaultDeviceComponent::paint (juce::Graphics& g)
{
    g.fillAll (pageBackground);
}

// All sizes are fractions of the component, and each button starts one gap after the previous
// one's right edge, so the order of these calls matters. At 400x200 the gap is 25 and a quarter is
// 100: the buttons span x 25 to 125, 150 to 290 and 315 to 379, at y 150 with a height of 30.
void WindowsDefaultDeviceComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    messageLabel.setFont (dialogBoldFont (*this, 0.1f * (float) h));
    messageLabel.setBounds (0, 0, w, (int) (0.7 * h));

    const int gap = (int) (w * 0.25 * 0.25);
    const int quarter = w / 4;
    const int y = (int) (0.75 * h), buttonHeight = (int) (0.15 * h);
    resetOnceButton.setBounds (gap, y, quarter, buttonHeight);
    resetAutomaticallyButton.setBounds (gap + resetOnceButton.getRight(), y, (int) (1.4 * quarter), buttonHeight);
    cancelButton.setBounds (gap + resetAutomaticallyButton.getRight(), y, (int) (0.64 * quarter), buttonHeight);
}

void WindowsDefaultDeviceComponent::buttonClicked (juce::Button* button)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (button == &resetOnceButton)
        resetOnce();
    else if (button == &resetAutomaticallyButton)
        resetAutomaticallyFromNowOn();
    else if (button == &cancelButton)
        close();
}

// Does nothing when the component is not inside a dialog window.
void WindowsDefaultDeviceComponent::close()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

// Storing false first ends an earlier automatic choice for this hardware family. The two
// collaborators are then used independently, so a null one does not stop the other.
void WindowsDefaultDeviceComponent::resetOnce()
{
    SettingsFile::set (getResetDevicesPropKey (hardwareType), false);
    if (defaultDevices != nullptr)
        defaultDevices->SetAllOlvexDefaults (false);
    if (assignments != nullptr)
        assignments->olvexAppSetToDefaultDevices (true);

    // Outside a dialog the switch above still takes effect, but no device names are recorded.
    if (findParentComponentOfClass<juce::DialogWindow>() == nullptr)
        return;
    // The names are read after the switch, so they name the devices now in use.
    const auto input = defaultDevices != nullptr ? defaultDevices->getDefaultRecordingDevice() : juce::String();
    const auto output = defaultDevices != nullptr ? defaultDevices->getDefaultPlaybackDevice() : juce::String();
    // From here on only locals and static constants are used, so the writes below do not rely on
    // this component's state once the window has been told to close.
    close();

    SettingsFile settings;
    settings->setValue ("defRecordingDevice", input);
    settings->setValue ("defRecordingCommsDevice", voiceChatMicName);
    settings->setValue ("defPlaybackDevice", output);
    settings->setValue ("defPlaybackCommsDevice", chatName);
}

// Does not switch any device itself; that is left to whoever receives the listener's call.
void WindowsDefaultDeviceComponent::resetAutomaticallyFromNowOn()
{
    SettingsFile::set (getResetDevicesPropKey (hardwareType), true);
    if (findParentComponentOfClass<juce::DialogWindow>() == nullptr)
        return;
    if (auto* l = listener.get())
    {
        // The listener takes the answer by non-const reference, so it needs a variable rather than
        // the enumerator itself.
        dialogReturn answer = resetAutomatically;
        l->windowsDefaultDeviceDialogReturn (answer);
    }
    close();
}

void WindowsDefaultDeviceComponent::launch (std::unique_ptr<WindowsDefaultDeviceComponent> dialog, juce::Component* parent)
{
    olvex::launchShellDialog (std::move (dialog), title, parent, true);
}
