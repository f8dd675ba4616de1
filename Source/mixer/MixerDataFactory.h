#pragma once

#include "profiles/MixerDataFactory.h"

/** Makes the mixer models the profiles are built from (the profiles sit below the mixer, so they
    reach the model through this factory). The application installs it once at start:

        IMixerDataFactory::install (&MixerDataFactory::instance());
*/
class MixerDataFactory final : public IMixerDataFactory
{
public:
    /** A new MixerData of the family holding its defaults. */
    std::shared_ptr<TreeHandlerBase> createMixerData (HardwareType type) override;

    static MixerDataFactory& instance();
};
