/*
 * Hands out mixer models as base-class pointers through one factory shared by the whole process.
 */
#include "mixer/MixerDataFactory.h"

#include "mixer/MixerData.h"

std::shared_ptr<TreeHandlerBase> MixerDataFactory::createMixerData (HardwareType type)
{
    return std::make_shared<MixerData> (type);
}

MixerDataFactory& MixerDataFactory::instance()
{
    static MixerDataFactory factory;
    return factory;
}
