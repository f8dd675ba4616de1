#pragma once

#include "parameters/ParameterMapEntries.h"

class MicTreeData;

/** Fills the address map of a Studio model: the Mic's map with the system block moved (three
    fields one item higher, and the first USB port's mode added), 250 entries in all. */
class StudioParameterUpdateMap
{
public:
    explicit StudioParameterUpdateMap (MicTreeData* model);

    void buildMap();

private:
    MicTreeData* model;
};
