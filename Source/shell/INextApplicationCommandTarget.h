#pragma once

#include <JuceHeader.h>

/** A link of the chain of hotkey command targets through the profile panels and their rows.
    Given the current target (or null for the start of the chain) it returns the next one, or null
    at the end. */
class INextApplicationCommandTarget
{
public:
    virtual ~INextApplicationCommandTarget() = default;
    virtual juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) = 0;
};
