#pragma once

#include <JuceHeader.h>
#include <map>

/** Told when the user clicks a profile shortcut: the serials it covers with the profile to make
    active on each. The profiles side panel implements it. Message thread. */
class IProfileShortcutSelectedListener
{
public:
    virtual ~IProfileShortcutSelectedListener() = default;
    virtual void profileShortcutSelected (std::map<juce::String, juce::String> serialToProfileName) = 0;
};
