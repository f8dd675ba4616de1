/*
 * Walks a private copy of the headset's id table and, for each id whose address the model binds,
 * calls a setter of the device in the slot. The table supplies ids, addresses and float flags; the
 * values come from the model.
 */
#include "headset/HeadsetTreeAndParameterManagement.h"

#include "parameters/MicTreeData.h"

#include <bit>

HeadsetTreeAndParameterManagement::HeadsetTreeAndParameterManagement (std::shared_ptr<HeadsetParameterInterface>& interfaceSlot,
                                                                      std::shared_ptr<MicTreeData> model)
    : parameterInterface (interfaceSlot),
      headsetParameterData (HeadsetParameterData::ValueReader {}, false, {}),
      micTreeData (std::move (model))
{
    headsetParameterData.initializeParameters();
}

HeadsetTreeAndParameterManagement::~HeadsetTreeAndParameterManagement() = default;

void HeadsetTreeAndParameterManagement::updateFromProfileTree()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto device = parameterInterface;
    // The local shared pointer keeps the device alive for the whole push, even if the slot changes
    // meanwhile.
    if (device == nullptr || micTreeData == nullptr)
        return;

    headsetParameterData.forEachRecord ([&] (unsigned id, const ParameterDataHeadset& record) {
        const auto bound = micTreeData->getBoundValue (record.address);
        if (! bound.has_value())
            return;
        const auto typed = (HeadsetAudioParameters) id;
        // The bits 0x3F800000 go out as 1.0f for a float id.
        if (record.isFloat)
            device->setParameterF (typed, std::bit_cast<float> (*bound));
        else
            device->setParameterU (typed, std::bit_cast<unsigned> (*bound));
    });
}
