/*
 * Turns two snapshots of connected serials into departures and arrivals by sorting the new one and
 * taking the set difference in both directions.
 */
#include "ConnectedSerialListDiff.h"

#include <algorithm>
#include <iterator>

std::vector<juce::String> ConnectedSerialListDiff::compute (const std::vector<juce::String>& previous, const std::vector<juce::String>& current,
                                                            std::vector<juce::String>& removed, std::vector<juce::String>& added)
{
    auto sorted = current;
    std::sort (sorted.begin(), sorted.end());
    removed.clear();
    // With previous {A, B} and current {C, B}, removed becomes {A} and added {C}. Neither output
    // may be the same vector as previous, since removed and added are cleared before previous is
    // last read.
    std::set_difference (previous.begin(), previous.end(), sorted.begin(), sorted.end(), std::back_inserter (removed));
    added.clear();
    std::set_difference (sorted.begin(), sorted.end(), previous.begin(), previous.end(), std::back_inserter (added));
    return sorted;
}
