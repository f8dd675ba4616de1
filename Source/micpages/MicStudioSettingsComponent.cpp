/*
 * Implements the settings page of one Studio and its driverless mode row. The page keeps no device
 * pointer: each action looks the Studio up again by the page's current serial number, so it copes
 * with a device that has gone. Showing or hiding the page copies the device's mode to the row,
 * while a toggle travels the other way, through switchDriverlessMode() to the device and then to
 * the listeners.
 */
#include "micpages/MicStudioSettingsComponent.h"

#include "common/SettingsFile.h"
#include "devices/MicParameterInterface.h"
#include "micpages/DeviceSettingsPageKit.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

namespace
{
constexpr auto linkModeRow = static_cast<MicAudioParameters> (12);   // 0 driverless mode on
constexpr auto mixingFlagRow = static_cast<MicAudioParameters> (13); // 1 while the application mixes
constexpr unsigned driverlessMode = 0, fourChannelMode = 1;
constexpr auto rowId = SystemToggles::studioUsb2DriverlessMode;
} // namespace

MicStudioSettingsComponent::MicStudioSettingsComponent (CustomLookAndFeel* lookAndFeel,
                                                        std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles,
                                                        IMicAndStudioMixerStateControl* mixer, IStudioVirtualDevicesUpdater& devices)
    : SettingsComponentBase (lookAndFeel, "OLVEX Studio", 10, HardwareType::Studio), mixerState (mixer), virtualDevices (devices)
{
    initializeComponents (std::move (handles));
    toggleGroup = olvex::makeDeviceToggleGroup (lookAndFeel, this, "Enable USB2 Driverless Mode", rowId);
    addAndMakeVisible (*toggleGroup);
    setDeviceIconButton (olvex::makeSettingsDeviceIcon ("studioIcon", olvex::ShellGlyph::studio));
}

MicStudioSettingsComponent::~MicStudioSettingsComponent() = default;

void MicStudioSettingsComponent::addDriverProfileChangeListener (IMicStudioDriverProfileChangeListener* listener)
{
    // Listeners are not owned and cannot be removed, so they must outlive their last notification.
    // One added twice is told twice.
    if (listener != nullptr)
        driverProfileListeners.push_back (listener);
}

std::shared_ptr<MicParameterInterface> MicStudioSettingsComponent::findStudio()
{
    auto* registry = getUsbDeviceAccess();
    return registry != nullptr ? registry->getMicStudioParameterInterfaceForSN (getSerialNumber()) : nullptr;
}

void MicStudioSettingsComponent::visibilityChanged()
{
    // Shown or hidden alike, the row follows the device.
    SettingsComponentBase::visibilityChanged();
    auto studio = findStudio();
    // Without a Studio the row keeps the state it last showed.
    if (studio == nullptr)
        return;
    toggleGroup->showToggleState (rowId, studio->getParameterU (linkModeRow) == driverlessMode);
    if (auto* row = toggleGroup->findToggleItem (rowId))
        row->getSlider().repaint();
}

void MicStudioSettingsComponent::sliderToggled (bool isOn, SystemToggles id, juce::Slider*)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (id == rowId)
    {
        if (auto studio = findStudio())
            switchDriverlessMode (*studio, isOn);
        else
            toggleGroup->showToggleState (rowId, ! isOn); // nothing was switched
    }
    // Runs for every toggle, even when no Studio was found or the mode already matched. A listener
    // must not add another from inside this call, as that could invalidate the loop.
    for (auto* listener : driverProfileListeners)
        listener->studioLinkChannelCountChanged();
}

void MicStudioSettingsComponent::switchDriverlessMode (MicParameterInterface& studio, bool on)
{
    // Any value but 0 counts as four channel, so switching off a Studio whose row holds 2 returns
    // here and leaves the 2 in place.
    if ((studio.getParameterU (linkModeRow) == driverlessMode) == on)
        return;
    // Written first: the virtual devices below read it.
    SettingsFile::set ("secondPCisfourChannel", ! on);
    studio.setParameterU (linkModeRow, on ? driverlessMode : fourChannelMode);
    const bool mixing = mixerState != nullptr && mixerState->isMixingForMicOrStudioOrHeadsetEnabled();
    studio.setParameterU (mixingFlagRow, mixing ? 1u : 0u);
    virtualDevices.updateStudioVirtualDevices (getSerialNumber());
}

void MicStudioSettingsComponent::labelTextChanged (juce::Label* label)
{
    // The rename is taken before the handler is tested, so without a handler it is dropped.
    if (auto rename = takeRename (label); rename && nameHandler != nullptr)
        nameHandler->sendMicStudioNameChangeAction (rename->first, rename->second);
}

void MicStudioSettingsComponent::resized()
{
    SettingsComponentBase::resized();
    // The group is made in the constructor's body; a layout before that finds it null.
    if (toggleGroup != nullptr)
        toggleGroup->setBounds (olvex::deviceToggleGroupBounds (getWidth(), *toggleGroup));
}
