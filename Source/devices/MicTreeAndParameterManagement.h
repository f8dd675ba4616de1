#pragma once

#include "devices/MicParameterData.h"
#include "devices/MicParameterInterface.h"
#include "devices/ProfileTreeSlots.h"
#include "devices/StudioParameterData.h"

#include <JuceHeader.h>

#include <memory>

class MicTreeData;

/** Pushes a loaded profile into a Mic or Studio: every row of the device's table whose address
    the model binds is sent through the device's setters, with the word the model holds.

    The pusher follows the caller's interface slot by reference, so whatever device the slot
    holds at the time of a push is written (nothing when it is empty); the slot must outlive the
    pusher. Its two tables are built once without a reader, so building them reads nothing from
    any device. Message thread only. */
class MicTreeAndParameterManagement : public ProfileTreeSlots
{
public:
    MicTreeAndParameterManagement (std::shared_ptr<MicParameterInterface>& interfaceSlot,
                                   std::shared_ptr<MicTreeData> model);
    virtual ~MicTreeAndParameterManagement();

    /** Sends every row the model binds (the Studio's rows for a Studio model, else the Mic's). */
    void updateFromProfileTree();

private:
    template <typename Table>
    void push (Table& table, MicParameterInterface& device);

    std::shared_ptr<MicParameterInterface>& parameterInterface;
    MicParameterData micParameterData;
    StudioParameterData studioParameterData;
    std::shared_ptr<MicTreeData> micTreeData;

    JUCE_DECLARE_NON_COPYABLE (MicTreeAndParameterManagement)
};
