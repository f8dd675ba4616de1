#pragma once

#include "parameters/ParameterMapEntries.h"

class MicTreeData;

/** Fills the address map of a Headset model, on the headset's own block and item numbers: 40
    irregular entries and the 190 EQ entries of the address rule, 230 in all. The headset has no
    lighting block. */
class HeadsetParameterUpdateMap
{
public:
    explicit HeadsetParameterUpdateMap (MicTreeData* model);

    void buildMap();

private:
    MicTreeData* model;
};
