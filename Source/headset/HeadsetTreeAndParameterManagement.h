#pragma once

#include "devices/ProfileTreeSlots.h"
#include "headset/HeadsetParameterData.h"
#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>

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
class HeadsetTreeAndParameterManagement : public ProfileTreeSlots
{
public:
    HeadsetTreeAndParameterManagement (std::shared_ptr<HeadsetParameterInterface>& interfaceSlot,
                                       std::shared_ptr<MicTreeData> model);
    virtual ~HeadsetTreeAndParameterManagement();

    /** Sends every id the model binds. */
    void updateFromProfileTree();

private:
    std::shared_ptr<HeadsetParameterInterface>& parameterInterface;
    HeadsetParameterData headsetParameterData;
    std::shared_ptr<MicTreeData> micTreeData;

    JUCE_DECLARE_NON_COPYABLE (HeadsetTreeAndParameterManagement)
};
