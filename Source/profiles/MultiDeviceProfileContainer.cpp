/*
 * Wraps the profiles list and shortcuts in a side panel and forwards hardware-check events and
 * command-target lookups to them. It has no profile logic of its own.
 */
#include "profiles/MultiDeviceProfileContainer.h"

#include "profiles/MultiDeviceProfileManagement.h"

MultiDeviceProfileContainer::MultiDeviceProfileContainer (CustomLookAndFeel* lookAndFeel,
                                                          IApplicationCommandRegisterAndRemove* commands)
    : OlvexSidePanel ("Profiles", panelWidth, false, new MultiDeviceProfileManagement (lookAndFeel, commands), true)
{
    // The cast holds because the constructor passed exactly this type as the panel's content.
    management = static_cast<MultiDeviceProfileManagement*> (getContent());
}

MultiDeviceProfileContainer::~MultiDeviceProfileContainer() = default;

void MultiDeviceProfileContainer::firstHardwareCheckComplete()
{
    management->firstHardwareCheckComplete();
}

void MultiDeviceProfileContainer::resetFirstHardwareCheck()
{
    management->resetFirstHardwareCheck();
}

juce::ApplicationCommandTarget* MultiDeviceProfileContainer::getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current)
{
    return management->getNextApplicationCommandTarget (current);
}

void MultiDeviceProfileContainer::resized()
{
    // Gives the content the whole panel area.
    management->setBounds (getLocalBounds());
}
