#pragma once

#include "common/HardwareType.h"
#include "systemaudio/IAudioRouter.h"

#include <memory>

/** Makes the routers of a mixer page (input devices into a mixer input, a mix to the listening
    device); the default makes the platform's. Tests hand in their own to watch the routes. */
class IAudioRouterFactory
{
public:
    virtual ~IAudioRouterFactory() = default;
    virtual std::shared_ptr<IAudioRouter> makeRouter (HardwareType pageHardwareType);
    /** The platform's routers. */
    static IAudioRouterFactory& platform();
};
