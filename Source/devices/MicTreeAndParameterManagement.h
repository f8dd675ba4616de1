#pragma once

#include "devices/MicParameterData.h"
#include "devices/MicParameterInterface.h"
#include "devices/StudioParameterData.h"

#include <JuceHeader.h>

#include <map>
#include <memory>

class MicTreeData;

/** Pushes a loaded profile into a Mic or Studio: every row of the device's table whose address
    the model binds is sent through the device's setters, with the word the model holds.

    The pusher follows the caller's interface slot by reference, so whatever device the slot
    holds at the time of a push is written (nothing when it is empty); the slot must outlive the
    pusher. Its two tables are built once without a reader, so building them reads nothing from
    any device. Message thread only. */
class MicTreeAndParameterManagement
{
public:
    MicTreeAndParameterManagement (std::shared_ptr<MicParameterInterface>& interfaceSlot,
                                   std::shared_ptr<MicTreeData> model);
    virtual ~MicTreeAndParameterManagement();

    /** Records the tree for the serial; neither loads it nor touches the device. */
    void setCurrentValueTree (const juce::String& serial, std::shared_ptr<juce::ValueTree> tree);

    /** Sends every row the model binds (the Studio's rows for a Studio model, else the Mic's). */
    void updateFromProfileTree();

    juce::String getCurrentSerial() const { return currentSerial; }
    size_t numValueTrees() const { return valueTrees.size(); }
    std::shared_ptr<juce::ValueTree> getValueTree (const juce::String& serial) const;

private:
    template <typename Table>
    void push (Table& table, MicParameterInterface& device);

    std::map<juce::String, std::shared_ptr<juce::ValueTree>> valueTrees;
    std::shared_ptr<MicParameterInterface>& parameterInterface;
    MicParameterData micParameterData;
    StudioParameterData studioParameterData;
    juce::String currentSerial;
    std::shared_ptr<MicTreeData> micTreeData;

    JUCE_DECLARE_NON_COPYABLE (MicTreeAndParameterManagement)
};
