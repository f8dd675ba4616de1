#pragma once
// How a mixer page drives its routing table: columns for the mixer inputs it has knobs for.
#include "common/MixerChannelTypes.h"

#include <vector>

class IRoutingTable
{
public:
    virtual ~IRoutingTable() = default;
    virtual void reorderColumns (const std::vector<olvexMixerKnobTypes>& order) {}
    virtual void addColumn (const olvexMixerKnobTypes& kind) {}
    virtual void removeColumn (const olvexMixerKnobTypes& kind) {}
    /** The cells follow the row records, so a page's state call changes nothing. */
    virtual void setState (const olvexMixerKnobTypes& kind, const mixerRecordingDevice& output, bool cut) {}
    virtual void resetRoutingTable() {}
    /** True when the input is heard in that output (its cell is not cut). */
    virtual bool canUnmuteThisItem (const mixerRecordingDevice& output, const olvexMixerKnobTypes& kind) { return false; }
};
