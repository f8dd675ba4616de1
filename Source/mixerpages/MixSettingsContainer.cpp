/*
 * Hosts a single settings page that fills the component and shows one Mix at a time. Choosing a
 * Mix sets the page's serial number and name, and later rename reports are matched against that
 * serial number. Visibility is passed on by hand because the page is a child with its own flag.
 */
#include "MixSettingsContainer.h"

#include "MixerPageIcons.h"
#include "ui/CustomLookAndFeel.h"

MixSettingsContainer::MixSettingsContainer (CustomLookAndFeel* lookAndFeel, std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles)
    : MIXComponentBase (pageId), settingsPage (std::make_shared<MixSettingsComponent> (lookAndFeel))
{
    setLookAndFeel (lookAndFeel);
    settingsPage->initializeComponents (std::move (handles));
    auto icon = std::make_unique<juce::DrawableButton> ("mixerIcon", juce::DrawableButton::ImageFitted);
    auto picture = olvex::icons::mixController();
    // The button keeps its own copies of the drawable, so the local picture may go at the end of
    // the constructor.
    icon->setImages (picture.get());
    settingsPage->setDeviceIconButton (std::move (icon));
    addAndMakeVisible (*settingsPage);
}

MixSettingsContainer::~MixSettingsContainer()
{
    removeChildComponent (settingsPage.get());
    setLookAndFeel (nullptr);
}

void MixSettingsContainer::setUsbDeviceAccess (IWinUsbDeviceInterfaceProvider* access)
{
    settingsPage->setUsbDeviceAccess (access);
}

void MixSettingsContainer::setActiveMixUINameAndSerialNumber (const juce::String& serialNumber, const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    settingsPage->setSerialNumberAndName (serialNumber, name);
}

void MixSettingsContainer::MixNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName)
{
    // Renames of other Mixes are ignored, as the page shows one serial number only.
    JUCE_ASSERT_MESSAGE_THREAD
    if (serialNumber == settingsPage->getSerialNumber())
        settingsPage->setSerialNumberAndName (serialNumber, newName);
}

void MixSettingsContainer::visibilityChanged()
{
    // The frame refreshes its information rows on every showing.
    settingsPage->setVisible (isVisible());
    // The page is already flagged visible from construction, so setVisible alone would report
    // nothing on the first showing.
    settingsPage->visibilityChanged();
}

void MixSettingsContainer::resized()
{
    settingsPage->setBounds (0, 0, getWidth(), getHeight());
}
