/*
 * Fills a Studio model's address map from three sources: the system table below, the processing
 * entries taken from the Mic's map, and the EQ blocks that Mic and Studio share.
 */
#include "parameters/StudioParameterUpdateMap.h"

#include "parameters/MicParameterUpdateMap.h"
#include "parameters/MicTreeData.h"

using namespace olvex;

namespace
{
using namespace olvex::sections;

const MapEntry studioSystemEntries[] = {
    { 0x0400, sys,    "systemUSBToHPVol" },
    { 0x0700, sys,    "systemMicToHPVol" },
    { 0x0800, sys,    "systemHPLink" },
    { 0x0900, sys,    "systemVolumeOffset" },
    { 0x1000, sys,    "systemMicPostGain" },
    { 0x1100, sys,    "systemHPMode" },
    { 0x1200, sys,    "systemHPFXEnable" },
    { 0x1400, sys,    "systemUsb1Mode" },
};
} // namespace

// The pointer is not owned; buildMap dereferences it, so it must be non-null and still alive then.
StudioParameterUpdateMap::StudioParameterUpdateMap (MicTreeData* m) : model (m) {}

void StudioParameterUpdateMap::buildMap()
{
    addEntries (*model, studioSystemEntries);
    addEntries (*model, MicParameterUpdateMap::processingEntries());
    addEqEntries (*model, micAndStudioBlocks);
}
