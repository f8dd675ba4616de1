#pragma once

#include "headset/HeadsetParameterData.h"
#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>

#include <map>
#include <memory>

class MicTreeData;

/** Pushes a loaded profile into a headset on its cable: every id of the headset's table whose
    address the model binds is sent through the device's setters, with the word the model holds
    (float ids as the float of that bit pattern). The device's setters send only what differs
    from their own copy. A headset behind its dongle gets the profile through the dongle's bulk
    write instead (setAllParametersOnDeviceFromProfile).

    The pusher follows the caller's interface slot by reference, so whatever device the slot
    holds at the time of a push is written (nothing when it is empty); the slot must outlive the
    pusher. Its table is built once without a reader. Message thread only. */
class HeadsetTreeAndParameterManagement
{
public:
    HeadsetTreeAndParameterManagement (std::shared_ptr<HeadsetParameterInterface>& interfaceSlot,
                                       std::shared_ptr<MicTreeData> model);
    virtual ~HeadsetTreeAndParameterManagement();

    /** Records the tree for the serial; neither loads it nor touches the device. */
    void setCurrentValueTree (const juce::String& serial, std::shared_ptr<juce::ValueTree> tree);

    /** Sends every id the model binds. */
    void updateFromProfileTree();

    juce::String getCurrentSerial() const { return currentSerial; }
    size_t numValueTrees() const { return valueTrees.size(); }
    std::shared_ptr<juce::ValueTree> getValueTree (const juce::String& serial) const;

private:
    std::map<juce::String, std::shared_ptr<juce::ValueTree>> valueTrees;
    std::shared_ptr<HeadsetParameterInterface>& parameterInterface;
    HeadsetParameterData headsetParameterData;
    juce::String currentSerial;
    std::shared_ptr<MicTreeData> micTreeData;

    JUCE_DECLARE_NON_COPYABLE (HeadsetTreeAndParameterManagement)
};
