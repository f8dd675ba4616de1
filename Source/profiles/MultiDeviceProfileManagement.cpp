/*
 * Joins the profiles list and the shortcuts panel in one component. They talk through listeners in
 * both directions: a clicked shortcut goes to the list, and a changed selection goes back to the
 * shortcuts. Hardware checks and command lookups are for the list alone.
 */
#include "profiles/MultiDeviceProfileManagement.h"

#include "profiles/MultiDeviceProfilesComponent.h"
#include "profiles/ProfileShortcutsComponent.h"

MultiDeviceProfileManagement::MultiDeviceProfileManagement (CustomLookAndFeel* lookAndFeel,
                                                            IApplicationCommandRegisterAndRemove* commands)
    : shortcuts (std::make_unique<ProfileShortcutsComponent> (lookAndFeel)),
      profiles (std::make_shared<MultiDeviceProfilesComponent> (lookAndFeel, commands)),
      commandRegister (commands)
{
    addAndMakeVisible (*shortcuts);
    addAndMakeVisible (*profiles);
    // Both links are raw pointers, so the two components have to live and die together as members
    // here.
    shortcuts->setProfileShortcutSelectedListener (profiles.get());
    profiles->addDeviceProfileSelectionUpdateListener (shortcuts.get());
}

MultiDeviceProfileManagement::~MultiDeviceProfileManagement()
{
    // Detaches both children while they still exist, before the members are destroyed.
    removeAllChildren();
}

void MultiDeviceProfileManagement::firstHardwareCheckComplete()
{
    profiles->firstHardwareCheckComplete();
}

void MultiDeviceProfileManagement::resetFirstHardwareCheck()
{
    profiles->resetFirstHardwareCheck();
}

juce::ApplicationCommandTarget* MultiDeviceProfileManagement::getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current)
{
    return profiles->getNextApplicationCommandTarget (current);
}

void MultiDeviceProfileManagement::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff272629));
}

void MultiDeviceProfileManagement::resized()
{
    // The shortcuts take the height their tiles need, at most half the panel; the list the rest.
    const int shortcutsHeight = juce::jmin (getHeight() / 2, shortcuts->getPreferredHeight (getWidth()));
    // In a panel 600 high, tiles needing 120 leave 480 for the list; tiles needing 400 are held to
    // 300, and the list keeps 300.
    profiles->setBounds (0, 0, getWidth(), getHeight() - shortcutsHeight);
    shortcuts->setBounds (0, getHeight() - shortcutsHeight, getWidth(), shortcutsHeight);
}
