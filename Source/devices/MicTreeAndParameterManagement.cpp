/*
 * Copies the values a profile model binds into the device currently in the slot. The tables supply
 * only row index, address and type, while the words come from the model. The model's hardware type
 * picks the table that push walks.
 */
#include "devices/MicTreeAndParameterManagement.h"

#include "parameters/MicTreeData.h"
#include "usb/UsbDeviceIdentity.h"

#include <bit>

MicTreeAndParameterManagement::MicTreeAndParameterManagement (std::shared_ptr<MicParameterInterface>& interfaceSlot,
                                                              std::shared_ptr<MicTreeData> model)
    : parameterInterface (interfaceSlot),
      micParameterData (MicParameterData::Reader {}),
      studioParameterData (StudioParameterData::Reader {}),
      micTreeData (std::move (model))
{
    micParameterData.initializeParameters();
    studioParameterData.initializeParameters();
}

MicTreeAndParameterManagement::~MicTreeAndParameterManagement() = default;

template <typename Table>
void MicTreeAndParameterManagement::push (Table& table, MicParameterInterface& device)
{
    table.forEachRow ([&] (unsigned index, const auto& row) {
        const auto bound = micTreeData->getBoundValue (row.address);
        // An unbound address is skipped, so no setter runs for that row.
        if (! bound.has_value())
            return;
        // The bits pass through unchanged: 1.0f travels as 0x3F800000 and is 1.0f again for a
        // float row.
        const auto word = std::bit_cast<unsigned> (*bound);
        withTypedRowIndex (index, [&] (auto typed) {
            if (row.isFloat)
                device.setParameterF (typed, std::bit_cast<float> (word));
            else
                device.setParameterU (typed, word);
        });
    });
}

void MicTreeAndParameterManagement::updateFromProfileTree()
{
    // This copy keeps the device alive until the push ends, even if the slot is emptied meanwhile.
    auto device = parameterInterface;
    if (device == nullptr || micTreeData == nullptr)
        return;

    if (micTreeData->hardwareType == HardwareType::Studio)
        push (studioParameterData, *device);
    else
        push (micParameterData, *device);
}
