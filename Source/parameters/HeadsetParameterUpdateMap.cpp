/*
 * Ties the headset's parameter addresses to words of the model. The table gives, for each address,
 * a section and the key of a word in it; buildMap() hands it to addEntries and then has
 * addEqEntries add the EQ addresses from headsetBlocks. The section is needed besides the key,
 * since keys repeat: olvexBottomEnable is at 0x0007 for the microphone and at 0x0009 for the
 * headphones. Rows with the same low byte belong together, so 0x0205 and 0x1205 are
 * compressorThresh of compressor0 and compressor1.
 */
#include "parameters/HeadsetParameterUpdateMap.h"

#include "parameters/MicTreeData.h"

using namespace olvex;

namespace
{
using namespace olvex::sections;

// The second compressor or expander set adds 0x1000; the enables exist for set 0 only.
const MapEntry headsetEntries[] = {
    { 0x0001, input,       "inputGain" },
    { 0x0002, noise,       "noiseReductionEnable" },
    { 0x0003, selectors,   "expanderIndex" },
    { 0x0004, selectors,   "micEQindex" },
    { 0x0005, selectors,   "compressorIndex" },
    { 0x0006, deEsser,     "deEsserEnable" },
    { 0x0007, micLowEnd,   "olvexBottomEnable" },
    { 0x0008, exciter,     "exciterEnable" },
    { 0x0009, hpLowEnd,    "olvexBottomEnable" },
    { 0x0100, sys,         "systemMicPostGain" },
    { 0x0103, expander0,   "expanderEnable" },
    { 0x0105, compressor0, "compressorEnable" },
    { 0x0106, deEsser,     "deEsserAmount" },
    { 0x0107, micLowEnd,   "olvexBottomStyle" },
    { 0x0108, exciter,     "exciterAmount" },
    { 0x0109, hpLowEnd,    "olvexBottomAmount" },
    { 0x0202, noise,       "noiseReductionAmount" },
    { 0x0203, expander0,   "expanderThreshold" },
    { 0x0205, compressor0, "compressorThresh" },
    { 0x0207, micLowEnd,   "olvexBottomAmount" },
    { 0x0208, exciter,     "exciterFreq" },
    { 0x0300, sys,         "systemMicToHPVol" },
    { 0x0303, expander0,   "expanderRatio" },
    { 0x0305, compressor0, "compressorMakeupGain" },
    { 0x0402, noise,       "noiseReductionAdaptMethod" },
    { 0x0403, expander0,   "expanderAttack" },
    { 0x0405, compressor0, "compressorRatio" },
    { 0x0502, noise,       "noiseReductionVuvThreshold" },
    { 0x0503, expander0,   "expanderRelease" },
    { 0x0505, compressor0, "compressorAttack" },
    { 0x0605, compressor0, "compressorRelease" },
    { 0x1203, expander1,   "expanderThreshold" },
    { 0x1205, compressor1, "compressorThresh" },
    { 0x1303, expander1,   "expanderRatio" },
    { 0x1305, compressor1, "compressorMakeupGain" },
    { 0x1403, expander1,   "expanderAttack" },
    { 0x1405, compressor1, "compressorRatio" },
    { 0x1503, expander1,   "expanderRelease" },
    { 0x1505, compressor1, "compressorAttack" },
    { 0x1605, compressor1, "compressorRelease" },
};
} // namespace

// Only stores the pointer; the model isn't touched until buildMap().
HeadsetParameterUpdateMap::HeadsetParameterUpdateMap (MicTreeData* m) : model (m) {}

void HeadsetParameterUpdateMap::buildMap()
{
    // Both calls dereference the model, so it must not be null and has to be alive here.
    addEntries (*model, headsetEntries);
    addEqEntries (*model, headsetBlocks);
}
