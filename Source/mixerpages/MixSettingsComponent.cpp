/*
 * Sends a rename made in the common settings frame to the Mix name handler, leaving painting and
 * layout to the base.
 */
#include "MixSettingsComponent.h"

MixSettingsComponent::MixSettingsComponent (CustomLookAndFeel* lookAndFeel)
    : SettingsComponentBase (lookAndFeel, "OLVEX Mix", 4, HardwareType::Mix)
{
}

void MixSettingsComponent::labelTextChanged (juce::Label* label)
{
    // takeRename runs even when no handler is set; the rename is then not sent.
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto rename = takeRename (label); rename && nameHandler != nullptr)
        nameHandler->sendMixNameChangeAction (rename->first, rename->second);
}

void MixSettingsComponent::paint (juce::Graphics& g)
{
    SettingsComponentBase::paint (g);
}

void MixSettingsComponent::resized()
{
    SettingsComponentBase::resized();
}
