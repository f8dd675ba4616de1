/*
 * Lists which parameter each irregular device address stands for and enters them in a Mic model's
 * address map. An entry pairs an address with a section and a key of that section. buildMap adds
 * the system block, then the processing entries, then the regular EQ addresses, which follow a
 * rule and need no list. The model must already hold its sections, because the map points at their
 * words.
 */
#include "parameters/MicParameterUpdateMap.h"

#include "parameters/MicTreeData.h"

using namespace olvex;

namespace
{
using namespace olvex::sections;

// Kept apart from the processing entries because only the latter are shared with the Studio. The
// low byte is 0x00 for the whole block and the high byte picks the parameter, so 0x0700 is
// systemHPLink.
const MapEntry micSystemEntries[] = {
    { 0x0400, sys,    "systemUSBToHPVol" },
    { 0x0600, sys,    "systemMicToHPVol" },
    { 0x0700, sys,    "systemHPLink" },
    { 0x0800, sys,    "systemVolumeOffset" },
    { 0x1000, sys,    "systemMicPostGain" },
    { 0x1100, sys,    "systemHPMode" },
    { 0x1200, sys,    "systemHPFXEnable" },
};

// Every other irregular entry, by address; the Studio's are the same.
const MapEntry micProcessingEntries[] = {
    { 0x0001, lighting,    "LEDmode" },
    { 0x0002, selectors,   "micEQindex" },
    { 0x0004, micLowEnd,   "olvexBottomEnable" },
    { 0x0005, selectors,   "compressorIndex" },
    { 0x0008, selectors,   "expanderIndex" },
    { 0x0009, noise,       "noiseReductionEnable" },
    { 0x000A, input,       "inputGain" },
    { 0x0101, lighting,    "LEDcolour1" },
    { 0x0104, micLowEnd,   "olvexBottomStyle" },
    { 0x0105, compressor0, "compressorAttack" },
    { 0x0107, exciter,     "exciterAmount" },
    { 0x0108, expander0,   "expanderAttack" },
    { 0x0201, lighting,    "LEDcolour2" },
    { 0x0204, micLowEnd,   "olvexBottomAmount" },
    { 0x0205, compressor0, "compressorRelease" },
    { 0x0207, exciter,     "exciterFreq" },
    { 0x0208, expander0,   "expanderRelease" },
    { 0x0209, noise,       "noiseReductionAmount" },
    { 0x0301, lighting,    "LEDcolour3" },
    { 0x0305, compressor0, "compressorThresh" },
    { 0x0306, deEsser,     "deEsserAmount" },
    { 0x0307, exciter,     "exciterEnable" },
    { 0x0308, expander0,   "expanderThreshold" },
    { 0x030B, hpLowEnd,    "olvexBottomEnable" },
    { 0x0401, lighting,    "LEDspeed" },
    { 0x0406, deEsser,     "deEsserEnable" },
    { 0x0408, expander0,   "expanderRatio" },
    { 0x0409, noise,       "noiseReductionAdaptMethod" },
    { 0x040B, hpLowEnd,    "olvexBottomAmount" },
    { 0x0501, lighting,    "LEDbrightness" },
    { 0x0505, compressor0, "compressorMakeupGain" },
    { 0x0508, expander0,   "expanderEnable" },
    { 0x0509, noise,       "noiseReductionVuvThreshold" },
    { 0x0601, lighting,    "LEDmeterSource" },
    { 0x0605, compressor0, "compressorRatio" },
    { 0x0701, lighting,    "LEDmeterSens" },
    { 0x0705, compressor0, "compressorEnable" },
    { 0x0801, lighting,    "LEDmuteMode" },
    { 0x0901, lighting,    "LEDmuteColour" },
    { 0x0B01, lighting,    "LEDsuspendMode" },
    { 0x0C01, lighting,    "LEDsuspendBrightness" },
    { 0x1105, compressor1, "compressorAttack" },
    { 0x1108, expander1,   "expanderAttack" },
    { 0x1205, compressor1, "compressorRelease" },
    { 0x1208, expander1,   "expanderRelease" },
    { 0x1305, compressor1, "compressorThresh" },
    { 0x1308, expander1,   "expanderThreshold" },
    { 0x1408, expander1,   "expanderRatio" },
    { 0x1505, compressor1, "compressorMakeupGain" },
    { 0x1508, expander1,   "expanderEnable" },
    { 0x1605, compressor1, "compressorRatio" },
    { 0x1705, compressor1, "compressorEnable" },
};
} // namespace

// Only stores the pointer; the model is not owned and must outlive the call to buildMap.
MicParameterUpdateMap::MicParameterUpdateMap (MicTreeData* m) : model (m) {}

std::span<const MapEntry> MicParameterUpdateMap::processingEntries()
{
    return micProcessingEntries;
}

// In the processing entries the low byte picks the block and the high byte the field. Set 1 of
// compressor and expander adds 0x1000 to the address of set 0: 0x0105 is the attack of compressor
// 0, 0x1105 that of compressor 1. The section is needed beside the key, as both low-end sections
// use "olvexBottomEnable", at 0x0004 and 0x030B.
void MicParameterUpdateMap::buildMap()
{
    addEntries (*model, micSystemEntries);
    addEntries (*model, processingEntries());
    addEqEntries (*model, micAndStudioBlocks);
}
