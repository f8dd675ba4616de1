#pragma once

#include "../micpages/VoiceEqTestSupport.h"

namespace olvex::test
{
/** Holds one headphone band of side 0 (left) or 1 (right): enable, type, gain, frequency, Q. */
inline void holdHeadphoneBand (RecordingHeadset& headset, int side, int slot, unsigned enable, unsigned type,
                               float gain, float hz, float q)
{
    const auto base = (unsigned) headphoneEqId (side, slot, HeadsetEqField::Enable);
    headset.hold (base, enable);
    headset.hold (base + 1, type);
    headset.holdF (base + 2, gain);
    headset.holdF (base + 3, hz);
    headset.holdF (base + 4, q);
}
} // namespace olvex::test
