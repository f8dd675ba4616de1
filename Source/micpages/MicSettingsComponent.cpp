/*
 * Shows and switches a Mic's compliancy mode and passes on renames. The page keeps no device
 * pointer: each operation looks the Mic up again by the page's serial number, so an unplugged Mic
 * is simply not found. Showing the page copies the device's mode into the row, and a toggle
 * travels the other way, into the device.
 */
#include "micpages/MicSettingsComponent.h"

#include "common/SettingsFile.h"
#include "devices/MicParameterInterface.h"
#include "micpages/DeviceSettingsPageKit.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

namespace
{
constexpr auto modeRow = MicAudioParameters::MicUsbMode;
constexpr auto rowId = SystemToggles::micCompliancyMode;
} // namespace

MicSettingsComponent::MicSettingsComponent (CustomLookAndFeel* lookAndFeel, std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles)
    : SettingsComponentBase (lookAndFeel, "OLVEX Mic", 1, HardwareType::Mic)
{
    initializeComponents (std::move (handles));
    toggleGroup = olvex::makeDeviceToggleGroup (lookAndFeel, this, "Enable Mic Compliancy Mode", rowId);
    addAndMakeVisible (*toggleGroup);
    setDeviceIconButton (olvex::makeSettingsDeviceIcon ("micIcon", olvex::ShellGlyph::mic));
}

MicSettingsComponent::~MicSettingsComponent() = default;

std::shared_ptr<MicParameterInterface> MicSettingsComponent::findMic()
{
    // Null both without a registry and when the registry returns no device for the serial, so
    // callers need a single check.
    auto* registry = getUsbDeviceAccess();
    return registry != nullptr ? registry->getMicParameterInterfaceForSN (getSerialNumber()) : nullptr;
}

void MicSettingsComponent::visibilityChanged()
{
    SettingsComponentBase::visibilityChanged();
    if (! isVisible())
        return;
    auto mic = findMic();
    if (mic == nullptr)
        return;
    // A word above 2 is no mode the row can show.
    const auto mode = mic->getParameterU (modeRow);
    // The row keeps its previous state in this case.
    if (mode > notCompliantMode)
        return;
    toggleGroup->showToggleState (rowId, mode != notCompliantMode);
    if (auto* row = toggleGroup->findToggleItem (rowId))
        row->getSlider().repaint();
}

void MicSettingsComponent::sliderToggled (bool isOn, SystemToggles id, juce::Slider*)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (id != rowId)
        return;
    auto mic = findMic();
    if (mic == nullptr)
    {
        // Nothing was switched: the row goes back rather than show a mode the Mic is not in.
        toggleGroup->showToggleState (rowId, ! isOn);
        return;
    }
    // The Mic's page restores a pending driver mode after a profile change; the user's choice wins.
    SettingsFile::set ("micDriverModeRestorePending_" + getSerialNumber(), false);
    // Switching on writes 0, so a Mic that was at 1, which also shows as on, does not get its 1
    // back after off and on.
    mic->setParameterU (modeRow, isOn ? compliantMode : notCompliantMode);
}

void MicSettingsComponent::labelTextChanged (juce::Label* label)
{
    // The rename is taken from the label first; without a handler it then goes no further.
    if (auto rename = takeRename (label); rename && nameHandler != nullptr)
        nameHandler->sendMicNameChangeAction (rename->first, rename->second);
}

void MicSettingsComponent::resized()
{
    SettingsComponentBase::resized();
    // A resize can arrive before the constructor has built the group.
    if (toggleGroup != nullptr)
        toggleGroup->setBounds (olvex::deviceToggleGroupBounds (getWidth(), *toggleGroup));
}
