/*
 * Passes painting and layout to the base page and turns a committed edit of the device name into a
 * rename request to the handler.
 */
#include "shell/MixScreenSettingsComponent.h"

MixScreenSettingsComponent::MixScreenSettingsComponent (CustomLookAndFeel* lookAndFeel)
    : SettingsComponentBase (lookAndFeel, "OLVEX Mix Screen", 7, HardwareType::MixScreen)
{
}

void MixScreenSettingsComponent::paint (juce::Graphics& g)
{
    SettingsComponentBase::paint (g);
}

void MixScreenSettingsComponent::resized()
{
    SettingsComponentBase::resized();
}

void MixScreenSettingsComponent::labelTextChanged (juce::Label* label)
{
    if (label != &getDeviceNameLabel())
        return;
    // Done before the handler check, so the page's own name follows the edit even when there is no
    // handler.
    setDeviceName (label->getText());
    if (nameHandler == nullptr)
        return;
    // The handler takes its arguments by reference; give it copies it cannot change under us.
    auto serial = getSerialNumber();
    auto name = getDeviceName();
    nameHandler->sendMixScreenNameChangeAction (serial, name);
}
