#pragma once

#include "common/SeamDefaults.h"

#include "common/HardwareType.h"
#include "common/TreeHandlerBase.h"

#include <memory>

/** Makes the mixer models ("mixerTree") that Mix, Mix Screen and mixer profiles are built from.

    The mixer model sits on a floor above the profiles, so the application installs a factory
    at start. Until one is installed (and in tests that need none) there is no mixer model: the
    profile builder's mixer sets stay empty and those profiles hold no "mixerTree". */
class IMixerDataFactory
{
public:
    virtual ~IMixerDataFactory() = default;

    /** A new model of that family holding its defaults, or null. */
    virtual std::shared_ptr<TreeHandlerBase> createMixerData (HardwareType type)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (type);
        return nullptr;
    }

    /** The installed factory; one that makes nothing when none is. */
    static IMixerDataFactory& get();

    /** Installs a factory that outlives every profile panel; null restores the empty one. */
    static void install (IMixerDataFactory* factory);
};
