#pragma once
// The routing table and its rows reorder their (knob type, component) columns alike.
#include "common/MixerChannelTypes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace olvex::mixerpages
{

/** For each type of the order, the first column of that type not yet taken; the others are dropped. */
template <typename Column>
std::vector<Column> reorderedColumns (std::vector<Column>& columns, const std::vector<olvexMixerKnobTypes>& order)
{
    std::vector<Column> reordered;
    for (auto kind : order)
        if (auto it = std::find_if (columns.begin(), columns.end(), [&] (auto& column) { return column.first == kind && column.second != nullptr; });
            it != columns.end())
            reordered.push_back (std::exchange (*it, { kind, nullptr }));
    return reordered;
}

} // namespace olvex::mixerpages
