#pragma once

#include "devices/ParameterRowTable.h"

/** The Mic's parameter table: 253 rows, indices 0 to 6, 8 and 14 to 258. The Mic's device object
    builds it without a reader and loads the values on its poll thread; the profile pusher builds
    one only to learn which address belongs to which index. */
class MicParameterData : public ParameterRowTable<ParameterData>
{
public:
    explicit MicParameterData (Reader reader = {});

    void initializeParameters() override;

    static constexpr size_t numRows = 253;
};
