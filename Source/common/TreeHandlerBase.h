#pragma once

#include <JuceHeader.h>
#include <memory>

/** Base of every data model that owns one child of a profile tree.

    The name given to the constructor is the type of that child ("micTree", "mixerTree"). The
    profile code holds handlers through shared pointers and calls SaveToTree and LoadFromTree when
    it builds, saves, loads or upgrades a profile. */
class TreeHandlerBase
{
public:
    explicit TreeHandlerBase (juce::String handlerName);
    virtual ~TreeHandlerBase();

    /** Writes the handler's child into the profile tree. */
    virtual void SaveToTree (std::shared_ptr<juce::ValueTree> profile) = 0;

    /** Reads the handler back from its child of the profile tree. */
    virtual void LoadFromTree (std::shared_ptr<juce::ValueTree> profile) = 0;

    /** The type of the handler's child in a profile. */
    virtual juce::String getName() const;

private:
    juce::String name;
};
