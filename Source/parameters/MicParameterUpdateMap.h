#pragma once

#include "parameters/ParameterMapEntries.h"

class MicTreeData;

/** Fills the address map of a Mic model: 59 irregular entries and the 190 EQ entries of the
    address rule, 249 in all. */
class MicParameterUpdateMap
{
public:
    explicit MicParameterUpdateMap (MicTreeData* model);

    void buildMap();

    /** The entries outside the system block, which the Studio shares with the Mic. */
    static std::span<const olvex::MapEntry> processingEntries();

private:
    MicTreeData* model;
};
