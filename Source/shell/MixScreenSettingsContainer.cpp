/*
 * Builds the settings page once, in the constructor, and from then on relays to it: device access,
 * the selected serial and name, visibility and size. A rename report gets through only when its
 * serial is the one the page holds.
 */
#include "shell/MixScreenSettingsContainer.h"

#include "shell/ShellGlyphs.h"

MixScreenSettingsContainer::MixScreenSettingsContainer (CustomLookAndFeel* lookAndFeel,
                                                        std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles,
                                                        const juce::String& componentName)
    : MIXComponentBase (componentName), settingsComponent (std::make_shared<MixScreenSettingsComponent> (lookAndFeel))
{
    auto icon = std::make_unique<juce::DrawableButton> ("mixScreenIcon", juce::DrawableButton::ImageFitted);
    auto image = olvex::createShellGlyph (olvex::ShellGlyph::mixScreen);
    // The button keeps its own copy of the drawable, so the local image may go at the end of the
    // constructor.
    icon->setImages (image.get());
    // Comes before the icon: setting the icon runs a layout, which does nothing until the labels
    // exist.
    settingsComponent->initializeComponents (std::move (handles));
    settingsComponent->setDeviceIconButton (std::move (icon));
    addAndMakeVisible (*settingsComponent);
}

MixScreenSettingsContainer::~MixScreenSettingsContainer()
{
    removeChildComponent (settingsComponent.get());
}

void MixScreenSettingsContainer::setUsbDeviceAccess (IWinUsbDeviceInterfaceProvider* access)
{
    settingsComponent->setUsbDeviceAccess (access);
}

void MixScreenSettingsContainer::setActiveMixScreenUINameAndSerialNumber (const juce::String& serialNumber, const juce::String& name)
{
    settingsComponent->setSerialNumberAndName (serialNumber, name);
}

void MixScreenSettingsContainer::MixScreenNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (serialNumber == settingsComponent->getSerialNumber())
        settingsComponent->setSerialNumberAndName (serialNumber, newName);
}

void MixScreenSettingsContainer::visibilityChanged()
{
    // Showing this host does not change the page's own visible flag, so the page would not hear of
    // it; the call makes it refresh its version text.
    settingsComponent->visibilityChanged();
}

void MixScreenSettingsContainer::resized()
{
    settingsComponent->setBounds (getLocalBounds());
}
