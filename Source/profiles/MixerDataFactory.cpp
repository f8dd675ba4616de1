/*
 * Holds the installed factory in one atomic pointer; get() falls back to a static empty factory
 * and never yields null.
 */
#include "profiles/MixerDataFactory.h"

#include <atomic>

namespace
{
std::atomic<IMixerDataFactory*> installed { nullptr };
}

IMixerDataFactory& IMixerDataFactory::get()
{
    static IMixerDataFactory none;
    if (auto* f = installed.load())
        return *f;
    return none;
}

void IMixerDataFactory::install (IMixerDataFactory* factory)
{
    installed.store (factory);
}
