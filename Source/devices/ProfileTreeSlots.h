#pragma once

#include <JuceHeader.h>

#include <map>
#include <memory>

/** The profile trees a pusher was handed, by device serial, and the serial handed last.
    Recording a tree neither loads it nor touches a device. Message thread only. */
class ProfileTreeSlots
{
public:
    void setCurrentValueTree (const juce::String& serial, std::shared_ptr<juce::ValueTree> tree)
    {
        valueTrees[serial] = std::move (tree);
        currentSerial = serial;
    }

    juce::String getCurrentSerial() const { return currentSerial; }
    size_t numValueTrees() const { return valueTrees.size(); }

    std::shared_ptr<juce::ValueTree> getValueTree (const juce::String& serial) const
    {
        const auto it = valueTrees.find (serial);
        return it == valueTrees.end() ? nullptr : it->second;
    }

private:
    std::map<juce::String, std::shared_ptr<juce::ValueTree>> valueTrees;
    juce::String currentSerial;
};
