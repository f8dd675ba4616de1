#pragma once

#include <JuceHeader.h>

#include <vector>

namespace ConnectedSerialListDiff
{
/** The current list sorted (by code point), with the serials of the previous list that left and
    those of the current one that arrived, both sorted. The previous list must be sorted already
    (callers keep what this returns); a serial listed twice in one list and once in the other leaves
    one copy in the difference. */
std::vector<juce::String> compute (const std::vector<juce::String>& previous, const std::vector<juce::String>& current,
                                   std::vector<juce::String>& removed, std::vector<juce::String>& added);
} // namespace ConnectedSerialListDiff
