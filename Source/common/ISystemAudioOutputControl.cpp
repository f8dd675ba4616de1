/*
 * Hands out facades made by the last installed factory, which is borrowed and never deleted here,
 * or do-nothing ones while none is set.
 */
#include "common/ISystemAudioOutputControl.h"

#include <atomic>

namespace
{
std::atomic<ISystemAudioOutputControl::Factory*> installedFactory { nullptr };
}

std::unique_ptr<ISystemAudioOutputControl> ISystemAudioOutputControl::make()
{
    if (auto* factory = installedFactory.load())
        return factory->make();
    return std::make_unique<ISystemAudioOutputControl>();
}

void ISystemAudioOutputControl::install (Factory* factory)
{
    installedFactory = factory;
}
