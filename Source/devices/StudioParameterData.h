#pragma once

#include "devices/ParameterRowTable.h"

/** The Studio's parameter table: 258 rows, indices 0 to 258 without 14. Rows are added (and so
    read through the reader) in the Studio's own order: 0-13, 15-134, the headphone bands with
    both sides of each band together, then 235-258. */
class StudioParameterData : public ParameterRowTable<ParameterDataStudio>
{
public:
    explicit StudioParameterData (Reader reader = {});

    void initializeParameters() override;

    static constexpr size_t numRows = 258;
};
