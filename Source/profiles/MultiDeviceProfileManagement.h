#pragma once

#include "profiles/INextApplicationCommandTarget.h"

#include <JuceHeader.h>
#include <memory>

class CustomLookAndFeel;
class IApplicationCommandRegisterAndRemove;
class MultiDeviceProfilesComponent;
class ProfileShortcutsComponent;

/** The content of the profiles side panel: the profiles list above, the shortcuts panel below at
    the height its tiles need. Message thread. */
class MultiDeviceProfileManagement : public juce::Component,
                                     public INextApplicationCommandTarget
{
public:
    MultiDeviceProfileManagement (CustomLookAndFeel* lookAndFeel, IApplicationCommandRegisterAndRemove* commandRegister);
    ~MultiDeviceProfileManagement() override;

    MultiDeviceProfilesComponent& getProfilesComponent() const noexcept { return *profiles; }
    ProfileShortcutsComponent& getShortcutsComponent() const noexcept { return *shortcuts; }

    /** The first complete hardware check, passed to the profiles list. */
    void firstHardwareCheckComplete();
    void resetFirstHardwareCheck();

    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::unique_ptr<ProfileShortcutsComponent> shortcuts;
    std::shared_ptr<MultiDeviceProfilesComponent> profiles;
    IApplicationCommandRegisterAndRemove* commandRegister;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiDeviceProfileManagement)
};
