/*
 * Each makeRouter call returns a new router, while platform() shares one factory made on first
 * use.
 */
#include "mixerpages/AudioRouterFactory.h"

#include "systemaudio/CorvadineAudioRouter.h"

std::shared_ptr<IAudioRouter> IAudioRouterFactory::makeRouter (HardwareType type)
{
    return std::make_shared<CorvadineAudioRouter> (type);
}

IAudioRouterFactory& IAudioRouterFactory::platform()
{
    static IAudioRouterFactory factory;
    return factory;
}
