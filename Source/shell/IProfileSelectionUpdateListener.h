#pragma once

#include <JuceHeader.h>
#include "common/HardwareType.h"

#include <memory>

/** Where the profile panels report which profile to apply. Implemented by the application's main
    component, the device pages and the profiles side panel. Message thread; the defaults do
    nothing. */
class IProfileSelectionUpdateListener
{
public:
    virtual ~IProfileSelectionUpdateListener() = default;

    /** Apply this profile to this device; an empty name and a null tree mean no profile. */
    virtual void updateProfileSelection (juce::String const& serial, juce::String const& profileName,
                                         juce::String const& displayName, std::shared_ptr<juce::ValueTree> profile,
                                         HardwareType type)
    {
        juce::ignoreUnused (serial, profileName, displayName, profile, type);
    }

    /** Apply this mixer profile; null means none. */
    virtual void updateMixerProfileSelection (std::shared_ptr<juce::ValueTree> profile) { juce::ignoreUnused (profile); }

    /** The user renamed the device in a panel header. */
    virtual void deviceHeaderRenamed (juce::String const& serial, HardwareType type, juce::String const& newName)
    {
        juce::ignoreUnused (serial, type, newName);
    }
};
